#include "coords/Grid.h"
#include "features/GeometryTestUtil.h"
#include "features/Table.h"
#include "support/PendingDeletion.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A table of trees: Name (String), Height (Int), Girth (Real, 2 decimals).
class TableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(table.AddField("Name", ValueString, 0, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(table.AddField("Height", ValueInt, 0, 0, 0, nullptr, false), nullptr);
        ASSERT_NE(table.AddField("Girth", ValueReal, 0, 2, 0, nullptr, false), nullptr);
    }

    // Appends a row in the given mode; the geometry is a point.
    void Add(const char* name, int height, double girth, int mode = WriteLoad, double x = 0, double y = 0)
    {
        Record r;
        ASSERT_TRUE(table.Populate(r));
        for (int i = 0; i < r.GetCount(); ++i)
            SetCellNull(r.values[i]);
        SetByName(r, "Name", name);
        SetByName(r, "Height", std::to_string(height).c_str());
        SetByName(r, "Girth", std::to_string(girth).c_str());
        r.geometry = MakeGeometry(GeometryPoint, {{{x, y}}});
        r.recordNumber = table.GetRecordCount() + 1;
        ASSERT_TRUE(table.AddRecord(r, mode));
    }

    static void SetByName(Record& r, const char* field, const char* text)
    {
        int i = r.FindValue(field);
        if (i >= 0)
            r.SetText(i, text);
    }

    // Every row as "name/height/girth" through the current field list.
    std::vector<std::string> Rows(bool hidden = true)
    {
        std::vector<std::string> out;
        Record r;
        EXPECT_TRUE(table.Populate(r));
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (!table.GetRecord(i, r, hidden, nullptr)) {
                out.push_back("-");
                continue;
            }
            std::string row;
            for (int k = 0; k < r.GetCount(); ++k) {
                const char* t = r.GetText(k);
                row += std::string(k ? "/" : "") + (t ? t : "null");
            }
            out.push_back(row);
        }
        return out;
    }

    Table table;
};

using Strings = std::vector<std::string>;

TEST_F(TableTest, AddFieldNamesTypesAndWidths)
{
    Table t;
    EXPECT_STREQ(t.AddField(nullptr, ValueInt, 0, 0, 0, nullptr, false)->Name.GetText(), "Field");
    EXPECT_STREQ(t.AddField("", ValueInt, 0, 0, 0, nullptr, false)->Name.GetText(), "Field2");
    EXPECT_STREQ(t.AddField(nullptr, ValueInt, 0, 0, 0, nullptr, false)->Name.GetText(), "Field3");
    // The clash test ignores case, and FIELD3 clashes too.
    EXPECT_STREQ(t.AddField("FIELD2", ValueInt, 0, 0, 0, nullptr, false)->Name.GetText(), "FIELD4");
    // An alias clashes like a name (set on a field added earlier, the table
    // is told).
    t.fields[0]->Alias.Set("Height");
    t.FieldNamesChanged();
    EXPECT_STREQ(t.AddField("height", ValueInt, 0, 0, 0, nullptr, false)->Name.GetText(), "height2");
    EXPECT_FALSE(t.fieldsChanged);
    t.AddField("Edited", ValueInt, 0, 0, WriteUser, nullptr, false);
    EXPECT_TRUE(t.fieldsChanged);

    struct Case {
        int type, width, decimals;
        int wantType, wantWidth, wantDecimals;
    };
    const Case cases[] = {
        {2, 0, 0, ValueInt, 8, 0}, {25, 0, 0, ValueInt, 8, 0}, {ValueReal, 0, 20, ValueReal, 16, 18},
        {ValueReal, 5, -3, ValueReal, 5, 0}, {ValueBool, 0, 4, ValueBool, 1, 0}, {ValueTime, -1, 0, ValueTime, 16, 0},
        {ValueDate, 0, 0, ValueDate, 8, 0}, {ValueString, 0, 0, ValueString, 32, 0},
        {ValueDocument, 0, 0, ValueDocument, 32, 0}, {ValueString, 9000, 0, ValueString, 8192, 0},
    };
    for (const Case& c : cases) {
        Field* f = t.AddField("Typed", c.type, c.width, c.decimals, 0, "Inc", true);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Type, c.wantType) << c.type;
        EXPECT_EQ(f->Width, c.wantWidth) << c.type;
        EXPECT_EQ(f->Decimals, c.wantDecimals) << c.type;
        EXPECT_STREQ(f->Default.GetText(), "Inc");
        EXPECT_EQ(f->Hidden, 1);
    }

    // A clashing name too long to number is refused, never looped on.
    std::string longName(63, 'x');
    ASSERT_NE(t.AddField(longName.c_str(), ValueInt, 0, 0, 0, nullptr, false), nullptr);
    int before = t.GetFieldCount();
    EXPECT_EQ(t.AddField(longName.c_str(), ValueInt, 0, 0, 0, nullptr, false), nullptr);
    EXPECT_EQ(t.GetFieldCount(), before);
    EXPECT_EQ(t.FindField(nullptr), -1);
    EXPECT_EQ(t.FindField("HEIGHT"), 0); // by alias
}

