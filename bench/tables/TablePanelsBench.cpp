// The filter, selection, calculator and summary of the table panels on a
// million records, against SQLite running the same statements on the same
// rows in memory.
#include "Answer.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "foundation/UiTasks.h"
#include "foundation/Workers.h"
#include "layers/LayerVector.h"
#include "tables/ExpressionPanels.h"
#include "tables/FieldCalculator.h"
#include "tables/SummaryTable.h"
#include "formats/vector/VectorText.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int RowCount = 1000000;
const char* const Kinds[] = {"oak", "Oak", "birch", "ash", "pine", "elm"};

const char* const FilterExpression = "[Height] > 20 and [Kind] = \"oak\"";
const char* const FilterWhere = "height > 20 AND kind = 'oak' COLLATE NOCASE";
const char* const CalcExpression = "[Dbh] * 3 + 7";

struct Row {
    int kind;
    double height;
    int dbh;
};

const std::vector<Row>& Rows()
{
    static std::vector<Row> rows = [] {
        std::mt19937 rng(2026);
        std::vector<Row> v(RowCount);
        for (Row& row : v) {
            row.kind = int(rng() % 6);
            row.height = double(rng() % 4000) / 100.0 + 1;
            row.dbh = int(rng() % 90) + 5;
        }
        return v;
    }();
    return rows;
}

// Starts worker runs as the application does: the busy flag by test-and-set.
class BenchCore final : public QuietCore {
public:
    bool StartSyncProgress(const char*, int, int) override { return TakeBusyFlag(); }
};

BenchCore& Installed()
{
    static BenchCore* core = [] {
        auto* c = new BenchCore;
        SetCore(c, c);
        return c;
    }();
    return *core;
}

LayerVector& SharedLayer()
{
    static std::unique_ptr<LayerVector> layer = [] {
        Installed();
        auto l = std::make_unique<LayerVector>();
        l->Name.SetText("Trees");
        Table& t = l->table;
        t.AddField("Kind", ValueString, 12, 0, 0, nullptr, false);
        t.AddField("Height", ValueReal, 8, 2, 0, nullptr, false);
        t.AddField("Dbh", ValueInt, 6, 0, 0, nullptr, false);
        t.AddField("Calc", ValueInt, 8, 0, 0, nullptr, false);
        Record r;
        t.Populate(r);
        int number = 0;
        for (const Row& row : Rows()) {
            r.values[0].text.Set(Kinds[row.kind]);
            r.values[1].real = row.height;
            r.values[2].integer = row.dbh;
            r.values[3].integer = 0;
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point{double(number % 1000), double(number / 1000), 0});
            r.recordNumber = ++number;
            t.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

// Runs the calculation as the calculator does: on the busy worker, its
// completion taken on this thread; the finishing step only counts (no layer
// file here).
class CountingFinisher final : public FieldCalcFinisher {
public:
    bool Finish(FieldCalcJob& job) override
    {
        changed = job.changed;
        return job.changed > 0;
    }
    int Run(LayerVector& layer, int field, const char* expression)
    {
        changed = 0;
        const FieldCalcStart start = StartCalculatorRun(layer, field, expression, false, *this);
        if (start == FieldCalcStart::Refused)
            return -1;
        do
            Workers::JoinAll();
        while (RunUiTasks() > 0);
        return changed;
    }
    int changed = 0;
};

// A large table's filter and selection judge the rows on two threads when
// the process may use two CPUs: wall time on both sides.
void Filter_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    FilterExprPanel panel;
    panel.Build(&layer, &layer.FilterExpr);
    for (auto _ : state) {
        layer.FilterExpr.SetText(FilterExpression);
        panel.Change();
    }
    SetAnswer(state, panel.lastCount);
    layer.FilterExpr.SetText("");
    panel.Change();
}
BENCHMARK(Filter_ours)->Name("FilterPanel/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Select_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    SelectExprPanel panel;
    panel.Build(&layer, &layer.SelectExpr);
    for (auto _ : state) {
        layer.SelectExpr.SetText(FilterExpression);
        panel.Change();
    }
    SetAnswer(state, panel.lastCount);
    int none = 0;
    layer.table.SelectExpr("", none);
}
BENCHMARK(Select_ours)->Name("SelectPanel/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The sum of the calculated field, read after the run.
double CalcSum(LayerVector& layer)
{
    double sum = 0;
    Record r;
    if (!layer.table.Populate(r))
        return -1;
    for (int k = 0; k < layer.table.GetRecordCount(); ++k) {
        if (layer.table.GetRecord(k, r, false, nullptr))
            sum += r.values[3].GetReal();
    }
    return sum;
}

void Calculate_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    CountingFinisher finisher;
    int changed = 0;
    double sum = 0;
    for (auto _ : state) {
        changed = finisher.Run(layer, 3, CalcExpression);
        state.PauseTiming();
        if (changed != RowCount)
            state.SkipWithError("the calculation did not change every record");
        sum = CalcSum(layer);
        finisher.Run(layer, 3, "0");
        state.ResumeTiming();
    }
    SetAnswer(state, sum + changed);
}
// The calculation runs on its worker thread: wall time on both sides.
BENCHMARK(Calculate_ours)->Name("Calculate/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Summarize_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    SummaryTable summary;
    summary.rowField = 0;
    summary.measures.Add(SummaryColumn{1, SummaryCount, 0});
    summary.measures.Add(SummaryColumn{1, SummaryMin, 2});
    summary.measures.Add(SummaryColumn{1, SummaryMax, 2});
    summary.measures.Add(SummaryColumn{1, SummarySum, 2});
    summary.measures.Add(SummaryColumn{1, SummaryAverage, 2});
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        layer.table.Sort(-1, false, false, false); // the stored order again
        state.ResumeTiming();
        summary.Summarize(layer, "/nonexistent/");
        state.PauseTiming();
        Table& out = summary.GetResult()->table;
        Record r;
        out.Populate(r);
        total = 0;
        for (int k = 0; k < out.GetRecordCount(); ++k) {
            if (out.GetRecord(k, r, false, nullptr))
                total += r.values[2].GetReal() + r.values[5].GetReal(); // count + sum
        }
        if (out.GetRecordCount() != 5)
            state.SkipWithError("wrong group count");
        state.ResumeTiming();
    }
    layer.table.Sort(-1, false, false, false);
    SetAnswer(state, total, 1e-9);
}
BENCHMARK(Summarize_ours)->Name("SummarizePanel/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef RAVOLIN_HAVE_SQLITE

sqlite3* SharedDb()
{
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE t(kind TEXT, height REAL, dbh INTEGER, calc INTEGER)", nullptr, nullptr,
            nullptr);
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO t VALUES(?,?,?,0)", -1, &insert, nullptr);
        for (const Row& row : Rows()) {
            sqlite3_bind_text(insert, 1, Kinds[row.kind], -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 2, row.height);
            sqlite3_bind_int(insert, 3, row.dbh);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT", nullptr, nullptr, nullptr);
        return d;
    }();
    return db;
}

