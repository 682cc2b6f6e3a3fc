// The receiver's road into the App: the position refresh of timer 103, the
// input threads' host, the satellite panel and the tree-register button.
#include "app/AppGnss.h"
#include "foundation/Translation.h"
#include "foundation/LogWriter.h"
#include "foundation/FileOps.h"

#include "app/AppWindow.h"
#include "features/GnssSnapshot.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "gnss/GnssSnapshotFill.h"
#include "gnss/GnssStatusPanel.h"
#include "gnss/GnssToMap.h"
#include "gnss/SatView.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "platform/WindowHost.h"
#include "settings/SettingsData.h"
#include "tools/TreeRegister.h"
#include "ui/controls/UiState.h"
#include "ui/widgets/SectionWidgets.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr int kProjGeographic = 100;
constexpr int kReplayPort = 16;

bool ModalPopupFocused()
{
    Panel* focused = dynamic_cast<Panel*>(FocusControl());
    return focused && (focused->flags & ControlFlag::Popup) && !(focused->flags & ControlFlag::NonModal);
}

} // namespace

const char* GnssAnnouncement(int p, int q, int& level)
{
    const bool wasRtk = p == 4 || p == 5;
    const bool isRtk = q == 4 || q == 5;
    level = 2;
    if (p > 0 && q == 0) {
        level = 1;
        return "GNSS lost";
    }
    if (p == 0 && q > 0)
        return "GNSS ready";
    if (wasRtk && !isRtk && q != 0) {
        level = 1;
        return "RTK lost";
    }
    if (p == 5 && q == 4)
        return "RTK fixed";
    if (p == 4 && q == 5)
        return "RTK float";
    if (!wasRtk && p != 0 && isRtk)
        return "RTK ready";
    return nullptr;
}

// Timer 103 -------------------------------------------------------------------

bool App::RefreshGnssPosition()
{
    CallTrace trace("App::RefreshGnssPosition");
    if (BusyFlagHeld())
        return false;
    // One copy of the receiver state serves the whole refresh: the
    // announcement, the conversion, the motion and the log agree.
    GnssSnapshot fix;
    const int previous = TakeRefreshSnapshot(gnss, fix);
    const int quality = fix.fix.quality;
    motion.speed = fix.fix.speed;
    motion.course = fix.fix.course;
    int level = 0;
    if (const char* text = GnssAnnouncement(previous, quality, level))
        Speak(text, level);

    // A source that stopped left no fix: the marker must not stay on the
    // last one.
    const Point wgs84 { fix.longitude, fix.latitude, fix.fix.height };
    if (mainMapView && wgs84.x == 0 && wgs84.y == 0) {
        mainMapView->ClearGnssPosition();
        return RedrawSatPanel();
    }
    GnssMapFix at;
    if (!mainMapView
        || !::GnssToMap(wgs84, fix.fix.course, gnss.wgs84, map ? &map->projection.grid : nullptr, geoid, at))
        return RedrawSatPanel();
    positionBeforeEccentricity = at.antenna;
    const Point& m = at.position;
    MapView& view = *mainMapView;
    if (LayerVector* survey = EditLayers().surveyLayer)
        survey->measurePosition = m;
    // A move along y alone is a move too.
    if (!view.SetGnssPosition(
            MapPoint { m.x, m.y, m.z }, MapPoint { at.antenna.x, at.antenna.y, at.antenna.z }))
        return RedrawSatPanel();

    if (view.ActiveTool() == ToolStakeoutLine)
        view.SnapStakeoutTo(m);

    if (map && SettingsData::Get().map.GnssLog.GetInt() != 0)
        map->LogGnssPosition(m, fix, map->projection.grid.projectionType == kProjGeographic);

    if (ModalPopupFocused())
        return false;
    view.FollowPosition();

    const int now = clock();
    if (int64_t(now) - lastFullFrame < 5 * int64_t(view.LastRenderMs()))
        return false;
    lastFullFrame = now;
    return true;
}

bool App::GetGnssSnapshot(GnssSnapshot& out)
{
    FillSnapshot(gnss, out);
    return out.HasPosition();
}

void App::MeasureSurvey()
{
    CallTrace trace("App::Measure");
    GnssSnapshot snapshot;
    FillSnapshot(gnss, snapshot);
    LayerVector::Measure(&snapshot);
}

