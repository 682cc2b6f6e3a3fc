// The selection panel: the info layer's records selected by drawn shapes,
// by expression and by another layer, and the commands on the selection.
#include "tables/SelectionPanel.h"

#include "coords/Grid.h"
#include "features/GeometryTransform.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/LayerSelectorButton.h"
#include "mapview/MapView.h"
#include "tables/ExpressionPanels.h"
#include "ui/controls/Input.h"
#include "foundation/BusyWorker.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/widgets/SectionWidgets.h"

#include <atomic>

int& InfoShapeTool()
{
    static int value {12};
    return value;
}

int& RasterShapeTool()
{
    static int value {55};
    return value;
}

namespace {

constexpr int kToolInfo = 8;
constexpr int kToolInfoRect = 12;
constexpr double kTolerance = 0.1;
constexpr double kMetresPerDegree = 111319.49;


LayerVector* InfoVector()
{
    return dynamic_cast<LayerVector*>(EditLayers().infoLayer);
}

void RefreshToolBar()
{
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
}

SelectionPanel* PanelOf(Control* c);

// Command 115 reads the view's own copy of the options: each change made
// here must reach it, or drawn shapes keep the defaults.
void ApplyToView(SelectionPanel* panel)
{
    if (!panel || !panel->view)
        return;
    const SelectionOptions& options = GetSelectionOptions();
    panel->view->SetQueryOptions(options.inside, options.keepGraphics, options.mode);
}

class HideSelectionButton final : public Button {
public:
    bool Click(int, int) override { return GetCore().ShowToolPanel(ToolPanelHide, true) || true; }
};

class ShapeButton final : public Button {
public:
    bool Click(int, int) override
    {
        InfoShapeTool() = value;
        GetCore().SetTool(value);
        RefreshToolBar();
        return true;
    }
};

class ModeButton final : public Button {
public:
    bool Click(int, int) override
    {
        GetSelectionOptions().mode = value;
        ApplyToView(PanelOf(this));
        return true;
    }
    bool Draw(Canvas* canvas) override
    {
        // Shows the mode in force as chosen.
        static int shown;
        shown = GetSelectionOptions().mode;
        target = &shown;
        return Button::Draw(canvas);
    }
};

class OptionInput final : public Input {
public:
    bool Change() override
    {
        if (property)
            *flag = property->GetInt() != 0;
        ApplyToView(PanelOf(this));
        return true;
    }
    bool* flag = nullptr; // not owned
};

SelectionPanel* PanelOf(Control* c)
{
    for (; c; c = c->parent) {
        if (auto* p = dynamic_cast<SelectionPanel*>(c))
            return p;
    }
    return nullptr;
}

bool OpenInfoPicker(Control* from)
{
    SelectionPanel* panel = PanelOf(from);
    Control* picker = panel ? panel->FindByName("Select layer") : nullptr;
    return picker ? picker->Click(0, 0) : false;
}

class CommandButton final : public Button {
public:
    bool Click(int, int) override
    {
        SelectionPanel* panel = PanelOf(this);
        if (!panel || !panel->map)
            return false;
        if (EditLayers().infoLayer)
            return GetCore().ExecToolCommand(value, 0, nullptr) != 0;
        return OpenInfoPicker(this);
    }
};

class InfoLayerPicker final : public LayerSelectorButton {
public:
    bool Draw(Canvas* canvas) override
    {
        ShowLayer(EditLayers().infoLayer);
        return LayerSelectorButton::Draw(canvas);
    }
    bool Change() override
    {
        SetInfoLayer(CurrentLayer());
        SelectionPanel* panel = PanelOf(this);
        if (panel) {
            if (auto* main = dynamic_cast<Panel*>(panel->FindByName("SelectionMainPanel"))) {
                auto* vector = InfoVector();
                if (auto* expr = dynamic_cast<SelectExprPanel*>(main->FindByName("SelectExprPanel"))) {
                    expr->DeleteChildren();
                    if (vector)
                        expr->Build(vector, &vector->SelectExpr);
                }
                if (CurrentLayer())
                    main->flags &= ~ControlFlag::Hidden;
                else
                    main->flags |= ControlFlag::Hidden;
                panel->Layout();
            }
            auto* destination = dynamic_cast<LayerSelectorButton*>(panel->destinationPicker);
            Layer* chosen = CurrentLayer();
            if (destination && chosen && chosen->geomType != destination->GeometryFilter()) {
                destination->FilterGeometry(chosen->geomType);
                SetChangeTargetLayer(nullptr);
            }
        }
        RefreshToolBar();
        return true;
    }
};

class SelectByLayerPicker final : public LayerSelectorButton {
public:
    bool Draw(Canvas* canvas) override
    {
        ShowLayer(EditLayers().selectByLayer);
        return LayerSelectorButton::Draw(canvas);
    }
    bool Change() override
    {
        SetSelectByLayer(dynamic_cast<LayerVector*>(CurrentLayer()) ? CurrentLayer() : nullptr);
        if (BusyFlagHeld())
            return true;
        SelectionPanel* panel = PanelOf(this);
        return panel && panel->StartSelectByLayer();
    }
};

class DestinationPicker final : public LayerSelectorButton {
public:
    bool Draw(Canvas* canvas) override
    {
        ShowLayer(EditLayers().ChangeTargetLayer);
        return LayerSelectorButton::Draw(canvas);
    }
    bool Change() override
    {
        SetChangeTargetLayer(dynamic_cast<LayerVector*>(CurrentLayer()));
        return true;
    }
};

class DeleteConfirm final : public ConfirmPanel {
public:
    // The box is closed by its OK button once this returns: it must still
    // be there then.
    bool PressOk() override
    {
        GetCore().ExecToolCommand(CommandInfoDeleteSelected, 0, nullptr);
        return true;
    }
};

class DeleteButton final : public Button {
public:
    bool Click(int, int) override
    {
        auto* root = dynamic_cast<Panel*>(GetRoot());
        LayerVector* layer = InfoVector();
        if (!layer)
            return OpenInfoPicker(this);
        if (layer->Edit.GetInt() == 0) {
            // A locked layer is not offered the deletion at all.
            LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
            return false;
        }
        const int n = layer->table.GetSelectedCount();
        if (n == 0) {
            LogMessage(LogWarning, "No selected object!", layer->Name.GetText());
            return false;
        }
        if (!root)
            return false;
        auto* confirm = new DeleteConfirm;
        confirm->SetButtonTexts("Yes", "No");
        String text;
        text.AppendInt(n);
        text.Append(" ");
        text.Append(Translation::Lookup("objects will be deleted"));
        confirm->Build("Delete selected", text.GetText(), 18, 9, 18);
        if (!root->Open(confirm, ControlFlag::Popup, 5, 5, 0, 0)) {
            delete confirm;
            return false;
        }
        return true;
    }
};

Button* AddRowButton(Panel* row, Button* b, int icon, const char* name, int size, int value)
{
    return row->AddButton(b, icon, name, size, "", value, nullptr, 0, 1);
}

SeparatorButton* AddSeparator(Panel* panel, const char* name, bool collapsible)
{
    auto* s = new SeparatorButton;
    s->collapsible = collapsible ? 1 : 0;
    panel->AddButton(s, 0, name, 1, "", 0, nullptr, 0, 1);
    return s;
}

// The run of one selection by another layer; the worker owns it.
struct SelectByLayerRun {
    LayerVector* target = nullptr;
    LayerVector* by = nullptr;
    bool inside = true;
    int mode = 0;
    double tolerance = kTolerance;
};

std::vector<int> RunSelectByLayer(const SelectByLayerRun& run)
{
    std::vector<int> hits;
    {
        LayerTreeReader reader;
        bool held = !run.target->tableInUse.exchange(true);
        bool heldBy = run.by == run.target || !run.by->tableInUse.exchange(true);
        if (held && heldBy)
            hits = SelectByLayerHits(run.target->table, run.by->table, run.by->geomType, run.inside, run.tolerance,
                run.mode == 1);
        if (heldBy && run.by != run.target)
            run.by->tableInUse = false;
        if (held)
            run.target->tableInUse = false;
    }
    return hits;
}

// The marks are the interface thread's: drawing and the tables read them.
void ApplySelectByLayer(LayerVector* target, int mode, const std::vector<int>& hits)
{
    if (EditLayers().infoLayer != target)
        return; // the layer went meanwhile
    const int count = ApplySelectByLayerHits(target->table, hits, mode);
    String text;
    text.AppendInt(count);
    text.Append(" ");
    text.Append(Translation::Lookup("selected object(s)"));
    LogMessage(LogInformation, text.GetText(), target->Name.GetText());
    GetCore().ScheduleRedraw();
}

int OpenSelectionPanel(int, int, const char*)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandInfoSelectionPanel");
    MapView* view = SelectionShell().mapView;
    Control* root = view ? view->GetRoot() : nullptr;
    auto* side = root ? dynamic_cast<Panel*>(root->FindByName("RightPanel")) : nullptr;
    if (!side)
        return 0;
    auto* panel = new SelectionPanel;
    if (!panel->Init(view)) {
        delete panel;
        return 0;
    }
    GetCore().ShowToolPanel(ToolPanelHide, true);
    side->Add(panel, 0, "SelectionPanel", 100);
    panel->vertical = 1;
    panel->Build();
    GetCore().ShowToolPanel(ToolPanelShow, false);
    side->Layout();
    return 1;
}

} // namespace

