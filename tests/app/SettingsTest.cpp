// The settings panels, their inputs, the location source, the cache deletion,
// the map API key test and the mount-point window.
#include "app/App.h"
#include "app/Settings.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/GnssServices.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/Workers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "mapview/AntennaPanel.h"
#include "mapview/ProjectionManager.h"
#include "settings/BoardCommand.h"
#include "settings/SettingsData.h"
#include "support/FinishWorkers.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/SystemTestTools.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "ui/widgets/SectionWidgets.h"
#include "ui/widgets/TextDisplays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::TempDir;

class RecordingActions final : public SettingsActions {
public:
    bool StartGnssInput(GnssSource source, int port) override
    {
        static const char* names[] = {"ComPort", "Replay", "Geolocation"};
        Note(std::string("StartGnssInput ") + names[int(source)] + " " + std::to_string(port));
        return startAnswer;
    }
    void CloseNtripClient() override { Note("CloseNtripClient"); }
    bool ProbeComPort(int port) override
    {
        Note("ProbeComPort " + std::to_string(port));
        return port == openPort;
    }
    bool InitReceiver(int port) override
    {
        Note("InitReceiver " + std::to_string(port));
        return true;
    }
    bool GetSources(const char* domain, int port, Array<NtripMountPoint>& out, String& why,
        const std::atomic<bool>*) override
    {
        Note(std::string("GetSources ") + domain + " " + std::to_string(port));
        std::string copy = sourceTable;
        NTRIP::ProcessSources(copy.data(), out);
        if (out.GetCount() == 0)
            why.Set("The caster sent no source table: caster.example:2101");
        return out.GetCount() > 0;
    }
    void ClearViewPosition() override { Note("ClearViewPosition"); }
    void SetSnapping(bool on) override { Note(std::string("SetSnapping ") + (on ? "1" : "0")); }
    void RenderMapView() override { Note("RenderMapView"); }
    void SetFrameStyle(int style) override { Note("SetFrameStyle " + std::to_string(style)); }
    void SetColorTheme(int theme) override { Note("SetColorTheme " + std::to_string(theme)); }
    void SetFontFamily(int family) override { Note("SetFontFamily " + std::to_string(family)); }
    void Pause(int ms) override { Note("Pause " + std::to_string(ms)); }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
    std::string Joined()
    {
        std::string all;
        for (const std::string& l : Take())
            all += (all.empty() ? "" : "|") + l;
        return all;
    }

    bool startAnswer = true;
    int openPort = -1;
    std::string sourceTable;

private:
    void Note(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

// Bound inputs as the panels make them, outside any panel.
template <typename T>
std::unique_ptr<T> Bound(Property& p, Settings* owner = nullptr)
{
    auto input = std::make_unique<T>();
    input->property = &p;
    if constexpr (requires { input->owner; })
        input->owner = owner;
    return input;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAppGlobals(RAVOLIN_SOURCE_DIR "/", dir.Path().c_str(), "", "", "test");
        app.Resize(1340, 860, nullptr, 0.2);
        ASSERT_TRUE(app.BuildMainLayout(1340));
        settings.actions = &actions;
        settings.gnss = &gnss;
        settings.map = &map;
    }
    void TearDown() override
    {
        ReleaseBusyFlag();
        FocusControl() = nullptr;
        SettingsData& s = SettingsData::Get();
        s.extDevices.locationSourceEnum.SetInt(0);
        s.comPort.input.COMport.SetInt(1);
        s.ui.FontStyle.SetInt(0);
        CurrentProjectPath().Clear();
    }
    std::string SettingsFile() const { return dir.Path() + "Ravolin.settings"; }
    bool SettingsWritten() const { return std::filesystem::exists(SettingsFile()); }
    Panel* Left() { return app.leftPanel; }
    template <typename T>
    T* Find(const char* name)
    {
        return dynamic_cast<T*>(app.FindByName(name));
    }
    // The rows of a panel: the property names of its inputs, "-" for a
    // separator, the button names otherwise.
    static std::vector<std::string> Rows(Panel* rows)
    {
        std::vector<std::string> out;
        for (Control* c = rows ? rows->firstChild : nullptr; c; c = c->next) {
            if (auto* input = dynamic_cast<Input*>(c))
                out.push_back(input->property ? input->property->name.GetText() : "?");
            else if (dynamic_cast<SeparatorButton*>(c))
                out.push_back("-");
            else
                out.push_back(c->name.GetText());
        }
        return out;
    }

    // Settings, System, Clear data: the confirmation it opens, or null.
    Settings::DeleteCacheButton::DeleteCacheConfirmPanel* OpenClearDataConfirmation()
    {
        auto* button = settings.Open(Left()) && settings.OpenSettingsSystem()
            ? Find<Settings::DeleteCacheButton>("Clear data")
            : nullptr;
        if (!button || !button->Click(0, 0))
            return nullptr;
        Settings::DeleteCacheButton::DeleteCacheConfirmPanel* confirm = nullptr;
        for (Control* c = app.firstChild; c; c = c->next) {
            if (auto* found = dynamic_cast<Settings::DeleteCacheButton::DeleteCacheConfirmPanel*>(c))
                confirm = found;
        }
        return confirm;
    }

    TempDir dir;
    RecordingCore core;
    RecordingActions actions;
    GNSS gnss;
    Map map;
    App app;
    Settings settings {nullptr, nullptr, nullptr};
};

TEST_F(SettingsTest, MainMenuOpensEverySubPanelAndClosingOneWritesTheSettings)
{
    ASSERT_TRUE(settings.Open(Left()));
    EXPECT_EQ(settings.hostPanel, Left());
    Panel* mainMenu = Find<Panel>("SettingsMainMenuPanel");
    ASSERT_NE(mainMenu, nullptr);
    Panel* menu = nullptr;
    for (Control* c = mainMenu->firstChild; c; c = c->next)
        menu = menu ? menu : dynamic_cast<Panel*>(c);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->name.GetText(), "Settings");
    std::vector<std::string> entries;
    for (Control* c = menu->firstChild; c; c = c->next)
        entries.push_back(std::string(c->name.GetText()) + ":" + std::to_string(c->id));
    EXPECT_EQ(entries,
        (std::vector<std::string> {"Language:20", "Map:39", "Attributes:26", "Projection:76", "GNSS:15",
            "Peripherals:95", "System:19", "User interface:25"}));

