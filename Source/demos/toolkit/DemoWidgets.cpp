// The demo's row of list widgets: an item bar, a layer selector over a
// small in-memory map, step counters and a check list to stroke.
#include <cstdio>
#include <cstring>
#include <string>

#include "DemoPanels.h"
#include "features/Record.h"
#include "foundation/Property.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/LayerPickers.h"
#include "mapview/MapView.h"
#include "raster/LayerRaster.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/CheckList.h"
#include "ui/widgets/ContentRows.h"
#include "ui/widgets/ItemBar.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

// A small map of its own: vector layers (one in a group, one with a record
// filtered out), a table placed by two coordinate fields, a plain table and
// a raster without an image.
class DemoMap {
public:
    DemoMap()
    {
        Add(&map, "Trees", TypeVectorShp, 1, 1, 1);
        Add(&map, "Roads", TypeVectorShp, 2, 1, 0);
        auto* survey = new LayerGroup;
        survey->type = TypeLayerGroup;
        survey->Name.SetText("Survey");
        map.Append(survey);
        LayerVector* parcels = Add(survey, "Parcels", TypeVectorMap, 3, 0, 1);
        Record record;
        if (parcels->table.Populate(record) && parcels->table.AddRecord(record, WriteLoad)) {
            parcels->table.slots[0].flags |= RecordFiltered;
            parcels->table.MarkRowsChanged();
        }
        LayerVector* wells = Add(survey, "Wells", TypeTableCsv, 1, 1, 1);
        wells->XPosField.SetInt(2);
        wells->YPosField.SetInt(3);
        wells->Info.SetInt(0);
        Add(&map, "Owners", TypeTableDbf, 0, 1, 0);
        auto* ortho = new LayerRaster;
        ortho->type = TypeRasterTif;
        ortho->Name.SetText("Orthophoto");
        map.Append(ortho);
        // The stake-out readout's GNSS position and target, 12.5 m east.
        view.SetGnssPosition(MapPoint { 500000, 5200000, 123.456 });
        view.ConfirmStakeoutTarget(MapPoint { 500012.5, 5200003, 124 });
    }
    static LayerVector* Add(LayerGroup* into, const char* name, int type, int geometry, int visible, int edit)
    {
        auto* layer = new LayerVector;
        layer->type = type;
        layer->geomType = geometry;
        layer->Name.SetText(name);
        layer->Visible.SetInt(visible);
        layer->Info.SetInt(1);
        layer->Edit.SetInt(edit);
        into->Append(layer);
        return layer;
    }

    Map map;
    MapView view {&map, nullptr};
};

DemoMap& Demo()
{
    // Lives as long as the program: the widgets point into it.
    static DemoMap* demo = new DemoMap;
    return *demo;
}

void PrintChoice(const char* what, const Layer* layer)
{
    const char* name = layer ? layer->Name.GetText() : nullptr;
    std::printf("%s %s\n", what, layer ? (name ? name : "") : "<None>");
    std::fflush(stdout);
}

class DemoLayerSelector : public LayerSelectorButton {
public:
    bool Change() override
    {
        PrintChoice("layer", CurrentLayer());
        return true;
    }
};

// The pickers set the document's current layers; the demo also prints them.
class DemoRasterPicker final : public SelectRasterLayerButton {
public:
    DemoRasterPicker() : SelectRasterLayerButton(&Demo().view) { }
    bool Change() override
    {
        SelectRasterLayerButton::Change();
        PrintChoice("raster", EditLayers().rasterLayer);
        return true;
    }
};

class DemoCoGoPicker final : public SelectCoGoLayerButton {
public:
    bool Change() override
    {
        const bool taken = SelectCoGoLayerButton::Change();
        PrintChoice("cogo", EditLayers().cogoLayer);
        return taken;
    }
};