SelectionOptions& GetSelectionOptions()
{
    static SelectionOptions options;
    return options;
}

double SelectByLayerTolerance(Map* map)
{
    Grid* grid = map ? map->GetGrid() : nullptr;
    return grid && grid->projectionType == ProjGeographic ? kTolerance / kMetresPerDegree : kTolerance;
}

std::vector<int> SelectByLayerHits(Table& target, Table& by, int byGeomType, bool inside, double tolerance,
    bool skipSelected)
{
    std::vector<int> hits;
    Record b, t;
    if (!by.Populate(b) || !target.Populate(t))
        return hits;
    const bool onlySelected = by.HasSelection();
    std::vector<char> hit(size_t(target.GetRecordCount()), 0);
    for (int i = 0; i < by.GetRecordCount(); ++i) {
        if (onlySelected && !(by.slots[i].flags & RecordSelected))
            continue;
        if (!by.GetRecord(i, b, false, nullptr) || b.geometry.GetPointCount() == 0)
            continue;
        const BoundingBox window = b.geometry.UpdateBox();
        WindowRows rows(target, window);
        for (int r = 0; r < rows.GetCount(); ++r) {
            const int k = rows[r];
            if (hit[size_t(k)] || (skipSelected && (target.slots[k].flags & RecordSelected)))
                continue;
            if (!target.GetRecord(k, t, false, &window) || t.geometry.GetPointCount() == 0)
                continue;
            bool is = false;
            if (byGeomType == GeometryPoint) {
                for (int v = 0; v < b.geometry.GetPointCount() && !is; ++v)
                    is = t.geometry.IsPointNear(b.geometry.GetPoint(v), tolerance);
            } else if (inside) {
                is = b.geometry.type == GeometryArea ? t.geometry.IsInside(b.geometry)
                                                     : t.geometry.Intersects(b.geometry);
            } else {
                is = t.geometry.Intersects(b.geometry);
            }
            if (is)
                hit[size_t(k)] = 1;
        }
    }
    for (size_t k = 0; k < hit.size(); ++k) {
        if (hit[k])
            hits.push_back(int(k));
    }
    return hits;
}

