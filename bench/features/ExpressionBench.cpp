// Expressions over a million rows: selecting by a three-term condition and
// calculating a field, ours against SQLite's WHERE and UPDATE in memory.
#include "features/Expression.h"
#include "features/Table.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int RowCount = 1000000;

const char* const kSelect = "[Height] > 20 and [Girth] < 1.5 or [Species] = \"oak\"";
const char* const kSelectSql =
    "SELECT count(*) FROM t WHERE Height > 20 AND Girth < 1.5 OR Species = 'oak' COLLATE NOCASE";

struct Row {
    std::string name;
    int height;
    double girth;
    const char* species;
    double x, y;
};

const std::vector<Row>& Rows()
{
    static std::vector<Row> rows = [] {
        static const char* const kinds[] = {"Oak", "oak", "Ash", "Beech", "birch", "Spruce", "Pine", "Larch"};
        std::mt19937 rng(7);
        std::vector<Row> v(RowCount);
        for (Row& row : v) {
            // Formatted into a buffer: g++ 12 at -O3 sees a false overlap in
            // the inlined string copies of "T" + std::to_string() (-Wrestrict).
            char name[16];
            std::snprintf(name, sizeof name, "T%u", unsigned(rng() % 1000000));
            row.name = std::string(name);
            row.height = int(rng() % 45);
            row.girth = double(rng() % 400) / 100.0;
            row.species = kinds[rng() % 8];
            row.x = 600000 + double(rng() % 10000000) / 100.0;
            row.y = 5200000 + double(rng() % 10000000) / 100.0;
        }
        return v;
    }();
    return rows;
}

// ---- ours

Table& SharedTable()
{
    static Table* table = [] {
        auto* t = new Table;
        t->AddField("Name", ValueString, 0, 0, 0, nullptr, false);
        t->AddField("Height", ValueInt, 0, 0, 0, nullptr, false);
        t->AddField("Girth", ValueReal, 0, 2, 0, nullptr, false);
        t->AddField("Species", ValueString, 0, 0, 0, nullptr, false);
        t->AddField("Result", ValueReal, 0, 2, 0, nullptr, false);
        Record r;
        t->Populate(r);
        for (const Row& row : Rows()) {
            r.values[0].text.Set(row.name.c_str());
            r.values[1].integer = row.height;
            r.values[2].real = row.girth;
            r.values[3].text.Set(row.species);
            r.values[4].real = 0;
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point{row.x, row.y, 0});
            t->AddRecord(r, WriteLoad);
        }
        return t;
    }();
    return *table;
}

void Select_ours(benchmark::State& state)
{
    Table& table = SharedTable();
    for (auto _ : state) {
        int count = 0;
        table.SelectExpr(kSelect, count);
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(Select_ours)->Name("SelectExpr/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

void Calculate_ours(benchmark::State& state)
{
    Table& table = SharedTable();
    int k = 0;
    for (auto _ : state) {
        // A new constant every time, so that every row changes.
        const std::string text = "[Girth] * 2 + [Height] + " + std::to_string(++k);
        benchmark::DoNotOptimize(table.CalculateField(4, text.c_str(), false, 0));
    }
}
BENCHMARK(Calculate_ours)->Name("CalculateField/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

// The evaluator alone on one record: the text read once, then run per row.
void Evaluate_ours(benchmark::State& state)
{
    Table& table = SharedTable();
    Record r;
    table.Populate(r);
    auto expression = std::make_unique<Expression>();
    expression->Compile(kSelect, r.values);
    int rows = 0;
    for (auto _ : state) {
        table.GetRecord(rows++ % 1000, r, false, nullptr);
        expression->Run(r.values);
        benchmark::DoNotOptimize(expression->values[0].integer);
    }
}
BENCHMARK(Evaluate_ours)->Name("EvaluateRow/ours");

#ifdef RAVOLIN_HAVE_SQLITE

sqlite3* SharedDb()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d,
            "CREATE TABLE t(Name TEXT, Height INTEGER, Girth REAL, Species TEXT, Result REAL, x REAL, y REAL)",
            nullptr, nullptr, nullptr);
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO t VALUES(?,?,?,?,0,?,?)", -1, &insert, nullptr);
        for (const Row& row : Rows()) {
            sqlite3_bind_text(insert, 1, row.name.c_str(), int(row.name.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, row.height);
            sqlite3_bind_double(insert, 3, row.girth);
            sqlite3_bind_text(insert, 4, row.species, -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 5, row.x);
            sqlite3_bind_double(insert, 6, row.y);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

void Select_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, kSelectSql, -1, &select, nullptr);
    for (auto _ : state) {
        int count = 0;
        if (sqlite3_step(select) == SQLITE_ROW)
            count = sqlite3_column_int(select, 0);
        sqlite3_reset(select);
        benchmark::DoNotOptimize(count);
    }
    sqlite3_finalize(select);
}
BENCHMARK(Select_ref)->Name("SelectExpr/ref")->Unit(benchmark::kMillisecond)->Iterations(3);

void Calculate_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE t SET Result = Girth * 2 + Height + ?", -1, &update, nullptr);
    int k = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_bind_int(update, 1, ++k);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sqlite3_changes(db));
    }
    sqlite3_finalize(update);
}
BENCHMARK(Calculate_ref)->Name("CalculateField/ref")->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace
