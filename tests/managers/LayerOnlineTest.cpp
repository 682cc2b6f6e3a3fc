// The online panel lists the built-in tile services and the server list
// files; New makes WMS, tile and WFS layers; the source input goes back to
// the old file when the new one cannot be read; class files load into the
// open vector layer only.
#include "managers/LayerCreatePanel.h"
#include "managers/LayerManager.h"
#include "managers/LayerNames.h"

#include "foundation/AppGlobals.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/LayerClass.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "raster/LayerRaster.h"
#include "raster/RasterRaw.h"
#include "services/RasterTms.h"
#include "services/RasterWms.h"
#include "services/TmsData.h"
#include "services/VectorWfs.h"
#include "services/WfsStorage.h"
#include "services/WmsData.h"
#include "settings/SettingsData.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "ui/widgets/SectionWidgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kOnlineShapes = "/usr/lib/R/site-library/spData/shapes/";

class LayerOnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        RegisterRasterClasses();
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::WriteAll(folder + "Site.rvp", "");
        savedProject = CurrentProjectPath();
        CurrentProjectPath().Set((folder + "Site.rvp").c_str());
        savedRoot.Set(DataRoot().GetText());
        SetDataRoot(folder.c_str());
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
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        CurrentProjectPath() = savedProject;
        SetDataRoot(savedRoot.GetText());
        TMSData::GetList().Clear();
        WMSData::GetList().Clear();
        WFSStorage::GetList().Clear();
        fs::remove_all(folder);
    }
    // The buttons of an accordion as "name|second text" lines.
    std::string Buttons(const char* section)
    {
        auto* acc = dynamic_cast<AccordionPanel*>(host->FindByName(section));
        if (!acc)
            return "missing";
        std::string out;
        for (Control* c = acc->subPanel->firstChild; c; c = c->next) {
            auto* b = dynamic_cast<Button*>(c);
            out += std::string(c->name.GetText()) + "|" + (b && b->secondText.GetText() ? b->secondText.GetText() : "") + "\n";
        }
        return out;
    }
    int Count(const char* section)
    {
        auto* acc = dynamic_cast<AccordionPanel*>(host->FindByName(section));
        int n = 0;
        for (Control* c = acc ? acc->subPanel->firstChild : nullptr; c; c = c->next)
            ++n;
        return n;
    }
    // The vector layer's panel as the manager finds it open.
    void ShowLayerPanel(Layer* layer)
    {
        auto* panel = new LayerManager::LayerPanel(manager, layer);
        host->Add(panel, 0, "OpenedLayerPanel", 100);
    }
    CreateLayerPanel* CreatePanel() { return dynamic_cast<CreateLayerPanel*>(host->FindByName("CreateLayerPanel")); }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProject;
    String savedRoot;
};

