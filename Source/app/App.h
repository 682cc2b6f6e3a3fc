#pragma once

#include "app/AppGnssLink.h"
#include "app/Settings.h"
#include "app/AppTestPanels.h"
#include "gnss/Survey.h"
#include "managers/LayerManager.h"
#include "managers/ProjectManager.h"
#include "coords/Grid.h"
#include "coords/TranGrid.h"
#include "foundation/Core.h"
#include "foundation/Property.h"
#include "foundation/ShellContext.h"
#include "foundation/ShellCommands.h"
#include "gnss/Gnss.h"
#include "mapview/MapView.h"
#include "platform/SpeechVoice.h"
#include "ui/surface/ConfirmPanel.h"
#include "ui/surface/Surface.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class LayerVector;
class Map;
class CloudManager;
class Report;
class Forestry;
class Basal;
namespace Stock {
class Stock;
}
class Sampling;
class AreaDivide;
class Generalize;
class Buffer;

// The '_'-separated integers of a request text into out[0..count); a
// missing or non-numeric part reads 0, an out-of-range one is clamped.
void SplitRequestNumbers(const char* text, int* out, int count);

// One item of a tool set: its code, the set's default tool and the set.
struct ToolDefItem {
    int code = 0;
    int setDefaultTool = 0;
    int toolSet = 0;
};

// The application object: the root panel of the control tree and the
// implementation of Core. There is one, made before the program's entry runs
// (GetApp); tests make their own.
class App final : public Surface, public Core, public CoreHost {
public:
    // The two side panels and the centre panel. A size below 10 counts base
    // units, 10 and more percent of the window width.
    class UIMainPanel final : public Panel {
    public:
        ~UIMainPanel() override;
        bool Draw(Canvas* canvas) override;
        bool Drag(int x, int y, int dx, int dy) override;
        bool Release(int x, int y) override;
        bool Key(int code, int virtualKey, int extra) override;

        App* app = nullptr;
        // 0 no resize, 1 band at the left edge, 2 at the right edge.
        int dragEdge = 0;
    };

    // Tool sets, the tool bar and the shell's buttons (AppButtons.h,
    // AppToolBar.h, AppLayerSelectors.h).
    class MenuButton;
    class MenuTool;
    class ToolSetButton;
    class ToolButton;
    class CommandButton;
    class RasterStretchOptionButton;
    class ExtendedToolButton;
    class SelectToolButton;
    class AddStakeOutCoordPanel;
    class AddDrawCoordPanel;
    class MediaRefreshConfirmPanel;
    class ToolBarPanel;
    class SelectVectorLayerButton;
    class SelectDrawLayerButton;
    class SelectGisLayerButton;
    class SelectSurveyLayerButton;
    class SelectInfoLayerButton;
    class SelectInfoLayerButtonTable;

    // Asks whether the map is reloaded after files arrived.
    class ConfirmReloadMapPanel final : public ConfirmPanel {
    public:
        bool PressOk() override;
        App* app = nullptr;
    };

    // The satellite panel, the tree register and the CoGo averaging
    // confirmation (AppGnss.h).
    class SatSubPanel;
    class SatButton;
    class SatPanelConnectButton;
    class SatPanelSettingsButton;
    class ChcPppkButton;
    class TreeRegButton;
    class CogoAvgConfirmPanel;

    App();
    ~App() override;

    // Surface side.
    bool Layout() override;
    bool Press(int x, int y) override;
    bool ProcessSingleRequest(const AppRequest& request) override;
    // The file-synchronisation refresh waits for its panel to be shown.
    // The Current page is rebuilt once the job that changes the map is done.
    bool RequestWaits(const AppRequest& request) override
    {
        return request.kind == RequestRefreshFileSync || (request.kind == RequestBuildCurrentProjectPanel && BusyFlagHeld());
    }
    bool DrawSplashFrame(int start, int now);
    bool ApplySkin();
    bool LoadToolDef();
    // Tool definitions from and to "Ravolin.tooldef" in the data root.
    bool LoadToolDefFromFile();
    bool SaveToolDef();
    bool BuildToolSetPanel();
    bool BuildMenuPanel();
    bool BuildMainLayout(int width);
    bool Load(int flag);
    bool InitUiClasses();

