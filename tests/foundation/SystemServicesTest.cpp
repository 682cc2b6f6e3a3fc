#include "foundation/AppGlobals.h"
#include "foundation/GnssServices.h"
#include "foundation/SystemServices.h"
#include "platform/SpeechVoice.h"
#include "support/RecordingCore.h"
#include "support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <mutex>

using TestSupport::FakeOpener;
using TestSupport::PtyPair;
using TestSupport::TempDir;

namespace {

std::string RunShell(const char* command)
{
    std::string out;
    FILE* pipe = popen(command, "r");
    char buffer[256];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    if (pipe)
        pclose(pipe);
    return out;
}

// Sets the data root for the life of the object.
class DataRootAt {
public:
    explicit DataRootAt(const std::string& folder) : saved_(DataRoot().GetText()) { SetDataRoot(folder.c_str()); }
    ~DataRootAt() { SetDataRoot(saved_.c_str()); }

private:
    std::string saved_;
};

} // namespace

TEST(SystemServices, MachineDescriptions)
{
    String name;
    GetOsName(name);
    EXPECT_EQ(std::string(name.GetText()), RunShell(". /etc/os-release; printf '%s, %s' \"$PRETTY_NAME\" \"$(uname -m)\""));
    // A device's file stood in by the environment.
    TempDir device;
    setenv("RAVOLIN_OS_RELEASE", device.Write("os-release", "PRETTY_NAME=\"CHC LT700\"\n").c_str(), 1);
    GetOsName(name);
    unsetenv("RAVOLIN_OS_RELEASE");
    EXPECT_EQ(std::string(name.GetText()), RunShell("printf 'CHC LT700, %s' \"$(uname -m)\""));

    String drives;
    ListDrives(drives);
    std::string list = drives.GetText();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.substr(0, 2), "/;");
    EXPECT_EQ(list.back(), ';');

    // The identity is appended, stable, and 8 upper-case hexadecimal digits;
    // no disk serial is queried.
    String first("id:"), second;
    EXPECT_FALSE(SetSerialNumber(first));
    SetSerialNumber(second);
    ASSERT_EQ(first.GetLength(), 11);
    EXPECT_EQ(std::string(first.GetText() + 3), second.GetText());
    for (const char* p = second.GetText(); *p; ++p)
        EXPECT_TRUE((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'F')) << second.GetText();
}

TEST(SystemServices, ComPortDevicesFollowTheTableAndTheOverrideFile)
{
    TempDir dir;
    DataRootAt root(dir.Path());
    struct Case {
        int port;
        const char* device;
    } fixed[] = {{1, "/dev/ttyS0"}, {4, "/dev/ttyS3"}, {5, "/dev/ttyUSB0"}, {8, "/dev/ttyUSB3"},
        {9, "/dev/ttyACM0"}, {12, "/dev/ttyACM3"}, {13, "/dev/rfcomm0"}, {15, "/dev/rfcomm2"},
        {0, nullptr}, {16, nullptr}, {-3, nullptr}};
    String device;
    for (const Case& c : fixed) {
        EXPECT_EQ(GetComPortDevice(c.port, device), c.device != nullptr) << c.port;
        EXPECT_STREQ(device.GetText(), c.device ? c.device : "") << c.port;
    }

    dir.Write("ComPorts.txt", "COM5=/dev/pts/3\r\n  com20 = /dev/ttyXR0 \nCOM5=/dev/pts/7\nnot a line\nCOM=/x\nCOM6=\n");
    EXPECT_TRUE(GetComPortDevice(5, device));
    EXPECT_STREQ(device.GetText(), "/dev/pts/7");
    EXPECT_TRUE(GetComPortDevice(20, device));
    EXPECT_STREQ(device.GetText(), "/dev/ttyXR0");
    EXPECT_TRUE(GetComPortDevice(6, device));
    EXPECT_STREQ(device.GetText(), "/dev/ttyUSB1");
}

