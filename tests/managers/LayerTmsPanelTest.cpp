// Tile layers in the layer manager: the add buttons, the custom server's
// template against a gdal2tiles tree that python's http.server serves on
// loopback, and the property panel.
#include "managers/LayerRasterPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/HttpClient.h"
#include "foundation/WideString.h"
#include "foundation/Workers.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "services/RasterTms.h"
#include "services/TmsData.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool TmsTestOnline()
{
    return true;
}

std::string TmsText(const char* t)
{
    return t ? t : "";
}

std::string TmsReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LayerTmsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot.Set(DataRoot().GetText());
        SetDataRoot(folder.c_str());
        savedKey.Set(SettingsData::Get().map.GoogleMapsApiKey.GetText());
        // The key check must not leave the machine.
        RasterTMS::GetHosts().googleStatic.Set("127.0.0.1:9");
        SetNetworkCheck(TmsTestOnline);
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Site");
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
    }
    void TearDown() override
    {
        // The key check reads the setting restored below.
        Workers::JoinAll();
        RunUiTasks();
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        SetNetworkCheck(nullptr);
        TMSData::GetList().Clear();
        SettingsData::Get().map.GoogleMapsApiKey.SetText(savedKey.GetText());
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        SetDataRoot(savedRoot.GetText());
        fs::remove_all(folder);
    }
    RasterTMS* Press(int code, int entry = -1)
    {
        manager.OpenAddOnlineLayer();
        LayerManager::AddTMSLayerButton button(manager, code, entry);
        const int before = map.layers.GetCount();
        button.Click(0, 0);
        if (map.layers.GetCount() == before)
            return nullptr;
        return dynamic_cast<RasterTMS*>(map.layers[map.layers.GetCount() - 1]);
    }
    std::string ProjectBlock(RasterTMS* layer)
    {
        const std::string path = folder + "block.txt";
        {
            File file;
            EXPECT_TRUE(file.Open(path.c_str(), File::kWrite, kCodePageUtf8));
            layer->SaveProject(&file, 0, 0);
        }
        return TmsReadAll(path);
    }
    std::string Tabs()
    {
        auto* strip = dynamic_cast<Panel*>(host->FindByName("TabPanel"));
        std::string out;
        for (Control* c = strip ? strip->firstChild : nullptr; c; c = c->next)
            out += (out.empty() ? "" : ",") + TmsText(c->name.GetText());
        return out;
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedRoot, savedKey;
    pid_t server = -1;
};

TEST_F(LayerTmsPanelTest, BuiltInServicesAreAddedSavedAndTheKeyIsNeverStored)
{
    SettingsData::Get().map.GoogleMapsApiKey.SetText("");
    const struct {
        int code;
        const char* name;
        const char* sub1;
        int format;
    } cases[] = {
        {30, "Open Street Map", "a", RasterTMS::TilePng},
        {32, "Bing Maps Satellite", "t0", RasterTMS::TileJpg},
        {34, "Google Maps Satellite", "khms0", RasterTMS::TileJpg},
        {37, "Google Maps Hybrid", "mt0", RasterTMS::TileJpg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        core.Clear();
        RasterTMS* layer = Press(c.code);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(TmsText(layer->Name.GetText()), c.name);
        EXPECT_EQ(layer->ServerCode, c.code);
        EXPECT_EQ(TmsText(layer->SubdomainName1.GetText()), c.sub1);
        EXPECT_EQ(layer->TileFormatCode, c.format);
        EXPECT_EQ(layer->Info.GetInt(), 0);
        EXPECT_EQ(core.Count("Invoke 4"), 1);
        EXPECT_EQ(core.Count("Invoke 16"), 1);
        EXPECT_EQ(host->FindByName("AddOnlineLayerPanel"), nullptr);
    }

    // With a key: the static-map template, the key only in each request.
    SettingsData::Get().map.GoogleMapsApiKey.SetText("SECRETKEY42");
    RasterTMS* layer = Press(35);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(TmsText(layer->URI.GetText()).find("/maps/api/staticmap?"), std::string::npos);
    EXPECT_EQ(TmsText(layer->URI.GetText()).find("SECRETKEY42"), std::string::npos);
    EXPECT_EQ(TmsText(layer->TMSURL.GetText()).find("SECRETKEY42"), std::string::npos);
    EXPECT_EQ(ProjectBlock(layer).find("SECRETKEY42"), std::string::npos);
    String request;
    RasterTMS::ApiKeyState = 0;
    ASSERT_TRUE(layer->BuildTileUrl(1, 1, 2, 0, request));
    EXPECT_NE(TmsText(request.GetText()).find("key=SECRETKEY42"), std::string::npos);
}

TEST_F(LayerTmsPanelTest, ACustomFolderIsNeededAndTheListEntryKeepsItsFormat)
{
    EXPECT_EQ(Press(38), nullptr);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Custom TMS Folder is missing!"),
                               std::string("See instruction on the left panel for Custom TMS")));
    EXPECT_NE(host->FindByName("CustomTMSInstructions"), nullptr);
    EXPECT_NE(host->FindByName("AddOnlineLayerPanel"), nullptr);
    EXPECT_EQ(core.Count("Invoke 4"), 0);
    fs::create_directories(folder + "Background/CustomPng");
    RasterTMS* png = Press(39);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(TmsText(png->Name.GetText()), "Custom Png TMS");

    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        TMSDataItem item;
        item.Name.Set("Relief");
        item.ServerName.Set("relief");
        item.URL.Set("http://127.0.0.1:9/${z}/${x}/${y}.png");
        item.RasterFormat = format;
        item.Dx = 1.5f;
        item.Port = 8080;
        TMSData::GetList().Clear();
        TMSData::GetList().Add(item);
        RasterTMS* layer = Press(40, 0);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(TmsText(layer->ServerType.GetText()), "XYZTMS");
        EXPECT_EQ(layer->TileFormatCode, format ? RasterTMS::TilePng : RasterTMS::TileJpg);
        EXPECT_EQ(TmsText(layer->TileFormat.GetText()), format ? "PNG" : "JPG");
        EXPECT_DOUBLE_EQ(layer->Dx.GetReal(), 1.5);
        EXPECT_EQ(layer->Port.GetInt(), 8080);
        // The format survives the project file.
        const std::string block = ProjectBlock(layer);
        EXPECT_NE(block.find(format ? "TileFormat=PNG" : "TileFormat=JPG"), std::string::npos) << block;
    }
}

