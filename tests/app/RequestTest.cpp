// The handling of each queued request kind: what it calls in the modules,
// whether it stays queued, and hostile argument texts.
#include "app/App.h"
#include "app/AppFixture.h"
#include "cloud/CloudManager.h"
#include "foundation/AppGlobals.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/SystemTestTools.h"
#include "ui/controls/Button.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<Control*> Children(Panel* panel)
{
    std::vector<Control*> out;
    for (Control* c = panel->firstChild; c; c = c->next)
        out.push_back(c);
    return out;
}

// Closes the pop-ups a request opened.
void ClosePopups(Panel* root)
{
    for (Control* c : Children(root))
        if (auto* panel = dynamic_cast<Panel*>(c); panel && (panel->flags & ControlFlag::Popup))
            panel->Destroy(false, false);
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsData& settings = SettingsData::Get();
        savedUpdate = settings.app.desktopupdate.GetInt();
        savedLogin = settings.app.VerifyLoginStartUp.GetInt();
        // A tool-set change saves the settings file: into a folder of the test's own.
        savedFolder.Set(DataRoot().GetText());
        SetDataRoot(folder.Path().c_str());
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(1340, 860, nullptr, 0.2);
        ASSERT_TRUE(app->BuildMainLayout(1340));
        ASSERT_TRUE(app->InitUiClasses());
    }
    void TearDown() override
    {
        app.reset();
        FocusControl() = nullptr;
        ReleaseBusyFlag();
        SettingsData& settings = SettingsData::Get();
        settings.app.desktopupdate.SetInt(savedUpdate);
        settings.app.VerifyLoginStartUp.SetInt(savedLogin);
        SetDataRoot(savedFolder.GetText());
    }
    static AppRequest Text(int kind, const char* text)
    {
        AppRequest r;
        r.kind = kind;
        r.argument.SetText(text, true);
        return r;
    }
    static AppRequest Int(int kind, int value)
    {
        AppRequest r;
        r.kind = kind;
        r.argument.SetInt(value, true);
        return r;
    }
    bool Logged(const std::string& start)
    {
        return CountLines(log, start) > 0;
    }

    int savedUpdate = 0;
    int savedLogin = 0;
    TestSupport::TempDir folder;
    String savedFolder;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};

