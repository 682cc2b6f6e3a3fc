// Expressions checked against independent answers: geometry measures from
// shapely (fixture written by tests/data/features/make_expression_measures.py)
// and selection counts from the sqlite3 shell on the same rows.

#include "features/Expression.h"
#include "features/Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

double Measure(Expression& e, const char* text)
{
    Array<Property> cells;
    if (!e.Evaluate(text, cells))
        return NAN;
    return e.GetResult().real;
}

TEST(ExpressionReferenceTest, MeasuresMatchShapely)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/features/expression_measures.txt");
    ASSERT_TRUE(in.good());
    auto expression = std::make_unique<Expression>();
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string text, area, perimeter, length;
        ASSERT_TRUE(std::getline(fields, text, '\t') && std::getline(fields, area, '\t')
            && std::getline(fields, perimeter, '\t') && std::getline(fields, length, '\t'));
        Geometry g;
        ASSERT_TRUE(g.FromText(text.c_str())) << text;
        expression->geometry = &g;
        const double p = std::stod(perimeter);
        EXPECT_NEAR(Measure(*expression, "perim(0)"), p, 1e-9 * p) << text;
        const double l = std::stod(length);
        EXPECT_NEAR(Measure(*expression, "length(0)"), l, 1e-9 * l) << text;
        if (area != "-") {
            const double a = std::stod(area);
            EXPECT_NEAR(Measure(*expression, "area(0)"), a, 1e-9 * a) << text;
            // The parts add up to the whole.
            double sum = 0;
            for (int n = 1; n <= g.parts.GetCount(); ++n)
                sum += Measure(*expression, ("area(" + std::to_string(n) + ")").c_str());
            EXPECT_NEAR(sum, a, 1e-9 * a);
        }
        ++cases;
    }
    EXPECT_EQ(cases, 70);
}

// Our condition and the same condition in SQL. Texts compare without case on
// both sides; every row holds ASCII only, and Girth ends in an odd hundredth
// so that no product or difference ties with an integer.
struct Condition {
    const char* ours;
    const char* sql;
};

const Condition kConditions[] = {
    {"[Height] > 20", "Height > 20"},
    {"[Height] >= 10 and [Girth] < 1.5", "Height >= 10 AND Girth < 1.5"},
    {"[Species] = \"oak\" or [Species] = \"ASH\"", "Species = 'oak' OR Species = 'ASH'"},
    {"[Height] * 2 + [Girth] > 40", "Height * 2.0 + Girth > 40"},
    {"[Species] < \"F\" & [Height] <> 15", "Species < 'F' AND Height <> 15"},
    {"find([Name], \"7\") > 0", "instr(Name, '7') > 0"},
    {"len([Name]) > 5 | [Height] < 3", "length(Name) > 5 OR Height < 3"},
    {"[Girth] - [Height] / 10 >= 0", "Girth - Height / 10.0 >= 0"},
    {"upper([Species]) = \"BIRCH\" And [Height] > [Girth] * 10", "upper(Species) = 'BIRCH' AND Height > Girth * 10"},
    {"abs([Height] - 20) <= 5", "abs(Height - 20) <= 5"},
    {"[Height] = -9999", "Height = -9999"},
    {"[Name] + [Species] >= \"T5\"", "(Name || Species) COLLATE NOCASE >= 'T5'"},
    {"([Height] > 30 or [Girth] > 2.5) and [Species] /= \"elm\"", "(Height > 30 OR Girth > 2.5) AND Species <> 'elm'"},
};

TEST(ExpressionReferenceTest, SelectionCountsMatchSqlite)
{
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "sqlite3 cannot run (install sqlite3)";
    const char* species[] = {"Oak", "oak", "ASH", "Birch", "birch", "Elm", "Fir", "Pine", "Spruce"};
    Table table;
    ASSERT_NE(table.AddField("Name", ValueString, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Height", ValueInt, 0, 0, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Girth", ValueReal, 0, 2, 0, nullptr, false), nullptr);
    ASSERT_NE(table.AddField("Species", ValueString, 0, 0, 0, nullptr, false), nullptr);

    const auto dir = std::filesystem::temp_directory_path()
        / ("ravolin-expr-" + std::to_string(std::random_device {}()));
    std::filesystem::create_directories(dir);
    const std::string sqlPath = (dir / "rows.sql").string();
    const std::string outPath = (dir / "counts.txt").string();
    std::ofstream sql(sqlPath);
    sql << "CREATE TABLE t(Name TEXT COLLATE NOCASE, Height INTEGER, Girth REAL, Species TEXT COLLATE NOCASE);\n"
           "BEGIN;\n";

    std::mt19937 rng(20261216);
    Record r;
    ASSERT_TRUE(table.Populate(r));
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "T" + std::to_string(rng() % 100000);
        const int height = rng() % 20 == 0 ? -9999 : int(rng() % 45);
        const int hundredths = int(rng() % 200) * 2 + 1;
        const std::string girth = std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "")
            + std::to_string(hundredths % 100);
        const char* sp = species[rng() % 9];
        r.SetText(0, name.c_str());
        r.values[1].SetInt(height);
        r.SetText(2, girth.c_str());
        r.SetText(3, sp);
        ASSERT_TRUE(table.AddRecord(r, WriteLoad));
        sql << "INSERT INTO t VALUES('" << name << "'," << height << "," << girth << ",'" << sp << "');\n";
    }
    sql << "COMMIT;\n";
    for (const Condition& c : kConditions)
        sql << "SELECT count(*) FROM t WHERE " << c.sql << ";\n";
    sql.close();

    const std::string command = "sqlite3 :memory: < '" + sqlPath + "' > '" + outPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream counts(outPath);
    for (const Condition& c : kConditions) {
        int expected = -1;
        ASSERT_TRUE(counts >> expected) << c.sql;
        int count = -1;
        ASSERT_TRUE(table.SelectExpr(c.ours, count));
        EXPECT_EQ(count, expected) << c.ours;
        EXPECT_EQ(table.GetSelectedCount(), expected);
        // The filter counts the same rows, and hides them from the next
        // selection until it is cleared.
        ASSERT_TRUE(table.FilterExpr(c.ours, count, 0));
        EXPECT_EQ(count, expected) << c.ours;
        ASSERT_TRUE(table.FilterExpr(nullptr, count, 0));
        EXPECT_EQ(count, 3000);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
