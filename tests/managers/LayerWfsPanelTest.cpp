// WFS layers in the layer manager against a real MapServer (its CGI behind
// the loopback front): added from the server list, the panel with its
// connection page, connecting and choosing a feature type, the list file.
#include "managers/LayerVectorPanel.h"

#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "foundation/HttpClient.h"
#include "foundation/Workers.h"
#include "layers/EditLayers.h"
#include "layers/LayerClass.h"
#include "layers/Map.h"
#include "services/VectorWfs.h"
#include "services/WfsStorage.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "ui/widgets/SectionWidgets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kMapfile[] = R"(MAP
 NAME "wfs"
 EXTENT 17 45 21 49
 PROJECTION "init=epsg:4326" END
 OUTPUTFORMAT NAME "json" DRIVER "OGR/GEOJSON" MIMETYPE "application/json"
  FORMATOPTION "STORAGE=stream" FORMATOPTION "FORM=SIMPLE" END
 WEB METADATA "wfs_title" "Test" "wfs_onlineresource" "http://127.0.0.1/cgi?" "wfs_srs" "EPSG:4326"
  "wfs_enable_request" "*" "wfs_getfeature_formatlist" "json" END END
 LAYER NAME "wells" TYPE POINT CONNECTIONTYPE OGR CONNECTION "wells.geojson" STATUS ON TEMPLATE "t"
  PROJECTION "init=epsg:4326" END
  METADATA "wfs_title" "Wells" "gml_include_items" "all" "gml_types" "auto" END END
 LAYER NAME "roads" TYPE LINE CONNECTIONTYPE OGR CONNECTION "roads.geojson" STATUS ON TEMPLATE "t"
  PROJECTION "init=epsg:4326" END
  METADATA "wfs_title" "Roads" "gml_include_items" "all" "gml_types" "auto" END END
END
)";

bool AlwaysOnline()
{
    return true;
}

std::string WfsText(const char* t)
{
    return t ? t : "";
}

class LayerWfsPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/bin/mapserv", X_OK) != 0)
            GTEST_SKIP() << "MapServer is not installed";
        ClearEditLayers();
        VectorWFS::Register();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedRoot.Set(DataRoot().GetText());
        SetDataRoot(folder.c_str());
        TestFiles::WriteAll(folder + "Site.rvp", "");
        savedProject = CurrentProjectPath();
        CurrentProjectPath().Set((folder + "Site.rvp").c_str());
        TestFiles::WriteAll(folder + "t.map", kMapfile);
        TestFiles::WriteAll(folder + "ms.conf", "CONFIG\n ENV\n  MS_MAP_PATTERN \".\"\n END\nEND\n");
        TestFiles::WriteAll(folder + "wells.geojson",
            R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"num":1,"name":"Well"},"geometry":{"type":"Point","coordinates":[19.1,47.5]}},
{"type":"Feature","properties":{"num":2,"name":"Spring"},"geometry":{"type":"Point","coordinates":[19.2,47.4]}}]})");
        TestFiles::WriteAll(folder + "roads.geojson",
            R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"kind":"trail","width":2.5},"geometry":{"type":"LineString","coordinates":[[19,47],[19.5,47.5]]}}]})");
        front = fork();
        ASSERT_GE(front, 0);
        if (front == 0) {
            execl("/usr/bin/python3", "python3", RAVOLIN_SOURCE_DIR "/tests/support/mapserver_front.py",
                folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string port;
        for (int i = 0; i < 3000 && port.empty(); ++i) {
            std::ifstream(folder + "port") >> port;
            if (port.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(port.empty());
        url = "http://127.0.0.1:" + port + "/cgi?";
        SetNetworkCheck(AlwaysOnline);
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
        WFSStorage::GetList().Clear();
        if (front > 0) {
            kill(front, SIGTERM);
            waitpid(front, nullptr, 0);
        }
        CurrentProjectPath() = savedProject;
        SetDataRoot(savedRoot.GetText());
        fs::remove_all(folder);
    }
    // The requests run on the busy worker: their answers are applied by the
    // interface thread's tasks.
    static void Settle()
    {
        Workers::JoinAll();
        RunUiTasks();
    }
    void AddEntry(const std::string& name, const std::string& address, const char* type)
    {
        WFSStorageItem item;
        item.Name.Set(name.c_str());
        item.URL.Set(address.c_str());
        item.Layer.Set(type);
        item.EPSG = 4326;
        item.MinX = 17;
        item.MinY = 45;
        item.MaxX = 21;
        item.MaxY = 49;
        WFSStorage::GetList().Add(item);
    }
    std::string Children(const char* name)
    {
        auto* panel = dynamic_cast<Panel*>(host->FindByName(name));
        std::string out;
        for (Control* c = panel ? panel->firstChild : nullptr; c; c = c->next)
            out += (out.empty() ? "" : ",") + WfsText(c->name.GetText());
        return out;
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder, url;
    String savedProject, savedRoot;
    pid_t front = -1;
};

TEST_F(LayerWfsPanelTest, AddedFromTheListConnectedOnceWithTheFirstFeatureType)
{
    AddEntry("Field server", url, "roads");
    ASSERT_TRUE(manager.OpenAddOnlineLayer());
    auto* button = dynamic_cast<LayerManager::AddWFSLayerButton*>(host->FindByName("Field server"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click(1, 1));
    EXPECT_EQ(host->FindByName("AddOnlineLayerPanel"), nullptr);
    ASSERT_EQ(map.layers.GetCount(), 1);
    auto* layer = dynamic_cast<VectorWFS*>(map.layers[0]);
    ASSERT_NE(layer, nullptr);
    // The server is asked on the busy worker; its types arrive with the UI task.
    EXPECT_EQ(core.Count("StartStoppableProgress Connecting to WFS"), 1);
    Settle();
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(WfsText(layer->Name.GetText()), "Field server");
    EXPECT_EQ(WfsText(layer->URL.GetText()), url);
    // The stored type is not preselected: the server's first one is.
    EXPECT_EQ(WfsText(layer->TypeName.GetText()), "wells");
    EXPECT_EQ(layer->TypeName.GetEnumCount(), 2);
    EXPECT_EQ(layer->classes.GetCount(), 1);
    // Nothing written: the project is saved by other steps.
    EXPECT_EQ(core.Count("Invoke 4"), 0);

    // An unreachable server still adds the layer.
    AddEntry("Gone", "http://127.0.0.1:9/cgi?", "");
    ASSERT_TRUE(manager.OpenAddOnlineLayer());
    button = dynamic_cast<LayerManager::AddWFSLayerButton*>(host->FindByName("Gone"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click(1, 1));
    Settle();
    EXPECT_EQ(map.layers.GetCount(), 2);
    EXPECT_EQ(NewestLog().first, "WFS connection error!");

    // Another job holds the flag: the layer is added, the server not asked.
    ASSERT_TRUE(manager.OpenAddOnlineLayer());
    button = dynamic_cast<LayerManager::AddWFSLayerButton*>(host->FindByName("Field server"));
    ASSERT_NE(button, nullptr);
    TakeBusyFlag();
    EXPECT_TRUE(button->Click(1, 1));
    ReleaseBusyFlag();
    Settle();
    ASSERT_EQ(map.layers.GetCount(), 3);
    EXPECT_EQ(NewestLog().first, "WFS server not asked");
    EXPECT_EQ(dynamic_cast<VectorWFS*>(map.layers[2])->TypeName.GetEnumCount(), 0);

    // Stopped from its progress entry: the answer is dropped, the layer stays.
    ASSERT_TRUE(manager.OpenAddOnlineLayer());
    button = dynamic_cast<LayerManager::AddWFSLayerButton*>(host->FindByName("Field server"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click(1, 1));
    ASSERT_NE(core.stopFlag, nullptr);
    core.stopFlag->store(true);
    Settle();
    ASSERT_EQ(map.layers.GetCount(), 4);
    EXPECT_EQ(NewestLog().first, "WFS request stopped");
    EXPECT_EQ(dynamic_cast<VectorWFS*>(map.layers[3])->TypeName.GetEnumCount(), 0);
    EXPECT_FALSE(BusyFlagHeld());
}

TEST_F(LayerWfsPanelTest, PanelHasSixPagesAndTheCurrentTypeOnce)
{
    auto* layer = new VectorWFS;
    layer->Name.SetText("Wells");
    layer->URL.SetText(url.c_str());
    layer->TypeName.SetText("roads");
    layer->CreateDefaultClass();
    map.Append(layer);
    map.LastRefreshTime.SetReal(10);
    manager.RememberPage(5);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* outer = dynamic_cast<Panel*>(host->FindByName("OpenedLayerPanel"));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(WfsText(static_cast<Button*>(outer->firstChild)->secondText.GetText()), "Site");
    EXPECT_EQ(Children("TabPanel"), "General,Connection,Style,Classes,Label,Data");
    ASSERT_NE(manager.Page().Pages(), nullptr);
    EXPECT_EQ(manager.Page().Pages()->scrollToIndex, 5);
    EXPECT_EQ(manager.Page().Tab(), 5);
    EXPECT_EQ(Children("WFSConnTab"),
        "URL,Login name,Password,Connect,Layer,Maximum features,Maximum features mobile,EPSG code,West bound,"
        "South bound,East bound,North bound");
    EXPECT_EQ(layer->TypeName.GetEnumCount(), 1);
    outer->Destroy(false, false);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    EXPECT_EQ(layer->TypeName.GetEnumCount(), 1);
    EXPECT_NE(host->FindByName("ClassListToolBarPanel"), nullptr);
    EXPECT_EQ(manager.Page().ClassList() ? manager.Page().ClassList()->firstChild != nullptr : false, true);

    // A page only the vector panel has stays remembered for it; this panel shows its first page.
    static_cast<Panel*>(host->FindByName("OpenedLayerPanel"))->Destroy(false, false);
    manager.RememberPage(6);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    EXPECT_EQ(manager.Page().Pages()->scrollToIndex, 0);
    EXPECT_EQ(manager.Page().Tab(), 6);
}

TEST_F(LayerWfsPanelTest, ConnectListsTheTypesAndWritesTheServerList)
{
    auto* layer = new VectorWFS;
    layer->Name.SetText("Site WFS");
    layer->URL.SetText("http://127.0.0.1:9/cgi?");
    map.Append(layer);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* connect = dynamic_cast<LayerManager::ConnectWfsButton*>(host->FindByName("Connect"));
    ASSERT_NE(connect, nullptr);
    // A closed port: the warning, nothing written.
    EXPECT_TRUE(connect->Click(1, 1));
    Settle();
    EXPECT_FALSE(BusyFlagHeld());
    EXPECT_EQ(NewestLog().first, "WFS connection error!");
    EXPECT_FALSE(fs::exists(folder + "Ravolin.wfs"));
    // An HTML error page instead of capabilities: the same.
    const std::string down = url.substr(0, url.size() - 5) + "/down/cgi?";
    layer->URL.SetText(down.c_str());
    EXPECT_TRUE(connect->Click(1, 1));
    Settle();
    EXPECT_EQ(NewestLog().first, "WFS connection error!");
    EXPECT_FALSE(fs::exists(folder + "Ravolin.wfs"));

    // Another job holds the flag: nothing is asked, and the user is told.
    layer->URL.SetText(url.c_str());
    const int typesBefore = layer->TypeName.GetEnumCount();
    TakeBusyFlag();
    EXPECT_FALSE(connect->Click(1, 1));
    ReleaseBusyFlag();
    Settle();
    EXPECT_EQ(NewestLog().first, "WFS server not asked");
    EXPECT_EQ(layer->TypeName.GetEnumCount(), typesBefore);
    EXPECT_FALSE(fs::exists(folder + "Ravolin.wfs"));

    EXPECT_TRUE(connect->Click(1, 1));
    Settle();
    EXPECT_EQ(layer->TypeName.GetEnumCount(), 2);
    const std::string list = TestFiles::ReadAll(folder + "Ravolin.wfs");
    EXPECT_NE(list.find(url), std::string::npos) << list;
    EXPECT_NE(list.find("Site WFS"), std::string::npos) << list;

    // Choosing the other type reads its schema and stores the choice.
    auto* type = dynamic_cast<LayerManager::WfsLayerInput*>(host->FindByName("Layer"));
    ASSERT_NE(type, nullptr);
    layer->TypeName.SetText("roads");
    EXPECT_TRUE(type->Change());
    Settle();
    EXPECT_EQ(layer->table.GetFieldCount(), 2);
    EXPECT_EQ(layer->ClassField.GetEnumCount(), 3);
    WFSStorage::GetList().Clear();
    ASSERT_TRUE(WFSStorage::Load());
    ASSERT_EQ(WFSStorage::GetList().GetCount(), 1);
    EXPECT_EQ(WfsText(WFSStorage::GetList()[0].Layer.GetText()), "roads");
}

} // namespace
