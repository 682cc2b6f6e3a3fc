#include "GeoLoc.h"
#include "gnss/Gnss.h"
#include "gnss/GnssInput.h"

#include "../support/RecordingCore.h"

#include "../support/GpsFake.h"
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

// One fix from the fake gpsd; each ask waits at most 5 s for a fix, and the
// log repeats while we ask.
bool AskGpsd(const TestSupport::GpsFake& gpsd, double (&v)[10])
{
    setenv("GPSD_PORT", std::to_string(gpsd.Port()).c_str(), 1);
    bool ok = false;
    for (int attempt = 0; attempt < 12 && !ok; ++attempt)
        ok = GetGeolocation(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
    unsetenv("GPSD_PORT");
    return ok;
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
    TestSupport::GpsFake gpsd(dir.Write("fake.nmea", log), "0.02");
    ASSERT_TRUE(gpsd.Ready()) << "gpsd did not start (gpsfake, gpsd-clients)";
    double v[10] = {};
    ASSERT_TRUE(AskGpsd(gpsd, v));
    EXPECT_NEAR(v[0], 48.1173, 1e-6);
    EXPECT_NEAR(v[1], 11.516666667, 1e-6);
    EXPECT_NEAR(v[2], 592.3, 1e-3); // ellipsoidal: 545.4 + 46.9
    EXPECT_NEAR(v[7], 1.8, 1e-9);
    EXPECT_NEAR(v[8], 0.9, 1e-9);
    // Autonomous; the GSA's five satellites used, the GSV's eight in view.
    EXPECT_EQ(v[4], 1);
    EXPECT_EQ(v[5], 5);
    EXPECT_EQ(v[6], 8);
}

// gpsd's fix status of an RTK receiver, as its GGA quality says it, reaches
// the receiver state with its satellites: no "Geoloc." quality for it.
TEST(Geolocation, RtkFixQualityAndSatellitesReachTheState)
{
    const struct {
        int gga, quality;
    } cases[] = {{4, 4}, {5, 5}};
    for (const auto& c : cases) {
        TestSupport::TempDir dir;
        std::string log;
        for (int i = 0; i < 60; ++i) {
            char t[16];
            std::snprintf(t, sizeof t, "1235%02d", i);
            log += Nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E," + std::to_string(c.gga)
                       + ",12,0.7,545.4,M,46.9,M,1.0,0001") + "\r\n";
            log += Nmea("GPGSA,A,3,04,05,09,12,24,25,29,31,,,,,1.5,0.7,1.3") + "\r\n";
            log += Nmea("GPGSV,3,1,10,04,40,083,46,05,17,308,41,09,07,344,39,12,22,228,45") + "\r\n";
            log += Nmea("GPGSV,3,2,10,24,40,083,46,25,17,308,41,29,07,344,39,31,22,228,45") + "\r\n";
            log += Nmea("GPGSV,3,3,10,02,10,100,30,07,12,200,28") + "\r\n";
        }
        TestSupport::GpsFake gpsd(dir.Write("rtk.nmea", log), "0.02");
        ASSERT_TRUE(gpsd.Ready()) << "gpsd did not start (gpsfake, gpsd-clients)";
        double v[10] = {};
        ASSERT_TRUE(AskGpsd(gpsd, v)) << c.gga;
        RecordingCore core;
        GNSS state;
        TakeLocationFix(state, v);
        EXPECT_EQ(state.fixQuality, c.quality) << c.gga;
        EXPECT_EQ(state.satellitesUsed, 8) << c.gga;
        EXPECT_EQ(state.satellitesInView, 10) << c.gga;
        EXPECT_TRUE(state.fromLocationService);
        EXPECT_GT(state.hrms, 0) << c.gga; // gpsd's estimate
        state.Reset();
        EXPECT_FALSE(state.fromLocationService);
    }
}

TEST(Geolocation, NoGpsdNoFix)
{
    // Nobody listens on a port that was just free.
    setenv("GPSD_PORT", std::to_string(TestSupport::FreeLoopbackPort()).c_str(), 1);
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
    TestSupport::GpsFake gpsd(dir.Write("fake.nmea", log), "0.02");
    ASSERT_TRUE(gpsd.Ready()) << "gpsd did not start (gpsfake, gpsd-clients)";
    double v[10] = {};
    ASSERT_TRUE(AskGpsd(gpsd, v));
    RecordingCore core;
    core.antennaHeight = 1.75;
    GNSS fromService, fromReceiver;
    TakeLocationFix(fromService, v);
    ASSERT_TRUE(fromReceiver.ReadNMEA(gga.c_str(), 0, false));
    EXPECT_NEAR(fromService.position.z, fromReceiver.position.z, 1e-6);
    EXPECT_NEAR(fromService.position.z, 545.4 + 46.9 - 1.75, 1e-6);
}
