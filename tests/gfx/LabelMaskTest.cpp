// The label occupancy bitmap and the byte-order helper.
#include <gtest/gtest.h>

#include "gfx/canvas/LabelMask.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool Taken(const LabelMask& m, int x, int y)
{
    return (m.bits[y * m.wordsPerRow + x / 32] >> (31 - x % 32)) & 1;
}

TEST(LabelMask, ResetChecksSizesAndClears)
{
    LabelMask m;
    EXPECT_FALSE(m.Reserve(0, 0, 5, 5)); // never reset
    EXPECT_FALSE(m.Reset(0, 10));
    EXPECT_FALSE(m.Reset(65537, 10));
    ASSERT_TRUE(m.Reset(100, 50));
    EXPECT_EQ(m.wordsPerRow, 4);
    EXPECT_FALSE(m.Reset(10, 0));
    EXPECT_EQ(m.width, 100); // a refused size keeps the old mask
    EXPECT_TRUE(m.Reserve(0, 0, 10, 10));
    ASSERT_TRUE(m.Reset(100, 50));
    EXPECT_TRUE(m.Reserve(0, 0, 10, 10)); // cleared
}

// A reset of the same size clears only the rows claimed since the last one:
// claims at both edges, cut by them, and far apart must all be gone.
TEST(LabelMask, ResetClearsEveryClaimedRow)
{
    LabelMask m;
    ASSERT_TRUE(m.Reset(70, 40));
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(m.Reserve(-5, -5, 10, 8));
        EXPECT_TRUE(m.Reserve(60, 35, 20, 20));
        EXPECT_TRUE(m.Reserve(30, 17 + round, 3, 1));
        EXPECT_FALSE(m.Reserve(0, 0, 1, 1)); // refused: marks nothing
        ASSERT_TRUE(m.Reset(70, 40));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 70; ++x)
                ASSERT_FALSE(Taken(m, x, y)) << "round " << round << " at " << x << ", " << y;
    }
    EXPECT_TRUE(m.Reserve(0, 20, 5, 5));
    ASSERT_TRUE(m.Reset(33, 40)); // another size: a fresh, clear mask
    ASSERT_TRUE(m.Reset(70, 40));
    EXPECT_TRUE(m.Reserve(0, 0, 69, 39));
}

TEST(LabelMask, ReserveCoversBothEndsAndRefusesOverlaps)
{
    LabelMask m;
    ASSERT_TRUE(m.Reset(100, 100));
    EXPECT_TRUE(m.Reserve(0, 0, 10, 10));
    EXPECT_TRUE(Taken(m, 10, 10)); // w + 1 columns, h + 1 rows
    EXPECT_FALSE(Taken(m, 11, 10));
    EXPECT_FALSE(m.Reserve(10, 10, 5, 5));
    EXPECT_FALSE(Taken(m, 15, 15)); // a refused label leaves no trace
    EXPECT_TRUE(m.Reserve(11, 11, 5, 5));

    struct Case {
        int x, y, w, h;
        bool ok;
    } edges[] = {
        {90, 50, 30, 5, true}, // past the right edge: clipped to the last column
        {-20, 70, 19, 5, false}, // wholly left (x + w < 0)
        {100, 70, 5, 5, false}, // starts at the width
        {5, 100, 5, 5, false}, // starts at the height
        {5, 80, 0, 5, false},
        {5, 80, 5, -1, false},
    };
    for (const Case& c : edges)
        EXPECT_EQ(m.Reserve(c.x, c.y, c.w, c.h), c.ok) << c.x << "," << c.y;
    EXPECT_TRUE(Taken(m, 99, 50));
    // x + w = 0 covers column 0 alone.
    EXPECT_TRUE(m.Reserve(-20, 90, 20, 2));
    EXPECT_TRUE(Taken(m, 0, 90));
    EXPECT_FALSE(Taken(m, 1, 90));
}

TEST(LabelMask, SpansWordsWithPartialMasks)
{
    LabelMask m;
    ASSERT_TRUE(m.Reset(96, 4));
    ASSERT_TRUE(m.Reserve(30, 0, 35, 1)); // columns 30..65, rows 0 and 1
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(m.bits[3 * row], 0x00000003u);
        EXPECT_EQ(m.bits[3 * row + 1], 0xFFFFFFFFu);
        EXPECT_EQ(m.bits[3 * row + 2], 0xC0000000u);
    }
    EXPECT_EQ(m.bits[6], 0u); // row 2 untouched
    EXPECT_FALSE(m.Reserve(65, 1, 3, 2));
    EXPECT_TRUE(m.Reserve(66, 0, 3, 3));
    EXPECT_FALSE(m.Reserve(0, 1, 30, 1)); // row 2 is free, column 30 of row 1 is not
    EXPECT_TRUE(m.Reserve(0, 0, 29, 1));
}

// AnyTaken against a plain pixel set, over masks crowded and sparse, with
// sizes off the block and word grid and rectangles reaching past the edges
// (the crowded answers come mostly from the block summary, the sparse ones
// from the rows). A second round after a reset of the same size must not
// see the first round's claims.
TEST(LabelMask, AnyTakenAgreesWithThePixels)
{
    const struct {
        int width, height, claims, side;
    } cases[] = { { 77, 45, 300, 9 }, { 130, 67, 12, 5 }, { 33, 129, 60, 17 }, { 64, 64, 40, 1 } };
    uint32_t seed = 12345;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % uint32_t(n));
    };
    for (const auto& c : cases) {
        LabelMask m;
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(m.Reset(c.width, c.height));
            std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height), 0);
            for (int k = 0; k < c.claims; ++k) {
                const int x = next(c.width + 10) - 5, y = next(c.height + 10) - 5;
                const int w = 1 + next(c.side), h = 1 + next(c.side);
                if (!m.Reserve(x, y, w, h))
                    continue;
                for (int py = std::max(y, 0); py <= std::min(y + h, c.height - 1); ++py)
                    for (int px = std::max(x, 0); px <= std::min(x + w, c.width - 1); ++px)
                        pixels[size_t(py) * size_t(c.width) + size_t(px)] = 1;
            }
            for (int q = 0; q < 2000; ++q) {
                const int x0 = next(c.width + 20) - 10, y0 = next(c.height + 20) - 10;
                const int x1 = x0 + next(2 * c.side + 2), y1 = y0 + next(2 * c.side + 2);
                bool any = false;
                for (int py = std::max(y0, 0); py <= std::min(y1, c.height - 1); ++py)
                    for (int px = std::max(x0, 0); px <= std::min(x1, c.width - 1); ++px)
                        any = any || pixels[size_t(py) * size_t(c.width) + size_t(px)];
                ASSERT_EQ(m.AnyTaken(x0, y0, x1, y1), any)
                    << c.width << "x" << c.height << " round " << round << " at " << x0 << "," << y0 << " to "
                    << x1 << "," << y1;
            }
        }
    }
}

TEST(LabelMask, ArgbToRgba)
{
    uint8_t bytes[4];
    EXPECT_EQ(ArgbToRgba(bytes, 0x80FF0000), 0x800000FFu);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 128);
    EXPECT_EQ(ArgbToRgba(bytes, 0x11223344), 0x11443322u);
}

} // namespace
