#include "features/Expression.h"
#include "features/GeometryTestUtil.h"
#include "features/Table.h"
#include "foundation/DateTime.h"
#include "foundation/ListEntries.h"
#include "foundation/LogWriter.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Trees with an owner: Species (String), Height (Int), RVUSER (String);
// points along the x axis and one line.
class TableQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUser("alice");
        ASSERT_NE(table.AddField("Species", ValueString, 0, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(table.AddField("Height", ValueInt, 0, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(table.AddField("RVUSER", ValueString, 0, 0, 0, nullptr, false), nullptr);
        Add("Oak", 25, "alice", MakeGeometry(GeometryPoint, {{{0, 0}}}));
        Add("Ash", 12, "", MakeGeometry(GeometryPoint, {{{10, 0}}}));
        Add("oak tree", 30, "bob", MakeGeometry(GeometryPoint, {{{20, 0}}}));
        Add("Elm", 8, "ALICE", MakeGeometry(GeometryPoint, {{{30, 0}}}));
        Add("Oak", 18, "bob", MakeGeometry(GeometryLine, {{{0, 10}, {10, 10}}}));
    }

    void Add(const char* species, int height, const char* owner, const Geometry& g)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        r.SetText(0, species);
        r.SetText(1, std::to_string(height).c_str());
        r.SetText(2, owner);
        r.geometry.CopyFrom(g);
        ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    }

    // Indexes of the slots that carry the flag.
    std::string Flagged(int flag) const
    {
        std::string out;
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (table.slots[i].flags & flag)
                out += std::to_string(i);
        }
        return out;
    }

    std::string Column(int field)
    {
        std::string out;
        Record r;
        EXPECT_TRUE(table.Populate(r));
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            const char* t = table.GetRecord(i, r, true, nullptr) ? r.GetText(field) : "-";
            out += std::string(i ? "," : "") + (t ? t : "null");
        }
        return out;
    }

    // The cloud user the application answers; null for none.
    void SetUser(const char* user) { core.cloudUser = user ? user : ""; }

    RecordingCore core;
    Table table;
};

TEST_F(TableQueryTest, SelectExprCountsAndReplacesTheSelection)
{
    struct Case {
        const char* text;
        int count;
        const char* selected;
    } cases[] = {
        {"[Height] > 20", 2, "02"},
        {"[Species] = \"oak\" and [Height] > 20", 1, "0"},
        {"find([Species], \"oak\") > 0", 3, "024"},
        {"[Height] >", 0, ""}, // does not evaluate: nothing stays selected
        {"", 0, ""},
        {"[Height]", 0, ""}, // a Real result is never true
        {"[Missing] = 1", 0, ""},
    };
    for (const Case& c : cases) {
        // Start from a different selection every time.
        for (RecordSlot& slot : table.slots)
            slot.flags |= RecordSelected;
        int count = -1;
        EXPECT_TRUE(table.SelectExpr(c.text, count)) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(Flagged(RecordSelected), c.selected) << c.text;
    }
    // Deleted and filtered rows are never selected.
    ASSERT_TRUE(table.DeleteRecord(0, WriteLoad));
    table.slots[2].flags |= RecordFiltered;
    int count = -1;
    EXPECT_TRUE(table.SelectExpr("[Height] > 10", count));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(Flagged(RecordSelected), "14");
    table.busy = true;
    EXPECT_TRUE(table.SelectExpr("[Height] > 10", count));
    EXPECT_EQ(count, 0);
}

// Conditions on cells alone read only those cells: rows waiting for a cloud
// deletion stay out, cells a row was written without read as null, and a
// condition on the geometry still reads it.
TEST_F(TableQueryTest, SelectExprReadsWhatTheConditionNeeds)
{
    ASSERT_NE(table.AddField("RVACTION", ValueString, 0, 0, 0, nullptr, false), nullptr);
    Record r;
    ASSERT_TRUE(table.Populate(r));
    ASSERT_TRUE(table.GetRecord(1, r, true, nullptr));
    ASSERT_TRUE(r.SetText(3, "D"));
    ASSERT_TRUE(table.UpdateRecord(1, r, WriteLoad, false));
    struct Case {
        const char* text;
        int count;
        const char* selected;
    } cases[] = {
        {"[Height] > 10", 3, "024"},
        {"[RVACTION] = \"\"", 4, "0234"},
        {"[Species] = \"oak\" or [RVUSER] = \"alice\"", 3, "034"},
        {"posx(0) > 15", 2, "23"},
        {"length(0) > 5 and [Height] > 10", 1, "4"},
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_TRUE(table.SelectExpr(c.text, count)) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(Flagged(RecordSelected), c.selected) << c.text;
    }
}