TEST_F(RequestTest, EachKindCallsItsModuleAndAnswersWhetherItIsDone)
{
    struct Case {
        int kind;
        const char* text; // null: the int argument
        int value;
        int setting; // desktopupdate and VerifyLoginStartUp; -1 leaves them
        int commandAnswer;
        const char* called; // the start of a line the modules must log; null: none at all
        bool stays;
    } cases[] = {
        {RequestExecToolCommand, nullptr, 162, -1, 1, "ExecToolCommand 162 0", false},
        {RequestExecToolCommand, "0x64", 0, -1, 1, "ExecToolCommand 100 0", false},
        {RequestExecToolCommand, nullptr, 162, -1, 0, "ExecToolCommand 162 0", true},
        // Nobody owns the code: "not available" once, not retried.
        {RequestExecToolCommand, nullptr, 1000, -1, 1, nullptr, false},
        // The cloud panels are the cloud library's (AppCloudTest checks them).
        {RequestOpenCloudSyncConfirmPanel, "12_3", 0, -1, 1, nullptr, false},
        {RequestOpenCloudSyncConfirmPanel, "abc_", 0, -1, 1, nullptr, false},
        {RequestSetCloudProjectRights, "owner", 0, -1, 1, nullptr, false},
        // The project manager rebuilds its own page; no page, nothing to do.
        {RequestBuildCurrentProjectPanel, nullptr, 5, -1, 1, nullptr, false},
        // The tool bar is the App's own: nothing reaches the modules.
        {RequestInvoke, "16_-1", 0, -1, 1, nullptr, false},
        {RequestInvoke, "17_4", 0, -1, 1, nullptr, false},
        {RequestInvoke, "0x11_0x5", 0, -1, 1, nullptr, false},
        {RequestInvoke, "17", 0, -1, 1, nullptr, false},
        {RequestInvoke, "", 0, -1, 1, nullptr, false},
        {RequestInvoke, "x_16", 0, -1, 1, nullptr, false},
        {RequestInvoke, "-16_1", 0, -1, 1, nullptr, false},
        // The layer manager is the shell's own: nothing reaches the modules.
        {RequestChangeLayerManager, nullptr, 2, -1, 1, nullptr, false},
        // The update pop-up is the App's own (UpdateTest checks it).
        {RequestDesktopSoftwareUpdate, "Update 1.2", 0, 1, 1, nullptr, false},
        {RequestDesktopSoftwareUpdate, "\xC3\xBC" "ber", 0, 1, 1, nullptr, false},
        {RequestDesktopSoftwareUpdate, "", 0, 1, 1, nullptr, false},
        {RequestDesktopSoftwareUpdate, "Update 1.2", 0, 0, 1, nullptr, false},
        {RequestOpenFieldInput, "NoSuchField", 0, -1, 1, nullptr, false},
        {RequestLogin, nullptr, 0, 1, 1, nullptr, false},
        {RequestLogin, nullptr, 0, 0, 1, nullptr, false},
        {RequestApplyFilters, "", 0, -1, 1, nullptr, false},
        {RequestRefreshFileSync, nullptr, 0, -1, 1, nullptr, true},
        {0, "1", 0, -1, 1, nullptr, true},
        {16, "1", 0, -1, 1, nullptr, true},
        {17, "1", 0, -1, 1, nullptr, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.kind) + " " + (c.text ? c.text : std::to_string(c.value));
        log.lines.clear();
        log.commandAnswer = c.commandAnswer;
        if (c.setting >= 0) {
            SettingsData::Get().app.desktopupdate.SetInt(c.setting);
            SettingsData::Get().app.VerifyLoginStartUp.SetInt(c.setting);
        }
        const AppRequest request = c.text ? Text(c.kind, c.text) : Int(c.kind, c.value);
        EXPECT_EQ(app->ProcessSingleRequest(request), !c.stays) << label;
        if (c.called) {
            EXPECT_TRUE(Logged(c.called)) << label << ": " << (log.lines.empty() ? "" : log.lines[0]);
        } else {
            EXPECT_TRUE(log.lines.empty()) << label << ": " << log.lines[0];
        }
    }
}

TEST_F(RequestTest, ReloadMapAsksInAPopUp)
{
    const size_t before = Children(app.get()).size();
    EXPECT_TRUE(app->ProcessSingleRequest(Int(RequestReloadMap, 3)));
    ASSERT_EQ(Children(app.get()).size(), before + 1);
    auto* panel = dynamic_cast<App::ConfirmReloadMapPanel*>(Children(app.get()).back());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(std::string(panel->title.GetText()), "Reload Map");
    EXPECT_EQ(std::string(panel->text.GetText()), "3 files downloaded");
    EXPECT_EQ(panel->app, app.get());
    EXPECT_TRUE(panel->flags & ControlFlag::Popup);
}

TEST_F(RequestTest, AConfirmedReloadLoadsAgainAndNeverSavesADamagedProjectOver)
{
    TestSupport::TempDir dir;
    const std::string good = "Begin Project\r\nEnd Project\r\n";
    const std::string path = dir.Write("P.rvp", good);
    Map map;
    app->map = &map;
    CurrentProjectPath().Set(path.c_str());
    App::ConfirmReloadMapPanel panel;
    panel.app = app.get();
    // The reload reaches the App through the installed core.
    SetCore(app.get(), app.get());
    struct Uninstall {
        ~Uninstall() { SetCore(nullptr, nullptr); }
    } uninstall;

    ASSERT_TRUE(panel.PressOk());
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_TRUE(app->failedProjectPath.IsEmpty());
    EXPECT_FALSE(BusyFlagHeld());

    const std::string damaged = "\x01\xFFnot a project";
    dir.Write("P.rvp", damaged);
    ASSERT_TRUE(panel.PressOk());
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_EQ(std::string(app->failedProjectPath.GetText()), path);
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_TRUE(app->Invoke(5, 0, 0, nullptr));
    EXPECT_EQ(TestSupport::ReadAll(path), damaged);
    app->JoinSyncWorkers(false);
    app->map = nullptr;
    CurrentProjectPath().Clear();
}

