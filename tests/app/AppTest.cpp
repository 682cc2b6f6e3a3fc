// The application object: side panels, the layout, Core operations and the
// request drain, without a window.
#include "app/App.h"
#include "app/AppFixture.h"
#include "editing/ToolCommands.h"
#include "forestry/Basal.h"
#include "forestry/Forestry.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "reports/Report.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/SystemTestTools.h"
#include "support/UpdateSite.h"
#include "tables/SelectionPanel.h"
#include "foundation/BusyWorker.h"
#include "ui/controls/UiState.h"
#include "ui/input/InputManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <filesystem>
#include <cmath>
#include <thread>

namespace {

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(1340, 860, nullptr, 0.2);
    }
    void TearDown() override
    {
        app.reset();
        FocusControl() = nullptr;
        ClearEditLayers();
        ReleaseBusyFlag();
    }
    void Build(int w = 1340)
    {
        ASSERT_TRUE(app->BuildMainLayout(w));
    }

    RecordingCommands::Log log;

    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};

TEST_F(AppTest, SidePanelsBalanceAroundTheCentre)
{
    Build();
    struct Case {
        int left;
        int right;
        bool leftShown;
        bool rightShown;
        int leftAfter;
        int rightAfter;
        int centre;
    } cases[] = {
        {48, 47, true, true, 43, 47, 10}, // a centre of 5 widens to 10
        {49, 48, true, true, 52, 48, 0}, // a centre of 3 is given away
        {30, 30, false, false, 30, 30, 100},
        {30, 20, true, false, 30, 20, 70},
    };
    for (const Case& c : cases) {
        app->leftPanel->sizeSpec = c.left;
        app->rightPanel->sizeSpec = c.right;
        app->leftPanel->ChangeFlags(ControlFlag::Hidden, c.leftShown ? 0 : 1);
        app->rightPanel->ChangeFlags(ControlFlag::Hidden, c.rightShown ? 0 : 1);
        app->BalanceSidePanels();
        EXPECT_EQ(app->leftPanel->sizeSpec, c.leftAfter) << c.left << " " << c.right;
        EXPECT_EQ(app->rightPanel->sizeSpec, c.rightAfter) << c.left << " " << c.right;
        EXPECT_EQ(app->centrePanel->sizeSpec, c.centre) << c.left << " " << c.right;
    }
    // Base units become percent first.
    app->leftPanel->ChangeFlags(ControlFlag::Hidden, 0);
    app->rightPanel->ChangeFlags(ControlFlag::Hidden, 1);
    app->leftPanel->sizeSpec = 3;
    app->BalanceSidePanels();
    const int expected = int(3 * (double(app->canvas.baseSize) / 1340 * 100) + 0.5);
    EXPECT_EQ(app->leftPanel->sizeSpec, expected);
    EXPECT_EQ(app->centrePanel->sizeSpec, 100 - expected);
}

TEST_F(AppTest, LayoutChoosesTheSidePanelWidthFromTheBaseUnit)
{
    for (int base : {32, 45, 64}) {
        App a;
        a.Resize(1000, 700, nullptr, 0.2);
        a.canvas.baseSize = base;
        ASSERT_TRUE(a.BuildMainLayout(1000));
        const int n = base == 32 ? 6 : base == 45 ? 5 : 4;
        // The layout has already turned the units into percent.
        EXPECT_EQ(a.leftPanel->sizeSpec, int(n * (base / 1000.0 * 100) + 0.5)) << base;
        EXPECT_FALSE(a.leftPanel->flags & ControlFlag::Hidden);
        EXPECT_EQ(FocusControl(), a.leftPanel);
        EXPECT_TRUE(a.rightPanel->flags & ControlFlag::Hidden);
        for (const char* name : {"Main", "MenuButton", "Ravolin", "ToolSetPanel", "MapViewPanel", "MapView",
                 "GnssStatusPanel", "ToolBarPanel", "RightPanel"})
            EXPECT_NE(a.FindByName(name), nullptr) << name;
        EXPECT_EQ(a.GetActiveToolSet(), 2);
        EXPECT_EQ(a.GetActiveTool(), 8);
        FocusControl() = nullptr;
    }
    // Narrower than twice the side panel: the menu starts hidden.
    App narrow;
    narrow.Resize(300, 600, nullptr, 0.2);
    ASSERT_TRUE(narrow.BuildMainLayout(300));
    EXPECT_TRUE(narrow.leftPanel->flags & ControlFlag::Hidden);
    EXPECT_EQ(FocusControl(), narrow.centrePanel);
    FocusControl() = nullptr;
}

