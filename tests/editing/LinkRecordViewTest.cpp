#include "editing/RecordEditor.h"
#include "tables/LinkRecordView.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "gfx/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A linked row's icon is its layer's geometry kind.
    owners->geomType = GeometryPoint;
    addresses->geomType = GeometryArea;
    Panel host;
    ASSERT_TRUE(Editing::BuildRecFieldList(&host, parcels, 0, false, true));
    auto* view = dynamic_cast<LinkRecordViewPanel*>(host.FindByName("LinkRecordViewPanel"));
    ASSERT_NE(view, nullptr);
    std::vector<std::string> rows;
    for (Control* c = view->firstChild; c; c = c->next)
        rows.push_back(std::string(c->name.GetText()) + "|" + static_cast<Content*>(c)->detailText.GetText() + "|"
            + std::to_string(c->id));
    EXPECT_EQ(rows, (std::vector<std::string> {"Primary record|P1|0", "Owners|O1 P1|21", "Addresses|O1 Oak|23",
                        "Addresses|O1 Ash|23", "Owners|O3 P1|21", "Addresses|O3 Elm|23"}));
    // Rows as laid out on a 70-pixel base.
    for (Control* c = view->firstChild; c; c = c->next) {
        c->width = 600;
        c->height = 70;
    }
    core.Clear();
    Control* owner = view->firstChild->next;
    EXPECT_TRUE(owner->Click(300, 35));
    EXPECT_EQ(core.Calls(), (std::vector<std::string> {"Invoke 10 0 0 Owners"}));
    // The icon opens nothing; the right square folds the owner's addresses
    // and unfolds them again; on a row with nothing below it opens.
    core.Clear();
    EXPECT_TRUE(owner->Click(10, 35));
    EXPECT_TRUE(owner->Click(590, 35));
    EXPECT_TRUE(owner->next->flags & ControlFlag::Hidden);
    EXPECT_TRUE(owner->next->next->flags & ControlFlag::Hidden);
    EXPECT_FALSE(owner->next->next->next->flags & ControlFlag::Hidden);
    EXPECT_TRUE(owner->Click(590, 35));
    EXPECT_FALSE(owner->next->flags & ControlFlag::Hidden);
    EXPECT_TRUE(core.Calls().empty());
    EXPECT_TRUE(owner->next->Click(590, 35));
    EXPECT_EQ(core.Calls(), (std::vector<std::string> {"Invoke 10 1 0 Addresses"}));
    // Without relations allowed the plain list is built.
    Panel plain;
    ASSERT_TRUE(Editing::BuildRecFieldList(&plain, parcels, 0, false, false));
    EXPECT_EQ(plain.FindByName("LinkRecordViewPanel"), nullptr);
}

