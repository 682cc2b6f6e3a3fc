#include "coords/Grid.h"
#include "features/FieldCalculation.h"
#include "features/GeometryTransform.h"
#include "features/GnssStat.h"
#include "features/StatsTestUtil.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Codes of the settings' unit table.
constexpr int Metre = 0, Kilometre = 2, Hectare = 24, KmPerHour = 37;

Platform::LocalClockTime FixedClock()
{
    Platform::LocalClockTime t;
    t.year = 2024;
    t.month = 4;
    t.day = 15;
    t.hour = 9;
    t.minute = 33;
    t.second = 54;
    t.millisecond = 250;
    return t;
}

class RecordCalculateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLocalClockSource(FixedClock);
        SurveyGuid().Clear();
        units.length = Metre;
        units.area = Hectare;
        units.speed = KmPerHour;
    }
    void TearDown() override
    {
        SetLocalClockSource(nullptr);
        SurveyGuid().Clear();
    }

    // A field whose Default and Calculate both hold rule.
    Field* Add(const char* name, int type, const char* rule)
    {
        Field* f = table.AddField(name, type, 20, type == ValueReal ? 3 : 0, 0, rule, false);
        f->Calculate.Set(rule);
        return f;
    }

    // Record shaped by the table with every cell null, then the given texts.
    void Fresh(std::initializer_list<const char*> cells = {})
    {
        ASSERT_TRUE(table.Populate(record));
        for (Property& cell : record.values)
            SetCellNull(cell);
        int k = 0;
        for (const char* text : cells)
            record.SetText(k++, text);
    }

    std::string Text(int i)
    {
        const char* t = record.GetText(i);
        return t ? t : "null";
    }

    bool Calculate(int mode, int field = -1, Grid* grid = nullptr)
    {
        return table.RecordCalculate(record, mode, stat, units, grid, field);
    }

    RecordingCore core;
    Table table;
    Record record;
    GnssStat stat;
    CalculationUnits units;
};

TEST(IncrementTrailingNumberTest, Cases)
{
    const std::string long63(63, 'a');
    const struct {
        std::string in, out;
    } cases[] = {{"Tree", "Tree2"}, {"Tree2", "Tree3"}, {"P-099", "P-100"}, {"19", "20"}, {"A007", "A8"},
        {"", ""}, {long63, long63}, {"X9999999999", "X10000000000"}, {"N999999999999999999", "N1000000000000000000"},
        {"N1234567890123456789", "N1234567890123456789"}};
    for (const auto& c : cases) {
        String s(c.in.c_str());
        IncrementTrailingNumber(s);
        EXPECT_EQ(std::string(s.GetText()), c.out) << c.in;
    }
}

TEST_F(RecordCalculateTest, ModesDecideWhichFunctionsApply)
{
    Add("Z", ValueReal, "Zero");
    Add("N", ValueInt, "null");
    Add("S", ValueString, "Null");
    Add("I", ValueInt, "Inc");
    Add("T", ValueString, "INC");
    Add("R", ValueReal, "Inc");
    Add("C", ValueReal, "Copy");
    Add("CT", ValueString, "Copy");
    table.fields[3]->largestValue = 41;

    // Empty table: Copy gives 0 and leaves the text, Inc on text finds nothing.
    Fresh({"5", "7", "keep", "1", "", "3", "9", ""});
    ASSERT_TRUE(Calculate(1));
    Strings got;
    for (int i = 0; i < record.GetCount(); ++i)
        got.push_back(Text(i));
    EXPECT_EQ(got, (Strings{"0", "null", "keep", "42", "", "1", "0", ""}));

    AddTextRow(table, {"1", "2", "x", "41", "Plot9", "1", "2.5", "last"});
    const struct {
        int mode;
        Strings expected;
    } cases[] = {
        {1, {"0", "null", "keep", "42", "Plot10", "1", "2.5", "last"}},
        {2, {"5", "7", "keep", "1", "", "3", "9", ""}},
        {4, {"5", "7", "keep", "42", "Plot10", "1", "9", ""}},
        {3, {"5", "7", "keep", "1", "", "3", "9", ""}},
    };
    for (const auto& c : cases) {
        Fresh({"5", "7", "keep", "1", "", "3", "9", ""});
        ASSERT_TRUE(Calculate(c.mode));
        got.clear();
        for (int i = 0; i < record.GetCount(); ++i)
            got.push_back(Text(i));
        EXPECT_EQ(got, c.expected) << "mode " << c.mode;
    }

    // A rule edited between two records is the one the next record takes,
    // though the field keeps its place and the text its length.
    table.fields[0]->Default.Set("Copy");
    Fresh({"5"});
    ASSERT_TRUE(Calculate(1));
    EXPECT_EQ(Text(0), "1");
    table.fields[0]->Default.Set("Zero");
    Fresh({"5"});
    ASSERT_TRUE(Calculate(1));
    EXPECT_EQ(Text(0), "0");
}