TEST_F(TableQueryTest, SelectionCountAndExtent)
{
    BoundingBox box;
    box.minX = 5;
    EXPECT_FALSE(table.HasSelection());
    table.GetSelectionExtent(box);
    EXPECT_EQ(box.minX, 0);
    EXPECT_EQ(box.maxX, 0);

    int count = 0;
    ASSERT_TRUE(table.SelectExpr("[Height] > 15", count)); // rows 0, 2, 4
    table.slots[2].flags |= RecordChanged; // edited rows count as well
    EXPECT_TRUE(table.HasSelection());
    EXPECT_EQ(table.GetSelectedCount(), 3);
    table.GetSelectionExtent(box);
    EXPECT_DOUBLE_EQ(box.minX, 0);
    EXPECT_DOUBLE_EQ(box.minY, 0);
    EXPECT_DOUBLE_EQ(box.maxX, 20);
    EXPECT_DOUBLE_EQ(box.maxY, 10);

    // A selected row the filter hides stays out of the box.
    int shown = 0;
    ASSERT_TRUE(table.FilterExpr("[Height] <> 30", shown, 0));
    table.GetSelectionExtent(box);
    EXPECT_DOUBLE_EQ(box.minX, 0);
    EXPECT_DOUBLE_EQ(box.maxX, 10);
    EXPECT_DOUBLE_EQ(box.maxY, 10);
    ASSERT_TRUE(table.FilterExpr("", shown, 0));

    // A deleted row keeps its flag: it is a selection, but not counted.
    ASSERT_TRUE(table.DeleteRecord(4, WriteLoad));
    table.slots[0].flags &= uint16_t(~RecordSelected);
    table.slots[2].flags &= uint16_t(~RecordSelected);
    EXPECT_TRUE(table.HasSelection());
    EXPECT_EQ(table.GetSelectedCount(), 0);
    table.GetSelectionExtent(box);
    EXPECT_EQ(box.maxX, 0);
}