    // One full redraw, or the build of the interface on the first one.
    bool RenderFrame(double scale);
    void BalanceSidePanels();
    void RefreshTreeRegisterButton();
    bool RedrawSatPanel();
    void ApplyAntennaEccentricity(Point* q);
    // Files dropped on the window: layers while the layer manager is open,
    // else the first project file while the project list is, else a warning.
    void AddFromDragNDrop(const Array<String>& paths);
    // Thread body of StartSyncProgress: a moving progress entry while the
    // hold of the busy flag named by ticket lasts, the map's drawing
    // suppressed meanwhile.
    void WaitingforSyncProcessing(const String& text, int flag, int icon, uint64_t ticket,
        std::shared_ptr<std::atomic<bool>> cancel = nullptr);
    bool StartSync(const char* text, int flag, int icon, std::shared_ptr<std::atomic<bool>> cancel);
    // Waits for the progress workers to end; they end early when stopping.
    void JoinSyncWorkers(bool stopping);
    // The request drain of a full redraw.
    void DrainRequests();
    // Body of the start-up worker: loads the last or the sample project,
    // whose path it leaves in path; false when it did not load.
    bool LoadProjectCloudAsync(String& path);
    // Its completion: the cloud step of a cloud project, then FinishStartup.
    void FinishStartupLoad(const String& path, bool loaded);
    // The requests and checks that follow the start-up load.
    void FinishStartup(bool network, bool loaded);
    bool UiBuilt() const { return firstChild != nullptr; }
    // Replaces the modules (tests record through their own); the App owns them.
    // The main map view's frame may not be drawn now.
    bool MapDrawBlocked() const;

    // Core.
    bool PostRequest(int kind, double value) override;
    bool PostRequest(int kind, int value) override;
    bool PostRequest(int kind, const char* text) override;
    int ExecToolCommand(int code, int flag, const char* text) override;
    // 125 and 137: the typed vertex of the draw tools and the typed stake-out
    // target, as popups over the window.
    int OpenCoordPanel(int code);
    bool ScheduleRedraw() override;
    bool ScheduleViewRedraw() override;
    bool ZoomTo(double xMin, double yMin, double xMax, double yMax, int flag) override;
    bool GnssToMap(const Point& wgs84, Point& map, int& geoid) override;
    int SetCloudProjectRights(const char* projectId, const char* text) override;
    bool ShowMenuPanel(int mode) override;
    bool ShowToolPanel(int mode, bool clear) override;
    Property* FindMapProperty(const char* name) override;
    double GetAntennaHeight() override;
    void SetRecordBuffer(const Record* record) override;
    bool SetTool(int tool) override;
    int GetActiveTool() override;
    int GetActiveToolSet() override;
    void SetTarget(double x, double y) override;
    bool Speak(const char* text, int level) override;
    bool StartSyncProgress(const char* text, int flag, int icon) override;
    String GetCloudUser() override;
    String GetWebApiUrl() override;
    void GetGnssPosition(Point& out) override;
    bool WaitWhileBusy() override;
    void SendCallStack() override;
    int GetSurveyState() override;

    // CoreHost.
    void RequestRedraw(int kind) override;
    void SendRedrawMessage() override;
    bool GetProjectFolder(String& out) override;
    bool SetClipboardText(const char* text) override;
    Platform::SpeechVoice* GetVoice() override;
    bool StartNtripClient() override;
    void MarkProjectFailed(const char* path) override;
    bool IsProjectFailed(const char* path) override;
    bool ReloadProject(int& changedRecords, int& changedLayers) override;
    bool StartStoppableProgress(const char* text, int icon, std::shared_ptr<std::atomic<bool>> cancel) override;
    bool OpenRecordReport(Layer* layer, int kind, bool withRecord) override;
    bool GetGnssSnapshot(GnssSnapshot& out) override;
    void HoldMapDrawing(bool hold) override { mapDrawingHeld = hold; }
    bool MapDrawBlocked(const MapView* view) override { return view == mainMapView && MapDrawBlocked(); }
    bool LocationSourceRunning() override;
    bool StartLocationSource(LocationSourceKind kind, int port) override;
    // Timer 103 in 10 ms, armed on the window's thread.
    void ArmPositionTimer() override;
    // The map view's save after an edit: the cloud-aware layer save, and
    // for a layer outside the cloud the project as before.
    bool SaveVectorLayer(LayerVector* layer) override { return SaveVectorLayerAndProject(layer); }
    // The survey's state is the main view's (AppSurvey.cpp).
    bool GetSurveyBase(Point& a, Point& b) override;
    void SetSurveyBase(const Point& a, const Point& b) override;
    Array<Point> GetSurveyPoints() override;
    bool SetSurveyPoints(const Array<Point>& points) override;
    bool DrawSurvey() override;
    bool RenderSurvey() override;
    void SetSurveyAzimuthMode(bool azimuth) override;
    bool GetSurveyGnssPosition(Point& out) override;
    Layer* GetDivideSelection(int& record) override;