int ApplySelectByLayerHits(Table& target, const std::vector<int>& hits, int mode)
{
    const int n = target.GetRecordCount();
    if (mode == 0) {
        for (int k = 0; k < n; ++k)
            target.slots[k].flags &= uint16_t(~RecordSelected);
    }
    int count = 0;
    for (int k : hits) {
        if (k < 0 || k >= n)
            continue;
        RecordSlot& slot = target.slots[k];
        const bool was = slot.flags & RecordSelected;
        if (mode == 2) {
            // Subtract deselects its hits, as a drawn shape does.
            if (was) {
                slot.flags &= uint16_t(~RecordSelected);
                ++count;
            }
        } else if (!was) {
            slot.flags |= RecordSelected;
            ++count;
        }
    }
    if (mode == 0)
        count = target.GetSelectedCount();
    target.MarkRowsChanged();
    return count;
}

SelectionPanel::SelectionPanel() = default;

SelectionPanel::~SelectionPanel()
{
    DeleteChildren();
}

bool SelectionPanel::Init(MapView* mapView)
{
    if (!mapView || !mapView->GetMap())
        return false;
    view = mapView;
    map = mapView->GetMap();
    PropInside.DefineInt(ValueBool, 1, "SelectionIside", "Features within graphics", "Select features within graphics",
        nullptr);
    PropKeepGraphics.DefineInt(ValueBool, 0, "PropKeepGraphics", "Keep graphics", "Keep graphics after selection",
        nullptr);
    return true;
}