TEST_F(RecordCalculateTest, TimesTextsAndExpressions)
{
    Add("NowText", ValueString, "now");
    Add("NowDate", ValueDate, "Now");
    Add("Code", ValueString, "N/A");
    Add("CodeInt", ValueInt, "N/A");
    Add("Calc", ValueReal, "[CodeInt]+2.5");
    Add("NumberInText", ValueString, "5");
    Add("TextExpr", ValueString, "\"Ab\" * 2");
    Add("Start", ValueString, "SurveyStartTime");
    Add("Gnss", ValueTime, "GNSStime");
    Add("NoGnss", ValueString, "GNSStime");
    Fresh({"", "", "", "1"});
    SetDateOrder(2);
    SetDateSeparator('.');
    stat.gnssTime = MakeTime(2023, 1, 2, 3, 4, 5);
    ASSERT_TRUE(Calculate(1));
    const double now = MakeTime(2024, 4, 15, 9, 33, 54.25);
    String nowText;
    FormatDateTime(now, nowText, 3, 2, '.');
    EXPECT_EQ(Text(0), nowText.GetText());
    EXPECT_DOUBLE_EQ(record.values[1].GetReal(), now);
    EXPECT_EQ(Text(2), "N/A");
    // A text that is no number leaves a number field as it was, not 0.
    EXPECT_EQ(Text(3), "1");
    EXPECT_EQ(Text(4), "3.5");
    EXPECT_EQ(Text(5), ""); // a number does not go into a text field
    EXPECT_EQ(Text(6), "AbAb");
    EXPECT_EQ(Text(7), nowText.GetText());
    EXPECT_DOUBLE_EQ(record.values[8].GetReal(), stat.gnssTime);

    // A zero time leaves a text field as it was.
    stat.Reset();
    stat.surveyStartTime = MakeTime(2024, 1, 1, 8, 0, 0);
    Fresh();
    record.SetText(9, "before");
    ASSERT_TRUE(Calculate(1));
    EXPECT_EQ(Text(9), "before");
    String start;
    FormatDateTime(stat.surveyStartTime, start, 3, 2, '.');
    EXPECT_EQ(Text(7), start.GetText());
    SetDateOrder(0);
    SetDateSeparator('/');
}

TEST_F(RecordCalculateTest, GeometryMeasuresAndCoordinates)
{
    const char* names[] = {"Area", "Length", "Perim", "Azimuth", "East", "North", "Elev", "Lon", "Lat",
        "SlopeDegree"};
    for (const char* name : names)
        Add(name, ValueReal, name);
    table.fields[0]->Decimals = 6;

    // A projected system around 19 E, 47 N.
    Grid grid;
    grid.SetProjection(ProjTransverseMercator, 19, 47, 0, 0, 1, 0, 0, 1, 1);
    Grid* projected = &grid;

    Fresh();
    record.geometry = Square(0, 0, 100);
    record.geometry.Validate();
    ASSERT_TRUE(Calculate(2, -1, projected));
    EXPECT_EQ(Text(0), "1");
    EXPECT_EQ(Text(1), "300");
    EXPECT_EQ(Text(2), "400");
    EXPECT_EQ(Text(3), "0");

    Fresh();
    record.geometry = MakeGeometry(GeometryLine, {{{0, 0, 5}, {-1, 0, 5}}});
    ASSERT_TRUE(Calculate(2, -1, projected));
    EXPECT_EQ(Text(3), "270");
    EXPECT_EQ(Text(9), "0");

    units.length = Kilometre;
    Fresh();
    record.geometry = MakeGeometry(GeometryPoint, {{{2000, 3000, 120}}});
    ASSERT_TRUE(Calculate(2, -1, projected));
    EXPECT_EQ(Text(1), "0");
    EXPECT_EQ(Text(3), "0");
    EXPECT_EQ(Text(4), "2000");
    EXPECT_EQ(Text(5), "3000");
    EXPECT_EQ(Text(6), "120");
    Point lonLat{2000, 3000, 120};
    Grid wgs84;
    ASSERT_EQ(Grid::Tran(grid, wgs84, lonLat, false), 1);
    EXPECT_NEAR(record.values[7].GetReal(), lonLat.x, 1e-3);
    EXPECT_NEAR(record.values[8].GetReal(), lonLat.y, 1e-3);
    EXPECT_NEAR(lonLat.x, 19.026, 1e-3);

    // A geographic layer: the label point is already longitude and latitude,
    // and measures are in metres on the sphere.
    Fresh();
    record.geometry = MakeGeometry(GeometryLine, {{{19, 47}, {19, 47.001}}});
    ASSERT_TRUE(Calculate(2));
    EXPECT_EQ(record.values[7].GetReal(), record.values[4].GetReal());
    EXPECT_EQ(record.values[8].GetReal(), record.values[5].GetReal());
    EXPECT_NEAR(record.values[1].GetReal(), 0.111319, 1e-6); // km
}

