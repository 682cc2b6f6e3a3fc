// The NTRIP client against a real caster: rtklib's str2str on loopback, its
// stream fed by the test once the client is in, read back from the far end
// of a socat pty pair.
#include "gnss/GnssInput.h"
#include "gnss/Ntrip.h"

#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "settings/SettingsData.h"

#include "../support/NewestLog.h"
#include "../support/Str2StrCaster.h"
#include "../support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

using TestSupport::PtyPair;
using TestSupport::Str2StrCaster;
using TestSupport::TempDir;

namespace {

using TestSupport::WaitFor;

// Reads the pty until n bytes came or 5 s passed.
std::string ReadPty(const std::string& path, size_t n)
{
    std::string got;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return got;
    char buffer[4096];
    for (int i = 0; i < 500 && got.size() < n; ++i) {
        ssize_t r = read(fd, buffer, sizeof buffer);
        if (r > 0)
            got.append(buffer, size_t(r));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
    return got;
}

class NullHost final : public GnssInputHost {
public:
    void ArmPositionTimer() override {}
    void RefreshWindow() override {}
};

class NtripCaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ready());
        ASSERT_TRUE(caster.Ready()) << "str2str did not start";
        savedRoot = DataRoot;
        DataRoot.Set(dir.Path().c_str());
        SetNetworkCheck([] { return true; });
        SettingsData& s = SettingsData::Get();
        s.ntrip.Domain.SetText("http://127.0.0.1");
        s.ntrip.Port.SetInt(caster.Port());
        s.ntrip.MountPoint.SetText("MNT");
        s.ntrip.UserName.SetText("user");
        s.ntrip.Password.SetText("pw");
    }
    void TearDown() override
    {
        NtripClient::Get(gnss).Close();
        WaitFor([&] { return !NtripClient::Get(gnss).IsRunning(); });
        gnss.connected = false;
        // The reader thread lets go of its port, and then of the state,
        // before the state goes away.
        WaitFor([&] { return gnss.GetReaderHandle() < 0; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SetNetworkCheck(nullptr);
        DataRoot = savedRoot;
    }

    TempDir dir;
    PtyPair pty {dir.Path()};
    Str2StrCaster caster;
    String savedRoot;
    GNSS gnss;
};

} // namespace

TEST_F(NtripCaster, CorrectionsReachThePortByteForByte)
{
    dir.Write("ComPorts.txt", "COM9=" + pty.A() + "\n");
    SettingsData::Get().comPort.output.COMport.SetInt(9);
    SettingsData::Get().comPort.input.COMport.SetInt(1);
    NtripClient& client = NtripClient::Get(gnss);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load(); })) << NewestLog().first;

    std::string stream = TestSupport::CorrectionBytes(6000);
    std::string file = dir.Write("stream.rtcm", stream);
    ASSERT_TRUE(caster.Feed(TestSupport::ReadAll(file)));
    std::string got = ReadPty(pty.B(), stream.size());
    EXPECT_EQ(got.size(), stream.size());
    EXPECT_TRUE(got == stream) << "the corrections changed on the way";
    EXPECT_TRUE(WaitFor([&] { return client.GetReceivedBytes() == int64_t(stream.size()); }));

    client.Close();
    EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); }));
}

TEST_F(NtripCaster, RefusalsShowTheCastersAnswer)
{
    SettingsData::Get().comPort.output.COMport.SetInt(0);
    struct Case {
        const char *password, *mount, *answer;
    } cases[] = {
        {"wrong", "MNT", "HTTP/1.0 401 Unauthorized"},
        {"pw", "NOSUCH", "SOURCETABLE 200 OK"},
    };
    NtripClient& client = NtripClient::Get(gnss);
    for (const Case& c : cases) {
        SettingsData::Get().ntrip.Password.SetText(c.password);
        SettingsData::Get().ntrip.MountPoint.SetText(c.mount);
        ASSERT_TRUE(client.Start());
        EXPECT_TRUE(WaitFor([&] { return !client.IsRunning() && NewestLog().first == "NTRIP error!"; })) << c.mount;
        EXPECT_EQ(NewestLog().second.rfind(c.answer, 0), 0u) << NewestLog().second;
        // The caster's line ends reach the log as blanks.
        EXPECT_EQ(NewestLog().second.find_first_of("\r\n"), std::string::npos) << NewestLog().second;
        EXPECT_FALSE(client.connected);
        LogMessage(LogNote, "next case", "");
    }
}

TEST_F(NtripCaster, SharedPortRelaysThroughTheReadersPty)
{
    dir.Write("ComPorts.txt", "COM7=" + pty.A() + "\n");
    SettingsData::Get().comPort.input.COMport.SetInt(7);
    SettingsData::Get().comPort.output.COMport.SetInt(7);
    NullHost host;
    gnss.BeginConnection();
    ASSERT_TRUE(StartGnssInput(gnss, host, GnssSource::ComPort, 7, nullptr));
    ASSERT_TRUE(WaitFor([&] { return gnss.GetReaderHandle() >= 0; }));

    NtripClient& client = NtripClient::Get(gnss);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load(); })) << NewestLog().first;
    std::string stream = TestSupport::CorrectionBytes(3000);
    ASSERT_TRUE(caster.Feed(stream));
    std::string got = ReadPty(pty.B(), stream.size());
    EXPECT_TRUE(got == stream) << got.size() << " of " << stream.size() << " bytes, or changed";

    // Closing the client leaves the receiver's port with the reader.
    client.Close();
    EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); }));
    EXPECT_GE(gnss.GetReaderHandle(), 0);
    EXPECT_TRUE(gnss.connected);
}
