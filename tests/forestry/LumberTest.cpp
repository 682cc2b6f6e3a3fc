#include "forestry/Forestry.h"
#include "forestry/Lumber.h"
#include "forestry/TreeVol.h"

#include "foundation/File.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

namespace {

const std::string kLumberScript = RAVOLIN_SOURCE_DIR "/tests/forestry/lumber.py";

LumberItem Item(int type, const char* species, int d, double length)
{
    LumberItem item;
    item.recordingType = type;
    item.species.Set(species);
    item.diameter = d;
    item.length = length;
    return item;
}

} // namespace

TEST(LogVolume, Checkpoints)
{
    struct Case {
        const char* species;
        int diameter;
        double length;
        int place;
        double volume;
    } cases[] = {
        {"B", 30, 4, 1, 0.32045170},
        {"b", 30, 4, 0, 0.28274334},
        {"Oak", 30, 4, 0, 0.28274334}, // the middle ignores the species
        {nullptr, 30, 4, 0, 0.28274334},
        {"BEECH", 30, 4, 1, 0.32045170}, // found by name in any case
        {"beech", 30, 4, 1, 0.32045170},
        {"B", 0, 4, 1, 0.00222635}, // the butt still grows
        {"Oak", 30, 4, 1, 0},
        {"", 30, 4, 1, 0},
        {nullptr, 30, 4, 1, 0},
        {"B", 30, 4, 2, 0},
        {"B", 30, 4, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.species ? c.species : "(null)") + " " + std::to_string(c.place));
        EXPECT_NEAR(Forestry::CalcLogVolume(c.species, c.diameter, c.length, c.place), c.volume, 5e-9);
    }
    // "kst" finds the row of common oak: its thin-log taper.
    const double b = 0.30 + 0.008351577 * 4;
    EXPECT_NEAR(CalcLogVolume("kst", 30, 4, 1), (b * b + 0.09) * M_PI * 0.125 * 4, 1e-12);
}

// Every species, both places and the taper class limits against the python model.
TEST(LogVolume, MatchesIndependentModel)
{
    std::istringstream lines(TestFiles::RunCommand("python3 " + kLumberScript + " volumes"));
    std::string code;
    int place, d;
    double length, expected;
    int checked = 0;
    while (lines >> code >> place >> d >> length >> expected) {
        EXPECT_NEAR(CalcLogVolume(code.c_str(), d, length, place), expected, 1e-12 * std::max(1.0, expected))
            << code << " " << place << " d" << d << " l" << length;
        ++checked;
    }
    EXPECT_EQ(checked, 28 * 2 * 8 * 3);
}