TEST_F(TableQueryTest, SelectByGeometryTolerancesAndModes)
{
    // Scale 1:1000 gives 1000 * 1016 / 360000 = 2.822 map units.
    Geometry point = MakeGeometry(GeometryPoint, {{{12.8, 0}}});
    EXPECT_TRUE(table.SelectByGeometry(point, 1000, false, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "1");
    EXPECT_NEAR(point.box.minX, 12.8 - 2.8222222, 1e-6);
    EXPECT_NEAR(point.box.maxY, 2.8222222, 1e-6);
    point = MakeGeometry(GeometryPoint, {{{12.9, 0}}});
    EXPECT_TRUE(table.SelectByGeometry(point, 1000, false, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "");
    // Degrees: the tolerance shrinks by the metres of a degree.
    point = MakeGeometry(GeometryPoint, {{{10.000025, 0}}});
    EXPECT_TRUE(table.SelectByGeometry(point, 1000, true, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "1");
    point = MakeGeometry(GeometryPoint, {{{10.00003, 0}}});
    EXPECT_TRUE(table.SelectByGeometry(point, 1000, true, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "");
    // Any point of a multi-point selection.
    point = MakeGeometry(GeometryPoint, {{{100, 100}, {30, 1}}});
    EXPECT_TRUE(table.SelectByGeometry(point, 1000, false, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "3");

    // Areas: replace, add, remove; inside against intersecting.
    Geometry left = Square(-1, -1, 12); // rows 0 and 1, and the line
    Geometry third = Square(19, -1, 2); // row 2
    Geometry strip = Square(-1, 9, 5); // half of the line
    EXPECT_TRUE(table.SelectByGeometry(left, 0, false, true, 0));
    EXPECT_EQ(Flagged(RecordSelected), "014");
    EXPECT_TRUE(table.SelectByGeometry(third, 0, false, true, 1));
    EXPECT_EQ(Flagged(RecordSelected), "0124");
    EXPECT_TRUE(table.SelectByGeometry(strip, 0, false, true, 2));
    EXPECT_EQ(Flagged(RecordSelected), "0124"); // the line is not inside the strip
    EXPECT_TRUE(table.SelectByGeometry(strip, 0, false, false, 2));
    EXPECT_EQ(Flagged(RecordSelected), "012");
    EXPECT_TRUE(table.SelectByGeometry(strip, 0, false, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "4");

    Geometry empty;
    EXPECT_FALSE(table.SelectByGeometry(empty, 1000, false, false, 0));
    EXPECT_EQ(Flagged(RecordSelected), "4");
}

TEST_F(TableQueryTest, SearchTextByWordsAndPhrase)
{
    auto search = [this](const char* query) {
        Array<KeyedText> results;
        EXPECT_TRUE(table.SearchText(query, results));
        Strings out;
        for (const KeyedText& r : results)
            out.push_back(std::to_string(r.key) + " " + r.text.GetText());
        return out;
    };
    EXPECT_EQ(search("OAK 30"), (Strings {"2 Species: oak tree - Height: 30"}));
    EXPECT_EQ(search("  tree\toak "), (Strings {"2 Species: oak tree - Species: oak tree"}));
    EXPECT_EQ(search("\"Oak\""), (Strings {"0 Species: Oak", "4 Species: Oak"}));
    EXPECT_EQ(search("\"ALICE\""), (Strings {"0 RVUSER: alice", "3 RVUSER: ALICE"}));
    EXPECT_EQ(search("1"), (Strings {"1 Height: 12", "4 Height: 18"}));
    EXPECT_EQ(search("").size(), 5u);
    EXPECT_EQ(search("pine"), Strings {});

    // Hidden and unsearchable fields are passed over; labels come from aliases.
    table.fields[2]->Hidden = 1;
    table.fields[1]->Searchable = 0;
    table.fields[0]->Alias.Set("Tree");
    EXPECT_EQ(search("bob"), Strings {});
    EXPECT_EQ(search("30"), Strings {});
    EXPECT_EQ(search("elm"), (Strings {"3 Tree: Elm"}));
}

TEST_F(TableQueryTest, RecordOwnership)
{
    struct Case {
        const char* user;
        int row;
        bool owner;
        const char* text;
    } cases[] = {
        {"alice", 0, true, "alice"},
        {"alice", 3, true, "ALICE"},
        {"alice", 2, false, "bob"},
        {"alice", 1, true, "?"}, // empty owner: everybody's
        {nullptr, 1, true, "?"},
        {nullptr, 0, false, "alice"},
    };
    for (const Case& c : cases) {
        SetUser(c.user);
        String owner("?");
        EXPECT_EQ(table.IsRecordOwner(c.row, owner), c.owner) << c.row;
        EXPECT_STREQ(owner.GetText(), c.text) << c.row;
    }
    String owner;
    EXPECT_FALSE(table.IsRecordOwner(9, owner));
    // RVOWNER wins over RVUSER.
    ASSERT_NE(table.AddField("RVOWNER", ValueString, 0, 0, 0, nullptr, false), nullptr);
    SetUser("bob");
    EXPECT_TRUE(table.IsRecordOwner(0, owner)); // no RVOWNER text yet
    Table plain;
    plain.AddField("Name", ValueString, 0, 0, 0, nullptr, false);
    EXPECT_TRUE(plain.IsRecordOwner(0, owner));
}

TEST_F(TableQueryTest, FilterByExpressionAndOwner)
{
    struct Case {
        const char* text;
        int mode;
        const char* user;
        int count;
        const char* filtered;
    } cases[] = {
        {nullptr, 4, "alice", 3, "24"},
        {nullptr, 4, nullptr, 1, "0234"},
        {"[Height] > 15", 0, "alice", 3, "13"},
        {"[Height] > 15", 4, "alice", 1, "1234"},
        {nullptr, 0, "alice", 5, ""},
        {"[Height] >", 0, "alice", 5, ""}, // an invalid text clears the filter
        {"[Height] >", 4, "Bob", 3, "03"},
    };
    for (const Case& c : cases) {
        SetUser(c.user);
        int count = -1;
        EXPECT_TRUE(table.FilterExpr(c.text, count, c.mode));
        EXPECT_EQ(count, c.count) << (c.text ? c.text : "none") << " " << c.mode;
        EXPECT_EQ(table.shownCount, c.count);
        EXPECT_EQ(Flagged(RecordFiltered), c.filtered) << (c.text ? c.text : "none") << " " << c.mode;
    }
    // A deleted row is neither counted nor filtered; without an expression
    // the count is every slot.
    ASSERT_TRUE(table.DeleteRecord(1, WriteLoad));
    int count = -1;
    EXPECT_TRUE(table.FilterExpr("[Height] > 0", count, 0));
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(table.FilterExpr("", count, 0));
    EXPECT_EQ(count, 5);
}

// On a large table the rows are judged in runs on two threads: every run
// length gives the flags and counts of the conditions evaluated row by row,
// also for rows that are deleted, filtered or whose condition fails.
TEST_F(TableQueryTest, SelectionAndFilterInRunsMatchRowByRow)
{
    const struct Keep {
        int from = Table::twoThreadQueryRows, run = Table::queryRunRows;
        ~Keep() { Table::twoThreadQueryRows = from, Table::queryRunRows = run; }
    } keep;
    const char* const species[] = {"Oak", "oak", "Ash", "Elm", "Birch tree"};
    for (int i = 0; i < 995; ++i)
        Add(species[i % 5], (i * 7) % 41, i % 3 ? "" : "bob", MakeGeometry(GeometryPoint, {{{double(i), 0}}}));
    for (int i = 6; i < table.GetRecordCount(); i += 13)
        ASSERT_TRUE(table.DeleteRecord(i, WriteLoad));
    // The repetition fails past the longest text on the tallest rows; the
    // last condition calls a function, so it stays on one thread.
    const char* const conditions[] = {"[Height] > 20 and [Species] = \"oak\"", "[Height] < 9 or [RVUSER] = \"BOB\"",
        "[Species] * ([Height] * 80) <> \"\"", "len([Species]) > 3 and [Height] > 30"};
    // Row by row: the rows GetRecord gives whose condition Evaluate finds
    // true, and those a filter shows (a condition that fails hides nothing).
    struct Rows {
        std::string isTrue, shown;
    };
    auto expected = [&](const char* text) {
        Rows out;
        Record r;
        EXPECT_TRUE(table.Populate(r));
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (!table.GetRecord(i, r, false, nullptr))
                continue;
            Expression e;
            e.geometry = &r.geometry;
            const bool ran = e.Evaluate(text, r.values) != nullptr;
            if (ran && e.IsTrue())
                out.isTrue += std::to_string(i) + " ";
            if (!ran || e.IsTrue())
                out.shown += std::to_string(i) + " ";
        }
        return out;
    };
    auto rowCount = [](const std::string& rows) { return int(std::count(rows.begin(), rows.end(), ' ')); };
    auto flagged = [&](int flag, bool set) {
        std::string out;
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (bool(table.slots[i].flags & flag) == set && !(table.slots[i].flags & RecordDeleted))
                out += std::to_string(i) + " ";
        }
        return out;
    };
    const struct {
        int from, run;
    } runs[] = {{INT_MAX, 2048}, {0, 1}, {0, 3}, {0, 64}, {0, 5000}};
    for (const char* selection : conditions) {
        ASSERT_TRUE(table.FilterExpr("", *std::make_unique<int>(), 0));
        const std::string selected = expected(selection).isTrue;
        for (const char* filter : conditions) {
            ASSERT_TRUE(table.FilterExpr("", *std::make_unique<int>(), 0));
            const Rows shown = expected(filter);
            for (const auto& r : runs) {
                Table::twoThreadQueryRows = r.from;
                Table::queryRunRows = r.run;
                const std::string what = std::string(selection) + " then " + filter + ", runs of "
                    + std::to_string(r.run) + (r.from == 0 ? " on two threads" : "");
                ASSERT_TRUE(table.FilterExpr("", *std::make_unique<int>(), 0));
                int count = -1;
                ASSERT_TRUE(table.SelectExpr(selection, count)) << what;
                EXPECT_EQ(flagged(RecordSelected, true), selected) << what;
                EXPECT_EQ(count, rowCount(selected)) << what;
                ASSERT_TRUE(table.FilterExpr(filter, count, 0)) << what;
                EXPECT_EQ(flagged(RecordFiltered, false), shown.shown) << what;
                EXPECT_EQ(count, rowCount(shown.isTrue)) << what;
                EXPECT_EQ(table.shownCount, rowCount(shown.shown)) << what;
                // A selection made under the filter leaves the hidden rows out.
                ASSERT_TRUE(table.SelectExpr(selection, count)) << what;
                std::string both;
                for (int i = 0; i < table.GetRecordCount(); ++i) {
                    const std::string row = " " + std::to_string(i) + " ";
                    if ((" " + selected).find(row) != std::string::npos && (" " + shown.shown).find(row) != std::string::npos)
                        both += row.substr(1);
                }
                EXPECT_EQ(flagged(RecordSelected, true), both) << what;
            }
        }
    }
}

// The cell readers start where a row's geometry ends: a row rewritten with
// a geometry of another size, also within its old length, reads its new
// cells.
TEST_F(TableQueryTest, CellsAreReadPastAGeometryThatChangedItsSize)
{
    Record r;
    ASSERT_TRUE(table.Populate(r));
    ASSERT_TRUE(table.GetRecord(2, r, true, nullptr));
    const int oldLength = table.slots[2].blobLength;
    r.SetText(1, "7");
    r.geometry.CopyFrom(MakeGeometry(GeometryLine, {{{20, 0}, {21, 0}}}));
    // The longer geometry takes the place of the species' last letters, in
    // the table's own precision.
    r.precision = table.precision;
    r.geometry.UpdateBox();
    std::string species = "Lime tree";
    bool fits = false;
    while (!species.empty() && !fits) {
        species.pop_back();
        r.SetText(0, species.c_str());
        fits = r.Encode() && r.blob.GetCount() == oldLength;
    }
    ASSERT_TRUE(fits);
    const Geometry line = MakeGeometry(GeometryLine, {{{20, 0}, {21, 0}}});
    struct Case {
        const char* what;
        bool withLine; // else no geometry
        bool inPlace; // rewritten within the old bytes
    };
    const Case cases[] = {
        {"a longer geometry in the old length", true, true},
        {"no geometry", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.withLine)
            r.geometry.CopyFrom(line);
        else
            r.geometry.Init(GeometryNone);
        ASSERT_TRUE(table.UpdateRecord(2, r, WriteLoad, false));
        EXPECT_EQ(table.slots[2].blobLength == oldLength, c.inPlace);
        int count = -1;
        EXPECT_TRUE(table.SelectExpr("[Height] = 7", count));
        EXPECT_EQ(Flagged(RecordSelected), "2");
        EXPECT_TRUE(table.SelectExpr(("[Species] = \"" + species + "\" and [RVUSER] = \"bob\"").c_str(), count));
        EXPECT_EQ(Flagged(RecordSelected), "2");
        EXPECT_TRUE(table.FilterExpr("[Height] < 10 and [Species] <> \"Elm\"", count, 0));
        EXPECT_EQ(count, 1);
        EXPECT_EQ(Flagged(RecordFiltered), "0134");
    }
}

TEST_F(TableQueryTest, CalculateFieldWritesChangedRowsOnly)
{
    ASSERT_NE(table.AddField("Double", ValueInt, 0, 0, 0, nullptr, false), nullptr);
    table.fields[3]->Calculate.Set("[Height] * 2");

    EXPECT_EQ(table.CalculateField(0, "[Species] + \"s\"", false, 0), 5);
    EXPECT_EQ(Column(0), "Oaks,Ashs,oak trees,Elms,Oaks");
    EXPECT_EQ(Flagged(RecordChanged), "01234");
    for (RecordSlot& slot : table.slots)
        slot.flags = 0;
    // Equal ignoring case counts as unchanged.
    EXPECT_EQ(table.CalculateField(0, "upper([Species])", false, 0), 0);
    EXPECT_EQ(table.CalculateField(0, "if([Height] > 20, upper([Species]), [Species] + \"\")", false, 0), 0);
    EXPECT_EQ(Flagged(RecordChanged), "");

    // Selected rows only; dependents follow the changed field.
    int count = 0;
    ASSERT_TRUE(table.SelectExpr("[Height] < 15", count));
    // Truncated into the Int field, so nothing changes.
    EXPECT_EQ(table.CalculateField(1, "[Height] + 0.9", true, 0), 0);
    EXPECT_EQ(Column(1), "25,12,30,8,18");
    EXPECT_EQ(table.CalculateField(1, "[Height] + 1", true, 0), 2);
    EXPECT_EQ(Column(1), "25,13,30,9,18");
    EXPECT_EQ(Column(3), "null,26,null,18,null");
    EXPECT_EQ(Flagged(RecordChanged), "13");

    // Owner mode: rows of other users are left alone.
    SetUser("alice");
    EXPECT_EQ(table.CalculateField(1, "[Height] + 100", false, 2), 3);
    EXPECT_EQ(Column(1), "125,113,30,109,18");
    SetUser(nullptr);
    EXPECT_EQ(table.CalculateField(1, "[Height] + 100", false, 3), 1); // only the unowned row
    EXPECT_EQ(table.CalculateField(1, "[Height] + 100", false, 1), 5);
}

TEST_F(TableQueryTest, CalculateFieldComparesRealsByTheirTextForm)
{
    ASSERT_NE(table.AddField("Fine", ValueReal, 0, 12, 0, nullptr, false), nullptr);
    struct Case {
        const char* text;
        int changed;
    } cases[] = {
        {"1.5", 5},
        {"1.5 + 1e-13", 0}, // beyond 12 significant digits
        {"[Fine] + 1e-9", 5},
        {"[Fine] * 1", 0},
        {"null()", 5},
        {"null()", 0},
        {"\"\"", 0}, // the empty text is the null as well
        {"\"2\"", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.CalculateField(3, c.text, false, 0), c.changed) << c.text;
    EXPECT_EQ(Column(3), "2,2,2,2,2");
}

// A value the field cannot keep leaves the record as it was and is counted:
// past the width at the decimals, past an Int's 32 bits, or not a number.
TEST_F(TableQueryTest, CalculateFieldCountsValuesTheFieldCannotKeep)
{
    ASSERT_NE(table.AddField("Tall", ValueReal, 14, 3, 0, nullptr, false), nullptr);
    ASSERT_EQ(table.CalculateField(3, "[Height] * 100", false, 0), 5);
    struct Case {
        int field;
        const char* text;
        int changed, refused;
    } cases[] = {
        {3, "1e16", 0, 5},
        {3, "[Height] * 1e9", 1, 4}, // 8e9 fits, 1.2e10 and up do not
        {3, "9999999999.999", 5, 0},
        {3, "-999999999.999", 5, 0},
        {3, "-9999999999.999", 0, 5},
        {1, "36007000100", 0, 5},
        {1, "2147483647", 0, 5}, // Height has the default width of 8
        {1, "-9999999", 5, 0},
        {1, "[Species] * 2", 0, 5},
        {1, "[Species]", 0, 5},
    };
    for (const Case& c : cases) {
        int refused = -1;
        EXPECT_EQ(table.CalculateField(c.field, c.text, false, 0, &refused), c.changed) << c.text;
        EXPECT_EQ(refused, c.refused) << c.text;
    }
    EXPECT_EQ(Column(1), "-9999999,-9999999,-9999999,-9999999,-9999999");
    EXPECT_EQ(Column(3), "-999999999.999,-999999999.999,-999999999.999,-999999999.999,-999999999.999");
}

// A calculated dependent its field cannot keep stays as it was and is
// counted, by field, for each row written; its own dependents follow from
// what it kept. A row whose calculated field is refused writes nothing and
// tells of no dependent.
TEST(TableCalculateDependents, RefusalsAreCountedByFieldForRowsWritten)
{
    RecordingCore core;
    enum { A, Dep, Nest };
    struct Case {
        const char* text;
        int changed, refused;
        std::vector<int> dependents; // by field
        std::vector<double> a, dep, nest; // each row after
    } cases[] = {
        // 0.1, 5, 12: every dependent fits.
        {"[A] / 10", 3, 0, {0, 0, 0}, {0.1, 5, 12}, {1, 50, 120}, {2, 100, 240}},
        // 1000.0 and 2400.0 pass Dep's 5 places; Nest follows the kept 7.5.
        {"[A] * 2", 3, 0, {0, 2, 0}, {2, 100, 240}, {20, 7.5, 7.5}, {40, 15, 15}},
        // Dep 500 and 990 fit, Nest's 1000 and 1980 pass its 3 places.
        {"[A] + 49", 3, 0, {0, 1, 2}, {50, 99, 169}, {500, 990, 7.5}, {7, 7, 15}},
        // A's own 12 places refuse 1e10 and more: nothing written.
        {"[A] * 1e10", 0, 3, {0, 0, 0}, {1, 50, 120}, {7.5, 7.5, 7.5}, {7, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Table table;
        ASSERT_NE(table.AddField("A", ValueReal, 12, 3, 0, nullptr, false), nullptr);
        Field* dep = table.AddField("Dep", ValueReal, 5, 1, 0, nullptr, false);
        Field* nest = table.AddField("Nest", ValueInt, 3, 0, 0, nullptr, false);
        ASSERT_TRUE(dep && nest);
        dep->Calculate.Set("[A] * 10");
        nest->Calculate.Set("[Dep] * 2");
        for (const char* a : {"1", "50", "120"}) {
            Record r;
            ASSERT_TRUE(table.Populate(r));
            r.SetText(A, a);
            r.SetText(Dep, "7.5");
            r.SetText(Nest, "7");
            r.geometry.CopyFrom(MakeGeometry(GeometryPoint, {{{1, 2}}}));
            ASSERT_TRUE(table.AddRecord(r, WriteLoad));
        }
        int refused = -1;
        std::vector<int> dependents;
        EXPECT_EQ(table.CalculateField(A, c.text, false, 0, &refused, &dependents), c.changed);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(dependents, c.dependents);
        for (int i = 0; i < 3; ++i) {
            Record r;
            ASSERT_TRUE(table.Populate(r));
            ASSERT_TRUE(table.GetRecord(i, r, true, nullptr));
            EXPECT_DOUBLE_EQ(r.values[A].GetReal(), c.a[size_t(i)]) << i;
            EXPECT_DOUBLE_EQ(r.values[Dep].GetReal(), c.dep[size_t(i)]) << i;
            EXPECT_DOUBLE_EQ(r.values[Nest].GetReal(), c.nest[size_t(i)]) << i;
        }
    }
}

TEST_F(TableQueryTest, CalculateFieldRejectsBadInput)
{
    const std::string before = Column(1);
    EXPECT_EQ(table.CalculateField(1, "[Height] +", false, 0), 0);
    EXPECT_EQ(table.CalculateField(1, "", false, 0), 0);
    EXPECT_EQ(table.CalculateField(1, nullptr, false, 0), 0);
    EXPECT_EQ(table.CalculateField(7, "1", false, 0), 0);
    EXPECT_EQ(table.CalculateField(-1, "1", false, 0), 0);
    EXPECT_EQ(Column(1), before);
    // Only rows whose own values make it fail are skipped.
    // "oak tree" repeated 3000 times is beyond the text limit; the others
    // (7500 letters at most) fit a field of the widest width.
    ASSERT_TRUE(table.ModifyField(0, nullptr, ValueString, 8192, 0));
    EXPECT_EQ(table.CalculateField(0, "[Species] * [Height] * 100", false, 0), 4);
    EXPECT_EQ(Column(1), before);
}

TEST_F(TableQueryTest, CalculateDateAndTimeFieldsFromText)
{
    const int order = DateOrder();
    SetDateOrder(0);
    ASSERT_NE(table.AddField("Seen", ValueTime, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Day", ValueDate, 0, 0, 0, nullptr, false), nullptr);
    EXPECT_EQ(table.CalculateField(3, "\"2024-01-31 12:00\"", false, 0), 5);
    EXPECT_EQ(table.CalculateField(4, "days(\"2024-02-01\") + 86400", false, 0), 5);
    Record r;
    ASSERT_TRUE(table.Populate(r));
    ASSERT_TRUE(table.GetRecord(2, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.values[3].real, MakeTime(2024, 1, 31, 12, 0, 0));
    EXPECT_DOUBLE_EQ(r.values[4].real, MakeTime(2024, 2, 2, 0, 0, 0));

    // A text that is no date leaves every row as it was and is counted, not
    // stored as a default date; an empty text empties the cells, a number
    // is seconds. Seconds: python's datetime, Unix seconds + 62167046400.
    const struct {
        const char* text;
        int changed;
        int refused;
        double stored;
    } cases[] = {
        {"\"abc\"", 0, 5, MakeTime(2024, 1, 31, 12, 0, 0)},
        {"\"2026-02-30\"", 0, 5, MakeTime(2024, 1, 31, 12, 0, 0)},
        {"\"2026-12-30 10:20:30\"", 5, 0, 63965672430.0},
        {"\"20261230\"", 5, 0, 63965635200.0}, // the compact date
        {"\"604800\"", 5, 0, 604800.0}, // no date: seconds
        {"\"63523872000\"", 5, 0, 63523872000.0},
        {"\"\"", 5, 0, NoTime},
    };
    for (const auto& c : cases) {
        int refused = 0;
        EXPECT_EQ(table.CalculateField(3, c.text, false, 0, &refused), c.changed) << c.text;
        EXPECT_EQ(refused, c.refused) << c.text;
        ASSERT_TRUE(table.GetRecord(2, r, false, nullptr));
        EXPECT_DOUBLE_EQ(r.values[3].real, c.stored) << c.text;
    }
    SetDateOrder(order);
}

// What a calculation stores at the edges of its field, read back from the
// row. Each case runs on a row of its own, once as it stands and once with
// a field whose rule follows every other (the row then read and written
// whole); both must store the same value.
TEST(TableCalculateEdges, StoresTheValueTheFieldKeeps)
{
    RecordingCore core;
    enum { Name, Height, Money, Fine, Big };
    struct Case {
        int field;
        const char* text;
        const char* stored; // a real as the double's shortest digits
        int refused;
    } cases[] = {
        // A real is kept as a whole number of its last decimal, rounded
        // half away from zero from the double scaled: python's
        // repr(math.trunc(x * 10**d + math.copysign(0.5, x)) * (1 / 10**d)),
        // x the double the expression gives (2.675 * 100 is
        // 267.49999999999997, which the half lifts to 268).
        {Money, "0.125", "0.13", 0},
        {Money, "0.375", "0.38", 0},
        {Money, "2.675", "2.68", 0},
        {Money, "1.005", "1.0", 0},
        {Money, "0.1 + 0.2", "0.3", 0},
        // Money is 8 wide at 2 decimals: len("%.2f" % x) <= 8 in python.
        {Money, "99999.99", "99999.99", 0},
        {Money, "99999.994", "99999.99", 0},
        {Money, "99999.996", "12.5", 1}, // "100000.00"
        // "%.2f" % 99999.995 is 99999.99, but the half away from zero
        // above keeps 100000.0, nine places.
        {Money, "99999.995", "12.5", 1},
        {Money, "99999.985", "99999.99", 0},
        // Literals read as python's float(): 4.35e-1 is 0.435, kept 0.44.
        {Money, "4.35e-1", "0.44", 0},
        {Money, "-9999.99", "-9999.99", 0},
        {Money, "-9999.994", "-9999.99", 0},
        {Money, "-10000", "12.5", 1},
        // Zero comes back without its sign (python's repr gives 0.0).
        {Money, "-0.004", "0.0", 0},
        {Money, "0 * -1", "0.0", 0},
        {Fine, "1 / 3", "0.333", 0},
        {Fine, "-2 / 3", "-0.667", 0},
        {Fine, "0.0005", "0.001", 0},
        {Fine, "-0.0005", "-0.001", 0},
        {Fine, "-0.0004", "0.0", 0},
        {Fine, "1e308 * 10", "0.25", 1}, // no number
        // Big is 30 wide: len("%.2f" % Decimal(repr(x))) in python, the
        // double's shortest digits padded; past 2**50 / 100 the double is
        // kept as it is.
        {Big, "4503599627370496 * 68719476736", "3.094850098213451e+26", 0}, // 2**88
        {Big, "4503599627370496 * 1099511627776", "0.0", 1},              // 2**92
        {Big, "123456789012.345", "123456789012.35", 0},
        {Big, "-4503599627370497", "-4503599627370497", 0}, // 2**52 + 1
        // repr(float('1e26')); ten times over from 1 gives 9.999999999999999e+25.
        {Big, "1e26", "1e+26", 0},
        {Big, "-1E+26 / 10", "-1e+25", 0},
        {Big, "-1E+26", "0.0", 1}, // 31 places with its sign
        {Big, "1e400", "0.0", 1}, // float('1e400') is inf
        {Fine, "1e-400", "0.0", 0},
        // Height is an Int 8 wide: truncated as python's int(Decimal(x)).
        {Height, "2.9", "2", 0},
        {Height, "-2.9", "-2", 0},
        {Height, "99999999", "99999999", 0},
        {Height, "100000000", "25", 1},
        {Height, "-9999999", "-9999999", 0},
        {Height, "-10000000", "25", 1},
        {Height, "2147483648", "25", 1},
        // Name is 6 wide: six letters of two bytes each.
        {Name, "\"\xc3\x85\xc3\x84\xc3\x96\xc3\xa5\xc3\xa4\xc3\xb6\"", "\xc3\x85\xc3\x84\xc3\x96\xc3\xa5\xc3\xa4\xc3\xb6", 0},
        {Name, "\"\xe2\x82\xac\" + [Height]", "\xe2\x82\xac" "25", 0},
        // Past six letters the cell keeps its text, as a number past its
        // width keeps its value.
        {Name, "\"Birchwood\"", "Oak", 1},
        {Name, "\"\xc3\x85\xc3\x84\xc3\x96\xc3\xa5\xc3\xa4\xc3\xb6\xc3\x85\"", "Oak", 1},
        {Name, "[Height] * 100000", "Oak", 1}, // "2500000"
    };
    for (const bool whole : {false, true}) {
        for (const Case& c : cases) {
            const std::string what = std::string(c.text) + (whole ? " (whole row)" : "");
            Table table;
            ASSERT_NE(table.AddField("Name", ValueString, 6, 0, 0, nullptr, false), nullptr);
            ASSERT_NE(table.AddField("Height", ValueInt, 0, 0, 0, nullptr, false), nullptr);
            ASSERT_NE(table.AddField("Money", ValueReal, 8, 2, 0, nullptr, false), nullptr);
            ASSERT_NE(table.AddField("Fine", ValueReal, 0, 3, 0, nullptr, false), nullptr);
            ASSERT_NE(table.AddField("Big", ValueReal, 30, 2, 0, nullptr, false), nullptr);
            if (whole) {
                Field* echo = table.AddField("Echo", ValueString, 0, 0, 0, nullptr, false);
                ASSERT_NE(echo, nullptr);
                echo->Calculate.Set("[Name] + [Height] + [Money] + [Fine] + [Big]");
            }
            Record r;
            ASSERT_TRUE(table.Populate(r));
            r.SetText(Name, "Oak");
            r.SetText(Height, "25");
            r.SetText(Money, "12.5");
            r.SetText(Fine, "0.25");
            r.SetText(Big, "0");
            r.geometry.CopyFrom(MakeGeometry(GeometryPoint, {{{1, 2}}}));
            ASSERT_TRUE(table.AddRecord(r, WriteLoad));
            int refused = -1;
            const int changed = table.CalculateField(c.field, c.text, false, 0, &refused);
            EXPECT_EQ(refused, c.refused) << what;
            EXPECT_EQ(changed, 1 - c.refused) << what;
            ASSERT_TRUE(table.GetRecord(0, r, true, nullptr));
            const Property& cell = r.values[c.field];
            if (cell.GetKind() == ValueKind::Real) {
                const double expected = std::strtod(c.stored, nullptr);
                EXPECT_EQ(cell.real, expected) << what;
                EXPECT_EQ(std::signbit(cell.real), std::signbit(expected)) << what;
            } else {
                const char* t = r.GetText(c.field);
                EXPECT_STREQ(t ? t : "null", c.stored) << what;
            }
            // The other cells and the point stay as they were.
            EXPECT_EQ(r.geometry.GetPointCount(), 1) << what;
            EXPECT_EQ(r.geometry.box.minX, 1.0) << what;
            EXPECT_STREQ(r.GetText(c.field == Name ? Height : Name), c.field == Name ? "25" : "Oak") << what;
        }
    }
}

// A row stored with only some of its cells (as a reader of sparse
// features writes it) takes the calculated cell and keeps the others.
TEST(TableCalculateEdges, SparseRowKeepsItsOtherCells)
{
    RecordingCore core;
    Table table;
    ASSERT_NE(table.AddField("Name", ValueString, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Height", ValueInt, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Girth", ValueReal, 0, 2, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Note", ValueString, 0, 0, 0, nullptr, false), nullptr);
    Record r;
    ASSERT_TRUE(table.Populate(r));
    r.SetText(0, "Birch");
    r.SetText(2, "0.75");
    std::vector<int> kept = { 0, 2 };
    r.onlyCells = &kept;
    r.geometry.CopyFrom(MakeGeometry(GeometryLine, {{{0, 0}, {3, 4}}}));
    ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    r.onlyCells = nullptr;
    EXPECT_EQ(table.CalculateField(3, "[Name] + \" \" + [Girth] * 2", false, 0), 1);
    ASSERT_TRUE(table.Populate(r));
    ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
    EXPECT_STREQ(r.GetText(0), "Birch");
    EXPECT_EQ(r.values[1].integer, NoIntValue);
    EXPECT_EQ(r.values[2].real, 0.75);
    EXPECT_STREQ(r.GetText(3), "Birch 1.5");
    ASSERT_EQ(r.geometry.GetPointCount(), 2);
    EXPECT_EQ(r.geometry.parts[0][1].y, 4.0);
}

} // namespace
