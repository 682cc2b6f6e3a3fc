// Start-up: seeding the data root, the command line, the placement file,
// the splash, and the first frame with the start-up worker opening the
// sample project.
#include "app/App.h"
#include "app/AppButtons.h"
#include "app/AppEntry.h"
#include "app/AppFixture.h"
#include "app/AppToolBar.h"
#include "app/AppWindow.h"
#include "features/CodeList.h"
#include "formats/vector/VectorShpDbf.h"
#include "raster/RasterRaw.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/FinishWorkers.h"
#include "support/SystemTestTools.h"
#include "support/UpdateSite.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using TestSupport::ReadAll;
using TestSupport::TempDir;

TEST(Seeding, CopiesWhatIsMissingAndNeverOverwrites)
{
    TempDir dir;
    const std::string userdir = dir.Path() + "Userdir/";
    dir.Write("Userdir/AppFiles/sample.general.cdt", "shipped");
    dir.Write("Userdir/SampleProject/SampleProject.rvp", "shipped project");
    dir.Write("Userdir/SampleProject/Trees.shp", "shipped trees");
    dir.Write("Userdir/Projection/Grid.txt", "shipped grid");
    dir.Write("Userdir/Templates/Forms/a.txt", "shipped template");
    dir.Write("Userdir/ForestryData/ForestryBaseData.txt", "shipped base data");
    dir.Write("outside.txt", "secret");
    ASSERT_EQ(symlink((dir.Path() + "outside.txt").c_str(), (userdir + "SampleProject/link.txt").c_str()), 0);
    const std::string root = dir.Path() + "root/";
    // The user has edited the project; the second start keeps the edit.
    dir.Write("root/SampleProject/SampleProject.rvp", "edited");

    AppEntry::SeedDataRoot(userdir.c_str(), root.c_str());
    EXPECT_EQ(ReadAll(root + "sample.general.cdt"), "shipped");
    EXPECT_FALSE(std::filesystem::exists(root + "AppFiles"));
    EXPECT_EQ(ReadAll(root + "SampleProject/SampleProject.rvp"), "edited");
    EXPECT_EQ(ReadAll(root + "SampleProject/Trees.shp"), "shipped trees");
    EXPECT_EQ(ReadAll(root + "Projection/Grid.txt"), "shipped grid");
    EXPECT_EQ(ReadAll(root + "Templates/Forms/a.txt"), "shipped template");
    EXPECT_EQ(ReadAll(root + "ForestryData/ForestryBaseData.txt"), "shipped base data");
    EXPECT_FALSE(std::filesystem::exists(root + "SampleProject/link.txt"));

    // A deleted file comes back; edited ones stay.
    std::filesystem::remove(root + "SampleProject/Trees.shp");
    dir.Write("root/Projection/Grid.txt", "edited grid");
    AppEntry::SeedDataRoot(userdir.c_str(), root.c_str());
    EXPECT_EQ(ReadAll(root + "SampleProject/Trees.shp"), "shipped trees");
    EXPECT_EQ(ReadAll(root + "Projection/Grid.txt"), "edited grid");

    // No Userdir: nothing happens.
    AppEntry::SeedDataRoot((dir.Path() + "none/").c_str(), root.c_str());
}