TEST_F(RecordCalculateTest, ReceiverStatisticsAndIdentity)
{
    const char* names[] = {"Speed", "AutonomousRatio", "Sats", "PDOP", "HRMS", "Heading", "Height", "RTKfixedRatio"};
    for (const char* name : names)
        Add(name, ValueReal, name);
    Add("Guid", ValueString, "GUID")->Width = 35; // what a field too narrow for it refuses
    Add("Serial", ValueString, "Serial");
    Add("User", ValueString, "Username");
    for (int q : {1, 2, 4}) {
        GnssFix fix;
        fix.speed = 10;
        fix.quality = q;
        fix.satellitesUsed = 7 + q;
        fix.pdop = q * 1.5;
        fix.hrms = q;
        fix.course = 90 + q;
        fix.height = 100 + q;
        stat.NewPos(fix);
    }
    core.cloudUser = "mara";
    SetDeviceIdentity("DEV-1");
    Fresh();
    ASSERT_TRUE(Calculate(2));
    Strings got;
    for (int i = 0; i < 8; ++i)
        got.push_back(Text(i));
    EXPECT_EQ(got, (Strings{"36", "33", "8", "6", "2.33333333333", "94", "102.333333333", "33"}));
    const std::string first = Text(8);
    EXPECT_EQ(first.size(), 35u);
    EXPECT_EQ(Text(9), "DEV-1");
    EXPECT_EQ(Text(10), "mara");

    // Every call makes a new identifier, unless a survey shares one.
    Fresh();
    ASSERT_TRUE(Calculate(2, 8));
    EXPECT_NE(Text(8), first);
    EXPECT_EQ(Text(9), ""); // only the given field
    SurveyGuid().Set("SURVEY-1");
    ASSERT_TRUE(Calculate(2, 8));
    EXPECT_EQ(Text(8), "SURVEY-1");
    SetDeviceIdentity("");
}

