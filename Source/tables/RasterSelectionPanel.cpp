// The raster value panel: statistics and histogram of the raster layer's
// pixels under a drawn shape.
#include "tables/RasterSelectionPanel.h"

#include "tables/SelectionPanel.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/LayerPickers.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "ui/controls/Input.h"
#include "ui/widgets/Charts.h"
#include "ui/widgets/SectionWidgets.h"

#include <cmath>

namespace {

constexpr int kFrequentBin = 49;
constexpr int kChartHistogram = 3;
constexpr int kPaletteDefault = 100;

RasterSelectionPanel* RasterPanelOf(Control* c)
{
    for (; c; c = c->parent) {
        if (auto* p = dynamic_cast<RasterSelectionPanel*>(c))
            return p;
    }
    return nullptr;
}

class HideRasterButton final : public Button {
public:
    bool Click(int, int) override { return GetCore().ShowToolPanel(ToolPanelHide, true) || true; }
};

class RasterShapeButton final : public Button {
public:
    bool Click(int, int) override
    {
        RasterShapeTool() = value;
        GetCore().SetTool(value);
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        return true;
    }
};

class RasterLayerPicker final : public SelectRasterLayerButton {
public:
    using SelectRasterLayerButton::SelectRasterLayerButton;
    bool Change() override
    {
        // Not the tool bar's ending: that empties the side panel, this one too.
        SetRasterLayer(AsRasterGeoreference(CurrentLayer()) ? CurrentLayer() : nullptr);
        RasterSelectionPanel* panel = RasterPanelOf(this);
        Control* main = panel ? panel->FindByName("RasterSelectionMainPanel") : nullptr;
        if (main) {
            if (EditLayers().rasterLayer)
                main->flags &= ~ControlFlag::Hidden;
            else
                main->flags |= ControlFlag::Hidden;
            panel->Layout();
        } else {
            GetCore().ShowToolPanel(ToolPanelHide, true);
        }
        if (MapView* view = View())
            view->Reset(false, 0);
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        return true;
    }
};

class KeepGraphicInput final : public Input {
public:
    bool Change() override
    {
        const bool keep = property && property->GetInt() != 0;
        RasterSelectionPanel* panel = RasterPanelOf(this);
        if (panel && panel->view)
            panel->view->KeepQueryGeometry(keep);
        GetSelectionOptions().keepGraphics = keep;
        return true;
    }
};

class ChannelInput final : public Input {
public:
    bool Change() override
    {
        RasterSelectionPanel* panel = RasterPanelOf(this);
        if (!panel)
            return false;
        panel->FillStatistics();
        panel->FillChart();
        panel->Layout();
        return true;
    }
};

SeparatorButton* AddSection(Panel* panel, const char* name)
{
    auto* s = new SeparatorButton;
    s->collapsible = 1;
    panel->AddButton(s, 0, name, 1, "", 0, nullptr, 0, 1);
    return s;
}

String Real(double x, int digits)
{
    String s;
    s.AppendGroupedReal(x, digits, false);
    return s;
}

MapView* MainView()
{
    return SelectionShell().mapView;
}

Panel* SidePanel()
{
    MapView* view = MainView();
    Control* root = view ? view->GetRoot() : nullptr;
    return root ? dynamic_cast<Panel*>(root->FindByName("RightPanel")) : nullptr;
}

int OpenRasterPanel(int, int, const char*)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandRasterSelectionPanel");
    Panel* side = SidePanel();
    if (!side)
        return 0;
    auto* panel = new RasterSelectionPanel;
    if (!panel->Init(MainView())) {
        delete panel;
        return 0;
    }
    side->DeleteChildren();
    side->Add(panel, 0, "RasterSelectionPanel", 100);
    panel->vertical = 1;
    if (!panel->Build())
        return 0;
    if (!GetCore().ShowToolPanel(ToolPanelShow, false))
        side->Layout();
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return 1;
}

