#include "app/App.h"

#include "app/AppUpdate.h"
#include "app/AppWindow.h"
#include "cloud/CloudManager.h"
#include "editing/InfoViews.h"
#include "editing/InfoExport.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"
#include "foundation/CoreCodes.h"
#include "foundation/ToolCommands.h"
#include "foundation/Workers.h"
#include "gnss/Ntrip.h"
#include "layers/Map.h"
#include "platform/WindowHost.h"
#include "reports/Report.h"
#include "stock/Stock.h"
#include "forestry/Basal.h"
#include "forestry/Forestry.h"
#include "tables/FieldCalculatorPanel.h"
#include "tables/SelectionPanel.h"
#include "tables/RasterSelectionPanel.h"
#include "ui/controls/UiState.h"
#include "tools/AreaDivide.h"
#include "tools/Sampling.h"
#include "tools/PickedFeatureTools.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// The tool command that builds the point survey panel.
// The survey and stake-out sets' "Status" item.
// Opens the survey layer's panel in the layer manager.

// The tree-register button's name, in the interface's code page.
const char kTreeRegisterName[] = "Zöldfelület";

bool IsSidePanelName(const String& name)
{
    return CompareText(name.GetText(), "LeftPanel", false) == 0 || CompareText(name.GetText(), "RightPanel", false) == 0;
}

bool Hidden(const Control* c)
{
    return !c || (c->flags & ControlFlag::Hidden);
}

} // namespace

