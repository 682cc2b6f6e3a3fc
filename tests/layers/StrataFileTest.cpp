#include "layers/StrataFile.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One record as the tests write and expect it back.
struct Row {
    std::string geometry;
    int64_t number = 0;
    double real = 0;
    std::string text;
};

uint32_t U32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | uint8_t(bytes[at + size_t(k)]);
    return v;
}

uint64_t U64(const std::string& bytes, size_t at)
{
    return uint64_t(U32(bytes, at)) | uint64_t(U32(bytes, at + 4)) << 32;
}

int32_t I32(const std::string& bytes, size_t at)
{
    return int32_t(U32(bytes, at));
}

class StrataFileTest : public LayerFolderTest {
protected:
    // Writes rows with the fields N (integer), R (real, 2 decimals) and
    // T (text); fieldCount limits how many of them the file gets.
    bool Write(const std::string& name, const std::vector<Row>& rows, int fieldCount = 3)
    {
        StrataFile file;
        if (!file.Create(Path(name).c_str()))
            return false;
        const char* names[] = {"N", "R", "T"};
        const int types[] = {2, 4, 6};
        for (int k = 0; k < fieldCount; ++k)
            if (!file.AddField(names[k], types[k], 2, 10))
                return false;
        for (const Row& row : rows) {
            if (!file.geometry.FromText(row.geometry.c_str()))
                return false;
            if (fieldCount > 0)
                file.fields[0].currentInt = row.number;
            if (fieldCount > 1)
                file.fields[1].currentReal = row.real;
            if (fieldCount > 2)
                file.fields[2].currentText.Set(row.text.c_str());
            if (!file.AddRecord())
                return false;
        }
        return file.Close();
    }

    // Reads every record the window gives: (index, row).
    std::vector<std::pair<uint32_t, Row>> Read(const std::string& name, const int32_t* window)
    {
        std::vector<std::pair<uint32_t, Row>> out;
        StrataFile file;
        if (!file.Open(Path(name).c_str(), window) || !file.ReadFields() || !file.BeginQuery(window))
            return out;
        while (file.NextRecord()) {
            Row row;
            String text;
            file.geometry.ToText(text);
            row.geometry = text.GetText();
            if (file.fields.size() > 0)
                row.number = file.fields[0].currentInt;
            if (file.fields.size() > 1)
                row.real = file.fields[1].currentReal;
            if (file.fields.size() > 2)
                row.text = file.fields[2].currentText.GetText();
            out.push_back({file.recordIndex - 1, row});
        }
        return out;
    }

    std::string Bytes(const std::string& name) { return ReadTextFile(Path(name)); }
};

std::string PointText(double x, double y)
{
    String s;
    s.Set("point:[");
    s.AppendNumber(x);
    s.AppendChar(',');
    s.AppendNumber(y);
    s.AppendChar(']');
    return s.GetText();
}

TEST_F(StrataFileTest, RecordBytesUseSignedVarintsStepsAndRepeats)
{
    // Steps of 1 and -1, then 64 and -64, then the same step twice.
    std::vector<Row> rows = {
        {PointText(0.01, -0.01), 0, 0, ""},
        {PointText(0.65, -0.65), 0, 0, ""},
        {PointText(1.29, -1.29), 0, 0, ""},
        {PointText(1.93, -1.93), 1, 0, ""},
    };
    ASSERT_TRUE(Write("bytes.strata", rows, 1));
    const std::string b = Bytes("bytes.strata");
    ASSERT_EQ(b.compare(0, 8, std::string("Strata1\0", 8)), 0);
    EXPECT_EQ(U32(b, 12), 4u);
    const uint64_t block = U64(b, 64);
    ASSERT_EQ(block, 80u + 3 + 1 + 9); // header, then one field block for "N"
    EXPECT_EQ(b.size(), block + StrataIndexSize + 12);
    const size_t records = size_t(block) + U32(b, size_t(block) + 4116);
    const std::string expected("\x81\x02\x03\x81\x80\x01\x81\x01\xC1\x41\x01\x02", 12);
    EXPECT_EQ(b.substr(records), expected);
    auto back = Read("bytes.strata", nullptr);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].second.geometry, rows[i].geometry) << i;
        EXPECT_EQ(back[i].second.number, rows[i].number) << i;
    }
}