int RasterQuery(int, int, const char* text)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandRasterInfoQuery");
    MapView* view = MainView();
    auto* raster = dynamic_cast<LayerRaster*>(EditLayers().rasterLayer);
    if (!view || !raster || view->Editing().query.GetPointCount() == 0)
        return 0;
    Panel* side = SidePanel();
    if (side && !side->FindByName("RasterSelectionPanel") && text && text[0] == '1')
        OpenRasterPanel(ToolCommandRasterSelectionPanel, 0, nullptr);
    auto* panel = side ? dynamic_cast<RasterSelectionPanel*>(side->FindByName("RasterSelectionPanel")) : nullptr;
    if (!panel)
        return 0;
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    panel->channels.SetCount(0);
    // Only an area yields statistics; anything else leaves the list empty.
    Geometry area = view->Editing().query;
    if (!raster->CalcAreaStatistics(&area, &panel->channels))
        panel->channels.SetCount(0);
    if (!view->Editing().queryOptions.keepGeometry) {
        view->ClearQuery();
        view->SetQueryDone(true);
    }
    panel->GetInfo();
    return 1;
}

} // namespace

std::vector<RasterStatRow> RasterStatRows(const ChannelInfo& c)
{
    const double n = c.count;
    const double average = c.count < 1 ? 0.0 : c.sum / n;
    double dev = c.sum;
    if (c.count >= 2)
        dev = std::sqrt(std::max(0.0, (c.sumSquares - c.sum * c.sum / n) / (n - 1)));
    const double frequent = c.binCount > kFrequentBin && c.bins.GetCount() > kFrequentBin ? c.bins[kFrequentBin] : 0;
    String num;
    num.AppendInt(c.count);
    return {{"Num", num}, {"Minimum", Real(c.statMin, 12)}, {"Maximum", Real(c.statMax, 12)},
        {"Sum", Real(c.sum, 12)}, {"Average", Real(average, 8)}, {"Dev", Real(dev, 8)},
        {"Frequent", Real(frequent, 8)}, {"Volume", Real(c.sum - n * c.statMin, 8)}};
}

RasterSelectionPanel::RasterSelectionPanel() = default;

RasterSelectionPanel::~RasterSelectionPanel()
{
    DeleteChildren();
}

bool RasterSelectionPanel::Init(MapView* mapView)
{
    if (!mapView || !mapView->GetMap())
        return false;
    view = mapView;
    PropKeepGraphics.DefineInt(ValueBool, 0, "PropKeepGraphics", "Keep graphics", "Keep graphics after selection",
        nullptr);
    PropChannel.DefineInt(5, 1, "PropChannel", "Channel", "Raster channel", nullptr);
    return true;
}

bool RasterSelectionPanel::Build()
{
    CallTrace trace("RasterSelectionPanel::Build");
    if (!view || !view->GetMap())
        return false;
    AddButton(new HideRasterButton, 28, "Raster info", 1, "", 0, nullptr, 0, 1);
    auto* picker = new RasterLayerPicker(view);
    auto* listHost = dynamic_cast<Panel*>(GetRoot());
    picker->Init(view->GetMap(), listHost ? listHost : this, TypeLayerRaster, 0, 0, 0, false);
    AddButton(picker, 39, "Select layer", 1, "", 0, nullptr, 0, 1);
    // Opening the panel keeps the drawn shape: the selection panel shares it.
    view->KeepQueryGeometry(true);
    GetSelectionOptions().keepGraphics = true;
    PropKeepGraphics.SetInt(1);

    Panel* main = AddPanel(new Panel, 0, "RasterSelectionMainPanel", 100, true, false, false);
    if (!main)
        return false;
    AddSection(main, "Get info by graphics");
    Panel* geom = main->AddPanel(new Panel, 0, "ButtonsPanel_geom", 1, false, false, true);
    if (!geom)
        return false;
    const struct {
        const char* name;
        int icon, tool;
    } shapes[] = {{"Point", 21, ToolRasterInfoPoint}, {"Line", 22, ToolRasterInfoLine},
        {"Area", 23, ToolRasterInfoArea}, {"Rectangle", 148, ToolRasterInfoRect}, {"Circle", 46, ToolRasterInfoCircle},
        {"Ellipse", 149, ToolRasterInfoEllipse}};
    // Four to a row: the panel opens four units wide and its rows do not
    // scroll, so a fifth and sixth button would lie out of reach.
    Panel* second = main->AddPanel(new Panel, 0, "ButtonsPanel_geom2", 1, false, false, true);
    if (!second)
        return false;
    int placed = 0;
    for (const auto& s : shapes)
        (placed++ < 4 ? geom : second)
            ->AddButton(new RasterShapeButton, s.icon, s.name, 1, "", s.tool, &RasterShapeTool(), 1, 1);
    main->AddInput(new KeepGraphicInput, 0, 1, &PropKeepGraphics, false, false);
    main->AddInput(new ChannelInput, 0, 1, &PropChannel, false, false);
    RebuildChannelList();
    AddSection(main, "Statistics");
    if (!main->AddPanel(new Panel, 0, "StatPanel", 100, true, false, false))
        return false;
    FillStatistics();
    AddSection(main, "Chart");
    Panel* chartPanel = main->AddPanel(new Panel, 0, "ChartPanel", 100, true, false, false);
    if (!chartPanel)
        return false;
    auto* chart = new ChartControl;
    chart->dataKind = kChartHistogram;
    chart->palette.SetInt(kPaletteDefault);
    chartPanel->Add(chart, 0, "ChannelChartControl", 100);

    const int tool = view->ActiveTool();
    RasterShapeTool() = tool >= ToolRasterInfoPoint && tool <= ToolRasterInfoEllipse ? tool : ToolRasterInfoArea;
    if (!EditLayers().rasterLayer)
        main->flags |= ControlFlag::Hidden;
    return true;
}

