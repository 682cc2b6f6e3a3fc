// Export, merge and compress of the selected layers, each result read back
// by GDAL's tools: free names never overwrite a stranger's file, transformed
// coordinates match ogr2ogr, merges match ogrmerge.py and compressed files
// lose exactly their deleted records.
#include "managers/LayerManager.h"

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "features/Table.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorText.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"
#include "ui/controls/UiState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The EOV datum shift of our catalogue and PROJ's agree to some 0.1 m.
constexpr double kDegrees = 3e-6;

std::string Sh(const std::string& command) { return TestFiles::RunCommand(command + " 2>&1"); }

int ExportedCount(const std::string& source)
{
    const std::string out = Sh("ogrinfo -ro -so -al '" + source + "'");
    const size_t at = out.find("Feature Count: ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 15);
}

// The titles of the messages from entry first on, one a line.
std::string TitlesSince(int first)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    std::string out;
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = first; i < list.GetCount(); ++i)
        out += std::string(list[i]->title.GetText() ? list[i]->title.GetText() : "") + "|"
            + (list[i]->detail.GetText() ? list[i]->detail.GetText() : "") + "\n";
    return out;
}

// A panel Save's answer as "done N", "refused: why" or "failed: why".
std::string Said(const LayerJobResult& r)
{
    if (r.outcome == LayerJob::Done)
        return r.why.empty() ? "done " + std::to_string(r.count) : "done with a reason: " + r.why;
    return (r.outcome == LayerJob::Refused ? "refused: " : "failed: ") + r.why
        + (r.count ? " and a count " + std::to_string(r.count) : "");
}

int MessageCount()
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    return GetLogEntries().GetCount();
}

// x y of every point of a file, as ogr2ogr writes them to CSV.
std::vector<std::pair<double, double>> OgrPoints(const std::string& command)
{
    std::vector<std::pair<double, double>> out;
    std::istringstream in(Sh(command));
    std::string line;
    while (std::getline(in, line)) {
        double x = 0, y = 0;
        if (std::sscanf(line.c_str(), "POINT (%lf %lf)", &x, &y) == 2
            || std::sscanf(line.c_str(), "\"POINT (%lf %lf)\"", &x, &y) == 2)
            out.push_back({x, y});
    }
    return out;
}

// A project in EOV (EPSG 23700) in a folder of its own, its layer list open.
class LayerExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        VectorGeoJson::Register();
        VectorMifMid::Register();
        VectorMapTab::Register();
        VectorText::Register();
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        TestFiles::WriteAll(folder + "Park.rvp", "");
        savedProject = CurrentProjectPath();
        CurrentProjectPath().Set((folder + "Park.rvp").c_str());
        savedProjections.Set(ProjectionFolder().GetText());
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        GridItem eov;
        ASSERT_TRUE(Grid::FindByEpsg(23700, eov));
        map.projection.grid.SetGridItem(eov);
        host = new Panel;
        root.Add(host, 0, "LeftPanel", 100);
        root.width = 400;
        root.height = 800;
        map.Name.SetText("Park");
        LayerManagerShell().layerPanel = host;
        ASSERT_TRUE(manager.Open(host));
        manager.NewLayerChoices().ChooseZip(false);
        manager.NewLayerChoices().ChooseCurrentProjection(true);
        manager.NewLayerChoices().ChoosePostfix("export");
        manager.NewLayerChoices().ChooseAddResultLayer(true);
    }
    void TearDown() override
    {
        File::ClearFaults();
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
        CurrentProjectPath() = savedProject;
        SetProjectionFolder(savedProjections.GetText());
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
    }

    // A point layer saved as a shapefile in the project folder: fields ID
    // and the second one, one record per point, value i + 1 in both.
    VectorShpDbf* AddPoints(const std::string& name, const char* second, int secondType, int count,
        double x0 = 650000.25, double y0 = 240000.5, const char* firstText = nullptr)
    {
        auto* layer = new VectorShpDbf();
        map.Append(layer);
        layer->geomType = GeometryPoint;
        layer->Coordinates3d.SetInt(0);
        layer->SetGeomDec(2);
        layer->table.AddField("ID", ValueInt, 8, 0, 0, nullptr, false);
        layer->table.AddField(second, secondType, 10, secondType == ValueReal ? 2 : 0, 0, nullptr, false);
        layer->Source.SetText((folder + name + ".shp").c_str());
        layer->Name.SetText(name.c_str());
        for (int i = 0; i < count; ++i) {
            Record record;
            EXPECT_TRUE(layer->table.Populate(record));
            const std::string text = "point:[" + std::to_string(x0 + i * 10.5) + "," + std::to_string(y0 + i * 7.25) + "]";
            EXPECT_TRUE(record.geometry.FromText(text.c_str()));
            record.values[0].SetInt(i + 1);
            if (secondType == ValueString)
                record.values[1].SetText(i == 0 && firstText ? firstText : std::to_string(i + 1).c_str());
            else if (secondType == ValueInt)
                record.values[1].SetInt(i + 1);
            else
                record.values[1].SetReal(i + 1.5);
            EXPECT_TRUE(layer->table.AddRecord(record, WriteLoad));
        }
        layer->table.fieldsChanged = true;
        EXPECT_TRUE(layer->Save());
        return layer;
    }
    void Select(std::initializer_list<Layer*> layers)
    {
        for (Layer* layer : layers)
            layer->marked = true;
        ASSERT_TRUE(manager.BuildLayerList(false, false));
    }

    RecordingCore core;
    Map map;
    LayerManager manager {&map, nullptr};
    Panel root;
    Panel* host = nullptr;
    std::string folder;
    String savedProject;
    String savedProjections;
};

