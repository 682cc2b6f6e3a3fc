// WMS layers in the layer manager against a real MapServer (its CGI behind
// the loopback front) and against broken capabilities a plain file server
// hands out: added from the list, connected, two layers ticked and saved.
#include "managers/LayerRasterPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "services/RasterWms.h"
#include "services/WmsData.h"
#include "services/WmsRows.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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

const char kWmsMapfile[] = R"(MAP
 NAME "site"
 EXTENT 17 45 21 49
 SIZE 256 256
 PROJECTION "init=epsg:4326" END
 WEB METADATA "wms_title" "Site maps" "wms_onlineresource" "http://127.0.0.1/cgi?" "wms_srs" "EPSG:4326"
  "wms_enable_request" "*" END END
 LAYER NAME "wells" TYPE POINT CONNECTIONTYPE OGR CONNECTION "wells.geojson" STATUS ON
  PROJECTION "init=epsg:4326" END
  METADATA "wms_title" "Wells" "wms_abstract" "Drinking water" END CLASS STYLE COLOR 0 0 255 SIZE 6 END END END
 LAYER NAME "roads" TYPE LINE CONNECTIONTYPE OGR CONNECTION "roads.geojson" STATUS ON
  PROJECTION "init=epsg:4326" END
  METADATA "wms_title" "Roads" END CLASS STYLE COLOR 255 0 0 WIDTH 2 END END END
END
)";

bool WmsTestOnline()
{
    return true;
}

std::string WmsText(const char* t)
{
    return t ? t : "";
}

std::string WmsRun(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[1024];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string WmsReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LayerWmsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/mapserv", X_OK) != 0 || access("/usr/bin/xmllint", X_OK) != 0)
            GTEST_SKIP() << "MapServer or xmllint is not installed";
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot.Set(DataRoot().GetText());
        SetDataRoot(folder.c_str());
        TestFiles::WriteAll(folder + "t.map", kWmsMapfile);
        TestFiles::WriteAll(folder + "ms.conf", "CONFIG\n ENV\n  MS_MAP_PATTERN \".\"\n END\nEND\n");
        TestFiles::WriteAll(folder + "wells.geojson",
            R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[19.1,47.5]}},
{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[19.3,47.2]}}]})");
        TestFiles::WriteAll(folder + "roads.geojson",
            R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[18.5,46.5],[20,48]]}}]})");
        front = Start({"/usr/bin/python3", RAVOLIN_SOURCE_DIR "/tests/support/mapserver_front.py", folder});
        std::string port;
        for (int i = 0; i < 3000 && port.empty(); ++i) {
            std::ifstream(folder + "port") >> port;
            if (port.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(port.empty());
        url = "http://127.0.0.1:" + port + "/cgi?";
        SetNetworkCheck(WmsTestOnline);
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
        RunUiTasks();
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        SetNetworkCheck(nullptr);
        WMSData::GetList().Clear();
        for (pid_t pid : {front, files}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        SetDataRoot(savedRoot.GetText());
        fs::remove_all(folder);
    }
    static pid_t Start(std::vector<std::string> args)
    {
        pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stderr))
                _exit(126);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }
    RasterWMS* NewLayer(const std::string& address)
    {
        auto* layer = new RasterWMS;
        layer->Name.SetText("Site maps");
        layer->URL.SetText(address.c_str());
        map.Append(layer);
        return layer;
    }
    std::string Rows()
    {
        auto* list = dynamic_cast<Panel*>(host->FindByName("WmsLayerListSubPanel"));
        std::string out;
        for (Control* c = list ? list->firstChild : nullptr; c; c = c->next) {
            auto* row = dynamic_cast<WmsLayerContent*>(c);
            out += WmsText(c->name.GetText()) + "|" + WmsText(row ? row->detailText.GetText() : "") + "|"
                + std::to_string(c->id) + "|" + std::to_string(row ? row->secondIcon : -1) + "\n";
        }
        return out;
    }
    LayerManager::ConnectWmsButton* Connect()
    {
        return dynamic_cast<LayerManager::ConnectWmsButton*>(host->FindByName("Connect"));
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder, url;
    String savedRoot;
    pid_t front = -1;
    pid_t files = -1;
};

