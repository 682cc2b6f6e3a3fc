#include "tables/RasterSelectionPanel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ChannelInfo Channel(const char* name, std::initializer_list<double> values, int bins = 20)
{
    ChannelInfo c;
    c.name = String(name);
    c.binCount = bins;
    c.bins.SetCount(bins);
    for (int i = 0; i < bins; ++i)
        c.bins[i] = i;
    bool first = true;
    for (double v : values) {
        c.statMin = first || v < c.statMin ? v : c.statMin;
        c.statMax = first || v > c.statMax ? v : c.statMax;
        first = false;
        ++c.count;
        c.sum += v;
        c.sumSquares += v * v;
    }
    return c;
}

std::string Row(const std::vector<RasterStatRow>& rows, const char* label)
{
    for (const RasterStatRow& r : rows) {
        if (std::string(r.label) == label)
            return r.value.GetText();
    }
    return "<missing>";
}

TEST(RasterStatRows, EightRowsOfAChannel)
{
    const struct {
        const char* what;
        ChannelInfo channel;
        const char* expected[8]; // Num, Minimum, Maximum, Sum, Average, Dev, Frequent, Volume
    } cases[] = {
        // One pixel: the deviation shows the sum, nothing lies above the minimum.
        {"one pixel", Channel("Red", {7}), {"1", "7", "7", "7", "7", "7", "0", "0"}},
        {"four pixels", Channel("Red", {1, 2, 3, 4}), {"4", "1", "4", "10", "2.5", "1.2909944", "0", "6"}},
        // Fifty bins or more: the fiftieth bin's count is the frequent value.
        {"wide histogram", Channel("Elevation", {1000000, 2000000}, 60),
            {"2", "1 000 000", "2 000 000", "3 000 000", "1 500 000", "707 106.78", "49", "1 000 000"}},
        {"nothing inside", Channel("Blue", {}), {"0", "0", "0", "0", "0", "0", "0", "0"}},
    };
    const char* labels[8] = {"Num", "Minimum", "Maximum", "Sum", "Average", "Dev", "Frequent", "Volume"};
    for (const auto& c : cases) {
        const std::vector<RasterStatRow> rows = RasterStatRows(c.channel);
        ASSERT_EQ(rows.size(), 8u) << c.what;
        for (int k = 0; k < 8; ++k) {
            EXPECT_STREQ(rows[size_t(k)].label, labels[k]) << c.what;
            EXPECT_EQ(Row(rows, labels[k]), c.expected[k]) << c.what << " " << labels[k];
        }
    }
}

TEST(RasterSelectionPanel, ChannelsListedAndShownWithoutAView)
{
    RasterSelectionPanel panel;
    EXPECT_FALSE(panel.Init(nullptr));
    panel.PropChannel.DefineInt(5, 1, "PropChannel", "Channel", "Raster channel", nullptr);
    // No query yet: no channel, nothing to show.
    EXPECT_FALSE(panel.GetInfo());
    EXPECT_EQ(panel.GetCurrentChannel(), nullptr);
    EXPECT_EQ(panel.PropChannel.GetInt(), 0);

    ASSERT_TRUE(panel.channels.SetCount(3));
    panel.channels[0] = Channel("Blue", {1});
    panel.channels[1] = Channel("Green", {2});
    panel.channels[2] = Channel("Red", {3, 5});
    panel.PropChannel.SetInt(2);
    EXPECT_TRUE(panel.GetInfo());
    ASSERT_EQ(panel.PropChannel.items.GetCount(), 3);
    EXPECT_STREQ(panel.PropChannel.items[0].name.GetText(), "1 - Blue");
    EXPECT_STREQ(panel.PropChannel.items[2].name.GetText(), "3 - Red");
    ASSERT_NE(panel.GetCurrentChannel(), nullptr);
    EXPECT_EQ(panel.GetCurrentChannel()->count, 2);
    // A later query with fewer channels falls back to the first.
    ASSERT_TRUE(panel.channels.SetCount(1));
    EXPECT_TRUE(panel.GetInfo());
    EXPECT_EQ(panel.PropChannel.GetInt(), 0);
    EXPECT_EQ(panel.GetCurrentChannel()->count, 1);
}

} // namespace
