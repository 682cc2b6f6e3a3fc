#include "app/App.h"
#include "editing/SurveyRecovery.h"
#include "editing/ToolCommands.h"

#include "app/AppButtons.h"
#include "app/AppToolBar.h"
#include "app/AppGnss.h"
#include "app/AppWindow.h"
#include "cloud/Cloud.h"
#include "cloud/CloudManager.h"
#include "cloud/CloudVersion.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "gnss/GnssStatusPanel.h" // the status strip over the map
#include "layers/Map.h"
#include "forestry/Basal.h"
#include "forestry/Forestry.h"
#include "reports/Report.h"
#include "services/TmsData.h"
#include "services/WfsStorage.h"
#include "services/WmsData.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/StyleSettings.h"
#include "foundation/BusyWorker.h"
#include "ui/controls/UiState.h"
#include "ui/files/FileSelector.h"
#include "foundation/UiTasks.h"
#include "tables/SelectionPanel.h"
#include "tables/DocumentPanel.h"
#include "tools/AreaDivide.h"
#include "tools/Sampling.h"
#include "tools/PickedFeatureTools.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

const char kTreeRegisterName[] = "Zöldfelület";


App::UIMainPanel* NewMainPanel(App& app)
{
    auto* panel = new App::UIMainPanel;
    panel->app = &app;
    return panel;
}

} // namespace

bool App::RenderFrame(double scale)
{
    int w = 0;
    int h = 0;
    Platform::GetClientSize(w, h);
    if (w <= 0 || h <= 0) {
        // Without a window (tests) the surface keeps the size it was given.
        w = width;
        h = height;
    }
    if (w <= 0 || h <= 0)
        return false;
    if (w != width || h != height || !canvas.pixels || scale != pixelSize) {
        if (!Resize(w, h, nullptr, scale))
            return false;
    }
    if (UiBuilt()) {
        DrainRequests();
        Draw(nullptr);
        lastFullFrame = clock();
        return true;
    }
    mapDrawingSuppressed = true;
    if (!BuildMainLayout(width))
        return false;
    Load(0);
    if (!InitUiClasses())
        return false;
    BuildMenuPanel();
    if (!LoadToolDef())
        return false;
    BuildToolSetPanel();
    if (toolBar)
        toolBar->Build(activeToolSet);
    ApplySkin();
    RefreshTreeRegisterButton();
    if (SettingsData::Get().extDevices.AutoConnect.GetInt())
        settingsUi->ToggleLocationSource(SettingsData::Get().extDevices.locationSourceEnum.GetInt(), nullptr);
    mapDrawingSuppressed = false;
    Load(1);
    return true;
}

