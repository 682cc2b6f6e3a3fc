#pragma once

#include "foundation/String.h"

// Small services of the machine and the desktop, each one plain call.

// A serial port as OpenComPort hands it out.
using ComHandle = int;
inline constexpr ComHandle InvalidComHandle = -1;

// "<distribution name>, <architecture>", e.g. "Debian GNU/Linux 12
// (bookworm), x86_64"; the name part is empty when the system names none.
void GetOsName(String& text);

// "/" and the mount points under /media and /mnt, each followed by ";";
// empty when the mounts cannot be listed.
void ListDrives(String& text);

// Puts UTF-8 text on the clipboard; false for a null text or when the
// clipboard cannot be reached.
bool SetClipboardText(const char* text);
// The clipboard's text; false, with text empty, when it holds none or
// cannot be reached.
bool GetClipboardText(String& text);

// Opens an http or https address in the user's browser. Other schemes are
// refused: false, as when the opener cannot be started.
bool OpenWebPage(const char* url);
// Opens an existing regular file with the user's program for it ("\" counts
// as "/"); false for anything else or when the opener cannot be started.
bool ViewDocument(const char* path);

// Appends the device identity, 8 upper-case hexadecimal digits folded from
// the machine identity, lowest byte first. No disk serial is queried here, so
// the result is false; the text is unchanged when there is no machine
// identity.
bool SetSerialNumber(String& text);

// The device of "COM<port>": a "COM<n>=<device>" line of "ComPorts.txt" in
// the data root wins over the fixed table (COM1-4 /dev/ttyS0-3, COM5-8
// /dev/ttyUSB0-3, COM9-12 /dev/ttyACM0-3, COM13-15 /dev/rfcomm0-2). False
// for a port neither names.
bool GetComPortDevice(int port, String& device);

// The port as the port list shows it: "COM<port>", then two blanks and its
// device when "ComPorts.txt" names one or the fixed table's device is on the
// machine, then the name the device has in byIdFolder (the system's
// "/dev/serial/by-id") in brackets where it has one.
String ComPortLabel(int port, const char* byIdFolder);

// Opens and configures the port with the receiver settings: a rate (one
// outside 1200, 2400, 4800, 9600, 19200, 38400, 57600 and 115200 runs at
// 9600), a parity code (0 none, 1 odd, 2 even, 3 mark, 4 space), a data-bits
// value (0 seven, else eight) and a stop-bits code (1 one and a half, 2 two,
// else one). Reads wait up to a second for the first byte. The invalid
// handle when the port is unknown, missing, held by another program or no
// serial device.
ComHandle OpenComPort(int port, int baudRate, int parity, int dataBits, int stopBits);
void CloseComPort(ComHandle port);
// Up to n bytes, waiting at most a second: the count, 0 when none came, -1
// when the port failed or was unplugged.
int ReadComPort(ComHandle port, void* buffer, int n);
// Writes n bytes within timeoutMs in all: the count the port took (short of
// n when the time ran out), -1 when it failed.
int WriteComPort(ComHandle port, const void* bytes, int n, int timeoutMs);

// Makes the NTRIP client state on the first call and has the application
// start the GNSS subsystem's client thread on it. False when there is no
// client or its thread cannot start.
bool StartNtripClient();

// Speaks the text through the shell's voice without waiting, cutting off
// what is being spoken. Always false, as callers expect.
bool SpeakText(const char* text);