    // Information, help, message and task panels, the software update and
    // the test panels (AppInfoPanels, AppUpdate, AppTestPanels).
    class SoftwareContent;
    class MessageContent;
    class UtcContent;
    class UnitTestButton;
    class InputTestButton;
    class GeneralTestButton;
    class TestRecordButton;
    class MapTabLoadButton;
    class MapTabSaveButton;
    class DxfSaveButton;
    class ShpDbfLoadButton;
    class DxfLoadButton;
    class MifMidLoadButton;
    class TextLoadButton;
    bool OpenSoftwarePanel();
    bool OpenMessagePanel();
    bool OpenProgressList();
    bool OpenEulaPanel();
    bool OpenHelpPanel();
    bool OpenFeatureList();
    bool OpenUnitTestPanel();
    bool OpenTestPanel();
    // Request 11: the software-update pop-up for a request text.
    bool OpenDesktopUpdater(const char* text);
    InputTestProperties inputTestProperties;
    // The receiver's position on the map, the survey measurement and the
    // satellite panel (AppGnss.cpp, AppConfirm.cpp). RefreshGnssPosition
    // answers whether the whole window is due for a redraw now.
    bool RefreshGnssPosition();
    void MeasureSurvey();
    bool OpenSatPanel();
    bool OpenCogoAvgConfirm();
    // Tool command 161: asks whether the media files of a project synchronised
    // with the cloud are refreshed.
    int OpenMediaRefresh();
    // Asks about a walk a crash cut short once the start-up's progress box
    // is gone: a question over it would leave the box standing.
    void OfferPendingSurvey();
    bool surveyOfferPending = false;

    // Finds a direct or deeper child panel by name.
    Panel* FindPanel(const char* panelName);
    MapView* GetMapView() { return mainMapView; }
    // The report module, made last of the managers; null before.
    Report* GetReport() { return report.get(); }

    // Members, in the order the object holds them.
    Map* map = nullptr;
    GNSS gnss;
    TranGrid geoid;
    int lastPressX = 0;
    int rasterStretch = 0;
    int activeToolSet = 2;
    int toolOfSet[10] = {};
    Array<ToolDefItem> toolDefs;
    int satPanelTime = 0;
    Property PropFind;
    Property PropScale;
    UIMainPanel* leftPanel = nullptr;
    UIMainPanel* centrePanel = nullptr;
    UIMainPanel* rightPanel = nullptr;
    ToolBarPanel* toolBar = nullptr;
    MapView* mainMapView = nullptr;
    // The map, the main view and the side panels, handed to the editing,
    // selection and layer manager libraries when the window is laid out.
    ShellContext shell;
    // What the map view reads of the receiver.
    GnssMotion motion;
    // The GNSS position before the antenna eccentricity was applied.
    Point positionBeforeEccentricity;

    // Process-wide state of the window and the start-up.
    std::atomic<bool> mapDrawingSuppressed {false};
    // Held by the stock module's panel; nothing else clears it.
    std::atomic<bool> mapDrawingHeld {false};
    // Set while a project load or reload runs; saves wait for it.
    std::atomic<bool> projectLoading {false};
    // The project path whose load failed; it is never saved over.
    String failedProjectPath;
    String commandLineProject;
    int lastFullFrame = 0;
    int lastCallStackSend = -100000;
    bool callStackSent = false;
    double lastFileSyncRedraw = 0;
    // Milliseconds of a steady clock; tests replace it.
    std::function<int()> clock;
    // How long WaitWhileBusy sleeps per step; tests shorten it.
    int busyWaitStepMs = 100;
    std::unique_ptr<Platform::SpeechVoice> voice;
    // The settings panels, what they change in the program, and the editors
    // of other parts that they open.
    std::unique_ptr<SettingsActions> settingsActions;
    std::unique_ptr<Settings> settingsUi;
    std::unique_ptr<Report> report;
    std::unique_ptr<LayerManager> layerManager;
    std::unique_ptr<ProjectManager> projectManager;
    // The cloud manager, made with the managers; null before.
    std::unique_ptr<CloudManager> cloudManager;
    // The timber-stock module: made by the menu's "Logvard" on first use and
    // kept for the rest of the run (AppStock.cpp).
    std::unique_ptr<Stock::Stock> stock;
    bool OpenStock(Panel* panel);
    // The forestry module: made first by InitUiClasses with the main map,
    // opened by the menu's "Forestry" (AppForestry.cpp).
    std::unique_ptr<Forestry> forestry;
    bool OpenForestry(Panel* panel);
    // The basal area module: made right after the forestry module and
    // linked to it; while its measurement is open the main map waits.
    std::unique_ptr<Basal> basal;