TEST(TableFields, LookupFollowsEveryChangeOfTheFieldList)
{
    Table t;
    t.AddField("Name", ValueString, 0, 0, 0, nullptr, false);
    t.AddField("\xc3\xa1rv\xc3\xadz", ValueString, 0, 0, 0, nullptr, false); // "árvíz"
    t.AddField("Height", ValueReal, 0, 0, 0, nullptr, false)->Alias.Set("Magass\xc3\xa1g");
    struct Case {
        const char* name;
        int index;
    } cases[] = {
        { "NAME", 0 },
        { "\xc3\x81RV\xc3\x8dZ", 1 },
        { "height", 2 },
        { "MAGASS\xc3\x81G", 2 },
        { "Heigh", -1 },
        { "", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.FindField(c.name), c.index) << c.name;

    ASSERT_TRUE(t.MoveField(2, 0, 0));
    EXPECT_EQ(t.FindField("height"), 0);
    EXPECT_EQ(t.FindField("name"), 1);
    ASSERT_TRUE(t.ModifyField(1, "Label", ValueString, 0, 0));
    EXPECT_EQ(t.FindField("name"), -1);
    EXPECT_EQ(t.FindField("label"), 1);
    ASSERT_TRUE(t.DeleteField(0));
    EXPECT_EQ(t.FindField("label"), 0);
    EXPECT_EQ(t.FindField("MAGASS\xc3\x81G"), -1);
    // An alias set later counts, and a new name clashing with it is numbered.
    t.fields[0]->Alias.Set("Other");
    t.FieldNamesChanged();
    t.AddField("Other", ValueInt, 0, 0, 0, nullptr, false);
    EXPECT_EQ(t.FindField("Other2"), 2);
    EXPECT_EQ(t.FindField("other"), 0);
    // A rename behind the table's back is caught on the hit.
    t.fields[1]->Name.Set("Renamed");
    EXPECT_EQ(t.FindField("\xc3\xa1rv\xc3\xadz"), -1);
    EXPECT_EQ(t.FindField("renamed"), 1);
    t.FreeFields();
    EXPECT_EQ(t.FindField("renamed"), -1);
}

TEST(TableFields, ManyNamesFillInLinearTime)
{
    // Each name looked up, then added, as a file with that many property
    // names does: once a quadratic search of minutes.
    Table t;
    const int count = 100000;
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i);
        ASSERT_EQ(t.FindField(name.c_str()), -1);
        ASSERT_NE(t.AddField(name.c_str(), ValueString, 0, 0, 0, nullptr, false), nullptr);
    }
    EXPECT_EQ(t.FindField("P99999"), count - 1);
    EXPECT_EQ(t.FindField("p0"), 0);

    // Two names of one hash in the lookup's present form stay apart.
    Table pair;
    pair.AddField("rugpxs", ValueString, 0, 0, 0, nullptr, false);
    pair.AddField("oqtusm", ValueString, 0, 0, 0, nullptr, false);
    EXPECT_EQ(pair.FindField("OQTUSM"), 1);
    EXPECT_EQ(pair.FindField("Rugpxs"), 0);
    EXPECT_EQ(pair.FindField("rugpxt"), -1);
}

