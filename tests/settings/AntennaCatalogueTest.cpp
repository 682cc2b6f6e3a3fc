#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"
#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SettingsTest;

namespace {

struct Antenna {
    std::string number, sortKey, label;
    double v1, v2, l1, l2;
    bool operator==(const Antenna&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Antenna& a)
{
    return os << "{'" << a.number << "', '" << a.sortKey << "', '" << a.label << "', " << a.v1
              << ", " << a.v2 << ", " << a.l1 << ", " << a.l2 << "}";
}

std::vector<Antenna> Catalogue(const SettingsData::SettingsExtDevices& block)
{
    std::vector<Antenna> out;
    for (const AntInfo& a : block.antennas)
        out.push_back({a.AntNumber.GetText(), a.SortKey.GetText(), a.Label.GetText(), a.Value1,
            a.Value2, a.L1Offset, a.L2Offset});
    return out;
}

const char kHeader[] = "AntNumber\tSortKey\tLabel\tV1\tV2\tL1\tL2\n";

} // namespace

TEST(AntennaCatalogue, LoadsSortsAndRebuildsTheItems)
{
    TempFolder folder;
    std::string path = folder.Write("AntInfo.txt",
        std::string("\xEF\xBB\xBF") + kHeader +
            "HX-CSX601A\tb\tHarxon helix\t1\t2\t60.5\t58.1\r\n"
            "TWO WORDS\tA\tSecond\t0 0 70 72\n"
            "NOKEY\t\"\"\tNo key\t3\t4\t5\t6\n"
            "\"Quoted\\tname\"\ta2\tQ\n");
    SettingsData::SettingsExtDevices block;
    block.SelectedAntenna.SetInt(3);
    ASSERT_TRUE(block.LoadAntInfo(path.c_str()));
    EXPECT_EQ(Catalogue(block), (std::vector<Antenna>{
        {"TWO WORDS", "A", "Second", 0, 0, 70, 72},
        {"Quoted\tname", "a2", "Q", 0, 0, 0, 0},
        {"HX-CSX601A", "b", "Harxon helix", 1, 2, 60.5, 58.1},
        {"NOKEY", "", "No key", 3, 4, 5, 6},
    }));
    EXPECT_EQ(ItemsOf(block.SelectedAntenna), (std::vector<Item>{
        {0, "<None>", "", "None"},
        {1, "TWO WORDS", "Second", "A"},
        {2, "Quoted\tname", "Q", "a2"},
        {3, "HX-CSX601A", "Harxon helix", "b"},
        {4, "NOKEY", "No key", ""},
    }));
    // The value is a number and keeps it across a load.
    EXPECT_EQ(block.SelectedAntenna.GetInt(), 3);
}

TEST(AntennaCatalogue, HeaderDecidesWhetherTheFileIsRead)
{
    const struct {
        const char* content;
        bool accepted;
    } cases[] = {
        {"AntNumber\n", true},
        {"  \t antnumber label and more\r\n", true},
        {"ANTNUMBERS\n", true}, // only the beginning is compared
        {"Antenna\tSortKey\nA\tb\tc\n", false},
        {"AntNum\n", false},
        {"", false},
        {"\n", false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        std::string path = folder.Write("AntInfo.txt", c.content);
        SettingsData::SettingsExtDevices block;
        // What a previous load left.
        AntInfo old;
        old.AntNumber.Set("OLD");
        block.antennas.Add(old);
        block.SelectedAntenna.AddEnumItem(7, "Earlier", "", 0, "");
        EXPECT_EQ(block.LoadAntInfo(path.c_str()), c.accepted) << c.content;
        EXPECT_EQ(block.antennas.GetCount(), 0) << c.content;
        if (c.accepted)
            EXPECT_EQ(ItemsOf(block.SelectedAntenna), (std::vector<Item>{{0, "<None>", "", "None"}}));
        else
            EXPECT_EQ(ItemValues(block.SelectedAntenna), std::vector<int>{7}) << c.content;
    }
}

TEST(AntennaCatalogue, MissingFileOrFolderLeavesEverything)
{
    TempFolder folder;
    folder.Write("Projection/AntInfo.txt/inner", "x"); // a folder, not a file
    for (std::string path : {folder.Path() + "none.txt", folder.Path() + "Projection/AntInfo.txt"}) {
        SettingsData::SettingsExtDevices block;
        AntInfo old;
        old.AntNumber.Set("OLD");
        block.antennas.Add(old);
        EXPECT_FALSE(block.LoadAntInfo(path.c_str()));
        EXPECT_EQ(block.antennas.GetCount(), 1);
        EXPECT_EQ(block.SelectedAntenna.GetEnumCount(), 0);
    }
}

TEST(AntennaCatalogue, BrokenLinesAreSkippedAndTheValidOnesLoaded)
{
    TempFolder folder;
    std::string path = folder.Write("AntInfo.txt",
        std::string(kHeader) +
            "GOOD1\tk1\tFirst\t1\t2\t3\t4\n"
            "\n"
            "   \t  \n"
            "\"\"\tno number\tNameless\t1\t2\t3\t4\n"
            "BADNUM\tk2\tLetters\t1\t2\tabc\t4\n"
            "GLUED\tk3\tGlued\t1\t2\t3mm\t4\n"
            "COMMA\tk4\tComma\t1\t2\t60,5\t4\n" +
            std::string("BIN\x01\x02\tk5\t\x7f\t9\t9\t9\t9\n") +
            "SHORT\tk6\n"
            "GOOD2\tk7\tLast\t5\t6\t7\t8\textra columns\n");
    SettingsData::SettingsExtDevices block;
    ASSERT_TRUE(block.LoadAntInfo(path.c_str()));
    EXPECT_EQ(Catalogue(block), (std::vector<Antenna>{
        {"GOOD1", "k1", "First", 1, 2, 3, 4},
        {"BIN\x01\x02", "k5", "\x7f", 9, 9, 9, 9},
        {"SHORT", "k6", "", 0, 0, 0, 0},
        {"GOOD2", "k7", "Last", 5, 6, 7, 8},
    }));
}

TEST(AntennaCatalogue, DefaultPathIsInTheProjectionFolderOfTheDataRoot)
{
    TempFolder folder;
    folder.Write("Projection/AntInfo.txt", std::string(kHeader) + "ANT\tk\tAntenna\t0\t0\t1\t2\n");
    String savedRoot = DataRoot();
    SetDataRoot(folder.Path().c_str());
    SettingsData::SettingsExtDevices block;
    bool loaded = block.LoadAntInfo();
    SetDataRoot(savedRoot);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(ItemValues(block.SelectedAntenna), (std::vector<int>{0, 1}));
}

TEST(AntennaCatalogue, AntennaHeightRule)
{
    TempFolder folder;
    std::string path = folder.Write("AntInfo.txt",
        std::string(kHeader) + "A1\ta\tFirst\t0\t0\t60\t40\nB2\tb\tSecond\t0\t0\t-20\t0\n");
    const struct {
        int selected;
        int mode;
        double expected;
    } cases[] = {
        {1, 0, 1.8},
        {1, 1, 1.86},
        {1, 2, 1.85},
        {2, 1, 1.78},
        {2, 2, 1.79},
        {0, 2, 2.5}, // no antenna: the typed height stays
        {9, 1, 1.8}, // a value without an item: the rod height alone
        {-1, 2, 1.8}, // a stored name the catalogue lacked
    };
    for (const auto& c : cases) {
        SettingsData::SettingsExtDevices block;
        ASSERT_TRUE(block.LoadAntInfo(path.c_str()));
        block.RodHeight.SetReal(1.8);
        block.AntHeight.SetReal(2.5);
        block.SelectedAntenna.SetInt(c.selected);
        block.GnssAntMode = c.mode;
        block.ApplyAntennaHeight();
        EXPECT_NEAR(block.AntHeight.GetReal(), c.expected, 1e-12)
            << "antenna " << c.selected << " mode " << c.mode;
    }
}
