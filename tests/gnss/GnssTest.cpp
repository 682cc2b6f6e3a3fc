#include "gnss/Gnss.h"

#include "features/GnssStat.h"
#include "foundation/Core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The application as the reader sees it: only the antenna height matters.
class AntennaCore final : public QuietCore {
public:
    double antenna = 0;
    double GetAntennaHeight() override { return antenna; }
};

// "$" + body + "*" + its checksum.
std::string Nmea(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

const std::string gga = "GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,";

class GnssReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        core.antenna = 2;
        SetCore(&core, nullptr);
    }
    void TearDown() override { SetCore(nullptr, nullptr); }

    AntennaCore core;
    GNSS gnss;
};

} // namespace

TEST_F(GnssReader, GgaGivesPositionHeightAndQuality)
{
    ASSERT_TRUE(gnss.ReadNMEA((Nmea(gga) + "\r\n").c_str(), 0, false));
    EXPECT_NEAR(gnss.position.x, 11.516666666, 1e-8);
    EXPECT_NEAR(gnss.position.y, 48.1173, 1e-9);
    EXPECT_NEAR(gnss.position.z, 590.3, 1e-9);
    EXPECT_EQ(gnss.fixQuality, 1);
    EXPECT_EQ(gnss.satellitesUsed, 8);
    EXPECT_DOUBLE_EQ(gnss.hdop, 0.9);
    EXPECT_DOUBLE_EQ(gnss.utcTime, 123519);
    EXPECT_STREQ(gnss.lastGga.GetText(), Nmea(gga).c_str()); // without CR LF
}

TEST_F(GnssReader, RefusedSentencesLeaveThePosition)
{
    std::string noFix = Nmea("GPGGA,123520,4807.038,N,01131.000,E,0,05,1.5,545.4,M,46.9,M,3.5,");
    ASSERT_TRUE(gnss.ReadNMEA(noFix.c_str(), 0, false));
    EXPECT_EQ(gnss.fixQuality, 0);
    EXPECT_EQ(gnss.satellitesUsed, 5);
    EXPECT_DOUBLE_EQ(gnss.correctionAge, 3.5);
    EXPECT_EQ(gnss.position.x, 0);
    EXPECT_TRUE(gnss.lastGga.IsEmpty());

    std::string good = Nmea(gga);
    std::string badSum = good.substr(0, good.size() - 2) + (good.substr(good.size() - 2) == "00" ? "01" : "00");
    for (const std::string& s : {("$" + gga), badSum, gga, std::string("$GPGGA*"), std::string()}) {
        EXPECT_FALSE(gnss.ReadNMEA(s.c_str(), 0, false)) << s;
        EXPECT_EQ(gnss.position.x, 0) << s;
    }
    // Past the poles: read, but no position.
    EXPECT_TRUE(gnss.ReadNMEA(Nmea("GPGGA,1,9500.0,N,01131.000,E,1,08,0.9,1,M,0,M,,").c_str(), 0, false));
    EXPECT_EQ(gnss.position.y, 0);
}

