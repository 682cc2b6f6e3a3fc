#include "gnss/GnssInput.h"

#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "gnss/Gnss.h"
#include "settings/SettingsData.h"

#include "../support/NewestLog.h"
#include "../support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using TestSupport::PtyPair;
using TestSupport::TempDir;

namespace {

std::string Nmea(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// The core while it lives, counting what the input threads ask of it.
class CountingHost final : public QuietCore {
public:
    CountingHost() { SetCore(this, this); }
    ~CountingHost() { SetCore(nullptr, nullptr); }
    void ArmPositionTimer() override { ++timers; }
    bool ScheduleRedraw() override { return ++refreshes, true; }
    std::atomic<int> timers {0};
    std::atomic<int> refreshes {0};
};

using TestSupport::WaitFor;

double Latitude(GNSS& g)
{
    std::lock_guard<std::recursive_mutex> guard(g.lock);
    return g.position.y;
}

const std::string ggaA = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string ggaB = Nmea("GPGGA,123520,4700.000,N,01900.000,E,4,12,0.7,100.0,M,40.0,M,1.0,");
const std::string rmc = Nmea("GPRMC,123520,A,4700.000,N,01900.000,E,0.5,45.0,161226,,");

} // namespace

TEST(NmeaSplitter, EndsSentencesAtLineEndsAndAtTheNextDollar)
{
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> sentences;
    } cases[] = {
        {{ggaA + "\r\n" + rmc + "\r\n"}, {ggaA, rmc}},
        {{ggaA.substr(0, 20), ggaA.substr(20) + "\r\n"}, {ggaA}},
        {{ggaA + "\n" + rmc + "\n"}, {ggaA, rmc}},
        {{ggaA + "\n", rmc + "\n"}, {ggaA, rmc}}, // LF at a chunk's end loses nothing
        {{ggaA + rmc + "\r"}, {ggaA, rmc}},
        {{"\r\n\r\n", "\n"}, {}},
        // Runs without an end keep their first 256 characters, across chunks too.
        {{std::string(300, 'A') + "\n"}, {std::string(256, 'A')}},
        {{std::string(200, 'B'), std::string(100, 'B') + ggaA + "\n"}, {std::string(256, 'B'), ggaA}},
    };
    for (const Case& c : cases) {
        NmeaSplitter splitter;
        std::vector<std::string> got;
        for (const std::string& chunk : c.chunks)
            splitter.Feed(chunk.data(), int(chunk.size()), [&](const char* s) { got.push_back(s); });
        EXPECT_EQ(got, c.sentences);
    }
}

TEST(GnssSetup, SentencesCarryTheirChecksum)
{
    EXPECT_STREQ(MakeSetupSentence("$PASHQ,GPS,ON").GetText(), "$PASHQ,GPS,ON*1E\r\n");
}

class GnssInputThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRoot = DataRoot();
        SetDataRoot(dir.Path().c_str());
    }
    void TearDown() override
    {
        gnss.connected = false;
        // Let the threads see the flag before the state goes away.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SetDataRoot(savedRoot);
    }

    TempDir dir;
    String savedRoot;
    GNSS gnss;
    CountingHost host;
};

TEST_F(GnssInputThreads, ComReaderTakesSentencesAndEndsWhenThePortIsGone)
{
    auto pty = std::make_unique<PtyPair>(dir.Path());
    ASSERT_TRUE(pty->Ready());
    dir.Write("ComPorts.txt", "COM7=" + pty->A() + "\n");
    gnss.BeginConnection();
    ASSERT_TRUE(StartGnssInput(gnss, GnssSource::ComPort, 7, nullptr));
    ASSERT_TRUE(WaitFor([&] { return gnss.GetReaderHandle() >= 0; }));
    {
        FILE* far = std::fopen(pty->B().c_str(), "w");
        ASSERT_NE(far, nullptr);
        // A sentence split over two writes, then one ended by LF alone.
        std::fputs(ggaA.substr(0, 25).c_str(), far);
        std::fflush(far);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::fputs((ggaA.substr(25) + "\r\n" + ggaB + "\n").c_str(), far);
        std::fclose(far);
    }
    EXPECT_TRUE(WaitFor([&] { return Latitude(gnss) == 47.0; }));
    EXPECT_GE(host.timers.load(), 2);
    EXPECT_TRUE(gnss.connected);
    {
        // The receiver is unplugged in the middle of a sentence.
        FILE* far = std::fopen(pty->B().c_str(), "w");
        ASSERT_NE(far, nullptr);
        std::fputs(ggaA.substr(0, 30).c_str(), far);
        std::fclose(far);
    }
    const int timers = host.timers.load();
    pty.reset();
    // The flag falls before the view is told: wait for both.
    EXPECT_TRUE(WaitFor([&] {
        return !gnss.connected && gnss.GetReaderHandle() < 0 && host.refreshes.load() >= 1 && host.timers.load() > timers;
    }));
    EXPECT_GE(host.refreshes.load(), 1);
    // Nothing of the last fix stays, and the view is told to let it go.
    {
        std::lock_guard<std::recursive_mutex> guard(gnss.lock);
        EXPECT_EQ(gnss.fixQuality, 0);
        EXPECT_EQ(gnss.position.y, 0);
        EXPECT_EQ(gnss.satellitesUsed, 0);
    }
    EXPECT_GT(host.timers.load(), timers);
}