    struct Case {
        int id;
        const char* panel;
        const char* rowsPanel;
        std::vector<std::string> rows;
    } cases[] = {
        {39, "SettingsMap panel", "SettingsMapSubPanel",
            {"-", "Snapping", "GnssLog", "SmartGnssZoom", "RotateView", "DarkStyle", "GoogleMapsApiKey", "-",
                "NewLayerTypeEnum", "ShpFullSave", "ExplodeDxfBlocks", "CsvHasHeader", "CsvExportDecimalsWithComma"}},
        {26, "SettingsAttributesPanel", "Attributes",
            {"HeaderUnit", "MetricImperial", "LengthUnit", "AreaUnit", "SpeedUnit", "HeaderFormat", "DateFormat",
                "CodePage", "MediaHeader", "MediaFolder", "MediaFileName"}},
        {19, "SettingsSystemPanel", "System", {"workDir", "Voices", "desktopupdate", "SyncMedia", "Clear data"}},
        {25, "SettingsUIPanel", "User interface",
            {"FPS", "PixelSize", "PopUpNextInput", "VertexGrip", "styleHeader", "FrameStyle", "ColorStyle",
                "FontStyle"}},
        {95, "SettingsExtDevicesPanel", "RangefinderPanel",
            {"Rangefinder", "BtRangeFinder", "DeviceHeight", "SignalHeight"}},
    };
    for (const Case& c : cases) {
        Control* entry = nullptr;
        for (Control* e = menu->firstChild; e; e = e->next) {
            if (e->id == c.id && dynamic_cast<Settings::SettingsContent*>(e))
                entry = e;
        }
        ASSERT_TRUE(entry && entry->Click(0, 0)) << c.panel;
        auto* panel = Find<Settings::SettingsSubPanel>(c.panel);
        ASSERT_NE(panel, nullptr) << c.panel;
        // The header carries the title, the panel after it the rows.
        Panel* rows = nullptr;
        for (Control* k = panel->firstChild; k && !rows; k = k->next)
            rows = dynamic_cast<Panel*>(k);
        ASSERT_NE(rows, nullptr);
        EXPECT_STREQ(rows->name.GetText(), c.rowsPanel);
        EXPECT_EQ(Rows(rows), c.rows) << c.panel;
        std::filesystem::remove(SettingsFile());
        EXPECT_TRUE(panel->Destroy(false, true)) << c.panel;
        EXPECT_TRUE(SettingsWritten()) << c.panel;
        EXPECT_EQ(Find<Panel>(c.panel), nullptr);
    }
    // The inputs with their own behaviour are of their classes.
    ASSERT_TRUE(settings.OpenSettingsMap());
    EXPECT_NE(dynamic_cast<Settings::GoogleMapsApikeyInput*>(app.FindByName("Google Maps API key")), nullptr);
    std::filesystem::remove(SettingsFile());
    mainMenu->Destroy(false, true);
    EXPECT_FALSE(SettingsWritten());
    // No host: nothing opens.
    Settings bare(&gnss, &map, &actions);
    EXPECT_FALSE(bare.OpenSettingsAttributes(nullptr));
    EXPECT_FALSE(bare.OpenSettingsGnss(nullptr, 0, 0));
    EXPECT_FALSE(bare.Open(nullptr));
}

TEST_F(SettingsTest, ProjectionPageEditsTheMapsGridAndTheGnssPageTheAntenna)
{
    EXPECT_FALSE(settings.OpenSettingsProjection()); // no host yet
    ASSERT_TRUE(settings.Open(Left()));
    ASSERT_TRUE(settings.OpenSettingsProjection());
    auto* editor = Find<ProjectionManager>("ProjManagerPanel");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parent, Left());
    ASSERT_NE(editor->Selector(), nullptr);
    EXPECT_EQ(editor->Selector()->TargetGrid(), &map.projection.grid);
    EXPECT_TRUE(editor->Destroy(false, true));

    ASSERT_TRUE(settings.OpenSettingsGnss(nullptr, 0, 0));
    auto* general = Find<Panel>("GeneralPanel");
    ASSERT_NE(general, nullptr);
    const Input* antenna = nullptr;
    const Input* height = nullptr;
    for (Control* c = general->firstChild; c; c = c->next) {
        if (!antenna)
            antenna = dynamic_cast<AntennaRowInput*>(c);
        if (!height)
            height = dynamic_cast<AntennaHeightInput*>(c);
    }
    ASSERT_NE(antenna, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(antenna->property, &SettingsData::Get().extDevices.SelectedAntenna);
    EXPECT_EQ(height->property, &SettingsData::Get().extDevices.AntHeight);
}

