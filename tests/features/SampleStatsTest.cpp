#include "features/GnssStat.h"
#include "features/SampleStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Runs = std::vector<std::pair<double, int>>;

Runs NumberRuns(const Array<ValueCount>& list)
{
    Runs out;
    for (const ValueCount& vc : list)
        out.push_back({vc.value.real, vc.count});
    return out;
}

std::vector<std::string> TextRuns(const Array<ValueCount>& list)
{
    std::vector<std::string> out;
    for (const ValueCount& vc : list)
        out.push_back(std::string(vc.value.text ? vc.value.text : "null") + "*" + std::to_string(vc.count));
    return out;
}

TEST(NumberStatsTest, RunsFrequenciesAndPercent)
{
    NumberStats s;
    EXPECT_FALSE(s.ComputeFrequencies());
    for (double v : {3.0, 1.0, 3.0, 2.0, 3.0})
        ASSERT_TRUE(s.Add(v, 1));
    ASSERT_TRUE(s.ComputeFrequencies());
    EXPECT_EQ(s.sortState, NumbersByValue);
    EXPECT_EQ(NumberRuns(s.runs), (Runs{{1, 1}, {2, 1}, {3, 3}}));
    EXPECT_EQ(s.frequencies.GetCount(), 3);
    EXPECT_EQ(s.frequencies[0].value.real, 3);
    EXPECT_EQ(s.frequencies[0].count, 3);
    EXPECT_DOUBLE_EQ(s.GetFrequencyPercent(1), 60);
    EXPECT_EQ(s.GetFrequencyPercent(0), 0);
    EXPECT_EQ(s.GetFrequencyPercent(4), 0);
    for (int k = 1; k < 5; ++k)
        EXPECT_EQ(s.samples[k - 1].first <= s.samples[k].first, true);

    // A new sample makes the lists stale; they reflect it on the next call.
    ASSERT_TRUE(s.Add(1, 1));
    EXPECT_FALSE(s.frequenciesValid);
    EXPECT_EQ(s.sortState, NumbersUnsorted);
    ASSERT_TRUE(s.ComputeFrequencies());
    EXPECT_EQ(NumberRuns(s.runs), (Runs{{1, 2}, {2, 1}, {3, 3}}));

    s.Clear();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.runs.GetCount(), 0);
    EXPECT_EQ(s.GetFrequencyPercent(1), 0);
    EXPECT_FALSE(s.ComputeFrequencies());
}

TEST(NumberStatsTest, SumsAndExtremes)
{
    NumberStats s;
    s.Add(2, 0.5);
    s.Add(4, 2);
    EXPECT_DOUBLE_EQ(s.sum, 6);
    EXPECT_DOUBLE_EQ(s.sumSquares, 20);
    EXPECT_DOUBLE_EQ(s.sumWeights, 2.5);
    EXPECT_DOUBLE_EQ(s.sumProducts, 9);
    EXPECT_DOUBLE_EQ(s.sumProductSquares, 65);

    NumberStats e;
    for (double v : {5.0, 7.0, 1.0})
        e.Add(v, 1);
    EXPECT_EQ(e.minimum, 1);
    EXPECT_EQ(e.maximum, 7);
}

TEST(NumberStatsTest, NanIsARunOfItsOwn)
{
    NumberStats s;
    const double nan = std::nan("");
    s.Add(nan, 1);
    s.Add(nan, 1);
    ASSERT_TRUE(s.ComputeFrequencies());
    ASSERT_EQ(s.runs.GetCount(), 2);
    for (const ValueCount& run : s.runs)
        EXPECT_EQ(run.count, 1);
}

TEST(TextStatsTest, CaseFoldedRunsAndNullsLast)
{
    TextStats s;
    EXPECT_FALSE(s.ComputeFrequencies());
    for (const char* t : std::initializer_list<const char*>{"Oak", nullptr, "oak", "Pine", "OAK", nullptr, "\xc3\xa1rp\xc3\xa1"})
        ASSERT_TRUE(s.Add(t));
    // Upper-case Latin-1 letters fold like ASCII ones.
    ASSERT_TRUE(s.Add("\xc3\x81RP\xc3\x81"));
    ASSERT_TRUE(s.ComputeFrequencies());
    ASSERT_EQ(s.runs.GetCount(), 4);
    EXPECT_EQ(s.runs[0].count, 3);
    EXPECT_EQ(TextRuns(s.runs)[1], "Pine*1");
    EXPECT_EQ(s.runs[2].count, 2); // the two spellings of árpá
    EXPECT_EQ(TextRuns(s.runs)[3], "null*2");
    EXPECT_EQ(s.frequencies[0].count, 3);
    EXPECT_EQ(std::string(s.runs[0].value.text).size(), 3u);

    // After ClearSamples only the new samples count.
    s.ClearSamples();
    s.Add("Ash");
    ASSERT_TRUE(s.ComputeFrequencies());
    EXPECT_EQ(TextRuns(s.runs), (std::vector<std::string>{"Ash*1"}));
    s.Free();
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.texts.GetCount(), 0);
}

TEST(GnssStatTest, RunningStatisticsAndRatios)
{
    GnssStat s;
    EXPECT_EQ(s.GetHrmsAvg(), 0);
    EXPECT_EQ(s.GetAutRatio(), 0);
    struct Fix {
        double hrms, pdop, speed, height;
        int sats, quality;
    };
    const Fix fixes[] = {{1.0, 2.5, 10, 100, 9, 1}, {3.0, 1.5, 12, 102, 7, 2}, {2.0, 3.5, 8, 101, 8, 4},
        {2.0, 1.0, 10, 101, 11, 0}};
    for (const Fix& f : fixes) {
        GnssFix fix;
        fix.hrms = f.hrms;
        fix.vrms = f.hrms * 2;
        fix.pdop = f.pdop;
        fix.speed = f.speed;
        fix.height = f.height;
        fix.satellitesUsed = f.sats;
        fix.quality = f.quality;
        fix.course = f.height;
        fix.gnssTime = f.speed;
        s.NewPos(fix);
    }
    EXPECT_DOUBLE_EQ(s.GetHrmsAvg(), 2.0);
    EXPECT_DOUBLE_EQ(s.GetVrmsAvg(), 4.0);
    EXPECT_DOUBLE_EQ(s.GetSpeedAvg(), 10.0);
    EXPECT_DOUBLE_EQ(s.GetHeightAvg(), 101.0);
    EXPECT_DOUBLE_EQ(s.GetPdopMax(), 3.5);
    EXPECT_DOUBLE_EQ(s.GetSatUsedMin(), 7);
    EXPECT_EQ(s.course, 101);
    EXPECT_EQ(s.gnssTime, 10);
    // Quality 0 counts toward no ratio.
    EXPECT_EQ(s.GetAutRatio(), 33);
    EXPECT_EQ(s.GetDiffRatio(), 33);
    EXPECT_EQ(s.GetRtkFixRatio(), 33);
    EXPECT_EQ(s.GetRtkFloatRatio(), 0);
    EXPECT_EQ(s.hrms.count, 4);
    EXPECT_DOUBLE_EQ(s.hrms.sumSquares, 18.0);

    s.surveyStartTime = 5;
    s.Reset();
    EXPECT_EQ(s.surveyStartTime, 0);
    EXPECT_EQ(s.hrms.count, 0);
    EXPECT_EQ(s.pdop.maximum, 0);
    EXPECT_EQ(s.autonomousCount + s.differentialCount + s.rtkFixedCount + s.rtkFloatCount, 0);
    EXPECT_EQ(s.course, 0);
}

} // namespace