bool App::BuildMainLayout(int w)
{
    const int b = canvas.baseSize;
    if (b <= 0 || w <= 0)
        return false;
    name.Set("AppPanel");
    sizeSpec = 1;
    vertical = 0;
    autoOrientation = 0;
    noScrolling = 0;
    flags &= ~ControlFlag::Vertical;

    int n = 6;
    int c = 6 * b;
    while (c >= w * 25 / 100 && n > 4) {
        c -= b;
        --n;
    }
    const int d = b * (n + 18) < w ? 2 : 1;

    leftPanel = static_cast<UIMainPanel*>(AddPanel(NewMainPanel(*this), 0, "LeftPanel", n, true, false, false));
    centrePanel = static_cast<UIMainPanel*>(AddPanel(NewMainPanel(*this), 0, "Main", 100, true, true, false));
    centrePanel->flags |= ControlFlag::SeparatorLine;

    Panel* menuRow = centrePanel->AddPanel(new Panel, 0, "MenuButton", 1, true, true, false);
    // The logo, tree-register and tool-set buttons come with the tool sets.
    menuRow->AddButton(new MenuTool(this), 14, "Ravolin", d, "", 0, nullptr, 0, 1);
    Button* treeRegister = menuRow->AddButton(new TreeRegButton(*this), 117, kTreeRegisterName, d, "", 0, nullptr, 0, 1);
    treeRegister->flags |= ControlFlag::Hidden;
    menuRow->AddPanel(new Panel, 0, "ToolSetPanel", 100, false, true, true);

    Panel* mapPanel = centrePanel->AddPanel(new Panel, 0, "MapViewPanel", 100, true, false, false);
    mainMapView = new MapView(map, &motion);
    if (inputManager)
        inputManager->host = &GetDocumentInputHost();
    mapPanel->Add(mainMapView, 0, "MapView", 100);
    Panel* gnssStatus = mapPanel->AddPanel(new GnssStatusPanel, 0, "GnssStatusPanel", 1, false, false, true);
    gnssStatus->flags |= ControlFlag::Hidden;
    for (int kind : {1, 2, 3, 4, 5, 6, 0})
        gnssStatus->Add(new GnssStatusContent(mainMapView, &gnss, kind), 0, nullptr, kind == 0 ? 100 : 2);
    activeToolSet = 2;
    SetTool(8);

    // The bar drags sideways when a set has more items than fit, so none is
    // out of reach on a narrow window.
    toolBar = static_cast<ToolBarPanel*>(
        centrePanel->AddPanel(new ToolBarPanel(this), 0, "ToolBarPanel", 1, false, true, false));
    rightPanel = static_cast<UIMainPanel*>(AddPanel(NewMainPanel(*this), 0, "RightPanel", n, true, false, false));
    shell.map = map;
    shell.mapView = mainMapView;
    shell.rightPanel = rightPanel;
    Editing::UseShell(&shell);
    UseSelectionShell(&shell);
    UseLayerManagerShell(&shell);
    rightPanel->flags |= ControlFlag::Hidden;

    if (w / 2 < b * n) {
        leftPanel->flags |= ControlFlag::Hidden;
        FocusControl() = centrePanel;
    } else {
        FocusControl() = leftPanel;
    }
    Layout();
    return true;
}

bool App::Load(int flag)
{
    if (flag == 1) {
        if (!WaitWhileBusy())
            return false;
        // The flag is taken before the worker exists, so no frame draws the
        // map while the tree is being filled.
        App* self = this;
        auto path = std::make_shared<String>();
        BusyWorker::Progress progress;
        progress.text = "Loading Project";
        progress.icon = ProgressIconCloud;
        progress.prepare = [self] { self->projectLoading = true; };
        const BusyWorker::Outcome started = BusyWorker::Start(progress,
            [self, path] { return self->LoadProjectCloudAsync(*path); },
            [self, path](bool loaded) { self->FinishStartupLoad(*path, loaded); });
        if (started == BusyWorker::NotStarted)
            projectLoading = false;
        return started == BusyWorker::Started;
    }
    CallTrace trace("App::Load");
    SettingsData& settings = SettingsData::Get();
    settings.language.ChooseSystemLanguage();
    SettingsData::LoadSettings();
    SettingsData::ApplySettings();
    canvas.ApplyStyle(ReadStyleSettings());
    if (mainMapView)
        mainMapView->ApplyCanvasStyle(ReadStyleSettings());
    if (!commandLineProject.IsEmpty()) {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        settings.CurrentProjectPath.Set(commandLineProject.GetText());
    }
    // The server lists of the online services, the WMS list first.
    WMSData::LoadItems();
    TMSData::LoadItems();
    WFSStorage::Load();
    const double scale = AppWindow::InterfaceScale();
    if (scale > 0) {
        canvas.SetUiMetrics(scale);
        pixelSize = scale;
        Layout();
    }
    if (FileExists(settings.WorkingFolder.GetText()) != 2) {
        settings.WorkingFolder.Set(DataRoot().GetText());
        SettingsData::StoreText(settings.app.workDir, DataRoot().GetText());
    }
    String language;
    if (settings.language.GetLanguageFilePath(language) && FileExists(language.GetText()) == 1)
        Translation::Load(language.GetText());
    String geoidPath = SettingsData::CopyText(settings.extDevices.Geoid);
    if (!geoidPath.IsEmpty() && FileExists(geoidPath.GetText()) == 1)
        geoid.Open(geoidPath.GetText(), 0, 4, 1, 999.0);
    return true;
}