TEST_F(AppTest, EscapeClosesTheToolPanelAndOpensTheExitPanelWhenTheMenuIsHidden)
{
    Build();
    app->ShowMenuPanel(1);
    app->ShowToolPanel(0, false);
    ASSERT_FALSE(app->rightPanel->flags & ControlFlag::Hidden);
    EXPECT_TRUE(app->centrePanel->Key(27, 0, 0));
    EXPECT_TRUE(app->rightPanel->flags & ControlFlag::Hidden);
    EXPECT_NE(app->FindByName("AppExitPanel"), nullptr);

    // With the menu shown, Escape hides it and focuses the centre.
    App other;
    other.Resize(1340, 860, nullptr, 0.2);
    ASSERT_TRUE(other.BuildMainLayout(1340));
    EXPECT_TRUE(other.leftPanel->Key(27, 0, 0));
    EXPECT_TRUE(other.leftPanel->flags & ControlFlag::Hidden);
    EXPECT_EQ(FocusControl(), other.centrePanel);
    EXPECT_EQ(other.FindByName("AppExitPanel"), nullptr);
}

TEST_F(AppTest, DraggingTheLeftPanelStopsAtHalfWhileTheRightIsShown)
{
    Build();
    app->ShowToolPanel(0, false);
    app->leftPanel->sizeSpec = 50;
    app->BalanceSidePanels();
    const int before = app->leftPanel->sizeSpec;
    EXPECT_TRUE(app->leftPanel->Drag(app->leftPanel->x + 5, app->leftPanel->y + 1, 40, 0));
    EXPECT_EQ(app->leftPanel->sizeSpec, before);
    // Shrinking works and shows the band on the left edge.
    EXPECT_TRUE(app->leftPanel->Drag(app->leftPanel->x + 5, app->leftPanel->y + 1, -134, 0));
    EXPECT_EQ(app->leftPanel->sizeSpec, before - 10);
    EXPECT_EQ(app->leftPanel->dragEdge, 1);
    app->leftPanel->Release(0, 0);
    EXPECT_EQ(app->leftPanel->dragEdge, 0);
}

TEST_F(AppTest, InvokeRunsTheModulesItNames)
{
    Build();
    ASSERT_TRUE(app->InitUiClasses());
    struct Case {
        int number;
        int a;
        const char* line; // null: nothing reaches the modules
    } cases[] = {
        {3, 0, nullptr}, // the project manager's first-project pop-up
        {12, 0, nullptr}, // the cloud library's manager
        {14, 0, nullptr}, // the App's own satellite panel
        {15, 0, nullptr}, // the App's own survey
        {16, 0, nullptr}, // the App's own tool bar
        {17, 4, nullptr},
        {22, 0, nullptr}, // the shell's own area division
        {25, 0, nullptr}, // the settings object opens it
        {26, 0, nullptr}, // no project list open
        {27, 0, nullptr}, // no file selector open
    };
    for (const Case& c : cases) {
        log.lines.clear();
        EXPECT_TRUE(app->Invoke(c.number, c.a, 0, nullptr)) << c.number;
        if (c.line) {
            ASSERT_EQ(log.lines.size(), 1u) << c.number;
            EXPECT_EQ(log.lines[0].rfind(c.line, 0), 0u) << log.lines[0];
        } else {
            EXPECT_TRUE(log.lines.empty()) << c.number;
        }
    }
}

