// The shell's buttons: menu, tool sets, tools, commands, the raster stretch
// option, selection tools, the coordinate entries and the media refresh.
#include "app/AppButtons.h"
#include "app/AppToolFixture.h"
#include "mapview/MapTool.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/HttpClient.h"
#include "foundation/Workers.h"
#include "forestry/Forestry.h"
#include "stock/Stock.h"
#include "ui/controls/Panel.h"
#include "foundation/UiTasks.h"
#include "support/NewestLog.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

bool Offline() { return false; }

// A raster layer with the two stretch properties chained behind the
// common ones, as the raster layers keep them.
class FakeRaster final : public Layer {
public:
    explicit FakeRaster(int autoStretch)
    {
        type = TypeRasterTif;
        AutoStretch.DefineInt(4, autoStretch, "AutoStretch", "", "", &StretchMode);
        StretchMode.DefineInt(4, 9, "StretchMode", "", "", nullptr);
        Locked.next = &AutoStretch;
    }
    Property AutoStretch;
    Property StretchMode;
};

class ButtonsTest : public ToolFixture {
protected:
    template <class T>
    T* Item(int code)
    {
        return dynamic_cast<T*>(bar->FindByValue(code));
    }
    void ChooseSet(int set, int tool)
    {
        app->activeToolSet = set;
        app->SetTool(tool);
        ASSERT_TRUE(bar->Build(set));
        bar->Refresh(true);
        app->Layout();
    }
    void Geographic(bool on) { map.projection.grid.projectionType = on ? 100 : 0; }
};

TEST_F(ButtonsTest, MenuEntriesOpenTheirModules)
{
    ASSERT_TRUE(app->InitUiClasses());
    struct Case {
        int icon;
        const char* line; // null: nothing reaches the modules
    } cases[] = {
        {0, nullptr}, // the test, help and software panels are the App's own
        {19, nullptr}, // the settings are the App's own
        {38, nullptr}, // the layer manager is the shell's own
        {41, nullptr}, // the project manager is the shell's own
        {44, nullptr},
        {45, nullptr},
        {77, nullptr}, // the cloud library's manager
        {116, nullptr}, // the forestry module is the shell's own
        {5, nullptr},
    };
    for (const Case& c : cases) {
        App::MenuButton button(app.get(), 1);
        button.id = c.icon;
        log.lines.clear();
        EXPECT_TRUE(button.Click(0, 0)) << c.icon;
        EXPECT_EQ(Lines(), c.line ? std::string(c.line) + " 0 0\n" : "") << c.icon;
    }
    // The forestry menu opened the parcel list over the root panel.
    ASSERT_NE(app->forestry, nullptr);
    ASSERT_NE(app->forestry->ParcelList(), nullptr);
    EXPECT_EQ(app->forestry->ParcelList()->parent, app->forestry->ParcelList()->GetRoot());
    app->forestry->ParcelList()->Destroy(false, false);
    EXPECT_EQ(app->forestry->ParcelList(), nullptr);
    // The wood-stock module is made once, offline here; every press opens
    // its main panel, which holds the map's drawing until it is destroyed.
    // Without a user the login panel opens over it.
    SetNetworkCheck(Offline);
    SetCore(app.get(), app.get());
    struct Uninstall {
        ~Uninstall() { SetCore(nullptr, nullptr); }
    } uninstall;
    App::MenuButton stock(app.get(), 1);
    stock.id = 118;
    log.lines.clear();
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(stock.Click(0, 0)) << press;
        ASSERT_NE(app->stock, nullptr);
        ASSERT_NE(app->stock->mainPanel, nullptr);
        EXPECT_NE(app->stock->mainPanel->FindByName("AuthPanel"), nullptr);
        EXPECT_TRUE(app->mapDrawingHeld.load());
        app->mapDrawingSuppressed = false; // as a progress display ending would
        EXPECT_TRUE(app->MapDrawBlocked());
        app->stock->mainPanel->Destroy(false, false);
        EXPECT_EQ(app->stock->mainPanel, nullptr);
        EXPECT_FALSE(app->mapDrawingHeld.load());
    }
    const Stock::Stock* made = app->stock.get();
    EXPECT_TRUE(std::filesystem::is_directory(std::string(DataRoot().GetText()) + "/ForestryData/Stock"));
    EXPECT_TRUE(stock.Click(0, 0));
    EXPECT_EQ(app->stock.get(), made);
    app->stock->mainPanel->Destroy(false, false);
    EXPECT_EQ(Lines(), "");
    SetNetworkCheck(nullptr);
    // The header's second text is not translated, the entries' are.
    EXPECT_FALSE(App::MenuButton(app.get(), 0).flags & ControlFlag::TranslateText);
    EXPECT_TRUE(App::MenuButton(app.get(), 1).flags & ControlFlag::TranslateText);
    App::MenuButton without(nullptr, 1);
    EXPECT_FALSE(without.Click(0, 0));
}