bool App::InitUiClasses()
{
    CallTrace trace("App::InitUiClasses");
    // The settings object comes first, its Bluetooth device lists reset.
    if (!settingsActions)
        settingsActions.reset(MakeAppSettingsActions(*this));
    settingsUi = std::make_unique<Settings>(&gnss, map, settingsActions.get());
    Settings::ResetBluetoothDeviceLists(0);
    Settings::ResetBluetoothDeviceLists(1);
    // The coordinate-geometry tool is the App's own.
    CreateSurvey();
    // The forestry module comes first among the managers.
    if (!forestry)
        forestry = std::make_unique<Forestry>(map);
    // The basal area module directly after it, the two linked.
    if (!basal) {
        basal = std::make_unique<ForestryBasal>(forestry.get());
        forestry->SetBasal(basal.get());
    }
    // The layer and project managers (with the cloud one) after them.
    if (!layerManager)
        layerManager = std::make_unique<LayerManager>(map, mainMapView);
    if (!projectManager)
        projectManager = std::make_unique<ProjectManager>(map, mainMapView);
    if (!cloudManager)
        cloudManager = std::make_unique<CloudManager>(this, map, mainMapView);
    // After the managers: sampling, generalisation, buffer, area division.
    if (!sampling)
        sampling = std::make_unique<Sampling>(mainMapView, map);
    if (!generalize)
        generalize = std::make_unique<Generalize>(mainMapView, map, this);
    if (!buffer)
        buffer = std::make_unique<Buffer>(mainMapView, map, this);
    if (!areaDivide)
        areaDivide = std::make_unique<AreaDivide>(mainMapView, map, this);
    // The report module comes last, with the project map and the main view.
    report = std::make_unique<Report>();
    report->map = map;
    report->mapView = mainMapView;
    if (!report->CreatePrintView()) {
        report.reset();
        return false;
    }
    // The tool bar's print button opens the print panel in the side panel.
    report->RegisterPrintCommands(rightPanel);
    return true;
}

void App::RegisterMenuCommands()
{
    OwnShellCommand(ShellRebuildMenu, [this](int, int, const char*) {
        if (!leftPanel)
            return true;
        leftPanel->DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        BuildMenuPanel();
        leftPanel->Draw(nullptr);
        return true;
    });
    OwnShellCommand(ShellOpenLayerManager, [this](int, int, const char*) {
        if (leftPanel) {
            if (auto* button = dynamic_cast<MenuButton*>(leftPanel->FindByName("Layers")))
                button->Click(button->x, button->y);
        }
        return true;
    });
    OwnShellCommand(ShellRefreshFileSelector, [this](int, int, const char*) {
        if (auto* files = leftPanel ? dynamic_cast<FileSelector*>(leftPanel->FindByName("FileSelectorPanel")) : nullptr)
            files->RefreshList();
        return true;
    });
}

bool App::BuildMenuPanel()
{
    CallTrace trace("App::BuildMenuPanel");
    if (!leftPanel)
        return false;
    Panel* menu = dynamic_cast<Panel*>(leftPanel->FindByName("MenuPanel"));
    if (!menu) {
        UIMainPanel* panel = NewMainPanel(*this);
        menu = leftPanel->AddPanel(panel, 0, "MenuPanel", 100, true, false, false);
    }
    auto add = [this](Panel* into, int icon, const char* entry, const char* description, int mode) {
        MenuButton* button = new MenuButton(this, mode);
        into->AddButton(button, icon, entry, 1, description ? description : "", 0, nullptr, 0, 1);
    };
    add(menu, 27, "Menu", nullptr, 0);
    Panel* sub = menu->AddPanel(new Panel, 0, "MenuSubPanel", 100, true, false, true);
    add(sub, 41, "Projects", "Create new project or open existing", 1);
    add(sub, 38, "Layers", "Manage layers, groups", 1);
    add(sub, 77, "Cloud", "Access, data storage", 1);
    add(sub, 116, "Forestry", "Forestry modules", 1);
    add(sub, 118, "Logvard", "Forestry wood stock management", 1);
    add(sub, 19, "Settings", "Show application settings", 1);
    add(sub, 45, "Software", "Display software information", 1);
    add(sub, 18, "Exit", "Exit from the program", 1);
    // The help and developer test panels have no entry of their own; a
    // developer asks for them with RAVOLIN_DEVELOPER_MENU=1.
    if (const char* developer = std::getenv("RAVOLIN_DEVELOPER_MENU"); developer && std::strcmp(developer, "1") == 0) {
        add(sub, 44, "Help", "Help topics", 1);
        add(sub, 0, "Test", "Developer test panel", 1);
    }
    leftPanel->Layout();
    return true;
}