TEST_F(LinkRecordViewTest, ANewLinkedRecordCarriesTheKeyTheParentsValuesAndAPosition)
{
    MapView view;
    owners->Edit.SetInt(1);
    owners->geomType = GeometryPoint;
    owners->table.AddField("District", ValueString, 20, 0, 0, nullptr, false);
    owners->table.AddField("Status", ValueString, 20, 0, 0, nullptr, false);
    owners->table.AddField("Area", ValueString, 20, 0, 0, nullptr, false);
    owners->table.fields[3]->Default.Set("Active");
    owners->table.fields[4]->Default.Set("0");
    parcels->table.AddField("District", ValueString, 20, 0, 0, nullptr, false);
    parcels->table.AddField("Status", ValueString, 20, 0, 0, nullptr, false);
    parcels->table.AddField("Area", ValueString, 20, 0, 0, nullptr, false);
    Record parcel;
    ASSERT_TRUE(parcels->table.Populate(parcel));
    ASSERT_TRUE(parcels->table.GetRecord(1, parcel, false, nullptr));
    parcel.values[1].SetText("North");
    parcel.values[2].SetText("Sold");
    parcel.values[3].SetText("12.5");
    ASSERT_TRUE(parcels->table.UpdateRecord(1, parcel, WriteLoad, true));

    Panel host;
    auto* linked = new LinkRecordViewPanel;
    host.Add(linked, 0, "LinkRecordViewPanel", 100);
    linked->layer = parcels;
    linked->recordIndex = 1;
    linked->mapView = &view;
    ASSERT_TRUE(linked->Build());
    // The map marks the primary record.
    EXPECT_EQ(view.Marks().highlight.type, parcels->activeRecord.geometry.type);
    Control* last = linked->firstChild;
    while (last->next)
        last = last->next;
    auto* add = dynamic_cast<LinkRecordViewPanel::NewRecordContent*>(last);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(std::string(add->name.GetText()), "New record");

    struct Case {
        const char* what;
        double pdop; // of the receiver; 0: no position
        const char* expected;
    };
    const Case cases[] = {
        {"a position within MaxPdop", 1.5, "point:[500,600]"},
        {"a position beyond MaxPdop", 9.0, "point:[7,8]"},
        {"no position", 0, "point:[7,8]"},
    };
    const double maxPdop = SettingsData::Get().extDevices.MaxPdop.GetReal();
    SettingsData::Get().extDevices.MaxPdop.SetReal(3.0);
    view.SetEditGeometry(ShapeOf("line:[1,2 7,8]"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core.gnssSnapshot.reset();
        view.ClearGnssPosition();
        if (c.pdop > 0) {
            auto snapshot = std::make_shared<GnssSnapshot>();
            snapshot->longitude = 20;
            snapshot->latitude = 60;
            snapshot->fix.pdop = c.pdop;
            core.gnssSnapshot = snapshot;
            view.SetGnssPosition(MapPoint {500, 600, 0});
        }
        core.Clear();
        EXPECT_TRUE(add->Click(10, 10));
        EXPECT_EQ(core.Calls().back(), "Invoke 10 -1 0 Owners");
        EXPECT_EQ(owners->editMode, 1);
        Record& record = owners->activeRecord;
        String text;
        record.geometry.ToText(text);
        EXPECT_EQ(std::string(text.GetText()), c.expected);
        EXPECT_EQ(std::string(record.GetText(1)), "P2");
        // "0" and "Null" defaults take the parent's value of the same name.
        EXPECT_EQ(std::string(record.GetText(2)), "North");
        EXPECT_NE(std::string(record.GetText(3)), "Sold");
        EXPECT_EQ(std::string(record.GetText(4)), "12.5");
    }
    // A key field that left the linked table: nothing starts.
    add->item.linkedKeyField.Set("Gone");
    owners->editMode = 0;
    EXPECT_FALSE(add->Click(10, 10));
    EXPECT_EQ(owners->editMode, 0);
    SettingsData::Get().extDevices.MaxPdop.SetReal(maxPdop);
}

TEST_F(LinkRecordViewTest, LinkedRowsAreThoseTheRelatedRecordsQueryFinds)
{
    // Keys differing in case, integer keys, an empty key and a deleted row.
    auto* plots = MakeLayer("Plots", {"Parcel"}, {{"p1"}, {"P1"}, {""}, {"P2"}, {"P1"}});
    plots->table.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
    auto* trees = MakeLayer("Trees", {"Name"}, {});
    trees->table.AddField("Plot", ValueInt, 10, 0, 0, nullptr, false);
    for (int i = 0; i < 6; ++i) {
        Record record;
        ASSERT_TRUE(trees->table.Populate(record));
        record.values[1].SetInt(i % 3);
        ASSERT_TRUE(trees->table.AddRecord(record, WriteLoad));
    }
    for (int i = 0; i < plots->table.GetRecordCount(); ++i) {
        Record record;
        ASSERT_TRUE(plots->table.Populate(record));
        ASSERT_TRUE(plots->table.GetRecord(i, record, false, nullptr));
        record.values[1].SetInt(i);
        ASSERT_TRUE(plots->table.UpdateRecord(i, record, WriteLoad, true));
    }
    ASSERT_TRUE(plots->table.DeleteRecord(4, 1));
    auto* extra = MakeLayer("Extra", {"Parcel"}, {{""}});
    for (bool caseSensitive : {false, true}) {
        SCOPED_TRACE(caseSensitive ? "case-sensitive" : "case-blind");
        for (VectorShpDbf* layer : {parcels, extra}) {
            layer->relations.Clear();
            Relate(layer, "ParcelId", plots, "Parcel");
            if (layer == extra) {
                layer->relations[0].Field.Set("Parcel");
            }
            layer->relations[0].CaseSensitive = caseSensitive;
        }
        plots->relations.Clear();
        Relate(plots, "Number", trees, "Plot");
        for (VectorShpDbf* layer : {parcels, extra}) {
            for (int r = 0; r < layer->table.GetRecordCount(); ++r) {
                std::vector<LinkedRecordItem> items;
                ASSERT_TRUE(LinkRecordViewPanel::CollectLinks(layer, r, 0, items));
                Array<int> plotRows;
                layer->GetRelatedRecords(r, 0, &plotRows);
                std::vector<int> expected, got;
                for (int k = 0; k < plotRows.GetCount(); ++k) {
                    expected.push_back(plotRows[k]);
                    Array<int> treeRows;
                    plots->GetRelatedRecords(plotRows[k], 0, &treeRows);
                    for (int t = 0; t < treeRows.GetCount(); ++t)
                        expected.push_back(100 + treeRows[t]);
                }
                for (const LinkedRecordItem& item : items) {
                    if (item.record >= 0)
                        got.push_back(item.linked == trees ? 100 + item.record : item.record);
                }
                EXPECT_EQ(got, expected) << layer->Name.GetText() << " " << r;
            }
        }
    }
}

// The rows are made before the view has a canvas; drawn, each level still
// gets its own shade of the theme's button colour, 28 steps of value apart,
// behind an indent of half a base unit per level.
TEST_F(LinkRecordViewTest, RowsAreShadedAndIndentedByLevel)
{
    owners->Edit.SetInt(1); // its "New record" rows sit at level 2 here
    Panel host;
    ASSERT_TRUE(Editing::BuildRecFieldList(&host, parcels, 0, false, true));
    auto* view = dynamic_cast<LinkRecordViewPanel*>(host.FindByName("LinkRecordViewPanel"));
    ASSERT_NE(view, nullptr);
    LinkRecordViewPanel::RowContent* byLevel[3] = {};
    LinkRecordViewPanel::RowContent* primary = nullptr;
    for (Control* c = view->firstChild; c; c = c->next) {
        auto* row = dynamic_cast<LinkRecordViewPanel::RowContent*>(c);
        ASSERT_NE(row, nullptr);
        if (c == view->firstChild)
            primary = row;
        else if (row->level >= 0 && row->level < 3 && !byLevel[row->level])
            byLevel[row->level] = row;
    }
    ASSERT_TRUE(primary && byLevel[0] && byLevel[1] && byLevel[2]);
    struct Case {
        int theme;
        int values[3]; // the largest channel of levels 0, 1, 2
    } cases[] = {{0, {0x50, 0x50 + 28, 0x50 + 56}}, {1, {0xF0, 0xF0 - 28, 0xF0 - 56}}};
    const int W = 600, H = 70, B = 70;
    auto value = [](uint32_t p) { return std::max({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}); };
    for (const Case& k : cases) {
        SCOPED_TRACE("theme " + std::to_string(k.theme));
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(W, H));
        canvas.SetTheme(k.theme);
        canvas.baseSize = B;
        canvas.spacing = B / 20;
        auto draw = [&](LinkRecordViewPanel::RowContent* row) {
            canvas.FillRect(0, 0, W, H, 0xFFFF00FF);
            row->width = W;
            row->height = H;
            EXPECT_TRUE(row->Draw(&canvas));
        };
        // Near the top right corner, clear of icons and texts.
        auto box = [&] { return canvas.RowPixels(1)[W - 2] | 0xFF000000u; };
        uint32_t shades[3] = {};
        for (int level = 0; level < 3; ++level) {
            draw(byLevel[level]);
            shades[level] = box();
            EXPECT_NEAR(value(shades[level]), k.values[level], 1) << "level " << level;
            // The indent shows the page behind, with a line per level.
            const int indent = B / 2 * level;
            if (level > 0) {
                EXPECT_EQ(canvas.RowPixels(H / 2)[1] | 0xFF000000u, canvas.colorSlots[SlotBackground] | 0xFF000000u);
                int lines = 0;
                for (int x = 1; x < indent; ++x)
                    lines += (canvas.RowPixels(H / 2)[x] | 0xFF000000u) != (canvas.RowPixels(H / 2)[x - 1] | 0xFF000000u);
                EXPECT_EQ(lines, 2 * level);
            }
            EXPECT_EQ(canvas.RowPixels(1)[indent + 1] | 0xFF000000u, shades[level]);
        }
        EXPECT_NE(shades[0], shades[1]);
        EXPECT_NE(shades[1], shades[2]);
        // The primary row stands apart in the theme's button-text colour.
        draw(primary);
        EXPECT_EQ(box(), canvas.colorSlots[SlotButtonText] | 0xFF000000u);
    }
}

} // namespace