TEST_F(LayerExportTest, FreeNamesNumberOnAndNeverMeetAStrangersFile)
{
    auto path = [&](const std::string& given, int format, const char* postfix, bool zip = false) {
        String out;
        EXPECT_TRUE(manager.GetExportFilePath(given.c_str(), format, out, postfix, zip));
        return std::string(out.GetText() ? out.GetText() : "");
    };
    TestFiles::WriteAll(folder + "Trees.map", "");
    TestFiles::WriteAll(folder + "Roads.dbf", "");
    TestFiles::WriteAll(folder + "Lake.prj", "");
    TestFiles::WriteAll(folder + "Park9.json", "");
    TestFiles::WriteAll(folder + "Zone.zip", "");
    const struct {
        std::string given;
        int format;
        const char* postfix;
        bool zip;
        std::string expected;
    } cases[] = {
        {folder + "Trees.shp", TypeVectorMap, "", false, folder + "Trees2.map"},
        {"/elsewhere/Trees.shp", TypeVectorGeoJson, "export", false, folder + "Trees_export.json"},
        {"Trees.map", TypeVectorMap, "", false, folder + "Trees2.map"},
        // A companion of the format is taken: .dbf, and the .prj the writer adds.
        {folder + "Roads.shp", TypeVectorShp, "", false, folder + "Roads2.shp"},
        {folder + "Lake.json", TypeVectorShp, "", false, folder + "Lake2.shp"},
        {folder + "Park9.shp", TypeVectorGeoJson, "", false, folder + "Park10.json"},
        {folder + "Zone.shp", TypeVectorMif, "", true, folder + "Zone2.mif"},
        {folder + "Zone.shp", TypeVectorMif, "", false, folder + "Zone.mif"},
        {folder + "Zone.shp", 99, "", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path(c.given, c.format, c.postfix, c.zip), c.expected) << c.given << " " << c.format;

    // Near the length limit the name grows to 1024 characters and no
    // further: when that one is taken too, there is no path.
    std::string deep = folder;
    while (deep.size() + 200 < 1023)
        deep += std::string(199, 'd') + "/";
    deep += std::string(1023 - 1 - deep.size() - 1, 'e') + "/";
    ASSERT_EQ(deep.size() + 1, 1023u);
    fs::create_directories(deep);
    TestFiles::WriteAll(deep + "p.rvp", "");
    CurrentProjectPath().Set((deep + "p.rvp").c_str());
    TestFiles::WriteAll(deep + "T.json", "");
    EXPECT_EQ(path(deep + "T.shp", TypeVectorGeoJson, ""), deep + "T2.json");
    TestFiles::WriteAll(deep + "T2.json", "");
    EXPECT_EQ(path(deep + "T.shp", TypeVectorGeoJson, ""), "");
}

TEST_F(LayerExportTest, PanelShowsTheSectionsOfTheFormatAndPresetsTheLayersGrid)
{
    VectorShpDbf* trees = AddPoints("Trees", "Height", ValueReal, 1);
    trees->ExportGridEpsg.SetInt(4326);
    Select({trees});
    manager.NewLayerChoices().ChooseFormat(TypeTableTxt);
    ASSERT_TRUE(manager.OpenExportLayerPanel());
    auto hidden = [&](const char* name) {
        Control* c = host->FindByName(name);
        EXPECT_NE(c, nullptr) << name;
        return c && (c->flags & ControlFlag::Hidden);
    };
    EXPECT_FALSE(hidden("TextExportPanel"));
    EXPECT_TRUE(hidden("ExportProjectionPanel"));
    EXPECT_FALSE(hidden("ZIP"));
    // "Use current" stays on; the output projection is the layer's own,
    // hidden until the switch goes off.
    EXPECT_EQ(manager.NewLayer().UseCurrentProjection().GetInt(), 1);
    EXPECT_EQ(manager.NewLayer().ExportGrid().epsgCode, 4326);
    EXPECT_TRUE(hidden("Output projection"));
    Control* projection = host->FindByName("Use current");
    ASSERT_NE(projection, nullptr);
    manager.NewLayerChoices().ChooseCurrentProjection(false);
    projection->Change();
    EXPECT_FALSE(hidden("Output projection"));
    manager.NewLayerChoices().ChooseFormat(TypeTableCrd);
    host->FindByName("Format")->Change();
    EXPECT_TRUE(hidden("TextExportPanel"));
    EXPECT_FALSE(hidden("ExportProjectionPanel"));
    // With several layers the postfix replaces name, code page and ZIP.
    dynamic_cast<Panel*>(host->FindByName("ExportLayerPanel"))->Destroy(false, false);
    VectorShpDbf* roads = AddPoints("Roads", "Width", ValueInt, 1);
    Select({trees, roads});
    ASSERT_TRUE(manager.OpenExportLayerPanel());
    EXPECT_NE(host->FindByName("Postfix"), nullptr);
    EXPECT_EQ(host->FindByName("ZIP"), nullptr);
    EXPECT_EQ(host->FindByName("File name"), nullptr);
}

TEST_F(LayerExportTest, OneLayerToZippedShapefileKeepsTheFilesItDidNotWrite)
{
    VectorShpDbf* trees = AddPoints("Trees", "Height", ValueReal, 5);
    Select({trees});
    // A stranger's file beside: the free-name search steps over it.
    TestFiles::WriteAll(folder + "Out.cpg", "stranger");
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    ASSERT_TRUE(manager.OpenExportLayerPanel());
    EXPECT_EQ(manager.NewLayer().Name().GetText(), std::string("Trees"));
    manager.NewLayerChoices().ChooseName("Out");
    manager.NewLayerChoices().ChooseZip(true);
    const int first = MessageCount();
    ASSERT_EQ(Said(manager.ExportSelected()), "done 1") << TitlesSince(first);
    EXPECT_NE(TitlesSince(first).find("1 layer/s exported!|" + folder + "Out2.shp"), std::string::npos)
        << TitlesSince(first);
    const std::string listing = Sh("unzip -l '" + folder + "Out2.zip'");
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        EXPECT_NE(listing.find(std::string("Out2") + ext), std::string::npos) << listing;
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
        EXPECT_FALSE(fs::exists(folder + "Out2" + ext)) << ext;
    EXPECT_EQ(TestFiles::ReadAll(folder + "Out.cpg"), "stranger");
    EXPECT_EQ(ExportedCount("/vsizip/" + folder + "Out2.zip/Out2.shp"), 5);
    EXPECT_FALSE(trees->marked);
}

TEST_F(LayerExportTest, SingleLayerRefusalsWriteNothing)
{
    VectorShpDbf* trees = AddPoints("Trees", "Height", ValueReal, 2);
    Select({trees});
    manager.NewLayerChoices().ChooseFormat(TypeVectorGeoJson);
    ASSERT_TRUE(manager.OpenExportLayerPanel());
    const auto before = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    manager.NewLayerChoices().ChooseName("");
    EXPECT_EQ(Said(manager.ExportSelected()), "refused: Enter export file name!");
    manager.NewLayerChoices().ChooseName("Trees");
    trees->Export.SetInt(0);
    const int first = MessageCount();
    EXPECT_EQ(Said(manager.ExportSelected()), "refused: Export of this layer is not allowed!");
    EXPECT_NE(TitlesSince(first).find("Export of this layer is not allowed!|Trees"), std::string::npos);
    EXPECT_FALSE(manager.OpenExportLayerPanel());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
    // An unwritable disk: the write fails, 0 counted, no file left.
    trees->Export.SetInt(1);
    Select({trees});
    File::FailNth(File::FaultWrite, 1);
    EXPECT_EQ(Said(manager.ExportSelected()), "failed: No layer has been exported!");
    File::ClearFaults();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), before);
    // No vector layer selected.
    trees->marked = false;
    manager.BuildLayerList(false, false);
    EXPECT_FALSE(manager.OpenExportLayerPanel());
}