TEST_F(AppTest, EveryShellCommandHasOneHandlerAndOthersAnswerFalseOnce)
{
    // The App answers each named command; a second owner is refused.
    for (ShellCommand number : kShellCommands) {
        EXPECT_TRUE(HasShellCommand(number)) << number;
        EXPECT_FALSE(RegisterShellCommand(number, [](int, int, const char*) { return true; })) << number;
    }
    EXPECT_EQ(std::size(kShellCommands), 28u);
    // The unused numbers and those outside the range do nothing and answer
    // false, logged the first time only.
    Build();
    ASSERT_TRUE(app->InitUiClasses());
    for (int number : {13, 24, 30, -1}) {
        EXPECT_FALSE(HasShellCommand(number)) << number;
        EXPECT_FALSE(app->Invoke(number, 0, 0, nullptr)) << number;
        EXPECT_FALSE(GetCore().Invoke(number, 1, 1, "x")) << number;
        const std::string detail = "Shell command " + std::to_string(number);
        EXPECT_EQ(LogCount("Shell command not available", detail.c_str()), 1) << number;
    }
    // The App's numbers go back with it: the next App takes them.
    app.reset();
    for (ShellCommand number : kShellCommands)
        EXPECT_FALSE(HasShellCommand(number)) << number;
}

TEST_F(AppTest, InvokeWithoutTheEditLayerWarnsAndBuildsNothing)
{
    Build();
    ASSERT_TRUE(app->InitUiClasses());
    struct Case {
        int number;
        const char* detail;
    } cases[] = {
        {0, "An editable, point type vector layer is required!"},
        {7, "An editable, vector layer is required!"},
        {8, "An editable, line or area type vector layer is required!"},
        {20, "An editable, area type vector layer is required!"},
        {21, "An editable, area type vector layer is required!"},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        EXPECT_TRUE(app->Invoke(c.number, 0, 0, nullptr));
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Please select layer!"), std::string(c.detail)));
        EXPECT_TRUE(log.lines.empty());
    }
    // With the layer, the tool panel opens with its header and the module.
    LayerVector layer;
    layer.Name.SetText("Roads");
    SetGisLayer(&layer);
    EXPECT_TRUE(app->Invoke(20, 0, 0, nullptr));
    EXPECT_FALSE(app->rightPanel->flags & ControlFlag::Hidden);
    EXPECT_NE(app->rightPanel->FindByName("Buffer"), nullptr);
    SetGisLayer(nullptr);
}

TEST_F(AppTest, AbsentManagersAreSkippedAndTheirOperationsAreNotAvailable)
{
    Build();
    EXPECT_TRUE(app->InitUiClasses());
    EXPECT_NE(app->projectManager, nullptr);
    // The report module last, with the project map and its own view.
    ASSERT_NE(app->GetReport(), nullptr);
    EXPECT_EQ(app->GetReport()->mapView, app->GetMapView());
    ASSERT_NE(app->GetReport()->printView, nullptr);
    EXPECT_NE(app->GetReport()->printView.get(), app->GetMapView());
    // The basal area module is made with the forestry module and linked.
    ASSERT_NE(app->basal, nullptr);
    EXPECT_EQ(app->forestry->GetBasal(), app->basal.get());
}

TEST_F(AppTest, TheStandInModulesNeverAnswerSuccess)
{
    commands.reset();
    Build();
    ASSERT_TRUE(app->InitUiClasses());
    // The layer and project managers are the shell's own.
    EXPECT_NE(app->layerManager, nullptr);
    EXPECT_NE(app->projectManager, nullptr);
    // A tool command of a subsystem not built in does nothing and says so.
    EXPECT_EQ(app->ExecToolCommand(126, 0, nullptr), 0);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Not available!"), std::string("Tool command 126")));
    // The forestry module is the shell's own, made with the managers.
    EXPECT_NE(app->forestry, nullptr);
}