    // The input threads' host and the layers' location-source starter.
    AppGnssLink gnssLink {*this};

    // The coordinate-geometry tool and its panels (AppSurvey.cpp).
    std::unique_ptr<Survey> survey;
    // Makes the survey and installs the editing host of the map view.
    void CreateSurvey();
    void ReleaseSurvey();
    // Command 139: the point survey panel in the side panel.
    int OpenPointSurveyPanel();
    // Command 160: shows or hides the GNSS status strip over the map; 0
    // when the layout has no strip.
    int ToggleGnssStatus();
    // Command 109: the info layer's table in the side panel, under its
    // layer selector (AppInfoTable.cpp).
    int OpenInfoTablePanel();
    // The save after an edit: the layer, then the project.
    bool SaveVectorLayerAndProject(LayerVector* layer);
    // The sampling and area-division tools, made with the managers; their
    // panels open under their save/cancel headers (AppAnalysis.cpp).
    std::unique_ptr<Sampling> sampling;
    std::unique_ptr<AreaDivide> areaDivide;
    bool OpenSampling(LayerVector* layer);
    bool OpenAreaDivide(LayerVector* layer);
    // The generalisation and buffer of the picked feature, made between the
    // sampling and the area division.
    std::unique_ptr<Generalize> generalize;
    std::unique_ptr<Buffer> buffer;
    bool OpenGeneralize(LayerVector* layer);
    bool OpenBuffer(LayerVector* layer);
    // Command 140: the points-to-line panel in the side panel.
    int OpenPointToLine(int flag);
    // Set while the receiver records for post-processing; the satellite
    // panel's PPK button shows and toggles it.
    std::atomic<bool> ppkRecording {false};

private:
    Panel* NewSidePanelContent(UIMainPanel* panel);
    bool SaveProjectCommand(bool withMessages, int a);
    // The shell commands, each registered beside the work it does; the App
    // takes back at its end the numbers it took.
    void OwnShellCommand(int number, ShellCommandHandler handler);
    void RegisterProjectCommands();
    void RegisterMenuCommands();
    void RegisterToolBarCommands();
    void RegisterAnalysisCommands();
    void RegisterGnssCommands();
    void RegisterSurveyCommands();
    void RegisterInfoCommands();
    void RegisterMapViewCommands();
    bool RefreshModuleUi();
    bool ApplyFilters(const char* layerName);

    bool ownsSurveyCommand = false;
    bool ownsStatusCommand = false;
    bool ownsLayerCommand = false;
    bool ownsTableCommand = false;
    bool ownsCalculatorCommand = false;
    bool ownsEditingCommands = false;
    bool ownsInfoCommands = false;
    bool ownsExportCommands = false;
    bool ownsSelectionCommands = false;
    bool ownsRasterSelectionCommands = false;
    bool ownsPointToLineCommand = false;
    bool ownsMediaRefreshCommand = false;
    bool ownsCoordCommands = false;
    std::vector<int> ownedShellCommands;
    struct SyncWorker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex syncWorkersLock;
    std::vector<SyncWorker> syncWorkers;
    std::atomic<bool> syncStopping {false};
    // The busy hold whose wait suppressed the map: only that wait lifts it,
    // not one ending after the next job's wait took over.
    std::mutex suppressionLock;
    uint64_t suppressionTicket = 0;
};

// The one application object of the program.
App& GetApp();

// Milliseconds of the process's steady clock.
int ProcessClockMs();
