#include "editing/RecordEditor.h"
#include "tables/LinkRecordView.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Parcels, their owners and the owners' addresses; addresses lead back to
// their owners, a cycle.
class LinkRecordViewTest : public ::testing::Test {
protected:
    VectorShpDbf* MakeLayer(const char* name, const std::vector<const char*>& fields,
        const std::vector<std::vector<const char*>>& rows)
    {
        auto* layer = new VectorShpDbf();
        map->Append(layer);
        layer->Name.SetText(name);
        layer->ID.SetText(name);
        for (const char* f : fields)
            layer->table.AddField(f, ValueString, 20, 0, 0, nullptr, false);
        for (const auto& row : rows) {
            Record record;
            layer->table.Populate(record);
            for (size_t i = 0; i < row.size(); ++i)
                record.values[int(i)].SetText(row[i]);
            EXPECT_TRUE(layer->table.AddRecord(record, WriteLoad));
        }
        return layer;
    }
    static void Relate(VectorShpDbf* from, const char* field, VectorShpDbf* to, const char* toField)
    {
        LayerRelation relation;
        relation.Field.Set(field);
        relation.JoinLayer.Set(to->ID.GetText());
        relation.JoinField.Set(toField);
        from->relations.Add(relation);
    }
    void SetUp() override
    {
        map = std::make_unique<Map>();
        parcels = MakeLayer("Parcels", {"ParcelId"}, {{"P1"}, {"P2"}});
        owners = MakeLayer("Owners", {"OwnerId", "ParcelId"}, {{"O1", "P1"}, {"O2", "P2"}, {"O3", "P1"}});
        addresses = MakeLayer("Addresses", {"OwnerId", "Street"}, {{"O3", "Elm"}, {"O1", "Oak"}, {"O1", "Ash"}});
        Relate(parcels, "ParcelId", owners, "ParcelId");
        Relate(owners, "OwnerId", addresses, "OwnerId");
        Relate(addresses, "OwnerId", owners, "OwnerId");
    }
    std::string Describe(const std::vector<LinkedRecordItem>& items)
    {
        std::string out;
        for (const auto& item : items) {
            out += std::string(item.linked->Name.GetText()) + ":" + std::to_string(item.depth) + ":"
                + (item.record >= 0 ? std::to_string(item.record) : "new=" + std::string(item.keyValue.GetText()))
                + " ";
        }
        return out;
    }

    RecordingCore core;
    std::unique_ptr<Map> map;
    VectorShpDbf* parcels = nullptr;
    VectorShpDbf* owners = nullptr;
    VectorShpDbf* addresses = nullptr;
};

TEST_F(LinkRecordViewTest, LinksAreCollectedDepthFirstAndCyclesEnd)
{
    std::vector<LinkedRecordItem> items;
    ASSERT_TRUE(LinkRecordViewPanel::CollectLinks(parcels, 0, 0, items));
    // P1's owners O1 and O3, each followed by its addresses; an address's
    // way back to its owner is not entered again, only offered as a new
    // owner carrying the address's key.
    EXPECT_EQ(Describe(items),
        "Owners:0:0 Addresses:1:1 Owners:2:new=O1 Addresses:1:2 Owners:2:new=O1 Addresses:1:new=O1 "
        "Owners:0:2 Addresses:1:0 Owners:2:new=O3 Addresses:1:new=O3 Owners:0:new=P1 ");
}

TEST_F(LinkRecordViewTest, RelationsNamingMissingLayersOrFieldsAreSkipped)
{
    Relate(parcels, "ParcelId", owners, "NoSuchField");
    LayerRelation missing;
    missing.Field.Set("ParcelId");
    missing.JoinLayer.Set("NoSuchLayer");
    missing.JoinField.Set("ParcelId");
    parcels->relations.Add(missing);
    std::vector<LinkedRecordItem> items;
    ASSERT_TRUE(LinkRecordViewPanel::CollectLinks(parcels, 1, 0, items));
    EXPECT_EQ(Describe(items), "Owners:0:1 Addresses:1:new=O2 Owners:0:new=P2 ");
    items.clear();
    EXPECT_TRUE(LinkRecordViewPanel::CollectLinks(parcels, 7, 0, items));
    EXPECT_TRUE(items.empty());
}

TEST_F(LinkRecordViewTest, TheRecordListShowsTheLinkedRecordsAndOpensOne)
{
    Panel host;
    ASSERT_TRUE(Editing::BuildRecFieldList(&host, parcels, 0, false, true));
    auto* view = dynamic_cast<LinkRecordViewPanel*>(host.FindByName("LinkRecordViewPanel"));
    ASSERT_NE(view, nullptr);
    std::vector<std::string> rows;
    for (Control* c = view->firstChild; c; c = c->next)
        rows.push_back(std::string(c->name.GetText()) + "|" + static_cast<Content*>(c)->detailText.GetText());
    EXPECT_EQ(rows, (std::vector<std::string> {"Primary record|P1", "Owners|O1 P1", "Addresses|  O1 Oak",
                        "Addresses|  O1 Ash", "Owners|O3 P1", "Addresses|  O3 Elm"}));
    core.Clear();
    EXPECT_TRUE(view->firstChild->next->Click(5, 5));
    EXPECT_EQ(core.Calls(), (std::vector<std::string> {"Invoke 10 0 0 Owners"}));
    // Without relations allowed the plain list is built.
    Panel plain;
    ASSERT_TRUE(Editing::BuildRecFieldList(&plain, parcels, 0, false, false));
    EXPECT_EQ(plain.FindByName("LinkRecordViewPanel"), nullptr);
}

} // namespace