int ProcessClockMs()
{
    using namespace std::chrono;
    return int(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

App& GetApp()
{
    // Made on first use, before the entry needs it; lives for the run.
    static App* app = new App;
    return *app;
}

App::App()
{
    clock = [] { return ProcessClockMs(); };
    // The point survey command opens the App's own survey panel.
    ownsSurveyCommand = RegisterToolCommands(CommandPointSurvey, CommandPointSurvey,
        [this](int, int, const char*) { return OpenPointSurveyPanel(); });
    ownsStatusCommand = RegisterToolCommands(CommandShowGnssStatus, CommandShowGnssStatus,
        [this](int, int, const char*) { return ToggleGnssStatus(); });
    ownsLayerCommand = RegisterToolCommands(CommandLayerGnssSettings, CommandLayerGnssSettings,
        [this](int, int, const char*) {
            return layerManager ? layerManager->RunGnssSettingsCommand(leftPanel)
                                : (ReportNotAvailable("LayerGnssSettings"), 0);
        });
    ownsTableCommand = RegisterToolCommands(CommandInfoTableView, CommandInfoTableView,
        [this](int, int, const char*) { return OpenInfoTablePanel(); });
    // The field calculator (159) opens its popup over the whole window.
    ownsCalculatorCommand = RegisterTableCommands(this);
    // Drawing, survey and GIS editing finish in the editing library; the
    // typed coordinates open the shell's own panels.
    ownsEditingCommands = Editing::RegisterEditingCommands();
    ownsInfoCommands = Editing::RegisterInfoCommands();
    // The export panel of the selected records or the open one (118, 119).
    ownsExportCommands = Editing::RegisterExportCommands();
    // The selection panel (116).
    ownsSelectionCommands = RegisterSelectionCommands();
    // The raster value panel (60) and its query (59).
    ownsRasterSelectionCommands = RegisterRasterSelectionCommands();
    // Points to line (140) opens the analysis tool's panel.
    ownsPointToLineCommand = RegisterToolCommands(CommandPointToLine, CommandPointToLine,
        [this](int, int flag, const char*) { return OpenPointToLine(flag); });
    // The media refresh confirmation (161), which start-up also asks for.
    ownsMediaRefreshCommand = RegisterToolCommands(CommandOpenMediaRefresh, CommandOpenMediaRefresh,
        [this](int, int, const char*) { return OpenMediaRefresh(); });
    const auto coord = [this](int code, int, const char*) { return OpenCoordPanel(code); };
    ownsCoordCommands = RegisterToolCommands(CommandDrawInputVertex, CommandDrawInputVertex, coord);
    if (ownsCoordCommands && !RegisterToolCommands(CommandStakeOutPosition, CommandStakeOutPosition, coord)) {
        UnregisterToolCommands(CommandDrawInputVertex, CommandDrawInputVertex);
        ownsCoordCommands = false;
    }
    RegisterProjectCommands();
    RegisterMenuCommands();
    RegisterToolBarCommands();
    RegisterAnalysisCommands();
    RegisterGnssCommands();
    RegisterSurveyCommands();
    RegisterInfoCommands();
    RegisterMapViewCommands();
    PropFind.DefineText(16, "", "PropFind", "Find", "Find objects in layers by phrase", nullptr);
    PropScale.DefineInt(4, 50000, "PropScale", "Set scale", "1 : N", nullptr);
}

App::~App()
{
    // The NTRIP thread uses the receiver state and the settings: it ends
    // before they go (its port writes give up within a fraction of a second).
    NtripClient::EndFor(gnss, 2000);
    // Every worker ends before what it uses goes; their completions are
    // dropped with the window.
    Workers::JoinAll();
    JoinSyncWorkers(true);
    // The panels go before the members they point at; the print panel
    // must not reach the main view while the children go.
    if (projectManager)
        projectManager->BeginClosing();
    if (report)
        report->mapView = nullptr;
    DeleteChildren();
    cloudManager.reset();
    leftPanel = centrePanel = rightPanel = nullptr;
    toolBar = nullptr;
    mainMapView = nullptr;
    Editing::UseShell(nullptr);
    UseSelectionShell(nullptr);
    UseLayerManagerShell(nullptr);
    shell = ShellContext();
    // The survey and the editing host point at the view and the App.
    ReleaseSurvey();
    if (ownsSurveyCommand)
        UnregisterToolCommands(CommandPointSurvey, CommandPointSurvey);
    if (ownsStatusCommand)
        UnregisterToolCommands(CommandShowGnssStatus, CommandShowGnssStatus);
    if (ownsLayerCommand)
        UnregisterToolCommands(CommandLayerGnssSettings, CommandLayerGnssSettings);
    if (ownsTableCommand)
        UnregisterToolCommands(CommandInfoTableView, CommandInfoTableView);
    if (ownsCalculatorCommand)
        UnregisterTableCommands();
    if (ownsEditingCommands)
        Editing::UnregisterEditingCommands();
    if (ownsInfoCommands)
        Editing::UnregisterInfoCommands();
    if (ownsExportCommands)
        Editing::UnregisterExportCommands();
    if (ownsSelectionCommands)
        UnregisterSelectionCommands();
    if (ownsRasterSelectionCommands)
        UnregisterRasterSelectionCommands();
    if (ownsPointToLineCommand)
        UnregisterToolCommands(CommandPointToLine, CommandPointToLine);
    if (ownsMediaRefreshCommand)
        UnregisterToolCommands(CommandOpenMediaRefresh, CommandOpenMediaRefresh);
    for (int number : ownedShellCommands)
        UnregisterShellCommand(number);
    if (ownsCoordCommands) {
        UnregisterToolCommands(CommandDrawInputVertex, CommandDrawInputVertex);
        UnregisterToolCommands(CommandStakeOutPosition, CommandStakeOutPosition);
    }
}

void App::OwnShellCommand(int number, ShellCommandHandler handler)
{
    // Another App of the process (tests make several) may hold the number.
    if (RegisterShellCommand(number, std::move(handler)))
        ownedShellCommands.push_back(number);
}

bool App::MapDrawBlocked() const
{
    return mapDrawingSuppressed.load() || mapDrawingHeld.load() || BusyFlagHeld() || !WindowVisible()
        || (basal && basal->MeasurementOpen());
}

Panel* App::FindPanel(const char* panelName)
{
    return dynamic_cast<Panel*>(FindByName(panelName));
}

bool App::Layout()
{
    BalanceSidePanels();
    return Panel::Layout();
}

bool App::Press(int px, int py)
{
    lastPressX = px;
    return Surface::Press(px, py);
}

void App::BalanceSidePanels()
{
    if (!leftPanel || !centrePanel || !rightPanel || width <= 0 || canvas.baseSize <= 0)
        return;
    const double unit = double(canvas.baseSize) / double(width) * 100.0;
    int sum = 0;
    UIMainPanel* firstVisible = nullptr;
    for (UIMainPanel* side : {leftPanel, rightPanel}) {
        if (Hidden(side))
            continue;
        if (!firstVisible)
            firstVisible = side;
        if (side->sizeSpec < 10)
            side->sizeSpec = int(side->sizeSpec * unit + 0.5);
        sum += side->sizeSpec;
    }
    int centre = 100 - sum;
    if (centre < 0)
        centre = 0;
    if (centre >= 1 && centre <= 9 && firstVisible) {
        // A sliver of centre is either widened to 10 or given away.
        if (centre > 4) {
            firstVisible->sizeSpec -= 10 - centre;
            centre = 10;
        } else {
            firstVisible->sizeSpec += centre;
            centre = 0;
        }
    }
    centrePanel->sizeSpec = centre;
}

bool App::ScheduleRedraw()
{
    if (!Platform::OnWindowThread()) {
        // Timers belong to the window's thread.
        Platform::PostWindowMessage(Platform::WmCrossThread, AppWindow::kRestartRedraw);
        return true;
    }
    AppWindow::RestartRedrawTimer(*this);
    return true;
}

bool App::ScheduleViewRedraw()
{
    return ScheduleRedraw();
}

void App::RefreshTreeRegisterButton()
{
    if (!centrePanel)
        return;
    Control* button = centrePanel->FindByName(kTreeRegisterName);
    if (!button)
        return;
    const bool wasHidden = button->flags & ControlFlag::Hidden;
    button->flags &= ~ControlFlag::Hidden;
    canvas.SetTheme(7);
    // The row was laid out without the button: until it is laid out again the
    // button has no place and a press there lands on the tool-set bar.
    if (wasHidden && button->parent) {
        button->parent->Layout();
        ScheduleRedraw();
    }
}

// Side panels ---------------------------------------------------------------

App::UIMainPanel::~UIMainPanel()
{
    // The layer manager must not open its panels in a panel that is gone.
    if (LayerManagerShell().layerPanel == this)
        LayerManagerShell().layerPanel = nullptr;
    if (app && FocusControl() == this)
        FocusControl() = nullptr;
}

bool App::UIMainPanel::Draw(Canvas* target)
{
    bool drawn = Panel::Draw(target);
    if (!dragEdge)
        return drawn;
    Canvas* c = DrawingCanvas(target);
    if (!c)
        return drawn;
    const uint32_t colour = c->colorSlots[8];
    const int band = 2 * c->spacing;
    const int B = c->baseSize;
    const int tri = B / 4;
    const int top = B / 3;
    if (dragEdge == 1) {
        c->FillRect(0, 0, band, height, colour);
        // A left-pointing triangle whose tip lies four margins from the band.
        int tip = 4 * c->spacing;
        c->AddPathPoint((tip + tri) * 256, top * 256, 0);
        c->AddPathPoint((tip + tri) * 256, (top + tri) * 256, 1);
        c->AddPathPoint(tip * 256, (top + tri / 2) * 256, 1);
        c->AddPathPoint((tip + tri) * 256, top * 256, 1);
        c->FillPath(colour, 0, 0);
        c->AddPathPoint((tip + tri) * 256, top * 256, 0);
        c->AddPathPoint((tip + tri) * 256, (top + tri) * 256, 1);
        c->AddPathPoint(tip * 256, (top + tri / 2) * 256, 1);
        c->AddPathPoint((tip + tri) * 256, top * 256, 1);
        c->StrokePath(colour, 128, 0);
    } else {
        c->FillRect(width - band, 0, band, height, colour);
        c->DrawTriangle(1, width - band - 6 * c->spacing - tri, top, tri, tri, colour, colour, 0);
    }
    return drawn;
}

bool App::UIMainPanel::Drag(int px, int py, int dx, int dy)
{
    Canvas* c = GetCanvas(nullptr);
    const int B = c ? c->baseSize : 0;
    if (!app || B <= 0 || !IsSidePanelName(name) || py - y > B || py < y)
        return Panel::Drag(px, py, dx, dy);
    const int W = app->width;
    if (W <= 0)
        return Panel::Drag(px, py, dx, dy);
    const double perPixel = 100.0 / W;
    const int r = int(double(B) / W * 100.0 + 0.5);
    if (sizeSpec < 10)
        sizeSpec = int(sizeSpec * r);
    const bool left = CompareText(name.GetText(), "LeftPanel", false) == 0;
    UIMainPanel* other = left ? app->rightPanel : app->leftPanel;
    const bool otherVisible = other && !Hidden(other);
    double growth = 0;
    if (left) {
        if (dx < 1) {
            dragEdge = 1;
            growth = -std::abs(dx) * perPixel;
        } else {
            dragEdge = 2;
            if ((!otherVisible && sizeSpec > 99) || (otherVisible && sizeSpec > 49))
                return true;
            growth = std::abs(dx) * perPixel;
        }
    } else {
        if (dx > -1) {
            dragEdge = 2;
            growth = -std::abs(dx) * perPixel;
        } else {
            dragEdge = 1;
            if (otherVisible && sizeSpec > 50)
                app->ShowMenuPanel(1);
            else if (!otherVisible && sizeSpec > 99)
                return true;
            growth = std::abs(dx) * perPixel;
        }
    }
    int size = int(std::lround(sizeSpec + growth));
    if (size < 0)
        size = 0;
    if (size != 0 && size < 10)
        size = 10;
    if (width < B)
        size = int(r + 0.5);
    sizeSpec = size;
    app->Layout();
    app->Draw(nullptr);
    return true;
}

bool App::UIMainPanel::Release(int px, int py)
{
    dragEdge = 0;
    return Panel::Release(px, py);
}

bool App::UIMainPanel::Key(int code, int virtualKey, int extra)
{
    if (code != 27 || !app)
        return false;
    if (app->ShowToolPanel(ToolPanelHide, false))
        app->Draw(nullptr);
    if (Hidden(app->leftPanel)) {
        app->OpenExitPanel();
    } else {
        app->ShowMenuPanel(1);
        app->Draw(nullptr);
        FocusControl() = app->centrePanel;
    }
    return true;
}