TEST_F(SettingsTest, GnssPanelPagesSkyplotButtonAndNtripNotices)
{
    ASSERT_TRUE(settings.Open(Left()));
    // From the main menu: the sky plot button, in the host panel.
    ASSERT_TRUE(settings.OpenSettingsGnss(nullptr, 0, 0));
    EXPECT_NE(Find<Settings::SkyplotButton>("Sats"), nullptr);
    auto* gnssPanel = Find<Settings::SettingsSubPanel>("SettingsGnssPanel");
    ASSERT_NE(gnssPanel, nullptr);
    EXPECT_EQ(gnssPanel->parent, Left());
    EXPECT_EQ(Rows(dynamic_cast<Panel*>(gnssPanel->FindByName("NtripInputsPanel"))),
        (std::vector<std::string> {"Domain", "Port", "UserName", "Password", "MountPoint", "ValidityInterval",
            "BoardType", "BoardCommand"}));
    EXPECT_EQ(Rows(dynamic_cast<Panel*>(gnssPanel->FindByName("ComPortPanel"))).size(), 15u);
    ASSERT_TRUE(gnssPanel->Destroy(false, true));
    EXPECT_EQ(settings.gnssTabPanel, nullptr);

    // From a host (the satellite panel): no sky plot button; the tab is kept.
    Panel* host = app.rightPanel;
    settings.selectedGnssTab = 1;
    ASSERT_TRUE(settings.OpenSettingsGnss(host, 0, 0));
    EXPECT_EQ(Find<Settings::SkyplotButton>("Sats"), nullptr);
    gnssPanel = Find<Settings::SettingsSubPanel>("SettingsGnssPanel");
    ASSERT_NE(gnssPanel, nullptr);
    EXPECT_EQ(gnssPanel->parent, host);
    app.Layout();
    Panel* pages = settings.gnssTabPanel;
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->scrollToIndex, 1);

    // The NTRIP tab: notices for sources 7 and 5 only.
    auto* ntripTab = Find<Settings::GnssSubPanelTabButton>("NTRIP");
    ASSERT_NE(ntripTab, nullptr);
    struct Case {
        int source;
        const char* title;
    } cases[] = {{0, nullptr}, {1, nullptr}, {2, nullptr}, {7, "External NTRIP!"}, {5, "Trimble Catalyst!"}};
    for (const Case& c : cases) {
        SettingsData::Get().extDevices.locationSourceEnum.SetInt(c.source);
        const int before = LogCount();
        EXPECT_TRUE(ntripTab->Click(0, 0));
        EXPECT_EQ(settings.selectedGnssTab, 2);
        EXPECT_EQ(pages->scrollToIndex, 2);
        if (c.title) {
            EXPECT_EQ(NewestLog().first, c.title);
        } else {
            EXPECT_EQ(LogCount(), before) << c.source;
        }
    }
    gnssPanel->Destroy(false, true);

    // A tab outside 0..2 is reset; a scroll row scrolls the selected page.
    settings.selectedGnssTab = 7;
    ASSERT_TRUE(settings.OpenSettingsGnss(host, 0, 5));
    EXPECT_EQ(settings.selectedGnssTab, 0);
    auto* general = Find<Panel>("GeneralPanel");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->scrollToIndex, 5);
}

TEST_F(SettingsTest, InputsActOnTheProgramAtOnce)
{
    SettingsData& s = SettingsData::Get();
    // Unit type.
    struct UnitCase {
        int type;
        int length, area, speed;
    } units[] = {{2, 7, 30, 38}, {1, 0, 20, 36}};
    for (const UnitCase& u : units) {
        s.attributes.MetricImperial.SetInt(u.type);
        EXPECT_TRUE(Bound<Settings::MetricImperialInput>(s.attributes.MetricImperial)->Change());
        EXPECT_EQ(s.attributes.LengthUnit.GetInt(), u.length);
        EXPECT_EQ(s.attributes.AreaUnit.GetInt(), u.area);
        EXPECT_EQ(s.attributes.SpeedUnit.GetInt(), u.speed);
    }
    // What reaches the program, per input.
    auto snapping = Bound<Settings::MapSnappingInput>(s.map.Snapping, &settings);
    auto fps = Bound<Settings::MapFPSInput>(s.ui.FPS, &settings);
    auto frame = Bound<Settings::FrameStyleInput>(s.ui.FrameStyle, &settings);
    auto color = Bound<Settings::ColorStyleInput>(s.ui.ColorStyle, &settings);
    auto font = Bound<Settings::FontStyleInput>(s.ui.FontStyle, &settings);
    struct Case {
        Input* input;
        Property* property;
        int value;
        const char* calls;
    } cases[] = {
        {snapping.get(), &s.map.Snapping, 1, "SetSnapping 1"},
        {snapping.get(), &s.map.Snapping, 0, "SetSnapping 0"},
        {fps.get(), &s.ui.FPS, 1, "RenderMapView"},
        {frame.get(), &s.ui.FrameStyle, 3, "SetFrameStyle 3"},
        {color.get(), &s.ui.ColorStyle, 2, "SetColorTheme 2"},
        {font.get(), &s.ui.FontStyle, 4, "SetFontFamily 4"},
    };
    for (const Case& c : cases) {
        c.property->SetInt(c.value);
        EXPECT_TRUE(c.input->Change());
        EXPECT_EQ(actions.Joined(), c.calls);
    }
    // Language: Bulgarian also switches the font to 5; others leave it.
    auto lang = Bound<Settings::SettingsLangInput>(s.language.LangEnum, &settings);
    s.ui.FontStyle.SetInt(2);
    s.language.LangEnum.SetInt(1);
    lang->Change();
    EXPECT_EQ(s.ui.FontStyle.GetInt(), 2);
    EXPECT_EQ(actions.Joined(), "");
    s.language.LangEnum.SetInt(6);
    lang->Change();
    EXPECT_EQ(s.ui.FontStyle.GetInt(), 5);
    EXPECT_EQ(actions.Joined(), "SetFontFamily 5");
    s.language.LangEnum.SetInt(1);
    lang->Change();

    // Code page and date order.
    const uint16_t page = DefaultCodePage();
    s.attributes.CodePage.SetInt(1252);
    EXPECT_TRUE(Bound<Settings::CodePageInput>(s.attributes.CodePage)->Change());
    EXPECT_EQ(DefaultCodePage(), 1252);
    SetDefaultCodePage(page);
    const int order = DateOrder();
    s.attributes.DateFormat.SetInt(2);
    EXPECT_TRUE(Bound<Settings::DateFormatInput>(s.attributes.DateFormat)->Change());
    EXPECT_EQ(DateOrder(), 2);
    SetDateOrder(order);

    // Geoid: Invoke 9 and its answer.
    core.answer = false;
    EXPECT_FALSE(Bound<Settings::GeoidFileInput>(s.extDevices.Geoid)->Change());
    EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> {9});
    core.answer = true;

    // Working folder: a folder is taken, a file or a missing path gives the data root.
    struct DirCase {
        std::string text;
        bool ok;
        std::string working;
    } dirs[] = {
        {dir.Path() + "work/", true, dir.Path() + "work/"},
        {dir.Write("file.txt", "x"), false, dir.Path()},
        {dir.Path() + "missing/", false, dir.Path()},
    };
    std::filesystem::create_directories(dir.Path() + "work");
    for (const DirCase& d : dirs) {
        SettingsData::StoreText(s.app.workDir, d.text.c_str());
        EXPECT_EQ(Bound<Settings::WorkDirInput>(s.app.workDir)->Change(), d.ok) << d.text;
        EXPECT_EQ(s.WorkingFolder.GetText(), d.working) << d.text;
        EXPECT_EQ(SettingsData::CopyText(s.app.workDir).GetText(), d.text);
    }
}

