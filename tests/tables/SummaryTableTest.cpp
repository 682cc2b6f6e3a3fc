#include "tables/SummaryTable.h"

#include "features/Table.h"
#include "formats/vector/VectorText.h"
#include "tables/LastMessage.h"
#include "layers/AddRecord.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kind in three groups, V a real with two decimals.
void FillGroups(LayerVector& layer, std::string& inserts)
{
    layer.Name.SetText("Trees");
    layer.table.AddField("Kind", ValueString, 12, 0, WriteLoad, nullptr, false);
    layer.table.AddField("V", ValueReal, 12, 2, WriteLoad, nullptr, false);
    std::mt19937 random(1812);
    const char* kinds[] = {"ash", "birch", "oak"};
    for (int i = 0; i < 300; ++i) {
        const std::string kind = kinds[random() % 3];
        const std::string v = std::to_string(int(random() % 100000) - 20000) + "e-2";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", std::stod(v));
        AddRecord(layer, "point:[1,1]", {kind.c_str(), text});
        inserts += "INSERT INTO t VALUES('" + kind + "'," + text + ");\n";
    }
}

class SummaryTableTest : public ::testing::Test {
protected:
    void SetUp() override { FillGroups(layer, inserts); }

    RecordingCore core;
    TestSupport::TempFolder dir;
    LayerVector layer;
    std::string inserts; // the same rows for sqlite3
    SummaryTable summary;
};

} // namespace

TEST_F(SummaryTableTest, GroupsAgreeWithSqliteAndTheExportReadsAsTabbedText)
{
    if (std::system("sqlite3 -version > /dev/null 2>&1") != 0)
        GTEST_FAIL() << "sqlite3 cannot run (install sqlite3)";
    summary.rowField = 0;
    for (int a : {SummaryCount, SummaryMin, SummaryMax, SummarySum, SummaryAverage, SummaryDeviation})
        summary.measures.Add(SummaryColumn {1, a, 4});
    ASSERT_TRUE(summary.Summarize(layer, dir.Slash().c_str()));
    ASSERT_EQ(summary.GetResult()->table.GetRecordCount(), 3);

    String path;
    ASSERT_TRUE(summary.Export(layer, path));
    EXPECT_EQ(std::string(path.GetText()), dir.Slash() + "Sum_Export_Trees.txt");
    String second;
    ASSERT_TRUE(summary.Export(layer, second));
    EXPECT_EQ(std::string(second.GetText()), dir.Slash() + "Sum_Export_Trees2.txt");

    // The export through python3 csv against GROUP BY and statistics.stdev.
    const std::string sql = dir.Slash() + "t.sql";
    std::ofstream(sql) << "CREATE TABLE t(kind TEXT, v REAL);\nBEGIN;\n" << inserts
                       << "COMMIT;\nSELECT kind, count(*), min(v), max(v), sum(v), avg(v), group_concat(v, ' ')"
                          " FROM t GROUP BY kind ORDER BY kind;\n";
    const std::string script = dir.Slash() + "check.py";
    std::ofstream(script) << R"(import csv, statistics, subprocess, sys
rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\t'))
want = subprocess.run(['sqlite3', '-separator', '|', ':memory:'], stdin=open(sys.argv[2]),
                      capture_output=True, text=True, check=True).stdout.split('\n')
bad = 0
print(rows[0])
for got, line in zip(rows[1:], [w for w in want if w]):
    kind, n, lo, hi, total, avg, values = line.split('|')
    sd = statistics.stdev(float(x) for x in values.split())
    exp = [kind, int(n), float(lo), float(hi), float(total), float(avg), sd]
    have = [got[1], int(got[2])] + [float(x) for x in got[3:8]]
    for e, h in zip(exp, have):
        if (isinstance(e, float) and abs(e - h) > 1e-4 + 1e-9 * abs(e)) or (not isinstance(e, float) and e != h):
            bad += 1
            print('differs', exp, have)
print('rows', len(rows) - 1, 'bad', bad)
)";
    const std::string out = TestFiles::RunCommand("python3 '" + script + "' '" + path.GetText() + "' '" + sql + "' 2>&1");
    EXPECT_NE(out.find("rows 3 bad 0"), std::string::npos) << out;
}

TEST_F(SummaryTableTest, ExportRefusesWhatItCannotWrite)
{
    String path;
    EXPECT_FALSE(summary.Export(layer, path)); // nothing summarised yet
    summary.rowField = 0;
    ASSERT_TRUE(summary.Summarize(layer, dir.Slash().c_str()));

    layer.Name.SetText("../a/b\"c");
    ASSERT_TRUE(summary.Export(layer, path));
    EXPECT_EQ(std::string(path.GetText()), dir.Slash() + "Sum_Export____a_b_c.txt");

    layer.Name.SetText("");
    EXPECT_FALSE(summary.Export(layer, path));
    EXPECT_EQ(LastMessage(), "Name is empty!");

    // A two-field summary whose measure names no field computes nothing.
    summary.columnField = 1;
    summary.measures.Add(SummaryColumn {7, SummarySum, 0});
    EXPECT_FALSE(summary.Summarize(layer, dir.Slash().c_str()));

    // A folder that cannot be written: refused, nothing left behind.
    summary.columnField = -1;
    summary.measures.Remove(0, 1);
    const std::string locked = dir.Slash() + "locked/";
    std::filesystem::create_directories(locked);
    ASSERT_TRUE(summary.Summarize(layer, locked.c_str()));
    chmod(locked.c_str(), 0500);
    layer.Name.SetText("Trees");
    if (::access(locked.c_str(), W_OK) != 0) { // root writes anyway
        EXPECT_FALSE(summary.Export(layer, path));
        EXPECT_TRUE(std::filesystem::is_empty(locked));
    }
    chmod(locked.c_str(), 0700);
}

TEST_F(SummaryTableTest, EveryRecordDeletedGivesNoRowsAndNoExport)
{
    for (int i = 0; i < layer.table.GetRecordCount(); ++i)
        layer.table.DeleteRecord(i, 0);
    summary.rowField = 0;
    summary.measures.Add(SummaryColumn {1, SummarySum, 2});
    summary.Summarize(layer, dir.Slash().c_str()); // refused or empty
    ASSERT_NE(summary.GetResult(), nullptr);
    EXPECT_EQ(summary.GetResult()->table.GetRecordCount(), 0);
    String path;
    EXPECT_FALSE(summary.Export(layer, path));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
