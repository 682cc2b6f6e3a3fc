// The linked records of one parcel over three levels: 1,000 owners and
// their 100,000 addresses, against SQLite joining the same rows through
// indexes on both keys. Both sides give the rows in the view's order (each
// owner followed by its addresses). As SQLite's indexes are made before the
// timing, the linked tables keep their key rows from the first call: what a
// user tapping parcel after parcel waits for.
#include "Answer.h"
#include "features/Record.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tables/LinkRecordView.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace {

constexpr int ParcelCount = 1000;
constexpr int OwnerCount = 10000; // 1,000 of them on the first parcel
constexpr int LinkedOwners = 1000;
constexpr int AddressesPerOwner = 100;

std::string ParcelKey(int i) { return "P" + std::to_string(i); }
// The first parcel's owners first, then nine on each of the others.
std::string OwnerParcel(int o) { return ParcelKey(o < LinkedOwners ? 0 : 1 + (o - LinkedOwners) / 9); }
std::string OwnerKey(int o) { return "O" + std::to_string(o); }
// Addresses of the first parcel's owners, spread through the table.
int AddressOwner(int a) { return (a * 7919) % LinkedOwners; }

struct Data {
    Map map;
    LayerVector* parcels = nullptr;
    LayerVector* owners = nullptr;
    LayerVector* addresses = nullptr;
};

LayerVector* AddLayer(Map& map, const char* name, const std::vector<const char*>& fields)
{
    auto* layer = new LayerVector;
    map.Append(layer);
    layer->Name.SetText(name);
    layer->ID.SetText(name);
    for (const char* f : fields)
        layer->table.AddField(f, ValueString, 12, 0, 0, nullptr, false);
    return layer;
}

void Relate(LayerVector* from, const char* field, LayerVector* to, const char* toField)
{
    LayerRelation relation;
    relation.Field.Set(field);
    relation.JoinLayer.Set(to->ID.GetText());
    relation.JoinField.Set(toField);
    from->relations.Add(relation);
}

Data& Layers()
{
    static Data* data = [] {
        auto* d = new Data;
        d->parcels = AddLayer(d->map, "Parcels", {"ParcelId"});
        d->owners = AddLayer(d->map, "Owners", {"OwnerId", "ParcelId", "Name"});
        d->addresses = AddLayer(d->map, "Addresses", {"OwnerId", "Street"});
        Record record;
        d->parcels->table.Populate(record);
        for (int i = 0; i < ParcelCount; ++i) {
            record.values[0].SetText(ParcelKey(i).c_str());
            d->parcels->table.AddRecord(record, WriteLoad);
        }
        d->owners->table.Populate(record);
        for (int o = 0; o < OwnerCount; ++o) {
            record.values[0].SetText(OwnerKey(o).c_str());
            record.values[1].SetText(OwnerParcel(o).c_str());
            record.values[2].SetText(("Owner " + std::to_string(o)).c_str());
            d->owners->table.AddRecord(record, WriteLoad);
        }
        d->addresses->table.Populate(record);
        for (int a = 0; a < LinkedOwners * AddressesPerOwner; ++a) {
            record.values[0].SetText(OwnerKey(AddressOwner(a)).c_str());
            record.values[1].SetText(("Street " + std::to_string(a)).c_str());
            d->addresses->table.AddRecord(record, WriteLoad);
        }
        Relate(d->parcels, "ParcelId", d->owners, "ParcelId");
        Relate(d->owners, "OwnerId", d->addresses, "OwnerId");
        return d;
    }();
    return *data;
}

// Level (1 owner, 2 address) and row of each linked record, in order.
uint32_t HashRow(uint32_t hash, int level, int row)
{
    const int pair[2] = {level, row};
    return HashBytes(pair, sizeof pair, hash);
}

void CollectLinks_ours(benchmark::State& state)
{
    Data& d = Layers();
    uint32_t hash = 0;
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<LinkedRecordItem> items;
        if (!LinkRecordViewPanel::CollectLinks(d.parcels, 0, 0, items))
            state.SkipWithError("collection failed");
        hash = 2166136261u;
        rows = 0;
        for (const LinkedRecordItem& item : items) {
            if (item.record < 0)
                continue;
            hash = HashRow(hash, item.depth + 1, item.record);
            ++rows;
        }
        benchmark::DoNotOptimize(hash);
    }
    state.counters["rows"] = double(rows);
    SetAnswer(state, double(hash));
}
BENCHMARK(CollectLinks_ours)->Name("CollectLinks/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_SQLITE
sqlite3* Database()
{
    static sqlite3* db = [] {
        sqlite3* s = nullptr;
        sqlite3_open(":memory:", &s);
        sqlite3_exec(s,
            "CREATE TABLE owners(OwnerId TEXT, ParcelId TEXT, Name TEXT);"
            "CREATE TABLE addresses(OwnerId TEXT, Street TEXT);"
            "BEGIN",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(s, "INSERT INTO owners VALUES(?,?,?)", -1, &insert, nullptr);
        for (int o = 0; o < OwnerCount; ++o) {
            const std::string id = OwnerKey(o), parcel = OwnerParcel(o), name = "Owner " + std::to_string(o);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, parcel.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(s, "INSERT INTO addresses VALUES(?,?)", -1, &insert, nullptr);
        for (int a = 0; a < LinkedOwners * AddressesPerOwner; ++a) {
            const std::string id = OwnerKey(AddressOwner(a)), street = "Street " + std::to_string(a);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, street.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(s,
            "COMMIT;"
            "CREATE INDEX owners_parcel ON owners(ParcelId);"
            "CREATE INDEX addresses_owner ON addresses(OwnerId);",
            nullptr, nullptr, nullptr);
        return s;
    }();
    return db;
}

void CollectLinks_ref(benchmark::State& state)
{
    sqlite3* db = Database();
    sqlite3_stmt* join = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT o.rowid, a.rowid FROM owners o LEFT JOIN addresses a ON a.OwnerId = o.OwnerId"
        " WHERE o.ParcelId = ?1 ORDER BY o.rowid, a.rowid",
        -1, &join, nullptr);
    uint32_t hash = 0;
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_bind_text(join, 1, "P0", -1, SQLITE_STATIC);
        hash = 2166136261u;
        rows = 0;
        sqlite3_int64 lastOwner = -1;
        while (sqlite3_step(join) == SQLITE_ROW) {
            const sqlite3_int64 owner = sqlite3_column_int64(join, 0);
            if (owner != lastOwner) {
                hash = HashRow(hash, 1, int(owner - 1));
                ++rows;
                lastOwner = owner;
            }
            if (sqlite3_column_type(join, 1) != SQLITE_NULL) {
                hash = HashRow(hash, 2, int(sqlite3_column_int64(join, 1) - 1));
                ++rows;
            }
        }
        sqlite3_reset(join);
        benchmark::DoNotOptimize(hash);
    }
    sqlite3_finalize(join);
    state.counters["rows"] = double(rows);
    SetAnswer(state, double(hash));
}
BENCHMARK(CollectLinks_ref)->Name("CollectLinks/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