TEST_F(TableTest, ModifyFieldConvertsEveryRow)
{
    Add("oak", 7, 1.25);
    Add("ash", -3, 0.5);
    ASSERT_TRUE(table.ModifyField(1, nullptr, ValueString, 0, 0));
    EXPECT_EQ(table.fields[1]->Type, ValueString);
    EXPECT_EQ(table.fields[1]->Width, 1);
    EXPECT_TRUE(table.fieldsChanged);
    EXPECT_EQ(Rows(), Strings({"oak/7/1.25", "ash/-3/0.5"}));

    // Real decimals: the values are rewritten at the new precision.
    ASSERT_TRUE(table.ModifyField(2, nullptr, ValueReal, 10000, 0));
    EXPECT_EQ(table.fields[2]->Width, 8192);
    EXPECT_EQ(table.fields[2]->Decimals, 0);
    EXPECT_EQ(Rows(), Strings({"oak/7/1", "ash/-3/1"}));

    // Renaming numbers a clashing name up; the field's own name is no clash.
    ASSERT_TRUE(table.ModifyField(0, "girth", ValueString, 10, 0));
    EXPECT_STREQ(table.fields[0]->Name.GetText(), "girth2");
    ASSERT_TRUE(table.ModifyField(0, "GIRTH2", ValueString, 10, 0));
    EXPECT_STREQ(table.fields[0]->Name.GetText(), "GIRTH2");
    EXPECT_FALSE(table.ModifyField(3, nullptr, ValueInt, 1, 0));
    EXPECT_FALSE(table.ModifyField(-1, nullptr, ValueInt, 1, 0));
}

// A retype counts the records whose value the new type, width and decimals
// could not keep; rounding to fewer decimals is no misfit. Names hold a
// number past 32 bits, a number, a text and nothing.
TEST_F(TableTest, RetypeCountsTheValuesItCouldNotKeep)
{
    Add("36007000100", 7, 1234567.25);
    Add("42", -3, 0.125);
    Add("oak", 12, -99.5);
    Add("", 100, 0);
    // Formats to 99999.99 ("%.2f" in python), but kept at 2 decimals rounded
    // half away from zero from the scaled double it is 100000.00.
    Add("99999.995", 1, 0);
    struct Case {
        int field, type, width, decimals, misfits;
    } cases[] = {
        {0, ValueInt, 11, 0, 2}, // 36007000100 past 32 bits, "oak" no number
        {0, ValueReal, 12, 0, 1}, // only "oak"
        {0, ValueReal, 10, 0, 2}, // and 36007000100 wider than 10
        {0, ValueReal, 8, 2, 3}, // and 99999.995, nine places as kept
        {0, ValueReal, 9, 2, 2},
        {1, ValueInt, 2, 0, 1}, // 100
        {1, ValueInt, 3, 0, 0},
        {2, ValueReal, 10, 2, 0}, // 0.125 rounds
        {2, ValueReal, 9, 2, 1}, // 1234567.25
        {2, ValueInt, 8, 0, 0},
        {2, ValueInt, 6, 0, 1},
        {2, ValueString, 2, 0, 0}, // texts are not numbers' business
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.CountRetypeMisfits(c.field, c.type, c.width, c.decimals), c.misfits)
            << c.field << " " << c.type << " " << c.width << "." << c.decimals;
    EXPECT_EQ(table.CountRetypeMisfits(3, ValueInt, 8, 0), 0);
}

TEST_F(TableTest, FailedFieldOperationsLeaveTheTableAsItWas)
{
    Add("oak", 7, 1.25);
    Add("ash", 3, 0.5);
    Add("elm", 9, 2.0);
    // The last row is damaged: its end marker is gone.
    RecordSlot& bad = table.slots[2];
    bad.blobLength -= 2;
    const Strings before = {"oak/7/1.25", "ash/3/0.5", "-"};
    ASSERT_EQ(Rows(), before);

    EXPECT_FALSE(table.ModifyField(1, "Size", ValueReal, 8, 1));
    EXPECT_STREQ(table.fields[1]->Name.GetText(), "Height");
    EXPECT_EQ(table.fields[1]->Type, ValueInt);
    EXPECT_FALSE(table.DeleteField(0));
    EXPECT_EQ(table.GetFieldCount(), 3);
    EXPECT_FALSE(table.MoveField(0, 2, WriteUser));
    EXPECT_STREQ(table.fields[0]->Name.GetText(), "Name");
    EXPECT_EQ(table.slots[0].flags, 0);
    EXPECT_EQ(Rows(), before);

    // A name that cannot be made free fails before anything changes.
    std::string longName(63, 'y');
    ASSERT_TRUE(table.ModifyField(2, longName.c_str(), ValueReal, 8, 2));
    EXPECT_FALSE(table.ModifyField(0, longName.c_str(), ValueInt, 8, 0));
    EXPECT_STREQ(table.fields[0]->Name.GetText(), "Name");
    EXPECT_EQ(table.fields[0]->Type, ValueString);
}

