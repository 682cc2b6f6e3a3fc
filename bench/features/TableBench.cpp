// Attribute table: building rows, decoding every row, sorting by a text
// field and looking keys up, ours against SQLite in memory, at 10,000,
// 100,000 and 1,000,000 rows so that the growth shows.
#include "Answer.h"
#include "features/Table.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int RowCount = 1000000;
constexpr int LookupCount = 100000;

struct Row {
    std::string name;
    double size;
    int count;
    double day;
    std::vector<Point> ring; // 8 to 64 vertices
};

// Parcels of a forest register: a name like "Oak 1234-b", numbers and a
// polygon of centimetre coordinates on a projected sheet.
const std::vector<Row>& Rows()
{
    static std::vector<Row> rows = [] {
        static const char* const kinds[] = {"Oak", "ash", "Beech", "birch", "Spruce", "pine", "Larch",
            "alder", "Hornbeam", "lime", "Maple", "elm", "Poplar", "willow", "Cherry", "yew"};
        std::mt19937 rng(6);
        std::uniform_real_distribution<double> pos(0, 100000);
        std::vector<Row> v(RowCount);
        for (Row& row : v) {
            row.name = std::string(kinds[rng() % 16]) + " " + std::to_string(rng() % 100000) + "-"
                + char('a' + rng() % 26);
            row.size = double(rng() % 1000000) / 100.0;
            row.count = int(rng() % 5000);
            row.day = 63113731200.0 + double(rng() % 9000) * 86400.0;
            int n = 8 + int(rng() % 57);
            double cx = 600000 + pos(rng), cy = 5200000 + pos(rng);
            for (int k = 0; k < n; ++k) {
                double a = -6.283185307179586 * k / n;
                double r = 20 + double(rng() % 1000) / 100.0;
                row.ring.push_back(Point{std::round((cx + r * std::cos(a)) * 100) / 100,
                    std::round((cy + r * std::sin(a)) * 100) / 100, 0});
            }
        }
        return v;
    }();
    return rows;
}

// Names of the first rows rows, half of them made to miss.
const std::vector<std::string>& Probes(int rows)
{
    static std::map<int, std::vector<std::string>> all;
    std::vector<std::string>& probes = all[rows];
    if (probes.empty()) {
        std::mt19937 rng(11);
        for (int i = 0; i < LookupCount; ++i) {
            std::string name = Rows()[rng() % unsigned(rows)].name;
            if (i % 2) // half of them miss
                name += "x";
            probes.push_back(name);
        }
    }
    return probes;
}

// Every benchmark runs at these row counts: the first rows of the same data.
void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(RowCount);
}

// ---- ours

void FillTable(Table& table, int rows)
{
    table.AddField("Name", ValueString, 0, 0, 0, nullptr, false);
    table.AddField("Size", ValueReal, 0, 2, 0, nullptr, false);
    table.AddField("Count", ValueInt, 0, 0, 0, nullptr, false);
    table.AddField("Day", ValueDate, 0, 0, 0, nullptr, false);
    Record r;
    table.Populate(r);
    int number = 0;
    for (int i = 0; i < rows; ++i) {
        const Row& row = Rows()[size_t(i)];
        r.values[0].text.Set(row.name.c_str());
        r.values[1].real = row.size;
        r.values[2].integer = row.count;
        r.values[3].real = row.day;
        r.geometry.Init(GeometryArea);
        GeometryPart* part = r.geometry.parts.AddEmpty();
        part->SetCount(int(row.ring.size()));
        std::memcpy(part->GetData(), row.ring.data(), row.ring.size() * sizeof(Point));
        r.recordNumber = ++number;
        r.sourceKey = uint64_t(number);
        table.AddRecord(r, WriteLoad);
    }
}

Table& SharedTable(int rows)
{
    static std::map<int, std::unique_ptr<Table>> tables;
    std::unique_ptr<Table>& table = tables[rows];
    if (!table) {
        table = std::make_unique<Table>();
        FillTable(*table, rows);
    }
    return *table;
}

void Build_ours(benchmark::State& state)
{
    Rows();
    int count = 0;
    for (auto _ : state) {
        Table table;
        FillTable(table, int(state.range(0)));
        count = table.GetRecordCount();
        benchmark::DoNotOptimize(count);
    }
    SetAnswer(state, count);
}
BENCHMARK(Build_ours)->Name("Build/ours")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// A table of 20,000 fields filled as a GeoJSON file with that many property
// names fills it (each name looked up, then added), then every name looked
// up again. The reference keeps the fields as rows of an SQLite table keyed
// by name without regard to case, as ours finds them; a bare
// std::unordered_map (case-sensitive, no field behind a name) runs beside as
// "hashmap", the floor a look-up could reach.
constexpr int kFieldCount = 20000;

std::string FieldName(int i)
{
    return "property_" + std::to_string(i * 7919 % 100003);
}

