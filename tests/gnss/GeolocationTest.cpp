#include "GeoLoc.h"
#include "gnss/Gnss.h"
#include "gnss/GnssInput.h"

#include "../support/RecordingCore.h"

#include "../support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// gpsd fed by gpsfake from a log, on its own port, for the life of the object.
class FakeGpsd {
public:
    FakeGpsd(const std::string& log, int port)
    {
        std::string portText = std::to_string(port);
        char* argv[] = {const_cast<char*>("gpsfake"), const_cast<char*>("-q"), const_cast<char*>("-1"),
            const_cast<char*>("-c"), const_cast<char*>("0.1"), const_cast<char*>("-P"), portText.data(),
            const_cast<char*>(log.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "gpsfake", &actions, nullptr, argv, environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        setenv("GPSD_PORT", portText.c_str(), 1);
    }
    ~FakeGpsd()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        unsetenv("GPSD_PORT");
    }
    bool Started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

int TestPort()
{
    return 20000 + int(getpid() % 20000);
}

// One fix from gpsd, which takes a moment to come up; each ask waits at
// most 5 s.
bool AskGpsd(double (&v)[10])
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (GetGeolocation(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return false;
}

} // namespace

TEST(Geolocation, OneFixFromGpsd)
{
    TestSupport::TempDir dir;
    std::string log;
    for (int i = 0; i < 60; ++i) {
        char t[16];
        std::snprintf(t, sizeof t, "1235%02d", i);
        log += Nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";
        log += Nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,0.0,0.0,161226,,,A") + "\r\n";
        log += Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,1.8,0.9,1.5") + "\r\n";
        // gpsd reports the dilutions with the satellites.
        log += Nmea("GPGSV,2,1,08,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45") + "\r\n";
        log += Nmea("GPGSV,2,2,08,04,40,083,46,05,17,308,41,09,07,344,39,24,22,228,45") + "\r\n";
    }
    FakeGpsd gpsd(dir.Write("fake.nmea", log), TestPort());
    ASSERT_TRUE(gpsd.Started());
    double v[10] = {};
    ASSERT_TRUE(AskGpsd(v));
    EXPECT_NEAR(v[0], 48.1173, 1e-6);
    EXPECT_NEAR(v[1], 11.516666667, 1e-6);
    EXPECT_NEAR(v[2], 592.3, 1e-3); // ellipsoidal: 545.4 + 46.9
    EXPECT_NEAR(v[7], 1.8, 1e-9);
    EXPECT_NEAR(v[8], 0.9, 1e-9);
    EXPECT_EQ(v[4], 0);
}

TEST(Geolocation, NoGpsdNoFix)
{
    setenv("GPSD_PORT", std::to_string(TestPort() + 1).c_str(), 1);
    double v[10] = {};
    EXPECT_FALSE(GetGeolocation(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]));
    EXPECT_FALSE(GetGeolocation(nullptr, &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]));
    unsetenv("GPSD_PORT");
}

// The location service's fix and the receiver's GGA of one position give
// one ground height: both take off the antenna height.
TEST(Geolocation, HeightsReducedAsTheReceiversAre)
{
    TestSupport::TempDir dir;
    const std::string gga = Nmea("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    std::string log;
    for (int i = 0; i < 60; ++i)
        log += gga + "\r\n" + Nmea("GPGSA,A,3,04,05,09,12,24,,,,,,,,1.8,0.9,1.5") + "\r\n";
    FakeGpsd gpsd(dir.Write("fake.nmea", log), TestPort() + 2);
    ASSERT_TRUE(gpsd.Started());
    double v[10] = {};
    ASSERT_TRUE(AskGpsd(v));
    RecordingCore core;
    core.antennaHeight = 1.75;
    GNSS fromService, fromReceiver;
    TakeLocationFix(fromService, v);
    ASSERT_TRUE(fromReceiver.ReadNMEA(gga.c_str(), 0, false));
    EXPECT_NEAR(fromService.position.z, fromReceiver.position.z, 1e-6);
    EXPECT_NEAR(fromService.position.z, 545.4 + 46.9 - 1.75, 1e-6);
}