TEST_F(LayerWmsPanelTest, AddedFromTheListWithoutSavingTheProject)
{
    WMSDataItem item;
    item.Name.Set("Ortho");
    item.URL.Set(url.c_str());
    item.LoginName.Set("surveyor");
    item.EPSG = 4326;
    item.MinX = 17;
    item.MaxY = 49;
    item.InfoType.Set("HTML");
    item.LayerNames.Set("wells");
    WMSData::GetList().Add(item);
    ASSERT_TRUE(manager.OpenAddOnlineLayer());
    auto* button = dynamic_cast<LayerManager::AddWMSLayerButton*>(host->FindByName("Ortho"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click(1, 1));
    EXPECT_EQ(host->FindByName("AddOnlineLayerPanel"), nullptr);
    ASSERT_EQ(map.layers.GetCount(), 1);
    auto* layer = dynamic_cast<RasterWMS*>(map.layers[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(WmsText(layer->URL.GetText()), url);
    EXPECT_EQ(WmsText(layer->LoginName.GetText()), "surveyor");
    EXPECT_EQ(layer->EPSG.GetInt(), 4326);
    EXPECT_DOUBLE_EQ(layer->MaxY.GetReal(), 49);
    EXPECT_EQ(WmsText(layer->InfoType.GetText()), "HTML");
    EXPECT_EQ(WmsText(layer->LayerNames.GetText()), "wells");
    EXPECT_EQ(WmsText(layer->Version.GetText()), "1.1.1");
    EXPECT_EQ(core.Count("Invoke 4"), 0);
}

TEST_F(LayerWmsPanelTest, ConnectListsTheLayersAndSaveTakesTheTickedOnes)
{
    RasterWMS* layer = NewLayer(url);
    manager.RememberPage(3);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    EXPECT_EQ(manager.Page().Tab(), 0);
    // Never connected: only the hint.
    EXPECT_EQ(Rows(), "");
    EXPECT_NE(host->FindByName("WmsHint"), nullptr);
    EXPECT_EQ(host->FindByName("Save"), nullptr);

    ASSERT_NE(Connect(), nullptr);
    EXPECT_TRUE(Connect()->Click(0, 0));
    EXPECT_EQ(manager.Page().Tab(), 2);
    EXPECT_EQ(core.Count("Invoke 4"), 1);
    ASSERT_NE(layer->LayerTree, nullptr);
    std::string top = WmsRun("xmllint --xpath 'concat(//Capability/Layer/Title, \"|\", //Capability/Layer/Abstract)' '"
        + std::string(layer->CacheFolder().GetText()) + "Capabilities.xml'");
    if (!top.empty() && top.back() == '\n')
        top.pop_back();
    EXPECT_EQ(Rows(), top + "|38|1\n");

    // Two layers ticked, the way their rows do it.
    for (WMSLayerItem* child = layer->LayerTree->FirstChild; child; child = child->Next)
        child->Select(true);
    auto* save = dynamic_cast<LayerManager::SaveWmsButton*>(host->FindByName("Save"));
    ASSERT_NE(save, nullptr);
    RasterBlockCache::Get().slots[0].owner = layer;
    core.Clear();
    EXPECT_TRUE(save->Click(0, 0));
    EXPECT_EQ(RasterBlockCache::Get().slots[0].owner, nullptr);
    EXPECT_EQ(core.Count("Invoke 4"), 1);

    // The document the layer read, as it was downloaded.
    const std::string caps = std::string(layer->CacheFolder().GetText()) + "Capabilities.xml";
    auto xpath = [&](const std::string& expression) {
        return WmsRun("xmllint --xpath '" + expression + "' '" + caps + "' 2>/dev/null");
    };
    const std::string names = xpath("//Layer/Layer/Name/text()");
    EXPECT_EQ(WmsText(layer->LayerNames.GetText()), "wells,roads") << names;
    EXPECT_EQ(names, "wells\nroads\n");
    // The box is the union of the two layers' boxes in their system.
    const double wellsMinX = std::stod(xpath("string(//Layer[Name=\"wells\"]/BoundingBox[@SRS=\"EPSG:4326\"]/@minx)"));
    const double roadsMinX = std::stod(xpath("string(//Layer[Name=\"roads\"]/BoundingBox[@SRS=\"EPSG:4326\"]/@minx)"));
    const double wellsMaxY = std::stod(xpath("string(//Layer[Name=\"wells\"]/BoundingBox[@SRS=\"EPSG:4326\"]/@maxy)"));
    const double roadsMaxY = std::stod(xpath("string(//Layer[Name=\"roads\"]/BoundingBox[@SRS=\"EPSG:4326\"]/@maxy)"));
    EXPECT_NEAR(layer->MinX.GetReal(), std::min(wellsMinX, roadsMinX), 1e-9);
    EXPECT_NEAR(layer->MaxY.GetReal(), std::max(wellsMaxY, roadsMaxY), 1e-9);
    EXPECT_EQ(layer->EPSG.GetInt(), 4326);
    const std::string list = WmsReadAll(folder + "Ravolin.wms");
    EXPECT_NE(list.find("wells,roads"), std::string::npos) << list;

    // Nothing ticked: empty names and a zero box, EPSG kept.
    layer->LayerTree->Select(false);
    EXPECT_TRUE(save->Click(0, 0));
    EXPECT_EQ(WmsText(layer->LayerNames.GetText()), "");
    EXPECT_DOUBLE_EQ(layer->MaxX.GetReal(), 0);
    EXPECT_EQ(layer->EPSG.GetInt(), 4326);
}

TEST_F(LayerWmsPanelTest, BrokenCapabilitiesGiveTheirMessagesAndKeepThePage)
{
    const std::string served = folder + "served/";
    fs::create_directories(served);
    TestFiles::WriteAll(served + "empty", "");
    TestFiles::WriteAll(served + "html", "<html><body><h1>Welcome</h1></body></html>");
    TestFiles::WriteAll(served + "cut", "<?xml version=\"1.0\"?><WMT_MS_Capabilities version=\"1.1.1\"><Capability><Layer><Name>we");
    TestFiles::WriteAll(served + "exception",
        "<?xml version=\"1.0\"?><ServiceExceptionReport><ServiceException>LayerNotDefined: no such map"
        "</ServiceException></ServiceExceptionReport>");
    TestFiles::WriteAll(served + "login",
        "<html><head><title>401 Unauthorized</title></head><body><p>This server could not verify your credentials</p>"
        "</body></html>");
    const std::string log = folder + "files.log";
    files = fork();
    ASSERT_GE(files, 0);
    if (files == 0) {
        if (!freopen(log.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execl("/usr/bin/python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
            served.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string port;
    for (int i = 0; i < 3000 && port.empty(); ++i) {
        const std::string text = WmsReadAll(log);
        const size_t at = text.find(" port ");
        if (at != std::string::npos && text.find(')', at) != std::string::npos)
            port = std::to_string(std::atoi(text.c_str() + at + 6));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(port.empty());
    const std::string base = "http://127.0.0.1:" + port + "/";
    const std::string processing = "Processing of Capabilities.xml failed!";
    const struct {
        std::string address;
        std::string title;
        std::string detail;
        bool popup;
    } cases[] = {
        {base + "empty", "Downloading of Capabilities.xml failed!", "Please check the given URL!", false},
        {base + "html", processing, "Please check the downloaded file in the Background folder!", false},
        {base + "cut", processing, "Please check the downloaded file in the Background folder!", false},
        {base + "exception", "WMS Error", "LayerNotDefined: no such", false},
        {base + "login", "WMS Error", "User name or password is incorrect!", true},
        {url.substr(0, url.size() - 4) + "/secure/cgi?", "Downloading of Capabilities.xml failed!",
            "Please check the given URL!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        RasterWMS* layer = NewLayer(c.address);
        ASSERT_TRUE(manager.OpenLayer(layer, false));
        ASSERT_NE(Connect(), nullptr);
        EXPECT_FALSE(Connect()->Click(0, 0));
        EXPECT_EQ(NewestLog().first, c.title);
        EXPECT_NE(NewestLog().second.find(c.detail), std::string::npos) << NewestLog().second;
        EXPECT_EQ(layer->LayerTree, nullptr);
        EXPECT_NE(host->FindByName("WmsHint"), nullptr);
        auto* popup = host->FindByName("WMSErrorTextReader");
        EXPECT_EQ(popup != nullptr, c.popup);
        host->DeleteChildren();
    }
}

} // namespace
