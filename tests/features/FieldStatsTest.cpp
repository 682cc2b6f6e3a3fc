#include "features/Table.h"
#include "features/StatsTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

Strings Unique(Table& t, int field, bool selected, bool shown, int limit)
{
    Array<String> out;
    EXPECT_TRUE(t.GetFieldUniqueValues(field, out, selected, shown, limit));
    Strings s;
    for (const String& v : out)
        s.push_back(v.GetText());
    return s;
}

std::map<std::string, std::string> Stats(Table& t, int field, int& empty)
{
    Array<StringPair> out;
    EXPECT_TRUE(t.GetFieldStatistics(field, out, empty));
    std::map<std::string, std::string> m;
    for (const StringPair& p : out)
        m[p.first.GetText()] = p.second.GetText();
    return m;
}

Strings Labels(Table& t, int field)
{
    Array<StringPair> out;
    int empty = 0;
    EXPECT_TRUE(t.GetFieldStatistics(field, out, empty));
    Strings s;
    for (const StringPair& p : out)
        s.push_back(p.first.GetText());
    return s;
}

const Strings NumberLabels = {"Num", "Minimum", "Maximum", "Sum", "Average", "Dev", "Median", "Frequent", "Entropy"};
const Strings TextLabels = {"Num", "Minimum", "Maximum", "Median", "Frequent", "Entropy"};

TEST(FieldUniqueValuesTest, MostFrequentInValueOrder)
{
    Table t;
    t.AddField("N", ValueInt, 0, 0, 0, nullptr, false);
    t.AddField("S", ValueString, 0, 0, 0, nullptr, false);
    t.AddField("R", ValueReal, 0, 2, 0, nullptr, false);
    AddTextRow(t, {"3", "Oak", "10.5"});
    AddTextRow(t, {"1", "oak", "2"});
    AddTextRow(t, {"3", "Pine", "10.5"});
    AddTextRow(t, {"2", "ash", nullptr});
    AddTextRow(t, {"3", "Oak", "-1"});

    Strings two = Unique(t, 0, false, false, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(two[1] == "3" && (two[0] == "1" || two[0] == "2")) << two[0] << " " << two[1];
    EXPECT_EQ(Unique(t, 0, false, false, 1024), (Strings{"1", "2", "3"}));
    // Texts differing in case are one value; the list ignores case.
    Strings texts = Unique(t, 1, false, false, 1024);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "ash");
    EXPECT_EQ(texts[2], "Pine");
    // Reals in general form, sorted by value; the null number as -9999.
    EXPECT_EQ(Unique(t, 2, false, false, 1024), (Strings{"-9999", "-1", "2", "10.5"}));

    Array<String> out;
    out.Add(String("stale"));
    EXPECT_FALSE(t.GetFieldUniqueValues(3, out, false, false, 10));
    EXPECT_EQ(out.GetCount(), 0);
    EXPECT_FALSE(t.GetFieldUniqueValues(-1, out, false, false, 10));
}

TEST(FieldUniqueValuesTest, RowChoice)
{
    Table t;
    t.AddField("N", ValueInt, 0, 0, 0, nullptr, false);
    AddTextRow(t, {"1"}, RecordSelected);
    AddTextRow(t, {"2"}, RecordFiltered);
    AddTextRow(t, {"3"}, RecordDeleted);
    AddTextRow(t, {"4"});
    AddTextRow(t, {"5"}, RecordSelected | RecordFiltered);
    // Everything but deleted rows; filtered rows count too.
    EXPECT_EQ(Unique(t, 0, false, false, 100), (Strings{"1", "2", "4", "5"}));
    EXPECT_EQ(Unique(t, 0, false, true, 100), (Strings{"1", "4"}));
    EXPECT_EQ(Unique(t, 0, true, true, 100), (Strings{"1"}));
}

TEST(FieldStatisticsTest, NumberList)
{
    Table t;
    t.AddField("R", ValueReal, 0, 2, 0, nullptr, false);
    t.AddField("I", ValueInt, 0, 0, 0, nullptr, false);
    t.AddField("C", ValueInt, 0, 0, 0, nullptr, false);
    for (const char* v : {"1", "2", "3", "4"})
        AddTextRow(t, {v, "1234567", "2"});
    AddTextRow(t, {nullptr, "1234567", "2"});
    int empty = -1;
    auto s = Stats(t, 0, empty);
    EXPECT_EQ(Labels(t, 0), NumberLabels);
    EXPECT_EQ(empty, 1);
    const std::map<std::string, std::string> expected = {{"Num", "4"}, {"Minimum", "1"}, {"Maximum", "4"},
        {"Sum", "10"}, {"Average", "2.5"}, {"Dev", "1.2909944"}, {"Median", "2"}, {"Entropy", "2"}};
    for (const auto& [label, value] : expected)
        EXPECT_EQ(s[label], value) << label;

    auto big = Stats(t, 1, empty);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(big["Minimum"], "1 234 567");
    EXPECT_EQ(big["Sum"], "6 172 835");
    EXPECT_EQ(big["Num"], "5");

    auto same = Stats(t, 2, empty);
    EXPECT_EQ(same["Dev"], "0");
    EXPECT_EQ(same["Median"], "2");
    EXPECT_EQ(same["Frequent"], "2");
    EXPECT_EQ(same["Entropy"], "0");
}

