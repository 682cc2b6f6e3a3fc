#include "foundation/SystemServices.h"

#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/File.h"
#include "foundation/GnssServices.h"
#include "platform/Clipboard.h"
#include "platform/DesktopOpen.h"
#include "platform/SerialPort.h"
#include "platform/SpeechVoice.h"
#include "platform/SystemInfo.h"

#include <string>

namespace {

// "COM<n>=<device>" with blanks allowed around both parts; false for any
// other line.
bool ParseComPortLine(const String& line, int& port, String& device)
{
    const char* p = line.GetText();
    while (*p == ' ' || *p == '\t')
        ++p;
    if ((p[0] | 0x20) != 'c' || (p[1] | 0x20) != 'o' || (p[2] | 0x20) != 'm')
        return false;
    p += 3;
    if (*p < '0' || *p > '9')
        return false;
    port = 0;
    while (*p >= '0' && *p <= '9' && port < 100000)
        port = port * 10 + (*p++ - '0');
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p++ != '=')
        return false;
    while (*p == ' ' || *p == '\t')
        ++p;
    device.Set(p);
    while (device.GetLength() > 0) {
        char last = device.GetText()[device.GetLength() - 1];
        if (last != ' ' && last != '\t')
            break;
        device.RemoveLastChar();
    }
    return !device.IsEmpty();
}

} // namespace

void GetOsName(String& text)
{
    text.Set(Platform::ReadOsPrettyName(Platform::OsReleaseFile()).c_str());
    text.Append(", ");
    text.Append(Platform::MachineArchitecture().c_str());
}

void ListDrives(String& text)
{
    text.Set(Platform::ListMountPoints().c_str());
}

bool SetClipboardText(const char* text)
{
    return text && Platform::PutClipboardText(text);
}

bool GetClipboardText(String& text)
{
    text.Clear();
    std::string held;
    if (!Platform::TakeClipboardText(held))
        return false;
    text.Set(held.c_str());
    return true;
}

bool OpenWebPage(const char* url)
{
    // Only pages: a file or custom-scheme address would start whatever
    // program is registered for it.
    if (!url || !Platform::IsWebAddress(url))
        return false;
    return Platform::LaunchDesktopOpen(url);
}

bool ViewDocument(const char* path)
{
    if (!path)
        return false;
    String slashed(path);
    slashed.BackslashToSlash();
    std::string file = Platform::RegularFilePath(slashed.GetText());
    return !file.empty() && Platform::LaunchDesktopOpen(file);
}

bool SetSerialNumber(String& text)
{
    uint32_t identity = 0;
    if (Platform::ReadMachineIdentity(identity))
        text.AppendHex(identity);
    return false;
}

namespace {

// The device "ComPorts.txt" names for the port (its last line for it wins).
bool NamedComPortDevice(int port, String& device)
{
    device.Clear();
    String table(DataRoot().GetText());
    table.Append("ComPorts.txt");
    File file;
    if (!file.Open(table.GetText(), File::kRead | File::kText, 1209))
        return false;
    String line, named;
    int linePort = 0;
    while (file.ReadLine(line))
        if (ParseComPortLine(line, linePort, named) && linePort == port)
            device.Set(named.GetText());
    file.Close();
    return !device.IsEmpty();
}

} // namespace

bool GetComPortDevice(int port, String& device)
{
    if (NamedComPortDevice(port, device))
        return true;
    struct Range {
        int first, last;
        const char* prefix;
    };
    static const Range kTable[] = {
        {1, 4, "/dev/ttyS"}, {5, 8, "/dev/ttyUSB"}, {9, 12, "/dev/ttyACM"}, {13, 15, "/dev/rfcomm"}};
    for (const Range& r : kTable) {
        if (port >= r.first && port <= r.last) {
            device.Set(r.prefix);
            device.AppendInt(port - r.first);
            return true;
        }
    }
    return false;
}

String ComPortLabel(int port, const char* byIdFolder)
{
    String label("COM");
    label.AppendInt(port);
    String device;
    const bool named = NamedComPortDevice(port, device);
    if (!named && !GetComPortDevice(port, device))
        return label;
    // A table device only where the machine has it; a named one always, so
    // that a wrong line shows.
    if (!named && !Platform::IsSerialDevice(device.GetText()))
        return label;
    label.Append("  ");
    label.Append(device.GetText());
    const std::string alias = Platform::SerialDeviceAlias(device.GetText(), byIdFolder ? byIdFolder : "");
    if (!alias.empty()) {
        label.Append(" (");
        label.Append(alias.c_str());
        label.Append(")");
    }
    return label;
}

ComHandle OpenComPort(int port, int baudRate, int parity, int dataBits, int stopBits)
{
    String device;
    if (!GetComPortDevice(port, device))
        return InvalidComHandle;
    return Platform::OpenSerialPort(device.GetText(),
        Platform::MakeSerialLine(baudRate, parity, dataBits, stopBits));
}

void CloseComPort(ComHandle port)
{
    Platform::CloseSerialPort(port);
}

int ReadComPort(ComHandle port, void* buffer, int n)
{
    return Platform::ReadSerialPort(port, buffer, n);
}

int WriteComPort(ComHandle port, const void* bytes, int n, int timeoutMs)
{
    return Platform::WriteSerialPort(port, bytes, n, timeoutMs);
}

bool StartNtripClient()
{
    return GetCoreHost().StartNtripClient();
}

bool SpeakText(const char* text)
{
    if (Platform::SpeechVoice* voice = GetCoreHost().GetVoice())
        voice->Speak(text ? text : "");
    return false;
}