TEST_F(AppTest, FilledOperationsNeedNoModule)
{
    Build();
    // The draw layer's record is drawn again (Invoke 28).
    LayerVector layer;
    SetDrawLayer(&layer);
    EXPECT_TRUE(app->Invoke(ShellStartDrawing, 0, 0, nullptr));
    EXPECT_EQ(layer.editMode, 3);
    EXPECT_EQ(app->activeToolSet, 4);
    SetDrawLayer(nullptr);

    // The input editor's record buffer takes the record's cells.
    Record record;
    record.values.Add(Property());
    record.values[0].DefineText(16, "Oak", "Species", "Species", "", nullptr);
    record.geometry.Init(GeometryPoint);
    record.geometry.AddPoint(Point {1, 2, 0});
    app->SetRecordBuffer(&record);
    ASSERT_EQ(app->inputManager->exprRecord.GetCount(), 1);
    EXPECT_STREQ(app->inputManager->exprRecord.GetText(0), "Oak");
    EXPECT_EQ(app->inputManager->exprRecord.geometry.GetPointCount(), 1);
    app->SetRecordBuffer(nullptr);
    EXPECT_EQ(app->inputManager->exprRecord.GetCount(), 1);

    // The layer manager never keeps a panel that is gone.
    auto* panel = new App::UIMainPanel;
    LayerManagerShell().layerPanel = panel;
    delete panel;
    EXPECT_EQ(LayerManagerShell().layerPanel, nullptr);
    LayerManagerShell().layerPanel = app->leftPanel;
    EXPECT_TRUE(app->Invoke(ShellRebuildMenu, 0, 0, nullptr));
    EXPECT_EQ(LayerManagerShell().layerPanel, nullptr);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(AppTest, TheWindowLendsItsContextUntilItGoes)
{
    Build();
    ASSERT_NE(app->mainMapView, nullptr);
    ShellContext* const seen[] = {&Editing::Shell(), &SelectionShell(), &LayerManagerShell()};
    for (ShellContext* context : seen) {
        EXPECT_EQ(context->map, app->map);
        EXPECT_EQ(context->mapView, app->mainMapView);
        EXPECT_EQ(context->rightPanel, app->rightPanel);
    }
    // Once the window is gone no library may reach into it.
    app.reset();
    for (ShellContext* context : {&Editing::Shell(), &SelectionShell(), &LayerManagerShell()}) {
        EXPECT_EQ(context->mapView, nullptr);
        EXPECT_EQ(context->rightPanel, nullptr);
        EXPECT_EQ(context->layerPanel, nullptr);
    }
}

TEST_F(AppTest, OfTwoWorkersOnlyOneTakesTheBusyFlag)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> started {0};
        std::atomic<bool> go {false};
        auto worker = [&] {
            while (!go.load())
                std::this_thread::yield();
            if (app->StartSyncProgress("Cloud Syncing", 0, 77))
                ++started;
        };
        std::thread a(worker);
        std::thread b(worker);
        go = true;
        a.join();
        b.join();
        ASSERT_EQ(started.load(), 1) << round;
        ASSERT_TRUE(BusyFlagHeld());
        ReleaseBusyFlag();
    }
    // The map reload waits for a held flag, then does not start.
    app->busyWaitStepMs = 1;
    TakeBusyFlag();
    App::ConfirmReloadMapPanel reload;
    reload.app = app.get();
    EXPECT_FALSE(reload.PressOk());
    EXPECT_TRUE(BusyFlagHeld());
    ReleaseBusyFlag();
    app->JoinSyncWorkers(true);
}

