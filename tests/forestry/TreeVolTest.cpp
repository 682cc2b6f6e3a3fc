#include "forestry/TreeSpecies.h"
#include "forestry/TreeVol.h"

#include "foundation/File.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

const std::string kScript = RAVOLIN_SOURCE_DIR "/tests/forestry/tree_volume.py";

TreeVol MakeVol(int year, int serial, std::initializer_list<TreeVolRow> rows)
{
    TreeVol v;
    v.year = year;
    v.serial = serial;
    for (const TreeVolRow& r : rows)
        v.AddRow(r.species.GetText(), r.diameter, r.count, r.height);
    return v;
}

TreeVolRow Row(const char* species, int d, int n, int h)
{
    TreeVolRow r;
    r.species.Set(species);
    r.diameter = d;
    r.count = n;
    r.height = h;
    return r;
}

} // namespace

TEST(TreeSpeciesTable, LookupsAndFileCodes)
{
    ASSERT_STREQ(TreeSpeciesTable[TreeSpeciesCount].code, nullptr);
    struct Case {
        const char* text;
        const char* found; // short code, or null
        int fileCode;
    } cases[] = {
        {"KST", "KST", 111},
        {"kst", "KST", 111},
        {"beech", "B", -1}, // a name finds the species but is no file code
        {"b", "B", 311},
        {"JF", "JF", 961},
        {"Oak", nullptr, -1},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
        {"\xC3\x28", nullptr, -1}, // broken UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        const TreeSpecies* s = FindTreeSpecies(c.text);
        EXPECT_STREQ(s ? s->code : nullptr, c.found);
        EXPECT_EQ(TreeSpeciesFileCode(c.text), c.fileCode);
    }
    EXPECT_STREQ(TreeSpeciesTextOfCode(111), "KST");
    EXPECT_STREQ(TreeSpeciesTextOfCode(961), "JF");
    EXPECT_STREQ(TreeSpeciesTextOfCode(112), ""); // inside a range, not its first code
    EXPECT_STREQ(TreeSpeciesTextOfCode(0), "");
    EXPECT_STREQ(TreeSpeciesTextOfCode(-1), "");
    const String list = TreeSpeciesCodeList();
    EXPECT_STREQ(list.GetText(),
        "KST;KTT;VT;CS;B;GY;A;J;K;FD;KONY;KENY;ONY;OLNY;OPNY;FRNY;RNY;FTNY;FFU;E;H;NYI;EF;FF;LF;VF;DF;JF;");
}

TEST(TreeVolume, CheckpointsAndGuards)
{
    EXPECT_NEAR(TreeSpecies::Volume(*FindTreeSpecies("KST"), 30, 20), 0.791048, 5e-7);
    EXPECT_NEAR(TreeSpecies::Volume(*FindTreeSpecies("Beech"), 40, 28), 1.9983, 5e-5);
    EXPECT_NEAR(TreeSpecies::Volume(*FindTreeSpecies("Scots pine"), 24, 18), 0.4387, 5e-5);
    const TreeSpecies& oak = TreeSpeciesTable[0];
    for (double h : {0.0, 1.0, 1.2, 1.3, -5.0, std::nan(""), double(INFINITY)})
        EXPECT_EQ(TreeSpecies::Volume(oak, 30, h), 0) << h;
    EXPECT_EQ(TreeSpecies::Volume(oak, 0, 20), 0);
    EXPECT_EQ(TreeSpecies::Volume(oak, -30, 20), 0);
    EXPECT_EQ(TreeSpecies::Volume(TreeSpeciesTable[TreeSpeciesCount], 30, 20), 0);
    // The largest values a file can hold stay finite.
    EXPECT_TRUE(std::isfinite(TreeSpecies::Volume(oak, 32767, 32767)));
}

