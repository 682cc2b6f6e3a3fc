// The "Widgets" pop-up of the demo: one of each display, input, chart and
// row of the widget library.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "DemoPanels.h"
#include "foundation/Property.h"
#include "mapview/CoordinateButton.h"
#include "services/RasterWms.h"
#include "services/WmsRows.h"
#include "gfx/canvas/Canvas.h"
#include "ui/surface/Surface.h"
#include "ui/widgets/Charts.h"
#include "ui/widgets/GridPanels.h"
#include "ui/widgets/MenuButtons.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/SmallContents.h"
#include "ui/widgets/Steppers.h"
#include "ui/widgets/TextDisplays.h"

namespace {

// A node of the demo's capability tree.
WMSLayerItem* AddWmsNode(const char* name, const char* title, WMSLayerItem* parent)
{
    auto* node = new WMSLayerItem;
    node->Name.Set(name);
    node->Title.Set(title);
    if (parent) {
        WMSLayerItem** slot = &parent->FirstChild;
        while (*slot)
            slot = &(*slot)->Next;
        *slot = node;
    }
    return node;
}

// Diameter classes 8..40 cm.
class DiameterGrid : public GridPanel {
public:
    Content* MakeCell(int) override { return new Content; }
};

class DemoMenu : public ContextMenuButton {
public:
    bool BuildMenu() override
    {
        SharedPopupPanel()->DeleteChildren();
        for (const char* n : { "Copy", "Sort", "Statistics" })
            SharedPopupPanel()->Add(new Content, 0, n, 1);
        return true;
    }
    bool Click(int x, int y) override { return OpenMenuPanel(x, y); }
};

// Everything the pop-up's widgets point at lives as long as the program.
struct DemoData {
    WMSLayerItem* service = AddWmsNode("demo", "Demo service", nullptr);
    Property count, size, colour, symbol, mainBand, band1, band2, password;
    double box[4] = { 1000, 2000, 1100, 2050 };
};

DemoData& Data()
{
    static DemoData* data = [] {
        DemoData* d = new DemoData;
        WMSLayerItem* roads = AddWmsNode("roads", "Roads", d->service);
        AddWmsNode("major", "Major roads", roads);
        AddWmsNode("minor", "Minor roads", roads);
        AddWmsNode("rivers", "Rivers", d->service);
        d->count.DefineInt(ValueInt, 3, "Count", "Count", nullptr, nullptr);
        d->size.DefineInt(ValueInt, 12, "Size", "Size", nullptr, nullptr);
        d->colour.DefineInt(ValueColor, int(0xFF2080E0u), "Colour", "Colour", nullptr, nullptr);
        d->symbol.DefineInt(ValueSymbol, 1003, "Symbol", "Symbol", nullptr, nullptr);
        const char* bands = "1=Red;2=Green;3=Blue";
        d->mainBand.DefineInt(ValueEnumByValue, 1, "MainBand", "Channel", nullptr, nullptr);
        d->mainBand.FillEnum(bands);
        d->band1.DefineInt(ValueEnumByValue, 2, "Band1", "Second", nullptr, nullptr);
        d->band1.FillEnum(bands);
        d->band2.DefineInt(ValueEnumByValue, 3, "Band2", "Third", nullptr, nullptr);
        d->band2.FillEnum(bands);
        d->password.DefineText(ValuePassword, "", "Password", "Password", nullptr, nullptr);
        return d;
    }();
    return *data;
}

const char* kReaderText
    = "Widgets of the toolkit\n\n"
      "This reader wraps its text only where it is shown, so long logs open at once. Drag the text, "
      "use the wheel, or grab the thumb at the right edge.\n"
      "Line 4\nLine 5\nLine 6\nLine 7\nLine 8\nLine 9\nLine 10\nLine 11\nLine 12\nLine 13\nLine 14\n"
      "Line 15\nLine 16\nLine 17\nLine 18\nLine 19\nLine 20\n";

class OpenWidgetsButton : public Button {
public:
    bool Click(int, int) override;
};

bool OpenWidgetsButton::Click(int, int)
{
    Control* top = GetRoot();
    Panel* root = dynamic_cast<Panel*>(top);
    if (!root)
        return false;
    DemoData& d = Data();
    Panel* panel = new Panel;
    panel->SetIdentity(0, "WidgetsPanel", 100);
    panel->vertical = 0;
    panel->noScrolling = 1;

    Panel* left = panel->AddPanel(new Panel, 0, "LeftPanel", 34, true, false, false);
    left->AddButton(new CloseButton, 18, "Close", 1, "Widgets", 0, nullptr, 0, 1);
    TextReaderControl* reader = new TextReaderControl;
    reader->SetText(kReaderText, 4);
    left->Add(reader, 0, "Reader", 3);
    left->Add(new PanelTextControl("Tip: tap a star to rate"), 0, "TipBand", 1);
    left->Add(new RateContent, 0, "Rating", 1);
    IncomeOutgoContent* money = new IncomeOutgoContent;
    money->income = 100;
    money->outgo = 40;
    left->Add(money, 0, "Cost", 1);
    ToolTipContent* tip = new ToolTipContent;
    tip->detailText.Set("Tap two points on the map.");
    left->Add(tip, 20, "Measure", 1);
    left->AddButton(new PanelOpenButton, 0, "Modal", 1, "Modal panel", 0, nullptr, 0, 1);
    left->AddButton(new PanelOpenButton, 0, "Tabs", 1, "Tabbed panel", 1, nullptr, 0, 1);

    Panel* middle = panel->AddPanel(new Panel, 0, "MiddlePanel", 33, true, false, false);
    ChartControl* chart = new ChartControl;
    const int counts[] = { 30, 20, 12, 8, 5, 1 };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < counts[i]; ++j)
            chart->AddNumber(i + 1);
    ChartHeaderButton* header = new ChartHeaderButton;
    header->chart = chart;
    header->saveHighlight = 0;
    middle->AddButton(header, 18, "Chart", 1, "Values of a field", 0, nullptr, 0, 1);
    middle->Add(chart, 0, "Chart", 3);
    StatContent* mean = new StatContent;
    mean->detailText.Set("3.02");
    middle->Add(mean, 0, "Mean", 1);
    middle->AddButton(new DemoMenu, 0, "Table", 1, "Trees", 0, nullptr, 0, 1);
    for (int level = 0; level < 3; ++level) {
        LabelContent* label = new LabelContent;
        middle->Add(label, 0, level == 0 ? "Record" : level == 1 ? "Attributes" : "Values", 1);
    }
    Panel* wms = middle->AddPanel(new Panel, 0, "WmsList", 2, true, false, false);
    FillWmsRows(*wms, d.service);