TEST_F(SettingsTest, RangeFinderChooserAcceptsOnlyNone)
{
    Property& p = SettingsData::Get().rangeFinder.BtRangeFinder;
    Settings::BtRangeFinderInput input;
    input.property = &p;
    p.SetText("<None>");
    input.Click(0, 0);
    EXPECT_EQ(p.GetEnumCount(), 1);
    RangeFinderConnected() = true;
    p.SetText("<None>");
    EXPECT_FALSE(input.Change());
    EXPECT_FALSE(RangeFinderConnected().load());
    EXPECT_STREQ(p.GetText(), "<None>");
    p.SetText("Laser 7");
    EXPECT_FALSE(input.Change());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Bt device cannot be opened!"), std::string("Laser 7")));
    EXPECT_STREQ(p.GetText(), "<None>");
    FocusControl() = nullptr;
}

class NamedGroup final : public LayerGroup {
public:
    explicit NamedGroup(const char* text) { Name.SetText(text); }
};

TEST_F(SettingsTest, GnssLogOffDeletesTheLogLayerAndSavesTheProject)
{
    SettingsData& s = SettingsData::Get();
    Settings::GnssLogInput input;
    input.property = &s.map.GnssLog;
    input.owner = &settings;
    s.map.GnssLog.SetInt(0);
    // No log layer: nothing saved, no message.
    const int before = LogCount();
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(LogCount(), before);
    EXPECT_EQ(actions.Joined(), "");
    // The layer without a project: deleted, and the message.
    map.Append(new NamedGroup("PositionLog.map"));
    CurrentProjectPath().Clear();
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(map.FindLayer("PositionLog.map"), nullptr);
    EXPECT_EQ(NewestLog(),
        std::make_pair(std::string("Project's saving failed!"), std::string("There is no loaded project, please load one!")));
    EXPECT_EQ(actions.Joined(), "RenderMapView");
    // A project whose file is gone.
    map.Append(new NamedGroup("PositionLog.map"));
    CurrentProjectPath().Set((dir.Path() + "gone/p.rvp").c_str());
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(NewestLog().second, "Project's folder is missing, please reopen your project!");
    // With the project file: saved over it.
    map.Append(new NamedGroup("PositionLog.map"));
    const std::string project = dir.Write("p.rvp", "");
    CurrentProjectPath().Set(project.c_str());
    EXPECT_TRUE(input.Change());
    EXPECT_GT(std::filesystem::file_size(project), 0u);
}

// The tile cache: folders of tiles, a file beside them, and a link to a
// folder outside that must survive.
TEST_F(SettingsTest, ClearDataDeletesTheCacheFoldersAndNeverFollowsALink)
{
    const std::string cache = dir.Path() + "Background/";
    const std::string outside = dir.Path() + "outside/";
    dir.Write("outside/keep.png", "png");
    for (const char* f : {"osm/1/2/3.png", "osm/1/2/4.png", "sat/9/9.jpg", ".hidden/a.png"})
        dir.Write(std::string("Background/") + f, "tile");
    dir.Write("Background/index.txt", "stays");
    std::filesystem::create_directory_symlink(outside, cache + "linked");
    EXPECT_TRUE(Settings::DeleteCacheFolders(cache.c_str()));
    TestSupport::TempDir out;
    const std::string listing = out.Path() + "find.txt";
    ASSERT_EQ(std::system(("find " + dir.Path() + " -mindepth 1 | sort > " + listing).c_str()), 0);
    std::ifstream in(listing);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
        found.push_back(line.substr(dir.Path().size()));
    EXPECT_EQ(found,
        (std::vector<std::string> {"Background", "Background/.hidden", "Background/.hidden/a.png",
            "Background/index.txt", "outside", "outside/keep.png"}));
    // Nothing left to delete counts as a failure, and so does a missing cache.
    EXPECT_FALSE(Settings::DeleteCacheFolders(cache.c_str()));
    EXPECT_FALSE(Settings::DeleteCacheFolders((dir.Path() + "none/").c_str()));
    // A folder that cannot be deleted fails the whole run, the others still go.
    if (geteuid() != 0) {
        dir.Write("Background/locked/x/t.png", "t");
        dir.Write("Background/free/t.png", "t");
        chmod((cache + "locked/x").c_str(), 0500);
        EXPECT_FALSE(Settings::DeleteCacheFolders(cache.c_str()));
        EXPECT_FALSE(std::filesystem::exists(cache + "free"));
        chmod((cache + "locked/x").c_str(), 0700);
    }
}

// Many tile folders, deleted side by side, one holding a tile root cannot
// delete (chattr +i): every other folder goes, that tile stays, the run fails
// and the confirmation's worker says so.
TEST_F(SettingsTest, ClearDataOfManyFoldersKeepsOnlyWhatCannotGo)
{
    const std::string cache = dir.Path() + "Background/";
    for (int f = 0; f < 40; ++f)
        for (int t = 0; t < 25; ++t)
            dir.Write("Background/server" + std::to_string(f) + "/z/" + std::to_string(t) + ".png", "tile");
    dir.Write("Background/index.txt", "stays");
    const std::string stuck = cache + "server17/z/3.png";
    ASSERT_EQ(std::system(("chattr +i '" + stuck + "'").c_str()), 0);
    struct Unlock {
        std::string path;
        ~Unlock() { [[maybe_unused]] int rc = std::system(("chattr -i '" + path + "' 2>/dev/null").c_str()); }
    } unlock { stuck };

    Settings::DeleteCacheButton::DeleteCacheConfirmPanel* confirm = OpenClearDataConfirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->PressOk());
    Workers::JoinAll();
    RunUiTasks();
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(NewestLog().first, "Failed to delete cached files.");

    TestSupport::TempDir out;
    const std::string listing = out.Path() + "find.txt";
    ASSERT_EQ(std::system(("find " + cache + " -mindepth 1 | sort > " + listing).c_str()), 0);
    std::ifstream in(listing);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);)
        found.push_back(line.substr(cache.size()));
    EXPECT_EQ(found,
        (std::vector<std::string> { "index.txt", "server17", "server17/z", "server17/z/3.png" }));
}