TEST_F(ButtonsTest, TheMenuHeaderShowsTheMapNameAndTheLogoTogglesTheMenu)
{
    map.Name.SetText("Forest");
    map.LastRefreshTime.SetReal(5);
    App::MenuButton header(app.get(), 0);
    header.id = 27;
    header.Draw(&app->canvas);
    EXPECT_STREQ(header.name.GetText(), "Forest (Cloud)");
    ASSERT_FALSE(app->leftPanel->flags & ControlFlag::Hidden);
    App::MenuTool logo(app.get());
    EXPECT_TRUE(logo.Click(0, 0));
    EXPECT_TRUE(app->leftPanel->flags & ControlFlag::Hidden);
    EXPECT_TRUE(logo.Click(0, 0));
    EXPECT_FALSE(app->leftPanel->flags & ControlFlag::Hidden);
    // The layout builds the logo as this class.
    EXPECT_NE(dynamic_cast<App::MenuTool*>(app->FindByName("Ravolin")), nullptr);
}

TEST_F(ButtonsTest, ToolSetButtonChoosesTheSetAndRebuildsTheBarButNotCoGoOnAGeographicMap)
{
    ASSERT_TRUE(app->BuildToolSetPanel());
    auto* sets = dynamic_cast<Panel*>(app->FindByName("ToolSetPanel"));
    Control* cogo = sets->FindByValue(6);
    Control* draw = sets->FindByValue(4);
    ASSERT_NE(cogo, nullptr);
    ASSERT_NE(draw, nullptr);
    Geographic(true);
    EXPECT_TRUE(cogo->Click(1, 1));
    EXPECT_EQ(app->activeToolSet, 2);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Geographic projection!"),
                               std::string("CoGo is not allowed in geographic (eg. WGS84) projection!")));
    // Draw: the set's current tool becomes active and the bar holds its items.
    EXPECT_TRUE(draw->Click(1, 1));
    EXPECT_EQ(app->activeToolSet, 4);
    EXPECT_EQ(app->mainMapView->ActiveTool(), ToolDrawPoint);
    EXPECT_EQ(bar->firstChild->value, 152);
    Geographic(false);
    EXPECT_TRUE(cogo->Click(1, 1));
    EXPECT_EQ(app->activeToolSet, 6);
    EXPECT_EQ(app->mainMapView->ActiveTool(), ToolCoGoBaseLine);
}

TEST_F(ButtonsTest, MeasureClickedTwiceRestartsAndKeepsTheTool)
{
    ChooseSet(2, 8);
    auto* measure = Item<App::ToolButton>(15);
    ASSERT_NE(measure, nullptr);
    EXPECT_TRUE(measure->Click(1, 1));
    EXPECT_EQ(app->GetActiveTool(), 15);
    app->mainMapView->AddQueryPoint(Point { 1, 2, 0 });
    measure->Draw(&app->canvas);
    EXPECT_STREQ(measure->name.GetText(), "Restart");
    EXPECT_TRUE(measure->flags & ControlFlag::Pressed);
    app->mainMapView->SetHint("12 m");
    EXPECT_FALSE(measure->Click(1, 1));
    EXPECT_EQ(app->GetActiveTool(), 15);
    EXPECT_EQ(app->mainMapView->Editing().query.GetPointCount(), 0);
    EXPECT_TRUE(app->mainMapView->HintText().IsEmpty());
    measure->Draw(&app->canvas);
    EXPECT_STREQ(measure->name.GetText(), "Measure");
    // Another tool's second click does nothing.
    auto* info = Item<App::ToolButton>(8);
    EXPECT_TRUE(info->Click(1, 1));
    EXPECT_FALSE(info->Click(1, 1));
    measure->Draw(&app->canvas);
    EXPECT_FALSE(measure->flags & ControlFlag::Pressed);
}