TEST_F(RequestTest, ApplyFiltersAnswersTheNamedLayersFilterAndAlwaysDoneForAll)
{
    Map map;
    auto* roads = new LayerVector;
    roads->type = TypeVectorShp;
    roads->Name.SetText("Roads");
    roads->FilterExpr.SetText("Length > ((");
    roads->parent = &map;
    map.layers.Add(roads);
    app->map = &map;
    int count = 0;
    const bool own = roads->table.FilterExpr("Length > ((", count, 0);
    EXPECT_EQ(app->ProcessSingleRequest(Text(RequestApplyFilters, "Roads")), own);
    // All layers: a failing filter does not keep the request.
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestApplyFilters, "")));
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestApplyFilters, "No such layer")));
    roads->FilterExpr.SetText("");
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestApplyFilters, "Roads")));
    app->map = nullptr;
}

TEST_F(RequestTest, OpenDownloadedOpensTheLayerManagerAndAddsTheFinishedFiles)
{
    // Finished jobs of the file selector: two fetched, one failed, one still running.
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        SelectedFileList().Clear();
        for (const char* name : { "a.geojson", "lost.shp", "b.shp", "late.shp" }) {
            SelectedFile job;
            job.targetFolder.Set("/data/");
            job.fileName.Set(name);
            job.state = std::strcmp(name, "late.shp") == 0 ? 1 : 2;
            job.failed = std::strcmp(name, "lost.shp") == 0;
            SelectedFileList().Add(job);
        }
    }
    // The files are not there: the manager tries exactly the two fetched ones.
    EXPECT_TRUE(app->ProcessSingleRequest(Int(RequestOpenDownloaded, 0)));
    EXPECT_EQ(LogCount("Layer cannot be loaded!", "/data/a.geojson"), 1);
    EXPECT_EQ(LogCount("Layer cannot be loaded!", "/data/b.shp"), 1);
    EXPECT_EQ(LogCount("Layer cannot be loaded!", "/data/lost.shp"), 0);
    EXPECT_EQ(LogCount("Layer cannot be loaded!", "/data/late.shp"), 0);
    EXPECT_EQ(NewestLog().first, "Layer is not loaded!");
    // Nothing finished: the manager still opens and adds nothing.
    const int before = LogCount();
    EXPECT_TRUE(app->ProcessSingleRequest(Int(RequestOpenDownloaded, 0)));
    EXPECT_EQ(LogCount(), before + 1);
    EXPECT_EQ(NewestLog().first, "Layer is not loaded!");
    std::lock_guard<std::mutex> hold(SelectedFileLock());
    SelectedFileList().Clear();
}

TEST_F(RequestTest, SidePanelRequestsShowHideAndToggle)
{
    app->rightPanel->ChangeFlags(ControlFlag::Hidden, 1);
    app->rightPanel->Add(new Button, 0, "Old", 1);
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestSidePanel, "1_0_1")));
    EXPECT_FALSE(app->rightPanel->flags & ControlFlag::Hidden);
    EXPECT_EQ(app->rightPanel->FindByName("Old"), nullptr);

    const bool leftHidden = app->leftPanel->flags & ControlFlag::Hidden;
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestSidePanel, "0_2_0")));
    EXPECT_NE(bool(app->leftPanel->flags & ControlFlag::Hidden), leftHidden);
    // A text without numbers works on the menu side and shows it.
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestSidePanel, "zz")));
    EXPECT_FALSE(app->leftPanel->flags & ControlFlag::Hidden);
}

TEST_F(RequestTest, LayerManagerChangeKeepsAHiddenMenuHidden)
{
    // The manager reaches the shell through Core, as in the program.
    SetCore(app.get(), app.get());
    Map map;
    app->layerManager->SetMap(&map);
    app->leftPanel->ChangeFlags(ControlFlag::Hidden, 1);
    EXPECT_TRUE(app->ProcessSingleRequest(Int(RequestChangeLayerManager, 1)));
    EXPECT_NE(app->leftPanel->FindByName("LayerManagerPanel"), nullptr);
    EXPECT_TRUE(app->leftPanel->flags & ControlFlag::Hidden);
    app->leftPanel->DeleteChildren();
    app->layerManager->SetMap(nullptr);
    SetCore(nullptr, nullptr);
}

TEST_F(RequestTest, FieldInputRequestForAPlainControlIsTakenAndOpensNothing)
{
    app->rightPanel->Add(new Button, 0, "Height", 1);
    EXPECT_TRUE(app->ProcessSingleRequest(Text(RequestOpenFieldInput, "Height")));
    EXPECT_FALSE(Logged("Run OpenFieldInput 0 0 Height"));
}

TEST_F(RequestTest, ModuleRefreshRebuildsAndSelectsTheInfoTool)
{
    app->activeToolSet = 5;
    app->BuildMenuPanel();
    app->leftPanel->AddPanel(new Panel, 0, "CloudManagerPanel", 1, false, true, true);
    EXPECT_TRUE(app->ProcessSingleRequest(Int(RequestModuleUiRefresh, 0)));
    EXPECT_EQ(app->activeToolSet, 2);
    EXPECT_EQ(app->GetActiveTool(), 8);
    EXPECT_EQ(app->leftPanel->FindByName("CloudManagerPanel"), nullptr);
    EXPECT_NE(app->leftPanel->FindByName("MenuPanel"), nullptr);
    EXPECT_TRUE(app->rightPanel->flags & ControlFlag::Hidden);
}

TEST_F(RequestTest, FileSyncRefreshWaitsInTheQueueForItsPanel)
{
    if (!app->cloudManager)
        app->cloudManager = std::make_unique<CloudManager>(app.get(), app->map, nullptr);
    app->PostRequest(RequestRefreshFileSync, 0);
    // Past the limit of failed drains that other kinds have.
    for (int drain = 0; drain < 12; ++drain)
        app->DrainRequests();
    EXPECT_EQ(app->PendingRequests(), 1);
    auto* content = app->leftPanel->AddPanel(new Panel, 0, "FileSyncContentPanel", 1, false, true, true);
    app->DrainRequests();
    // The catalogues are listed on a worker, whose end asks for the rebuild.
    Workers::JoinAll();
    RunUiTasks();
    app->DrainRequests();
    EXPECT_EQ(app->PendingRequests(), 0);
    // Rebuilt by the cloud manager: its entry list, nothing to offer here.
    EXPECT_NE(content->FindByName("FileSyncEntryPanel"), nullptr);
}

TEST_F(RequestTest, DroppedFilesGoToTheOpenManager)
{
    // The project manager opens a dropped project itself; these files do
    // not exist, so it says so and touches nothing.
    struct Case {
        const char* openPanel; // in the menu side; null: none
        std::vector<std::string> paths;
        // For the layer manager the path it tried (the files are not there);
        // null: a message and nothing called.
        const char* called;
        const char* message;
    } cases[] = {
        {"ProjectsPanel", {"C:\\field\\Site.rvp"}, nullptr, "Project loading failed!"},
        {"LayerManagerPanel", {"C:\\field\\Site.rvp"}, "C:/field/Site.rvp", nullptr},
        {"ProjectsPanel", {"/a/one.rvp", "/a/two.rvp"}, nullptr, "Project loading failed!"},
        {"ProjectsPanel", {"/data/points.geojson"}, nullptr, "Layer is not loaded!"},
        {"ProjectsPanel", {}, nullptr, "Layer is not loaded!"},
        {nullptr, {"/a/one.rvp"}, nullptr, "Layer is not loaded!"},
        {"LayerManagerPanel", {std::string(4096, 'x'), "/a/b.shp"}, "/a/b.shp", nullptr},
    };
    for (const Case& c : cases) {
        ClosePopups(app.get());
        app->leftPanel->DeleteChildren();
        if (c.openPanel)
            app->leftPanel->AddPanel(new Panel, 0, c.openPanel, 1, false, true, true);
        log.lines.clear();
        Array<String> paths;
        for (const std::string& p : c.paths)
            paths.Add(String(p.c_str()));
        const int logged = GetLogEntries().GetCount();
        app->AddFromDragNDrop(paths);
        const std::string label = std::string(c.openPanel ? c.openPanel : "none") + " "
            + (c.paths.empty() ? "" : c.paths[0].substr(0, 40));
        if (c.called) {
            EXPECT_TRUE(log.lines.empty()) << label;
            EXPECT_EQ(LogCount("Layer cannot be loaded!", c.called), 1) << label;
            EXPECT_EQ(NewestLog().first, "Layer is not loaded!") << label;
        } else {
            EXPECT_TRUE(log.lines.empty()) << label;
            EXPECT_EQ(NewestLog().first, c.message) << label;
            EXPECT_EQ(GetLogEntries().GetCount(), logged + 1) << label;
        }
    }
}