TEST(CommandLine, TakesOnlyProjectFiles)
{
    struct Case {
        const char* line;
        const char* project;
    } cases[] = {
        {"C:\\Data\\Site.RVP", "C:/Data/Site.RVP"},
        {"/home/u/a.rvj", "/home/u/a.rvj"},
        {"/home/u/roads.shp", ""},
        {"\"/home/u/a.rvp\"", ""}, // quotes are not removed
        {"", ""},
        {"noextension", ""},
        {".rvp", ".rvp"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(AppEntry::CommandLineProject(c.line).GetText() ? AppEntry::CommandLineProject(c.line).GetText() : "",
            c.project)
            << c.line;
}

TEST(Placement, ReadsOnlyWhatItCanUse)
{
    TempDir dir;
    struct Case {
        const char* text;
        bool used;
    } cases[] = {
        {"[WinPlace]\nflag=0\nleft=10\ntop=20\nright=1000\nbottom=700\n", true},
        {"[winplace]\r\n flag = 0 \r\nleft=0x10\r\ntop=+20\r\nright=1000\r\nbottom=700\r\n", true},
        {"[WinPlace]\nflag=2\nleft=10\ntop=20\nright=1000\nbottom=700\n", false}, // maximised
        {"[WinPlace]\nflag=0\nleft=10\ntop=20\nright=1000\n", false}, // a key missing
        {"[WinPlace]\nflag=0\nleft=10\ntop=20\nright=99999999999\nbottom=700\n", false}, // outside int
        {"[WinPlace]\nflag=0\nleft=900\ntop=20\nright=100\nbottom=700\n", false}, // no area
        {"[WinPlace]\nflag=0\nleft=ten\ntop=20\nright=1000\nbottom=700\n", false},
        {"[Other]\nflag=0\nleft=10\ntop=20\nright=1000\nbottom=700\n", false},
        {"\x01\x02garbage\xff\n=\n[\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Write("config.ini", c.text);
        Platform::WindowPlacement p;
        EXPECT_EQ(AppWindow::ReadPlacement(path.c_str(), p), c.used) << c.text;
    }
    // Negative positions are kept (a second screen to the left).
    const std::string path = dir.Write("config.ini", "[WinPlace]\nflag=0\nleft=-300\ntop=-5\nright=500\nbottom=400\n");
    Platform::WindowPlacement p;
    ASSERT_TRUE(AppWindow::ReadPlacement(path.c_str(), p));
    EXPECT_EQ(p.left, -300);
    EXPECT_EQ(p.top, -5);
    // A huge file is not read at all.
    const std::string huge = dir.Write("huge.ini", "[WinPlace]\nflag=0\n" + std::string(200000, 'x'));
    EXPECT_FALSE(AppWindow::ReadPlacement(huge.c_str(), p));
    EXPECT_FALSE(AppWindow::ReadPlacement((dir.Path() + "missing.ini").c_str(), p));
}

TEST(Placement, WritesTheSectionAndKeepsTheRest)
{
    TempDir dir;
    const std::string path = dir.Write("config.ini", "[Mine]\nkey=1\n[WinPlace]\nflag=5\nextra=1\n");
    Platform::WindowPlacement p;
    p.flags = 0;
    p.left = 10;
    p.top = 20;
    p.right = 1350;
    p.bottom = 880;
    ASSERT_TRUE(AppWindow::WritePlacement(path.c_str(), p));
    EXPECT_EQ(ReadAll(path), "[Mine]\nkey=1\n[WinPlace]\nflag=0\ntop=20\nleft=10\nbottom=880\nright=1350\n");
    Platform::WindowPlacement back;
    ASSERT_TRUE(AppWindow::ReadPlacement(path.c_str(), back));
    EXPECT_EQ(back.right, 1350);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(Placement, ALargeFileKeepsEveryKeyAndSectionAndIsReadBack)
{
    // A thousand keys in ten sections, past 64 KB, one line longer than the
    // reader takes; the window's section in the middle.
    TempDir dir;
    std::string text;
    for (int s = 0; s < 10; ++s) {
        text += "[Section" + std::to_string(s) + "]\n";
        for (int k = 0; k < 100; ++k)
            text += "key" + std::to_string(k) + "=" + std::string(60, char('a' + s)) + "\n";
        if (s == 4)
            text += "[WinPlace]\nflag=0\nleft=1\ntop=2\nright=300\nbottom=400\n";
    }
    text += "[Long]\nvalue=" + std::string(5000, 'z') + "\n";
    ASSERT_GT(text.size(), 65536u);
    const std::string path = dir.Write("config.ini", text);
    Platform::WindowPlacement p;
    ASSERT_TRUE(AppWindow::ReadPlacement(path.c_str(), p));
    EXPECT_EQ(p.right, 300);
    p.right = 1350;
    ASSERT_TRUE(AppWindow::WritePlacement(path.c_str(), p));
    const std::string written = ReadAll(path);
    size_t keys = 0;
    for (size_t at = written.find("\nkey"); at != std::string::npos; at = written.find("\nkey", at + 1))
        ++keys;
    EXPECT_EQ(keys, 1000u);
    EXPECT_NE(written.find("[Section9]\n"), std::string::npos);
    EXPECT_NE(written.find("value=" + std::string(5000, 'z') + "\n"), std::string::npos);
    Platform::WindowPlacement back;
    ASSERT_TRUE(AppWindow::ReadPlacement(path.c_str(), back));
    EXPECT_EQ(back.right, 1350);
}

TEST(Splash, GrowsTheSquareThenSlidesTheName)
{
    App app;
    app.Resize(1340, 860, nullptr, 0.2);
    const int B = app.canvas.baseSize;
    const int h = 4 * B;
    auto pixel = [&](int x, int y) { return app.canvas.RowPixels(860 / 2 - h + y)[1340 / 2 - h + x] & 0xFFFFFF; };
    EXPECT_TRUE(app.DrawSplashFrame(1000, 1300));
    EXPECT_EQ(pixel(h / 2 - 2, h / 2), 0xFEC24Bu); // half grown
    EXPECT_NE(pixel(h / 2 + 2, h / 2), 0xFEC24Bu);
    EXPECT_TRUE(app.DrawSplashFrame(1000, 1600));
    EXPECT_EQ(pixel(h - 2, h / 2), 0xFEC24Bu);
    EXPECT_EQ(pixel(h / 2, 2 * h - 2), 0x163D65u);
    EXPECT_TRUE(app.DrawSplashFrame(1000, 1900));
    EXPECT_FALSE(app.DrawSplashFrame(1000, 2200));
    // A clock that went backwards counts as the end.
    EXPECT_FALSE(app.DrawSplashFrame(2000, 1000));
    // A window narrower than the logo gives a square as wide as the window.
    App small;
    small.Resize(3 * B, 860, nullptr, 0.2);
    EXPECT_TRUE(small.DrawSplashFrame(0, 600));
    EXPECT_EQ(small.canvas.RowPixels(430 - 3 * B / 2 + 2)[2] & 0xFFFFFF, 0xFEC24Bu);
}

// The first frame builds the interface and starts the worker that opens the
// sample project of a fresh data root.
class FirstFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        RegisterRasterClasses(); // the sample project holds a GeoTIFF
        const std::string source = std::string(RAVOLIN_SOURCE_DIR) + "/Userdir/";
        AppEntry::SeedDataRoot(source.c_str(), dir.Path().c_str());
        InitAppGlobals(RAVOLIN_SOURCE_DIR "/", dir.Path().c_str(), "", "", "test");
        app = std::make_unique<App>();
        commands = std::make_unique<RecordingCommands>(log);
        app->map = new Map;
        app->Resize(1340, 860, nullptr, 0.2);
        SettingsData::Get().CurrentProjectPath.Clear();
    }
    void TearDown() override
    {
        FinishWorkers();
        Map* map = app->map;
        app.reset();
        delete map;
        FocusControl() = nullptr;
        ReleaseBusyFlag();
        CurrentProjectPath().Clear();
        SettingsData::Get().CurrentProjectPath.Clear();
    }

    TempDir dir;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    std::unique_ptr<App> app;
};

TEST_F(FirstFrameTest, OpensTheSampleProjectAndPostsTheStartRequests)
{
    ASSERT_TRUE(app->RenderFrame(0.2));
    ASSERT_TRUE(app->UiBuilt());
    EXPECT_NE(app->FindByName("MenuPanel"), nullptr);
    EXPECT_NE(app->FindByName("Projects"), nullptr);
    // The layer and project managers are the shell's own.
    EXPECT_NE(app->layerManager, nullptr);
    EXPECT_NE(app->projectManager, nullptr);
    EXPECT_FALSE(app->gnss.connected.load()); // AutoConnect is off
    FinishWorkers();
    EXPECT_FALSE(BusyFlagHeld());
    app->JoinSyncWorkers(false); // its wait ends with the load
    EXPECT_EQ(app->map->GetCount(), 4);
    EXPECT_NEAR(app->mainMapView->Transform().scale, 5000, 1e-6);
    EXPECT_TRUE(app->failedProjectPath.IsEmpty());
    EXPECT_EQ(app->PendingRequests(), 4);

    // The next full frame drains them, newest first, and draws the map.
    // Until the posted refresh runs, every item of the Info bar shows.
    ASSERT_NE(app->toolBar->FindByValue(9), nullptr);
    EXPECT_FALSE(app->toolBar->FindByValue(9)->flags & ControlFlag::Hidden);
    ASSERT_TRUE(app->RenderFrame(0.2));
    // The media refresh command is the shell's own, and the sample project
    // was never synchronised: nobody is asked. The tool bar's refresh leaves
    // one selection shape.
    std::vector<std::string> handled;
    for (const std::string& line : log.lines)
        if (line.rfind("ExecToolCommand", 0) == 0)
            handled.push_back(line);
    EXPECT_TRUE(handled.empty()) << handled.front();
    for (Control* c = app->firstChild; c; c = c->next)
        EXPECT_EQ(dynamic_cast<App::MediaRefreshConfirmPanel*>(c), nullptr);
    EXPECT_TRUE(app->toolBar->FindByValue(9)->flags & ControlFlag::Hidden);
    EXPECT_FALSE(app->toolBar->FindByValue(12)->flags & ControlFlag::Hidden);
    EXPECT_EQ(app->PendingRequests(), 0);
    // The map view shows the three layers.
    const Canvas& shown = app->mainMapView->OwnCanvas();
    int drawn = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            drawn += (shown.RowPixels(y)[x] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(drawn, 10000);
}

TEST_F(FirstFrameTest, ABrokenLastProjectIsNotReplacedNorSavedOver)
{
    const std::string broken = dir.Write("Broken.rvp", "Begin Project\r\n\tBegin VectorShp\r\n");
    app->commandLineProject.Set(broken.c_str());
    ASSERT_TRUE(app->RenderFrame(0.2));
    FinishWorkers();
    EXPECT_LT(app->map->GetCount(), 3); // not the sample project
    EXPECT_STREQ(app->failedProjectPath.GetText(), broken.c_str());
    EXPECT_EQ(app->PendingRequests(), 4);
    CurrentProjectPath().Set(broken.c_str());
    EXPECT_TRUE(app->Invoke(5, 0, 0, nullptr));
    EXPECT_EQ(ReadAll(broken), "Begin Project\r\n\tBegin VectorShp\r\n");
}

TEST_F(FirstFrameTest, AnAbsentManagerIsSkippedAndTheFrameGoesOn)
{
    EXPECT_TRUE(app->RenderFrame(0.2));
    EXPECT_TRUE(app->UiBuilt());
    EXPECT_FALSE(app->mapDrawingSuppressed.load());
    // The layer and project managers are the shell's own.
    EXPECT_NE(app->layerManager, nullptr);
    EXPECT_NE(app->projectManager, nullptr);
}

TEST_F(FirstFrameTest, LoadTakesTheLanguageOfTheLocale)
{
    struct Case {
        const char* lang;
        const char* projects;
    } cases[] = {
        {"de_DE.UTF-8", "Projekte"},
        {"ja_JP.UTF-8", "Projects"}, // no Japanese file: English
    };
    const char* saved = std::getenv("LANG");
    const std::string old = saved ? saved : "";
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        ASSERT_TRUE(app->Load(0));
        EXPECT_STREQ(Translation::Lookup("Projects"), c.projects) << c.lang;
    }
    setenv("LANG", old.c_str(), 1);
    Translation::Load((std::string(RAVOLIN_SOURCE_DIR) + "/Lang/English.lang").c_str());
}

TEST(InitApplication, CopiesTheSampleCodeListOnlyWhenGeneralIsMissing)
{
    TestSupport::CrashReportSite crashes;
    ASSERT_TRUE(crashes.Ready());
    TempDir dir;
    dir.Write("root/sample.general.cdt", "#Species\n1\tOak\n");
    App app;
    RecordingCommands::Log log;
    std::unique_ptr<RecordingCommands> commands;
    commands = std::make_unique<RecordingCommands>(log);
    const std::string root = dir.Path() + "root/";
    ASSERT_TRUE(AppEntry::InitApplication(app, dir.Path().c_str(), root.c_str(), "", ""));
    EXPECT_EQ(ReadAll(root + "general.cdt"), "#Species\n1\tOak\n");
    EXPECT_STREQ(app.map->CdtFile.GetText(), (root + "general.cdt").c_str());
    EXPECT_EQ(&GetCore(), static_cast<Core*>(&app));
    EXPECT_EQ(crashes.Posted(), 0); // no crash log, no upload
    // A second call keeps the map.
    Map* first = app.map;
    EXPECT_TRUE(AppEntry::InitApplication(app, dir.Path().c_str(), root.c_str(), "", ""));
    EXPECT_EQ(app.map, first);
    SetCore(nullptr, nullptr);
    app.map = nullptr;
    delete first;

    // An existing general.cdt is kept; a crash log is sent.
    TempDir other;
    other.Write("root/sample.general.cdt", "#Species\n1\tOak\n");
    other.Write("root/general.cdt", "#Species\n2\tLime\n");
    other.Write("root/crash.log", "crash");
    App second;
    auto secondCommands = std::make_unique<RecordingCommands>(log);
    const std::string root2 = other.Path() + "root/";
    ASSERT_TRUE(AppEntry::InitApplication(second, other.Path().c_str(), root2.c_str(), "", ""));
    EXPECT_EQ(ReadAll(root2 + "general.cdt"), "#Species\n2\tLime\n");
    // The service took it: it goes.
    EXPECT_EQ(crashes.Posted(), 1);
    EXPECT_FALSE(std::filesystem::exists(root2 + "crash.log"));
    SetCore(nullptr, nullptr);
    delete second.map;
    second.map = nullptr;
}

} // namespace

TEST(Placement, IsBroughtOntoADisplayThatHoldsIt)
{
    using Platform::DisplayArea;
    using Platform::WindowPlacement;
    auto at = [](int l, int t, int r, int b) {
        WindowPlacement p;
        p.left = l, p.top = t, p.right = r, p.bottom = b;
        return p;
    };
    const std::vector<DisplayArea> laptop {{0, 0, 1366, 740}};
    const std::vector<DisplayArea> two {{0, 0, 1400, 900}, {1400, 0, 1024, 768}};
    struct Case {
        const char* what;
        WindowPlacement wanted;
        std::vector<DisplayArea> displays;
        WindowPlacement fitted;
    } cases[] = {
        {"inside is kept", at(40, 30, 1040, 730), laptop, at(40, 30, 1040, 730)},
        {"on the second display is kept", at(1500, 10, 2300, 610), two, at(1500, 10, 2300, 610)},
        {"off to the right comes back whole", at(5000, 30, 6000, 730), laptop, at(366, 30, 1366, 730)},
        {"above and left", at(-3000, -900, -2000, -200), laptop, at(0, 0, 1000, 700)},
        {"larger than the display shrinks", at(100, 100, 1440, 960), laptop, at(26, 0, 1366, 740)},
        {"straddling goes to the larger share", at(1000, 100, 2000, 700), two, at(1400, 100, 2400, 700)},
        {"a zero-size display is skipped", at(5000, 30, 6000, 730), {{0, 0, 0, 0}, {0, 0, 1366, 740}},
            at(366, 30, 1366, 730)},
        {"a zero-size display alone holds nothing", at(100, 100, 1440, 960), {{0, 0, 0, 0}},
            at(100, 100, 1440, 960)},
        {"no display at all", at(100, 100, 1440, 960), {}, at(100, 100, 1440, 960)},
        {"the far edge of int", at(INT_MAX - 10, INT_MAX - 10, INT_MAX, INT_MAX), laptop,
            at(1356, 730, 1366, 740)},
    };
    for (const Case& c : cases) {
        const WindowPlacement got = AppWindow::FitPlacement(c.wanted, c.displays);
        EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
            std::vector<int>({c.fitted.left, c.fitted.top, c.fitted.right, c.fitted.bottom}))
            << c.what;
    }
}

TEST(Placement, FirstStartIsCentredAndFits)
{
    using Platform::DisplayArea;
    struct Case {
        std::vector<DisplayArea> displays;
        int left, top, right, bottom;
    } cases[] = {
        {{{0, 0, 1400, 900}}, 30, 20, 1370, 880},
        {{{0, 0, 1024, 768}}, 0, 0, 1024, 768},
        {{{0, 0, 1366, 740}}, 13, 0, 1353, 740},
        {{{0, 0, 0, 0}, {1920, 24, 1024, 744}}, 1920, 24, 2944, 768},
        {{}, 0, 0, 1340, 860},
    };
    for (const Case& c : cases) {
        const Platform::WindowPlacement got = AppWindow::FirstPlacement(1340, 860, c.displays);
        EXPECT_EQ(std::vector<int>({got.left, got.top, got.right, got.bottom}),
            std::vector<int>({c.left, c.top, c.right, c.bottom}));
    }
}