TEST_F(ButtonsTest, GisToolsRefuseAGeographicMapAndAMissingLayer)
{
    ChooseSet(7, 8);
    App::ToolButton sampling(app.get());
    sampling.value = ToolGisSampling;
    App::ToolButton vertex(app.get());
    vertex.value = ToolGisVertexEdit;
    Geographic(true);
    EXPECT_FALSE(sampling.Click(0, 0));
    EXPECT_EQ(NewestLog().second, "Sampling is not allowed in geographic (eg. WGS84) projection!");
    EXPECT_FALSE(vertex.Click(0, 0));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Please select layer!"),
                               std::string("An editable, vector layer is required!")));
    EXPECT_EQ(app->GetActiveTool(), 8);
    SetGisLayer(AddVector(3));
    EXPECT_TRUE(vertex.Click(0, 0));
    EXPECT_EQ(app->GetActiveTool(), ToolGisVertexEdit);
}

TEST_F(ButtonsTest, CommandButtonsRunTheirCommandThroughTheApp)
{
    SetSurveyLayer(AddVector(1));
    ChooseSet(3, 27);
    auto* create = Item<App::CommandButton>(135);
    ASSERT_NE(create, nullptr);
    bar->scrollOffset = 1000; // the survey start lies before the view
    EXPECT_TRUE(create->Click(0, 0));
    // A long press on it does nothing.
    EXPECT_TRUE(create->LongClick(0, 0));
    EXPECT_EQ(Lines(), "ExecToolCommand 135 0\n");
    // Scrolled to the survey start, the very start while none runs.
    EXPECT_EQ(bar->scrollOffset, 0);
    App::CommandButton orphan(nullptr, false);
    EXPECT_FALSE(orphan.Click(0, 0));
}

TEST_F(ButtonsTest, CloudBadgeCountsUpTo99)
{
    String text;
    EXPECT_EQ(CloudBadgeText(0, text), nullptr);
    EXPECT_STREQ(CloudBadgeText(7, text), "7");
    EXPECT_STREQ(CloudBadgeText(99, text), "99");
    EXPECT_STREQ(CloudBadgeText(100, text), "99+");
    EXPECT_STREQ(CloudBadgeText(12345, text), "99+");
}

TEST_F(ButtonsTest, RasterStretchOptionCyclesAndSetsTheAutoStretchedRasters)
{
    App::RasterStretchOptionButton option(app.get());
    option.width = option.height = 60;
    const char* expected[] = {"On", "Keep", "Off", "On"};
    for (const char* label : expected) {
        option.Draw(&app->canvas);
        EXPECT_STREQ(option.name.GetText(), label);
        // No raster: the option still advances, the click reports false.
        EXPECT_FALSE(option.Click(0, 0));
    }
    EXPECT_EQ(app->rasterStretch, 1);
    EXPECT_TRUE(log.lines.empty()) << Lines();

    // Visible rasters at the top and in a group take the mode of the new
    // option when they stretch automatically; hidden ones are left.
    auto* top = new FakeRaster(1);
    auto* fixed = new FakeRaster(0);
    auto* hidden = new FakeRaster(1);
    hidden->Visible.SetInt(0);
    auto* group = new LayerGroup;
    group->type = TypeLayerGroup;
    auto* inner = new FakeRaster(1);
    for (Layer* layer : {static_cast<Layer*>(top), static_cast<Layer*>(fixed), static_cast<Layer*>(hidden),
             static_cast<Layer*>(group)})
        map.Append(layer);
    group->Append(inner);
    const int modes[3] = {3, 0, 1};
    for (int step = 0; step < 3; ++step) {
        log.lines.clear();
        EXPECT_TRUE(option.Click(0, 0));
        const int mode = modes[app->rasterStretch];
        EXPECT_EQ(top->StretchMode.GetInt(), mode);
        EXPECT_EQ(inner->StretchMode.GetInt(), mode);
        EXPECT_EQ(fixed->StretchMode.GetInt(), 9);
        EXPECT_EQ(hidden->StretchMode.GetInt(), 9);
        EXPECT_TRUE(log.lines.empty()) << Lines(); // the draw stretches by the new mode itself
    }
}

TEST_F(ButtonsTest, SelectionShapeChoosesTheToolOnItsFirstHalfWithAnInfoLayer)
{
    ChooseSet(2, 8);
    auto* shape = Item<App::SelectToolButton>(12);
    ASSERT_NE(shape, nullptr);
    ASSERT_GT(shape->width, 0);
    const int w = shape->width;
    // No info layer: anywhere opens the selection panel.
    EXPECT_TRUE(shape->Click(1, 1));
    EXPECT_EQ(Lines(), "ExecToolCommand 116 1\n");
    EXPECT_EQ(app->GetActiveTool(), 8);
    SetInfoLayer(AddVector(3));
    log.lines.clear();
    EXPECT_TRUE(shape->Click(w / 2, 1));
    EXPECT_EQ(app->GetActiveTool(), 12);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(shape->Click(w / 2 + 2, 1));
    EXPECT_EQ(Lines(), "ExecToolCommand 116 1\n");
    // The option area is the last third.
    EXPECT_FALSE(shape->Press(w * 2 / 3, 1));
    EXPECT_FALSE(shape->optionPressed);
    EXPECT_FALSE(shape->Press(w * 2 / 3 + 2, 1));
    EXPECT_TRUE(shape->optionPressed);
    EXPECT_FALSE(shape->Release(0, 0));
    EXPECT_FALSE(shape->optionPressed);
    EXPECT_TRUE(shape->Draw(&app->canvas));
}