void FieldLookup_ours(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        Table table;
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string name = FieldName(i);
            if (table.FindField(name.c_str()) < 0)
                table.AddField(name.c_str(), ValueString, 254, 0, 0, nullptr, false);
        }
        found = 0;
        for (int i = kFieldCount - 1; i >= 0; --i)
            found += table.FindField(FieldName(i).c_str()) == i;
    }
    SetAnswer(state, found);
}
BENCHMARK(FieldLookup_ours)->Name("FieldLookup20k/ours")->Unit(benchmark::kMillisecond);

void FieldLookup_hashmap(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        std::unordered_map<std::string, int> table;
        // Looked up, then added, as ours does.
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string name = FieldName(i);
            if (table.find(name) == table.end())
                table.emplace(name, int(table.size()));
        }
        found = 0;
        for (int i = kFieldCount - 1; i >= 0; --i) {
            auto at = table.find(FieldName(i));
            found += at != table.end() && at->second == i;
        }
    }
    SetAnswer(state, found);
}
BENCHMARK(FieldLookup_hashmap)->Name("FieldLookup20k/hashmap")->Unit(benchmark::kMillisecond);

void Decode_ours(benchmark::State& state)
{
    Table& table = SharedTable(int(state.range(0)));
    // The rows in the order they were stored, as SQLite reads its own: the
    // sorts and look-ups interleaved with this leave the table sorted by name.
    table.Sort(-1, false, false, false);
    Record r;
    table.Populate(r);
    int64_t points = 0;
    for (auto _ : state) {
        points = 0;
        for (int i = 0; i < table.GetRecordCount(); ++i) {
            if (table.GetRecord(i, r, false, nullptr))
                points += r.geometry.parts[0].GetCount() + r.GetInt(2);
        }
        benchmark::DoNotOptimize(points);
    }
    SetAnswer(state, double(points));
}
BENCHMARK(Decode_ours)->Name("Decode/ours")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void Sort_ours(benchmark::State& state)
{
    Table& table = SharedTable(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        table.Sort(-1, false, false, false); // back to the order of creation
        state.ResumeTiming();
        table.Sort(0, false, false, false);
    }
    // The names in sorted order.
    Record r;
    table.Populate(r);
    uint32_t hash = 2166136261u;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (table.GetRecord(i, r, false, nullptr))
            hash = HashBytes(r.values[0].GetText(), std::strlen(r.values[0].GetText()) + 1, hash);
    }
    SetAnswer(state, hash);
}
BENCHMARK(Sort_ours)->Name("SortText/ours")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void Lookup_ours(benchmark::State& state)
{
    Table& table = SharedTable(int(state.range(0)));
    const std::vector<std::string>& names = Probes(int(state.range(0)));
    std::vector<Value> probes(names.size());
    for (size_t i = 0; i < probes.size(); ++i)
        probes[i].SetText(names[i].c_str(), true);
    table.Sort(0, false, false, false);
    for (auto _ : state) {
        long sum = 0;
        for (const Value& v : probes)
            sum += table.FindRecord(0, v);
        benchmark::DoNotOptimize(sum);
    }
    // The record numbers found, which are SQLite's row ids.
    Record r;
    table.Populate(r);
    double found = 0;
    for (const Value& v : probes) {
        int at = table.FindRecord(0, v);
        if (at >= 0 && table.GetRecord(at, r, false, nullptr))
            found += double(r.recordNumber);
    }
    SetAnswer(state, found);
}
BENCHMARK(Lookup_ours)->Name("Lookup/ours")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- SQLite: the same rows, the ring as a blob of doubles.

#ifdef RAVOLIN_HAVE_SQLITE