TEST(LumberItemVolume, ByRecordingType)
{
    LumberItem pile = Item(LumberPile, "B", 0, 4);
    pile.pileLength = 2;
    pile.pileHeight = 1.7;
    pile.CalcVolume();
    EXPECT_NEAR(pile.volume, 7.99952, 1e-12);

    LumberItem group = Item(LumberGroupped, "KST", 0, 4);
    group.CalcVolume();
    EXPECT_EQ(group.volume, 0);
    group.diameterEntries = {{24, 3}, {26, 2}};
    group.CalcVolume();
    EXPECT_NEAR(group.volume, 1.10651221, 5e-9);

    LumberItem manual = Item(LumberManual, "B", 30, 4);
    manual.volume = 12.5;
    manual.diameterEntries = {{24, 3}};
    manual.CalcVolume();
    EXPECT_EQ(manual.volume, 12.5);

    for (int type : {0, int(LumberSingle), 5}) {
        LumberItem single = Item(type, "B", 30, 4);
        single.CalcVolume();
        EXPECT_NEAR(single.volume, 0.32045170, 5e-9) << type;
    }
    // Unchecked typed numbers give a number or NaN, never a crash.
    for (double length : {0.0, -4.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        LumberItem odd = Item(LumberSingle, "B", -30, length);
        odd.CalcVolume();
        if (length == 0) {
            EXPECT_EQ(odd.volume, 0);
        }
    }
}

TEST(LumberRecords, CopiesAndNewIdentifiers)
{
    LumberItem a = Item(LumberGroupped, "KST", 12, 4);
    EXPECT_EQ(a.pileNumber, 1);
    EXPECT_EQ(a.diameterPlace, 1);
    EXPECT_EQ(a.pileHeight, 1.7);
    EXPECT_EQ(a.id.GetLength(), 35);
    a.diameterEntries = {{24, 3}};
    a.isNew = true;

    LumberItem copy;
    copy.diameterEntries = {{8, 1}};
    copy.CopyValues(a);
    EXPECT_NE(copy.id, a.id);
    EXPECT_FALSE(copy.isNew);
    EXPECT_EQ(copy.diameterEntries.size(), 1u);
    EXPECT_EQ(copy.diameterEntries[0].diameter, 24);
    LumberItem plain;
    copy.CopyValues(plain);
    EXPECT_TRUE(copy.diameterEntries.empty());

    LumberItem whole;
    whole.Assign(a);
    EXPECT_EQ(whole.id, a.id);
    EXPECT_TRUE(whole.isNew);

    LumberRec rec;
    EXPECT_TRUE(rec.AddItem(a));
    EXPECT_NE(rec.items[0].id, a.id);
    EXPECT_FALSE(rec.items[0].isNew);
    EXPECT_EQ(rec.items[0].diameterEntries.size(), 1u);

    rec.Set("R", "P1", "Co", "HP", 3, 0);
    EXPECT_GT(rec.date, 40000); // now on the day count
    rec.Set("R", "P1", "Co", "HP", 3, 123.25);
    EXPECT_EQ(rec.date, 123.25);

    LumberRec target;
    target.isNew = true;
    target.Assign(rec);
    EXPECT_TRUE(target.isNew);
    EXPECT_STREQ(target.parcelId.GetText(), "P1");
    EXPECT_EQ(target.items[0].id, rec.items[0].id);

    LumberRec full;
    full.items.resize(LumberMaxCount);
    EXPECT_FALSE(full.AddItem(a));
}

class LumberFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("lumber", testing::UnitTest::GetInstance()->current_test_info()->name());
        path = dir + "P1";
    }
    void TearDown() override
    {
        File::ClearFaults();
        std::filesystem::remove_all(dir);
    }
    std::string dir, path;
};

