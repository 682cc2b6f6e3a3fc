#include "gnss/Ntrip.h"

#include "foundation/AppGlobals.h"
#include "foundation/Base64.h"
#include "foundation/HttpClient.h"
#include "settings/SettingsData.h"

#include "../support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

TEST(NtripSources, ParsesStrLinesUpToTheEndLine)
{
    std::string table = "SOURCETABLE 200 OK\r\n"
                        "CAS;caster.example;2101;x;y;0;HUN;47.5;19.0;0.0.0.0;0;http://x\r\n"
                        "STR;BUTE0;Budapest;RTCM 3.2;1004(1);2;GPS+GLO;SGO;HUN;47.49;19.06;1;0;sNTRIP;none;B;N;9600;misc\r\n"
                        "STR;Short;x;y\r\n"
                        "ENDSOURCETABLE\r\n";
    Array<NtripMountPoint> out;
    ASSERT_TRUE(NTRIP::ProcessSources(table.data(), out));
    ASSERT_EQ(out.GetCount(), 2);
    const NtripMountPoint& m = out[0];
    EXPECT_STREQ(m.mountPoint.GetText(), "BUTE0");
    EXPECT_STREQ(m.country.GetText(), "HUN");
    EXPECT_EQ(m.carrier, 2);
    EXPECT_NEAR(m.latitude, 47.49, 1e-5);
    EXPECT_TRUE(m.nmea);
    EXPECT_EQ(m.authentication, 1);
    EXPECT_FALSE(m.fee);
    EXPECT_EQ(m.bitRate, 9600);
    EXPECT_STREQ(out[1].identifier.GetText(), "x");
    EXPECT_TRUE(out[1].format.IsAbsent()); // after the last ';': not stored

    for (std::string bad : {std::string("no line at all"), std::string("SOURCETABLE 200 OK\r\nSTR;A;b;\r\nendsourcetable\r\n")}) {
        EXPECT_FALSE(NTRIP::ProcessSources(bad.data(), out)) << bad;
    }
}

TEST(NtripSources, SortByCountryThenMountPointWithUnsetLast)
{
    NtripMountPoint a, b, unset;
    a.country.Set("hun");
    a.mountPoint.Set("b");
    b.country.Set("HUN");
    b.mountPoint.Set("A");
    unset.mountPoint.Set("A");
    EXPECT_GT(NTRIP::CompareMountPoints(&a, &b), 0);
    EXPECT_LT(NTRIP::CompareMountPoints(&b, &unset), 0);
    EXPECT_GT(NTRIP::CompareMountPoints(&unset, &a), 0);
}

TEST(NtripSources, UrlCutsTheSchemeAndKeepsValuesAsData)
{
    String url = NTRIP::MakeSourcesUrl("https://service.example/en/api/", "u&x=1", "p w", "http://caster.example", 2101);
    EXPECT_STREQ(url.GetText(),
        "https://service.example/en/api/get_ntrip_mount_points?username=u%26x%3D1&password=p%20w&domain=caster.example&port=2101");
}

namespace {

// A caster on loopback: reads one request, answers, then streams bytes.
class FakeCaster {
public:
    explicit FakeCaster(std::string answer)
        : m_answer(std::move(answer))
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        listen(m_listen, 1);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeCaster()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    int Port() const { return m_port; }
    std::string Request()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_request;
    }

private:
    void Serve()
    {
        int c = accept(m_listen, nullptr, nullptr);
        if (c < 0)
            return;
        timeval tv {0, 200000};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[2048];
        send(c, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        // Corrections until the test ends, reading what the client sends.
        for (int i = 0; i < 200 && !m_stop; ++i) {
            ssize_t n = recv(c, buf, sizeof buf, 0);
            if (n > 0) {
                std::lock_guard<std::mutex> g(m_lock);
                m_request.append(buf, size_t(n));
            } else if (n == 0) {
                break;
            }
            if (send(c, "RTCM", 4, MSG_NOSIGNAL) < 0)
                break;
        }
        close(c);
    }

    std::string m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    std::mutex m_lock;
    std::string m_request;
    std::thread m_thread;
};

using TestSupport::WaitFor;

} // namespace