// Every species over a grid of diameters and heights against the python model.
TEST(TreeVolume, MatchesIndependentModel)
{
    std::istringstream lines(TestFiles::RunCommand("python3 " + kScript + " volumes"));
    std::string code;
    int d;
    double h, expected;
    int checked = 0;
    while (lines >> code >> d >> h >> expected) {
        const TreeSpecies* s = FindTreeSpecies(code.c_str());
        ASSERT_TRUE(s) << code;
        EXPECT_NEAR(TreeSpecies::Volume(*s, d, h), expected, 1e-9 * std::max(1.0, std::fabs(expected)))
            << code << " d" << d << " h" << h;
        ++checked;
    }
    EXPECT_EQ(checked, 28 * 11 * 14);
}

TEST(TreeVolume, SumsAndSerials)
{
    TreeVol v = MakeVol(2024, 1,
        {Row("KST", 30, 2, 20), Row("kst", 40, 1, 0), Row("B", 40, 1, 28), Row("", 30, 5, 20),
            Row("Oak", 30, 5, 20), Row("EF", 0, 3, 18)});
    const double oak = 2 * TreeSpecies::Volume(TreeSpeciesTable[0], 30, 20);
    const double beech = TreeSpecies::Volume(*FindTreeSpecies("B"), 40, 28);
    EXPECT_NEAR(SumTreeVolume(v, nullptr), oak + beech, 1e-12);
    EXPECT_NEAR(SumTreeVolume(v, "Kst"), oak, 1e-12);
    EXPECT_EQ(SumTreeVolume(v, "Oak"), 0);
    EXPECT_EQ(SumTreeVolume(v, "EF"), 0);

    std::vector<TreeVol> vols = {MakeVol(2024, 1, {}), MakeVol(2024, 2, {}), MakeVol(2023, 5, {})};
    EXPECT_EQ(NextTreeVolSerial(vols, 2024), 3);
    EXPECT_EQ(NextTreeVolSerial(vols, 2025), 1);
    EXPECT_EQ(NextTreeVolSerial({}, 2024), 1);
    EXPECT_EQ(vols[2].Name(), "2023/5");

    TreeVolRow* r = v.FindRow("KST", 40);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->count, 1);
    EXPECT_EQ(v.FindRow("", 30)->count, 5);
    EXPECT_EQ(v.FindRow("KST", 24), nullptr);
    TreeVol full;
    full.rows.resize(TreeVolMaxCount);
    EXPECT_FALSE(full.AddRow("KST", 8, 1, 1));
}