TEST_F(LayerOnlineTest, PanelListsBuiltInServicesThenTheServerListFiles)
{
    TestFiles::WriteAll(folder + "Ravolin.tms",
        "Begin TMS Data\n\tName=Parcels\n\tServerName=parcels\n\tURL=http://127.0.0.1:9/{z}/{x}/{y}.png\nEnd\n"
        "Begin TMS Data\n\tName=Relief\n\tServerName=relief\n\tURL=http://127.0.0.1:9/r/{z}/{x}/{y}.jpg\nEnd\n");
    TestFiles::WriteAll(folder + "Ravolin.wms",
        "Begin WMS Data\n\tName=Ortho 2020\n\tURL=http://127.0.0.1:9/wms\n\tLayerNames=ortho,roads\nEnd\n");
    TestFiles::WriteAll(folder + "Ravolin.wfs",
        "Begin WFS Data\n\tName=Wells\n\tURL=http://127.0.0.1:9/wfs\n\tLayer=ns:wells\nEnd\n"
        "Begin WFS Data\n\tName=Open Layer\n\tURL=http://127.0.0.1:9/wfs\n\tLayer=ns:plots\nEnd\n");
    ASSERT_TRUE(TMSData::LoadItems());
    ASSERT_TRUE(WMSData::LoadItems());
    ASSERT_TRUE(WFSStorage::Load());

    ASSERT_TRUE(manager.OpenAddLayer(2));
    Control* panel = host->FindByName("AddOnlineLayerPanel");
    ASSERT_NE(panel, nullptr);
    auto* header = dynamic_cast<CloseButton*>(host->FindByName("Add layer"));
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->secondText.GetText(), "Site");
    ASSERT_NE(host->FindByName("AddLayer"), nullptr);

    // The ten built-in services in code order, then the list's two of type 40.
    std::string tms;
    for (int code = 30; code <= 39; ++code)
        tms += std::string(kLayerTypeInfo[code].shortName) + "|" + kLayerTypeInfo[code].description + "\n";
    tms += "Parcels|OSGeo TMS\nRelief|OSGeo TMS\n";
    EXPECT_EQ(Buttons("AccPanelTMS"), tms);
    auto* parcels = dynamic_cast<LayerManager::AddTMSLayerButton*>(host->FindByName("Parcels"));
    ASSERT_NE(parcels, nullptr);
    EXPECT_EQ(parcels->LayerType(), TypeTmsXYZ);
    EXPECT_EQ(parcels->Entry(), 0);
    EXPECT_TRUE(parcels->flags & ControlFlag::TranslateName);
    // Server entries are shown as typed: "Open Layer" is a dictionary word.
    EXPECT_EQ(Buttons("AccPanelWMS"), "Ortho 2020|ortho,roads\n");
    EXPECT_EQ(Buttons("AccPanelWFS"), "Wells|ns:wells\nOpen Layer|ns:plots\n");
    auto* open = dynamic_cast<LayerManager::AddWFSLayerButton*>(host->FindByName("Open Layer"));
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->flags & (ControlFlag::TranslateName | ControlFlag::TranslateText));
    EXPECT_EQ(open->Entry(), 1);
    // What a press adds is tried against a real server in LayerWfsPanelTest.
    EXPECT_EQ(map.layers.GetCount(), 0);

    // Empty lists: the built-in services only, empty WMS and WFS sections;
    // a synchronised project's title says so.
    dynamic_cast<Panel*>(panel)->Destroy(false, false);
    TMSData::GetList().Clear();
    WMSData::GetList().Clear();
    WFSStorage::GetList().Clear();
    map.LastRefreshTime.SetReal(100);
    ASSERT_TRUE(manager.OpenAddLayer(2));
    EXPECT_EQ(Count("AccPanelTMS"), 10);
    EXPECT_EQ(Count("AccPanelWMS"), 0);
    EXPECT_EQ(Count("AccPanelWFS"), 0);
    header = dynamic_cast<CloseButton*>(host->FindByName("Add layer"));
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(header->secondText.GetText(), "Site (Cloud)");
}

