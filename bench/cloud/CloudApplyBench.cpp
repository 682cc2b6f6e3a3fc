// 10,000 remote changes (half updates of known records, half new ones)
// applied to a layer of 100,000 synchronised records: ours through the
// download's record step with its RVID index, against SQLite's prepared
// upsert keyed by the id in one transaction. Both answer the row count and
// the sum of one field afterwards.
#include "Answer.h"
#include "cloud/Cloud.h"
#include "cloud/CloudRows.h"
#include "features/Table.h"
#include "layers/LayerVector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kRecords = 100000;
constexpr int kChanges = 10000;

struct Change {
    std::string id, values, geometry;
    int number;
};

const std::vector<Change>& Changes()
{
    static std::vector<Change> changes = [] {
        std::vector<Change> v;
        for (int k = 0; k < kChanges; ++k) {
            // Even changes update record 20k, odd ones bring new records.
            const int n = k % 2 == 0 ? k * 10 : kRecords + k;
            Change c;
            c.id = "ID-" + std::to_string(n);
            c.number = n + 7;
            c.values = "[\"changed " + std::to_string(n) + "\"," + std::to_string(c.number) + "]";
            c.geometry = "point:[" + std::to_string(n % 1000) + "," + std::to_string(n / 1000) + "]";
            v.push_back(c);
        }
        return v;
    }();
    return changes;
}

std::unique_ptr<LayerVector> MakeLayer()
{
    auto layer = std::make_unique<LayerVector>();
    Table& t = layer->table;
    for (const char* name : { "RVID", "RVCREATE", "RVTERM", "RVACTION", "RVUSER" })
        t.AddField(name, ValueString, 40, 0, 0, nullptr, true);
    t.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
    t.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
    Record r;
    t.Populate(r);
    for (int k = 0; k < kRecords; ++k) {
        r.Clear();
        r.geometry.Init(GeometryPoint);
        Point p;
        p.x = k % 1000;
        p.y = k / 1000;
        p.z = 0;
        r.geometry.AddPoint(p);
        r.values[0].SetText(("ID-" + std::to_string(k)).c_str());
        r.values[3].SetText("O");
        r.values[5].SetText("local");
        r.values[6].SetInt(k);
        t.AddRecord(r, WriteLoad);
    }
    return layer;
}

void Apply_ours(benchmark::State& state)
{
    double answer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = MakeLayer();
        Table& t = layer->table;
        SyncFieldIndex index { 0, 1, 2, 3, 4 };
        Array<int> columns;
        t.MapFieldNames("Name,Number", columns);
        Record work;
        t.Populate(work);
        state.ResumeTiming();
        Cloud::IdIndex positions;
        positions.Build(t, index.id);
        for (const Change& c : Changes())
            Cloud::SetRecord(index, columns, c.id.c_str(), "2030-01-01 00:00:01", "", "U", "bob", c.values.c_str(),
                c.geometry.c_str(), work, layer.get(), false, &positions);
        state.PauseTiming();
        double sum = 0;
        int rows = 0;
        for (int i = 0; i < t.GetRecordCount(); ++i) {
            if (t.GetRecord(i, work, false, nullptr)) {
                ++rows;
                sum += work.GetInt(6);
            }
        }
        answer = rows * 1e12 + sum;
        state.ResumeTiming();
    }
    SetAnswer(state, answer);
}
BENCHMARK(Apply_ours)->Name("ApplyRemoteChanges/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

#ifdef RAVOLIN_HAVE_SQLITE
void Apply_ref(benchmark::State& state)
{
    double answer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
            "CREATE TABLE t(rvid TEXT PRIMARY KEY COLLATE NOCASE, created TEXT, term TEXT, action TEXT, "
            "user TEXT, name TEXT, number INTEGER, geometry TEXT)",
            nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* load = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, '', '', 'O', '', 'local', ?, ?)", -1, &load, nullptr);
        for (int k = 0; k < kRecords; ++k) {
            std::string id = "ID-" + std::to_string(k);
            std::string g = "point:[" + std::to_string(k % 1000) + "," + std::to_string(k / 1000) + "]";
            sqlite3_bind_text(load, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(load, 2, k);
            sqlite3_bind_text(load, 3, g.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(load);
            sqlite3_reset(load);
        }
        sqlite3_finalize(load);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_stmt* upsert = nullptr;
        sqlite3_prepare_v2(db,
            "INSERT INTO t VALUES(?, '2030-01-01 00:00:01', '', 'O', 'bob', ?, ?, ?) ON CONFLICT(rvid) DO UPDATE SET "
            "created = excluded.created, term = excluded.term, action = 'O', user = excluded.user, "
            "name = excluded.name, number = excluded.number, geometry = excluded.geometry",
            -1, &upsert, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const Change& c : Changes()) {
            // The values arrive as JSON text: the name is taken out of it.
            const size_t open = c.values.find('"') + 1;
            const std::string name = c.values.substr(open, c.values.find('"', open) - open);
            sqlite3_bind_text(upsert, 1, c.id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(upsert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(upsert, 3, c.number);
            sqlite3_bind_text(upsert, 4, c.geometry.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(upsert);
            sqlite3_reset(upsert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(upsert);
        state.PauseTiming();
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*), sum(number) FROM t", -1, &check, nullptr);
        sqlite3_step(check);
        answer = sqlite3_column_int(check, 0) * 1e12 + sqlite3_column_double(check, 1);
        sqlite3_finalize(check);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    SetAnswer(state, answer);
}
BENCHMARK(Apply_ref)->Name("ApplyRemoteChanges/ref")->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

} // namespace