TEST_F(TableTest, DeleteFieldThenAddFieldKeepsRowsReadable)
{
    Add("oak", 7, 1.25);
    Add("ash", 3, 0.5);
    table.xField = 2;
    table.yField = 1;
    ASSERT_TRUE(table.DeleteField(0));
    EXPECT_EQ(table.GetFieldCount(), 2);
    EXPECT_EQ(table.xField, 1); // the mirror fields follow their fields
    EXPECT_EQ(table.yField, 0);
    EXPECT_EQ(Rows(), Strings({"7/1.25", "3/0.5"}));

    // Rows now count two values: a new field reads as null, not as garbage.
    ASSERT_NE(table.AddField("Note", ValueString, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Age", ValueInt, 0, 0, 0, nullptr, false), nullptr);
    EXPECT_EQ(Rows(), Strings({"7/1.25//null", "3/0.5//null"}));

    ASSERT_TRUE(table.DeleteField(0));
    EXPECT_EQ(table.yField, -1);
    EXPECT_EQ(table.xField, 0);
    EXPECT_FALSE(table.DeleteField(3));
}

TEST_F(TableTest, MoveFieldKeepsValuesWithTheirFields)
{
    ASSERT_NE(table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false), nullptr);
    EXPECT_EQ(table.actionField, 3);
    Add("oak", 7, 1.25, WriteUser);
    Add("ash", 3, 0.5, WriteLoad);
    table.slots[1].flags = RecordSelected | RecordChanged;

    ASSERT_TRUE(table.MoveField(3, 0, WriteUser));
    EXPECT_EQ(table.actionField, 0);
    EXPECT_STREQ(table.fields[1]->Name.GetText(), "Name");
    // Flags and actions as a user's update leaves them: "I" stays.
    EXPECT_EQ(Rows(), Strings({"I/oak/7/1.25", "U/ash/3/0.5"}));
    EXPECT_EQ(table.slots[0].flags, RecordNew | RecordChanged);
    EXPECT_EQ(table.slots[1].flags, RecordSelected | RecordChanged);

    ASSERT_TRUE(table.MoveField(1, 3, WriteLoad));
    EXPECT_EQ(Rows(), Strings({"I/7/1.25/oak", "U/3/0.5/ash"}));
    EXPECT_EQ(table.slots[0].flags, 0);
    EXPECT_EQ(table.slots[1].flags, RecordSelected);

    Table one;
    one.AddField("Only", ValueInt, 0, 0, 0, nullptr, false);
    EXPECT_FALSE(one.MoveField(0, 0, 0));
    EXPECT_FALSE(table.MoveField(0, 4, 0));
}

// Every move a user makes rewrites the rows; only rows the service holds
// as they stand need sending again. A row waiting for its deletion must stay
// a deletion, else the next upload brings it back.
// A table that tracks cloud actions with a row of every kind: loaded in
// step (no action), sent ("O"), edited ("U"), new ("I"), waiting for its
// cloud deletion ("D") and never sent but deleted here ("O", deleted).
void AddCloudRows(Table& t)
{
    for (const char* name : {"Name", "Height", "Girth", "RVACTION"})
        ASSERT_NE(t.AddField(name, ValueString, 8, 0, 0, nullptr, false), nullptr);
    Record r;
    ASSERT_TRUE(t.Populate(r));
    const std::pair<const char*, int> rows[] = {
        {"loaded", WriteLoad}, {"sent", WriteLoad}, {"edited", WriteLoad},
        {"new", WriteUser}, {"gone", WriteLoad}, {"dropped", WriteUser},
    };
    for (const auto& [name, addMode] : rows) {
        r.SetText(0, name);
        r.SetText(1, "1");
        r.SetText(2, "2");
        r.SetText(3, "");
        r.geometry = MakeGeometry(GeometryPoint, {{{1, 2}}});
        ASSERT_TRUE(t.AddRecord(r, addMode));
    }
    ASSERT_TRUE(t.GetRecord(1, r, true, nullptr));
    r.SetText(3, "O");
    ASSERT_TRUE(t.UpdateRecord(1, r, WriteLoad, false));
    ASSERT_TRUE(t.GetRecord(2, r, true, nullptr));
    r.SetText(1, "30");
    ASSERT_TRUE(t.UpdateRecord(2, r, WriteUser, false));
    ASSERT_FALSE(WithPendingDeletion(t, 4).empty());
    ASSERT_TRUE(t.DeleteRecord(5, WriteAction));
    ASSERT_EQ(t.shownCount, 4);
}

std::vector<std::string> Actions(Table& t)
{
    std::vector<std::string> actions;
    Record r;
    EXPECT_TRUE(t.Populate(r));
    for (int i = 0; i < t.GetRecordCount(); ++i) {
        EXPECT_TRUE(t.GetRecord(i, r, true, nullptr));
        actions.push_back(r.GetText(t.actionField) ? r.GetText(t.actionField) : "null");
    }
    return actions;
}

TEST_F(TableTest, FieldMovesKeepPendingCloudDeletions)
{
    enum Kind { Up, Down, ToPosition, Reorder };
    for (const int mode : {int(WriteUser), int(WriteAction)}) {
        for (const Kind kind : {Up, Down, ToPosition, Reorder}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " kind " + std::to_string(int(kind)));
            Table t;
            ASSERT_NO_FATAL_FAILURE(AddCloudRows(t));
            switch (kind) {
            case Up: ASSERT_TRUE(t.MoveField(3, 2, mode)); break;
            case Down: ASSERT_TRUE(t.MoveField(0, 1, mode)); break;
            case ToPosition: ASSERT_TRUE(t.MoveField(3, 0, mode)); break;
            case Reorder: {
                Array<int> order;
                for (int k : {2, 3, 0, 1})
                    order.Add(k);
                ASSERT_TRUE(t.ReorderFields(order, mode));
                break;
            }
            }
            ASSERT_GE(t.actionField, 0);
            EXPECT_EQ(Actions(t), Strings({"U", "U", "U", "I", "D", "O"}));
            EXPECT_EQ(t.slots[5].flags & RecordDeleted, RecordDeleted);
            Record r;
            ASSERT_TRUE(t.Populate(r));
            EXPECT_FALSE(t.GetRecord(4, r, false, nullptr)); // still hidden from the user
            EXPECT_FALSE(t.GetRecord(5, r, false, nullptr));
            EXPECT_EQ(t.shownCount, 4);
        }
    }
}

