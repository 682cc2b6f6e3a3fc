#pragma once

#include <string>

// Serial ports through the terminal interface. A port is a plain descriptor.
namespace Platform {

enum class SerialParity { None, Odd, Even, Mark, Space };

// The line as it is configured: only rates from the supported list, 7 or 8
// data bits, and stop bits in halves (2 one, 3 one and a half, 4 two).
struct SerialLine {
    int baudRate = 9600;
    SerialParity parity = SerialParity::None;
    int dataBits = 8;
    int stopHalves = 2;
};

// The receiver settings as they are stored: a rate, a parity code (0 none,
// 1 odd, 2 even, 3 mark, 4 space), a data-bits value (0 seven, else eight) and
// a stop-bits code (1 one and a half, 2 two, else one). A rate outside 1200,
// 2400, 4800, 9600, 19200, 38400, 57600 and 115200 gives 9600; so does a
// parity code outside 0-4 give no parity.
SerialLine MakeSerialLine(int baudRate, int parity, int dataBits, int stopBits);

// Opens an existing terminal device for reading and writing, exclusively (a
// second opener fails, and so does this one while another holds the port),
// raw, non-blocking, with the given line. Reads return at once with what is
// waiting or wait up to one second for the first byte. Stop bits of one and a half are set as
// two, the nearest the interface offers. -1 when the device cannot be opened,
// is held, or is no terminal.
int OpenSerialPort(const std::string& device, const SerialLine& line);

void CloseSerialPort(int port);

// A character device is there (links followed).
bool IsSerialDevice(const std::string& device);
// The name of the entry of folder that leads to the same file as device (the
// first by name when several do), empty when none does or either is missing.
std::string SerialDeviceAlias(const std::string& device, const std::string& folder);

// Waits up to one second for bytes and reads what is there, at most n. The
// count read, 0 when nothing came, -1 when the port failed or was hung up
// (an unplugged device), so a reader never spins on a dead port.
int ReadSerialPort(int port, void* buffer, int n);

// Writes n bytes, waiting at most timeoutMs in all for the port to take
// them: the count written (short of n when the time ran out, so a receiver
// that stops reading cannot hold its writer), -1 when the port failed.
int WriteSerialPort(int port, const void* bytes, int n, int timeoutMs);

} // namespace Platform