TEST_F(LayerExportTest, SeveralLayersAndAGroupAsGeoJsonMatchOgr2ogr)
{
    VectorShpDbf* trees = AddPoints("Trees", "Height", ValueReal, 4);
    auto* group = new LayerGroup;
    group->Name.SetText("Group");
    map.Append(group);
    VectorShpDbf* roads = AddPoints("Roads", "Width", ValueInt, 3, 600000, 200000);
    VectorShpDbf* empty = AddPoints("Empty", "Width", ValueInt, 0);
    // Both made at the top level; into the group they go.
    map.layers.Remove(map.layers.GetCount() - 2, 2);
    group->Append(roads);
    group->Append(empty);
    VectorShpDbf* locked = AddPoints("Locked", "Width", ValueInt, 1);
    locked->Export.SetInt(0);
    Select({trees, group, locked});
    manager.NewLayerChoices().ChooseFormat(TypeVectorGeoJson);
    const int first = MessageCount();
    EXPECT_EQ(Said(manager.ExportSelected()), "done 3") << TitlesSince(first);
    EXPECT_NE(TitlesSince(first).find("3 layer/s exported!"), std::string::npos) << TitlesSince(first);
    EXPECT_FALSE(fs::exists(folder + "Locked_export.json"));
    EXPECT_EQ(ExportedCount(folder + "Empty_export.json"), 0);
    for (const char* name : {"Trees", "Roads"}) {
        const std::string ours = folder + name + "_export.json";
        const std::string source = folder + name + ".shp";
        EXPECT_EQ(ExportedCount(ours), ExportedCount(source)) << name;
        const auto got = OgrPoints("ogr2ogr -f CSV /vsistdout/ '" + ours + "' -lco GEOMETRY=AS_WKT");
        const auto want = OgrPoints(
            "ogr2ogr -f CSV /vsistdout/ '" + source + "' -s_srs EPSG:23700 -t_srs EPSG:4326 -lco GEOMETRY=AS_WKT");
        ASSERT_EQ(got.size(), want.size()) << name;
        ASSERT_FALSE(got.empty());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, kDegrees) << name << i;
            EXPECT_NEAR(got[i].second, want[i].second, kDegrees) << name << i;
        }
    }
    const std::string values = Sh("ogrinfo -ro -al -q '" + folder + "Roads_export.json'");
    EXPECT_NE(values.find("Width (Integer) = 3"), std::string::npos) << values;
}

