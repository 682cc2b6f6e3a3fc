#include "features/StatsTestUtil.h"
#include "features/Summaries.h"
#include "features/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Array<SummaryColumn> Columns(std::initializer_list<SummaryColumn> list)
{
    Array<SummaryColumn> out;
    for (const SummaryColumn& c : list)
        out.Add(c);
    return out;
}

struct FieldShape {
    std::string name;
    int type, width, decimals;
    bool operator==(const FieldShape&) const = default;
};

std::vector<FieldShape> Shapes(const Table& t)
{
    std::vector<FieldShape> out;
    for (const Field* f : t.fields)
        out.push_back({f->Name.GetText(), f->Type, f->Width, f->Decimals});
    return out;
}

std::vector<std::string> Split(const std::string& line)
{
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string c;
    while (std::getline(ss, c, '\t'))
        cols.push_back(c);
    if (!line.empty() && line.back() == '\t')
        cols.push_back("");
    return cols;
}

// Oracle: SQLite's GROUP BY ... COLLATE NOCASE (and Python's stdev for the
// deviation) over the same rows.
TEST(SummarizeTest, MatchesSqliteGroupBy)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/features/summary_cases.txt");
    ASSERT_TRUE(in.good());
    Table t;
    t.AddField("K", ValueString, 40, 0, 0, nullptr, false);
    t.AddField("I", ValueInt, 0, 0, 0, nullptr, false);
    t.AddField("R", ValueReal, 12, 3, 0, nullptr, false);
    std::vector<std::vector<std::string>> groups;
    std::string line;
    while (std::getline(in, line)) {
        auto cols = Split(line);
        if (cols[0] == "row")
            AddTextRow(t, {cols[1].c_str(), cols[2] == "NULL" ? nullptr : cols[2].c_str(),
                cols[3] == "NULL" ? nullptr : cols[3].c_str()});
        else if (cols[0] == "group")
            groups.push_back(cols);
    }
    ASSERT_GT(groups.size(), 10u);

    Array<SummaryColumn> columns;
    for (int field : {1, 2})
        for (int code = SummaryCount; code <= SummaryDeviation; ++code)
            columns.Add(SummaryColumn{field, code, 9});
    Table out;
    ASSERT_TRUE(t.Summarize(0, columns, out));
    ASSERT_EQ(out.GetFieldCount(), 14);
    ASSERT_EQ(out.GetRecordCount(), int(groups.size()));
    Record r;
    ASSERT_TRUE(out.Populate(r));
    for (int g = 0; g < out.GetRecordCount(); ++g) {
        ASSERT_TRUE(out.GetRecord(g, r, false, nullptr));
        const auto& want = groups[g];
        EXPECT_EQ(r.values[0].GetInt(), g + 1);
        const char* key = r.values[1].GetText();
        EXPECT_EQ(strcasecmp(key ? key : "", want[1].c_str()), 0) << g;
        for (int k = 0; k < 12; ++k) {
            double expected = std::stod(want[2 + k]);
            // Min, Max and Sum of the Int field are Int columns; the rest
            // carry 9 decimals.
            EXPECT_NEAR(r.values[2 + k].GetReal(), expected, std::fabs(expected) * 1e-9 + 1e-6)
                << "group " << want[1] << " column " << k;
        }
    }
}

TEST(SummarizeTest, GroupsFoldCaseAndNameByTheLastSortedKey)
{
    Table t;
    t.AddField("Group", ValueString, 10, 0, 0, nullptr, false);
    t.AddField("V", ValueReal, 0, 2, 0, nullptr, false);
    for (const char* g : {"B", "a", "A", "b", "c", "", ""})
        AddTextRow(t, {g, "1"});
    t.fields[0]->Alias.Set("Kind");
    Table out;
    ASSERT_TRUE(t.Summarize(0, Columns({{1, SummaryCount, 0}, {1, SummaryCount, 0}}), out));
    EXPECT_EQ(FieldNames(out), (Strings{"#", "Kind", "V", "V_Count"}));
    // The same field twice keeps its name, the second time with the aggregation.
    Strings rows = RowTexts(out);
    ASSERT_EQ(rows.size(), 4u);
    // Empty keys are a group of their own.
    EXPECT_EQ(rows[0], "1||2|2");
    EXPECT_TRUE(rows[1] == "2|a|2|2" || rows[1] == "2|A|2|2") << rows[1];
    EXPECT_TRUE(rows[2] == "3|b|2|2" || rows[2] == "3|B|2|2") << rows[2];
    EXPECT_EQ(rows[3], "4|c|1|1");
    // The source keeps its own order: the summary sorts only for its walk.
    Record r;
    t.Populate(r);
    Strings order;
    for (int i = 0; i < t.GetRecordCount(); ++i) {
        ASSERT_TRUE(t.GetRecord(i, r, false, nullptr));
        order.push_back(r.GetText(0) ? r.GetText(0) : "");
    }
    EXPECT_EQ(order, (Strings{"B", "a", "A", "b", "c", "", ""}));
    EXPECT_EQ(t.sortField, -1);
}

