// The receiver's position in the App (timer 103), the satellite panel, the
// tree-register button and the CoGo averaging confirmation.
#include "app/AppGnss.h"

#include "app/AppFixture.h"
#include "app/AppToolBar.h"
#include "features/GnssSnapshot.h"
#include "features/Table.h"
#include "foundation/AppGlobals.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/LogWriter.h"
#include "gnss/GnssStatusPanel.h"
#include "gnss/SatView.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/VectorLog.h"
#include "mapview/MapTool.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/ShapeOf.h"
#include "support/SystemTestTools.h"
#include "ui/controls/UiState.h"

#include "foundation/File.h"

#include "tools/TreeRegister.h"
#include "layers/LayerGroup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <string>

namespace {

class AppGnssTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsData& s = SettingsData::Get();
        savedZoom = s.map.SmartGnssZoom.GetInt();
        savedLog = s.map.GnssLog.GetInt();
        savedSource = s.extDevices.locationSourceEnum.GetInt();
        s.map.SmartGnssZoom.SetInt(1);
        s.map.GnssLog.SetInt(0);
        savedProject = CurrentProjectPath();
        map = new Map;
        app = std::make_unique<App>();
        app->map = map;
        commands = std::make_unique<RecordingCommands>(log);
        app->Resize(1340, 860, nullptr, 0.2);
        ASSERT_TRUE(app->BuildMainLayout(1340));
        app->clock = [this] { return now; };
        app->mainMapView->SetClock([this] { return now; });
        view = app->mainMapView;
    }
    void TearDown() override
    {
        app.reset();
        delete map;
        FocusControl() = nullptr;
        ClearEditLayers();
        ReleaseBusyFlag();
        SettingsData& s = SettingsData::Get();
        s.map.SmartGnssZoom.SetInt(savedZoom);
        s.map.GnssLog.SetInt(savedLog);
        s.extDevices.locationSourceEnum.SetInt(savedSource);
        CurrentProjectPath() = savedProject;
    }
    // The receiver reports this fix; the next refresh takes it.
    void Fix(double lon, double lat, int quality = 1)
    {
        std::lock_guard<std::recursive_mutex> hold(app->gnss.lock);
        app->gnss.position = Point {lon, lat, 100};
        app->gnss.fixQuality = quality;
        app->gnss.utcTime = 101500;
        app->gnss.pdop = 1.2;
    }
    // One refresh; followed tells whether it reached the follow step.
    bool Refresh(bool& followed)
    {
        view->SetFollowed(false);
        bool redraw = app->RefreshGnssPosition();
        followed = view->Followed();
        return redraw;
    }

    RecordingCommands::Log log;

    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
    Map* map = nullptr;
    MapView* view = nullptr;
    int now = 100000;
    int savedZoom = 0, savedLog = 0, savedSource = 0;
    String savedProject;
};

} // namespace

TEST(AppGnss, FixChangesAreAnnouncedByTheTable)
{
    struct Case {
        int previous, quality;
        const char* text;
        int level;
    } cases[] = {
        {0, 1, "GNSS ready", 2},
        {1, 4, "RTK ready", 2},
        {4, 5, "RTK float", 2},
        {5, 4, "RTK fixed", 2},
        {4, 1, "RTK lost", 1},
        {1, 0, "GNSS lost", 1},
        {4, 0, "GNSS lost", 1}, // not "RTK lost"
        {0, 4, "GNSS ready", 2},
        {1, 2, nullptr, 0},
        {4, 4, nullptr, 0},
        {0, 0, nullptr, 0},
        {2, 5, "RTK ready", 2},
        {5, 2, "RTK lost", 1},
    };
    for (const Case& c : cases) {
        int level = 0;
        const char* text = GnssAnnouncement(c.previous, c.quality, level);
        EXPECT_STREQ(text, c.text) << c.previous << " -> " << c.quality;
        if (c.text) {
            EXPECT_EQ(level, c.level) << c.text;
        }
    }
}

