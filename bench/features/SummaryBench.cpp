// Summary of a million rows by a text field with 1000 categories: ours
// (sort, then one walk) against SQLite's GROUP BY in memory.
#include "Answer.h"
#include "features/Summaries.h"
#include "features/Table.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int RowCount = 1000000;
constexpr int CategoryCount = 1000;

struct Row {
    std::string category;
    double volume;
    int stems;
};

// Compartments of a forest inventory; a category name comes in two
// spellings that group together.
const std::vector<Row>& Rows()
{
    static std::vector<Row> rows = [] {
        std::mt19937 rng(9);
        std::vector<Row> v(RowCount);
        for (Row& row : v) {
            int c = int(rng() % CategoryCount);
            row.category = std::string(rng() % 2 ? "Stand " : "STAND ") + std::to_string(c);
            row.volume = double(rng() % 100000) / 100.0;
            row.stems = int(rng() % 400);
        }
        return v;
    }();
    return rows;
}

Table& SharedTable()
{
    static std::unique_ptr<Table> table = [] {
        auto t = std::make_unique<Table>();
        t->AddField("Stand", ValueString, 20, 0, 0, nullptr, false);
        t->AddField("Volume", ValueReal, 10, 2, 0, nullptr, false);
        t->AddField("Stems", ValueInt, 6, 0, 0, nullptr, false);
        Record r;
        t->Populate(r);
        int number = 0;
        for (const Row& row : Rows()) {
            r.values[0].text.Set(row.category.c_str());
            r.values[1].real = row.volume;
            r.values[2].integer = row.stems;
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point{double(number % 1000), double(number / 1000), 0});
            r.recordNumber = ++number;
            t->AddRecord(r, WriteLoad);
        }
        return t;
    }();
    return *table;
}

void Summarize_ours(benchmark::State& state)
{
    Table& table = SharedTable();
    Array<SummaryColumn> columns;
    columns.Add(SummaryColumn{1, SummaryCount, 0});
    columns.Add(SummaryColumn{1, SummarySum, 2});
    columns.Add(SummaryColumn{1, SummaryAverage, 2});
    columns.Add(SummaryColumn{2, SummaryMax, 0});
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        table.Sort(-1, false, false, false); // back to the order of creation
        Table out;
        state.ResumeTiming();
        table.Summarize(0, columns, out);
        benchmark::DoNotOptimize(out.GetRecordCount());
        state.PauseTiming();
        if (out.GetRecordCount() != CategoryCount)
            state.SkipWithError("wrong group count");
        // The sums of the groups, added up.
        Record r;
        out.Populate(r);
        total = 0;
        for (int i = 0; i < out.GetRecordCount(); ++i) {
            if (out.GetRecord(i, r, false, nullptr))
                total += r.values[3].GetReal(); // after "#", the group and the count
        }
        state.ResumeTiming();
    }
    SetAnswer(state, total, 1e-9);
}
BENCHMARK(Summarize_ours)->Name("Summarize/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef RAVOLIN_HAVE_SQLITE

sqlite3* SharedDb()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE t(stand TEXT, volume REAL, stems INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO t VALUES(?,?,?)", -1, &insert, nullptr);
        for (const Row& row : Rows()) {
            sqlite3_bind_text(insert, 1, row.category.c_str(), int(row.category.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 2, row.volume);
            sqlite3_bind_int(insert, 3, row.stems);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

void Summarize_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT stand, COUNT(volume), SUM(volume), AVG(volume), MAX(stems) FROM t "
        "GROUP BY stand COLLATE NOCASE",
        -1, &select, nullptr);
    double sums = 0;
    for (auto _ : state) {
        int groups = 0;
        double total = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++groups;
            total += sqlite3_column_double(select, 2);
        }
        sqlite3_reset(select);
        benchmark::DoNotOptimize(total);
        if (groups != CategoryCount)
            state.SkipWithError("wrong group count");
        sums = total;
    }
    sqlite3_finalize(select);
    SetAnswer(state, sums, 1e-9);
}
BENCHMARK(Summarize_ref)->Name("Summarize/ref")->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace
