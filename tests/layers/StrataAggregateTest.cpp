#include "features/FieldCalculation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/StrataFile.h"

#include "LayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One sample point of a Strata file: position, number H and text S.
struct Sample {
    double x;
    double y;
    double h;
    std::string s;
};

// Writes samples with the fields H (real, 3 decimals) and S (text), or
// with extra further integer fields.
bool WriteSamples(const std::string& path, const std::vector<Sample>& samples, int extra = 0,
    const char* numberName = "H")
{
    StrataFile file;
    if (!file.Create(path.c_str()) || !file.AddField(numberName, 4, 3, 8) || !file.AddField("S", 6, 0, 20))
        return false;
    for (int k = 0; k < extra; ++k)
        if (!file.AddField(("X" + std::to_string(k)).c_str(), 2, 0, 4))
            return false;
    for (const Sample& p : samples) {
        file.geometry.Init(GeometryPoint);
        file.geometry.AddPoint(Point{p.x, p.y, 0});
        file.fields[0].currentReal = p.h;
        file.fields[1].currentText.Set(p.s.c_str());
        if (!file.AddRecord())
            return false;
    }
    return file.Close();
}

class AggregateTest : public LayerFolderTest {
protected:
    void SetUp() override
    {
        LayerFolderTest::SetUp();
        WriteTextFile(Path("p.rvp"), "");
        ASSERT_TRUE(map.SetProjectPath(Path("p.rvp").c_str()));
        layer = new LayerVector;
        ASSERT_TRUE(map.Insert(layer, 0));
    }

    Field* AddField(const char* name, int type, const char* expression)
    {
        Field* field = layer->table.AddField(name, type, 20, type == ValueReal ? 6 : 0, 0, nullptr, false);
        if (field && expression)
            field->Aggregate.Set(expression);
        return field;
    }

    // A record of the layer with the geometry text.
    void Prepare(Record& record, const char* geometry)
    {
        ASSERT_TRUE(layer->table.Populate(record));
        ASSERT_TRUE(record.geometry.FromText(geometry));
    }

    Map map;
    LayerVector* layer = nullptr;
};

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t'))
        out.push_back(cell);
    return out;
}

// The plots of the fixture receive what numpy, scipy and shapely computed
// over the same points.
TEST_F(AggregateTest, StatisticsMatchTheReferenceTables)
{
    const std::string dir = std::string(RAVOLIN_TEST_DATA) + "/layers/strata/";
    std::ifstream points(dir + "points.txt");
    std::string line;
    ASSERT_TRUE(std::getline(points, line));
    {
        StrataFile file;
        ASSERT_TRUE(file.Create(Path("KVT_ALL.strata").c_str()));
        ASSERT_TRUE(file.AddField("Height", 4, 2, 8));
        ASSERT_TRUE(file.AddField("Count", 2, 0, 4));
        ASSERT_TRUE(file.AddField("Species", 6, 0, 20));
        int n = 0;
        while (std::getline(points, line)) {
            auto cells = SplitTabs(line);
            ASSERT_EQ(cells.size(), 5u);
            file.geometry.Init(GeometryPoint);
            file.geometry.AddPoint(Point{std::stod(cells[0]), std::stod(cells[1]), 0});
            file.fields[0].currentReal = std::stod(cells[2]);
            file.fields[1].currentInt = std::stoll(cells[3]);
            file.fields[2].currentText.Set(cells[4].c_str());
            ASSERT_TRUE(file.AddRecord());
            ++n;
        }
        ASSERT_EQ(n, 400);
        ASSERT_TRUE(file.Close());
    }

    std::ifstream plots(dir + "plots.txt");
    ASSERT_TRUE(std::getline(plots, line));
    auto header = SplitTabs(line);
    std::vector<int> types;
    for (size_t k = 1; k < header.size(); ++k) {
        auto parts = header[k];
        const size_t a = parts.find('|');
        const size_t b = parts.find('|', a + 1);
        const int type = std::stoi(parts.substr(a + 1, b - a - 1));
        ASSERT_TRUE(AddField(parts.substr(0, a).c_str(), type, parts.substr(b + 1).c_str()));
        types.push_back(type);
    }
    int plotCount = 0;
    while (std::getline(plots, line)) {
        auto cells = SplitTabs(line);
        ASSERT_EQ(cells.size(), header.size());
        Record record;
        Prepare(record, cells[0].c_str());
        ASSERT_TRUE(layer->AggregateRecord(record)) << cells[0];
        for (size_t k = 1; k < cells.size(); ++k) {
            const double expected = std::stod(cells[k]);
            const Property& cell = record.values[int(k - 1)];
            if (types[k - 1] == ValueInt)
                EXPECT_EQ(cell.GetInt(), int(expected)) << cells[0] << " " << header[k];
            else
                EXPECT_NEAR(cell.GetReal(), expected, 1e-9 * (1 + std::fabs(expected)))
                    << cells[0] << " " << header[k];
        }
        ++plotCount;
    }
    EXPECT_EQ(plotCount, 9);
}

