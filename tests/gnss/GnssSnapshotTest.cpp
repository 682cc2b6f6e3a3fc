#include "gnss/GnssSnapshotFill.h"

#include "gnss/Gnss.h"

#include "../support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Sentence(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

} // namespace

TEST(GnssSnapshot, CopiesWhatThePositionLogPrints)
{
    RecordingCore core;
    GNSS gnss;
    GnssSnapshot s;
    FillSnapshot(gnss, s);
    EXPECT_FALSE(s.HasPosition());
    EXPECT_EQ(s.utcDate, 0);

    ASSERT_TRUE(gnss.ReadNMEA(Sentence("GPRMC,093512.40,A,4729.874,N,01902.414,E,0.0,0.0,150424,,").c_str(), 0, false));
    ASSERT_TRUE(gnss.ReadNMEA(Sentence("GPGSA,A,3,01,02,03,04,05,06,07,08,09,10,11,12,1.4,0.8,1.1").c_str(), 0, false));
    ASSERT_TRUE(gnss.ReadNMEA(
        Sentence("GPGGA,093512.40,4729.874,N,01902.414,E,4,12,0.8,101.75,M,40.0,M,1.0,0000").c_str(), 0, false));
    FillSnapshot(gnss, s);
    EXPECT_TRUE(s.HasPosition());
    EXPECT_NEAR(s.latitude, 47.4979, 1e-4);
    EXPECT_NEAR(s.longitude, 19.0402, 1e-4);
    EXPECT_EQ(s.utcDate, 150424);
    EXPECT_DOUBLE_EQ(s.utcTime, 93512.4);
    EXPECT_EQ(s.fixType, 3);
    EXPECT_EQ(s.fix.quality, 4);
    EXPECT_EQ(s.fix.satellitesUsed, 12);
    EXPECT_DOUBLE_EQ(s.fix.pdop, 1.4);
    EXPECT_NE(s.fix.gnssTime, 0);
    EXPECT_FALSE(s.mock);
}
