// The demo's row of list widgets: an item bar, a layer selector over a
// small made-up layer tree, step counters and a check list to stroke.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Property.h"
#include "ui/demo/DemoPanels.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/CheckList.h"
#include "ui/widgets/ContentRows.h"
#include "ui/widgets/ItemBar.h"
#include "ui/widgets/LayerPickers.h"
#include "ui/widgets/LayerSelectorButton.h"
#include "ui/widgets/SectionWidgets.h"

namespace {

// A made-up map: the toolkit only hands the layer pointers back to it.
struct DemoLayer {
    const char* name;
    int type;
    int geometry;
    int inGroup;
    int visible, info, edit;
    bool filtered;
    bool coordinates;
};

DemoLayer demoLayers[] = {
    { "Trees", 5, 1, 0, 1, 1, 1, false, false },
    { "Roads", 5, 2, 0, 1, 1, 0, false, false },
    { "Parcels", 4, 3, 1, 0, 1, 1, true, false },
    { "Wells", 27, 0, 1, 1, 0, 1, false, true },
    { "Owners", 25, 0, 0, 1, 1, 0, false, false },
    { "Orthophoto", 13, 16, 0, 1, 0, 0, false, false },
};
int demoSource = 0;
int demoGroup = 0;

const DemoLayer* Of(const Layer* l)
{
    return reinterpret_cast<const DemoLayer*>(l);
}

class DemoLayerTree : public LayerTree {
public:
    void EnumLayers(LayerGroup*, int typeClass, int geometryFilter, Array<Layer*>& out) override
    {
        for (DemoLayer& l : demoLayers) {
            const bool vector = (l.type >= 4 && l.type <= 11) || l.type == 42;
            const bool table = l.type >= 24 && l.type <= 28;
            bool take = false;
            if (typeClass == 2)
                take = true;
            else if (typeClass == 3)
                take = (vector && (geometryFilter == 0 || l.geometry == geometryFilter || l.geometry == 4))
                    || (table && l.coordinates && geometryFilter <= 1);
            else if (typeClass == 12)
                take = l.type >= 13 && l.type <= 22;
            else if (typeClass == 23)
                take = table && !l.coordinates;
            else
                take = l.type == typeClass;
            if (take)
                out.Add(reinterpret_cast<Layer*>(&l));
        }
    }
    int GetType(const Layer* l) override { return Of(l)->type; }
    int GetGeometryType(const Layer* l) override { return Of(l)->geometry; }
    void GetName(const Layer* l, String& out) override { out.Set(Of(l)->name); }
    LayerGroup* GetParentGroup(const Layer* l) override
    {
        return reinterpret_cast<LayerGroup*>(Of(l)->inGroup ? &demoGroup : &demoSource);
    }
    void GetGroupName(const LayerGroup*, String& out) override { out.Set("Survey"); }
    int GetFlag(const Layer* l, Flag flag) override
    {
        const DemoLayer* d = Of(l);
        return flag == Visible ? d->visible : flag == Info ? d->info : d->edit;
    }
    void SetFlag(Layer* l, Flag flag, int v) override
    {
        DemoLayer* d = const_cast<DemoLayer*>(Of(l));
        (flag == Visible ? d->visible : flag == Info ? d->info : d->edit) = v;
    }
    bool HasFilteredRecords(const Layer* l) override { return Of(l)->filtered; }
    bool HasCoordinateFields(const Layer* l) override { return Of(l)->coordinates; }
    const char* GetTypeShortName(int type) override
    {
        switch (type) {
        case 4:
            return "MAP";
        case 5:
            return "SHP";
        case 13:
            return "TIF";
        case 25:
            return "DBF";
        case 27:
            return "CSV";
        default:
            return "";
        }
    }
    int GetTypeIcon(int type) override { return type >= 13 && type <= 22 ? 48 : 24; }
};

DemoLayerTree demoTree;

// The made-up map's current raster and CoGo layers, for their pickers.
class DemoMapDocument final : public MapDocumentAccess {
public:
    Layer* GetCurrentLayer(Current which) override { return current[which]; }
    void SetCurrentLayer(Current which, Layer* layer) override
    {
        current[which] = layer;
        String shown;
        if (layer)
            demoTree.GetName(layer, shown);
        std::printf("%s %s\n", which == RasterLayer ? "raster" : "cogo", layer ? shown.GetText() : "<None>");
        std::fflush(stdout);
    }
    bool IsRaster(const Layer* l) override { return Of(l)->type >= 13 && Of(l)->type <= 22; }
    bool IsVector(const Layer* l) override { return (Of(l)->type >= 4 && Of(l)->type <= 11) || Of(l)->type == 42; }
    Layer* current[2] = {};
};

DemoMapDocument demoDocument;

class DemoLayerSelector : public LayerSelectorButton {
public:
    bool Change() override
    {
        String shown;
        if (currentLayer)
            GetLayerTree().GetName(currentLayer, shown);
        std::printf("layer %s\n", currentLayer ? shown.GetText() : "<None>");
        std::fflush(stdout);
        return true;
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
    SetLayerTree(&demoTree);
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
    selector->Init(reinterpret_cast<LayerGroup*>(&demoSource), &surface, 3, 0, 0, 0, true);
    selector->offerNone = 1;
    selector->makeVisible = 1;
    selector->title.Set("Vector");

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

void AddDemoLayerPickers(Panel& popupHost, Panel& host)
{
    SetMapDocumentAccess(&demoDocument);
    SelectRasterLayerButton* raster = new SelectRasterLayerButton(nullptr);
    host.AddButton(raster, 39, "Select raster layer", 1, "", 0, nullptr, 0, 1);
    raster->Init(reinterpret_cast<LayerGroup*>(&demoSource), &popupHost, 12, 0, 0, 0, false);
    raster->offerNone = 1;
    SelectCoGoLayerButton* cogo = new SelectCoGoLayerButton;
    host.AddButton(cogo, 39, "Select CoGo layer", 1, "", 0, nullptr, 0, 1);
    cogo->Init(reinterpret_cast<LayerGroup*>(&demoSource), &popupHost, 3, 0, 0, 0, false);
}