TEST_F(AppTest, SavesNeverWriteOverAProjectThatIsLoadingOrFailedToLoad)
{
    TestSupport::TempDir dir;
    const std::string path = dir.Write("P.rvp", "Begin Project\r\nEnd Project\r\n");
    Map map;
    app->map = &map;
    CurrentProjectPath().Set(path.c_str());

    app->projectLoading = true;
    EXPECT_FALSE(app->Invoke(4, 0, 0, nullptr)); // nothing written
    EXPECT_EQ(NewestLog().second, "The project is still loading, please wait!");
    EXPECT_TRUE(app->Invoke(5, 0, 0, nullptr));
    EXPECT_EQ(TestSupport::ReadAll(path), "Begin Project\r\nEnd Project\r\n");
    app->projectLoading = false;
    // Nor while a worker holds the busy flag: the save waits, then gives up.
    app->busyWaitStepMs = 1;
    TakeBusyFlag();
    EXPECT_FALSE(app->Invoke(ShellSaveProjectQuietly, 0, 0, nullptr));
    EXPECT_EQ(NewestLog().second, "A background job is still running, please wait!");
    EXPECT_EQ(TestSupport::ReadAll(path), "Begin Project\r\nEnd Project\r\n");
    ReleaseBusyFlag();

    app->failedProjectPath.Set(path.c_str());
    EXPECT_TRUE(app->Invoke(5, 0, 0, nullptr));
    EXPECT_EQ(TestSupport::ReadAll(path), "Begin Project\r\nEnd Project\r\n");
    EXPECT_FALSE(app->Invoke(4, 0, 0, nullptr));
    EXPECT_EQ(NewestLog().first, "Project's saving failed!");
    EXPECT_EQ(TestSupport::ReadAll(path), "Begin Project\r\nEnd Project\r\n");

    // A project that loaded is saved.
    app->failedProjectPath.Clear();
    EXPECT_TRUE(app->Invoke(5, 0, 0, nullptr));
    EXPECT_NE(TestSupport::ReadAll(path), "Begin Project\r\nEnd Project\r\n");
    EXPECT_TRUE(app->Invoke(4, 0, 0, nullptr)); // written
    // A worker that is done but whose completion still waits in the queue
    // holds the flag too: a save on this thread runs the completion, then
    // goes ahead.
    bool completed = false;
    ASSERT_EQ(BusyWorker::Start("Work", 1, [] { return true; }, [&](bool) { completed = true; }),
        BusyWorker::Started);
    Workers::JoinAll();
    ASSERT_TRUE(BusyFlagHeld());
    const int logged = LogCount();
    EXPECT_TRUE(app->Invoke(ShellSaveProjectQuietly, 0, 0, nullptr));
    EXPECT_TRUE(completed);
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(LogCount(), logged);

    CurrentProjectPath().Clear();
    EXPECT_FALSE(app->Invoke(4, 0, 0, nullptr));
    EXPECT_EQ(NewestLog().second, "There is no loaded project, please load one!");
    app->map = nullptr;
}

TEST_F(AppTest, DrainHandlesNewestFirstAndRetriesAFailedRequestTenTimes)
{
    app->PostRequest(RequestExecToolCommand, 101);
    app->PostRequest(RequestExecToolCommand, "102");
    app->PostRequest(RequestExecToolCommand, 103.7);
    app->DrainRequests();
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "ExecToolCommand 103 0");
    EXPECT_EQ(log.lines[1], "ExecToolCommand 102 0");
    EXPECT_EQ(log.lines[2], "ExecToolCommand 101 0");
    EXPECT_EQ(app->PendingRequests(), 0);

    log.commandAnswer = 0;
    app->PostRequest(RequestExecToolCommand, 70);
    const int logged = GetLogEntries().GetCount();
    for (int drain = 0; drain < 9; ++drain)
        app->DrainRequests();
    EXPECT_EQ(app->PendingRequests(), 1);
    log.commandAnswer = 1;
    app->DrainRequests();
    EXPECT_EQ(app->PendingRequests(), 0);
    EXPECT_EQ(CountLines(log, "ExecToolCommand 70"), 10);

    // One that keeps failing is logged once and dropped after ten drains.
    log.commandAnswer = 0;
    app->PostRequest(RequestExecToolCommand, 71);
    for (int drain = 0; drain < 12; ++drain)
        app->DrainRequests();
    EXPECT_EQ(GetLogEntries().GetCount() - logged, 2);
    EXPECT_EQ(CountLines(log, "ExecToolCommand 71"), 10);
    EXPECT_EQ(app->PendingRequests(), 0);
}