TEST_F(StrataFileTest, ScalingOfCoordinatesAndReals)
{
    // Values exact at their precision read back unchanged; the others keep
    // the truncation (reals after adding 0.1).
    struct Case {
        double value;
        double coordinate; // read back at 2 decimals
        double real; // read back with 2 decimals
    } cases[] = {
        {0.29, 0.29, 0.29},
        {-0.29, -0.29, -0.29},
        {1.239, 1.23, 1.24},
        {-1.239, -1.23, -1.23},
        {1.234, 1.23, 1.23},
        {12345.67, 12345.67, 12345.67},
    };
    std::vector<Row> rows;
    for (const Case& c : cases)
        rows.push_back({PointText(c.value, 0), 0, c.value, ""});
    ASSERT_TRUE(Write("scale.strata", rows));
    auto back = Read("scale.strata", nullptr);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].second.geometry, PointText(cases[i].coordinate, 0)) << cases[i].value;
        EXPECT_EQ(back[i].second.real, cases[i].real) << cases[i].value;
    }

    // The file box of a record at x = -0.5 is 0 to 0.
    ASSERT_TRUE(Write("box.strata", {{PointText(-0.5, 3.5), 0, 0, ""}}));
    const std::string b = Bytes("box.strata");
    EXPECT_EQ(I32(b, 16), 0);
    EXPECT_EQ(I32(b, 20), 3);
    EXPECT_EQ(I32(b, 24), 0);
    EXPECT_EQ(I32(b, 28), 4);
}

TEST_F(StrataFileTest, TextsAndKindsReadBack)
{
    std::string longText(StrataTextLimit - 1, 'a');
    longText += "\xC3\xA9"; // é across the limit
    std::vector<Row> rows = {
        {"line:[0,0 10.5,3],[20,0 20,10]", 5, 2.5, "Oak"},
        {"area:[0,0 0,10 10,10 10,0],[2,2 8,2 8,8 2,8]", 5, 2.5, "oak"}, // only the case changes
        {"point:[1,2,3.25]", -7, -1, ""},
        {"line:[1,1 2,2]", -7, -1, longText},
    };
    ASSERT_TRUE(Write("kinds.strata", rows));
    auto back = Read("kinds.strata", nullptr);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        EXPECT_EQ(back[i].second.geometry, rows[i].geometry) << i;
        EXPECT_EQ(back[i].second.number, rows[i].number) << i;
        EXPECT_EQ(back[i].second.real, rows[i].real) << i;
        EXPECT_EQ(back[i].second.text, rows[i].text) << i;
    }
    // Cut before the character that would cross the limit.
    EXPECT_EQ(back[3].second.text, std::string(StrataTextLimit - 1, 'a'));
}

TEST_F(StrataFileTest, PartsReadBackWithStepsOfEverySizeAndSign)
{
    // Steps from one unit to many millions, up and down by turns, with and
    // without heights, in lines and in the rings of areas: each axis keeps
    // its own sign and running value from point to point and record to
    // record.
    std::vector<Row> rows = {
        {"line:[0,0 0.01,-0.01 -0.02,0.03 1.5,-2.25 -900.75,1234.5 8000000,-8000000.01 -7999999.99,7999999]", 1, 0,
            ""},
        {"area:[-500,-500 -400,-600 -300,-500]", 2, 0, ""},
        {"line:[-0.01,-0.01 0.01,0.01]", 3, 0, ""},
        {"line:[1,2,3 -1,-2,-3 1000.5,2000.25,-3000.75 1000.5,2000.25,-3000.75],[5,5 5,6,-0.01]", 4, 0, ""},
        {"area:[0,0,10 0,100,-10 100,100,10.5 100,0,-10.5],[10,10,1 90,10,-1 90,90,2 10,90,-2]", 5, 0, ""},
    };
    ASSERT_TRUE(Write("steps.strata", rows, 1));
    auto back = Read("steps.strata", nullptr);
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].second.geometry, rows[i].geometry) << i;
        EXPECT_EQ(back[i].second.number, rows[i].number) << i;
    }
}