TEST_F(SettingsTest, ClearDataConfirmationRunsTheWorkerOnlyWhenIdle)
{
    dir.Write("Background/osm/1.png", "tile");
    Settings::DeleteCacheButton::DeleteCacheConfirmPanel* confirm = OpenClearDataConfirmation();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title, "Clear cached data?");
    EXPECT_TRUE(confirm->flags & ControlFlag::Popup);
    // Busy: the flag is not taken and nothing starts.
    TakeBusyFlag();
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_EQ(core.Count("StartSyncProgress"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "Background/osm"));
    ReleaseBusyFlag();
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_EQ(core.Count("StartSyncProgress"), 2);
    Workers::JoinAll();
    EXPECT_TRUE(BusyFlagHeld()); // until the completion runs
    RunUiTasks();
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(core.Count("ScheduleRedraw"), 1);
    EXPECT_EQ(NewestLog().first, "Cached files deleted.");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Background/osm"));
}

TEST_F(SettingsTest, ToggleLocationSourceForEveryValue)
{
    SettingsData& s = SettingsData::Get();
    struct Case {
        int source;
        int port; // COM port setting
        bool result;
        bool connected;
        const char* calls;
    } cases[] = {
        {-1, 1, true, false, ""},
        {0, 1, true, false, ""},
        {1, 3, true, true, "StartGnssInput ComPort 3"},
        {1, 16, true, true, "StartGnssInput Replay 0"},
        {1, 0, true, true, "StartGnssInput Geolocation 0"},
        {2, 1, true, true, "StartGnssInput Geolocation 0"},
        {3, 1, false, false, ""},
        {5, 1, false, false, ""},
        {6, 1, false, false, ""},
        {7, 1, false, false, ""},
        {8, 1, false, false, ""},
        {9, 1, false, false, ""},
        {10, 1, false, false, "Pause 1000"},
        {11, 1, false, false, "Pause 1000"},
        {12, 1, false, false, "Pause 1000"},
        {13, 1, true, false, ""},
        {250, 1, true, false, ""},
    };
    for (const Case& c : cases) {
        gnss.connected = false;
        s.comPort.input.COMport.SetInt(c.port);
        const uint32_t before = gnss.CurrentConnection();
        EXPECT_EQ(settings.ToggleLocationSource(c.source, nullptr), c.result) << c.source;
        EXPECT_EQ(gnss.connected.load(), c.connected) << c.source;
        EXPECT_EQ(actions.Joined(), c.calls) << c.source;
        // A started thread belongs to a new connection.
        EXPECT_EQ(gnss.CurrentConnection() != before, c.connected) << c.source;
    }
    EXPECT_EQ(SettingsData::CopyText(s.extDevices.uartPortName), "/dev/ttyHSL1");
    EXPECT_EQ(UartGnssHelper::Get().portName, "/dev/ttyHSL1");

    // Connected: any value disconnects, 0 included.
    for (int source : {0, 1, 4, 99}) {
        gnss.connected = true;
        gnss.satellitesUsed = 9;
        EXPECT_TRUE(settings.ToggleLocationSource(source, nullptr));
        EXPECT_FALSE(gnss.connected.load());
        EXPECT_EQ(gnss.satellitesUsed, 0);
        EXPECT_EQ(actions.Joined(), "CloseNtripClient|ClearViewPosition");
    }
    // A thread that cannot start leaves the state disconnected.
    actions.startAnswer = false;
    EXPECT_TRUE(settings.ToggleLocationSource(2, nullptr));
    EXPECT_FALSE(gnss.connected.load());
    actions.Take();
    actions.startAnswer = true;

    // Source 4: without a device, the GNSS page opens in the host at row 5.
    ASSERT_TRUE(Settings::ResetBluetoothDeviceLists(0));
    SettingsData::StoreText(s.extDevices.GnssBlueToothReceiver, "<none>");
    EXPECT_FALSE(settings.ToggleLocationSource(4, app.rightPanel));
    EXPECT_EQ(NewestLog().first, "Please select a Bluetooth GNSS!");
    EXPECT_FALSE(gnss.connected.load());
    auto* general = Find<Panel>("GeneralPanel");
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->scrollToIndex, 5);
    SettingsData::StoreText(s.extDevices.GnssBlueToothReceiver, "Receiver X");
    EXPECT_FALSE(settings.ToggleLocationSource(4, nullptr));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Bt device cannot be opened!"), std::string("Receiver X")));
    EXPECT_TRUE(gnss.connected.load());
    SettingsData::StoreText(s.extDevices.GnssBlueToothReceiver, "");
    gnss.connected = false;
}