// Our file read by the python reader, its file read by us.
TEST_F(LumberFile, RoundTripsThroughIndependentReaderAndWriter)
{
    LumberRec rec;
    rec.Set("Spring \xC3\xA9", "P1", "Woodco", "", 2, 45123.5);
    LumberItem fd = Item(LumberSingle, "FD", 30, 4.25);
    fd.product.Set("Veneer");
    fd.pileNumber = 40000; // beyond 16 bits
    fd.volume = 0.3;
    rec.items.push_back(fd);
    LumberItem kst = Item(LumberGroupped, "kst", 0, 4);
    kst.diameterEntries = {{24, 3}, {26, 2}};
    kst.CalcVolume();
    rec.items.push_back(kst);
    rec.items.push_back(Item(LumberPile, "", 0, 1));
    rec.items.push_back(Item(LumberManual, "Beech", 0, 1));
    std::vector<LumberRec> recs = {rec, LumberRec()};
    ASSERT_TRUE(WriteLumberRecFile(path.c_str(), recs));
    const std::string listing = TestFiles::RunCommand("python3 " + kLumberScript + " read " + path + " 2>&1");
    EXPECT_NE(listing.find("count 2\nrec Spring \xC3\xA9 Woodco  2 45123.5 4\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("item 35 641 Veneer -25536 2 1 30 4.25 0.0 1.7 0.3\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(" 111  1 3 1 0 4.0 0.0 1.7 1.10651220946405"), std::string::npos) << listing;
    EXPECT_NE(listing.find("24:3 26:2\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("item 35 0  1 1 1 0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("item 35 -1  1 4 1 0"), std::string::npos) << listing;
    EXPECT_NE(listing.find("rec    0 0.0 0\n"), std::string::npos) << listing;

    std::vector<LumberRec> back = {LumberRec()};
    ASSERT_TRUE(ReadLumberRecFile(path.c_str(), "P1", back));
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[0].items.size(), 4u);
    EXPECT_STREQ(back[0].name.GetText(), "Spring \xC3\xA9");
    EXPECT_STREQ(back[0].parcelId.GetText(), "P1");
    EXPECT_EQ(back[0].date, 45123.5);
    EXPECT_EQ(back[0].items[0].id, rec.items[0].id);
    EXPECT_STREQ(back[0].items[0].species.GetText(), "FD");
    EXPECT_EQ(back[0].items[0].pileNumber, -25536);
    EXPECT_EQ(back[0].items[0].length, 4.25);
    EXPECT_STREQ(back[0].items[1].species.GetText(), "KST");
    EXPECT_STREQ(back[0].items[2].species.GetText(), "");
    EXPECT_STREQ(back[0].items[3].species.GetText(), "");
    EXPECT_TRUE(back[1].items.empty());
    EXPECT_STREQ(back[1].parcelId.GetText(), "P1");

    // The python file: header in small letters, a stale grouped volume
    // (the 23 cm entry counts too), a manual item with entries.
    TestFiles::RunCommand("python3 " + kLumberScript + " write " + path);
    ASSERT_TRUE(ReadLumberRecFile(path.c_str(), "P2", back));
    ASSERT_EQ(back.size(), 2u);
    ASSERT_EQ(back[0].items.size(), 3u);
    EXPECT_STREQ(back[0].harvestPermission.GetText(), "HP-7");
    EXPECT_EQ(back[0].harvestMode, 5);
    EXPECT_EQ(back[0].items[0].volume, 1.7646);
    EXPECT_NEAR(back[0].items[1].volume, 1.10651221 + CalcLogVolume("KST", 23, 4, 1), 1e-9);
    EXPECT_EQ(back[0].items[1].diameterEntries.size(), 3u);
    EXPECT_EQ(back[0].items[2].volume, 2.5);
    EXPECT_STREQ(back[0].items[2].species.GetText(), "FD");
    EXPECT_TRUE(back[1].items.empty());
}

// A file cut anywhere keeps the records read whole and says false.
TEST_F(LumberFile, BadFilesAreRefused)
{
    TestFiles::RunCommand("python3 " + kLumberScript + " write " + path);
    const std::string whole = TestFiles::ReadAll(path);
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
    std::vector<LumberRec> out;
    const size_t secondStart = whole.size() - (3 + 2 + 8 + 2);
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(DecodeLumberRecs(bytes, n, "P", out));
        EXPECT_EQ(out.size(), n >= secondStart ? 1u : 0u);
    }
    EXPECT_TRUE(DecodeLumberRecs(bytes, whole.size(), "P", out));

    const std::string head = "Bramsel_LumberRecTable\n";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"carriage return", "Bramsel_LumberRecTable\r\n" + std::string("\0\0", 2)},
        {"other word", "Bramsel_TreeVolumeTable\n" + std::string("\0\0", 2)},
        {"negative count", head + "\xFF\xFF"},
        {"count beyond the file", head + "\xFF\x7F" + std::string(40, '\0')},
        {"negative items", head + "\x01\x00" + std::string(3 + 2 + 8, '\0') + "\xFE\xFF"},
        {"text without end", head + "\x01\x00" + std::string(20, 'x')},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        out.resize(3);
        EXPECT_FALSE(DecodeLumberRecs(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "P", out));
        EXPECT_TRUE(out.empty());
    }
    const std::string none = head + std::string("\0\0", 2);
    EXPECT_TRUE(DecodeLumberRecs(reinterpret_cast<const uint8_t*>(none.data()), none.size(), "P", out));
    EXPECT_FALSE(ReadLumberRecFile((dir + "missing").c_str(), "P", out));
}