TEST(NtripClientRun, SendsRequestAndGgaAndForwardsCorrections)
{
    TestSupport::TempDir dir;
    TestSupport::PtyPair pty(dir.Path());
    ASSERT_TRUE(pty.Ready());
    String savedRoot = DataRoot();
    SetDataRoot(dir.Path().c_str());
    dir.Write("ComPorts.txt", "COM9=" + pty.A() + "\n");
    SetNetworkCheck([] { return true; });

    FakeCaster caster("ICY 200 OK\r\n\r\n");
    SettingsData& s = SettingsData::Get();
    s.ntrip.Domain.SetText("http://127.0.0.1");
    s.ntrip.Port.SetInt(caster.Port());
    s.ntrip.MountPoint.SetText("BUTE0");
    s.ntrip.UserName.SetText("user");
    s.ntrip.Password.SetText("secret");
    s.comPort.output.COMport.SetInt(9);
    s.comPort.input.COMport.SetInt(1);

    GNSS gnss;
    NtripClient& client = NtripClient::Get(gnss);
    client.OnGga(String("$GPGGA,1,2*00"), 10);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load(); }));
    ASSERT_TRUE(WaitFor([&] { return client.GetReceivedBytes() >= 8; }));
    std::string request = caster.Request();
    String auth;
    Base64Encode("user:secret", 11, auth);
    EXPECT_EQ(request.rfind("GET /BUTE0 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(caster.Port()) + "\r\n", 0), 0u)
        << request;
    EXPECT_NE(request.find("User-Agent: NTRIP Ravolin/1.1\r\n"), std::string::npos);
    EXPECT_NE(request.find(std::string("Authorization: Basic ") + auth.GetText() + "\r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\n\r\n$GPGGA,1,2*00\r\n"), std::string::npos);
    // The corrections reached the receiver's port unchanged.
    int far = open(pty.B().c_str(), O_RDONLY | O_NONBLOCK);
    char got[16] = {};
    ASSERT_TRUE(WaitFor([&] { return read(far, got, 8) > 0; }));
    close(far);
    EXPECT_EQ(std::string(got, 4), "RTCM");

    client.Close();
    EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); }));
    EXPECT_EQ(client.GetReceivedBytes(), 0);
    SetNetworkCheck(nullptr);
    SetDataRoot(savedRoot);
}

TEST(NtripClientRun, RefusedAnswersCloseTheClient)
{
    SetNetworkCheck([] { return true; });
    GNSS gnss;
    NtripClient& client = NtripClient::Get(gnss);
    for (const char* answer : {"HTTP/1.1 200 OK\r\n\r\n", "SOURCETABLE 200 OK\r\n"}) {
        FakeCaster caster(answer);
        SettingsData& s = SettingsData::Get();
        s.ntrip.Domain.SetText("127.0.0.1");
        s.ntrip.Port.SetInt(caster.Port());
        s.ntrip.UserName.SetText("");
        s.comPort.output.COMport.SetInt(0);
        ASSERT_TRUE(client.Start());
        EXPECT_TRUE(WaitFor([&] { return !caster.Request().empty(); }));
        EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); })) << answer;
        EXPECT_FALSE(client.connected);
        EXPECT_EQ(caster.Request().find("Authorization"), std::string::npos);
    }
    SetNetworkCheck(nullptr);
}

TEST(NtripClientRun, ControlCharactersAndUnresolvedHostsSendNothing)
{
    SetNetworkCheck([] { return true; });
    GNSS gnss;
    NtripClient& client = NtripClient::Get(gnss);
    FakeCaster caster("ICY 200 OK\r\n\r\n");
    SettingsData& s = SettingsData::Get();
    s.ntrip.Port.SetInt(caster.Port());
    s.comPort.output.COMport.SetInt(0);
    s.ntrip.UserName.SetText("user");
    s.ntrip.Password.SetText("pw");
    struct Case {
        const char *domain, *mount;
    } cases[] = {{"127.0.0.1", "BU\r\nX-Evil: 1"}, {"http://", "BUTE0"}};
    for (const Case& c : cases) {
        client.casterAddress.Set("127.0.0.1"); // from an earlier run
        s.ntrip.Domain.SetText(c.domain);
        s.ntrip.MountPoint.SetText(c.mount);
        ASSERT_TRUE(client.Start());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); }));
        EXPECT_TRUE(caster.Request().empty()) << c.domain;
    }
    SetNetworkCheck(nullptr);
}

namespace {
std::atomic<bool> networkUp {true};
}

TEST(NtripClientRun, AStoppedRunStillEndingLeavesTheNextRunConnected)
{
    networkUp = true;
    SetNetworkCheck([] { return networkUp.load(); });
    GNSS gnss;
    NtripClient& client = NtripClient::Get(gnss);
    SettingsData& s = SettingsData::Get();
    s.ntrip.Domain.SetText("127.0.0.1");
    s.ntrip.MountPoint.SetText("A");
    s.ntrip.UserName.SetText("");
    s.comPort.output.COMport.SetInt(0);
    client.OnGga(String("$GPGGA,1*00"), 10);

    auto first = std::make_unique<FakeCaster>("ICY 200 OK\r\n\r\n");
    s.ntrip.Port.SetInt(first->Port());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load(); }));
    // The network drops: the run waits a second at a time for it.
    networkUp = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The button stops it and the user starts again while it still waits.
    client.Close();
    client.running = false;
    networkUp = true;
    FakeCaster second("ICY 200 OK\r\n\r\n");
    s.ntrip.Port.SetInt(second.Port());
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitFor([&] { return client.connected.load() && !second.Request().empty(); }));

    // Once the first run has ended, the second is still connected and
    // still takes corrections.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(client.IsRunning());
    EXPECT_TRUE(client.connected);
    const int64_t before = client.GetReceivedBytes();
    const size_t asked = second.Request().size();
    EXPECT_TRUE(WaitFor([&] { return second.Request().size() > asked; })) << "the GGA is no longer resent";
    EXPECT_GE(client.GetReceivedBytes(), before);

    client.Close();
    EXPECT_TRUE(WaitFor([&] { return !client.IsRunning(); }));
    SetNetworkCheck(nullptr);
}