// Every rewrite of a row follows one rule for its action: a user's edit
// sends a row the service holds again ("U"); a new row stays "I"; a row
// waiting for its cloud deletion stays "D" and one deleted here stays as it
// is, or the next sync would bring it back; the modes without an action
// leave every action as it was. The rewritten cell is written in each.
TEST_F(TableTest, RewritesKeepPendingCloudDeletions)
{
    enum Rewrite { Update, Cells, Move };
    const std::vector<std::string> asBefore = {"", "O", "U", "I", "D", "O"};
    const std::vector<std::string> edited = {"U", "U", "U", "I", "D", "O"};
    const struct {
        int mode;
        std::vector<std::string> after;
    } cases[] = {
        {WriteLoad, asBefore},
        {WriteFlags, asBefore},
        {WriteAction, edited},
        {WriteUser, edited},
    };
    for (const Rewrite rewrite : {Update, Cells, Move}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("rewrite " + std::to_string(int(rewrite)) + " mode " + std::to_string(c.mode));
            Table t;
            ASSERT_NO_FATAL_FAILURE(AddCloudRows(t));
            Record r;
            ASSERT_TRUE(t.Populate(r));
            uint8_t changed[4] = {0, 1, 0, 0};
            for (int i = 0; i < t.GetRecordCount() && rewrite != Move; ++i) {
                ASSERT_TRUE(t.GetRecord(i, r, true, nullptr));
                r.SetText(1, "9");
                const bool written = rewrite == Update ? t.UpdateRecord(i, r, c.mode, false)
                                                       : t.UpdateCells(i, r, changed, c.mode);
                ASSERT_TRUE(written);
                changed[3] = 0;
            }
            ASSERT_TRUE(rewrite != Move || t.MoveField(1, 0, c.mode));
            const int height = rewrite == Move ? 0 : 1;
            std::vector<std::string> actions = Actions(t);
            for (int i = 0; i < t.GetRecordCount(); ++i) {
                ASSERT_TRUE(t.GetRecord(i, r, true, nullptr));
                EXPECT_STREQ(r.GetText(height), rewrite == Move ? (i == 2 ? "30" : "1") : "9") << i;
            }
            EXPECT_EQ(actions, c.after);
            EXPECT_FALSE(t.GetRecord(4, r, false, nullptr));
            EXPECT_EQ(t.shownCount, 4);
        }
    }
}