bool App::LoadProjectCloudAsync(String& path)
{
    InstallCrashHandler();
    CallTrace trace("App::LoadProjectCloudAsync");
    // Load(1) took the busy flag for this worker.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    projectLoading = true;

    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        path.Set(SettingsData::Get().CurrentProjectPath.GetText());
    }
    if (path.IsEmpty() || FileExists(path.GetText()) != 1) {
        path.Set(DataRoot().GetText());
        path.Append("SampleProject/SampleProject.rvp");
    }
    bool loaded = false;
    if (map) {
        int changedRecords = 0;
        int changedLayers = 0;
        loaded = map->LoadProject(path.GetText(), &changedRecords, &changedLayers, 0);
        if (!loaded)
            failedProjectPath.Set(path.GetText());
        if (mainMapView && loaded)
            mainMapView->SetView(map->East.GetReal(), map->North.GetReal(), map->Scale.GetReal(), false);
    }
    projectLoading = false;
    return loaded;
}

void App::FinishStartupLoad(const String& path, bool loaded)
{
    const bool network = IsNetworkAvailable();
    if (!loaded || !CloudProjectOpen() || !network) {
        FinishStartup(network, loaded);
        return;
    }
    // The cloud step takes the flag again; another worker may have taken
    // it meanwhile: no refresh then.
    App* self = this;
    BusyWorker::Progress progress;
    progress.text = "Cloud Syncing";
    progress.icon = ProgressIconCloud;
    progress.flag = 0;
    const auto finish = [self](bool) { self->FinishStartup(true, true); };
    const BusyWorker::Outcome started = BusyWorker::Start(progress,
        [self, path] {
            // Straight into the map: the flag keeps the interface off it.
            SyncFieldIndex index;
            if (Cloud::RefreshProject(path.GetText(), self->map))
                Cloud::RefreshLayers(index, self->map);
            return true;
        },
        finish);
    if (started != BusyWorker::Started)
        finish(false);
}

void App::FinishStartup(bool network, bool loaded)
{
    String refresh;
    refresh.AppendInt(ShellRefreshToolBar);
    refresh.Append("_-1");
    PostRequest(RequestInvoke, refresh.GetText());
    ScheduleRedraw();
    if (network)
        Cloud::StartVersionCheck();
    PostRequest(RequestLogin, 0);
    PostRequest(RequestApplyFilters, "");
    // A walk a crash cut short is offered back once the project is in.
    if (loaded)
        PostUiTask([this] {
            surveyOfferPending = true;
            OfferPendingSurvey();
        });
    // The media refresh belongs to the cloud subsystem; without it, nothing to ask.
    if (HasToolCommand(CommandOpenMediaRefresh))
        PostRequest(RequestExecToolCommand, CommandOpenMediaRefresh);
    ScheduleRedraw();
}

void App::OfferPendingSurvey()
{
    if (!surveyOfferPending || BusyFlagHeld() || FindByName("ProgressMessagePanel"))
        return; // the box's end sends the log message that asks again
    surveyOfferPending = false;
    if (map)
        OfferUnfinishedSurvey(*this, *map);
}

bool App::RedrawSatPanel()
{
    CallTrace trace("App::RedrawSatPanel");
    const int now = clock();
    if (unsigned(now - lastFullFrame) < 500u)
        return false;
    Panel* focused = dynamic_cast<Panel*>(FocusControl());
    if (focused && (focused->flags & ControlFlag::Popup) && !(focused->flags & ControlFlag::NonModal))
        return false;
    if (!leftPanel || !dynamic_cast<Panel*>(leftPanel->FindByName("SatPanel")))
        return false;
    lastFullFrame = now;
    return true;
}