// A Calculate rule whose result its field cannot keep (a number past the
// width, a text longer than the field in letters)
// leaves the cell as it was and names the field, as the field calculator
// refuses it; one that fits is stored, and a refused cell's dependents
// follow from the kept value.
TEST_F(RecordCalculateTest, CalculateRulesTheFieldCannotKeepLeaveTheCell)
{
    Table t;
    ASSERT_NE(t.AddField("H", ValueReal, 12, 3, 0, "", false), nullptr);
    ASSERT_NE(t.AddField("S", ValueString, 10, 0, 0, "", false), nullptr);
    t.AddField("Money", ValueReal, 8, 2, 0, "", false)->Calculate.Set("[H] * 1000");
    t.AddField("Tag", ValueString, 6, 0, 0, "", false)->Calculate.Set("[S] + \"ey\"");
    t.AddField("Twice", ValueReal, 12, 2, 0, "", false)->Calculate.Set("[Money] * 2");
    const struct {
        const char* h;
        const char* s;
        const char* money;
        const char* tag;
        const char* twice;
        std::vector<int> refused;
    } cases[] = {
        {"12.5", "oak", "12500", "oakey", "25000", {}},
        {"99.99", "oak", "99990", "oakey", "199980", {}}, // 8 places: fits
        {"100", "birch", "7.25", "old", "14.5", {2, 3}},
        {"1", "t\xC3\xB6lgy", "1000", "old", "2000", {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        Record r;
        ASSERT_TRUE(t.Populate(r));
        r.SetText(0, c.h);
        r.SetText(1, c.s);
        r.SetText(2, "7.25");
        r.SetText(3, "old");
        r.SetText(4, "0");
        std::vector<int> refused;
        ASSERT_TRUE(t.RecordCalculate(r, 2, stat, units, nullptr, -1, &refused));
        EXPECT_STREQ(r.GetText(2), c.money);
        EXPECT_STREQ(r.GetText(3), c.tag);
        EXPECT_STREQ(r.GetText(4), c.twice);
        EXPECT_EQ(refused, c.refused);
    }
}

// Every field of a number kind takes a text result only when it is a value
// of the field: a number text (a date or time field also a date text), an
// empty text empties the cell; any other text leaves the cell as it was and
// names the field, never a 0. Seconds of dates: python's datetime, Unix
// seconds + 62167046400.
TEST_F(RecordCalculateTest, NumberKindFieldsTakeOnlyTextsThatAreTheirValues)
{
    const char* const kKept = "kept"; // refused: the cell as it was
    const struct {
        int type;
        const char* rule;
        const char* expected;
    } cases[] = {
        {ValueBool, "\"1\"", "1"},
        {ValueBool, "\"true\"", kKept},
        {ValueBool, "\"\"", "null"},
        {ValueBool, "0", "0"},
        {ValueBool, "TrueFalse", "0"}, // the field editor's true-or-false default
        {ValueString, "truefalse", "truefalse"},
        {ValueEnumByValue, "\"2\"", "2"},
        {ValueEnumByValue, "\"Oak\"", kKept},
        {ValueEnumByValue, "\" \"", "null"},
        {ValueEnumByValue, "3", "3"},
        {ValueColor, "\"16711680\"", "16711680"},
        {ValueColor, "\"#ff0000\"", kKept},
        {ValueColor, "\"\"", "null"},
        {ValueColor, "255", "255"},
        {ValueSymbol, "\"4\"", "4"},
        {ValueSymbol, "\"abc\"", kKept},
        {ValueSymbol, "\"\"", "null"},
        {ValueSymbol, "5", "5"},
        {ValueRange, "\"2.5\"", "2.5"},
        {ValueRange, "\"high\"", kKept},
        {ValueRange, "\"\"", "null"},
        {ValueRange, "0.25", "0.25"},
        {ValueDate, "\"2026-12-30\"", "63965635200"},
        {ValueDate, "\"abc\"", kKept},
        {ValueDate, "\"2026-02-30\"", kKept},
        {ValueDate, "\"\"", "null"},
        {ValueDate, "63523872000", "63523872000"},
        // Read as the field calculator reads them: eight digits that make a
        // date are that date, digits that make none are seconds.
        {ValueDate, "\"20261230\"", "63965635200"},
        {ValueDate, "\"604800\"", "604800"},
        {ValueTime, "\"2026-12-30 10:20:30\"", "63965672430"},
        {ValueTime, "\"94670726399\"", "94670726399"}, // seconds as a text
        {ValueTime, "\"soon\"", kKept},
        {ValueTime, "\"\"", "null"},
        {ValueTime, "63965672430", "63965672430"},
        {ValueInt, "\"7\"", "7"},
        {ValueInt, "\"seven\"", kKept},
        // An integer cell holds 32 bits: a number past them is no value of
        // it, whether it comes as a number or as a text.
        {ValueInt, "2147483647", "2147483647"},
        {ValueInt, "-2147483648", "-2147483648"},
        {ValueInt, "2147483648", kKept},
        {ValueInt, "-2147483649", kKept},
        {ValueInt, "94670726399", kKept},
        {ValueInt, "\"94670726399\"", kKept},
        {ValueInt, "\"2147483647.9\"", "2147483647"},
        {ValueColor, "4294967296", kKept},
        {ValueReal, "\"\"", "null"},
        {ValueReal, "\"n/a\"", kKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GetValueTypeName(c.type)) + " " + c.rule);
        Table t;
        Field* f = t.AddField("F", c.type, 20, c.type == ValueRange || c.type == ValueReal ? 2 : 0, 0, "", false);
        ASSERT_NE(f, nullptr);
        f->Calculate.Set(c.rule);
        Record r;
        ASSERT_TRUE(t.Populate(r));
        r.SetText(0, "42");
        std::vector<int> refused;
        ASSERT_TRUE(t.RecordCalculate(r, 2, stat, units, nullptr, -1, &refused));
        const bool kept = c.expected == kKept;
        const char* got = r.GetText(0);
        EXPECT_STREQ(got ? got : "null", kept ? "42" : c.expected);
        EXPECT_EQ(refused, kept ? std::vector<int>{0} : std::vector<int>{});
    }
}

TEST_F(RecordCalculateTest, OnlyChangedFieldsRecalculateTheirDependents)
{
    Add("A", ValueInt, "Zero");
    Field* b = table.AddField("B", ValueInt, 8, 0, 0, "", false);
    b->Calculate.Set("[A]+1");
    table.fields[0]->Calculate.Set("7");

    Fresh({"3", "100"});
    ASSERT_TRUE(Calculate(1));
    EXPECT_EQ(Text(0), "0");
    EXPECT_EQ(Text(1), "1");

    // Zero on a field that holds 0 changes nothing, so B keeps its value.
    Fresh({"0", "100"});
    ASSERT_TRUE(Calculate(1));
    EXPECT_EQ(Text(1), "100");

    // A text that only differs in case counts as unchanged.
    Table t;
    t.AddField("S", ValueString, 10, 0, 0, "OAK", false);
    t.AddField("L", ValueInt, 8, 0, 0, "", false)->Calculate.Set("len([S])");
    Record r;
    ASSERT_TRUE(t.Populate(r));
    r.SetText(0, "oak");
    r.SetText(1, "-1");
    ASSERT_TRUE(t.RecordCalculate(r, 1, stat, units, nullptr, -1));
    EXPECT_STREQ(r.GetText(0), "OAK");
    EXPECT_STREQ(r.GetText(1), "-1");
}

} // namespace