bool SelectionPanel::Build()
{
    CallTrace trace("SelectionPanel::Build");
    if (!map || !view)
        return false;
    SelectionOptions& options = GetSelectionOptions();
    // The layer lists open over the whole window: the side panel is too
    // narrow for them.
    auto* listHost = dynamic_cast<Panel*>(GetRoot());
    if (!listHost)
        listHost = this;
    AddButton(new HideSelectionButton, 28, "Selection", 1, "Selection settings", 0, nullptr, 0, 1);
    auto* info = new InfoLayerPicker;
    info->Init(map, listHost, TypeLayerVector, 0, 0, 0, true);
    info->SetTitle("Info");
    AddButton(info, 39, "Select layer", 1, "", 0, nullptr, 0, 1);
    Panel* main = AddPanel(new Panel, 0, "SelectionMainPanel", 100, true, false, false);
    if (!main)
        return false;
    PropInside.SetInt(options.inside ? 1 : 0);
    PropKeepGraphics.SetInt(options.keepGraphics ? 1 : 0);

    AddSeparator(main, "Select by graphics", true);
    Panel* geom = main->AddPanel(new Panel, 0, "ButtonsPanel_geom", 1, false, false, true);
    const struct {
        const char* name;
        int icon, tool;
    } shapes[] = {{"Point", 21, 9}, {"Line", 22, 10}, {"Area", 23, 11}, {"Rectangle", 148, 12}, {"Circle", 46, 13},
        {"Ellipse", 149, 14}};
    for (const auto& s : shapes)
        geom->AddButton(new ShapeButton, s.icon, s.name, 1, "", s.tool, &InfoShapeTool(), 1, 1);
    auto* insideInput = new OptionInput;
    insideInput->flag = &options.inside;
    main->AddInput(insideInput, 0, 1, &PropInside, false, false);
    auto* keepInput = new OptionInput;
    keepInput->flag = &options.keepGraphics;
    main->AddInput(keepInput, 0, 1, &PropKeepGraphics, false, false);

    AddSeparator(main, "Selection mode", true);
    Panel* modes = main->AddPanel(new Panel, 0, "ButtonsPanel_mode", 1, false, false, true);
    AddRowButton(modes, new ModeButton, 153, "New", 30, 0);
    AddRowButton(modes, new ModeButton, 154, "Add", 30, 1);
    AddRowButton(modes, new ModeButton, 155, "Substract", 40, 2);

    AddSeparator(main, "Selection", true);
    Panel* commands = main->AddPanel(new Panel, 0, "ButtonsPanel_command", 1, false, false, true);
    AddRowButton(commands, new CommandButton, 150, "All", 30, CommandInfoSelectAll);
    AddRowButton(commands, new CommandButton, 152, "Inverse", 30, CommandInfoInverse);
    AddRowButton(commands, new CommandButton, 151, "Deselect", 40, CommandInfoDeselect);
    auto* by = new SelectByLayerPicker;
    by->Init(map, listHost, TypeLayerVector, 0, 0, 0, false);
    by->SetTitle("Select by layer");
    by->OfferNone(true);
    main->AddButton(by, 39, "Select by another layer", 1, "", 0, nullptr, 0, 1);

    AddSeparator(main, "Expression", true);
    auto* expr = new SelectExprPanel;
    main->AddPanel(expr, 0, "SelectExprPanel", 1, true, false, true);
    if (LayerVector* vector = InfoVector())
        expr->Build(vector, &vector->SelectExpr);

    AddSeparator(main, "Selected objects", true);
    Panel* selected = main->AddPanel(new Panel, 0, "ButtonsPanel_Export_Delete", 1, false, false, true);
    AddRowButton(selected, new DeleteButton, 18, "Delete", 34, 0);
    AddRowButton(selected, new CommandButton, 110, "Export", 33, CommandInfoOpenExportSelected);
    AddRowButton(selected, new CommandButton, 142, "Calculate", 33, CommandOpenFieldCalculator);

    AddSeparator(main, "Change layer", false);
    auto* destination = new DestinationPicker;
    const int geometry = EditLayers().infoLayer ? EditLayers().infoLayer->geomType : 0;
    destination->Init(map, listHost, TypeLayerVector, geometry, 0, 0, false);
    destination->SetTitle("Change layer");
    destination->OfferNone(true);
    main->AddButton(destination, 39, "Select destination layer", 1, "", 0, nullptr, 0, 1);
    destinationPicker = destination;
    if (EditLayers().ChangeTargetLayer && (!EditLayers().infoLayer || EditLayers().ChangeTargetLayer->geomType != geometry))
        SetChangeTargetLayer(nullptr);
    Panel* change = main->AddPanel(new Panel, 0, "ButtonsPanel_Change_Layer", 1, false, false, true);
    AddRowButton(change, new CommandButton, 111, "Copy objects", 50, CommandChangeLayerCopy);
    AddRowButton(change, new CommandButton, 111, "Move objects", 50, CommandChangeLayerMove);

    ApplyToView(this);
    if (view->ActiveTool() >= 9 && view->ActiveTool() <= 14) {
        InfoShapeTool() = view->ActiveTool();
    } else {
        InfoShapeTool() = kToolInfoRect;
        GetCore().SetTool(kToolInfoRect);
        RefreshToolBar();
    }
    if (!EditLayers().infoLayer) {
        main->flags |= ControlFlag::Hidden;
        GetCore().SetTool(kToolInfo);
    }
    return true;
}

