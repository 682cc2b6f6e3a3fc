// Our NMEA reader against gpsd reading the same log (gpsfake feeds it,
// gpspipe reports): positions, heights, dilutions and satellites agree.
#include "gnss/Gnss.h"

#include "support/RecordingCore.h"
#include "support/GpsFake.h"
#include "support/SystemTestTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Nmea(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail + "\r\n";
}

// The number after "key": in a JSON line; NaN when absent.
double Number(const std::string& line, const std::string& key, size_t from = 0)
{
    size_t at = line.find("\"" + key + "\":", from);
    if (at == std::string::npos)
        return std::nan("");
    return std::strtod(line.c_str() + at + key.size() + 3, nullptr);
}

struct Epoch {
    double lat, lon, height;
};

} // namespace

TEST(GnssGpsdAgreement, PositionsHeightsDilutionsAndSatellites)
{
    TestSupport::TempDir dir;
    std::string log;
    std::vector<Epoch> ours;
    RecordingCore core; // antenna height 0
    GNSS gnss;
    const char* const gsv1 = "GPGSV,2,1,07,02,41,083,46,05,17,308,41,12,07,344,39,14,22,228,45";
    const char* const gsv2 = "GPGSV,2,2,07,20,63,120,33,25,05,015,28,29,88,270,50";
    for (int k = 0; k < 25; ++k) {
        char body[160];
        const double latMinutes = 7.038 + k * 0.0131;
        const double lonMinutes = 31.000 + k * 0.0217;
        const double height = 545.4 + k * 0.25;
        std::snprintf(body, sizeof body, "GPGGA,1235%02d,48%07.4f,N,011%07.4f,E,1,07,0.9,%.1f,M,46.9,M,,", k,
            latMinutes, lonMinutes, height);
        std::string sentences = Nmea(body);
        std::snprintf(body, sizeof body, "GPRMC,1235%02d,A,48%07.4f,N,011%07.4f,E,0.0,0.0,161226,,,A", k,
            latMinutes, lonMinutes);
        sentences += Nmea(body);
        sentences += Nmea("GPGSA,A,3,02,05,12,14,20,25,29,,,,,,1.8,0.9,1.5");
        sentences += Nmea(gsv1) + Nmea(gsv2);
        log += sentences;
        ASSERT_TRUE(gnss.PreProcessReadNMEA(sentences.c_str(), 0, false));
        std::lock_guard<std::recursive_mutex> hold(gnss.lock);
        ours.push_back({gnss.position.y, gnss.position.x, gnss.position.z});
    }
    const std::string path = dir.Write("walk.nmea", log);
    TestSupport::GpsFake gpsd(path, "0.02");
    ASSERT_TRUE(gpsd.Ready()) << "gpsd did not start (gpsfake, gpsd-clients)";
    const std::string portText = std::to_string(gpsd.Port());
    const std::string pipe = "timeout 60 gpspipe -w -n 20 127.0.0.1:" + portText + " > '" + dir.Path()
        + "out.json' 2> /dev/null";
    EXPECT_EQ(std::system(pipe.c_str()), 0) << "gpspipe did not get 20 reports";
    const std::string report = TestSupport::ReadAll(dir.Path() + "out.json");
    ASSERT_NE(report.find("\"class\":\"TPV\""), std::string::npos) << "gpsd gave no fix";

    int positions = 0, skies = 0;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        if (line.find("\"class\":\"TPV\"") != std::string::npos && line.find("\"lat\":") != std::string::npos) {
            const double lat = Number(line, "lat"), lon = Number(line, "lon");
            // Our height is the ellipsoidal one.
            const double hae = Number(line, "altHAE");
            bool found = false;
            for (const Epoch& e : ours) {
                if (std::fabs(e.lat - lat) < 1e-7 && std::fabs(e.lon - lon) < 1e-7) {
                    found = true;
                    if (!std::isnan(hae)) {
                        EXPECT_NEAR(e.height, hae, 1e-6) << line;
                    }
                }
            }
            EXPECT_TRUE(found) << line;
            ++positions;
        }
        if (line.find("\"class\":\"SKY\"") != std::string::npos && line.find("\"PRN\":") != std::string::npos) {
            // A report sent before gpsd saw the cycle's GSA carries no dilutions.
            if (!std::isnan(Number(line, "pdop"))) {
                EXPECT_NEAR(Number(line, "pdop"), gnss.pdop, 1e-9) << line;
                EXPECT_NEAR(Number(line, "hdop"), gnss.hdop, 1e-9) << line;
                EXPECT_NEAR(Number(line, "vdop"), gnss.vdop, 1e-9) << line;
            }
            std::set<std::string> theirs, mine;
            for (size_t at = line.find("\"PRN\":"); at != std::string::npos; at = line.find("\"PRN\":", at + 1)) {
                const size_t close = line.find('}', at);
                const std::string sat = line.substr(at, close - at);
                char key[96];
                std::snprintf(key, sizeof key, "%d %d %d %d", int(Number(sat, "PRN")), int(Number(sat, "el")),
                    int(Number(sat, "az")), int(Number(sat, "ss")));
                theirs.insert(key);
            }
            for (int i = 0; i < gnss.satellitesInView; ++i) {
                const GnssSatellite& s = gnss.satellites[i];
                char key[96];
                std::snprintf(key, sizeof key, "%d %d %d %d", s.prn, s.elevation, s.azimuth, s.snr);
                mine.insert(key);
            }
            if (theirs.size() < mine.size()) {
                // Sent while gpsd had seen only part of the first cycle.
                EXPECT_TRUE(std::includes(mine.begin(), mine.end(), theirs.begin(), theirs.end())) << line;
                continue;
            }
            EXPECT_EQ(theirs, mine) << line;
            ++skies;
        }
    }
    // Every fix gpsd reported is checked above; the log repeats until
    // gpspipe has its reports.
    EXPECT_GE(positions, 1);
    EXPECT_GE(skies, 1);
}