TEST_F(LayerExportTest, TransformedShapefileHasEightDecimalsAndTheTargetsPrj)
{
    VectorShpDbf* trees = AddPoints("Trees", "Height", ValueReal, 3);
    Select({trees});
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    ASSERT_TRUE(manager.OpenExportLayerPanel());
    GridItem wgs;
    ASSERT_TRUE(Grid::FindByEpsg(4326, wgs));
    manager.NewLayerChoices().ChooseExportGrid(wgs);
    manager.NewLayerChoices().ChooseCurrentProjection(false);
    ASSERT_EQ(Said(manager.ExportSelected()), "done 1");
    const std::string out = folder + "Trees2.shp";
    const auto got = OgrPoints("ogr2ogr -f CSV /vsistdout/ '" + out + "' -lco GEOMETRY=AS_WKT");
    const auto want = OgrPoints("ogr2ogr -f CSV /vsistdout/ '" + folder
        + "Trees.shp' -s_srs EPSG:23700 -t_srs EPSG:4326 -lco GEOMETRY=AS_WKT");
    ASSERT_EQ(got.size(), 3u);
    ASSERT_EQ(want.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, kDegrees);
        EXPECT_NEAR(got[i].second, want[i].second, kDegrees);
    }
    const std::string same = Sh("/usr/bin/python3 -c \"from osgeo import osr; a = osr.SpatialReference(); "
                                 "a.SetFromUserInput(open('"
        + folder + "Trees2.prj').read()); b = osr.SpatialReference(); b.ImportFromEPSG(4326); "
                   "print('same' if a.IsSame(b) else 'differ')\"");
    EXPECT_NE(same.find("same"), std::string::npos) << same;
    // The source table is left without grids.
    EXPECT_EQ(trees->table.sourceGrid, nullptr);
    EXPECT_EQ(trees->table.targetGrid, nullptr);

    // A latitude beyond the pole in a geographic project: nothing is written
    // rather than a file with that point left in the map's system.
    map.projection.grid.SetGridItem(wgs);
    GridItem eov;
    ASSERT_TRUE(Grid::FindByEpsg(23700, eov));
    manager.NewLayerChoices().ChooseExportGrid(eov);
    VectorShpDbf* far = AddPoints("Far", "Height", ValueReal, 3, 19, 95);
    trees->marked = false;
    Select({far});
    manager.NewLayerChoices().ChooseName("Far");
    const int first = MessageCount();
    EXPECT_EQ(Said(manager.ExportSelected()), "failed: No layer has been exported!");
    EXPECT_NE(TitlesSince(first).find("Coordinates cannot be transformed!|Far: record 1"), std::string::npos)
        << TitlesSince(first);
    EXPECT_FALSE(fs::exists(folder + "Far2.shp"));
    EXPECT_FALSE(fs::exists(folder + "Far2.dbf"));
}