namespace {

// A table of mixed rows: areas with holes, a line, a point, a row without
// geometry, one deleted, cloud actions, and fields added after the rows;
// copies times over.
void FillStoredRows(Table& table, const std::vector<const char*>& rules, int copies = 1)
{
    table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
    table.AddField("NAME", ValueString, 20, 0, 0, nullptr, false);
    table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false);
    const std::vector<Geometry> shapes = {
        MakeGeometry(GeometryArea, {{{0.013, 0.2}, {0.4, 10.456}, {10.0049, 10.1}, {10.3, 0.001}}, {{2, 2}, {4, 2}, {3, 4.5}}}),
        MakeGeometry(GeometryLine, {{{19.1, 47.2, 5}, {19.3, 47.25, 7}, {19.35, 47.1, 2}}}),
        MakeGeometry(GeometryPoint, {{{3.5, 4.25, 1}}}), Geometry(),
        MakeGeometry(GeometryArea, {{{400000, 5000000}, {401000, 5000000}, {400500, 5000900}}}),
        MakeGeometry(GeometryArea, {{{1, 1}, {1, 1}, {1, 1}}}),
        // Rings long enough for the wide steps, the last one left unpaired.
        MakeGeometry(GeometryArea, {{{0, 0}, {3, 0.5}, {6, 0}, {7, 3}, {6.5, 6}, {3, 7}, {0, 6.5}, {-1, 3}, {0.2, 1}}}),
        MakeGeometry(GeometryArea, {{{10, 10}, {14, 10}, {15, 13}, {12, 16}, {9, 13}, {10, 11}, {10.5, 10.2}}})};
    const char* actions[] = {"", "I", "U", "", "D", "", "U", ""};
    Record r;
    ASSERT_TRUE(table.Populate(r));
    for (int c = 0; c < copies; ++c) {
        for (size_t k = 0; k < shapes.size(); ++k) {
            r.geometry.CopyFrom(shapes[k]);
            r.values[0].SetInt(int(k) * 7 + c);
            r.values[1].SetText(k % 2 ? "spruce" : "");
            r.values[2].SetText(actions[k]);
            ASSERT_TRUE(table.AddRecord(r, WriteLoad));
        }
        ASSERT_TRUE(table.DeleteRecord(3 + c * int(shapes.size()), WriteLoad));
    }
    const int types[] = {ValueReal, ValueInt, ValueString, ValueReal};
    for (size_t k = 0; k < rules.size(); ++k) {
        Field* f = table.AddField(rules[k], types[k % 4], 12, 2, WriteUser, nullptr, false);
        ASSERT_NE(f, nullptr);
        f->Calculate.Set(rules[k]);
    }
}