class DemoItemBar : public EnumButtonBarPanel {
public:
    void PrepareItems() override { }
    bool GetItemDetail(const char* itemName, String& detail) override
    {
        detail.Set("");
        detail.AppendReal(double(std::strlen(itemName)) * 1.25, 2, true);
        detail.Append(" m3");
        return true;
    }
    bool ItemChosen(int* target) override
    {
        std::printf("item %d\n", target ? *target : -1);
        std::fflush(stdout);
        return true;
    }
    uint32_t GetItemColor(const char* itemName) override
    {
        static const uint32_t colours[] = { 0xFF2E7D32, 0xFFC62828, 0xFF1565C0, 0xFFF9A825 };
        return colours[std::strlen(itemName) % 4];
    }
    int current = 0;
    Property trees;
};

// Opens a list of rows whose check boxes can be stroked in one drag.
class ChecksButton : public ContentButton {
public:
    bool Click(int, int) override
    {
        Surface* root = dynamic_cast<Surface*>(GetRoot());
        if (!root)
            return false;
        Panel* popup = new Panel;
        popup->name.Set("ChecksPanel");
        popup->noScrolling = 1;
        popup->AddButton(new CloseButton(1, 1, 0), 18, "Checks", 1, "Drag down the boxes", 0, nullptr, 0, 1);
        CheckListPanel* list = new CheckListPanel;
        popup->AddPanel(list, 0, "CheckList", 100, true, false, false);
        for (int i = 1; i <= 12; ++i) {
            CheckContent* row = new CheckContent;
            std::string rowName = "Check" + std::to_string(i);
            list->Add(row, 0, rowName.c_str(), 1);
            row->detailText.Set("A row with a check box");
        }
        return root->Open(popup, ControlFlag::Popup, 6, 8, 0, 0);
    }
};

// Holds the properties as long as the widgets live.
class WidgetsPanel : public Panel {
public:
    Property count;
};

} // namespace

void BuildDemoWidgets(Surface& surface, Panel& host)
{
    WidgetsPanel* row = new WidgetsPanel;
    host.AddPanel(row, 0, "WidgetRow", 1, false, false, true);

    DemoItemBar* bar = new DemoItemBar;
    bar->trees.DefineText(ValueString, "Oak,Pine", "Trees", "Trees", "Pick the trees of the bar", nullptr);
    for (const char* t : { "Oak", "Birch", "Pine", "Spruce", "Beech" })
        bar->trees.AddEnumItem(int(std::strlen(t)) * 10 + t[0] % 10, t, t, 0, nullptr);
    bar->trees.multiSelect = true;
    bar->trees.SetType(ValueEnumByName);
    bar->addIcon = 3;
    bar->selectionTarget = &bar->current;
    bar->itemProperty = &bar->trees;
    row->AddPanel(bar, 0, "ItemBar", 40, false, false, true);
    bar->Build();

    DemoLayerSelector* selector = new DemoLayerSelector;
    row->AddButton(selector, 24, "Layer", 20, "", 0, nullptr, 0, 1);
    selector->Init(&Demo().map, &surface, TypeLayerVector, 0, 0, 0, true);
    selector->OfferNone(true);
    selector->MakeChosenVisible(true);
    selector->SetTitle("Vector");

    row->count.DefineInt(ValueInt, 1, "Count", "Count", "Trees counted", nullptr);
    StepCountContent* down = new StepCountContent;
    down->property = &row->count;
    row->Add(down, 4, "Decrease", 10);
    StepCountContent* up = new StepCountContent;
    up->property = &row->count;
    row->Add(up, 3, "Increase", 10);

    ChecksButton* checks = new ChecksButton;
    row->AddButton(checks, 9, "Checks", 20, "Stroke the check boxes", 0, nullptr, 0, 1);
}

MapView& DemoMapView()
{
    return Demo().view;
}

void AddDemoLayerPickers(Panel& popupHost, Panel& host)
{
    auto* raster = new DemoRasterPicker;
    host.AddButton(raster, 39, "Select raster layer", 1, "", 0, nullptr, 0, 1);
    raster->Init(&Demo().map, &popupHost, TypeLayerRaster, 0, 0, 0, false);
    raster->OfferNone(true);
    auto* cogo = new DemoCoGoPicker;
    host.AddButton(cogo, 39, "Select CoGo layer", 1, "", 0, nullptr, 0, 1);
    cogo->Init(&Demo().map, &popupHost, TypeLayerVector, 0, 0, 0, false);
}