TEST_F(LayerExportTest, TextExportsAreReadByOgr)
{
    VectorShpDbf* trees = AddPoints("Trees", "Height", ValueReal, 3);
    Select({trees});
    SettingsData::Get().map.CsvExportDecimalsWithComma.SetInt(0);
    for (int format : {TypeTableCsv, TypeTableTxt, TypeTableDbf, TypeVectorMif}) {
        manager.NewLayerChoices().ChooseFormat(format);
        trees->marked = true;
        manager.BuildLayerList(false, false);
        ASSERT_TRUE(manager.OpenExportLayerPanel());
        manager.NewLayerChoices().ChooseName("Trees");
        ASSERT_EQ(Said(manager.ExportSelected()), "done 1") << format;
        std::string out = folder + "Trees" + kLayerTypeInfo[format].extensions;
        if (format == TypeTableTxt)
            out = "CSV:" + out;
        EXPECT_EQ(ExportedCount(out), 3) << out;
    }
    SettingsData::Get().map.CsvExportDecimalsWithComma.SetInt(1);
}

TEST_F(LayerExportTest, MergeMatchesOgrmergeAndNeverOverwrites)
{
    VectorShpDbf* a = AddPoints("A", "Height", ValueReal, 5);
    VectorShpDbf* b = AddPoints("B", "Height", ValueString, 4, 600000, 200000, "abc");
    // A text that is no number, a deleted and a filtered record.
    a->table.slots[1].flags |= RecordDeleted;
    b->table.slots[2].flags |= RecordFiltered;
    Select({a, b});
    ASSERT_TRUE(manager.OpenMerge());
    manager.NewLayerChoices().ChooseName("");
    EXPECT_EQ(Said(manager.MergeSelected()), "refused: Enter file name!");
    manager.NewLayerChoices().ChooseName("All");
    manager.NewLayerChoices().ChooseFormat(TypeVectorShp);
    const int first = MessageCount();
    ASSERT_EQ(Said(manager.MergeSelected()), "done 2") << TitlesSince(first);
    EXPECT_NE(TitlesSince(first).find("2 layer/s merged!"), std::string::npos);
    ASSERT_EQ(ExportedCount(folder + "All.shp"), 4 + 3);
    ASSERT_EQ(std::system(("ogrmerge.py -single -o '" + folder + "ref.shp' '" + folder + "A.shp' '" + folder
                              + "B.shp' >/dev/null 2>&1")
                              .c_str()),
        0);
    // ogrmerge sees the files (all records); ours leaves out the deleted and
    // the filtered one.
    EXPECT_EQ(ExportedCount(folder + "ref.shp"), 9);
    const std::string ours = Sh("ogrinfo -ro -al -q '" + folder + "All.shp'");
    EXPECT_NE(ours.find("Height (Real"), std::string::npos) << ours;
    // Reverse order per source, the first source first.
    EXPECT_LT(ours.find("ID (Integer) = 5"), ours.find("ID (Integer) = 3")) << ours;
    EXPECT_EQ(ours.find("ID (Integer) = 2\n  Height (Real) = 2.5"), std::string::npos) << ours;
    // The new layer stands at the top, nothing selected any more.
    ASSERT_GE(map.layers.GetCount(), 3);
    EXPECT_EQ(map.layers[0]->Name.GetText(), std::string("All"));
    EXPECT_FALSE(a->marked);
    // Again under the same name: refused, the file untouched.
    const std::string before = TestFiles::ReadAll(folder + "All.dbf");
    Select({a, b});
    EXPECT_EQ(Said(manager.MergeSelected()), "refused: File already exists!");
    EXPECT_EQ(TestFiles::ReadAll(folder + "All.dbf"), before);
    // A stranger's companion blocks the name too.
    TestFiles::WriteAll(folder + "Other.dbf", "x");
    manager.NewLayerChoices().ChooseName("Other");
    EXPECT_EQ(Said(manager.MergeSelected()), "refused: File already exists!");
    EXPECT_EQ(TestFiles::ReadAll(folder + "Other.dbf"), "x");
}

