// "Delete selected" (tool command 117) on 100,000 selected records of a
// 200,000-record layer, against SQLite deleting the same rows in memory.
// Both sides answer the count of rows left.
#include "Answer.h"
#include "editing/InfoViews.h"
#include "editing/ToolCommands.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "foundation/ToolCommands.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int RowCount = 200000;

class BenchCore final : public QuietCore {
};

LayerVector& SharedLayer()
{
    static std::unique_ptr<LayerVector> layer = [] {
        static BenchCore core;
        SetCore(&core, &core);
        Editing::RegisterInfoCommands();
        auto l = std::make_unique<LayerVector>();
        l->Name.SetText("Trees");
        l->Edit.SetInt(1);
        Table& t = l->table;
        t.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
        t.AddField("Height", ValueReal, 8, 2, 0, nullptr, false);
        Record r;
        t.Populate(r);
        for (int i = 0; i < RowCount; ++i) {
            r.values[0].text.Set(("t" + std::to_string(i)).c_str());
            r.values[1].real = 1 + i % 40;
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point{double(i % 1000), double(i / 1000), 0});
            t.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

// Every second record selected, none deleted.
void Reset(Table& table)
{
    for (int i = 0; i < table.GetRecordCount(); ++i)
        table.slots[i].flags = i % 2 == 0 ? RecordSelected : 0;
    table.shownCount = table.GetRecordCount();
}

int Remaining(const Table& table)
{
    int n = 0;
    for (const RecordSlot& slot : table.slots)
        n += (slot.flags & RecordDeleted) ? 0 : 1;
    return n;
}

void DeleteSelected_ours(benchmark::State& state)
{
    LayerVector& layer = SharedLayer();
    SetInfoLayer(&layer);
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Reset(layer.table);
        state.ResumeTiming();
        RunToolCommand(117, 0, nullptr);
        state.PauseTiming();
        left = Remaining(layer.table);
        state.ResumeTiming();
    }
    SetInfoLayer(nullptr);
    SetAnswer(state, left);
}
BENCHMARK(DeleteSelected_ours)->Name("DeleteSelected/ours")->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef RAVOLIN_HAVE_SQLITE
void DeleteSelected_ref(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT, height REAL, x REAL, y REAL, selected INTEGER)",
        nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < RowCount; ++i) {
        const std::string name = "t" + std::to_string(i);
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, 1 + i % 40);
        sqlite3_bind_double(insert, 4, i % 1000);
        sqlite3_bind_double(insert, 5, i / 1000);
        sqlite3_bind_int(insert, 6, i % 2 == 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    int left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "SAVEPOINT s", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "DELETE FROM t WHERE selected = 1", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &count, nullptr);
        sqlite3_step(count);
        left = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        sqlite3_exec(db, "ROLLBACK TO s", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE s", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(db);
    SetAnswer(state, left);
}
BENCHMARK(DeleteSelected_ref)->Name("DeleteSelected/ref")->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

} // namespace
