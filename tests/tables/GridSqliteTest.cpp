// The grid's column menu on one data set that ogr2ogr wrote both as a
// shapefile, read by our layer, and into SQLite: the sort orders, the value
// lists and the filter, selection and date-interval counts agree with
// sqlite3 running the same questions.
#include "tables/TableView.h"

#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/DateTime.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "tables/ColumnMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ShownLayerView : public TableView {
public:
    LayerVector* GetLayer() override { return layer; }
    LayerVector* layer = nullptr;
};

std::string Folded(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string QuotedSql(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

std::string CsvText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

class GridSqlite : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"ogr2ogr", "sqlite3"})
            if (std::system((std::string("command -v ") + tool + " > /dev/null").c_str()) != 0)
                GTEST_FAIL() << tool << " is missing";
        dir = TestFiles::TempFolder("tables", "grid_sqlite");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The lines sqlite3 prints for the statements, one query a line.
    std::vector<std::string> Sqlite(const std::string& statements)
    {
        TestFiles::WriteAll(dir + "q.sql", statements);
        const std::string out = TestFiles::RunCommand("sqlite3 '" + dir + "t.sqlite' < '" + dir + "q.sql'");
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The texts of one field over the shown records, in table order.
    std::vector<std::string> Column(Table& table, int field)
    {
        std::vector<std::string> out;
        Record r;
        EXPECT_TRUE(table.Populate(r));
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (!table.GetRecord(i, r, false, nullptr))
                continue;
            const char* t = r.values[field].GetText();
            out.push_back(t ? t : "");
        }
        return out;
    }

    std::string dir;
};

TEST_F(GridSqlite, SortsValueListsAndCountsAgreeWithSqlite)
{
    // Few letters, so texts repeat in both cases and with quotes.
    std::mt19937 random(20261218);
    const std::string alphabet = "aAbB\"'1";
    std::string csv = "x,y,name,n,r,d\n";
    const int rows = 500;
    for (int i = 0; i < rows; ++i) {
        std::string name;
        for (int k = 1 + int(random() % 3); k > 0; --k)
            name += alphabet[random() % alphabet.size()];
        char date[16];
        std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + int(random() % 6), 1 + int(random() % 28));
        csv += std::to_string(546900 + i) + ",5264300," + CsvText(name) + "," + std::to_string(random() % 1000) + ","
            + std::to_string(int(random() % 100000) - 50000) + "." + std::to_string(10 + random() % 90) + "," + date
            + "\n";
    }
    TestFiles::WriteAll(dir + "t.csv", csv);
    const std::string to = "ogr2ogr -q -f \"ESRI Shapefile\" -a_srs EPSG:32634 -lco ENCODING=UTF-8 '" + dir
        + "t.shp' '" + dir + "t.csv' -oo X_POSSIBLE_NAMES=x -oo Y_POSSIBLE_NAMES=y -oo AUTODETECT_TYPE=YES"
        + " -oo KEEP_GEOM_COLUMNS=NO";
    ASSERT_EQ(std::system(to.c_str()), 0);
    ASSERT_EQ(std::system(("ogr2ogr -q -f SQLite -nln t '" + dir + "t.sqlite' '" + dir + "t.shp'").c_str()), 0);

    RecordingCore core;
    VectorShpDbf layer;
    layer.Source.SetText((dir + "t.shp").c_str());
    ASSERT_TRUE(layer.Load(nullptr));
    Table& table = layer.table;
    ASSERT_EQ(table.GetRecordCount(), rows);
    const int name = table.FindField("name"), n = table.FindField("n"), r = table.FindField("r"),
              d = table.FindField("d");
    ASSERT_GE(name, 0);
    ASSERT_GE(n, 0);
    ASSERT_GE(r, 0);
    ASSERT_GE(d, 0);
    ASSERT_EQ(table.fields[d]->Type, ValueDate);
    ShownLayerView view;
    view.layer = &layer;
    ASSERT_TRUE(view.SetTable(&table));

    // Sort orders: texts folded as NOCASE folds them (ties of case may come
    // in any order), numbers as stored.
    struct Sort {
        int field;
        int kind;
        std::string sql;
        bool fold;
    } sorts[] = {
        {name, MenuAscending, "SELECT name FROM t ORDER BY name COLLATE NOCASE;", true},
        {name, MenuDescending, "SELECT name FROM t ORDER BY name COLLATE NOCASE DESC;", true},
        {n, MenuAscending, "SELECT n FROM t ORDER BY n;", false},
        {r, MenuDescending, "SELECT r FROM t ORDER BY r DESC;", false},
    };
    for (const Sort& s : sorts) {
        ASSERT_TRUE(view.RunMenuEntry(s.kind, s.field));
        std::vector<std::string> ours = Column(table, s.field), theirs = Sqlite(s.sql);
        if (s.fold) {
            for (auto* list : {&ours, &theirs})
                std::transform(list->begin(), list->end(), list->begin(), Folded);
            EXPECT_EQ(ours, theirs) << s.sql;
            continue;
        }
        // Numbers compared as numbers: the texts differ in trailing zeros.
        std::vector<double> a, b;
        for (const std::string& v : ours)
            a.push_back(std::strtod(v.c_str(), nullptr));
        for (const std::string& v : theirs)
            b.push_back(std::strtod(v.c_str(), nullptr));
        EXPECT_EQ(a, b) << s.sql;
    }
    ASSERT_TRUE(view.RunMenuEntry(MenuOriginal, 0));
    EXPECT_EQ(Column(table, n), Sqlite("SELECT n FROM t ORDER BY rowid;"));

    // The value list of the text field: the distinct values as NOCASE sees them.
    ASSERT_TRUE(view.RunMenuEntry(MenuFilter, name));
    auto* input = dynamic_cast<TableView::FieldUniqueValueInput*>(view.popupInput);
    ASSERT_NE(input, nullptr);
    std::set<std::string> listed, distinct;
    for (int k = 0; k < input->values.GetCount(); ++k)
        listed.insert(Folded(input->values[k].GetText()));
    for (const std::string& v : Sqlite("SELECT DISTINCT lower(name) FROM t;"))
        distinct.insert(v);
    EXPECT_EQ(listed, distinct);

    // Every value filtered, then selected: the counts of WHERE.
    std::string statements;
    for (int k = 0; k < input->values.GetCount(); ++k)
        statements += "SELECT count(*) FROM t WHERE name = " + QuotedSql(input->values[k].GetText()) + " COLLATE NOCASE;\n";
    const std::vector<std::string> counts = Sqlite(statements);
    ASSERT_EQ(int(counts.size()), input->values.GetCount());
    int quoted = 0;
    for (int k = 0; k < input->values.GetCount(); ++k) {
        quoted += std::string(input->values[k].GetText()).find('"') != std::string::npos;
        view.PropUniqueVal.SetInt(k);
        input->mode = 1;
        ASSERT_TRUE(input->Change());
        EXPECT_EQ(std::to_string(table.shownCount), counts[size_t(k)]) << input->values[k].GetText();
        input->mode = 2;
        ASSERT_TRUE(input->Change());
        EXPECT_EQ(std::to_string(table.GetSelectedCount()), counts[size_t(k)]) << input->values[k].GetText();
    }
    EXPECT_GT(quoted, 0);
    view.PropUniqueVal.SetInt(-1);
    input->mode = 1;
    ASSERT_TRUE(input->Change());
    EXPECT_EQ(table.shownCount, rows);

    // The integer field's values.
    ASSERT_TRUE(view.RunMenuEntry(MenuSelection, n));
    input = dynamic_cast<TableView::FieldUniqueValueInput*>(view.popupInput);
    ASSERT_NE(input, nullptr);
    statements.clear();
    for (int k = 0; k < input->values.GetCount(); ++k)
        statements += "SELECT count(*) FROM t WHERE n = " + std::to_string(std::atoi(input->values[k].GetText())) + ";\n";
    const std::vector<std::string> numberCounts = Sqlite(statements);
    ASSERT_EQ(int(numberCounts.size()), input->values.GetCount());
    for (int k = 0; k < input->values.GetCount(); ++k) {
        view.PropUniqueVal.SetInt(k);
        ASSERT_TRUE(input->Change());
        EXPECT_EQ(std::to_string(table.GetSelectedCount()), numberCounts[size_t(k)]) << input->values[k].GetText();
    }

    // Date intervals, bounds left out, the wrong way round empty.
    struct Interval {
        int m1, d1, m2, d2;
    } intervals[] = {{2, 10, 4, 20}, {1, 1, 6, 28}, {3, 5, 3, 6}, {5, 1, 2, 1}};
    for (const Interval& i : intervals) {
        char sql[200];
        std::snprintf(sql, sizeof sql, "SELECT count(*) FROM t WHERE d > '2024-%02d-%02d' AND d < '2024-%02d-%02d';",
            i.m1, i.d1, i.m2, i.d2);
        const std::vector<std::string> expected = Sqlite(sql);
        ASSERT_EQ(expected.size(), 1u);
        view.PropDateMin.SetReal(MakeTime(2024, i.m1, i.d1, 0, 0, 0));
        view.PropDateMax.SetReal(MakeTime(2024, i.m2, i.d2, 0, 0, 0));
        for (bool filter : {true, false}) {
            TableView::DateApplyButton apply;
            apply.view = &view;
            apply.field = d;
            apply.filter = filter;
            EXPECT_TRUE(apply.Click(0, 0));
            const int got = filter ? table.shownCount : table.GetSelectedCount();
            EXPECT_EQ(std::to_string(got), expected[0]) << sql << (filter ? " filter" : " selection");
        }
    }
}

} // namespace
