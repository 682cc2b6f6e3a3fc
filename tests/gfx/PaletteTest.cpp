#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/symbols/Palette.h"

TEST(Palette, FindsEveryRowAndNothingElse)
{
    int found = 0;
    for (int id = 0; id < 600; ++id) {
        const Palette* p = Palette::Find(id);
        if (!p)
            continue;
        EXPECT_EQ(p->id, id);
        ++found;
    }
    EXPECT_EQ(found, kPaletteCount);
    ASSERT_NE(Palette::Find(452), nullptr);
    EXPECT_STREQ(Palette::Find(452)->name, "RedYellowGreen");
    EXPECT_STREQ(Palette::Find(320)->name, "OrangeGray");
}

TEST(Palette, WorkedSamples)
{
    struct Case {
        int id;
        std::vector<uint32_t> colours;
    } cases[] = {
        {100, {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF}},
        {102, {0xFFFF00FF, 0xFF0000FF, 0xFF00FFFF, 0xFF00FF00, 0xFFFFFF00, 0xFFFF0000}},
        {100, {0xFF000000}},
        {115, {0xFFE0FFFF, 0xFF4080C0}},
        // Quarter points fall between the stops of a three-stop ramp.
        {400, {0xFF40C040, 0xFF9FDF9F, 0xFFFFFFFF, 0xFFDF9F9F, 0xFFC04040}},
    };
    for (const Case& k : cases) {
        std::vector<uint32_t> out(k.colours.size());
        ASSERT_TRUE(Palette::GetColors(k.id, int(out.size()), out.data(), false));
        EXPECT_EQ(out, k.colours) << k.id << " x" << out.size();
    }
}

TEST(Palette, LongRampRunsThroughItsStops)
{
    std::vector<uint32_t> out(256);
    ASSERT_TRUE(Palette::GetColors(400, 256, out.data(), false));
    EXPECT_EQ(out.front(), 0xFF40C040u);
    EXPECT_EQ(out.back(), 0xFFC04040u);
    // Green rises to white, then falls to red.
    for (int j = 1; j < 256; ++j) {
        uint32_t g = (out[j] >> 8) & 0xFF, pg = (out[j - 1] >> 8) & 0xFF;
        if (j <= 127) {
            EXPECT_GE(g, pg) << j;
        } else if (j >= 129) {
            EXPECT_LE(g, pg) << j;
        }
        EXPECT_EQ(out[j] >> 24, 0xFFu);
    }
    EXPECT_GE(out[127] & 0xFF, 0xFCu);
}

TEST(Palette, RejectsUnknownIdsAndEmptyCounts)
{
    uint32_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(Palette::GetColors(99, 4, out, false));
    EXPECT_FALSE(Palette::GetColors(453, 4, out, false));
    EXPECT_FALSE(Palette::GetColors(104, 4, out, false));
    EXPECT_FALSE(Palette::GetColors(100, 0, out, false));
    EXPECT_FALSE(Palette::GetColors(100, -3, out, false));
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(out[3], 4u);
}

TEST(Palette, ShuffleKeepsTheColours)
{
    std::vector<uint32_t> plain(40), mixed(40);
    ASSERT_TRUE(Palette::GetColors(102, 40, plain.data(), false));
    bool moved = false;
    for (int round = 0; round < 5 && !moved; ++round) {
        ASSERT_TRUE(Palette::GetColors(102, 40, mixed.data(), true));
        moved = mixed != plain;
        std::vector<uint32_t> a = plain, b = mixed;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
    EXPECT_TRUE(moved);
}