TEST_F(SettingsTest, BluetoothListsAndTheChooserDisconnectingTheOldSource)
{
    SettingsData& s = SettingsData::Get();
    s.rangeFinder.BtRangeFinder.AddEnumItem(5, "Laser", "Laser", 0, nullptr);
    EXPECT_TRUE(Settings::ResetBluetoothDeviceLists(1));
    EXPECT_EQ(s.rangeFinder.BtRangeFinder.GetEnumCount(), 1);
    EXPECT_TRUE(Settings::ResetBluetoothDeviceLists(0));
    EXPECT_EQ(s.extDevices.GnssBlueToothReceiver.GetEnumCount(), 1);
    EXPECT_FALSE(Settings::ResetBluetoothDeviceLists(2));
    EXPECT_FALSE(Settings::ResetBluetoothDeviceLists(-1));

    Settings::LocationSourceInput chooser;
    chooser.property = &s.extDevices.locationSourceEnum;
    chooser.owner = &settings;
    struct Case {
        bool connected;
        int before, after;
        bool connectedAfter;
        const char* calls;
    } cases[] = {
        {true, 1, 2, false, "CloseNtripClient|ClearViewPosition"},
        {true, 1, 1, true, ""},
        {false, 1, 2, false, ""},
    };
    for (const Case& c : cases) {
        gnss.connected = c.connected;
        s.extDevices.locationSourceEnum.SetInt(c.before);
        chooser.Click(0, 0);
        FocusControl() = nullptr;
        EXPECT_EQ(chooser.remembered, c.before);
        s.extDevices.locationSourceEnum.SetInt(c.after);
        EXPECT_TRUE(chooser.Change());
        EXPECT_EQ(gnss.connected.load(), c.connectedAfter);
        EXPECT_EQ(actions.Joined(), c.calls);
    }
    gnss.connected = false;
}

TEST_F(SettingsTest, ReceiverButtonsBoardTypeAndOffsetIcons)
{
    SettingsData& s = SettingsData::Get();
    // Port search order, from the current port, stopping at an open one.
    struct Case {
        int current;
        int open;
        std::vector<int> tried;
        int after;
    } cases[] = {
        {15, -1, {16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 14},
        {20, -1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 16},
        {0, -1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 16},
        {3, 6, {4, 5, 6}, 6},
    };
    Settings::WinComButton find;
    find.owner = &settings;
    find.value = 1;
    for (const Case& c : cases) {
        s.comPort.input.COMport.SetInt(c.current);
        actions.openPort = c.open;
        ASSERT_TRUE(find.Click(0, 0));
        Workers::JoinAll();
        RunUiTasks();
        ASSERT_FALSE(BusyFlagHeld());
        std::vector<int> tried;
        for (const std::string& line : actions.Take())
            tried.push_back(std::stoi(line.substr(std::string("ProbeComPort ").size())));
        EXPECT_EQ(tried, c.tried) << c.current;
        EXPECT_EQ(s.comPort.input.COMport.GetInt(), c.after);
    }
    EXPECT_EQ(core.Count("StartSyncProgress"), 4);
    // A press while busy takes no flag and starts no search.
    TakeBusyFlag();
    EXPECT_TRUE(find.Click(0, 0));
    EXPECT_EQ(core.Count("StartSyncProgress"), 5);
    EXPECT_EQ(actions.Joined(), "");
    EXPECT_TRUE(BusyFlagHeld());
    ReleaseBusyFlag();
    // Receiver set-up on the current port.
    Settings::WinComButton setup;
    setup.owner = &settings;
    setup.value = 2;
    s.comPort.input.COMport.SetInt(7);
    EXPECT_TRUE(setup.Click(0, 0));
    EXPECT_EQ(actions.Joined(), "InitReceiver 7");

    // Sky plot: Invoke 14 with 1 and its answer.
    Settings::SkyplotButton sky;
    core.answer = false;
    EXPECT_FALSE(sky.Click(0, 0));
    EXPECT_EQ(core.Calls().back().rfind("Invoke 14 1", 0), 0u);
    core.answer = true;

    // Board type fills the command.
    s.ntrip.BoardType.SetText("TRIMBLE");
    EXPECT_TRUE(Bound<Settings::NtripBoardTypeInput>(s.ntrip.BoardType)->Change());
    EXPECT_STREQ(s.ntrip.BoardCommand.GetText(), NTRIP::GetBoardCommand("TRIMBLE"));
    EXPECT_FALSE(s.ntrip.BoardCommand.GetText()[0] == 0);
    s.ntrip.BoardType.SetText("<None>");
    Bound<Settings::NtripBoardTypeInput>(s.ntrip.BoardType)->Change();
    EXPECT_STREQ(s.ntrip.BoardCommand.GetText(), NTRIP::GetBoardCommand("<None>"));

    // Offset icons by sign and axis.
    struct Icon {
        bool x;
        double v;
        int icon;
    } icons[] = {{true, 0.5, 169}, {true, -0.5, 168}, {true, 0, 0}, {false, 0.5, 166}, {false, -0.5, 167},
        {false, 0, 0}};
    Property offset;
    offset.DefineReal(ValueReal, 0, "Offset", "Offset", "", nullptr);
    for (const Icon& i : icons) {
        Settings::AntennaOffsetInput input;
        input.property = &offset;
        input.xAxis = i.x;
        offset.SetReal(i.v);
        EXPECT_EQ(input.OffsetIcon(), i.icon) << i.x << " " << i.v;
    }
}

const char* kSourceTable = "SOURCETABLE 200 OK\r\n"
                           "STR;Zeta;Z town;RTCM 3.2;1004(1);2;GPS;NET;HUN;47.5;19.1;1;0;gen;none;N;N;9600;x\r\n"
                           "STR;alpha;A town;RTCM 3.2;1077(1);2;GPS+GLO;NET;DEU;50.5;8.25;0;1;gen;none;B;Y;4800;x\r\n"
                           "STR;Beta;B town;CMR;x;1;GPS;NET;AUT;48.2;16.3;1;0;gen;none;N;N;2400;x\r\n"
                           "STR;Kappa;K town;RTCM 3.2;1004(1);2;GPS;NET;hun;47.1;17.9;1;0;gen;none;N;N;9600;x\r\n"
                           "ENDSOURCETABLE\r\n";

TEST_F(SettingsTest, DomainInputPutsTheSchemeInFront)
{
    Property& domain = SettingsData::Get().ntrip.Domain;
    struct Case {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"caster.example:2101", "http://caster.example:2101"},
        {"HTTPS://caster.example", "HTTPS://caster.example"},
        {"http://caster.example", "http://caster.example"},
        {"  caster.example", "http://  caster.example"},
        {"  httpcaster", "  httpcaster"},
        {"", "http://"},
    };
    for (const Case& c : cases) {
        domain.SetText(c.typed);
        EXPECT_TRUE(Bound<Settings::NtripDomainInput>(domain)->Change());
        EXPECT_STREQ(domain.GetText(), c.stored) << c.typed;
    }
    domain.SetText("");
}

