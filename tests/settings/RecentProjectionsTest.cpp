#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace SettingsTest;

namespace {

std::array<int, 5> Slots(SettingsData::SettingsRecentProj& block)
{
    std::array<int, 5> out;
    for (int k = 1; k <= 5; ++k)
        out[k - 1] = block.Slot(k).GetInt();
    return out;
}

} // namespace

TEST(RecentProjections, AddKeepsMostRecentFirst)
{
    const struct {
        std::array<int, 5> start;
        std::vector<int> added;
        std::array<int, 5> expected;
    } cases[] = {
        {{0, 0, 0, 0, 0}, {23, 45, 67}, {67, 45, 23, 0, 0}},
        {{1, 2, 3, 4, 5}, {4}, {4, 1, 2, 3, 5}},
        {{1, 2, 3, 4, 5}, {1}, {1, 2, 3, 4, 5}},
        {{1, 2, 3, 4, 5}, {9}, {9, 1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, {5}, {5, 1, 2, 3, 4}},
        {{7, 0, 0, 0, 0}, {0, -3}, {7, 0, 0, 0, 0}},
        {{7, 0, 0, 0, 0}, {8}, {8, 7, 0, 0, 0}},
        // A duplicate from an edited file: the oldest match moves up.
        {{3, 8, 3, 6, 2}, {3}, {3, 3, 8, 6, 2}},
    };
    for (const auto& c : cases) {
        SettingsData::SettingsRecentProj block;
        for (int k = 1; k <= 5; ++k)
            block.Slot(k).SetInt(c.start[k - 1]);
        for (int id : c.added)
            block.Add(id);
        EXPECT_EQ(Slots(block), c.expected);
    }
}

TEST(RecentProjections, FreshSlotsAreUnchainedZeroIntegers)
{
    SettingsData::SettingsRecentProj block;
    for (int k = 1; k <= 5; ++k) {
        const Property& slot = block.Slot(k);
        EXPECT_EQ(slot.type, ValueInt);
        EXPECT_EQ(slot.GetInt(), 0);
        EXPECT_EQ(slot.next, nullptr);
        std::string name = "RecentProjId" + std::to_string(k);
        std::string label = std::to_string(k) + ". Recent projection id";
        EXPECT_EQ(slot.name.GetText(), name);
        EXPECT_EQ(slot.label.GetText(), label);
        EXPECT_EQ(slot.description.GetText(), label);
    }
}

TEST(RecentProjections, WritesGoThroughTheSlotsType)
{
    SettingsData::SettingsRecentProj block;
    block.RecentProjId1.SetType(ValueString);
    block.RecentProjId2.SetType(ValueReal);
    block.RecentProjId1.SetText("12");
    block.Add(31);
    EXPECT_STREQ(block.RecentProjId1.GetText(), "31");
    EXPECT_EQ(block.RecentProjId2.real, 12.0);
}