TEST_F(ButtonsTest, TypedCoordinatesGoToTheDrawingOrTheStakeoutTarget)
{
    App::AddDrawCoordPanel typed(app.get());
    typed.TypePositions(Point {10, 20, 3}, Point {19.5, 47.5, 3});
    // Not a draw tool: ignored.
    app->activeToolSet = 4;
    app->SetTool(ToolDrawDeleteObject);
    EXPECT_FALSE(typed.Change());
    EXPECT_EQ(app->mainMapView->Drawing().geometry.GetPointCount(), 0);
    // The line tool: the point joins the line, nothing is stored yet.
    app->SetTool(ToolDrawLine);
    EXPECT_TRUE(typed.Change());
    EXPECT_TRUE(typed.Change());
    EXPECT_EQ(app->mainMapView->Drawing().geometry.type, 2);
    EXPECT_EQ(app->mainMapView->Drawing().geometry.GetPointCount(), 2);
    EXPECT_TRUE(log.lines.empty());
    // The point tool stores the point at once.
    app->mainMapView->StartDrawing(1);
    app->SetTool(ToolDrawPoint);
    EXPECT_TRUE(typed.Change());
    EXPECT_EQ(Lines(), "ExecToolCommand 126 0\n");

    App::AddStakeOutCoordPanel target(app.get());
    target.TypePositions(Point {10, 20, 3}, Point {19.5, 47.5, 4});
    Geographic(true);
    EXPECT_TRUE(target.Change());
    EXPECT_EQ(app->mainMapView->Stakeout().target.east, 19.5);
    EXPECT_EQ(app->mainMapView->Stakeout().target.height, 4);
}

TEST_F(ButtonsTest, MediaRefreshRunsOnAWorkerAndAlwaysClearsTheBusyFlag)
{
    App::MediaRefreshConfirmPanel panel(app.get());
    TakeBusyFlag();
    EXPECT_FALSE(panel.PressOk());
    EXPECT_TRUE(log.lines.empty());
    // The busy press says why nothing happened, as the other busy commands do.
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Media refresh failed!"),
                               std::string("Please wait while all background jobs are finished.")));
    ReleaseBusyFlag();
    EXPECT_TRUE(panel.PressOk());
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_FALSE(BusyFlagHeld());
    // The refresh is the tables' own now: nothing goes to the stand-ins.
    EXPECT_EQ(CountLines(log, "Run RefreshMedia"), 0);
    // A worker that cannot start leaves the App usable.
    Workers::FailNextStarts(1);
    EXPECT_FALSE(panel.PressOk());
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_TRUE(panel.PressCancel());
    app->JoinSyncWorkers(true);
}

TEST_F(ButtonsTest, MediaRefreshCommandAsksOnlyForACloudProjectWithANetwork)
{
    const auto asked = [&]() -> App::MediaRefreshConfirmPanel* {
        App::MediaRefreshConfirmPanel* found = nullptr;
        for (Control* c = app->firstChild; c; c = c->next)
            if (auto* p = dynamic_cast<App::MediaRefreshConfirmPanel*>(c))
                found = p;
        return found;
    };
    struct Case {
        double lastRefresh;
        bool network;
        bool asks;
    } cases[] = {{0, true, false}, {5, false, false}, {5, true, true}};
    for (const Case& c : cases) {
        map.LastRefreshTime.SetReal(c.lastRefresh);
        SetNetworkCheck(c.network ? [] { return true; } : Offline);
        EXPECT_EQ(app->ExecToolCommand(161, 0, nullptr), 1) << c.lastRefresh << c.network;
        App::MediaRefreshConfirmPanel* panel = asked();
        ASSERT_EQ(panel != nullptr, c.asks) << c.lastRefresh << c.network;
        if (panel) {
            EXPECT_STREQ(panel->title.GetText(), "Refresh media files");
            EXPECT_STREQ(panel->text.GetText(), "Process can take a long time!");
            panel->Destroy(false, false);
        }
    }
    SetNetworkCheck(nullptr);
}

} // namespace