bool SelectionPanel::StartSelectByLayer()
{
    CallTrace trace("SelectionPanel::SelectByLayerButton::Change");
    auto* target = InfoVector();
    auto* by = dynamic_cast<LayerVector*>(EditLayers().selectByLayer);
    if (!target || !by)
        return false;
    SelectByLayerRun run;
    run.target = target;
    run.by = by;
    run.inside = PropInside.GetInt() != 0;
    run.mode = GetSelectionOptions().mode;
    run.tolerance = SelectByLayerTolerance(map);
    auto hits = std::make_shared<std::vector<int>>();
    // Without a thread nothing ran: both layers stay as they were.
    return BusyWorker::Start(
               "Select by layer...", ProgressIconInfo,
               [run, hits] { return *hits = RunSelectByLayer(run), true; },
               [run, hits](bool) { ApplySelectByLayer(run.target, run.mode, *hits); })
        == BusyWorker::Started;
}

namespace {
ShellContextHold& SelectionShellHold()
{
    static ShellContextHold hold;
    return hold;
}
} // namespace

void UseSelectionShell(ShellContext* shell)
{
    SelectionShellHold().Use(shell);
}

ShellContext& SelectionShell()
{
    return SelectionShellHold().Get();
}

bool RegisterSelectionCommands()
{
    return RegisterToolCommands(CommandInfoSelectionPanel, CommandInfoSelectionPanel, OpenSelectionPanel);
}

void UnregisterSelectionCommands()
{
    UnregisterToolCommands(CommandInfoSelectionPanel, CommandInfoSelectionPanel);
}