TEST_F(StrataFileTest, EveryRecordReadsBackWithItsOwnHeights)
{
    // The height difference runs on across records that carry none, so a
    // record without heights must read back flat and the next one with
    // heights must still land on its own values.
    struct Case {
        const char* name;
        std::vector<std::string> geometries;
    } cases[] = {
        {"points with, then without", {"point:[1,1,5]", "point:[2,2]", "point:[3,3]"}},
        {"points without, then with", {"point:[1,1]", "point:[2,2,-4.5]", "point:[3,3,-4.5]"}},
        {"alternating points", {"point:[1,1,7]", "point:[2,2]", "point:[3,3,8]", "point:[4,4]", "point:[5,5,7]"}},
        {"stepped points after a height", {"point:[0,0,3]", "point:[1,1]", "point:[2,2]", "point:[3,3]"}},
        {"first height 0, later not",
            {"line:[0,0 1,1,2.5 2,2,-1]", "area:[0,0 0,10,4 10,10 10,0]", "line:[5,5 6,6 7,7,9]"}},
        {"lines and areas alternating",
            {"line:[0,0,10 1,1,11]", "line:[2,2 3,3]", "area:[0,0,1 0,5,2 5,5,3],[1,1 2,2 1,2]",
                "area:[0,0 0,5 5,5]", "line:[0,0,12 1,1]", "point:[9,9]"}},
        {"kinds mixed", {"area:[0,0,2 0,1,2 1,1,2]", "point:[4,4]", "line:[1,1 2,2,0.01]", "point:[5,5,-0.01]"}},
    };
    for (const Case& c : cases) {
        std::vector<Row> rows;
        for (const std::string& g : c.geometries)
            rows.push_back({g, 0, 0, ""});
        ASSERT_TRUE(Write("heights.strata", rows, 1)) << c.name;
        auto back = Read("heights.strata", nullptr);
        ASSERT_EQ(back.size(), rows.size()) << c.name;
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(back[i].second.geometry, rows[i].geometry) << c.name << " " << i;
    }
}

TEST_F(StrataFileTest, HeightFlagFollowsAnyPointOfTheRecord)
{
    // Flags of one-field records whose attributes repeat (0x80): the
    // height bit is set when any point has a height, whichever it is.
    struct Case {
        const char* geometry;
        uint8_t flags;
    } cases[] = {
        {"line:[0,0 1,1]", 0x82},
        {"line:[0,0,3 1,1]", 0xA2},
        {"line:[0,0 1,1,3]", 0xA2},
        {"area:[0,0 0,1 1,1],[2,2 2,3 3,3,1]", 0xB3},
        {"point:[1,1,0]", 0x81},
        {"point:[1,1,-2]", 0xA1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Write("flags.strata", {{c.geometry, 0, 0, ""}}, 1)) << c.geometry;
        const std::string b = Bytes("flags.strata");
        const uint64_t block = U64(b, 64);
        const size_t records = size_t(block) + U32(b, size_t(block) + 4116);
        ASSERT_LT(records, b.size()) << c.geometry;
        EXPECT_EQ(uint8_t(b[records]), c.flags) << c.geometry;
    }
}

TEST_F(StrataFileTest, CurrentPointOfARecordWithoutHeightsIsFlat)
{
    ASSERT_TRUE(Write("current.strata", {{"point:[1,1,6]", 0, 0, ""}, {"line:[2,2 3,3]", 0, 0, ""}}, 1));
    StrataFile file;
    ASSERT_TRUE(file.Open(Path("current.strata").c_str(), nullptr) && file.ReadFields() && file.BeginQuery(nullptr));
    ASSERT_TRUE(file.NextRecord());
    EXPECT_EQ(file.GetCurrentPoint().z, 6);
    ASSERT_TRUE(file.NextRecord());
    EXPECT_EQ(file.GetCurrentPoint().x, 3);
    EXPECT_EQ(file.GetCurrentPoint().z, 0);
}

TEST_F(StrataFileTest, CoordinatesOutOfRangeRefuseTheRecordOnly)
{
    StrataFile file;
    ASSERT_TRUE(file.Create(Path("range.strata").c_str()));
    ASSERT_TRUE(file.AddField("N", 2, 0, 4));
    const char* geometries[] = {"point:[1,1]", "line:[2,2 1e300,2]", "point:[3,3]"};
    const bool accepted[] = {true, false, true};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(file.geometry.FromText(geometries[k]));
        file.fields[0].currentInt = k;
        EXPECT_EQ(file.AddRecord(), accepted[k]) << k;
    }
    ASSERT_TRUE(file.Close());
    auto back = Read("range.strata", nullptr);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].second.geometry, "point:[3,3]");
    EXPECT_EQ(back[1].second.number, 2);
}