TEST_F(AppGnssTest, RefreshMovesTheViewAndFollowsOnlyAChangedPosition)
{
    EXPECT_FALSE(app->RefreshGnssPosition()); // no position: only the panel test
    EXPECT_EQ(view->GetGnssPosition().east, 0);

    LayerVector survey;
    SetSurveyLayer(&survey);
    struct Step {
        double lon, lat;
        bool followed;
    } steps[] = {
        {19.5, 47.25, true},
        {19.5, 47.25, false}, // unchanged
        {19.5, 47.26, true}, // latitude alone changed
        {19.6, 47.26, true},
    };
    for (const Step& s : steps) {
        Fix(s.lon, s.lat);
        bool followed = false;
        Refresh(followed);
        EXPECT_EQ(followed, s.followed) << s.lon << " " << s.lat;
        EXPECT_DOUBLE_EQ(view->GetGnssPosition().east, s.lon);
        EXPECT_DOUBLE_EQ(view->GetGnssPosition().north, s.lat);
        EXPECT_DOUBLE_EQ(survey.measurePosition.y, s.lat);
    }
    EXPECT_DOUBLE_EQ(view->GetLastGnssPosition().north, 47.26);
    EXPECT_DOUBLE_EQ(view->GetLastGnssPosition().east, 19.5);

    // A source that stopped left the state reset: the marker goes with it.
    app->gnss.Reset();
    EXPECT_FALSE(app->RefreshGnssPosition());
    EXPECT_EQ(view->GetGnssPosition().east, 0);
    EXPECT_EQ(view->GetGnssPosition().north, 0);
    EXPECT_EQ(view->GetLastGnssPosition().north, 0);
    SetSurveyLayer(nullptr);
}

TEST_F(AppGnssTest, BusyModalAndThrottleHoldTheRedraw)
{
    // Busy: nothing happens, not even the quality's bookkeeping.
    TakeBusyFlag();
    Fix(19.5, 47.25, 4);
    EXPECT_FALSE(app->RefreshGnssPosition());
    EXPECT_EQ(app->gnss.previousFixQuality, 0);
    EXPECT_EQ(view->GetGnssPosition().east, 0);
    ReleaseBusyFlag();

    // A render of 40 ms: the next full frame may come 200 ms after the last.
    view->SetLastRenderMs(40);
    app->lastFullFrame = 0;
    bool followed = false;
    EXPECT_TRUE(Refresh(followed));
    EXPECT_EQ(app->gnss.previousFixQuality, 4);
    EXPECT_EQ(app->lastFullFrame, now);
    now += 10;
    Fix(19.5, 47.3);
    EXPECT_FALSE(Refresh(followed));
    EXPECT_TRUE(followed);
    now += 200;
    Fix(19.5, 47.4);
    EXPECT_TRUE(Refresh(followed));

    // A modal pop-up keeps the view where it is.
    Panel popup;
    popup.flags |= ControlFlag::Popup;
    FocusControl() = &popup;
    now += 1000;
    Fix(19.5, 47.5);
    EXPECT_FALSE(Refresh(followed));
    EXPECT_FALSE(followed);
    EXPECT_DOUBLE_EQ(view->GetGnssPosition().north, 47.5);
    popup.flags |= ControlFlag::NonModal;
    Fix(19.5, 47.6);
    EXPECT_TRUE(Refresh(followed));
    EXPECT_TRUE(followed);
    FocusControl() = nullptr;
}