TEST_F(LayerTmsPanelTest, TheCustomTemplateIsTakenOnlyWhenUsableAndItsTilesComeFromLoopback)
{
    if (access("/usr/bin/gdal2tiles.py", X_OK) != 0)
        GTEST_SKIP() << "gdal2tiles is not installed";
    const std::string tiles = folder + "tiles";
    std::system(("gdal_translate -q -of VRT -ot Byte -scale /usr/lib/R/site-library/spData/raster/elev.tif '" + folder
        + "t.vrt' 2>/dev/null && gdal2tiles.py -q --xyz -z 0-1 -w none '" + folder + "t.vrt' '" + tiles + "' 2>/dev/null")
                    .c_str());
    ASSERT_TRUE(fs::exists(tiles + "/0/0/0.png"));
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        const std::string log = folder + "server.log";
        if (!freopen(log.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
            tiles.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string port;
    for (int i = 0; i < 3000 && port.empty(); ++i) {
        const std::string text = TmsReadAll(folder + "server.log");
        const size_t at = text.find(" port ");
        if (at != std::string::npos && text.find(')', at) != std::string::npos)
            port = std::to_string(std::atoi(text.c_str() + at + 6));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(port.empty());

    auto* layer = new RasterTMS(RasterTMS::XyzTms, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false);
    layer->Name.SetText("Relief");
    layer->ServerName.SetText("relief");
    map.Append(layer);
    manager.RememberPage(1);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    EXPECT_EQ(Tabs(), "General,Connection,Display");
    auto* input = dynamic_cast<LayerManager::RasterTmsServerInput*>(host->FindByName("TMS URL"));
    ASSERT_NE(input, nullptr);
    // Still the example: nothing happens.
    EXPECT_FALSE(input->Change());
    EXPECT_FALSE(fs::exists(folder + "Ravolin.tms"));
    layer->TMSURL.SetText("http://127.0.0.1/tiles.png");
    EXPECT_FALSE(input->Change());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("TMS URL"), std::string("The URL can not be processed!")));
    EXPECT_FALSE(fs::exists(folder + "Ravolin.tms"));

    // The old cache goes; the list is written; a tile comes from the tree.
    fs::create_directories(folder + "Background/relief");
    TestFiles::WriteAll(folder + "Background/relief/old.png", "x");
    const std::string url = "http://127.0.0.1:" + port + "/${z}/${x}/${y}.png";
    layer->TMSURL.SetText(url.c_str());
    RasterBlockCache::Get().slots[0].owner = layer;
    EXPECT_TRUE(input->Change());
    EXPECT_EQ(RasterBlockCache::Get().slots[0].owner, nullptr);
    EXPECT_FALSE(fs::exists(folder + "Background/relief/old.png"));
    EXPECT_NE(TmsReadAll(folder + "Ravolin.tms").find("relief"), std::string::npos);
    const String path = layer->TilePath(0, 0, 0);
    const std::string tileFolder = fs::path(path.GetText()).parent_path().string() + "/";
    fs::create_directories(tileFolder);
    layer->DownloadTile(0, 0, 0, 0, tileFolder.c_str(), "0.png", path.GetText());
    for (int i = 0; i < 1000 && !fs::exists(path.GetText()); ++i) {
        RunUiTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(fs::exists(path.GetText()));
    EXPECT_EQ(TmsReadAll(path.GetText()), TmsReadAll(tiles + "/0/0/0.png"));
}

TEST_F(LayerTmsPanelTest, PanelPagesByServiceAndTheRememberedTab)
{
    const struct {
        int code;
        int tab;
        const char* tabs;
        bool terms;
        int page;
    } cases[] = {
        {30, 3, "General,Display", false, 0},
        {30, 2, "General,Display", false, 2},
        {36, 1, "General,Display", true, 1},
        {40, 2, "General,Connection,Display", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RasterTMS* layer = c.code == 40 ? new RasterTMS(40, "", nullptr, nullptr, nullptr, RasterTMS::TilePng, false)
                                        : RasterTMS::MakePreset(c.code);
        map.Append(layer);
        manager.RememberPage(c.tab);
        ASSERT_TRUE(manager.OpenLayer(layer, false));
        EXPECT_EQ(Tabs(), c.tabs);
        EXPECT_EQ(host->FindByName("Terms of Service") != nullptr, c.terms);
        EXPECT_EQ(manager.Page().Tab(), c.page);
        EXPECT_NE(host->FindByName("East offset"), nullptr);
        EXPECT_TRUE(host->FindByName("Transparent color")->flags & ControlFlag::Hidden);
        host->DeleteChildren();
    }
}

} // namespace