TEST_F(GnssInputThreads, MissingPortResetsAndDisconnects)
{
    dir.Write("ComPorts.txt", "COM7=" + dir.Path() + "no-such-tty\n");
    gnss.fixQuality = 4;
    gnss.BeginConnection();
    ASSERT_TRUE(StartGnssInput(gnss, GnssSource::ComPort, 7, nullptr));
    EXPECT_TRUE(WaitFor([&] { return !gnss.connected; }));
    EXPECT_EQ(gnss.fixQuality, 0);
}

TEST_F(GnssInputThreads, ReplayLoopsAndStopsWithTheConnection)
{
    std::string log = "# header\n\n" + ggaA + "\r\n" + ggaB + "\r\n";
    std::string path = dir.Write("replay.txt", log);
    gnss.BeginConnection();
    ASSERT_TRUE(StartGnssInput(gnss, GnssSource::Replay, 0, path.c_str()));
    EXPECT_TRUE(WaitFor([&] { return Latitude(gnss) == 47.0; }));
    // Looping: the first sentence comes again.
    EXPECT_TRUE(WaitFor([&] { return Latitude(gnss) != 47.0 && Latitude(gnss) != 0; }));
    uint32_t first = gnss.CurrentConnection();
    gnss.BeginConnection(); // a reconnect ends the old thread
    EXPECT_NE(first, gnss.CurrentConnection());
}

TEST_F(GnssInputThreads, ReplayWithoutSentencesOrFileDisconnects)
{
    for (const char* name : {"empty.txt", "missing.txt"}) {
        std::string path = dir.Path() + name;
        if (std::string(name) == "empty.txt")
            dir.Write(name, "no sentence here\n\n");
        gnss.BeginConnection();
        ASSERT_TRUE(StartGnssInput(gnss, GnssSource::Replay, 0, path.c_str()));
        EXPECT_TRUE(WaitFor([&] { return !gnss.connected; })) << name;
    }
}

TEST_F(GnssInputThreads, ReplayOfTheNmeaLogNeverRecordsIntoIt)
{
    const std::string log = ggaA + "\r\n" + ggaB + "\r\n";
    const std::string path = dir.Write("rvNmeaLog.txt", log);
    Property& recording = SettingsData::Get().extDevices.NmeaLog;
    recording.SetInt(1);
    gnss.BeginConnection();
    ASSERT_TRUE(StartGnssInput(gnss, GnssSource::Replay, 0, nullptr));
    // Twice round the file: the replay wraps instead of reading an echo.
    for (double latitude : {48.1173, 47.0, 48.1173, 47.0})
        EXPECT_TRUE(WaitFor([&] { return std::fabs(Latitude(gnss) - latitude) < 1e-9; })) << latitude;
    EXPECT_EQ(TestSupport::ReadAll(path), log);
    EXPECT_EQ(recording.GetInt(), 0);
    EXPECT_EQ(NewestLog().first, "Nmea log");
    recording.SetInt(0);
}

// The location service's satellites: what the sky cannot hold is left out,
// the systems map to the plot's constellations, and a shorter report clears
// the satellites of the one before.
TEST(LocationSky, KeepsPlaceableSatellitesAndClearsTheRest)
{
    auto gnss = std::make_unique<GNSS>();
    const double nan = std::nan("");
    const struct {
        int prn;
        double elevation, azimuth;
        int used, system;
        bool kept;
        int constellation;
    } rows[] = {
        {4, 60, 45, 1, 0, true, ConstellationGps},
        {65, 10, 359.6, 0, 6, true, ConstellationGlonass}, // rounds to 360: north again
        {11, 90, 0, 1, 2, true, ConstellationGalileo},
        {0, 30, 30, 1, 0, false, 0},     // no PRN
        {7, nan, 100, 1, 0, false, 0},   // no elevation
        {8, -3, 100, 0, 0, false, 0},    // below the horizon
        {9, 20, 360.5, 0, 0, false, 0},  // not an azimuth
        {20, 45, 180, 0, 3, true, ConstellationBeidou},
    };
    std::vector<int> prn, used, system;
    std::vector<double> elevation, azimuth;
    for (const auto& r : rows) {
        prn.push_back(r.prn);
        elevation.push_back(r.elevation);
        azimuth.push_back(r.azimuth);
        used.push_back(r.used);
        system.push_back(r.system);
    }
    TakeLocationSky(*gnss, prn.data(), elevation.data(), azimuth.data(), used.data(), system.data(), int(prn.size()));
    int k = 0;
    for (const auto& r : rows) {
        if (!r.kept)
            continue;
        const GnssSatellite& s = gnss->satellites[k++];
        EXPECT_EQ(s.prn, r.prn);
        EXPECT_EQ(s.elevation, int(std::lround(r.elevation)));
        EXPECT_EQ(s.azimuth, int(std::lround(r.azimuth)) % 360);
        EXPECT_EQ(s.used, r.used);
        EXPECT_EQ(s.constellation, r.constellation);
    }
    EXPECT_EQ(gnss->satellites[k].prn, 0);
    EXPECT_GE(gnss->satellitesInView, k);

    TakeLocationSky(*gnss, prn.data(), elevation.data(), azimuth.data(), used.data(), system.data(), 1);
    EXPECT_EQ(gnss->satellites[0].prn, 4);
    EXPECT_EQ(gnss->satellites[1].prn, 0);
}