TEST_F(LayerOnlineTest, NewMakesWmsTileAndWfsLayersAndSavesTheProject)
{
    const struct {
        int kind;
        const char* name;
    } cases[] = {{TypeRasterWMS, "Ortho"}, {TypeRasterTMS, "Tiles"}, {TypeVectorWFS, "Wells"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(manager.OpenCreateLayer()) << c.name;
        manager.NewLayerChoices().ChooseKind(c.kind);
        manager.NewLayerChoices().ChooseName(c.name);
        const int saves = core.Count("Invoke 4");
        EXPECT_TRUE(CreatePanel()->Save()) << c.name;
        EXPECT_EQ(host->FindByName("CreateLayerPanel"), nullptr) << c.name;
        EXPECT_GT(core.Count("Invoke 4"), saves) << c.name;
    }
    // The rasters appended below, the WFS vector put on top.
    ASSERT_EQ(Names(&map), "Wells,Ortho,Tiles");
    EXPECT_NE(dynamic_cast<RasterWMS*>(map.layers[1]), nullptr);
    auto* tms = dynamic_cast<RasterTMS*>(map.layers[2]);
    ASSERT_NE(tms, nullptr);
    EXPECT_EQ(tms->ServerCode, RasterTMS::XyzTms);
    EXPECT_STREQ(tms->ServerType.GetText(), "XYZTMS");
    ASSERT_NE(tms->ID.GetText(), nullptr);
    EXPECT_STREQ(tms->ServerName.GetText(), tms->ID.GetText());
    auto* wfs = dynamic_cast<VectorWFS*>(map.layers[0]);
    ASSERT_NE(wfs, nullptr);
    EXPECT_GT(wfs->classes.GetCount(), 0);
    // A nameless online layer is refused like a nameless file.
    ASSERT_TRUE(manager.OpenCreateLayer());
    manager.NewLayerChoices().ChooseKind(TypeRasterWMS);
    manager.NewLayerChoices().ChooseName("");
    EXPECT_FALSE(CreatePanel()->Save());
    EXPECT_EQ(map.layers.GetCount(), 3);
}

TEST_F(LayerOnlineTest, SourceThatCannotBeLoadedGivesTheOldFileBack)
{
    for (const char* ext : {"shp", "shx", "dbf"})
        fs::copy_file(kOnlineShapes + "columbus." + ext, folder + "columbus." + ext);
    const std::string broken = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\0');
    TestFiles::WriteAll(folder + "picture.shp", broken);
    Layer* added = manager.AddLayer((folder + "columbus.shp").c_str(), false);
    auto* layer = dynamic_cast<LayerVector*>(added);
    ASSERT_NE(layer, nullptr);
    const int records = layer->table.GetRecordCount();
    ASSERT_GT(records, 0);

    LayerManager::LayerFileInput input(manager, layer);
    EXPECT_STREQ(input.filter.GetText(), ".shp");
    layer->Source.SetText((folder + "picture.shp").c_str());
    EXPECT_FALSE(input.Change());
    EXPECT_EQ(LogCount("Layer cannot be loaded!", (folder + "picture.shp").c_str()), 1);
    EXPECT_STREQ(layer->Source.GetText(), (folder + "columbus.shp").c_str());
    EXPECT_EQ(layer->table.GetRecordCount(), records);
    // A save now writes the old file, never the one that was refused.
    layer->Save(nullptr);
    EXPECT_EQ(TestFiles::ReadAll(folder + "picture.shp"), broken);
    EXPECT_NE(TestFiles::RunCommand("ogrinfo -so -al '" + folder + "columbus.shp' 2>&1")
                  .find("Feature Count: " + std::to_string(records)),
        std::string::npos);

    // A readable file: the layer takes it.
    for (const char* ext : {"shp", "shx", "dbf"})
        fs::copy_file(kOnlineShapes + "baltim." + ext, folder + "baltim." + ext);
    layer->Source.SetText((folder + "baltim.shp").c_str());
    EXPECT_TRUE(input.Change());
    EXPECT_EQ(layer->table.GetRecordCount(), 211);
    EXPECT_STREQ(input.LoadedSource().GetText(), (folder + "baltim.shp").c_str());

    // Only vector layers have a source to change.
    Layer* raster = manager.CreateLayerObject(TypeRasterTif);
    ASSERT_NE(raster, nullptr);
    LayerManager::LayerFileInput other(manager, raster);
    EXPECT_FALSE(other.Change());
    delete raster;
}

TEST_F(LayerOnlineTest, ClassFileLoadsIntoTheOpenVectorLayerOnly)
{
    for (const char* ext : {"shp", "shx", "dbf"})
        fs::copy_file(kOnlineShapes + "columbus." + ext, folder + "columbus." + ext);
    auto* layer = dynamic_cast<LayerVector*>(manager.AddLayer((folder + "columbus.shp").c_str(), false));
    ASSERT_NE(layer, nullptr);
    layer->DeleteClasses();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(layer->AddClass(), nullptr);
    ASSERT_TRUE(layer->SaveClasses((folder + "three.tcs").c_str()));
    layer->DeleteClasses();
    TestFiles::WriteAll(folder + "broken.tcs", "not a class file");

    auto pick = [&](const char* name) {
        auto* selector = new LayerManager::TcsFileSelector(host, manager);
        FolderEntry entry;
        entry.text3.Set(folder.c_str());
        entry.sortName.Set(name);
        selector->selection.Add(entry);
        const bool ok = selector->OpenFile();
        delete selector;
        return ok;
    };
    // No layer panel open: nothing loaded.
    EXPECT_FALSE(pick("three.tcs"));
    EXPECT_EQ(layer->classes.GetCount(), 0);
    ShowLayerPanel(layer);
    const int saves = core.Count("Invoke 4");
    EXPECT_FALSE(pick("missing.tcs"));
    EXPECT_EQ(core.Count("Invoke 4"), saves);
    EXPECT_TRUE(pick("three.tcs"));
    EXPECT_EQ(layer->classes.GetCount(), 3);
    EXPECT_GT(core.Count("Invoke 4"), saves);
    // A raster's panel: nothing to load classes into.
    host->FindByName("OpenedLayerPanel")->name.Set("Gone");
    Layer* raster = manager.CreateLayerObject(TypeRasterTif);
    ShowLayerPanel(raster);
    EXPECT_FALSE(pick("three.tcs"));
    delete raster;
}

TEST_F(LayerOnlineTest, CodePageOfTheCreationPanelBecomesTheDefault)
{
    const int saved = SettingsData::Get().attributes.CodePage.GetInt();
    const uint16_t savedDefault = DefaultCodePage();
    ASSERT_TRUE(manager.OpenCreateLayer());
    auto* input = dynamic_cast<LayerManager::CodePageInput*>(host->FindByName("Code page"));
    ASSERT_NE(input, nullptr);
    manager.NewLayerChoices().ChooseCodePage(1257);
    EXPECT_TRUE(input->Change());
    EXPECT_EQ(SettingsData::Get().attributes.CodePage.GetInt(), 1257);
    EXPECT_EQ(DefaultCodePage(), 1257);
    SettingsData::Get().attributes.CodePage.SetInt(saved);
    SetDefaultCodePage(savedDefault);
}

} // namespace