TEST_F(AppTest, ZoomToCentresOnAPointAndCapsTheScale)
{
    Build();
    MapView& view = *app->mainMapView;
    view.SetView(0, 0, 50000, false);
    EXPECT_FALSE(app->ZoomTo(0, 10, 0, 10, 0));
    EXPECT_TRUE(app->ZoomTo(500000, 200000, 500000, 200000, 0));
    EXPECT_DOUBLE_EQ(view.Transform().scale, 1000);
    EXPECT_DOUBLE_EQ(view.Transform().mapCentreX, 500000);
    EXPECT_DOUBLE_EQ(view.Transform().mapCentreY, 200000);
}

TEST_F(AppTest, GnssToMapAndTheAntennaEccentricity)
{
    Map map;
    app->map = &map;
    Point out {7, 8, 9};
    int geoidFound = 0;
    EXPECT_FALSE(app->GnssToMap(Point {0, 0, 100}, out, geoidFound));
    EXPECT_EQ(out.x, 7);

    auto& devices = SettingsData::Get().extDevices;
    struct Case {
        int projectionType;
        double forward;
        double right;
        double course;
        double latitude;
        double dx;
        double dy;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {1, 1, 0, 0, 0, 0, 1}, // projected: one metre north
        {1, 0, 2, 90, 0, 0, -2}, // heading east, two metres right is south
        {100, 1, 0, 0, 47, 0, 1 / 111319.49},
        // Geographic east offsets shrink with the latitude.
        {100, 0, 1, 0, 60, 1 / (111319.49 * 0.5), 0},
    };
    for (const Case& c : cases) {
        map.projection.grid.projectionType = c.projectionType;
        devices.AntennaOffSetBackFront.SetReal(c.forward);
        devices.AntennaOffSetLeftRight.SetReal(c.right);
        app->gnss.course = c.course;
        Point q {1000, c.latitude, 5};
        app->ApplyAntennaEccentricity(&q);
        EXPECT_NEAR(q.x - 1000, c.dx, 1e-9) << c.projectionType << " " << c.forward << " " << c.right;
        EXPECT_NEAR(q.y - c.latitude, c.dy, 1e-9) << c.projectionType << " " << c.forward << " " << c.right;
    }
    devices.AntennaOffSetBackFront.SetReal(0);
    devices.AntennaOffSetLeftRight.SetReal(0);
    app->map = nullptr;
}

TEST_F(AppTest, SetToolRefusesToolsOutsideTheTable)
{
    Build();
    EXPECT_FALSE(app->SetTool(64));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("SetTool Error"), std::string("64")));
    EXPECT_EQ(app->GetActiveTool(), 8);
    app->activeToolSet = 12;
    EXPECT_FALSE(app->SetTool(3));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("ActiveToolSet Error"), std::string("12")));
    EXPECT_EQ(app->GetActiveTool(), 0);
    app->activeToolSet = 4;
    EXPECT_TRUE(app->SetTool(3));
    EXPECT_EQ(app->GetActiveTool(), 3);
    EXPECT_EQ(app->mainMapView->ActiveTool(), 3);
}

