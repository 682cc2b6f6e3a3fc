#include "foundation/Histogram.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Histogram, NewHistogram)
{
    Histogram h;
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.sum, 0);
    EXPECT_EQ(h.paletteId, 100);
    EXPECT_EQ(h.binCount, 0);
    EXPECT_EQ(h.bins.GetCount(), 0);
}

TEST(Histogram, InitRoundsTheRangeToAStep)
{
    struct Case {
        double min, max;
        int bins;
        double step, start, end;
        int binCount;
    } cases[] = {
        {0, 100, 20, 5, 0, 100, 20},
        {0, 97, 20, 4.8, 0, 100.8, 21},
        {-3, 7, 10, 1, -3, 7, 10},
        {0.013, 0.987, 5, 0.19, 0, 1.14, 6},
        {1000, 61000, 6, 10000, 0, 70000, 7},
    };
    for (const Case& c : cases) {
        Histogram h;
        ASSERT_TRUE(h.Init(c.min, c.max, c.bins)) << c.min << ".." << c.max;
        EXPECT_NEAR(h.step, c.step, 1e-12 * c.step);
        EXPECT_NEAR(h.rangeStart, c.start, 1e-9);
        EXPECT_NEAR(h.rangeEnd, c.end, 1e-9 * std::fabs(c.end));
        EXPECT_EQ(h.binCount, c.binCount);
        ASSERT_EQ(h.bins.GetCount(), c.binCount);
        EXPECT_NEAR(h.binsPerUnit, c.binCount / (h.rangeEnd - h.rangeStart), 1e-12);
        for (int i = 0; i < h.binCount; ++i)
            EXPECT_EQ(h.bins[i], 0);
    }
}

TEST(Histogram, InitClearsOldCountsAndRefusesBadRanges)
{
    Histogram h;
    ASSERT_TRUE(h.Init(0, 100, 20));
    h.bins[3] = 17;
    ASSERT_TRUE(h.Init(0, 100, 20));
    EXPECT_EQ(h.bins[3], 0);

    EXPECT_FALSE(h.Init(5, 4, 10));
    EXPECT_FALSE(h.Init(NAN, 4, 10));
    EXPECT_FALSE(h.Init(0, INFINITY, 10));
    EXPECT_FALSE(h.Init(0, 10, 0));
    EXPECT_EQ(h.binCount, 20); // failures change nothing

    // An empty range gets no bins and keeps the range as passed.
    ASSERT_TRUE(h.Init(3, 3, 10));
    EXPECT_EQ(h.binCount, 0);
    EXPECT_EQ(h.rangeStart, 3);
    EXPECT_EQ(h.rangeEnd, 3);
}