// The port list's names: a named pseudo-terminal with its path, a named
// device with its by-id name, a named device that is not there as named, a
// table port without its device on this machine as the number alone.
TEST(SystemServices, ComPortLabelsShowTheDeviceAndItsByIdName)
{
    TempDir dir;
    DataRootAt root(dir.Path());
    PtyPair pair(dir.Path());
    ASSERT_TRUE(pair.Ready());
    const std::string byId = dir.Path() + "by-id";
    std::filesystem::create_directories(byId);
    std::filesystem::create_symlink(pair.B(), byId + "/usb-Rover_GNSS-if00-port0");
    dir.Write("ComPorts.txt", "COM3=" + pair.A() + "\nCOM7=" + pair.B() + "\nCOM9=" + dir.Path() + "gone\n");
    const struct {
        int port;
        std::string label;
    } cases[] = {
        {3, "COM3  " + pair.A()},
        {7, "COM7  " + pair.B() + " (usb-Rover_GNSS-if00-port0)"},
        {9, "COM9  " + dir.Path() + "gone"},
        {14, std::filesystem::exists("/dev/rfcomm1") ? "COM14  /dev/rfcomm1" : "COM14"},
        {31, "COM31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(ComPortLabel(c.port, byId.c_str()).GetText()), c.label) << c.port;
}

TEST(SystemServices, OpenComPortConfiguresTheMappedPort)
{
    TempDir dir;
    DataRootAt root(dir.Path());
    PtyPair pair(dir.Path());
    ASSERT_TRUE(pair.Ready());
    dir.Write("ComPorts.txt", "COM7=" + pair.A() + "\n");

    ComHandle port = OpenComPort(7, 250000, 3, 0, 2);
    ASSERT_NE(port, InvalidComHandle);
    std::set<std::string> seen = TestSupport::SttySettings(pair.A());
    for (const char* w : {"speed=9600", "cstopb", "parodd", "cmspar", "inpck", "-icanon", "time=10"})
        EXPECT_TRUE(seen.count(w)) << w;
    EXPECT_EQ(OpenComPort(7, 9600, 0, 1, 0), InvalidComHandle); // held
    CloseComPort(port);

    EXPECT_EQ(OpenComPort(99, 9600, 0, 1, 0), InvalidComHandle);
    dir.Write("ComPorts.txt", "COM7=" + dir.Path() + "ComPorts.txt\n");
    EXPECT_EQ(OpenComPort(7, 9600, 0, 1, 0), InvalidComHandle); // no terminal
}

TEST(SystemServices, PagesAndDocumentsGoToTheDesktopOpener)
{
    TempDir dir;
    FakeOpener opener(dir.Path());
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "--help", "ftp://example.org/", ""})
        EXPECT_FALSE(OpenWebPage(refused)) << refused;
    EXPECT_FALSE(OpenWebPage(nullptr));
    EXPECT_FALSE(ViewDocument(dir.Path().c_str()));
    EXPECT_FALSE(ViewDocument((dir.Path() + "missing.pdf").c_str()));
    EXPECT_FALSE(ViewDocument(nullptr));
    EXPECT_FALSE(opener.Ran());

    EXPECT_TRUE(OpenWebPage("HTTPS://example.org/map?x=1&y=2"));
    EXPECT_EQ(opener.WaitForRun(), (std::vector<std::string> {"1", "HTTPS://example.org/map?x=1&y=2"}));
}

TEST(SystemServices, DocumentsArePassedAsAbsolutePaths)
{
    TempDir dir;
    FakeOpener opener(dir.Path());
    std::string file = dir.Write("docs/report 1.pdf", "%PDF");
    std::string withBackslash = dir.Path() + "docs\\report 1.pdf";
    EXPECT_TRUE(ViewDocument(withBackslash.c_str()));
    EXPECT_EQ(opener.WaitForRun(), (std::vector<std::string> {"1", std::filesystem::canonical(file).string()}));
}

TEST(SystemServices, ClipboardThroughTheDesktop)
{
    String text("stale");
    EXPECT_FALSE(SetClipboardText(nullptr));
    ASSERT_TRUE(SetClipboardText(""));
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_TRUE(SetClipboardText("47.5 19.05 \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91"));
    ASSERT_TRUE(GetClipboardText(text));
    EXPECT_STREQ(text.GetText(), "47.5 19.05 \xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91");
}

TEST(SystemServices, NtripClientStartsThroughTheApplication)
{
    RecordingCore core;
    core.answer = false; // no client
    EXPECT_FALSE(StartNtripClient());
    core.answer = true;
    EXPECT_TRUE(StartNtripClient());
    EXPECT_EQ(core.Count("StartNtripClient"), 2);
}

TEST(SystemServices, SpeakTextUsesTheShellVoice)
{
    RecordingCore core;
    EXPECT_FALSE(SpeakText("GNSS lost")); // no voice: nothing happens

    std::mutex lock;
    size_t samples = 0;
    auto voice = Platform::SpeechVoice::Create(2, [&](const int16_t*, size_t n) {
        std::lock_guard<std::mutex> hold(lock);
        samples += n;
    });
    ASSERT_TRUE(voice);
    core.voice = voice.get();
    EXPECT_FALSE(SpeakText("RTK float"));
    voice->WaitUntilSynthesised();
    core.voice = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_GT(samples, size_t(voice->GetSampleRate() / 4));
}

TEST(SystemServices, UartLinkTakesRatesAndClosesItsDevice)
{
    TempDir dir;
    UartGnssHelper& link = UartGnssHelper::Get();
    EXPECT_STREQ(link.portName.GetText(), "/dev/ttyMT1");
    EXPECT_EQ(link.handle, -1);

    PtyPair pair(dir.Path());
    ASSERT_TRUE(pair.Ready());
    DataRootAt root(dir.Path());
    dir.Write("ComPorts.txt", "COM3=" + pair.A() + "\n");
    link.handle = OpenComPort(3, 9600, 0, 1, 0);
    ASSERT_GE(link.handle, 0);
    link.SetBaudRate(115200, 250000);
    EXPECT_EQ(link.handle, -1);
    EXPECT_EQ(link.readRate, 115200);
    EXPECT_EQ(link.writeRate, 9600);
    // The device really was closed: it can be opened again.
    ComHandle again = OpenComPort(3, 9600, 0, 1, 0);
    EXPECT_NE(again, InvalidComHandle);
    CloseComPort(again);
}
