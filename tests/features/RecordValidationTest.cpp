#include "features/Table.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RecordValidationTest : public ::testing::Test {
protected:
    Field* Add(const char* name, int type, const char* calculate)
    {
        Field* f = table.AddField(name, type, 0, 0, 0, nullptr, false);
        EXPECT_NE(f, nullptr);
        if (f && calculate)
            f->Calculate.Set(calculate);
        return f;
    }

    // Shapes the record and sets every cell to its null.
    void Prepare()
    {
        ASSERT_TRUE(table.Populate(record));
        for (Property& cell : record.values)
            SetCellNull(cell);
    }

    std::string Texts()
    {
        std::string out;
        for (int i = 0; i < record.GetCount(); ++i) {
            const char* t = record.GetText(i);
            out += std::string(i ? "," : "") + (t ? t : "null");
        }
        return out;
    }

    std::string Messages()
    {
        std::string out;
        for (int i = 0; i < record.GetCount(); ++i)
            out += std::string(i ? "," : "") + record.values[i].message.GetText();
        return out;
    }

    Table table;
    Record record;
};

TEST_F(RecordValidationTest, DependentsFollowTheChainIgnoringCase)
{
    Add("A", ValueInt, nullptr);
    Add("B", ValueInt, "[A]*2");
    Add("C", ValueReal, "[b]+1");
    Add("AB", ValueInt, "[AB]+1"); // names A only inside a longer name
    Add("Label", ValueString, "\"[A] is \" + [C]"); // [A] inside a literal still counts
    Add("Orphan", ValueInt, "[Zed]+1");
    Add("Broken", ValueInt, "[A] + [Zed]"); // fails, but its dependents follow
    Add("AfterBroken", ValueInt, "[Broken] + 1");
    Prepare();
    record.values[0].SetInt(3);
    record.values[6].SetInt(40);
    table.RecalculateDependents(record, 0, false);
    EXPECT_EQ(Texts(), "3,6,7,null,[A] is 7,null,40,41");
    // The work table holds the pairs evaluated by this call.
    ASSERT_EQ(table.dependencies.GetCount(), 8);
    EXPECT_EQ(table.dependencies[0][1], 1);
    EXPECT_EQ(table.dependencies[0][3], 0);
    EXPECT_EQ(table.dependencies[1][2], 1);
    // A change of a field nobody names changes nothing.
    record.values[5].SetInt(1);
    table.RecalculateDependents(record, 5, false);
    EXPECT_EQ(Texts(), "3,6,7,null,[A] is 7,1,40,41");
    table.RecalculateDependents(record, 99, false);
}

TEST_F(RecordValidationTest, CyclesStopAfterOnePass)
{
    Add("A", ValueInt, "[B]+1");
    Add("B", ValueInt, "[A]+1");
    Add("Self", ValueInt, "[Self]*2");
    Prepare();
    record.values[0].SetInt(1);
    table.RecalculateDependents(record, 0, false);
    // B from A, then A once from B, and the pair B from A is not evaluated again.
    EXPECT_EQ(Texts(), "3,2,null");
    record.values[2].SetInt(5);
    table.RecalculateDependents(record, 2, false);
    EXPECT_EQ(Texts(), "3,2,10");
}