TEST(FieldStatisticsTest, NullsSelectionAndEmptyTables)
{
    Table t;
    t.AddField("R", ValueReal, 0, 2, 0, nullptr, false);
    t.AddField("S", ValueString, 0, 0, 0, nullptr, false);
    int empty = -1;
    // No rows: the number list, all zero, even for a text field.
    auto none = Stats(t, 1, empty);
    EXPECT_EQ(Labels(t, 1), NumberLabels);
    for (const auto& [label, value] : none)
        EXPECT_EQ(value, "0") << label;

    AddTextRow(t, {nullptr, "a"});
    AddTextRow(t, {"7", "b"});
    AddTextRow(t, {nullptr, "c"}, RecordFiltered);
    AddTextRow(t, {nullptr, "d"});
    auto s = Stats(t, 0, empty);
    EXPECT_EQ(empty, 2);
    EXPECT_EQ(s["Num"], "1");
    EXPECT_EQ(s["Dev"], "0");
    EXPECT_EQ(s["Average"], "7");

    // With a selection only the selected rows count.
    t.slots[3].flags |= RecordSelected;
    s = Stats(t, 0, empty);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(s["Num"], "0");
    auto text = Stats(t, 1, empty);
    EXPECT_EQ(text["Num"], "1");
    EXPECT_EQ(text["Minimum"], "d");

    Array<StringPair> out;
    EXPECT_FALSE(t.GetFieldStatistics(2, out, empty));
}

TEST(FieldStatisticsTest, CodedFieldGivesTheTextListOfNames)
{
    Table t;
    Field* f = t.AddField("Species", ValueEnumByValue, 0, 0, 0, nullptr, false);
    f->Codes.Set("1=oak;2=ash");
    for (const char* v : {"1", "2", "1", "3"})
        AddTextRow(t, {v});
    int empty = 0;
    auto s = Stats(t, 0, empty);
    EXPECT_EQ(Labels(t, 0), TextLabels);
    EXPECT_EQ(s["Num"], "4");
    EXPECT_EQ(s["Minimum"], ""); // 3 has no item
    EXPECT_EQ(s["Maximum"], "oak");
    EXPECT_EQ(s["Median"], "ash");
    EXPECT_EQ(s["Frequent"], "oak");
    EXPECT_EQ(s["Entropy"], "1.5");
}

// Oracle: Python's statistics module over the rows of the summary cases.
TEST(FieldStatisticsTest, MatchesPythonStatistics)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/features/summary_cases.txt");
    ASSERT_TRUE(in.good());
    Table t;
    t.AddField("K", ValueString, 40, 0, 0, nullptr, false);
    t.AddField("R", ValueReal, 12, 3, 0, nullptr, false);
    std::map<std::string, std::string> nstat, tstat;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '\t'))
            cols.push_back(c);
        while (cols.size() < 4)
            cols.push_back("");
        if (cols[0] == "row")
            AddTextRow(t, {cols[1].c_str(), cols[3] == "NULL" ? nullptr : cols[3].c_str()});
        else if (cols[0] == "nstat")
            nstat[cols[1]] = cols[2];
        else if (cols[0] == "tstat")
            tstat[cols[1]] = cols[2];
    }
    ASSERT_EQ(nstat.size(), 10u);

    int empty = 0;
    auto s = Stats(t, 1, empty);
    EXPECT_EQ(empty, std::stoi(nstat["Empty"]));
    EXPECT_EQ(s["Num"], nstat["Num"]);
    for (const char* label : {"Minimum", "Maximum", "Sum", "Average", "Dev", "Median", "Frequent", "Entropy"}) {
        std::string ours = s[label];
        std::string digits;
        for (char ch : ours)
            if (ch != ' ')
                digits += ch;
        double want = std::stod(nstat[label]);
        EXPECT_NEAR(std::stod(digits), want, std::fabs(want) * 1e-7 + 1e-9) << label << " " << ours;
    }

    auto ts = Stats(t, 0, empty);
    EXPECT_EQ(ts["Num"], tstat["Num"]);
    for (const char* label : {"Minimum", "Maximum", "Median", "Frequent"})
        EXPECT_EQ(strcasecmp(ts[label].c_str(), tstat[label].c_str()), 0) << label;
    EXPECT_NEAR(std::stod(ts["Entropy"]), std::stod(tstat["Entropy"]), 1e-6);
}

} // namespace