// The file is read through a window smaller than a large parcel: texts,
// entry blocks and fields that straddle its refills, and files cut there,
// must read exactly as the same bytes decoded whole.
TEST_F(LumberFile, LargeFilesReadThroughTheWindowAsInMemory)
{
    std::vector<LumberRec> recs(40);
    for (size_t r = 0; r < recs.size(); ++r) {
        recs[r].Set(("Cut " + std::to_string(r)).c_str(), "", "Woodco", "HP", int(r % 6), 45000 + double(r));
        for (int i = 0; i < 60; ++i) {
            LumberItem item = Item(LumberGroupped, i % 3 ? "KST" : "B", 0, 2 + i % 5);
            item.product.Set(std::string(size_t(i % 7), 'p').c_str());
            for (int d = 8; d <= 8 + 2 * (i % 45); d += 2)
                item.diameterEntries.push_back({int16_t(d), int16_t(1 + i % 4)});
            item.CalcVolume();
            recs[r].items.push_back(item);
        }
    }
    // One text longer than the window itself.
    recs[7].loggingCompany.Set(std::string(ForestryFileWindow::kWindowBytes + 999, 'w').c_str());
    ASSERT_TRUE(WriteLumberRecFile(path.c_str(), recs));
    const std::string whole = TestFiles::ReadAll(path);
    ASSERT_GT(whole.size(), 2 * ForestryFileWindow::kWindowBytes);

    const auto encoded = [](const std::vector<LumberRec>& list) {
        std::string bytes;
        EXPECT_TRUE(EncodeLumberRecs(list, bytes));
        return bytes;
    };
    std::vector<LumberRec> fromFile, inMemory;
    ASSERT_TRUE(ReadLumberRecFile(path.c_str(), "P1", fromFile));
    ASSERT_EQ(fromFile.size(), recs.size());
    EXPECT_EQ(encoded(fromFile), whole);
    EXPECT_STREQ(fromFile[39].parcelId.GetText(), "P1");
    EXPECT_EQ(fromFile[39].SumVolume(), recs[39].SumVolume());

    const std::string cutPath = dir + "cut";
    for (size_t n = 1; n < whole.size(); n += n < 64 ? 1 : 4093) {
        SCOPED_TRACE(n);
        TestFiles::WriteAll(cutPath, whole.substr(0, n));
        EXPECT_FALSE(ReadLumberRecFile(cutPath.c_str(), "P1", fromFile));
        EXPECT_FALSE(DecodeLumberRecs(reinterpret_cast<const uint8_t*>(whole.data()), n, "P1", inMemory));
        ASSERT_EQ(fromFile.size(), inMemory.size());
        EXPECT_EQ(encoded(fromFile), encoded(inMemory));
    }
}

TEST_F(LumberFile, LimitsAndFailedWritesKeepTheOldFile)
{
    LumberRec rec;
    rec.items.push_back(Item(LumberSingle, "B", 30, 4));
    std::vector<LumberRec> recs = {rec};
    ASSERT_TRUE(WriteLumberRecFile(path.c_str(), recs));
    const std::string before = TestFiles::ReadAll(path);

    std::vector<LumberRec> tooMany(size_t(LumberMaxCount) + 1);
    EXPECT_FALSE(WriteLumberRecFile(path.c_str(), tooMany));
    std::vector<LumberRec> bigItem = {rec};
    bigItem[0].items[0].diameterEntries.resize(size_t(LumberMaxCount) + 1);
    EXPECT_FALSE(WriteLumberRecFile(path.c_str(), bigItem));
    recs[0].items.resize(size_t(LumberMaxCount) + 1);
    EXPECT_FALSE(WriteLumberRecFile(path.c_str(), recs));
    EXPECT_EQ(TestFiles::ReadAll(path), before);

    recs[0].items.resize(2);
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        SCOPED_TRACE(int(step));
        File::FailNth(step, 1);
        EXPECT_FALSE(WriteLumberRecFile(path.c_str(), recs));
        File::ClearFaults();
        EXPECT_EQ(TestFiles::ReadAll(path), before);
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    }
}