TEST_F(SettingsTest, MountPointWindowGroupsByCountryAndSelects)
{
    SettingsData::SettingsNtrip& n = SettingsData::Get().ntrip;
    actions.sourceTable = kSourceTable;
    n.Domain.SetText("http://caster.example");
    n.Port.SetInt(2101);
    n.MountPoint.SetText("ALPHA");
    ASSERT_TRUE(settings.Open(Left()));
    Settings::MountPointInput loose;
    loose.owner = &settings;
    EXPECT_FALSE(loose.Click(0, 0)); // no parent
    auto* row = new Settings::MountPointInput;
    row->owner = &settings;
    row->property = &n.MountPoint;
    Left()->Add(row, 0, "MountPointInputRow", 1);
    Settings::MountPointInput& input = *row;
    ASSERT_TRUE(input.Click(0, 0));
    // The caster is asked on a worker: the window waits for its answer.
    EXPECT_EQ(Find<Panel>("MountPointSelectMainPanel"), nullptr);
    FinishWorkers();
    EXPECT_EQ(actions.Joined(), "GetSources http://caster.example 2101");
    auto* panel = Find<Settings::MountPointSelectPanel>("MountPointSelectPanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(Find<Panel>("MountPointSelectMainPanel"), nullptr);
    auto* items = dynamic_cast<Panel*>(panel->FindByName("ItemsPanel"));
    ASSERT_NE(items, nullptr);
    std::vector<std::string> groups;
    for (Control* c = items->firstChild; c; c = c->next) {
        auto* group = dynamic_cast<AccordionPanel*>(c);
        ASSERT_NE(group, nullptr);
        std::string line = std::string(group->header->name.GetText()) + ":" + std::to_string(group->sizeSpec);
        for (Control* b = group->subPanel->firstChild; b; b = b->next)
            line += " " + std::string(b->name.GetText()) + "/" + dynamic_cast<Button*>(b)->secondText.GetText();
        groups.push_back(line);
    }
    // Sorted by country then mount point, ignoring case; a group is named by
    // its first entry; the current one's group open.
    EXPECT_EQ(groups,
        (std::vector<std::string> {"AUT:1 Beta/CMR", "DEU:9 alpha/RTCM 3.2", "hun:1 Kappa/RTCM 3.2 Zeta/RTCM 3.2"}));
    ASSERT_EQ(panel->selected, 1);
    EXPECT_EQ(std::string(panel->DetailsText().GetText()),
        "MountPoint : alpha\nIdentifier : A town\nFormat : RTCM 3.2\nFormatDesc : 1077(1)\nCarrier : 2\n"
        "NavSys : GPS+GLO\nNetwork : NET\nCountry : DEU\nLat : 50.5\nLon : 8.25\nNmea : no\nSolution : 1\n"
        "Generator : gen\nEncryption : none\nAuth : 1\nFee : yes\nBitRate : 4800");

    // Details pop-up, then pressing another entry updates it.
    auto* details = Find<Settings::MountPointSelectPanel::DetailsButton>("Details");
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(details->Click(0, 0));
    auto* reader = Find<TextReaderControl>("DetailsTextReader");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text.rfind("MountPoint : alpha", 0), 0u);
    Control* kappa = panel->FindByName("Kappa");
    ASSERT_NE(kappa, nullptr);
    EXPECT_FALSE(kappa->Click(0, 0)); // the reader is in the pop-up, not in the panel
    EXPECT_EQ(panel->selected, 2);
    auto* kappaPanelReader = new TextReaderControl;
    panel->Add(kappaPanelReader, 0, "DetailsTextReader", 1);
    EXPECT_TRUE(kappa->Click(0, 0));
    EXPECT_EQ(kappaPanelReader->text.rfind("MountPoint : Kappa", 0), 0u);

    // Select stores the chosen mount point and closes the window.
    auto* select = Find<Settings::MountPointSelectPanel::SelectButton>("Select");
    ASSERT_NE(select, nullptr);
    EXPECT_TRUE(select->Click(0, 0));
    EXPECT_STREQ(n.MountPoint.GetText(), "Kappa");
    EXPECT_EQ(Find<Panel>("MountPointSelectMainPanel"), nullptr);

    // Without a selection: closes, the setting stays.
    n.MountPoint.SetText("none of them");
    ASSERT_TRUE(input.Click(0, 0));
    FinishWorkers();
    panel = Find<Settings::MountPointSelectPanel>("MountPointSelectPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->selected, -1);
    EXPECT_STREQ(panel->DetailsText().GetText(), "");
    EXPECT_FALSE(Find<Settings::MountPointSelectPanel::DetailsButton>("Details")->Click(0, 0));
    EXPECT_TRUE(Find<Settings::MountPointSelectPanel::SelectButton>("Select")->Click(0, 0));
    EXPECT_STREQ(n.MountPoint.GetText(), "none of them");
    actions.Take();

    // Control characters in the domain, mount point or user name: no request.
    struct Bad {
        const char* domain;
        const char* mount;
        const char* user;
    } bad[] = {{"caster\r\nX-Evil: 1", "", ""}, {"caster", "MP\n", ""}, {"caster", "", "u\tser"}};
    for (const Bad& b : bad) {
        n.Domain.SetText(b.domain);
        n.MountPoint.SetText(b.mount);
        n.UserName.SetText(b.user);
        EXPECT_FALSE(input.Click(0, 0));
        FinishWorkers();
        EXPECT_EQ(actions.Joined(), "");
        EXPECT_EQ(NewestLog().first, "NTRIP settings are not valid!");
        EXPECT_EQ(Find<Panel>("MountPointSelectMainPanel"), nullptr);
    }
    n.Domain.SetText("");
    n.MountPoint.SetText("");
    n.UserName.SetText("");
    // An empty or failed table: an empty list with the two buttons.
    actions.sourceTable = "garbage";
    ASSERT_TRUE(input.Click(0, 0));
    FinishWorkers();
    panel = Find<Settings::MountPointSelectPanel>("MountPointSelectPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->entries.GetCount(), 0);
    EXPECT_NE(Find<Settings::MountPointSelectPanel::SelectButton>("Select"), nullptr);
    // It says why, in the window and in the messages.
    auto* reason = dynamic_cast<Content*>(panel->FindByName("No mount point"));
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason->detailText.GetText(), "The caster sent no source table: caster.example:2101");
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("No mount point"), std::string(reason->detailText.GetText())));
}