TEST_F(AggregateTest, StatisticsOfSmallSamples)
{
    // No value near the record: one sample far away.
    auto heights = [](std::vector<double> values) {
        std::vector<Sample> out;
        if (values.empty())
            out.push_back({500, 500, 1, "far"});
        for (double v : values)
            out.push_back({1, 1, v, "t"});
        return out;
    };
    auto texts = [](std::vector<std::string> values) {
        std::vector<Sample> out;
        if (values.empty())
            out.push_back({500, 500, 1, "far"});
        for (const std::string& v : values)
            out.push_back({1, 1, 0, v});
        return out;
    };
    std::vector<double> forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(i);
    struct Case {
        std::vector<Sample> samples;
        const char* expression;
        int type;
        const char* expected; // the cell's text
    } cases[] = {
        // Nearness: exactly 10 away does not count, just under does.
        {{{10, 0, 1, ""}, {0, -10, 1, ""}, {0, 9.99, 1, ""}, {-7, 7, 1, ""}}, "Num(H)", ValueInt, "2"},
        {heights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Perc(H,50)", ValueInt, "5"},
        {heights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Perc(H,100)", ValueInt, "10"},
        {heights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Perc(H,250)", ValueInt, "10"},
        {heights({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Perc(H,-5)", ValueInt, "1"},
        {heights({3, 3, 4}), "FreqVal(H,3)", ValueString, "66.6666666667"},
        {heights({3, 3, 4}), "FreqVal(H,5)", ValueString, "0"},
        {heights({3, 3, 4}), "Freq(H,1)", ValueString, "3"},
        {heights({3, 3, 4}), "Freq(H,3)", ValueString, "0"},
        {heights({3, 4}), "Ent(H)", ValueString, "1"},
        {heights({3, 3}), "Ent(H)", ValueString, "0"},
        {heights({2, 3, 3.1}), "Avg(H)", ValueInt, "2"},
        {heights({2, 3, 3.1}), "Avg(H)", ValueString, "2.7"},
        {heights({-9999, 2, 3, 4}), "Avg(H,3)", ValueString, "3.5"},
        {heights({-9999, 1}), "Avg(H)", ValueString, "-4999"},
        {heights({-10000, 1}), "Num(H)", ValueString, "1"},
        {heights({2, 4}), "Dev(H)", ValueString, "1.41421356237"},
        {heights({2}), "Dev(H)", ValueString, "0"},
        {heights({1, 1, 2}), "Uniq(H)", ValueString, "2"},
        {heights({1, 1, 2}), "Lst(H)", ValueString, "1, 2"},
        {heights({}), "Lst(H)", ValueString, ""},
        {heights({}), "Min(H)", ValueString, "0"},
        {heights({}), "Sum(H)", ValueString, "0"},
        {heights({2.5}), "Sum (H)", ValueString, "2.5"},
        // Expressions that are ignored keep the cell's text.
        {heights({2.5}), "Sum(H", ValueString, "kept"},
        {heights({2.5}), "Bogus(H)", ValueString, "kept"},
        {heights({2.5}), "Sum(Nothing)", ValueString, "kept"},
        {heights({2.5}), "Sum(H),,,,,,,", ValueString, "2.5"},
        // Texts, letter case folded.
        {texts({"Oak", "oak", "Pine"}), "Num(S)", ValueString, "3"},
        {texts({"Oak", "oak", "Pine"}), "Uniq(S)", ValueString, "2"},
        {texts({"Oak", "oak", "Pine"}), "FreqPerc(S,1)", ValueString, "66.6666666667"},
        {texts({"Oak", "oak", "Pine"}), "Ent(S)", ValueString, "0.918295834054"},
        {texts({"Oak", "oak", "Pine"}), "FreqVal(S,OAK)", ValueString, "66.6666666667"},
        {texts({"oak", "Birch", "pine"}), "Min(S)", ValueString, "Birch"},
        {texts({"oak", "Birch", "pine"}), "Max(S)", ValueString, "pine"},
        {texts({"oak", "Birch", "pine", "Pine"}), "Perc(S,50)", ValueString, "oak"},
        {texts({"Oak", "oak", "Pine"}), "Sum(S)", ValueString, "kept"},
        {texts({}), "Freq(S,1)", ValueString, ""},
        {texts({}), "Num(S)", ValueString, "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteSamples(Path("KVT_ALL.strata"), c.samples)) << c.expression;
        layer->table.FreeFields();
        ASSERT_TRUE(AddField("Out", c.type, c.expression));
        Record record;
        Prepare(record, "point:[0,0]");
        record.values[0].SetText("kept");
        ASSERT_TRUE(layer->AggregateRecord(record)) << c.expression;
        const char* text = record.values[0].GetText();
        EXPECT_STREQ(text ? text : "", c.expected) << n << ": " << c.expression;
        ++n;
    }

    // Forty distinct values list 32 of them.
    {
        ASSERT_TRUE(WriteSamples(Path("KVT_ALL.strata"), heights(forty)));
        layer->table.FreeFields();
        ASSERT_TRUE(AddField("Out", ValueString, "Lst(H)"));
        Record record;
        Prepare(record, "point:[0,0]");
        ASSERT_TRUE(layer->AggregateRecord(record));
        std::string list = record.values[0].GetText();
        EXPECT_EQ(std::count(list.begin(), list.end(), ','), 31) << list;
    }
}

TEST_F(AggregateTest, FilesOfTheFolderAndTheirFailures)
{
    AddField("Total", ValueReal, "Sum(TreeHeight)");
    AddField("Count", ValueInt, "Num (Tree Height)");
    std::filesystem::create_directories(Path("KVT_ALL"));
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL/a.strata"), {{1, 1, 2, ""}, {50, 50, 7, ""}}, 0, "TreeHeight"));
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL/b.strata"), {{2, 2, 3, ""}}, 0, "TreeHeight"));
    WriteTextFile(Path("KVT_ALL/notes.txt"), "not a strata file");
    // Fields no expression names: passed over even with another field count.
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL/c.strata"), {{2, 2, 100, ""}}, 2, "Other"));

    Record record;
    Prepare(record, "point:[0,0]");
    ASSERT_TRUE(layer->AggregateRecord(record));
    EXPECT_EQ(record.values[0].GetReal(), 5);
    EXPECT_EQ(record.values[1].GetInt(), 2);

    // A file that is referred to but carries another number of fields
    // fails the aggregation and changes nothing.
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL/d.strata"), {{2, 2, 100, ""}}, 1, "TreeHeight"));
    Prepare(record, "point:[0,0]");
    record.values[0].SetReal(-1);
    EXPECT_FALSE(layer->AggregateRecord(record));
    EXPECT_EQ(record.values[0].GetReal(), -1);

    // The single file wins over the folder; a file with no record fails.
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL.strata"), {}, 0, "TreeHeight"));
    EXPECT_FALSE(layer->AggregateRecord(record));
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL.strata"), {{3, 3, 11, ""}}, 0, "TreeHeight"));
    ASSERT_TRUE(layer->AggregateRecord(record));
    EXPECT_EQ(record.values[0].GetReal(), 11);

    // Without the file and the folder, and without a project path.
    std::filesystem::remove_all(Path("KVT_ALL"));
    std::filesystem::remove(Path("KVT_ALL.strata"));
    EXPECT_FALSE(layer->AggregateRecord(record));
    LayerVector loose;
    loose.table.AddField("Total", ValueReal, 10, 2, 0, nullptr, false)->Aggregate.Set("Sum(TreeHeight)");
    Record other;
    ASSERT_TRUE(loose.table.Populate(other));
    EXPECT_FALSE(loose.AggregateRecord(other));
    EXPECT_FALSE(loose.AggregateTable());
}

TEST_F(AggregateTest, KindsOfRecordsAndTheWholeTable)
{
    AddField("N", ValueInt, "Num(H)");
    // Points along y = 0 from x = 0 to 100, one a unit.
    std::vector<Sample> samples;
    for (int x = 0; x <= 100; ++x)
        samples.push_back({double(x), 0, 1, ""});
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL.strata"), samples));
    struct Case {
        const char* geometry;
        int expected;
    } cases[] = {
        {"point:[50,0]", 19}, // 41 to 59
        {"line:[20,2 30,2]", 13}, // within 2.5 of the line: 19 to 31 (near its ends)
        {"line:[20,2.5 30,2.5]", 0},
        {"area:[10.5,-1 20.5,-1 20.5,1 10.5,1]", 10}, // 11 to 20
        {"area:[10,1 20,1 20,2 10,2]", 0},
    };
    for (const Case& c : cases) {
        Record record;
        Prepare(record, c.geometry);
        ASSERT_TRUE(layer->AggregateRecord(record)) << c.geometry;
        EXPECT_EQ(record.values[0].GetInt(), c.expected) << c.geometry;
        ASSERT_TRUE(layer->table.AddRecord(record, WriteLoad));
    }
    // A record without geometry matches nothing.
    Record empty;
    ASSERT_TRUE(layer->table.Populate(empty));
    empty.values[0].SetInt(77);
    ASSERT_TRUE(layer->AggregateRecord(empty));
    EXPECT_EQ(empty.values[0].GetInt(), 0);

    // The whole table: every record gets its count back after being cleared.
    Record r;
    ASSERT_TRUE(layer->table.Populate(r));
    for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        r.values[0].SetInt(-1);
        ASSERT_TRUE(layer->table.UpdateRecord(i, r, WriteLoad, false));
    }
    ASSERT_TRUE(layer->AggregateTable());
    for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
        ASSERT_TRUE(layer->table.GetRecord(i, r, true, nullptr));
        EXPECT_EQ(r.values[0].GetInt(), cases[i].expected) << i;
    }
}

TEST_F(AggregateTest, TransferredRecordsAreAggregated)
{
    ASSERT_TRUE(WriteSamples(Path("KVT_ALL.strata"), {{0, 0, 2, ""}, {1, 0, 3, ""}, {40, 0, 5, ""}}));
    AddField("Name", ValueString, nullptr);
    AddField("Total", ValueReal, "Sum(H)");
    LayerVector source;
    source.table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
    for (const char* geometry : {"point:[0,1]", "point:[40,1]", "point:[80,1]"}) {
        Record r;
        ASSERT_TRUE(source.table.Populate(r));
        ASSERT_TRUE(r.geometry.FromText(geometry));
        r.values[0].SetText(geometry);
        ASSERT_TRUE(source.table.AddRecord(r, WriteLoad));
    }
    source.table.slots[0].flags = RecordSelected;
    source.table.slots[1].flags = RecordSelected;
    SetChangeTargetLayer(layer);
    CalculationUnits units;
    GnssStat stat;
    const bool synced = source.SyncRecords(&source.table, units, stat, nullptr, false, false);
    SetChangeTargetLayer(nullptr);
    ASSERT_TRUE(synced);
    ASSERT_EQ(layer->table.GetRecordCount(), 2);
    Record r;
    ASSERT_TRUE(layer->table.Populate(r));
    ASSERT_TRUE(layer->table.GetRecord(0, r, true, nullptr));
    EXPECT_STREQ(r.values[0].GetText(), "point:[40,1]");
    EXPECT_EQ(r.values[1].GetReal(), 5);
    ASSERT_TRUE(layer->table.GetRecord(1, r, true, nullptr));
    EXPECT_EQ(r.values[1].GetReal(), 5); // 2 + 3
}

} // namespace
