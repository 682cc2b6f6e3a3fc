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

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <thread>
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

class NtripCaster : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.Ready());
        ASSERT_TRUE(caster.Ready()) << "str2str did not start";
        savedRoot = DataRoot();
        SetDataRoot(dir.Path().c_str());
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
        SetDataRoot(savedRoot);
    }

    // The COM reader on the pty's end as COM7, and the client relaying
    // through that same port, connected to the caster.
    void StartSharedRelay(const std::string& device)
    {
        dir.Write("ComPorts.txt", "COM7=" + device + "\n");
        SettingsData::Get().comPort.input.COMport.SetInt(7);
        SettingsData::Get().comPort.output.COMport.SetInt(7);
        gnss.BeginConnection();
        ASSERT_TRUE(StartGnssInput(gnss, GnssSource::ComPort, 7, nullptr));
        ASSERT_TRUE(WaitFor([&] { return gnss.GetReaderHandle() >= 0; }));
        ASSERT_TRUE(NtripClient::Get(gnss).Start());
        ASSERT_TRUE(WaitFor([&] { return NtripClient::Get(gnss).connected.load(); })) << NewestLog().first;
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
    ASSERT_NO_FATAL_FAILURE(StartSharedRelay(pty.A()));
    NtripClient& client = NtripClient::Get(gnss);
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

// The receiver is unplugged while the corrections go through its port and
// the settings are being saved: the client never writes into a file that
// took the port's number, and it stops saying so.
TEST_F(NtripCaster, UnpluggedReceiverStopsTheRelayAndSparesTheSettings)
{
    std::filesystem::create_directories(dir.Path() + "cable/");
    auto cable = std::make_unique<PtyPair>(dir.Path() + "cable/");
    ASSERT_TRUE(cable->Ready());
    ASSERT_NO_FATAL_FAILURE(StartSharedRelay(cable->A()));
    NtripClient& client = NtripClient::Get(gnss);

    std::atomic<bool> feeding {true};
    std::thread feeder([&] {
        const std::string block = TestSupport::CorrectionBytes(256);
        while (feeding && caster.Feed(block))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    EXPECT_TRUE(WaitFor([&] { return client.GetReceivedBytes() > 0; }));
    const int told = LogCount();
    cable.reset();
    // Saves go on while the relay ends: each opens a file that may get the
    // number of the port the reader closed.
    for (int i = 0; i < 4000 && (client.IsRunning() || gnss.GetReaderHandle() >= 0); ++i) {
        EXPECT_TRUE(SettingsData::SaveSettings());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(SettingsData::SaveSettings());
    feeding = false;
    feeder.join();

    EXPECT_FALSE(client.IsRunning());
    EXPECT_FALSE(gnss.connected);
    bool stopped = false;
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& list = GetLogEntries();
        for (int i = told; i < list.GetCount(); ++i)
            stopped = stopped || list[i]->title == "NTRIP stopped";
    }
    EXPECT_TRUE(stopped) << "the client stopped without a word";
    const std::string saved = TestSupport::ReadAll(dir.Path() + "Ravolin.settings");
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF" "Begin Settings", 0), 0u);
    EXPECT_NE(saved.find("mountPoint=MNT"), std::string::npos);
    EXPECT_EQ(saved.substr(saved.find_last_not_of("\r\n") - 2, 3), "End");
    for (char c : saved)
        ASSERT_TRUE(uint8_t(c) >= 32 || c == '\t' || c == '\r' || c == '\n') << "a correction byte in the settings";
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Ravolin.settings.tmp"));
}

TEST_F(NtripCaster, CasterClosingMidStreamStopsWithAMessage)
{
    auto closing = std::make_unique<Str2StrCaster>();
    ASSERT_TRUE(closing->Ready());
    dir.Write("ComPorts.txt", "COM9=" + pty.A() + "\n");
    SettingsData::Get().ntrip.Port.SetInt(closing->Port());
    SettingsData::Get().comPort.output.COMport.SetInt(9);
    SettingsData::Get().comPort.input.COMport.SetInt(1);
    NtripClient& client = NtripClient::Get(gnss);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load(); })) << NewestLog().first;
    ASSERT_TRUE(closing->Feed(TestSupport::CorrectionBytes(500)));
    EXPECT_TRUE(WaitFor([&] { return client.GetReceivedBytes() > 0; }));
    closing.reset();
    EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); }));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("NTRIP stopped"), std::string("The caster ended the stream.")));
    EXPECT_FALSE(client.connected);
}