TEST_F(LayerExportTest, MergeThatCannotSaveOrMeetsABusyWorkerWritesNothing)
{
    VectorShpDbf* a = AddPoints("A", "Height", ValueReal, 2);
    VectorShpDbf* b = AddPoints("B", "Height", ValueReal, 2);
    Select({a, b});
    manager.NewLayerChoices().ChooseFormat(TypeVectorGeoJson);
    manager.NewLayerChoices().ChooseName("All");
    const int layers = map.layers.GetCount();
    File::FailNth(File::FaultWrite, 1);
    int first = MessageCount();
    EXPECT_EQ(Said(manager.MergeSelected()), "failed: Layer cannot be saved!");
    File::ClearFaults();
    EXPECT_NE(TitlesSince(first).find("Layer cannot be saved!"), std::string::npos) << TitlesSince(first);
    EXPECT_FALSE(fs::exists(folder + "All.json"));
    core.answer = false;
    first = MessageCount();
    EXPECT_EQ(Said(manager.MergeSelected()), "refused: A background job is still running, please wait!");
    EXPECT_NE(TitlesSince(first).find("A background job is still running"), std::string::npos);
    EXPECT_EQ(manager.CompressSelected(), 0);
    core.answer = true;
    EXPECT_FALSE(fs::exists(folder + "All.json"));
    EXPECT_EQ(map.layers.GetCount(), layers);
    // With "Add layer" off the file is written, the map unchanged.
    manager.NewLayerChoices().ChooseAddResultLayer(false);
    EXPECT_EQ(Said(manager.MergeSelected()), "done 2");
    EXPECT_EQ(ExportedCount(folder + "All.json"), 4);
    EXPECT_EQ(map.layers.GetCount(), layers);
}

TEST_F(LayerExportTest, CompressReportsTheLayersItSaved)
{
    VectorShpDbf* a = AddPoints("A", "Height", ValueReal, 100);
    VectorShpDbf* b = AddPoints("B", "Height", ValueReal, 10);
    for (int i = 0; i < 100; i += 10)
        a->table.slots[i].flags |= RecordDeleted;
    b->table.slots[0].flags |= RecordDeleted;
    Select({b, a});
    const std::string oldA = TestFiles::ReadAll(folder + "A.dbf");
    // The first save (A, the first row) meets a failing disk; B is still
    // compressed.
    File::FailNth(File::FaultWrite, 1);
    const int first = MessageCount();
    EXPECT_EQ(manager.CompressSelected(), 1);
    File::ClearFaults();
    EXPECT_NE(TitlesSince(first).find("1 layer/s compressed!"), std::string::npos) << TitlesSince(first);
    EXPECT_EQ(TestFiles::ReadAll(folder + "A.dbf"), oldA);
    EXPECT_EQ(ExportedCount(folder + "A.shp"), 100);
    EXPECT_EQ(ExportedCount(folder + "B.shp"), 9);
    // Again with a sound disk: 90 of 100 left, as ogrinfo counts.
    Select({a});
    EXPECT_EQ(manager.CompressSelected(), 1);
    EXPECT_EQ(ExportedCount(folder + "A.shp"), 90);
    EXPECT_FALSE(a->marked);
}

} // namespace