TEST_F(StrataFileTest, EmptyFileHasHeaderOnly)
{
    StrataFile file;
    ASSERT_TRUE(file.Create(Path("empty.strata").c_str()));
    ASSERT_TRUE(file.AddField("Height", 4, 2, 8));
    ASSERT_TRUE(file.Close());
    const std::string b = Bytes("empty.strata");
    EXPECT_EQ(b.size(), 80u + 3 + 6 + 9);
    EXPECT_EQ(U64(b, 64), 0u);
    ASSERT_TRUE(file.Open(Path("empty.strata").c_str(), nullptr));
    ASSERT_TRUE(file.ReadFields());
    ASSERT_EQ(file.fields.size(), 1u);
    EXPECT_STREQ(file.fields[0].name.GetText(), "Height");
    EXPECT_EQ(file.fields[0].type, 4);
    EXPECT_EQ(file.fields[0].decimals, 2);
    EXPECT_EQ(file.fields[0].width, 8);
    EXPECT_FALSE(file.BeginQuery(nullptr));
    EXPECT_FALSE(file.NextRecord());
    EXPECT_TRUE(file.Close());
}

TEST_F(StrataFileTest, BlocksOf16384Records)
{
    for (int count : {16384, 16385}) {
        std::vector<Row> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({PointText(i % 128, i / 128), i, 0, ""});
        const std::string name = "blocks" + std::to_string(count) + ".strata";
        ASSERT_TRUE(Write(name, rows, 1));
        const std::string b = Bytes(name);
        const uint64_t first = U64(b, 64);
        const uint64_t last = U64(b, 72);
        if (count == 16384) {
            EXPECT_EQ(first, last);
            EXPECT_EQ(U32(b, size_t(first)), 0u);
        } else {
            EXPECT_EQ(U32(b, size_t(first)), last - first);
            EXPECT_GT(b.size(), last + StrataIndexSize);
        }
        auto back = Read(name, nullptr);
        ASSERT_EQ(back.size(), size_t(count));
        EXPECT_EQ(back.back().second.number, count - 1);
        EXPECT_EQ(back.back().second.geometry, rows.back().geometry);
    }
}

TEST_F(StrataFileTest, WindowsSkipBlocksAndRunsButMissNoRecord)
{
    // 40000 records over three blocks: points on a grid, with lines and
    // areas among them, values changing at varying rates.
    std::vector<Row> rows;
    for (int i = 0; i < 40000; ++i) {
        const double x = (i % 200) * 1.5;
        const double y = (i / 200) * 2.25;
        Row row;
        if (i % 97 == 0)
            row.geometry = "line:[" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 3)
                + "," + std::to_string(y + 1) + "]";
        else if (i % 101 == 0)
            row.geometry = "area:[" + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(x + 2)
                + "," + std::to_string(y) + " " + std::to_string(x + 2) + "," + std::to_string(y + 2) + "]";
        else
            row.geometry = PointText(x, y);
        row.number = i / 7;
        row.real = (i % 13) * 0.25;
        row.text = i % 5 ? "same" : "s" + std::to_string(i % 11);
        rows.push_back(row);
    }
    ASSERT_TRUE(Write("grid.strata", rows));
    // What the file wrote, to compare decoded geometry in the same form.
    std::vector<std::string> written;
    for (const Row& row : rows) {
        Geometry g;
        ASSERT_TRUE(g.FromText(row.geometry.c_str()));
        String text;
        g.ToText(text);
        written.push_back(text.GetText());
    }

    const int32_t windows[][4] = {
        {-1000, -1000, 1000, 1000}, // everything
        {10, 10, 20, 20},
        {290, 440, 400, 460}, // the far corner only
        {0, 150, 300, 151}, // a band through the second block
        {500, 500, 600, 600}, // outside
        {-5, 100, -1, 200}, // touches nothing but the file box edge
    };
    for (const auto& w : windows) {
        auto back = Read("grid.strata", w);
        size_t inside = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            Geometry g;
            g.FromText(rows[i].geometry.c_str());
            const BoundingBox& b = g.UpdateBox();
            if (!(int32_t(b.minX) > w[2] || int32_t(b.maxX + 1) < w[0] || int32_t(b.minY) > w[3]
                    || int32_t(b.maxY + 1) < w[1]))
                ++inside;
        }
        size_t matched = 0;
        uint32_t last = 0;
        for (size_t k = 0; k < back.size(); ++k) {
            const uint32_t index = back[k].first;
            ASSERT_LT(index, rows.size());
            if (k) {
                ASSERT_GT(index, last);
            }
            last = index;
            const Row& got = back[k].second;
            ASSERT_EQ(got.geometry, written[index]) << index;
            ASSERT_EQ(got.number, rows[index].number) << index;
            ASSERT_EQ(got.real, rows[index].real) << index;
            ASSERT_EQ(got.text, rows[index].text) << index;
            Geometry g;
            g.FromText(rows[index].geometry.c_str());
            const BoundingBox& b = g.UpdateBox();
            if (!(int32_t(b.minX) > w[2] || int32_t(b.maxX + 1) < w[0] || int32_t(b.minY) > w[3]
                    || int32_t(b.maxY + 1) < w[1]))
                ++matched;
        }
        EXPECT_EQ(matched, inside) << w[0] << " " << w[1];
        if (w[0] == 10) {
            EXPECT_LT(back.size(), rows.size() / 20); // the index skipped most runs
        }
    }
}

