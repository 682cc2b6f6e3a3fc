#include "platform/SerialPort.h"
#include "support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>

using Platform::SerialParity;
using TestSupport::PtyPair;
using TestSupport::SttySettings;
using TestSupport::TempDir;

TEST(SerialPort, StoredSettingsBecomeALine)
{
    struct Case {
        int baud, parity, dataBits, stopBits;
        int wantBaud;
        SerialParity wantParity;
        int wantData, wantStopHalves;
    } cases[] = {
        {4800, 0, 1, 0, 4800, SerialParity::None, 8, 2},
        {250000, 1, 0, 5, 9600, SerialParity::Odd, 7, 2},
        {14400, 2, 8, 1, 9600, SerialParity::Even, 8, 3},
        {56000, 3, 1, 2, 9600, SerialParity::Mark, 8, 4},
        {115200, 4, -1, -1, 115200, SerialParity::Space, 8, 2},
        {0, 9, 0, 0, 9600, SerialParity::None, 7, 2},
    };
    for (const Case& c : cases) {
        Platform::SerialLine line = Platform::MakeSerialLine(c.baud, c.parity, c.dataBits, c.stopBits);
        EXPECT_EQ(line.baudRate, c.wantBaud) << c.baud;
        EXPECT_EQ(line.parity, c.wantParity) << c.parity;
        EXPECT_EQ(line.dataBits, c.wantData) << c.dataBits;
        EXPECT_EQ(line.stopHalves, c.wantStopHalves) << c.stopBits;
    }
}

// A pseudo-terminal keeps the rate, stop bits, parity sense, mark/space and
// parity checking as set; it always reports eight bits without a parity bit,
// so those two are checked on the line itself above.
TEST(SerialPort, OpenAppliesTheLineToTheDevice)
{
    struct Case {
        int baud, parity, stopBits;
        std::vector<std::string> want;
    } cases[] = {
        {4800, 1, 2, {"speed=4800", "cstopb", "parodd", "-cmspar", "inpck"}},
        {19200, 2, 0, {"speed=19200", "-cstopb", "-parodd", "-cmspar", "inpck"}},
        {57600, 3, 1, {"speed=57600", "cstopb", "parodd", "cmspar", "inpck"}},
        {115200, 4, 0, {"speed=115200", "-cstopb", "-parodd", "cmspar", "inpck"}},
        {250000, 0, 5, {"speed=9600", "-cstopb", "-parodd", "-cmspar", "-inpck"}},
    };
    TempDir dir;
    PtyPair pair(dir.Path());
    ASSERT_TRUE(pair.Ready());
    for (const Case& c : cases) {
        int port = Platform::OpenSerialPort(pair.A(), Platform::MakeSerialLine(c.baud, c.parity, 1, c.stopBits));
        ASSERT_GE(port, 0) << c.baud;
        std::set<std::string> seen = SttySettings(pair.A());
        for (const std::string& w : c.want)
            EXPECT_TRUE(seen.count(w)) << c.baud << " wants " << w;
        // Raw, and reads wait at most a second for the first byte.
        for (const char* w : {"-icanon", "-echo", "-isig", "-opost", "-ixon", "-icrnl", "min=0", "time=10", "clocal", "cread"})
            EXPECT_TRUE(seen.count(w)) << c.baud << " wants " << w;
        Platform::CloseSerialPort(port);
    }
}

TEST(SerialPort, BytesPassAndAHeldPortIsRefused)
{
    TempDir dir;
    PtyPair pair(dir.Path());
    ASSERT_TRUE(pair.Ready());
    Platform::SerialLine line = Platform::MakeSerialLine(9600, 0, 1, 0);
    int a = Platform::OpenSerialPort(pair.A(), line);
    int b = Platform::OpenSerialPort(pair.B(), line);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(Platform::OpenSerialPort(pair.A(), line), -1);

    const char sentence[] = "$GPGGA,1*00\r\n";
    ASSERT_EQ(write(a, sentence, sizeof sentence - 1), ssize_t(sizeof sentence - 1));
    std::string got;
    char buffer[64];
    while (got.size() < sizeof sentence - 1) {
        int n = Platform::ReadSerialPort(b, buffer, int(sizeof buffer));
        ASSERT_GT(n, 0);
        got.append(buffer, size_t(n));
    }
    EXPECT_EQ(got, sentence);

    Platform::CloseSerialPort(a);
    int again = Platform::OpenSerialPort(pair.A(), line);
    EXPECT_GE(again, 0);
    Platform::CloseSerialPort(again);
    Platform::CloseSerialPort(b);
}