// The map keeps its width when a GIS tool is chosen: a shown tool panel
// would narrow it and clip the GIS tool bar before its last tools.
TEST_F(AppTest, ChoosingAGisToolHidesTheToolPanel)
{
    Build();
    // The map view reaches the App as the program's does: through the Core.
    SetCore(app.get(), app.get());
    struct Uninstall {
        ~Uninstall() { SetCore(nullptr, nullptr); }
    } uninstall;
    app->ShowMenuPanel(1);
    ASSERT_TRUE(app->rightPanel->flags & ControlFlag::Hidden);
    const int wide = app->mainMapView->width;
    ASSERT_GT(wide, 0);
    app->activeToolSet = 7;
    for (int tool : { ToolGisMerge, ToolGisDeleteObject }) {
        EXPECT_TRUE(app->SetTool(tool));
        EXPECT_TRUE(app->rightPanel->flags & ControlFlag::Hidden) << tool;
        EXPECT_EQ(app->mainMapView->width, wide) << tool;
        // A panel left open by another tool goes as well.
        app->SetTool(ToolPan);
        app->ShowToolPanel(0, false);
        ASSERT_LT(app->mainMapView->width, wide);
    }
    EXPECT_TRUE(app->SetTool(ToolGisVertexEdit));
    EXPECT_TRUE(app->rightPanel->flags & ControlFlag::Hidden);
    EXPECT_EQ(app->mainMapView->width, wide);
}

TEST_F(AppTest, TheTreeRegisterButtonIsLabelledInUtf8)
{
    Build();
    Control* button = app->centrePanel->FindByName("Z\xC3\xB6ldfel\xC3\xBClet");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->flags & ControlFlag::Hidden);
    app->RefreshTreeRegisterButton();
    EXPECT_FALSE(button->flags & ControlFlag::Hidden);
}

TEST_F(AppTest, CallStackIsSentOncePerSecond)
{
    TestSupport::CrashReportSite crashes;
    ASSERT_TRUE(crashes.Ready());
    // The report is the crash log of the data root, whoever wrote it.
    const String savedRoot = DataRoot();
    SetDataRoot((crashes.scratch.Slash()).c_str());
    const std::string log = crashes.scratch.Slash() + "crash.log";
    auto report = [&] {
        std::ofstream(log) << "stack\n";
        app->SendCallStack();
    };
    int now = 5000;
    app->clock = [&now] { return now; };
    app->activeToolSet = 2;
    report();
    now += 999;
    report();
    EXPECT_EQ(crashes.Posted(), 1);
    now += 1;
    report();
    EXPECT_EQ(crashes.Posted(), 2);
    EXPECT_FALSE(std::filesystem::exists(log));
    SetDataRoot(savedRoot);
}

TEST_F(AppTest, SpeakFollowsTheVoicesSetting)
{
    auto& voices = SettingsData::Get().ui.Voices;
    const int old = voices.GetInt();
    voices.SetInt(1);
    EXPECT_FALSE(app->Speak("RTK fixed", 2));
    EXPECT_FALSE(app->Speak(nullptr, 1));
    voices.SetInt(old);
}

TEST_F(AppTest, WaitWhileBusyGivesUpWhileAWorkerHoldsTheBusyFlag)
{
    app->busyWaitStepMs = 1;
    EXPECT_TRUE(app->WaitWhileBusy());
    // Drawing is the interface thread's own business, not a worker's.
    MapDrawing() = true;
    EXPECT_TRUE(app->WaitWhileBusy());
    MapDrawing() = false;
    TakeBusyFlag();
    EXPECT_FALSE(app->WaitWhileBusy());
    ReleaseBusyFlag();
}

TEST_F(AppTest, RedrawSatPanelNeedsTheSatPanelAndHalfASecond)
{
    Build();
    int now = 10000;
    app->clock = [&now] { return now; };
    app->lastFullFrame = now;
    now += 600;
    EXPECT_FALSE(app->RedrawSatPanel()); // no satellite panel
    Panel* sat = app->leftPanel->AddPanel(new Panel, 0, "SatPanel", 1, true, false, false);
    ASSERT_NE(sat, nullptr);
    EXPECT_TRUE(app->RedrawSatPanel());
    now += 100;
    EXPECT_FALSE(app->RedrawSatPanel());
}

} // namespace