// The key test over HTTPS against a loopback stand-in of the service.
class KeyServer {
public:
    KeyServer(const TestSupport::TestCertificates& certs, const std::string& jpeg, const std::string& log)
    {
        std::vector<std::string> args = {"python3", RAVOLIN_SOURCE_DIR "/tests/app/settings_key_server.py",
            certs.certFile, certs.keyFile, jpeg, log};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        if (posix_spawnp(&pid, "python3", &fa, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        char line[32] = {};
        if (out && std::fgets(line, sizeof line, out))
            port = std::atoi(line);
        if (out)
            std::fclose(out);
    }
    ~KeyServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }
    pid_t pid = 0;
    int port = 0;
};

// A JPEG by ImageMagick, padded with a comment segment to exactly size bytes.
bool MakeJpeg(const std::string& path, size_t size)
{
    const std::string base = path + ".base.jpg";
    if (!TestSupport::RunQuiet({"convert", "-size", "64x48", "gradient:red-blue", base}))
        return false;
    std::ifstream in(base, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 4 || bytes.size() + 4 > size || size - bytes.size() - 4 > 65533)
        return false;
    const size_t pad = size - bytes.size() - 4;
    std::string segment = "\xFF\xFE";
    segment += char((pad + 2) >> 8);
    segment += char((pad + 2) & 0xFF);
    segment += std::string(pad, 'c');
    bytes.insert(2, segment);
    std::ofstream(path, std::ios::binary) << bytes;
    return std::filesystem::file_size(path) == size;
}

TEST_F(SettingsTest, MapApiKeyTestOverHttps)
{
    const std::string jpeg = dir.Path() + "map.jpg";
    ASSERT_TRUE(MakeJpeg(jpeg, 17000));
    ASSERT_TRUE(TestSupport::RunQuiet({"identify", jpeg}));
    TestSupport::TestCertificates certs(dir.Path());
    ASSERT_TRUE(certs.ok);
    const std::string queries = dir.Path() + "queries.txt";
    KeyServer server(certs, jpeg, queries);
    ASSERT_GT(server.port, 0);
    SetHttpCaFile(certs.caFile.c_str());
    SetNetworkCheck([] { return true; });
    settings.keyTestBase.Set(("https://127.0.0.1:" + std::to_string(server.port)).c_str());

    SettingsData& s = SettingsData::Get();
    Settings::GoogleMapsApikeyInput input;
    input.property = &s.map.GoogleMapsApiKey;
    input.owner = &settings;
    struct Case {
        const char* key;
        int state;
        std::string title, detail;
    } cases[] = {
        {"good", 1, "Google Maps API", "Initialization succeded!"},
        {"short", 2, "Google Maps API", ""}, // binary, one byte short of a picture
        {"empty", 2, "Google Maps API", ""},
        {"bad key&zoom=1#x", 2, "Google Maps API", "The provided API key is invalid."},
    };
    for (const Case& c : cases) {
        MapApiKeyState() = 0;
        SettingsData::StoreText(s.map.GoogleMapsApiKey, c.key);
        EXPECT_TRUE(input.Change());
        // Asked on a worker: nothing is known before the hand-back.
        EXPECT_EQ(MapApiKeyState().load(), 0) << c.key;
        FinishWorkers();
        EXPECT_EQ(MapApiKeyState().load(), c.state) << c.key;
        EXPECT_EQ(NewestLog().first, c.title) << c.key;
        if (c.state == 1) {
            EXPECT_EQ(NewestLog().second, c.detail);
        }
    }
    EXPECT_EQ(std::string(GetMapApiKeyRefusal().GetText()), "The provided API key is invalid.");
    std::ifstream in(queries);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);)
        got.push_back(line);
    const std::string fixed = "/maps/api/staticmap?center=46.5,20.0&zoom=9&size=256x280&maptype=satellite"
                              "&format=jpg-baseline&key=";
    EXPECT_EQ(got,
        (std::vector<std::string> {
            fixed + "good", fixed + "short", fixed + "empty", fixed + "bad%20key%26zoom%3D1%23x"}));
    // The address carries the key: no message shows it.
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        for (LogBaseEntry* e : GetLogEntries()) {
            EXPECT_EQ(std::string(e->title.GetText()).find("staticmap"), std::string::npos);
            EXPECT_EQ(std::string(e->detail.GetText()).find("staticmap"), std::string::npos);
        }
    }

    // No network: state 0, nothing asked and no message; no answer: state 0
    // and a message that says the key is not tested.
    const int before = LogCount();
    MapApiKeyState() = 2;
    SetNetworkCheck([] { return false; });
    input.Change();
    FinishWorkers();
    EXPECT_EQ(MapApiKeyState().load(), 0);
    EXPECT_EQ(LogCount(), before);
    SetNetworkCheck([] { return true; });
    MapApiKeyState() = 2;
    settings.keyTestBase.Set("https://127.0.0.1:1");
    input.Change();
    FinishWorkers();
    EXPECT_EQ(MapApiKeyState().load(), 0);
    EXPECT_EQ(NewestLog(),
        std::make_pair(std::string("Google Maps API"),
            std::string("The map service did not answer: the key is not tested.")));
    SetNetworkCheck(nullptr);
    SetHttpCaFile(nullptr);
    SettingsData::StoreText(s.map.GoogleMapsApiKey, "");
}

} // namespace