TEST(SerialPort, WhatIsNoTerminalIsRefused)
{
    TempDir dir;
    Platform::SerialLine line;
    EXPECT_EQ(Platform::OpenSerialPort(dir.Write("plain", "x"), line), -1);
    EXPECT_EQ(Platform::OpenSerialPort(dir.Path() + "missing", line), -1);
    EXPECT_EQ(Platform::OpenSerialPort(dir.Path(), line), -1);
    EXPECT_EQ(Platform::OpenSerialPort("", line), -1);
}

// A receiver that stops reading its port: the pty pair's far end is open but
// never read, so the buffers between fill up. The write gives up with what
// went through instead of hanging its thread; once the far end reads again
// the port takes bytes again.
TEST(SerialPort, WritesToAPortNobodyReadsEndWithWhatWentThrough)
{
    TempDir dir;
    PtyPair pair(dir.Path());
    ASSERT_TRUE(pair.Ready());
    Platform::SerialLine line = Platform::MakeSerialLine(115200, 0, 1, 0);
    int a = Platform::OpenSerialPort(pair.A(), line);
    int b = Platform::OpenSerialPort(pair.B(), line);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const std::string block(1 << 20, 'r');
    const int put = Platform::WriteSerialPort(a, block.data(), int(block.size()), 200);
    EXPECT_GE(put, 0);
    EXPECT_LT(put, int(block.size()));
    char buffer[4096];
    int drained = 0;
    while (drained < put) {
        const int n = Platform::ReadSerialPort(b, buffer, int(sizeof buffer));
        ASSERT_GT(n, 0) << drained << " of " << put;
        drained += n;
    }
    EXPECT_EQ(Platform::WriteSerialPort(a, "$X*00\r\n", 7, 1000), 7);
    Platform::CloseSerialPort(a);
    Platform::CloseSerialPort(b);
    EXPECT_EQ(Platform::WriteSerialPort(-1, "x", 1, 10), -1);
}

// The by-id names of a fake device tree: relative links as udev makes them,
// two names for one device (the first by name), a device without a name, a
// missing device and a missing folder.
TEST(SerialPort, DevicesAreNamedByTheirByIdLinks)
{
    TempDir dir;
    const std::string dev = dir.Path() + "dev";
    const std::string byId = dev + "/serial/by-id";
    std::filesystem::create_directories(byId);
    dir.Write("dev/ttyUSB0", "");
    dir.Write("dev/ttyACM0", "");
    std::filesystem::create_symlink("../../ttyUSB0", byId + "/usb-u-blox_GNSS_receiver-if00");
    std::filesystem::create_symlink("../../ttyUSB0", byId + "/usb-zz_second_name-if00");
    const struct {
        std::string device, folder, alias;
    } cases[] = {
        {dev + "/ttyUSB0", byId, "usb-u-blox_GNSS_receiver-if00"},
        {dev + "/ttyACM0", byId, ""},
        {dev + "/ttyUSB1", byId, ""},
        {dev + "/ttyUSB0", dev + "/serial/by-path", ""},
        {"", byId, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::SerialDeviceAlias(c.device, c.folder), c.alias) << c.device << " in " << c.folder;
    EXPECT_FALSE(Platform::IsSerialDevice(dev + "/ttyUSB0")); // a plain file
    EXPECT_TRUE(Platform::IsSerialDevice("/dev/null")); // a character device
}