TEST_F(AppGnssTest, LineStakeoutSnapsTheTargetOntoTheLine)
{
    app->SetTool(ToolStakeoutLine);
    ASSERT_EQ(view->ActiveTool(), ToolStakeoutLine);
    view->SetEditGeometry(ShapeOf(GeometryLine, { { 10, 40, 0 }, { 30, 40, 0 } }));
    struct Case {
        double lon, lat;
        double east, north;
    } cases[] = {
        {20, 41, 20, 40}, // beside the middle: the foot of the perpendicular
        {35, 42, 30, 40}, // beyond an end: the end vertex
        {5, 39, 10, 40},
        {10, 45, 10, 40}, // above a vertex: the vertex
    };
    for (const Case& c : cases) {
        Fix(c.lon, c.lat);
        bool followed = false;
        Refresh(followed);
        EXPECT_DOUBLE_EQ(view->Stakeout().target.east, c.east) << c.lon;
        EXPECT_DOUBLE_EQ(view->Stakeout().target.north, c.north) << c.lon;
        EXPECT_DOUBLE_EQ(view->Stakeout().target.height, 100);
        EXPECT_DOUBLE_EQ(view->Stakeout().pending.east, c.east);
        EXPECT_DOUBLE_EQ(view->Stakeout().pending.north, c.north);
    }
    // Without a line the target stays.
    view->ClearEditGeometry();
    Fix(50, 50);
    bool followed = false;
    Refresh(followed);
    EXPECT_DOUBLE_EQ(view->Stakeout().target.east, 10);
}

TEST_F(AppGnssTest, PositionLogsTakeMovesOnlyWhileTheSettingIsOn)
{
    TestSupport::TempDir dir;
    const std::string project = dir.Write("job.rvp", "Begin Project\r\nEnd Project\r\n");
    CurrentProjectPath().Set(project.c_str());
    map->Parlagfu.SetText("track");
    auto logLayer = [&]() -> VectorLog* {
        for (int i = 0; i < map->GetCount(); ++i)
            if (auto* found = dynamic_cast<VectorLog*>(map->GetAt(i)))
                return found;
        return nullptr;
    };
    bool followed = false;
    Fix(19.5, 47.25);
    Refresh(followed);
    EXPECT_EQ(logLayer(), nullptr); // off: neither log
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "track.log"));

    SettingsData::Get().map.GnssLog.SetInt(1);
    Fix(19.5, 47.26);
    Refresh(followed);
    Fix(19.5, 47.26); // unchanged: not logged again
    Refresh(followed);
    Fix(19.51, 47.26);
    Refresh(followed);
    VectorLog* layer = logLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->table.GetRecordCount(), 2);
    const std::string text = TestSupport::ReadAll(dir.Path() + "track.log");
    int lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    EXPECT_EQ(lines, 3); // the header and two positions
}