TEST(SummarizeTest, ColumnTypesDeviationAndNulls)
{
    Table t;
    t.AddField("G", ValueInt, 6, 0, 0, nullptr, false);
    t.AddField("N", ValueInt, 7, 0, 0, nullptr, false);
    t.AddField("R", ValueReal, 9, 2, 0, nullptr, false);
    t.fields[0]->Codes.Set("1=oak;2=ash");
    AddTextRow(t, {"1", "2", "1.5"});
    AddTextRow(t, {"1", "4", nullptr});
    AddTextRow(t, {"2", nullptr, nullptr});
    AddTextRow(t, {"3", "5", "2"});
    Table out;
    ASSERT_TRUE(t.Summarize(0, Columns({{1, SummaryCount, 3}, {1, SummaryMin, 3}, {1, SummaryAverage, 3},
        {1, SummaryDeviation, 4}, {2, SummarySum, 1}, {2, 77, 1}, {9, SummarySum, 0}}), out));
    // A column on a missing field gets no field; the others keep theirs.
    EXPECT_EQ(Shapes(out), (std::vector<FieldShape>{{"#", ValueInt, 8, 0}, {"G", ValueInt, 6, 0},
        {"N", ValueInt, 12, 0}, {"N_Min", ValueInt, 7, 0}, {"N_Avg", ValueReal, 12, 3}, {"N_Dev", ValueReal, 12, 4},
        {"R", ValueReal, 9, 1}, {"R2", ValueReal, 12, 1}}));
    // Coded group values stay codes; an all-null group gives zeros.
    EXPECT_EQ(RowTexts(out), (Strings{"1|1|2|2|3|1.4142|1.5|1.5", "2|2|0|0|0|0|0|0", "3|3|1|5|5|0|2|2"}));
}

TEST(SummarizeTest, QualifyingRowsAndFailures)
{
    Table t;
    t.AddField("G", ValueString, 10, 0, 0, nullptr, false);
    t.AddField("V", ValueInt, 0, 0, 0, nullptr, false);
    AddTextRow(t, {"x", "1"});
    AddTextRow(t, {"x", "2"}, RecordDeleted);
    AddTextRow(t, {"x", "4"}, RecordFiltered);
    AddTextRow(t, {"y", "8"});
    Table out;
    const auto sum = Columns({{1, SummarySum, 0}});
    ASSERT_TRUE(t.Summarize(0, sum, out));
    EXPECT_EQ(RowTexts(out), (Strings{"1|x|1", "2|y|8"}));

    for (int i = 0; i < t.GetRecordCount(); ++i) {
        Record r;
        t.Populate(r);
        if (t.GetRecord(i, r, true, nullptr) && r.GetInt(1) != 8)
            t.slots[i].flags |= RecordSelected;
    }
    // Selected rows that are deleted or filtered are still left out.
    ASSERT_TRUE(t.Summarize(0, sum, out));
    EXPECT_EQ(RowTexts(out), (Strings{"1|x|1"}));

    for (RecordSlot& slot : t.slots)
        slot.flags = RecordDeleted;
    EXPECT_FALSE(t.Summarize(0, sum, out));
    EXPECT_EQ(out.GetFieldCount(), 3);
    EXPECT_EQ(out.GetRecordCount(), 0);
    EXPECT_FALSE(t.Summarize(2, sum, out));
    EXPECT_FALSE(t.Summarize2d(0, 5, 1, SummarySum, 0, out));
}

class Summarize2dTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.AddField("Species", ValueString, 10, 0, 0, nullptr, false);
        t.AddField("Class", ValueInt, 4, 0, 0, nullptr, false);
        t.AddField("Volume", ValueReal, 10, 2, 0, nullptr, false);
        t.AddField("Stems", ValueInt, 4, 0, 0, nullptr, false);
        AddTextRow(t, {"oak", "30", "1.5", "3"});
        AddTextRow(t, {"ash", "20", "0.5", "2"});
        AddTextRow(t, {"Oak", "30", "2.25", "4"});
        AddTextRow(t, {"oak", nullptr, "1", "5"});
        AddTextRow(t, {"ash", "4", "3", "2"});
    }
    Table t;
    Table out;
};

