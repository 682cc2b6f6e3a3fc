// The raster layer panel against real rasters: a GeoTIFF with the world file
// gdal_translate writes beside it, GDAL's statistics and geotransform, and
// cs2cs for the transformed corner.
#include "managers/LayerRasterPanel.h"
#include "managers/LayerVectorPanel.h"

#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "layers/EditLayers.h"
#include "layers/LayerClass.h"
#include "layers/Map.h"
#include "mapview/ProjectionSelector.h"
#include "raster/RasterEcw.h"
#include "raster/RasterTif.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char kRasterElev[] = "/usr/lib/R/site-library/spData/raster/elev.tif";

std::string RasterRun(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Origin and pixel size as gdalinfo prints them.
std::array<double, 4> GdalGeotransform(const std::string& path)
{
    const std::string info = RasterRun("gdalinfo '" + path + "'");
    std::array<double, 4> out {NAN, NAN, NAN, NAN};
    size_t at = info.find("Origin = (");
    if (at != std::string::npos)
        std::sscanf(info.c_str() + at, "Origin = (%lf,%lf)", &out[0], &out[1]);
    at = info.find("Pixel Size = (");
    if (at != std::string::npos)
        std::sscanf(info.c_str() + at, "Pixel Size = (%lf,%lf)", &out[2], &out[3]);
    return out;
}

class LayerRasterPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (access(kRasterElev, R_OK) != 0 || access("/usr/bin/gdal_translate", X_OK) != 0)
            GTEST_SKIP() << "spData or GDAL is not installed";
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        savedProjections.Set(ProjectionFolder().GetText());
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        GridItem wgs;
        ASSERT_TRUE(Grid::FindByEpsg(4326, wgs));
        map.projection.grid.SetGridItem(wgs);
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Site");
        LayerManagerShell().layerPanel = host;
    }
    void TearDown() override
    {
        RunUiTasks();
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        if (!savedProjections.IsEmpty())
            SetProjectionFolder(savedProjections.GetText());
        fs::remove_all(folder);
    }
    // elev.tif copied (or resampled to size) with the world file GDAL writes.
    RasterTif* AddElev(const std::string& name, int size = 0)
    {
        const std::string out = folder + name + ".tif";
        std::string command = "gdal_translate -q -co TFW=YES ";
        if (size > 0)
            command += "-outsize " + std::to_string(size) + " " + std::to_string(size) + " -r bilinear -ot Float32 ";
        RasterRun(command + kRasterElev + " '" + out + "'");
        auto* layer = new RasterTif;
        layer->Name.SetText(name.c_str());
        layer->Source.SetText(out.c_str());
        map.Append(layer);
        EXPECT_TRUE(layer->Open()) << out;
        return layer;
    }
    Panel* Pages() { return manager.Page().Pages(); }
    bool Shown(const char* name)
    {
        Control* c = Pages() ? Pages()->FindByName(name) : nullptr;
        return c && !(c->flags & ControlFlag::Hidden);
    }
    template <class T>
    T* Find(const char* name)
    {
        return dynamic_cast<T*>(Pages() ? Pages()->FindByName(name) : nullptr);
    }
    // The input's value stored as the toolkit would, then its Change.
    void Edit(const char* label, double value)
    {
        auto* input = Find<Input>(label);
        ASSERT_NE(input, nullptr) << label;
        input->property->SetReal(value);
        input->Change();
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProjections;
};