double QueryNumber(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* s = nullptr;
    double v = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        v = sqlite3_column_double(s, 0);
    sqlite3_finalize(s);
    return v;
}

void Filter_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    double count = 0;
    for (auto _ : state)
        count = QueryNumber(db, std::string("SELECT count(*) FROM t WHERE ") + FilterWhere);
    SetAnswer(state, count);
}
BENCHMARK(Filter_ref)->Name("FilterPanel/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A selection marks rows: the ids go into a table, as a selection is kept.
void Select_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    double count = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "DROP TABLE IF EXISTS sel; CREATE TEMP TABLE sel(id INTEGER PRIMARY KEY)", nullptr,
            nullptr, nullptr);
        sqlite3_exec(db, (std::string("INSERT INTO sel SELECT rowid FROM t WHERE ") + FilterWhere).c_str(), nullptr,
            nullptr, nullptr);
        count = QueryNumber(db, "SELECT count(*) FROM sel");
    }
    SetAnswer(state, count);
}
BENCHMARK(Select_ref)->Name("SelectPanel/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Calculate_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    double changed = 0, sum = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "UPDATE t SET calc = dbh * 3 + 7 WHERE calc IS NOT dbh * 3 + 7", nullptr, nullptr, nullptr);
        changed = sqlite3_changes(db);
        state.PauseTiming();
        sum = QueryNumber(db, "SELECT sum(calc) FROM t");
        sqlite3_exec(db, "UPDATE t SET calc = 0", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    SetAnswer(state, sum + changed);
}
BENCHMARK(Calculate_ref)->Name("Calculate/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Summarize_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT kind, count(height), min(height), max(height), sum(height), avg(height) FROM t "
        "GROUP BY kind COLLATE NOCASE",
        -1, &select, nullptr);
    double total = 0;
    for (auto _ : state) {
        int groups = 0;
        double t = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            ++groups;
            t += sqlite3_column_double(select, 1) + sqlite3_column_double(select, 4);
        }
        sqlite3_reset(select);
        if (groups != 5)
            state.SkipWithError("wrong group count");
        total = t;
    }
    sqlite3_finalize(select);
    SetAnswer(state, total, 1e-9);
}
BENCHMARK(Summarize_ref)->Name("SummarizePanel/ref")->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace
