// Value filters, selections and the calculator against sqlite3 running the
// same statements on the same rows.
#include "tables/ColumnMenu.h"

#include "features/Table.h"
#include "layers/AddRecord.h"
#include "support/RecordingCore.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string SqlText(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Runs the script with sqlite3; its output lines.
std::vector<std::string> Sqlite(const TestSupport::TempFolder& dir, const std::string& script)
{
    const std::string sql = dir.Slash() + "q.sql";
    const std::string out = dir.Slash() + "q.out";
    std::ofstream(sql) << script;
    EXPECT_EQ(std::system(("sqlite3 :memory: < '" + sql + "' > '" + out + "'").c_str()), 0);
    std::vector<std::string> lines;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(SqliteAgreement, ValueCountsAndCalculatedValuesMatch)
{
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "sqlite3 cannot run (install sqlite3)";
    RecordingCore core;
    LayerVector layer;
    layer.table.AddField("Name", ValueString, 20, 0, WriteLoad, nullptr, false);
    layer.table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
    // Few letters, so values repeat in both cases and with quotes.
    std::mt19937 random(20261218);
    const std::string alphabet = "aAbB\"' 1";
    std::string script = "CREATE TABLE t(k INTEGER, name TEXT, n INTEGER);\nBEGIN;\n";
    const int rows = 600;
    for (int i = 0; i < rows; ++i) {
        std::string name;
        for (int k = 1 + int(random() % 3); k > 0; --k)
            name += alphabet[random() % alphabet.size()];
        const int n = int(random() % 1000);
        AddRecord(layer, "point:[1,1]", {name.c_str(), std::to_string(n).c_str()});
        script += "INSERT INTO t VALUES(" + std::to_string(i) + "," + SqlText(name) + "," + std::to_string(n) + ");\n";
    }
    script += "COMMIT;\n";

    Array<String> values;
    ASSERT_TRUE(MenuValues(layer.table, 0, values));
    ASSERT_GT(values.GetCount(), 20);
    std::vector<std::string> picked;
    for (int k = 0; k < values.GetCount(); ++k) {
        picked.push_back(values[k].GetText());
        script += "SELECT count(*) FROM t WHERE name = " + SqlText(picked.back()) + " COLLATE NOCASE;\n";
    }
    script += "UPDATE t SET n = n * 3 + 7 WHERE n < 500;\nSELECT changes();\nSELECT n FROM t ORDER BY k;\n";
    TestSupport::TempFolder dir;
    const std::vector<std::string> expected = Sqlite(dir, script);
    ASSERT_EQ(expected.size(), picked.size() + 1 + rows);
    const size_t first = picked.size() + 1;

    int quoted = 0;
    for (size_t k = 0; k < picked.size(); ++k) {
        quoted += picked[k].find('"') != std::string::npos;
        int shown = -1, selected = -1;
        ASSERT_TRUE(FilterByValue(layer.table, 0, picked[k].c_str(), 0, shown));
        ASSERT_TRUE(SelectByValue(layer.table, 0, picked[k].c_str(), selected));
        EXPECT_EQ(std::to_string(shown), expected[k]) << picked[k];
        EXPECT_EQ(std::to_string(selected), expected[k]) << picked[k];
    }
    EXPECT_GT(quoted, 0);

    int shown = 0;
    ASSERT_TRUE(FilterByValue(layer.table, 0, nullptr, 0, shown));
    const int changed = layer.CalculateField(1, "if([N] < 500, [N] * 3 + 7, [N])", false);
    Record r;
    ASSERT_TRUE(layer.table.Populate(r));
    for (int i = 0; i < rows; ++i) {
        ASSERT_TRUE(layer.table.GetRecord(i, r, false, nullptr));
        EXPECT_EQ(std::to_string(r.values[1].GetInt()), expected[first + size_t(i)]) << i;
    }
    EXPECT_EQ(std::to_string(changed), expected[picked.size()]);
}