TEST_F(AppGnssTest, SatPanelOpensOnceThenToggles)
{
    EXPECT_TRUE(app->Invoke(14, 0, 0, nullptr));
    Control* panel = app->leftPanel->FindByName("SatPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(dynamic_cast<SatView*>(app->leftPanel->FindByName("SatView")), nullptr);
    EXPECT_NE(app->leftPanel->FindByName("SatPanelButtons"), nullptr);
    const bool hidden = app->leftPanel->flags & ControlFlag::Hidden;
    EXPECT_TRUE(app->OpenSatPanel());
    EXPECT_NE(bool(app->leftPanel->flags & ControlFlag::Hidden), hidden);
    EXPECT_EQ(app->leftPanel->FindByName("SatPanel"), panel); // not built again
    EXPECT_TRUE(app->OpenSatPanel());
    EXPECT_EQ(bool(app->leftPanel->flags & ControlFlag::Hidden), hidden);

    // The satellite panel is now due for its periodic redraw.
    now += 1000;
    EXPECT_TRUE(app->RedrawSatPanel());

    // The sky view keeps 9 units in a window too low for it.
    auto* sub = dynamic_cast<App::SatSubPanel*>(app->leftPanel->FindByName("SatSubPanel"));
    ASSERT_NE(sub, nullptr);
    Control* sky = sub->FindByName("SatView");
    sub->Layout();
    EXPECT_EQ(sky->sizeSpec, 100);
    app->height = app->canvas.baseSize * 8;
    sub->Layout();
    EXPECT_EQ(sky->sizeSpec, 9);
    EXPECT_EQ(sub->noScrolling, 0);
}

TEST_F(AppGnssTest, SatPanelButtonsConnectAndOpenTheSettings)
{
    ASSERT_TRUE(app->OpenSatPanel());
    auto* buttons = dynamic_cast<Panel*>(app->leftPanel->FindByName("SatPanelButtons"));
    ASSERT_NE(buttons, nullptr);
    auto* connect = dynamic_cast<App::SatPanelConnectButton*>(buttons->firstChild);
    ASSERT_NE(connect, nullptr);
    auto* ntrip = dynamic_cast<NtripConnectButton*>(connect->next);
    ASSERT_NE(ntrip, nullptr);
    auto* settings = dynamic_cast<App::SatPanelSettingsButton*>(ntrip->next);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(connect->sizeSpec, 33);
    EXPECT_EQ(ntrip->sizeSpec, 34);

    app->gnss.connected = true;
    connect->Draw(nullptr);
    EXPECT_STREQ(connect->name.GetText(), "Disconnect");
    app->gnss.connected = false;
    connect->Draw(nullptr);
    EXPECT_STREQ(connect->name.GetText(), "Connect");

    SettingsData::Get().extDevices.locationSourceEnum.SetInt(0);
    log.lines.clear();
    EXPECT_TRUE(connect->Click(0, 0));
    settings->Click(0, 0);
    EXPECT_TRUE(log.lines.empty()); // both go to the App's own settings
}

TEST_F(AppGnssTest, ThePpkButtonShowsForTheChcSourceOnlyAndToggles)
{
    // The button renames itself as it draws: found by its kind.
    auto find = [&]() -> App::ChcPppkButton* {
        auto* row = dynamic_cast<Panel*>(app->leftPanel->FindByName("SatPanelButtons"));
        for (Control* c = row ? row->firstChild : nullptr; c; c = c->next)
            if (auto* b = dynamic_cast<App::ChcPppkButton*>(c))
                return b;
        return nullptr;
    };
    for (int source : {0, 1, 8}) {
        SettingsData::Get().extDevices.locationSourceEnum.SetInt(source);
        app->leftPanel->DeleteChildren();
        ASSERT_TRUE(app->OpenSatPanel());
        EXPECT_EQ(find() != nullptr, source == 8) << source;
    }
    App::ChcPppkButton* ppk = find();
    ASSERT_NE(ppk, nullptr);
    ppk->Draw(nullptr);
    EXPECT_STREQ(ppk->name.GetText(), "PPK start");
    EXPECT_EQ(ppk->id, 33);
    // Four in the row: each takes a quarter, so none is scrolled away.
    for (Control* c = ppk->parent ? static_cast<Panel*>(ppk->parent)->firstChild : nullptr; c; c = c->next)
        EXPECT_EQ(c->sizeSpec, 25);
    EXPECT_TRUE(ppk->Click(0, 0));
    EXPECT_TRUE(app->ppkRecording.load());
    EXPECT_STREQ(ppk->name.GetText(), "PPK stop");
    EXPECT_EQ(ppk->id, 34);
    EXPECT_TRUE(ppk->Click(0, 0));
    EXPECT_FALSE(app->ppkRecording.load());
    EXPECT_STREQ(ppk->name.GetText(), "PPK start");
}

TEST_F(AppGnssTest, LayoutHasTheStatusStripAndTheTreeRegisterButton)
{
    auto* strip = dynamic_cast<GnssStatusPanel*>(app->FindPanel("GnssStatusPanel"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->flags & ControlFlag::Hidden);
    int kinds = 0;
    for (Control* c = strip->firstChild; c; c = c->next) {
        auto* content = dynamic_cast<GnssStatusContent*>(c);
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->view, app->mainMapView);
        EXPECT_EQ(content->sizeSpec, content->kind == 0 ? 100 : 2);
        kinds = kinds * 10 + content->kind;
    }
    EXPECT_EQ(kinds, 1234560);

    App::TreeRegButton* tree = nullptr;
    std::function<void(Control*)> find = [&](Control* c) {
        if (auto* t = dynamic_cast<App::TreeRegButton*>(c))
            tree = t;
        if (auto* p = dynamic_cast<Panel*>(c))
            for (Control* k = p->firstChild; k; k = k->next)
                find(k);
    };
    find(app.get());
    ASSERT_NE(tree, nullptr);
    // Without the utility group "Közmű" the register cannot be built and the
    // right side panel is left alone.
    EXPECT_FALSE(tree->Click(0, 0));
    EXPECT_EQ(app->rightPanel->FindByName("TreeRegisterPanel"), nullptr);

    auto* utilities = new LayerGroup;
    utilities->Name.SetText("Közmű");
    ASSERT_TRUE(app->map->Append(utilities));
    EXPECT_TRUE(tree->Click(0, 0));
    EXPECT_FALSE(app->rightPanel->flags & ControlFlag::Hidden);
    Control* opened = app->rightPanel->FindByName("TreeRegisterPanel");
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(dynamic_cast<TreeRegister*>(opened), nullptr);
    EXPECT_EQ(opened->sizeSpec, 100);
    EXPECT_NE(opened->FindByName("TabPanel"), nullptr);

    // A second press replaces the panel with a new register.
    EXPECT_TRUE(tree->Click(0, 0));
    EXPECT_NE(app->rightPanel->FindByName("TreeRegisterPanel"), nullptr);
    app->map->Delete(utilities);
    EXPECT_FALSE(tree->Click(0, 0));
}

TEST_F(AppGnssTest, TheStatusCommandShowsAndHidesTheStripOverTheMap)
{
    auto* strip = dynamic_cast<GnssStatusPanel*>(app->FindPanel("GnssStatusPanel"));
    ASSERT_NE(strip, nullptr);
    const int fullHeight = view->height;
    ASSERT_GT(fullHeight, 0);
    // Through the registry, as the tool bar's "Status" button runs it.
    EXPECT_EQ(app->ExecToolCommand(160, 0, nullptr), 1);
    EXPECT_FALSE(strip->flags & ControlFlag::Hidden);
    EXPECT_GT(strip->height, 0);
    EXPECT_EQ(view->height + strip->height, fullHeight);
    EXPECT_EQ(app->ExecToolCommand(160, 1, nullptr), 1); // a long press alike
    EXPECT_TRUE(strip->flags & ControlFlag::Hidden);
    EXPECT_EQ(view->height, fullHeight);

    // A layout without the strip answers 0 and changes nothing.
    strip->Destroy(false, true);
    EXPECT_EQ(app->ExecToolCommand(160, 0, nullptr), 0);
    EXPECT_EQ(view->height, fullHeight);
}

TEST_F(AppGnssTest, CogoAverageIsStoredOrResetAndAFailedSaveReported)
{
    TestSupport::TempDir dir;
    auto* layer = new VectorShpDbf;
    layer->geomType = GeometryPoint;
    layer->Coordinates3d.SetInt(0);
    layer->Name.SetText("cogo");
    layer->table.AddField("Note", ValueString, 8, 0, 0, nullptr, false);
    const std::string shp = dir.Path() + "cogo.shp";
    layer->Source.SetText(shp.c_str());
    map->projection.grid.projectionType = 100;
    ASSERT_TRUE(map->Insert(layer, 0));
    SetCogoLayer(layer);

    auto arm = [&](double x, double y) {
        Array<Point> taken;
        taken.Add(Point { x, y, 5 });
        view->SetAverage(Point { x, y, 5 }, taken, ShapeOf(GeometryArea, { { x - 1, y - 1, 0 } }));
    };

    // The confirmation opens with the average in its text.
    arm(19.123456789, 47.5);
    EXPECT_TRUE(app->Invoke(18, 0, 0, nullptr));
    App::CogoAvgConfirmPanel* asked = nullptr;
    for (Control* c = app->firstChild; c; c = c->next)
        if (auto* p = dynamic_cast<App::CogoAvgConfirmPanel*>(c))
            asked = p;
    ASSERT_NE(asked, nullptr);
    EXPECT_STREQ(asked->text.GetText(), "19.12345679 - 47.50000000");
    EXPECT_STREQ(asked->title.GetText(), "Save average point?");

    App::CogoAvgConfirmPanel confirm(view);
    EXPECT_TRUE(confirm.PressOk());
    EXPECT_EQ(layer->table.GetRecordCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(shp));
    EXPECT_EQ(view->Drawing().averagePoint.x, 0);
    EXPECT_EQ(view->Drawing().cogoPoints.GetCount(), 0);
    EXPECT_EQ(view->Drawing().averageGeometry.type, GeometryPoint);
    EXPECT_EQ(view->Drawing().averageGeometry.parts.GetCount(), 0);

    // A failed save: reported, the record kept, the average kept.
    arm(19.25, 47.75);
    const int logged = GetLogEntries().GetCount();
    // A full disk: the first write of the save fails.
    File::FailNth(File::FaultWrite, 1);
    EXPECT_TRUE(confirm.PressOk());
    File::ClearFaults();
    EXPECT_EQ(layer->table.GetRecordCount(), 2);
    EXPECT_GT(GetLogEntries().GetCount(), logged);
    EXPECT_EQ(NewestLog().first, "Not enough memory!");
    EXPECT_DOUBLE_EQ(view->Drawing().averagePoint.x, 19.25);
    EXPECT_EQ(view->Drawing().cogoPoints.GetCount(), 1);

    // Cancel resets; a NaN average or no CoGo layer stores nothing.
    EXPECT_TRUE(confirm.PressCancel());
    EXPECT_EQ(view->Drawing().averagePoint.x, 0);
    EXPECT_EQ(view->Drawing().cogoPoints.GetCount(), 0);
    view->SetAverage(Point { std::nan(""), 1, 0 }, view->Drawing().cogoPoints, view->Drawing().averageGeometry);
    EXPECT_FALSE(confirm.PressOk());
    SetCogoLayer(nullptr);
    arm(19, 47);
    EXPECT_FALSE(confirm.PressOk());
    EXPECT_EQ(layer->table.GetRecordCount(), 2);

    // A line layer asks for two vertices and keeps the area.
    layer->geomType = GeometryLine;
    SetCogoLayer(layer);
    EXPECT_FALSE(confirm.PressOk());
    EXPECT_EQ(NewestLog().first, "Not enough vertices!");
    EXPECT_EQ(view->Drawing().cogoPoints.GetCount(), 1);
    layer->geomType = GeometryPoint;
}

TEST_F(AppGnssTest, AMeasurementWithoutPositionStartsTheReplayThroughTheApp)
{
    TestSupport::TempDir dir;
    // "$GPGGA,...*hh": checksummed, as the reader wants them.
    auto nmea = [](const std::string& body) {
        unsigned sum = 0;
        for (char ch : body)
            sum ^= uint8_t(ch);
        char tail[8];
        std::snprintf(tail, sizeof tail, "*%02X", sum);
        return "$" + body + tail + "\r\n";
    };
    dir.Write("rvNmeaLog.txt", nmea("GPGGA,123520,4700.000,N,01900.000,E,1,12,0.7,100.0,M,40.0,M,,"));
    const String savedRoot = DataRoot();
    SetDataRoot(dir.Path().c_str());
    SettingsData& s = SettingsData::Get();
    const int savedPort = s.comPort.input.COMport.GetInt();
    s.extDevices.locationSourceEnum.SetInt(1);
    s.comPort.input.COMport.SetInt(16);

    // The measurement reaches the App as the core.
    SetCore(app.get(), app.get());
    struct Uninstall {
        ~Uninstall() { SetCore(nullptr, nullptr); }
    } uninstall;
    LayerVector survey;
    SetSurveyLayer(&survey);
    GnssSnapshot none;
    EXPECT_TRUE(LayerVector::Measure(&none));
    EXPECT_TRUE(app->gnss.connected.load());
    bool arrived = false;
    for (int i = 0; i < 800 && !arrived; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::recursive_mutex> hold(app->gnss.lock);
        arrived = app->gnss.position.y != 0;
    }
    EXPECT_TRUE(arrived);
    bool followed = false;
    Refresh(followed);
    EXPECT_DOUBLE_EQ(view->GetGnssPosition().north, 47.0);
    EXPECT_DOUBLE_EQ(view->GetGnssPosition().east, 19.0);
    // While it runs, a further measurement starts nothing new.
    const uint32_t connection = app->gnss.CurrentConnection();
    EXPECT_TRUE(LayerVector::Measure(&none));
    EXPECT_EQ(app->gnss.CurrentConnection(), connection);

    // Disconnecting ends the thread before the state goes away.
    EXPECT_TRUE(app->gnssLink.Toggle(1));
    EXPECT_FALSE(app->gnss.connected.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    SetSurveyLayer(nullptr);
    s.comPort.input.COMport.SetInt(savedPort);
    SetDataRoot(savedRoot);
}

TEST_F(AppGnssTest, TheSatellitePanelDrawsTheReplayedSky)
{
    // The distinct colours of the left side panel's pixels.
    auto colours = [&] {
        std::set<uint32_t> seen;
        const Control& left = *app->leftPanel;
        for (int y = left.y; y < left.y + left.height && y < app->canvas.height; y += 2)
            for (int x = left.x; x < left.x + left.width && x < app->canvas.width; x += 2)
                seen.insert(app->canvas.RowPixels(y)[x]);
        return seen.size();
    };
    const int savedVisible = WindowVisible();
    WindowVisible() = 1;
    {
        std::lock_guard<std::recursive_mutex> hold(app->gnss.lock);
        app->gnss.satellitesInView = 3;
        app->gnss.satellites[0] = {5, 60, 45, 40, ConstellationGps};
        app->gnss.satellites[1] = {70, 30, 200, 35, ConstellationGlonass};
        app->gnss.satellites[2] = {12, 10, 300, 20, ConstellationGalileo};
    }
    Fix(19.5, 47.25, 4);
    bool followed = false;
    Refresh(followed);
    app->leftPanel->DeleteChildren();
    app->ShowMenuPanel(0);
    app->Layout();
    app->leftPanel->Draw(nullptr);
    const size_t empty = colours();
    ASSERT_TRUE(app->OpenSatPanel());
    app->Layout();
    ASSERT_TRUE(app->leftPanel->Draw(nullptr));
    const size_t shown = colours();
    EXPECT_GT(shown, empty + 10) << empty << " -> " << shown;
    WindowVisible() = savedVisible;
}

TEST_F(AppGnssTest, ToolBarSatelliteButtonOpensThePanel)
{
    app->toolDefs.Add(ToolDefItem {158, 27, 3}); // the Survey set's satellite command
    ASSERT_TRUE(app->toolBar->Build(3));
    Control* button = app->toolBar->FindByValue(158);
    ASSERT_NE(dynamic_cast<App::SatButton*>(button), nullptr);
    // It shows what it opens: the satellite icon and a label.
    EXPECT_EQ(dynamic_cast<Button*>(button)->id, 15);
    EXPECT_STREQ(button->name.GetText(), "Sats");
    EXPECT_EQ(app->leftPanel->FindByName("SatPanel"), nullptr);
    // With the menu hidden the side panel is shown and given its room.
    app->ShowMenuPanel(1);
    ASSERT_TRUE(app->leftPanel->flags & ControlFlag::Hidden);
    EXPECT_TRUE(button->Click(1, 1));
    Control* sky = app->leftPanel->FindByName("SatView");
    ASSERT_NE(dynamic_cast<SatView*>(sky), nullptr);
    EXPECT_FALSE(app->leftPanel->flags & ControlFlag::Hidden);
    EXPECT_GT(app->leftPanel->width, 0);
    EXPECT_GT(sky->width, 0);
}