    Panel* right = panel->AddPanel(new Panel, 0, "RightPanel", 33, true, false, false);
    CoordinateButton* east = new CoordinateButton(&DemoMapView(), 1);
    right->AddButton(east, 0, "East", 1, "", 0, nullptr, 0, 1);
    StepperInput* stepper = new StepperInput;
    stepper->minValue = 1;
    stepper->maxValue = 9;
    right->AddInput(stepper, 0, 1, &d.count, false, false);
    RasterBandPanel* bands = new RasterBandPanel;
    right->AddPanel(bands, 0, "Bands", 1, true, false, true);
    bands->Build(&d.mainBand, &d.band1, &d.band2);
    ClassSetterPanel* look = new ClassSetterPanel;
    look->title.Set("Roads");
    right->AddPanel(look, 0, "ClassLook", 2, true, false, true);
    look->SetUp(&d.size, &d.colour, &d.symbol);
    right->AddInput(new PasswordInput, 0, 1, &d.password, false, false);
    ZoomToBoundButton* zoom = new ZoomToBoundButton;
    zoom->box = d.box;
    right->AddButton(zoom, 5, "Zoom to box", 1, "", 0, nullptr, 0, 1);
    AddDemoLayerPickers(*root, *right);
    DiameterGrid* grid = new DiameterGrid;
    right->AddPanel(grid, 0, "Diameters", 2, true, false, false);
    grid->firstValue = 8;
    grid->lastValue = 40;
    grid->step = 2;
    grid->BuildGrid();

    // As large a pop-up as the window holds.
    Canvas* canvas = root->GetCanvas(nullptr);
    const int B = canvas && canvas->baseSize > 0 ? canvas->baseSize : 64;
    const int across = std::clamp(root->width / B, 1, 255);
    const int down = std::clamp(root->height / B, 1, 255);
    return root->Open(panel, ControlFlag::Popup, across, down, 0, 0);
}

} // namespace

void AddDemoWidgetsButton(Panel& row, int sizeSpec)
{
    row.AddButton(new OpenWidgetsButton, 12, "Widgets", sizeSpec, "", 0, nullptr, 0, 1);
}