TEST_F(StrataFileTest, WindowOnTheLastRunOfABlockReadsThatRun)
{
    std::vector<Row> rows;
    for (int i = 0; i < 20000; ++i)
        rows.push_back({PointText(i < 16320 ? 0 : 1000, 0), i, 0, ""});
    ASSERT_TRUE(Write("lastrun.strata", rows, 1));
    const int32_t window[4] = {900, -10, 1100, 10};
    StrataFile file;
    ASSERT_TRUE(file.Open(Path("lastrun.strata").c_str(), window));
    ASSERT_TRUE(file.ReadFields());
    ASSERT_TRUE(file.BeginQuery(window));
    int n = 0;
    while (file.NextRecord() && file.recordIndex <= 16384)
        ++n;
    EXPECT_EQ(n, 64);
    EXPECT_EQ(file.GetDecodedCount(), 65u); // and the first record of the next block
}

TEST_F(StrataFileTest, OpenChecksMagicAndWindow)
{
    ASSERT_TRUE(Write("m.strata", {{PointText(5, 5), 1, 1, "x"}}));
    std::string b = Bytes("m.strata");
    b.replace(0, 7, "sTRATA1");
    WriteTextFile(Path("case.strata"), b);
    StrataFile file;
    EXPECT_TRUE(file.Open(Path("case.strata").c_str(), nullptr));
    b.replace(0, 7, "Strata2");
    WriteTextFile(Path("other.strata"), b);
    EXPECT_FALSE(file.Open(Path("other.strata").c_str(), nullptr));
    EXPECT_FALSE(file.Open(Path("missing.strata").c_str(), nullptr));
    const int32_t away[4] = {100, 100, 200, 200};
    EXPECT_FALSE(file.Open(Path("m.strata").c_str(), away));
    const int32_t near[4] = {6, 6, 200, 200}; // touches the box 5..6
    EXPECT_TRUE(file.Open(Path("m.strata").c_str(), near));
}

TEST_F(StrataFileTest, FailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(Write("keep.strata", {{PointText(1, 1), 1, 1, "old"}}));
    const std::string before = Bytes("keep.strata");
    std::vector<Row> rows(3000, Row{PointText(2, 2), 2, 2, "new"});
    for (File::FaultStep step : {File::FaultWrite, File::FaultFlush, File::FaultRename}) {
        File::FailNth(step, 1);
        EXPECT_FALSE(Write("keep.strata", rows));
        File::ClearFaults();
        EXPECT_EQ(Bytes("keep.strata"), before) << step;
        EXPECT_FALSE(std::filesystem::exists(Path("keep.strata.tmp"))) << step;
    }
    // A writer dropped before Close leaves no trace either.
    {
        StrataFile file;
        ASSERT_TRUE(file.Create(Path("keep.strata").c_str()));
        ASSERT_TRUE(file.AddField("N", 2, 0, 4));
    }
    EXPECT_EQ(Bytes("keep.strata"), before);
    EXPECT_FALSE(std::filesystem::exists(Path("keep.strata.tmp")));
}

TEST_F(StrataFileTest, FilesKeptInMemoryAreReadAgainWhenTheyChange)
{
    ASSERT_TRUE(Write("cached.strata", {{PointText(1, 1), 1, 1, "a"}}));
    StrataFile file;
    file.keepFilesInMemory = true;
    auto first = [&]() {
        std::string out;
        if (file.Open(Path("cached.strata").c_str(), nullptr) && file.ReadFields() && file.BeginQuery(nullptr)
            && file.NextRecord())
            out = file.fields[2].currentText.GetText();
        file.Close();
        return out;
    };
    EXPECT_EQ(first(), "a");
    EXPECT_EQ(first(), "a");
    ASSERT_TRUE(Write("cached.strata", {{PointText(1, 1), 1, 1, "bb"}}));
    EXPECT_EQ(first(), "bb");
    std::filesystem::remove(Path("cached.strata"));
    EXPECT_EQ(first(), "");
}