// The caster's own source table gives the mount points; without one the
// reason is given.
TEST_F(NtripCaster, MountPointsFromTheCastersOwnTable)
{
    Array<NtripMountPoint> found;
    String why;
    ASSERT_TRUE(NTRIP::GetCasterSources("http://127.0.0.1/", caster.Port(), found, why)) << why.GetText();
    ASSERT_EQ(found.GetCount(), 1);
    EXPECT_STREQ(found[0].mountPoint.GetText(), "MNT");
    EXPECT_STREQ(found[0].format.GetText(), "RTCM 3.2");
    EXPECT_STREQ(found[0].country.GetText(), "HUN");
    EXPECT_EQ(found[0].authentication, 1);

    struct Case {
        std::string domain;
        int port;
        const char* reason;
    } cases[] = {
        {"", caster.Port(), "No caster is set"},
        {"http://127.0.0.1", TestSupport::FreeLoopbackPort(), "The caster does not answer: 127.0.0.1:"},
        {"http://127.0.0.1", 0, "The caster cannot be found"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(NTRIP::GetCasterSources(c.domain.c_str(), c.port, found, why)) << c.domain;
        EXPECT_EQ(std::string(why.GetText()).rfind(c.reason, 0), 0u) << why.GetText();
        EXPECT_EQ(found.GetCount(), 0);
    }
}

// A caster that takes the connection and never answers: a stop set while
// the table is awaited ends the wait and says so.
TEST(NtripCasterSources, StopEndsTheWaitForASilentCaster)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t size = sizeof where;
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size), 0);
    std::atomic<bool> stop {false};
    std::atomic<bool> returned {false};
    // Stops once the request has reached the caster, and keeps the line
    // open until the call is back: only the stop can end its wait.
    std::thread stopper([&] {
        const int taken = accept(listener, nullptr, nullptr);
        char head[256];
        if (taken >= 0)
            (void)recv(taken, head, sizeof head, 0);
        stop = true;
        while (!returned)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (taken >= 0)
            close(taken);
    });
    Array<NtripMountPoint> found;
    String why;
    EXPECT_FALSE(NTRIP::GetCasterSources("http://127.0.0.1", ntohs(where.sin_port), found, why, &stop));
    returned = true;
    stopper.join();
    close(listener);
    EXPECT_STREQ(why.GetText(), "The mount-point list was stopped.");
    EXPECT_EQ(found.GetCount(), 0);
}

// A receiver that stops reading its port: the far end of the pty pair is
// never read, so the port's buffers fill while the caster streams. The
// client's write gives up instead of hanging, the client stops with a
// message, and the wait at exit finds no thread left.
TEST_F(NtripCaster, AReceiverThatTakesNothingStopsTheClientAndLeavesNoThread)
{
    dir.Write("ComPorts.txt", "COM9=" + pty.A() + "\n");
    SettingsData::Get().comPort.output.COMport.SetInt(9);
    SettingsData::Get().comPort.input.COMport.SetInt(1);
    NtripClient& client = NtripClient::Get(gnss);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load(); })) << NewestLog().first;
    // Far more than the pty pair and socat hold.
    ASSERT_TRUE(caster.Feed(TestSupport::CorrectionBytes(1 << 20)));
    const bool stopped = WaitFor([&] { return !client.IsRunning(); }) || WaitFor([&] { return !client.IsRunning(); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(NewestLog().second, "The receiver takes no corrections: its port is not read.");
    EXPECT_TRUE(NtripClient::EndFor(gnss, 5000));
}
