// The download's RVID index against the plain scan of the slots: one run of
// remote changes applied to two copies of a layer, one through the index and
// one scanning, must leave the same rows. The layer holds what makes the
// lookup hard: ids differing only in case (ASCII and accented), an id twice,
// a deleted slot, and changes that add, update and delete the same ids.
#include "cloud/Cloud.h"
#include "cloud/CloudRows.h"
#include "features/Table.h"
#include "layers/LayerVector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<LayerVector> IndexTestLayer(const std::vector<std::pair<const char*, const char*>>& rows)
{
    auto layer = std::make_unique<LayerVector>();
    Table& t = layer->table;
    for (const char* name : { "RVID", "RVCREATE", "RVTERM", "RVACTION", "RVUSER" })
        t.AddField(name, ValueString, 40, 0, 0, nullptr, true);
    t.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
    Record r;
    t.Populate(r);
    for (const auto& [id, action] : rows) {
        r.Clear();
        r.values[0].SetText(id);
        r.values[3].SetText(action);
        r.values[5].SetText("local");
        EXPECT_TRUE(t.AddRecord(r, WriteLoad));
    }
    return layer;
}

// Every slot as id / action / name, deleted ones marked.
std::vector<std::string> SlotTexts(Table& t)
{
    std::vector<std::string> out;
    Record r;
    t.Populate(r);
    for (int i = 0; i < t.GetRecordCount(); ++i) {
        if (!t.slots[i].blob || (t.slots[i].flags & RecordDeleted)) {
            out.push_back("(gone)");
            continue;
        }
        EXPECT_TRUE(CloudRows::ReadStored(t, i, r));
        out.push_back(std::string(r.GetText(0)) + " / " + r.GetText(3) + " / " + r.GetText(5));
    }
    return out;
}

} // namespace

TEST(CloudIdIndex, LookupsMatchTheScanThroughAddsUpdatesAndDeletes)
{
    const std::vector<std::pair<const char*, const char*>> start = {
        { "A1", "O" }, { "b2", "O" }, { "B2", "O" }, { "\xc3\xa1rv\xc3\xadz", "O" }, { "C3", "U" },
        { "gone", "O" }, { "D4", "O" }, { "d4", "O" }, { "E5", "D" },
    };
    auto indexed = IndexTestLayer(start);
    auto scanned = IndexTestLayer(start);
    for (LayerVector* layer : { indexed.get(), scanned.get() })
        ASSERT_TRUE(layer->table.DeleteRecord(5, WriteLoad));

    struct Change {
        const char* id;
        const char* action;
        const char* name;
    } changes[] = {
        { "a1", "U", "case of an ASCII id" },
        { "\xc3\x81RV\xc3\x8dZ", "U", "case of an accented id" },
        { "B2", "D", "the first of two equal ids goes" },
        { "b2", "U", "then the second is the one found" },
        { "b2", "D", "and goes too" },
        { "B2", "I", "so a new one comes" },
        { "b2", "U", "and is the one found" },
        { "GONE", "U", "a deleted slot is not found" },
        { "C3", "", "a local edit is replaced" },
        { "d4", "D", "" },
        { "D4", "", "the second of two after the first went" },
        { "E5", "U", "a local deletion stays" },
        { "F6", "D", "an unknown deletion adds nothing" },
        { "F6", "U", "an unknown update adds" },
        { "f6", "U", "and finds it" },
    };
    Cloud::IdIndex positions;
    positions.Build(indexed->table, 0);
    Array<int> columns;
    indexed->table.MapFieldNames("Name", columns);
    SyncFieldIndex index { 0, 1, 2, 3, 4 };
    Record work;
    for (const Change& c : changes) {
        const std::string values = std::string("[\"") + c.name + "\"]";
        indexed->table.Populate(work);
        ASSERT_TRUE(Cloud::SetRecord(index, columns, c.id, "2030-01-01 00:00:01", "", c.action, "bob",
            values.c_str(), "", work, indexed.get(), false, &positions));
        scanned->table.Populate(work);
        ASSERT_TRUE(Cloud::SetRecord(index, columns, c.id, "2030-01-01 00:00:01", "", c.action, "bob",
            values.c_str(), "", work, scanned.get(), false, nullptr));
        ASSERT_EQ(SlotTexts(indexed->table), SlotTexts(scanned->table)) << c.id << " " << c.action << ": " << c.name;
    }
    // The index grew past its first table without losing an entry.
    Cloud::IdIndex large;
    auto big = IndexTestLayer({});
    Record r;
    big->table.Populate(r);
    for (int k = 0; k < 5000; ++k) {
        r.values[0].SetText(("id-" + std::to_string(k % 4000)).c_str());
        ASSERT_TRUE(big->table.AddRecord(r, WriteLoad));
    }
    large.Build(big->table, 0);
    for (int k = 0; k < 4000; ++k)
        ASSERT_EQ(large.Find(("ID-" + std::to_string(k)).c_str()), k);
    EXPECT_EQ(large.Find("id-4000"), -1);
    large.Remove("id-7", 7);
    EXPECT_EQ(large.Find("id-7"), 4007);
}