void RasterSelectionPanel::RebuildChannelList()
{
    PropChannel.items.Clear();
    for (int i = 0; i < channels.GetCount(); ++i) {
        String text;
        text.AppendInt(i + 1);
        text.Append(" - ");
        text.Append(Translation::Lookup(channels[i].name.GetText()));
        PropChannel.AddEnumItem(i, text.GetText(), text.GetText(), 0, nullptr);
    }
    if (PropChannel.GetInt() >= channels.GetCount())
        PropChannel.SetInt(0);
}

ChannelInfo* RasterSelectionPanel::GetCurrentChannel()
{
    const int k = PropChannel.GetInt();
    if (k < 0 || k >= channels.GetCount())
        PropChannel.SetInt(0);
    return channels.GetCount() > 0 ? &channels[PropChannel.GetInt()] : nullptr;
}

void RasterSelectionPanel::FillStatistics()
{
    auto* stats = dynamic_cast<Panel*>(FindByName("StatPanel"));
    if (!stats)
        return;
    stats->DeleteChildren();
    ChannelInfo* channel = GetCurrentChannel();
    if (!channel)
        return;
    for (RasterStatRow& row : RasterStatRows(*channel)) {
        auto* content = new StatContent;
        content->detailText = row.value;
        stats->Add(content, 0, row.label, 1);
    }
}

void RasterSelectionPanel::FillChart()
{
    auto* chart = dynamic_cast<ChartControl*>(FindByName("ChannelChartControl"));
    if (!chart)
        return;
    chart->channel = ChartChannel();
    chart->palette.SetInt(kPaletteDefault);
    ChannelInfo* channel = GetCurrentChannel();
    if (!channel)
        return;
    chart->dataKind = kChartHistogram;
    chart->palette.SetInt(channel->paletteId);
    chart->channel.total = channel->count;
    for (int i = 0; i < channel->bins.GetCount() && i < channel->binCount; ++i)
        chart->channel.classCounts.push_back(channel->bins[i]);
    chart->channel.start = channel->rangeStart;
    chart->channel.classWidth = channel->step;
}

bool RasterSelectionPanel::GetInfo()
{
    RebuildChannelList();
    if (channels.GetCount() == 0) {
        LogMessage(LogWarning, "No results", "");
        return false;
    }
    FillStatistics();
    FillChart();
    Layout();
    return true;
}

bool RegisterRasterSelectionCommands()
{
    if (!RegisterToolCommands(ToolCommandRasterInfoQuery, ToolCommandRasterInfoQuery, RasterQuery))
        return false;
    if (!RegisterToolCommands(ToolCommandRasterSelectionPanel, ToolCommandRasterSelectionPanel, OpenRasterPanel)) {
        UnregisterToolCommands(ToolCommandRasterInfoQuery, ToolCommandRasterInfoQuery);
        return false;
    }
    return true;
}

void UnregisterRasterSelectionCommands()
{
    UnregisterToolCommands(ToolCommandRasterInfoQuery, ToolCommandRasterInfoQuery);
    UnregisterToolCommands(ToolCommandRasterSelectionPanel, ToolCommandRasterSelectionPanel);
}