TEST_F(GnssReader, RmcGllAndGsa)
{
    ASSERT_TRUE(gnss.ReadNMEA(Nmea("GPRMC,081836,A,3751.65,S,14507.36,E,10.0,360.0,130998,011.3,E").c_str(), 0, false));
    EXPECT_NEAR(gnss.position.y, -(37 + 51.65 / 60), 1e-9);
    EXPECT_NEAR(gnss.position.x, 145 + 7.36 / 60, 1e-9);
    EXPECT_NEAR(gnss.speed, 5.144, 1e-9);
    EXPECT_DOUBLE_EQ(gnss.course, 360.0);
    EXPECT_EQ(gnss.utcDate, 130998);
    EXPECT_NE(gnss.fixDateTime, 0);

    // Status V: time, speed and date, no position; speed 0 keeps the course.
    ASSERT_TRUE(gnss.ReadNMEA(Nmea("GPRMC,081837,V,1000.00,N,01000.00,E,0.0,90.0,140998,,").c_str(), 0, false));
    EXPECT_NEAR(gnss.position.y, -(37 + 51.65 / 60), 1e-9);
    EXPECT_DOUBLE_EQ(gnss.course, 360.0);
    EXPECT_EQ(gnss.utcDate, 140998);

    ASSERT_TRUE(gnss.ReadNMEA(Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,0,3,4").c_str(), 0, false));
    EXPECT_EQ(gnss.fixType, 3);
    EXPECT_DOUBLE_EQ(gnss.pdop, 5);
    ASSERT_TRUE(gnss.ReadNMEA(Nmea("GPGSA,A,3,04,05,,09,12,,,24,,,,,60,3,4").c_str(), 0, false));
    EXPECT_DOUBLE_EQ(gnss.pdop, 0);

    ASSERT_TRUE(gnss.ReadNMEA(Nmea("GPZEV,1,2,3,4,5,0.03,0.04,0.12").c_str(), 0, false));
    EXPECT_NEAR(gnss.hrms, 0.05, 1e-12);
    EXPECT_NEAR(gnss.rms3d, 0.13, 1e-12);
}

TEST_F(GnssReader, AssemblerSkipsLowerCaseAndCarriesPartialSentences)
{
    // The lower-case "n" never reaches the sentence, so the letter field is
    // empty and the latitude negative. The checksum is of what arrives.
    std::string gll = Nmea("GPGLL,4916.45,,12311.12,W,225444,A");
    std::string sent = gll.substr(0, 15) + "n" + gll.substr(15);
    ASSERT_EQ(sent.substr(0, 17), "$GPGLL,4916.45,n,");
    ASSERT_TRUE(gnss.PreProcessReadNMEA((sent + "\r\n").c_str(), 0, false));
    EXPECT_LT(gnss.position.y, 0);
    EXPECT_LT(gnss.position.x, 0);

    std::string a = Nmea("GPGSA,A,3,,,,,,,,,,,,,1.0,0.5,0.8") + "\r\n";
    std::string b = Nmea(gga) + "\n";
    std::string c = Nmea("GPGSA,A,2,,,,,,,,,,,,,2.0,0.5,0.8");
    std::string text = a + b + c.substr(0, 10);
    ASSERT_TRUE(gnss.PreProcessReadNMEA(text.c_str(), 0, false));
    EXPECT_DOUBLE_EQ(gnss.pdop, 1.0);
    EXPECT_EQ(gnss.fixQuality, 1);
    ASSERT_TRUE(gnss.PreProcessReadNMEA((c.substr(10) + "\r").c_str(), 0, false));
    EXPECT_DOUBLE_EQ(gnss.pdop, 2.0);

    // A broken sentence ends the call; noise and over-long runs never crash.
    EXPECT_FALSE(gnss.PreProcessReadNMEA("$GPGGA,1,2\r\n", 0, false));
    std::string noise(5000, 'A');
    noise[0] = '$';
    EXPECT_TRUE(gnss.PreProcessReadNMEA(noise.c_str(), 0, false));
    EXPECT_TRUE(gnss.PreProcessReadNMEA("\x01\x02\xff\xfe\r\n", 0, false));
}

TEST_F(GnssReader, GsvCyclesAndSbasRemap)
{
    std::string gp1 = Nmea("GPGSV,2,1,08,01,40,083,46,40,17,308,41,12,07,344,39,14,22,228,45");
    std::string gp2 = Nmea("GPGSV,2,2,08,15,10,010,30,16,95,400,120,,,,,0,1,2,3");
    std::string ga = Nmea("GAGSV,1,1,02,36,10,100,30,37,20,200,40");
    ASSERT_TRUE(gnss.ReadNMEA(gp1.c_str(), 0, false));
    ASSERT_TRUE(gnss.ReadNMEA(gp2.c_str(), 0, false));
    EXPECT_EQ(gnss.satellitesInView, 6);
    EXPECT_EQ(gnss.satellites[1].prn, 40);
    EXPECT_EQ(gnss.satellites[1].constellation, ConstellationSbas);
    EXPECT_EQ(gnss.satellites[0].constellation, ConstellationGps);
    EXPECT_EQ(gnss.satellites[5].elevation, 90);
    EXPECT_EQ(gnss.satellites[5].azimuth, 360);
    EXPECT_EQ(gnss.satellites[5].snr, 99);
    ASSERT_TRUE(gnss.ReadNMEA(ga.c_str(), 0, false));
    EXPECT_EQ(gnss.satellites[6].constellation, ConstellationGalileo);
    EXPECT_EQ(gnss.satellites[7].constellation, ConstellationSbas);
    EXPECT_EQ(gnss.satellitesInView, 8);
    // A new GPS cycle after a Galileo sentence takes the cycle's count.
    ASSERT_TRUE(gnss.ReadNMEA(gp1.c_str(), 0, false));
    EXPECT_EQ(gnss.satellitesInView, 8);
    EXPECT_EQ(gnss.cycleCount, 4);

    // Only GPGSV: the largest count ever reached stays.
    GNSS only;
    ASSERT_TRUE(only.ReadNMEA(gp1.c_str(), 0, false));
    ASSERT_TRUE(only.ReadNMEA(gp2.c_str(), 0, false));
    ASSERT_TRUE(only.ReadNMEA(gp1.c_str(), 0, false));
    EXPECT_EQ(only.satellitesInView, 6);
}

TEST(GnssFixColor, GradesTheFix)
{
    struct Case {
        int quality;
        int required;
        double pdop, hrms;
        uint32_t colour;
    } cases[] = {
        {5, 4, 0, 0, 0xFFA00000}, // a float does not pass "Fixed RTK only"
        {4, 4, 0, 0, 0xFF8000B0},
        {4, 5, 0, 0, 0xFF8000B0},
        {5, 5, 0, 0, 0xFF0040C0},
        {1, 2, 0, 0, 0xFFA00000},
        {1, 1, 0, 0, 0xFF009000},
        {2, 1, 0, 0, 0xFF0080A0},
        {11, 1, 0, 0, 0xFF009000},
        {12, 1, 0, 0, 0xFF0040C0},
        {4, 1, 7, 0, 0xFFA00000}, // PDOP above 6
        {4, 1, 0, 0.2, 0xFFA00000}, // HRMS above 0.1
    };
    for (const Case& c : cases) {
        GNSS g;
        g.fixQuality = c.quality;
        g.pdop = c.pdop;
        g.hrms = c.hrms;
        EXPECT_EQ(g.GetFixColor(0.1, 6, c.required), c.colour) << c.quality << " " << c.required;
    }
}

TEST(GnssStatistics, NewPosTakesTheRecord)
{
    GNSS g;
    GnssStat stat;
    for (double h : {0.02, 0.05, 0.01}) {
        g.hrms = h;
        g.fixQuality = 4;
        NewPos(stat, &g);
    }
    g.fixQuality = 11;
    NewPos(stat, nullptr);
    EXPECT_EQ(stat.hrms.count, 3);
    EXPECT_DOUBLE_EQ(stat.hrms.minimum, 0.01);
    EXPECT_DOUBLE_EQ(stat.hrms.maximum, 0.05);
    EXPECT_NEAR(stat.hrms.sum, 0.08, 1e-15);
    EXPECT_NEAR(stat.hrms.sumSquares, 0.003, 1e-15);
    EXPECT_EQ(stat.rtkFixedCount, 3);
    NewPos(stat, &g);
    EXPECT_EQ(stat.rtkFixedCount + stat.autonomousCount + stat.differentialCount + stat.rtkFloatCount, 3);
}