// Rewriting rows in the modes that write no flags (loading, action only)
// forgets only what differs from the file: a row deleted by flag stays
// deleted, a filtered one stays filtered, a selected one stays selected.
TEST(TableRewrites, HiddenRowsStayHiddenInEveryMode)
{
    enum Op { Move, Reorder, Update };
    for (const int mode : {int(WriteLoad), int(WriteAction)}) {
        for (const Op op : {Move, Reorder, Update}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " op " + std::to_string(int(op)));
            Table table;
            for (const char* name : {"Name", "Kind", "RVACTION"})
                ASSERT_NE(table.AddField(name, ValueString, 8, 0, WriteLoad, nullptr, false), nullptr);
            Record r;
            ASSERT_TRUE(table.Populate(r));
            for (const char* name : {"shown", "deleted", "filtered", "picked"}) {
                r.SetText(0, name);
                r.SetText(1, "k");
                r.SetText(2, "");
                ASSERT_TRUE(table.AddRecord(r, WriteLoad));
            }
            ASSERT_TRUE(table.DeleteRecord(1, WriteFlags));
            table.slots[2].flags |= RecordFiltered;
            table.slots[3].flags |= RecordSelected | RecordNew | RecordChanged;
            const int shown = table.shownCount;

            if (op == Move) {
                ASSERT_TRUE(table.MoveField(0, 1, mode));
            } else if (op == Reorder) {
                Array<int> order;
                for (int k : {2, 1, 0})
                    order.Add(k);
                ASSERT_TRUE(table.ReorderFields(order, mode));
            } else {
                for (int i = 0; i < table.GetRecordCount(); ++i) {
                    ASSERT_TRUE(table.GetRecord(i, r, true, nullptr));
                    r.SetText(1, "edited");
                    ASSERT_TRUE(table.UpdateRecord(i, r, mode, false));
                }
            }
            EXPECT_EQ(table.slots[0].flags, 0);
            EXPECT_EQ(table.slots[1].flags, RecordDeleted);
            EXPECT_EQ(table.slots[2].flags, RecordFiltered);
            EXPECT_EQ(table.slots[3].flags, RecordSelected);
            EXPECT_EQ(table.shownCount, shown);
            ASSERT_TRUE(table.Populate(r));
            EXPECT_TRUE(table.GetRecord(0, r, false, nullptr));
            EXPECT_FALSE(table.GetRecord(1, r, false, nullptr));
            EXPECT_FALSE(table.GetRecord(2, r, false, nullptr));
            EXPECT_TRUE(table.GetRecord(3, r, false, nullptr));
        }
    }
}

TEST_F(TableTest, WriteModesSetFlagsAndCloudActions)
{
    ASSERT_NE(table.AddField("rvaction", ValueString, 1, 0, 0, nullptr, false), nullptr);
    Add("loaded", 1, 1, WriteLoad);
    Add("outside", 2, 2, WriteFlags);
    Add("user", 3, 3, WriteUser);
    EXPECT_EQ(table.slots[0].flags, 0);
    EXPECT_EQ(table.slots[1].flags, RecordNew);
    EXPECT_EQ(table.slots[2].flags, RecordNew);
    EXPECT_EQ(Rows(), Strings({"loaded/1/1/", "outside/2/2/", "user/3/3/I"}));
    EXPECT_EQ(table.shownCount, 3);
    EXPECT_EQ(table.fields[1]->largestValue, 3);
    EXPECT_FALSE(table.recordsChanged);

    Record r;
    ASSERT_TRUE(table.Populate(r));
    struct Step {
        int index, mode;
        uint16_t flagsBefore, flagsAfter;
        const char* actionAfter;
    };
    const Step steps[] = {
        {0, WriteUser, RecordSelected, RecordSelected | RecordChanged, "U"},
        {2, WriteAction, RecordNew | RecordFiltered, RecordFiltered, "I"}, // never synchronised: stays "I"
        {1, WriteLoad, RecordNew | RecordChanged | RecordSelected | RecordDeleted, RecordSelected | RecordDeleted, ""},
        {1, WriteFlags, RecordNew, RecordNew | RecordChanged, ""},
    };
    for (const Step& s : steps) {
        table.slots[s.index].flags = s.flagsBefore;
        ASSERT_TRUE(table.GetRecord(s.index, r, true, nullptr));
        r.SetText(1, "40");
        ASSERT_TRUE(table.UpdateRecord(s.index, r, s.mode, false));
        EXPECT_EQ(table.slots[s.index].flags, s.flagsAfter) << s.index << " mode " << s.mode;
        ASSERT_TRUE(table.GetRecord(s.index, r, true, nullptr));
        EXPECT_STREQ(r.GetText(3), s.actionAfter);
    }
    EXPECT_TRUE(table.recordsChanged);
    EXPECT_EQ(table.fields[1]->largestValue, 40);
    EXPECT_FALSE(table.UpdateRecord(3, r, WriteUser, false));
}