// Reads the whole file as the aggregation does; true when it got through
// to the end without a failure of Open or ReadFields.
int ReadAll(const std::string& path, bool& opened)
{
    StrataFile file;
    opened = file.Open(path.c_str(), nullptr) && file.ReadFields();
    int n = 0;
    if (opened && file.BeginQuery(nullptr))
        while (file.NextRecord())
            ++n;
    return n;
}

int ReadAllInMemory(const std::string& bytes, bool& opened)
{
    StrataFile file;
    opened = file.OpenMemory(bytes.data(), bytes.size(), nullptr) && file.ReadFields();
    int n = 0;
    if (opened && file.BeginQuery(nullptr))
        while (file.NextRecord())
            ++n;
    return n;
}

TEST_F(StrataFileTest, DamagedFilesAnswerFalse)
{
    std::vector<Row> rows;
    for (int i = 0; i < 130; ++i)
        rows.push_back({i % 3 ? PointText(i, i % 7) : "line:[0,0 1,1 2,0]", i / 3, i * 0.5, "t" + std::to_string(i % 4)});
    ASSERT_TRUE(Write("good.strata", rows));
    const std::string good = Bytes("good.strata");
    bool opened = false;
    ASSERT_EQ(ReadAll(Path("good.strata"), opened), 130);

    // Cut at every byte: never more records than the file holds, no crash.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        const int n = ReadAllInMemory(good.substr(0, cut), opened);
        ASSERT_LT(n, 130) << cut;
        if (cut < 80) {
            ASSERT_FALSE(opened) << cut;
        }
    }

    const size_t block = size_t(U64(good, 64));
    const size_t run0 = block + U32(good, block + 4116);
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    auto put32 = [](uint32_t v) {
        std::string s(4, 0);
        for (int k = 0; k < 4; ++k)
            s[size_t(k)] = char(v >> (8 * k));
        return s;
    };
    struct Damage {
        const char* what;
        std::string bytes;
        bool opens;
        int maxRecords;
    } damages[] = {
        {"field count beyond the file", patched(8, std::string("\xFF\xFF", 2)), false, 0},
        {"field length beyond the file", patched(81, std::string("\xFF\xFF", 2)), false, 0},
        {"field tag", patched(80, std::string("\x07", 1)), false, 0},
        {"field offset beyond the file", patched(32, put32(0x7FFFFFFF)), false, 0},
        {"first block beyond the file", patched(64, put32(0x7FFFFFFF)), true, 0},
        {"run position beyond the file", patched(block + 4116, put32(0x7FFFFFFF)), true, 0},
        {"second run before the first", patched(block + 4120, put32(1)), true, 0},
        {"record count beyond the file", patched(12, put32(0xFFFFFFFF)), true, 130},
        {"part count larger than the file", patched(run0, std::string("\x12\xFF\xFF\xFF\x7F", 5)), true, 0},
        {"point count larger than the file", patched(run0, std::string("\x02\xFF\xFF\xFF\xFF\x0F", 6)), true, 0},
        {"varint over 10 bytes", patched(run0, std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12)), true, 0},
        {"unknown kind", patched(run0, std::string("\x05", 1)), true, 0},
    };
    for (const Damage& d : damages) {
        WriteTextFile(Path("bad.strata"), d.bytes);
        const int n = ReadAll(Path("bad.strata"), opened);
        EXPECT_EQ(opened, d.opens) << d.what;
        EXPECT_LE(n, d.maxRecords) << d.what;
    }

    // A text whose NUL does not come within 32768 bytes fails the record.
    {
        StrataFile file;
        ASSERT_TRUE(file.Create(Path("text.strata").c_str()));
        ASSERT_TRUE(file.AddField("T", 6, 0, 10));
        ASSERT_TRUE(file.geometry.FromText("point:[1,1]"));
        file.fields[0].currentText.Set(std::string(40000, 'x').c_str());
        ASSERT_TRUE(file.AddRecord());
        ASSERT_TRUE(file.Close());
        std::string b = Bytes("text.strata");
        b.back() = 'x'; // the NUL that ends the (cut) text
        b += std::string(2000, 'y');
        WriteTextFile(Path("text.strata"), b);
        EXPECT_EQ(ReadAll(Path("text.strata"), opened), 0);
        EXPECT_TRUE(opened);
    }
}

} // namespace