TEST_F(RequestTest, SyncProgressMovesWhileBusyAndFinishes)
{
    const int before = GetLogEntries().GetCount();
    app->StartSyncProgress("loading project", 1, 77);
    EXPECT_TRUE(BusyFlagHeld());
    // Wait for the entry to move at least once (a sweep step is 100 ms).
    ProgressEntry* entry = nullptr;
    for (int i = 0; i < 400 && !entry; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> hold(GetLogLock());
        for (int j = before; j < GetLogEntries().GetCount(); ++j)
            if (auto* p = dynamic_cast<ProgressEntry*>(GetLogEntries()[j]); p && p->current.load() > 0)
                entry = p;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->icon, 38); // the project load's own icon, whatever the caller gave
    EXPECT_NE(entry->mode, 0); // the wrapping bar of a wait without a known end
    EXPECT_TRUE(app->mapDrawingSuppressed.load());
    ReleaseBusyFlag();
    app->JoinSyncWorkers(false);
    EXPECT_TRUE(entry->done.load());
    EXPECT_EQ(entry->current.load(), -20);
    EXPECT_FALSE(app->mapDrawingSuppressed.load());

    // A wait that ends at once still shows and finishes its entry.
    const int count = GetLogEntries().GetCount();
    app->StartSyncProgress("Cloud Syncing", 0, 77);
    ReleaseBusyFlag();
    app->JoinSyncWorkers(false);
    ASSERT_EQ(GetLogEntries().GetCount(), count + 1);
    auto* quick = dynamic_cast<ProgressEntry*>(GetLogEntries()[count]);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->icon, 77);
    EXPECT_TRUE(quick->done.load());
}

TEST_F(RequestTest, HostileTextsNeverCrashAnyKind)
{
    SettingsData::Get().app.desktopupdate.SetInt(1);
    SettingsData::Get().app.VerifyLoginStartUp.SetInt(1);
    const std::string longText(100000, '7');
    std::string longParts;
    for (int i = 0; i < 5000; ++i)
        longParts += "-99999999999999999999_";
    const char* const texts[] = {"", "_", "999999999999_-1", "__", "0x_0x", "\xC3", "\xFF\xFE_\x80\xBF",
        "-2147483648_2147483647", longText.c_str(), longParts.c_str()};
    for (int kind = -1; kind <= 17; ++kind) {
        for (const char* text : texts) {
            app->ProcessSingleRequest(Text(kind, text));
            ClosePopups(app.get());
        }
    }
    // Large numbers are clamped, not wrapped.
    int numbers[3];
    SplitRequestNumbers("999999999999_-1_-999999999999", numbers, 3);
    EXPECT_EQ(numbers[0], 2147483647);
    EXPECT_EQ(numbers[1], -1);
    EXPECT_EQ(numbers[2], -2147483647 - 1);
    SplitRequestNumbers("_", numbers, 3);
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[1], 0);
    EXPECT_EQ(numbers[2], 0);
}

} // namespace