TEST_F(RecordValidationTest, VerifyRequiredAndWidth)
{
    Field* height = Add("Height", ValueInt, nullptr);
    height->Verify.Set("[Height] > 0");
    Field* note = Add("Note", ValueString, nullptr);
    note->Verify.Set("if([Height] > 100, \"Too tall\", \"\")");
    note->Required = 1;
    Field* code = table.AddField("Code", ValueString, 5, 0, 0, nullptr, false);
    ASSERT_NE(code, nullptr);
    code->Verify.Set("0");
    Field* broken = Add("Broken", ValueString, nullptr);
    broken->Verify.Set("[Missing] = 1");
    broken->Required = 1;
    Prepare();

    struct Case {
        int height;
        const char* note;
        const char* code;
        const char* broken;
        bool ok;
        const char* messages;
    } cases[] = {
        {2, "x", "", "y", false, ",,#EError,"},
        {0, "x", "", "y", false, "#EError,,#EError,"},
        {200, "", "", "y", false, ",Too tall,#EError,"},
        {2, "", "", "", false, ",#EIs not filled!,#EError,#EIs not filled!"},
        {2, "x", "123456", "y", false, ",,#EOverflow!,"},
        {2, "x", "12345", "y", false, ",,#EError,"},
        {2, "x", "\xC3\xA1\xC3\xA1\xC3\xA1\xC3\xA1\xC3\xA1", "y", false, ",,#EError,"},
    };
    for (const Case& c : cases) {
        record.values[0].SetInt(c.height);
        record.values[1].SetText(c.note);
        record.values[2].SetText(c.code);
        record.values[3].SetText(c.broken);
        EXPECT_EQ(table.VerifyRecord(record), c.ok) << c.messages;
        EXPECT_EQ(Messages(), c.messages);
    }
    // Everything passing leaves every message empty.
    code->Verify.Set("1");
    record.values[0].SetInt(2);
    record.values[1].SetText("x");
    record.values[2].SetText("ok");
    record.values[3].SetText("y");
    EXPECT_TRUE(table.VerifyRecord(record));
    EXPECT_EQ(Messages(), ",,,");
    // Cells without a field are passed over.
    record.values[0].name.Set("Gone");
    record.values[0].message.Set("old");
    EXPECT_TRUE(table.VerifyRecord(record));
    EXPECT_EQ(Messages(), ",,,");
}

// A dependent is stored as the field calculator stores a result: one its
// field cannot keep (a number whose kept rounding passes the width, a text
// longer than the field in letters) leaves its cell as it was and is named
// in the refusals; the typed cell stays.
TEST_F(RecordValidationTest, DependentsTheFieldCannotKeepStayAsTheyWere)
{
    ASSERT_NE(table.AddField("A", ValueReal, 12, 3, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("S", ValueString, 10, 0, 0, nullptr, false), nullptr);
    Field* money = table.AddField("Money", ValueReal, 8, 2, 0, nullptr, false);
    Field* count = table.AddField("Count", ValueInt, 3, 0, 0, nullptr, false);
    Field* name = table.AddField("Name", ValueString, 6, 0, 0, nullptr, false);
    ASSERT_TRUE(money && count && name);
    money->Calculate.Set("[A]");
    count->Calculate.Set("[A] * 10");
    name->Calculate.Set("[S] + \"ey\"");
    struct Case {
        const char* a;
        const char* s;
        int typed; // the field typed into: 0 (A) or 1 (S)
        const char* after; // every cell as text
        std::vector<int> refused;
    } cases[] = {
        {"12.5", "oak", 0, "12.5,oak,12.5,125,old", {}},
        {"1234.5", "oak", 0, "1234.5,oak,1234.5,7,old", {3}},
        // 99999.995 formats to 8 places at 2 decimals, but is kept as 100000.00.
        {"99999.995", "oak", 0, "99999.995,oak,7.25,7,old", {2, 3}},
        {"99.9", "oak", 0, "99.9,oak,99.9,999,old", {}},
        {"100", "oak", 0, "100,oak,100,7,old", {3}},
        {"1", "oak", 1, "1,oak,7.25,7,oakey", {}},
        {"1", "birch", 1, "1,birch,7.25,7,old", {4}},
        // Letters, not bytes: 5 letters in 6 bytes fit, 7 letters do not.
        {"1", "f\xC5\xB1z", 1, "1,f\xC5\xB1z,7.25,7,f\xC5\xB1zey", {}},
        {"1", "t\xC3\xB6lgy", 1, "1,t\xC3\xB6lgy,7.25,7,old", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.s);
        Prepare();
        record.values[0].SetText(c.a);
        record.values[1].SetText(c.s);
        record.values[2].SetText("7.25");
        record.values[3].SetText("7");
        record.values[4].SetText("old");
        std::vector<int> refused;
        table.RecalculateDependents(record, c.typed, false, &refused);
        EXPECT_EQ(Texts(), c.after);
        EXPECT_EQ(refused, c.refused);
    }
}

} // namespace