sqlite3* OpenFilled(int rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE t(name TEXT, size REAL, count INTEGER, day REAL, geom BLOB)", nullptr, nullptr,
        nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < rows; ++i) {
        const Row& row = Rows()[size_t(i)];
        sqlite3_bind_text(insert, 1, row.name.c_str(), int(row.name.size()), SQLITE_STATIC);
        sqlite3_bind_double(insert, 2, row.size);
        sqlite3_bind_int(insert, 3, row.count);
        sqlite3_bind_double(insert, 4, row.day);
        sqlite3_bind_blob(insert, 5, row.ring.data(), int(row.ring.size() * sizeof(Point)), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

sqlite3* SharedDb(int rows)
{
    static std::map<int, sqlite3*> dbs;
    sqlite3*& db = dbs[rows];
    if (!db)
        db = OpenFilled(rows);
    return db;
}

void Build_ref(benchmark::State& state)
{
    Rows();
    int count = 0;
    for (auto _ : state) {
        sqlite3* db = OpenFilled(int(state.range(0)));
        benchmark::DoNotOptimize(db);
        state.PauseTiming();
        sqlite3_stmt* rows = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &rows, nullptr);
        count = sqlite3_step(rows) == SQLITE_ROW ? sqlite3_column_int(rows, 0) : -1;
        sqlite3_finalize(rows);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    SetAnswer(state, count);
}
BENCHMARK(Build_ref)->Name("Build/ref")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1);

// The schema as its own users keep one: an in-memory table, one
// transaction, the statements prepared once and reset between rows.
void FieldLookup_ref(benchmark::State& state)
{
    int found = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db,
            "CREATE TABLE field(name TEXT PRIMARY KEY COLLATE NOCASE, position INTEGER, type INTEGER, "
            "width INTEGER) WITHOUT ROWID",
            nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* find = nullptr;
        sqlite3_stmt* add = nullptr;
        sqlite3_prepare_v2(db, "SELECT position FROM field WHERE name = ?", -1, &find, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO field VALUES(?,?,?,?)", -1, &add, nullptr);
        auto position = [find](const std::string& name) {
            sqlite3_bind_text(find, 1, name.c_str(), int(name.size()), SQLITE_STATIC);
            const int at = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int(find, 0) : -1;
            sqlite3_reset(find);
            return at;
        };
        int count = 0;
        for (int i = 0; i < kFieldCount; ++i) {
            const std::string name = FieldName(i);
            if (position(name) < 0) {
                sqlite3_bind_text(add, 1, name.c_str(), int(name.size()), SQLITE_STATIC);
                sqlite3_bind_int(add, 2, count++);
                sqlite3_bind_int(add, 3, ValueString);
                sqlite3_bind_int(add, 4, 254);
                sqlite3_step(add);
                sqlite3_reset(add);
            }
        }
        found = 0;
        for (int i = kFieldCount - 1; i >= 0; --i)
            found += position(FieldName(i)) == i;
        sqlite3_finalize(find);
        sqlite3_finalize(add);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    SetAnswer(state, found);
}
BENCHMARK(FieldLookup_ref)->Name("FieldLookup20k/ref")->Unit(benchmark::kMillisecond);

void Decode_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb(int(state.range(0)));
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, size, count, day, geom FROM t", -1, &select, nullptr);
    // Into the same shapes our side fills: texts, numbers and a geometry.
    Record r;
    r.values.SetCount(4);
    int64_t points = 0;
    for (auto _ : state) {
        points = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            r.values[0].text.Set(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            r.values[1].real = sqlite3_column_double(select, 1);
            r.values[2].integer = sqlite3_column_int(select, 2);
            r.values[3].real = sqlite3_column_double(select, 3);
            const void* blob = sqlite3_column_blob(select, 4);
            int n = sqlite3_column_bytes(select, 4) / int(sizeof(Point));
            r.geometry.Init(GeometryArea);
            GeometryPart* part = r.geometry.parts.AddEmpty();
            part->SetCount(n);
            std::memcpy(part->GetData(), blob, size_t(n) * sizeof(Point));
            points += n + r.values[2].integer;
        }
        sqlite3_reset(select);
        benchmark::DoNotOptimize(points);
    }
    sqlite3_finalize(select);
    SetAnswer(state, double(points));
}
BENCHMARK(Decode_ref)->Name("Decode/ref")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void Sort_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb(int(state.range(0)));
    sqlite3_stmt* select = nullptr;
    // NOT INDEXED: the lookups' index on the name (built by whichever ran
    // first) would spare SQLite the sort this measures.
    sqlite3_prepare_v2(db, "SELECT rowid FROM t NOT INDEXED ORDER BY name COLLATE NOCASE", -1, &select, nullptr);
    for (auto _ : state) {
        long sum = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            sum += sqlite3_column_int(select, 0);
        sqlite3_reset(select);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(select);
    // The names in sorted order.
    sqlite3_prepare_v2(db, "SELECT name FROM t NOT INDEXED ORDER BY name COLLATE NOCASE", -1, &select, nullptr);
    uint32_t hash = 2166136261u;
    while (sqlite3_step(select) == SQLITE_ROW)
        hash = HashBytes(sqlite3_column_text(select, 0), size_t(sqlite3_column_bytes(select, 0)) + 1, hash);
    sqlite3_finalize(select);
    SetAnswer(state, hash);
}
BENCHMARK(Sort_ref)->Name("SortText/ref")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

void Lookup_ref(benchmark::State& state)
{
    sqlite3* db = SharedDb(int(state.range(0)));
    sqlite3_exec(db, "CREATE INDEX IF NOT EXISTS byname ON t(name COLLATE NOCASE)", nullptr, nullptr, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT rowid FROM t WHERE name >= ?1 COLLATE NOCASE ORDER BY name COLLATE NOCASE LIMIT 1", -1, &find,
        nullptr);
    double found = 0;
    for (auto _ : state) {
        long sum = 0;
        for (const std::string& probe : Probes(int(state.range(0)))) {
            sqlite3_bind_text(find, 1, probe.c_str(), int(probe.size()), SQLITE_STATIC);
            if (sqlite3_step(find) == SQLITE_ROW)
                sum += sqlite3_column_int(find, 0);
            sqlite3_reset(find);
        }
        benchmark::DoNotOptimize(sum);
        found = double(sum);
    }
    SetAnswer(state, found);
    sqlite3_finalize(find);
}
BENCHMARK(Lookup_ref)->Name("Lookup/ref")->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

#endif

} // namespace