// The input threads' host ---------------------------------------------------------

AppGnssLink::AppGnssLink(App& owner)
    : app(owner)
{
}

AppGnssLink::~AppGnssLink()
{
    // An input thread still running reads the App's receiver state: it sees
    // the flag at its next step (the replay's is 200 ms) and ends first.
    if (app.gnss.connected.exchange(false))
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

void App::ArmPositionTimer()
{
    // Timers belong to the window's thread.
    Platform::PostWindowMessage(Platform::WmCrossThread, AppWindow::kArmPositionTimer);
}

bool App::LocationSourceRunning()
{
    return gnssLink.IsRunning();
}

bool App::StartLocationSource(LocationSourceKind kind, int port)
{
    return gnssLink.Start(kind, port);
}

bool AppGnssLink::IsRunning()
{
    return app.gnss.connected.load();
}

bool AppGnssLink::Start(LocationSourceKind kind, int port)
{
    GnssSource source = kind == LocationSourceKind::ComPort ? GnssSource::ComPort
        : kind == LocationSourceKind::NmeaReplay           ? GnssSource::Replay
                                                           : GnssSource::Geolocation;
    app.gnss.BeginConnection();
    if (!StartGnssInput(app.gnss, source, port, nullptr)) {
        app.gnss.connected = false;
        return false;
    }
    return true;
}

bool AppGnssLink::Toggle(int source)
{
    if (app.gnss.connected.load()) {
        app.gnss.connected = false;
        app.gnss.Reset();
        app.ScheduleRedraw();
        return true;
    }
    if (source == 2)
        return Start(LocationSourceKind::Geolocation, 0);
    if (source != 1)
        return false;
    const int port = SettingsData::Get().comPort.input.COMport.GetInt();
    if (port == kReplayPort)
        return Start(LocationSourceKind::NmeaReplay, 0);
    return Start(LocationSourceKind::ComPort, port);
}

// The satellite panel ---------------------------------------------------------------

bool App::OpenSatPanel()
{
    CallTrace trace("App::OpenSatPanel");
    if (!leftPanel)
        return false;
    if (leftPanel->FindByName("SatPanel")) {
        ShowMenuPanel(2);
        return true;
    }
    Panel* panel = new Panel;
    panel->name.Set("SatPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 0;
    String gridName;
    Grid* grid = map ? &map->projection.grid : nullptr;
    if (grid)
        grid->GetName(gridName);
    panel->AddButton(new CloseButton(1, 1), 18, "Sats", 1, gridName.GetText(), 0, nullptr, 0, 1);
    Panel* sub = panel->AddPanel(new SatSubPanel(*this), 0, "SatSubPanel", 100, true, false, true);
    sub->Add(new SatView(&gnss, grid), 0, "SatView", 100);
    Panel* buttons = panel->AddPanel(new Panel, 0, "SatPanelButtons", 1, false, false, false);
    buttons->AddButton(new SatPanelConnectButton(*this), 15, "Connect", 33, "Connect to the receiver", 0, nullptr,
        0, 0);
    buttons->AddButton(new NtripConnectButton(&gnss), 0, nullptr, 34, "", 0, nullptr, 0, 0);
    buttons->AddButton(new SatPanelSettingsButton(*this), 19, "Settings", 33, "Modify receiver settings", 0,
        nullptr, 0, 0);
    // Only a CHC receiver's source (not offered among the choices) records PPK.
    // The four then share the row, none scrolled out of sight.
    if (SettingsData::Get().extDevices.locationSourceEnum.GetInt() == 8) {
        buttons->AddButton(new ChcPppkButton(*this), 33, "PPK", 25, "", 0, nullptr, 0, 0);
        for (Control* c = buttons->firstChild; c; c = c->next)
            c->sizeSpec = 25;
    }
    // Opening shows a hidden side panel, which only the window's layout gives room.
    const bool wasHidden = leftPanel->flags & ControlFlag::Hidden;
    if (!leftPanel->Open(panel, 0, 0, 0, 0, 0))
        return false;
    if (wasHidden)
        Layout();
    return true;
}

bool App::SatSubPanel::Layout()
{
    Control* view = FindByName("SatView");
    const int unit = app.canvas.baseSize;
    if (view && unit > 0) {
        if (app.height / unit < 9) {
            // Too low for the plot: it keeps 9 units and the strip scrolls.
            view->sizeSpec = 9;
            clampChildren = 0;
            noScrolling = 0;
        } else {
            view->sizeSpec = 100;
            noScrolling = 1;
        }
    }
    return Panel::Layout();
}

bool App::SatButton::Click(int, int)
{
    return app && app->OpenSatPanel();
}

bool App::SatPanelConnectButton::Draw(Canvas* canvas)
{
    name.Set(app.gnss.connected.load() ? "Disconnect" : "Connect");
    return Button::Draw(canvas);
}

bool App::SatPanelConnectButton::Click(int, int)
{
    const int source = SettingsData::Get().extDevices.locationSourceEnum.GetInt();
    if (app.settingsUi)
        app.settingsUi->ToggleLocationSource(source, nullptr);
    return true;
}

bool App::ChcPppkButton::Draw(Canvas* canvas)
{
    const bool recording = app.ppkRecording.load();
    name.Set(recording ? "PPK stop" : "PPK start");
    id = recording ? 34 : 33;
    return Button::Draw(canvas);
}

bool App::ChcPppkButton::Click(int, int)
{
    app.ppkRecording.store(!app.ppkRecording.load());
    Draw(nullptr);
    return true;
}

bool App::SatPanelSettingsButton::Click(int, int)
{
    return app.settingsUi && app.leftPanel && app.settingsUi->OpenSettingsGnss(app.leftPanel, 0, 0);
}

bool App::TreeRegButton::Click(int, int)
{
    if (!app.rightPanel)
        return false;
    auto* panel = new TreeRegister(app.map, app.mainMapView);
    if (!panel->Build()) {
        delete panel;
        return false;
    }
    panel->name.Set("TreeRegisterPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 0;
    app.ShowToolPanel(ToolPanelShow, true);
    return app.rightPanel->Open(panel, 0, 0, 0, 0, 0);
}

int App::ToggleGnssStatus()
{
    CallTrace trace("App::ExecToolCommand::ShowGnssStatus");
    Panel* centre = FindPanel("Main");
    Control* mapPanel = centre ? centre->FindByName("MapViewPanel") : nullptr;
    Control* strip = centre ? centre->FindByName("GnssStatusPanel") : nullptr;
    if (!mapPanel || !strip)
        return 0;
    strip->flags ^= ControlFlag::Hidden;
    strip->Layout();
    mapPanel->Layout();
    // The map view's height changed with the strip.
    mapPanel->Draw(nullptr);
    return 1;
}

// The receiver commands: the geoid file, the receiver's reset, the
// satellite panel and the GNSS settings.
void App::RegisterGnssCommands()
{
    OwnShellCommand(ShellOpenGeoid, [this](int, int, const char*) {
        const auto bound = [](String& text, double value) { text.AppendReal(value, 3, true); };
        String path = SettingsData::CopyText(SettingsData::Get().extDevices.Geoid);
        if (!path.IsEmpty() && FileExists(path.GetText()) == 1 && geoid.Open(path.GetText(), 0, 4, 1, 999.0)) {
            String detail(Translation::Lookup("Lon"));
            detail.Append(" =  ");
            bound(detail, geoid.EastMin);
            detail.Append(" - ");
            bound(detail, geoid.EastMax);
            detail.Append(", ");
            detail.Append(Translation::Lookup("Lat"));
            detail.Append(" =  ");
            bound(detail, geoid.NorthMin);
            detail.Append(" - ");
            bound(detail, geoid.NorthMax);
            LogMessage(LogInformation, "Geoid file is opened!", detail.GetText());
            return true;
        }
        LogMessage(LogInformation, "Geoid file cannot be opened!", path.GetText());
        return false;
    });
    OwnShellCommand(ShellResetReceiver, [this](int, int, const char*) {
        gnss.Reset();
        return true;
    });
    OwnShellCommand(ShellSatellitePanel, [this](int a, int, const char*) {
        if (a == 1)
            Invoke(ShellRebuildMenu, 0, 0, nullptr);
        OpenSatPanel();
        return true;
    });
    OwnShellCommand(ShellGnssSettings, [this](int, int, const char*) {
        if (leftPanel && settingsUi)
            settingsUi->OpenSettingsGnss(leftPanel, 0, 0);
        return true;
    });
}