TEST_F(Summarize2dTest, SumOfMeasureByCategory)
{
    ASSERT_TRUE(t.Summarize2d(0, 1, 2, SummarySum, 2, out));
    // Columns in numeric order; the null class is named Empty and collects
    // the rows without a class.
    EXPECT_EQ(Shapes(out), (std::vector<FieldShape>{{"#", ValueInt, 8, 0}, {"Species", ValueString, 10, 0},
        {"Empty", ValueReal, 12, 2}, {"4", ValueReal, 12, 2}, {"20", ValueReal, 12, 2},
        {"30", ValueReal, 12, 2}}));
    Strings rows = RowTexts(out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "1|ash|0|3|0.5|0");
    EXPECT_EQ(strcasecmp(rows[1].substr(0, 5).c_str(), "2|oak"), 0);
    EXPECT_EQ(rows[1].substr(5), "|1|0|0|3.75");
    // The source rows stay in their own order.
    Record r;
    t.Populate(r);
    Strings species;
    for (int i = 0; i < t.GetRecordCount(); ++i) {
        ASSERT_TRUE(t.GetRecord(i, r, false, nullptr));
        species.push_back(r.GetText(0));
    }
    EXPECT_EQ(species, (Strings{"oak", "ash", "Oak", "oak", "ash"}));
}

TEST_F(Summarize2dTest, ColumnTypesByMeasure)
{
    ASSERT_TRUE(t.Summarize2d(0, 1, 3, SummaryAverage, 1, out));
    EXPECT_EQ(out.fields[3]->Type, ValueReal);
    EXPECT_EQ(out.fields[3]->Width, 12);
    EXPECT_EQ(out.fields[3]->Decimals, 1);
    EXPECT_EQ(RowTexts(out)[1].substr(5), "|5|0|0|3.5");

    ASSERT_TRUE(t.Summarize2d(0, 1, 3, SummaryCount, 1, out));
    EXPECT_EQ(out.fields[3]->Type, ValueInt);
    EXPECT_EQ(out.fields[3]->Width, 8);

    // Without a measure every row counts once.
    ASSERT_TRUE(t.Summarize2d(0, 1, -1, SummaryCount, 0, out));
    EXPECT_EQ(out.fields[3]->Type, ValueReal);
    EXPECT_EQ(RowTexts(out)[0], "1|ash|0|1|1|0");

    // Text columns: by name, case folded.
    ASSERT_TRUE(t.Summarize2d(1, 0, 2, SummaryMax, 2, out));
    ASSERT_EQ(out.GetFieldCount(), 4);
    EXPECT_EQ(strcasecmp(out.fields[3]->Name.GetText(), "oak"), 0);
    EXPECT_EQ(RowTexts(out), (Strings{"1|null|0|1", "2|4|3|0", "3|20|0.5|0", "4|30|0|2.25"}));
}

TEST_F(Summarize2dTest, CodedColumnsAndTheCategoryLimit)
{
    t.fields[1]->Codes.Set("20=young;30=old");
    ASSERT_TRUE(t.Summarize2d(0, 1, 2, SummarySum, 2, out));
    EXPECT_EQ(FieldNames(out), (Strings{"#", "Species", "Empty", "4", "young", "old"}));

    Table many;
    many.AddField("Row", ValueString, 4, 0, 0, nullptr, false);
    many.AddField("Col", ValueInt, 6, 0, 0, nullptr, false);
    // 200 values once each, then the first 128 again: those stay.
    for (int k = 0; k < 200; ++k)
        AddTextRow(many, {"r", std::to_string(k * 2).c_str()});
    for (int k = 0; k < 128; ++k)
        AddTextRow(many, {"r", std::to_string(k * 2).c_str()});
    ASSERT_TRUE(many.Summarize2d(0, 1, -1, SummaryCount, 0, out));
    ASSERT_EQ(out.GetFieldCount(), 2 + 128);
    for (int k = 2; k < out.GetFieldCount(); ++k)
        EXPECT_EQ(out.fields[k]->Name, std::to_string((k - 2) * 2).c_str());
}

} // namespace