TEST_F(LayerRasterPanelTest, ThePagesShowTheControlsOfTheModeGroup)
{
    RasterTif* layer = AddElev("elev");
    const struct {
        int mode;
        bool blue, green, red, alg, second, palette;
    } cases[] = {
        {0, true, false, false, false, false, true},
        {3, true, true, true, false, false, false},
        {6, false, false, false, true, true, true},
        {9, true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        layer->ColorMode.SetInt(c.mode);
        manager.RememberPage(3);
        ASSERT_TRUE(manager.OpenLayer(layer, false));
        EXPECT_EQ(manager.Page().Tab(), 0);
        EXPECT_EQ(layer->ColorMode.GetEnumCount(), 11);
        EXPECT_EQ(Shown("ChannelBluePanel"), c.blue);
        EXPECT_EQ(Shown("ChannelGreenPanel"), c.green);
        EXPECT_EQ(Shown("ChannelRedPanel"), c.red);
        EXPECT_EQ(Shown("ChannelAlgPanel"), c.alg);
        EXPECT_EQ(Shown("Source Channel 2"), c.second);
        EXPECT_EQ(Shown("Pseudo Palette"), c.palette);
        EXPECT_FALSE(Shown("Editable"));
        EXPECT_FALSE(Shown("Snapping"));
        EXPECT_EQ(Find<Control>("Classes"), nullptr);
        EXPECT_NE(Find<Control>("Metadata"), nullptr);
        EXPECT_FALSE(Shown("Transparent color"));
        host->DeleteChildren();
    }
    // A class gives the entry, and its popup lists it.
    layer->classes.Add(new LayerClass);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* classes = Find<LayerManager::OpenRasterClassesContent>("Classes");
    ASSERT_NE(classes, nullptr);
    EXPECT_TRUE(classes->Click(0, 0));
    auto* list = dynamic_cast<Panel*>(host->FindByName("RasterClassList"));
    ASSERT_NE(list, nullptr);
    EXPECT_NE(dynamic_cast<LayerManager::ClassContent*>(list->firstChild), nullptr);
}

TEST_F(LayerRasterPanelTest, AModeChangeAppliesItsPresetsAndReleasesOnlyThisLayersBlocks)
{
    RasterTif* layer = AddElev("elev");
    RasterTif other;
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* mode = Find<LayerManager::RasterRenderInput>("Color mode");
    ASSERT_NE(mode, nullptr);
    RasterBlockCache& cache = RasterBlockCache::Get();
    const struct {
        int mode;
        int palette;
        const Property* lo;
        double min, max;
    } cases[] = {
        {9, 100, &layer->BlueMin, 64, 192},
        {1, 100, &layer->BlueMin, 64, 192}, // Pseudo keeps what Hillshade set
        {5, 452, &layer->AlgMin, -100, 100},
        {7, 452, &layer->AlgMin, -1, 1},
        {10, 112, &layer->BlueMin, 0, 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        cache.slots[0].owner = layer;
        cache.slots[1].owner = &other;
        layer->ColorMode.SetInt(c.mode);
        EXPECT_TRUE(mode->Change());
        EXPECT_EQ(layer->PseudoPalette.GetInt(), c.palette);
        EXPECT_DOUBLE_EQ(c.lo->GetReal(), c.min);
        EXPECT_DOUBLE_EQ(c.lo->next->GetReal(), c.max);
        const int channel = c.lo == &layer->AlgMin ? SlotInput1 : SlotBlue;
        EXPECT_DOUBLE_EQ(layer->channels[channel].displayMin, c.min);
        EXPECT_EQ(cache.slots[0].owner, nullptr);
        EXPECT_EQ(cache.slots[1].owner, &other);
    }
    cache.slots[1].owner = nullptr;
    // One band: RGB takes band 1 for the channels beyond it.
    ASSERT_EQ(layer->bandCount, 1);
    layer->ColorMode.SetInt(2);
    mode->Change();
    EXPECT_EQ(layer->Green.GetInt(), 1);
    EXPECT_EQ(layer->Red.GetInt(), 1);
    EXPECT_DOUBLE_EQ(layer->RedMax.GetReal(), 255);
    EXPECT_TRUE(Shown("ChannelRedPanel"));

    // The transparent colour follows its switch at once.
    auto* use = Find<LayerManager::RasterRenderInput>("Use transparent color");
    ASSERT_NE(use, nullptr);
    layer->UseTranColor.SetInt(1);
    use->Change();
    EXPECT_TRUE(Shown("Transparent color"));
    layer->UseTranColor.SetInt(0);
    use->Change();
    EXPECT_FALSE(Shown("Transparent color"));
}

TEST_F(LayerRasterPanelTest, AnEmptyRangeIsRefusedAndModeEightMovesTwoChannels)
{
    RasterTif* layer = AddElev("elev");
    layer->ColorMode.SetInt(1);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* blue = Find<LayerManager::LayerRasterBandPanel>("ChannelBluePanel");
    ASSERT_NE(blue, nullptr);
    layer->channels[SlotBlue].displayMin = 10;
    layer->BlueMax.SetReal(50);
    layer->BlueMin.SetReal(50);
    blue->Band1Changed();
    EXPECT_DOUBLE_EQ(layer->BlueMin.GetReal(), 10);
    layer->BlueMin.SetReal(NAN);
    blue->Band1Changed();
    EXPECT_DOUBLE_EQ(layer->BlueMin.GetReal(), 10);
    layer->BlueMin.SetReal(20);
    blue->Band1Changed();
    EXPECT_DOUBLE_EQ(layer->channels[SlotBlue].displayMin, 20);

    layer->ColorMode.SetInt(8);
    layer->GreenMin.SetReal(5);
    layer->GreenMax.SetReal(90);
    layer->BlueMax.SetReal(70);
    blue->Band2Changed();
    EXPECT_DOUBLE_EQ(layer->channels[SlotBlue].displayMax, 70);
    EXPECT_DOUBLE_EQ(layer->channels[SlotGreen].displayMax, 90);

    // Expanding green folds blue and red; the algebra panel stays.
    auto* green = Find<LayerManager::LayerRasterBandPanel>("ChannelGreenPanel");
    auto* alg = Find<LayerManager::LayerRasterBandPanel>("ChannelAlgPanel");
    blue->sizeSpec = 2;
    alg->sizeSpec = 2;
    green->sizeSpec = 2;
    green->FoldChanged();
    EXPECT_EQ(blue->sizeSpec, 1);
    EXPECT_EQ(alg->sizeSpec, 2);
    green->sizeSpec = 1;
    green->FoldChanged();
    EXPECT_EQ(blue->sizeSpec, 1);
}

TEST_F(LayerRasterPanelTest, TheSameNoDataValueDoesNotRefresh)
{
    RasterTif* layer = AddElev("elev");
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* input = Find<LayerManager::LayerRasterNoData>("No Data Value:");
    ASSERT_NE(input, nullptr);
    RasterBlockCache& cache = RasterBlockCache::Get();
    cache.slots[0].owner = layer;
    layer->noData = 5;
    layer->NoDataValue.SetReal(5);
    EXPECT_TRUE(input->Change());
    EXPECT_EQ(cache.slots[0].owner, layer);
    layer->NoDataValue.SetReal(7);
    EXPECT_TRUE(input->Change());
    EXPECT_DOUBLE_EQ(layer->noData, 7);
    EXPECT_EQ(cache.slots[0].owner, nullptr);
}

TEST_F(LayerRasterPanelTest, MinMaxStretchEqualsGdalStatistics)
{
    RasterTif* layer = AddElev("elev256", 256);
    ASSERT_EQ(layer->width, 256);
    const std::string stats = RasterRun("gdalinfo -stats '" + folder + "elev256.tif'");
    double lo = NAN, hi = NAN;
    size_t at = stats.find("STATISTICS_MINIMUM=");
    ASSERT_NE(at, std::string::npos) << stats;
    std::sscanf(stats.c_str() + at, "STATISTICS_MINIMUM=%lf", &lo);
    at = stats.find("STATISTICS_MAXIMUM=");
    std::sscanf(stats.c_str() + at, "STATISTICS_MAXIMUM=%lf", &hi);
    layer->ColorMode.SetInt(1);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* mode = Find<LayerManager::RasterStretchMode>("Stretch mode");
    ASSERT_NE(mode, nullptr);
    layer->StretchMode.SetInt(3);
    mode->Change();
    EXPECT_NEAR(layer->BlueMin.GetReal(), lo, 1e-4);
    EXPECT_NEAR(layer->BlueMax.GetReal(), hi, 1e-4);
}

TEST_F(LayerRasterPanelTest, WorldParametersEditedSavedOverTheOldFileAndReadByGdal)
{
    RasterTif* layer = AddElev("elev");
    std::ifstream tfw(folder + "elev.tfw");
    double lines[6];
    for (double& v : lines)
        tfw >> v;
    tfw.close();
    EXPECT_DOUBLE_EQ(layer->World_A.GetReal(), lines[0]);
    EXPECT_DOUBLE_EQ(layer->World_D.GetReal(), lines[1]);
    EXPECT_DOUBLE_EQ(layer->World_B.GetReal(), lines[2]);
    EXPECT_DOUBLE_EQ(layer->World_E.GetReal(), lines[3]);
    EXPECT_DOUBLE_EQ(layer->World_C.GetReal(), lines[4]);
    EXPECT_DOUBLE_EQ(layer->World_F.GetReal(), lines[5]);

    manager.RememberPage(2);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    Edit("Upper left pixel East coord.:", 10.25);
    Edit("East scale (pixel width):", 0.25);
    // The centre of the upper-left pixel is on the new x.
    EXPECT_DOUBLE_EQ(layer->geoX[2] + 0.125, 10.25);
    EXPECT_EQ(core.Count("Invoke 4"), 0);
    EXPECT_GE(core.Count("ZoomTo"), 1);

    auto* save = dynamic_cast<LayerManager::OpenSaveResetUpdateGeorefButton*>(Pages()->FindByName("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->Click(0, 0));
    auto* question = dynamic_cast<LayerManager::OverwriteWorldFilePanel*>(root.FindByName("OverwriteWorldFilePanel"));
    ASSERT_NE(question, nullptr);
    // Nothing written before OK.
    EXPECT_EQ(GdalGeotransform(folder + "elev.tif")[0], lines[4] - lines[0] / 2);
    EXPECT_TRUE(question->PressOk());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Raster World file is saved."), folder + "elev.tfw"));
    // GDAL prefers the GeoTIFF's own tags: read the world file beside a copy without them.
    RasterRun("gdal_translate -q -co PROFILE=BASELINE '" + folder + "elev.tif' '" + folder + "plain.tif'");
    fs::remove(folder + "plain.tfw");
    fs::remove(folder + "plain.tif.aux.xml");
    fs::copy_file(folder + "elev.tfw", folder + "plain.tfw");
    const auto gt = GdalGeotransform(folder + "plain.tif");
    EXPECT_NEAR(gt[0], 10.25 - 0.125, 1e-9);
    EXPECT_NEAR(gt[1], lines[5] - lines[3] / 2, 1e-9);
    EXPECT_NEAR(gt[2], 0.25, 1e-12);
    EXPECT_NEAR(gt[3], lines[3], 1e-12);
}

TEST_F(LayerRasterPanelTest, BadWorldFilesAreRefusedAndTheChosenOneIsRead)
{
    RasterTif* layer = AddElev("elev");
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    const double before = layer->geoX[2];
    fs::create_directories(folder + "other");
    const struct {
        const char* text;
    } cases[] = {{"0.5\n0\n0\n-0.5\nnan\n1\n"}, {"0.5\n0\n0\n-0.5\n1e999\n1\n"}, {"0.5\n0\n0\n-0.5\n1\n"}, {""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TestFiles::WriteAll(folder + "other/any.wld", c.text);
        LayerManager::WorldFileSelector selector(host, manager);
        FolderEntry pick;
        pick.text3.Set((folder + "other/").c_str());
        pick.sortName.Set("any.wld");
        selector.selection.Add(pick);
        EXPECT_FALSE(selector.OpenFile());
        EXPECT_EQ(NewestLog(), std::make_pair(std::string("Failed to load raster World file!"), folder + "other/any.wld"));
        EXPECT_EQ(layer->geoX[2], before);
    }
    // A good one in another folder under another name is the one read.
    TestFiles::WriteAll(folder + "other/any.wld", "2\n0\n0\n-2\n101\n201\n");
    LayerManager::WorldFileSelector selector(host, manager);
    FolderEntry pick;
    pick.text3.Set((folder + "other/").c_str());
    pick.sortName.Set("any.wld");
    selector.selection.Add(pick);
    EXPECT_TRUE(selector.OpenFile());
    EXPECT_DOUBLE_EQ(layer->World_C.GetReal(), 101);
    EXPECT_DOUBLE_EQ(layer->geoX[2], 100);
    EXPECT_EQ(core.Count("Invoke 4"), 1);
}

TEST_F(LayerRasterPanelTest, AChangeOfSystemTransformsTheOriginalAndResetBringsItBack)
{
    GridItem mercator;
    ASSERT_TRUE(Grid::FindByEpsg(3857, mercator));
    RasterTif* layer = AddElev("elev");
    const std::string original = layer->WorldOrig.GetText();
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* accordion = Find<LayerManager::LayerRasterProjectionAccordion>("Projection");
    ASSERT_NE(accordion, nullptr);
    const int wgsId = map.projection.grid.gridId;
    EXPECT_EQ(layer->GridAct.GetInt(), wgsId);
    EXPECT_EQ(layer->GridOrig.GetInt(), wgsId);
    EXPECT_NE(std::string(accordion->detailText.GetText()).find("Epsg: 4326\n"), std::string::npos);

    // The map goes to Web Mercator; the raster's values are still degrees.
    map.projection.grid.SetGridItem(mercator);
    EXPECT_TRUE(accordion->Change());
    const std::string cs = RasterRun("echo '1.5 -1.5' | cs2cs -f %.6f EPSG:4326 EPSG:3857");
    double x = NAN, y = NAN;
    std::sscanf(cs.c_str(), "%lf %lf", &x, &y);
    EXPECT_NEAR(layer->geoX[2], x, 0.01) << cs;
    EXPECT_NEAR(layer->geoY[2], y, 0.01) << cs;
    EXPECT_EQ(core.Count("Invoke 4"), 1);
    EXPECT_EQ(layer->WorldOrig.GetText(), original);

    // Reset: back on the original values and system.
    map.projection.grid.SetGridItem(mercator);
    layer->GridAct.SetInt(mercator.gridId);
    auto* reset = dynamic_cast<LayerManager::OpenSaveResetUpdateGeorefButton*>(Pages()->FindByName("Reset"));
    ASSERT_NE(reset, nullptr);
    reset->Click(0, 0);
    EXPECT_EQ(layer->GridAct.GetInt(), wgsId);
    EXPECT_DOUBLE_EQ(layer->geoX[2], -1.5);
    EXPECT_NE(std::string(accordion->detailText.GetText()).find("Epsg: 4326\n"), std::string::npos);

    // Corners beyond the usable range: the original parameters stay.
    layer->WorldOrig.SetText("1e-8;0;0;-1e-8;0;89.99999999");
    GridItem wgs;
    Grid::FindById(wgsId, wgs);
    accordion->Click(0, 0);
    auto* chooser = dynamic_cast<LayerManager::LayerRasterProjectionManager*>(host->FindByName("ProjManagerPanel"));
    ASSERT_NE(chooser, nullptr);
    chooser->Selector()->TargetGrid()->SetGridItem(wgs);
    EXPECT_FALSE(accordion->Change());
    EXPECT_EQ(NewestLog().first, "Projection Error!");
    EXPECT_DOUBLE_EQ(layer->World_F.GetReal(), 89.99999999);
    EXPECT_EQ(layer->GridAct.GetInt(), wgsId);
    chooser->Destroy(false, false);

    // A WorldOrig that is not six numbers keeps the georeference in use.
    const double kept = layer->geoX[2];
    for (const char* bad : {"1;0;0", "1;0;0;-1;x;0", ""}) {
        layer->WorldOrig.SetText(bad);
        EXPECT_FALSE(accordion->Change()) << bad;
        EXPECT_EQ(layer->geoX[2], kept) << bad;
    }
}

TEST_F(LayerRasterPanelTest, AJpeg2000RasterSavesItsJ2wWithoutAQuestion)
{
    if (access("/usr/bin/opj_compress", X_OK) != 0)
        GTEST_SKIP() << "opj_compress is not installed";
    RasterRun(std::string("gdal_translate -q -of PNM -ot Byte -scale ") + kRasterElev + " '" + folder + "elev.pgm'");
    RasterRun("opj_compress -n 2 -i '" + folder + "elev.pgm' -o '" + folder + "elev.jp2' > /dev/null 2>&1");
    auto* layer = new RasterEcw(false);
    layer->Name.SetText("elev");
    layer->Source.SetText((folder + "elev.jp2").c_str());
    map.Append(layer);
    ASSERT_TRUE(layer->Open());
    ASSERT_EQ(layer->type, TypeRasterJp2);
    layer->SetWorld(2, 0, 100, 0, -2, 300);
    manager.RememberPage(2);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* save = dynamic_cast<LayerManager::OpenSaveResetUpdateGeorefButton*>(Pages()->FindByName("Save"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->Click(0, 0));
    EXPECT_EQ(root.FindByName("OverwriteWorldFilePanel"), nullptr);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Raster World file is saved."), folder + "elev.j2w"));
    const auto gt = GdalGeotransform(folder + "elev.jp2");
    EXPECT_DOUBLE_EQ(gt[0], 100);
    EXPECT_DOUBLE_EQ(gt[1], 300);
    EXPECT_DOUBLE_EQ(gt[2], 2);
    EXPECT_STREQ(WorldLoadFilter(layer->type), ".j2w.wld");
}

TEST_F(LayerRasterPanelTest, TheProjectionEditorAppliesOnlyAChangedSystem)
{
    GridItem mercator;
    ASSERT_TRUE(Grid::FindByEpsg(3857, mercator));
    RasterTif* layer = AddElev("elev");
    manager.RememberPage(2);
    ASSERT_TRUE(manager.OpenLayer(layer, false));
    auto* accordion = Find<LayerManager::LayerRasterProjectionAccordion>("Projection");
    ASSERT_NE(accordion, nullptr);
    const int wgsId = layer->GridAct.GetInt();
    auto editor = [&] {
        accordion->Click(0, 0);
        return dynamic_cast<LayerManager::LayerRasterProjectionManager*>(host->FindByName("ProjManagerPanel"));
    };

    // Closed unchanged: the hand-edited parameter stays, nothing saved.
    Edit("Upper left pixel East coord.:", 5);
    auto* first = editor();
    ASSERT_NE(first, nullptr);
    core.Clear();
    first->Destroy(false, false);
    EXPECT_DOUBLE_EQ(layer->World_C.GetReal(), 5);
    EXPECT_EQ(core.Count("Invoke 4"), 0);

    // Another system chosen: the original values are taken as given in it.
    auto* second = editor();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->Selector(), nullptr);
    second->Selector()->TargetGrid()->SetGridItem(mercator);
    second->Destroy(false, false);
    EXPECT_EQ(layer->GridAct.GetInt(), mercator.gridId);
    EXPECT_NE(layer->World_C.GetReal(), 5);
    EXPECT_EQ(core.Count("Invoke 4"), 1);
    EXPECT_NE(std::string(accordion->detailText.GetText()).find("Epsg: 3857\n"), std::string::npos);

    // A system the catalogue does not hold: no text; closed unchanged and
    // applied, the raster is kept.
    layer->GridAct.SetInt(987654321);
    String text;
    accordion->UpdateText(text, true);
    EXPECT_TRUE(text.IsEmpty());
    auto* third = editor();
    ASSERT_NE(third, nullptr);
    const double kept = layer->geoX[2];
    third->Destroy(false, false);
    EXPECT_EQ(layer->geoX[2], kept);
    EXPECT_EQ(layer->GridAct.GetInt(), 987654321);
    auto* fourth = editor();
    ASSERT_NE(fourth, nullptr);
    fourth->Selector()->TargetGrid()->gridId = 987654321;
    EXPECT_FALSE(accordion->Change());
    fourth->Destroy(false, false);
    EXPECT_EQ(NewestLog().first, "Projection Error!");
    EXPECT_EQ(layer->geoX[2], kept);
    EXPECT_NE(wgsId, 0);
}

} // namespace