class TreeVolFile : public testing::Test {
protected:
    void SetUp() override
    {
        dir = TestFiles::TempFolder("forestry", testing::UnitTest::GetInstance()->current_test_info()->name());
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
TEST_F(TreeVolFile, RoundTripsThroughIndependentReaderAndWriter)
{
    std::vector<TreeVol> vols = {MakeVol(2024, 1, {Row("kst", 30, 3, 20), Row("", 12, 4, 0), Row("Oak", 16, 1, 9)}),
        MakeVol(2024, 2, {}), MakeVol(-1, 70000, {Row("JF", 96, 32767, 45)})};
    ASSERT_TRUE(WriteTreeVolFile(path.c_str(), vols));
    EXPECT_EQ(TestFiles::RunCommand("python3 " + kScript + " read " + path + " 2>&1"),
        "count 3\n2024/1 111:30:3:20 0:12:4:0 -1:16:1:9\n2024/2 \n-1/4464 961:96:32767:45\n");
    std::vector<TreeVol> back;
    ASSERT_TRUE(ReadTreeVolFile(path.c_str(), "P1", back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_STREQ(back[0].rows[0].species.GetText(), "KST");
    EXPECT_STREQ(back[0].rows[1].species.GetText(), "");
    EXPECT_STREQ(back[0].rows[2].species.GetText(), "");
    EXPECT_STREQ(back[1].parcelId.GetText(), "P1");
    EXPECT_TRUE(back[1].rows.empty());

    TestFiles::RunCommand("python3 " + kScript + " write " + path);
    ASSERT_TRUE(ReadTreeVolFile(path.c_str(), "P1", back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].Name(), "2023/5");
    ASSERT_EQ(back[2].rows.size(), 4u);
    const char* species[] = {"EF", "", "", ""};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(back[2].rows[i].species.GetText(), species[i]);
    EXPECT_EQ(back[2].rows[1].count, 4);
    EXPECT_NEAR(SumTreeVolume(back[2], nullptr), 3 * 0.43871849683329633, 1e-9);
    EXPECT_NEAR(SumTreeVolume(back[0], nullptr), 0.79104846937221129 + 2 * 1.9982614175161051, 1e-9);
}

// A file cut anywhere keeps the estimations read whole and says false.
TEST_F(TreeVolFile, BadFilesAreRefused)
{
    TestFiles::RunCommand("python3 " + kScript + " write " + path);
    const std::string whole = TestFiles::ReadAll(path);
    ASSERT_GT(whole.size(), 30u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(whole.data());
    std::vector<TreeVol> out;
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(DecodeTreeVols(bytes, n, "P", out));
        // Estimation 1 (4 rows) ends at byte 24 + 2 + 6 + 16 = 48, 2 at 54.
        const size_t whole_ones = n >= 54 ? 2 : n >= 48 ? 1 : 0;
        EXPECT_EQ(out.size(), whole_ones);
    }
    EXPECT_TRUE(DecodeTreeVols(bytes, whole.size(), "P", out));

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"wrong magic", std::string("Bramsel_TreeVolumeTablX\n\1\0", 26)},
        {"no stop byte", "Bramsel_TreeVolumeTable"},
        {"negative count", std::string("Bramsel_TreeVolumeTable\n\xFF\xFF", 26)},
        {"count with nothing behind", std::string("Bramsel_TreeVolumeTable\n\xFF\x7F", 26)},
        {"negative rows", std::string("Bramsel_TreeVolumeTable\n\1\0\xE8\7\1\0\xFF\xFF", 32)},
        {"rows with nothing behind", std::string("Bramsel_TreeVolumeTable\n\1\0\xE8\7\1\0\xFF\x7F", 32)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(DecodeTreeVols(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "P", out))
            << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // A blank ends the word as well as a line feed.
    const std::string blank = std::string("BRAMSEL_TREEVOLUMETABLE \0\0", 26);
    EXPECT_TRUE(DecodeTreeVols(reinterpret_cast<const uint8_t*>(blank.data()), blank.size(), "P", out));
    EXPECT_FALSE(ReadTreeVolFile((dir + "missing").c_str(), "P", out));
}

TEST_F(TreeVolFile, FailedWritesKeepTheOldFile)
{
    std::vector<TreeVol> vols = {MakeVol(2024, 1, {Row("KST", 30, 3, 20)})};
    ASSERT_TRUE(WriteTreeVolFile(path.c_str(), vols));
    const std::string before = TestFiles::ReadAll(path);
    vols.push_back(MakeVol(2024, 2, {Row("B", 40, 1, 28)}));
    for (auto step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(WriteTreeVolFile(path.c_str(), vols)) << step;
        File::ClearFaults();
        EXPECT_EQ(TestFiles::ReadAll(path), before) << step;
        EXPECT_FALSE(std::filesystem::exists(path + ".part")) << step;
    }
    // More estimations than the 16-bit count holds: refused, nothing written.
    std::vector<TreeVol> many(TreeVolMaxCount + 1);
    EXPECT_FALSE(WriteTreeVolFile(path.c_str(), many));
    EXPECT_EQ(TestFiles::ReadAll(path), before);
    // A temporary file left by a killed save does not block the next one.
    TestFiles::WriteAll(path + ".part", "junk");
    EXPECT_TRUE(WriteTreeVolFile(path.c_str(), vols));
    std::vector<TreeVol> back;
    ASSERT_TRUE(ReadTreeVolFile(path.c_str(), "P1", back));
    EXPECT_EQ(back.size(), 2u);
}
