// A day of position logging at 1 Hz: 86,400 positions appended to the
// day's log layer, its storage asked to save every tenth (a save that only
// counts, so the time is that of the logging itself), against SQLite
// inserting the same rows with a prepared statement and a commit every
// tenth row. Both answer the number of rows kept.
#include "features/GnssSnapshot.h"
#include "layers/Map.h"
#include "layers/VectorLog.h"

#include "Answer.h"

#include <benchmark/benchmark.h>

#include <cmath>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int kPositions = 86400;

class CountingStorage final : public VectorLogStorage {
public:
    bool Save(VectorLog&, Table*) override
    {
        ++saves;
        return true;
    }
    bool Load(VectorLog&, const double*) override { return false; }
    int saves = 0;
};

// A walk around a field near (650000, 240000) with a changing fix.
Point PositionAt(int k)
{
    return Point {650000.0 + 40 * std::cos(k * 0.001), 240000.0 + 40 * std::sin(k * 0.0013), 100 + (k % 7) * 0.1};
}

GnssSnapshot ReceiverAt(int k)
{
    GnssSnapshot s;
    s.longitude = 19.04;
    s.latitude = 47.49;
    s.fixType = 3;
    s.utcDate = 170426;
    s.utcTime = k;
    s.fix.pdop = 1.2 + (k % 5) * 0.1;
    s.fix.hrms = 0.02;
    s.fix.vrms = 0.03;
    s.fix.height = 100;
    s.fix.satellitesUsed = 12 + k % 4;
    s.fix.quality = 4;
    s.fix.gnssTime = 1e9 + k;
    return s;
}

void PositionLogDay_ours(benchmark::State& state)
{
    CountingStorage storage;
    SetVectorLogStorage(&storage);
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Map map;
        map.projection.grid.projectionType = 1;
        auto* log = new VectorLog();
        map.Append(log);
        log->CreateDefaultFields(false);
        state.ResumeTiming();
        for (int k = 0; k < kPositions; ++k)
            log->LogPosition(PositionAt(k), ReceiverAt(k));
        kept = log->table.GetRecordCount();
        state.PauseTiming();
        map.Erase();
        state.ResumeTiming();
    }
    SetVectorLogStorage(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPositions);
    SetAnswer(state, kept);
}
BENCHMARK(PositionLogDay_ours)->Name("PositionLogDay/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_SQLITE
void PositionLogDay_ref(benchmark::State& state)
{
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
            "CREATE TABLE log(ID INTEGER PRIMARY KEY, East REAL, North REAL, Elev REAL, Pdop REAL, Sats INTEGER,"
            " Hrms REAL, Vrms REAL, GnssTime REAL, geom BLOB)",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO log VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int k = 0; k < kPositions; ++k) {
            const Point p = PositionAt(k);
            const GnssSnapshot s = ReceiverAt(k);
            const double geometry[3] = {p.x, p.y, p.z};
            sqlite3_bind_int(insert, 1, k + 1);
            sqlite3_bind_double(insert, 2, p.x);
            sqlite3_bind_double(insert, 3, p.y);
            sqlite3_bind_double(insert, 4, p.z);
            sqlite3_bind_double(insert, 5, s.fix.pdop);
            sqlite3_bind_int(insert, 6, s.fix.satellitesUsed);
            sqlite3_bind_double(insert, 7, s.fix.hrms);
            sqlite3_bind_double(insert, 8, s.fix.vrms);
            sqlite3_bind_double(insert, 9, s.fix.gnssTime);
            sqlite3_bind_blob(insert, 10, geometry, sizeof geometry, SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            if ((k + 1) % 10 == 0) {
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM log", -1, &count, nullptr);
        if (sqlite3_step(count) == SQLITE_ROW)
            kept = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        sqlite3_finalize(insert);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPositions);
    SetAnswer(state, kept);
}
BENCHMARK(PositionLogDay_ref)->Name("PositionLogDay/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