TEST_F(TableTest, CloudDeletionKeepsRowsUntilSent)
{
    ASSERT_NE(table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false), nullptr);
    Add("new", 1, 1, WriteUser); // "I"
    Add("synced", 2, 2, WriteLoad);
    Add("gone", 3, 3, WriteLoad);
    ASSERT_EQ(table.shownCount, 3);

    ASSERT_TRUE(table.DeleteRecord(0, WriteAction));
    ASSERT_TRUE(table.DeleteRecord(1, WriteAction));
    EXPECT_EQ(table.slots[0].flags, RecordNew | RecordDeleted);
    EXPECT_EQ(table.slots[1].flags, RecordChanged);
    EXPECT_EQ(Rows(true), Strings({"new/1/1/O", "synced/2/2/D", "gone/3/3/"}));
    EXPECT_EQ(Rows(false), Strings({"-", "-", "gone/3/3/"}));
    EXPECT_EQ(table.shownCount, 1);

    // The synchronisation then deletes the row locally: not counted twice.
    ASSERT_TRUE(table.DeleteRecord(1, WriteFlags));
    EXPECT_EQ(table.slots[1].flags, RecordChanged | RecordDeleted);
    ASSERT_TRUE(table.DeleteRecord(2, WriteFlags));
    ASSERT_TRUE(table.DeleteRecord(2, WriteFlags));
    EXPECT_EQ(table.shownCount, 0);
    EXPECT_TRUE(table.recordsChanged);
    EXPECT_FALSE(table.DeleteRecord(3, WriteFlags));

    table.busy = true;
    Record r;
    table.Populate(r);
    EXPECT_FALSE(table.GetRecord(0, r, true, nullptr));
}

TEST_F(TableTest, CoordinateFieldsMirrorTheFirstPoint)
{
    ASSERT_NE(table.AddField("X", ValueReal, 0, 3, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Y", ValueString, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Z", ValueInt, 0, 0, 0, nullptr, false), nullptr);
    table.xField = 3;
    table.yField = 4;
    table.zField = 5;

    Record r;
    ASSERT_TRUE(table.Populate(r));
    r.geometry = MakeGeometry(GeometryLine, {{}, {{10.25, -4.5, 7.9}, {20, 20, 0}}});
    ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    EXPECT_EQ(r.GetReal(3), 10.25);
    EXPECT_STREQ(r.GetText(4), "-4.5");
    EXPECT_EQ(r.GetInt(5), 7);

    // Reads give a point from the fields, whatever the blob holds.
    r.SetText(3, "100");
    ASSERT_TRUE(table.UpdateRecord(0, r, WriteUser, false));
    ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.geometry.type, GeometryPoint);
    ASSERT_EQ(r.geometry.GetPointCount(), 1);
    EXPECT_EQ(r.geometry.GetPoint(0).x, 100.0);
    EXPECT_EQ(r.geometry.GetPoint(0).y, -4.5);
    EXPECT_EQ(r.geometry.GetPoint(0).z, 7.0);
    EXPECT_EQ(r.geometry.labelPoint.x, 100.0);

    // With the coordinates flag an update writes them back from the geometry.
    r.geometry = MakeGeometry(GeometryPoint, {{{1, 2, 3}}});
    ASSERT_TRUE(table.UpdateRecord(0, r, WriteUser, true));
    ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.geometry.GetPoint(0).x, 1.0);
    EXPECT_EQ(r.geometry.GetPoint(0).y, 2.0);
}