// "File": three files picked in another folder, one broken, give two layers;
// the folder is remembered with its final '/' and the next "File" starts there.
TEST_F(LayerOnlineTest, FilePickAddsTheGoodFilesAndRemembersItsFolder)
{
    SettingsData::Get().app.lastDir.SetText("");
    const std::string sub = folder + "layers/";
    fs::create_directory(sub);
    for (const char* name : {"columbus", "baltim"})
        for (const char* ext : {"shp", "shx", "dbf"})
            fs::copy_file(kOnlineShapes + name + "." + ext, sub + name + "." + ext);
    TestFiles::WriteAll(sub + "broken.shp", "not a shapefile");

    auto selectorIn = [&]() -> LayerManager::LayerFileSelector* {
        for (Control* c = host->firstChild; c; c = c->next)
            if (auto* s = dynamic_cast<LayerManager::LayerFileSelector*>(c))
                return s;
        return nullptr;
    };
    auto shown = [](const FileSelector* s) {
        String path;
        s->GetListPath(path);
        return std::string(path.GetText() ? path.GetText() : "");
    };
    ASSERT_TRUE(manager.OpenAddLayer(0));
    LayerManager::LayerFileSelector* selector = selectorIn();
    ASSERT_NE(selector, nullptr);
    // With nothing remembered it starts in the project's folder.
    EXPECT_EQ(shown(selector), folder);
    selector->SetFolderPath(sub.c_str());
    for (const char* name : {"columbus.shp", "broken.shp", "baltim.shp"}) {
        FolderEntry entry;
        entry.text3.Set(sub.c_str());
        entry.sortName.Set(name);
        selector->selection.Add(entry);
    }
    ASSERT_TRUE(selector->OpenFile());
    EXPECT_TRUE(selector->Change());
    EXPECT_EQ(selectorIn(), nullptr);
    EXPECT_EQ(Names(&map), "baltim,columbus");
    EXPECT_EQ(std::string(SettingsData::Get().app.lastDir.GetText()), sub);

    ASSERT_TRUE(manager.OpenAddLayer(0));
    selector = selectorIn();
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(shown(selector), sub);
    SettingsData::Get().app.lastDir.SetText("");
}