std::vector<uint8_t> BlobOf(const Table& table, int i)
{
    const RecordSlot& slot = table.slots[i];
    return std::vector<uint8_t>(slot.blob, slot.blob + slot.blobLength);
}

} // namespace

// The whole-table pass against RecordCalculate and UpdateRecord row by row:
// the same cells, flags and actions; when the rules only measure, the
// geometry's bytes stay as stored. The measures are read on one thread and
// on two, in runs that split the rows' pairs and the table's ends.
TEST_F(RecordCalculateTest, WholeTablePassStoresWhatRowByRowDoes)
{
    struct Threads {
        int from, run, copies;
    } const threads[] = {{INT_MAX, 256, 1}, {0, 1, 1}, {0, 3, 1}, {0, 3, 300}, {INT_MAX, 5, 300}};
    const struct Keep {
        int from = Table::twoThreadMeasureRows, run = Table::measureRunRows;
        ~Keep() { Table::twoThreadMeasureRows = from, Table::measureRunRows = run; }
    } keep;
    Grid projected;
    projected.SetProjection(ProjTransverseMercator, 19, 47, 0, 0, 1, 0, 0, 1, 1);
    const struct {
        std::vector<const char*> rules;
        bool measuresOnly;
    } cases[] = {
        {{"Area", "Perim", "Area", "Length"}, true},
        {{"perim", "Zero", "Length", "Inc"}, true},
        {{"Area", "East"}, false},
        {{"Area", "[ID]*2"}, false},
    };
    for (const Threads& t : threads) {
        Table::twoThreadMeasureRows = t.from;
        Table::measureRunRows = t.run;
        for (const auto& c : cases) {
            for (Grid* grid : {static_cast<Grid*>(nullptr), &projected}) {
                Table whole, rows;
                FillStoredRows(whole, c.rules, t.copies);
                FillStoredRows(rows, c.rules, t.copies);
                std::vector<std::vector<uint8_t>> before;
                for (int i = 0; i < whole.GetRecordCount(); ++i)
                    before.push_back(BlobOf(whole, i));

                int stored = -1;
                ASSERT_TRUE(whole.CalculateRows(2, stat, units, grid, -1, stored));
                Record r;
                ASSERT_TRUE(rows.Populate(r));
                int expected = 0;
                for (int i = 0; i < rows.GetRecordCount(); ++i) {
                    if (!rows.GetRecord(i, r, false, nullptr))
                        continue;
                    ASSERT_TRUE(rows.RecordCalculate(r, 2, stat, units, grid, -1));
                    ASSERT_TRUE(rows.UpdateRecord(i, r, WriteUser, true));
                    ++expected;
                }
                const std::string what = std::string(c.rules[0]) + (grid ? " projected" : " geographic") + ", runs of "
                    + std::to_string(t.run) + (t.from == 0 ? " on two threads" : "") + ", "
                    + std::to_string(whole.GetRecordCount()) + " rows";
                EXPECT_EQ(stored, expected) << what;
                EXPECT_EQ(RowTexts(whole), RowTexts(rows)) << what;
                for (int i = 0; i < whole.GetRecordCount(); ++i) {
                    EXPECT_EQ(whole.slots[i].flags, rows.slots[i].flags) << what << " row " << i;
                    const std::vector<uint8_t> got = BlobOf(whole, i), want = BlobOf(rows, i);
                    const int cellsAt = Record::CellsOffset(got.data(), int(got.size()));
                    ASSERT_GT(cellsAt, 0);
                    EXPECT_EQ(whole.slots[i].cellsAt, cellsAt) << what << " row " << i;
                    const int wantAt = Record::CellsOffset(want.data(), int(want.size()));
                    EXPECT_EQ(std::vector<uint8_t>(got.begin() + cellsAt, got.end()),
                        std::vector<uint8_t>(want.begin() + wantAt, want.end()))
                        << what << " row " << i;
                    if (c.measuresOnly)
                        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + cellsAt),
                            std::vector<uint8_t>(before[size_t(i)].begin(), before[size_t(i)].begin() + cellsAt))
                            << what << " row " << i;
                    else
                        EXPECT_EQ(got, want) << what << " row " << i;
                }
            }
        }
    }
}