TEST_F(TableTest, ExtentOfShownRows)
{
    Add("a", 1, 1, WriteLoad, 10, 20);
    EXPECT_EQ(table.extent.minX, 10.0);
    EXPECT_EQ(table.extent.maxY, 20.0);
    Add("b", 1, 1, WriteLoad, -5, 40);
    Add("c", 1, 1, WriteLoad, 50, 30);
    EXPECT_EQ(table.GetExtent(false).minX, -5.0);
    EXPECT_EQ(table.GetExtent(false).maxX, 50.0);

    ASSERT_TRUE(table.DeleteRecord(2, WriteFlags));
    const BoundingBox& box = table.GetExtent(true);
    EXPECT_EQ(box.minX, -5.0);
    EXPECT_EQ(box.maxX, 10.0);
    EXPECT_EQ(box.minY, 20.0);
    EXPECT_EQ(box.maxY, 40.0);

    // An extent not computed yet is replaced, not widened to the origin.
    table.extent = BoundingBox();
    Record r;
    ASSERT_TRUE(table.Populate(r));
    ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
    ASSERT_TRUE(table.UpdateRecord(0, r, WriteUser, false));
    EXPECT_EQ(table.extent.minX, 10.0);
    EXPECT_EQ(table.extent.minY, 20.0);

    table.FreeRecords();
    EXPECT_EQ(table.GetRecordCount(), 0);
    EXPECT_EQ(table.shownCount, 0);
}

// Rows waiting for a cloud deletion and rows without points stay out of a
// recomputed extent; a row at the origin counts.
TEST_F(TableTest, ExtentLeavesOutDeletionsAndEmptyRows)
{
    ASSERT_NE(table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false), nullptr);
    Add("a", 1, 1, WriteLoad, 10, 20);
    Add("b", 1, 1, WriteLoad, -5, 40);
    Record r;
    ASSERT_TRUE(table.Populate(r));
    r.geometry = MakeGeometry(GeometryPoint, {{{1000, 1000}}});
    r.values[table.actionField].SetText("D");
    ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    r.values[table.actionField].SetText("");
    r.geometry.Init(GeometryLine);
    ASSERT_TRUE(table.AddRecord(r, WriteLoad));
    const BoundingBox& first = table.GetExtent(true);
    EXPECT_EQ(first.minX, -5.0);
    EXPECT_EQ(first.minY, 20.0);
    EXPECT_EQ(first.maxX, 10.0);
    EXPECT_EQ(first.maxY, 40.0);
    Add("c", 1, 1, WriteLoad, 0, 0);
    const BoundingBox& box = table.GetExtent(true);
    EXPECT_EQ(box.minX, -5.0);
    EXPECT_EQ(box.minY, 0.0);
    EXPECT_EQ(box.maxX, 10.0);
    EXPECT_EQ(box.maxY, 40.0);
}

TEST_F(TableTest, ReadsAreTransformedButStoredRowsAreNot)
{
    // Web Mercator metres read as WGS84 degrees.
    Grid mercator;
    mercator.SetProjection(ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 1);
    Grid wgs84;
    Point expected{5, 6, 0};
    ASSERT_EQ(Grid::Tran(mercator, wgs84, expected, false), 1);
    Add("a", 1, 1, WriteLoad, 5, 6);
    Grid* source = &mercator;
    Grid* target = &wgs84;
    table.sourceGrid = source;
    Record r;
    ASSERT_TRUE(table.Populate(r));
    ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.geometry.GetPoint(0).x, 5.0); // one grid is not enough

    table.targetGrid = target;
    ASSERT_TRUE(table.GetRecord(0, r, false, nullptr));
    EXPECT_EQ(r.geometry.GetPoint(0).x, expected.x);
    EXPECT_EQ(r.geometry.GetPoint(0).y, expected.y);
    // The extent and the selection's box are the read rows' ones.
    table.slots[0].flags |= RecordSelected;
    BoundingBox selected;
    table.GetSelectionExtent(selected);
    const BoundingBox& extent = table.GetExtent(true);
    const BoundingBox* boxes[] = {&selected, &extent};
    for (const BoundingBox* box : boxes) {
        EXPECT_EQ(box->minX, expected.x);
        EXPECT_EQ(box->maxY, expected.y);
    }

    // Field operations and deletions rewrite rows as stored.
    ASSERT_NE(table.AddField("RVACTION", ValueString, 1, 0, 0, nullptr, false), nullptr);
    ASSERT_TRUE(table.MoveField(0, 2, WriteUser));
    ASSERT_TRUE(table.DeleteRecord(0, WriteAction));
    ASSERT_TRUE(table.GetRecord(0, r, true, nullptr));
    EXPECT_EQ(r.geometry.GetPoint(0).x, expected.x);
    table.sourceGrid = table.targetGrid = nullptr;
}

} // namespace
