// Adding real layer files (made by GDAL's tools) and creating new ones that
// ogrinfo reads back; broken files are refused one by one.
#include "managers/LayerManager.h"
#include "managers/LayerNames.h"

#include "features/Table.h"
#include "foundation/File.h"
#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMapTab.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"
#include "formats/vector/VectorStrata.h"
#include "formats/vector/VectorText.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "raster/LayerRaster.h"
#include "raster/RasterRaw.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kSpData = "/usr/lib/R/site-library/spData/";

// ogrinfo's "Extent: (x0, y0) - (x1, y1)" as min x, min y, max x, max y.
bool OgrExtent(const std::string& path, double box[4])
{
    const std::string out = TestFiles::RunCommand("ogrinfo -so -al '" + path + "' 2>/dev/null");
    const size_t at = out.find("Extent: ");
    return at != std::string::npos
        && std::sscanf(out.c_str() + at, "Extent: (%lf, %lf) - (%lf, %lf)", &box[0], &box[1], &box[2], &box[3]) == 4;
}

// The messages from entry first on, one a line, for failure output.
std::string LogSince(int first)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    std::string out;
    Array<LogBaseEntry*>& list = GetLogEntries();
    for (int i = first; i < list.GetCount(); ++i)
        out += std::string(list[i]->title.GetText() ? list[i]->title.GetText() : "") + " | "
            + (list[i]->detail.GetText() ? list[i]->detail.GetText() : "") + "\n";
    return out;
}

class LayerAddTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorShpDbf::Register();
        VectorGeoJson::Register();
        VectorMifMid::Register();
        VectorDxf::Register();
        VectorText::Register();
        VectorMapTab::Register();
        VectorStrata::Register();
        VectorBna::Register();
        RegisterRasterClasses();
        ClearEditLayers();
        folder = TestFiles::TempFolder("managers", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        map.GeomDec.SetInt(6);
    }
    void TearDown() override
    {
        ClearEditLayers();
        fs::remove_all(folder);
    }
    void Run(const std::string& command)
    {
        ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
    }

    std::string folder;
    Map map;
    LayerManager manager {&map, nullptr};
};

TEST(LayerTypeOfPath, ExtensionsCaseAndRefusals)
{
    const std::pair<const char*, int> cases[] = {
        {"/a/b.shp", TypeVectorShp}, {"/a/B.SHP", TypeVectorShp}, {"/a/b.geojson", TypeVectorGeoJson},
        {"/a/b.JSON", TypeVectorGeoJson}, {"/a/b.map", TypeVectorMap}, {"/a/b.mif", TypeVectorMif},
        {"/a/b.tif", TypeRasterTif}, {"/a/b.jp2", TypeRasterJp2}, {"/a/b.dbf", TypeTableDbf},
        {"/a/b.csv", TypeTableCsv}, {"/a/b.kml", 0}, {"/a/noext", 0}, {"/a.b/noext", 0},
        {"/a/b.", 0}, {"", 0}, {nullptr, 0},
    };
    for (const auto& [path, code] : cases)
        EXPECT_EQ(LayerTypeOfPath(path), code) << (path ? path : "null");
}

TEST_F(LayerAddTest, RealFilesAreAddedAndBrokenOnesRefusedOneByOne)
{
    const std::string shapes = std::string(kSpData) + "shapes/";
    // A shapefile written with capital extensions.
    for (const char* ext : {"shp", "shx", "dbf"}) {
        std::string upper(ext);
        for (char& ch : upper)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        fs::copy_file(shapes + "columbus." + ext, folder + "COLUMBUS." + upper);
    }
    fs::copy_file(shapes + "cycle_hire.geojson", folder + "cycle_hire.geojson");
    Run("ogr2ogr -f 'MapInfo File' '" + folder + "baltim.mif' '" + shapes + "baltim.shp'");
    Run("gdal_translate -co TFW=YES '" + std::string(kSpData) + "raster/elev.tif' '" + folder + "elev.tif'");
    // The broken ones.
    TestFiles::WriteAll(folder + "picture.shp", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'));
    const std::string geojson = TestFiles::ReadAll(shapes + "cycle_hire.geojson");
    TestFiles::WriteAll(folder + "cut.geojson", geojson.substr(0, geojson.size() / 2));
    TestFiles::WriteAll(folder + "empty.tif", "");
    TestFiles::WriteAll(folder + "places.kml", "<kml/>");
    TestFiles::WriteAll(folder + "noext", "x");
    fs::create_directory(folder + "x.shp");

    const char* order[] = {"COLUMBUS.SHP", "picture.shp", "cycle_hire.geojson", "cut.geojson", "empty.tif",
        "baltim.mif", "places.kml", "noext", "x.shp", "elev.tif", "missing.shp"};
    Array<String> paths;
    for (const char* name : order)
        paths.Add(String((folder + name).c_str()));
    const int logged = LogCount();
    manager.AddLayerDirect(paths);

    // Vectors on top in the order added, the raster below them.
    EXPECT_EQ(Names(&map), "baltim,cycle_hire,COLUMBUS,elev") << LogSince(logged);
    for (const char* bad : {"picture.shp", "cut.geojson", "empty.tif", "places.kml", "noext", "x.shp", "missing.shp"})
        EXPECT_EQ(LogCount("Layer cannot be loaded!", (folder + bad).c_str()), 1) << bad;
    // The raster's own box for the 0-byte TIFF.
    EXPECT_GE(LogCount("Layer cannot be loaded!", ("Please check the content of the file " + folder + "empty.tif!").c_str()), 1);

    ASSERT_EQ(map.layers.GetCount(), 4);
    EXPECT_EQ(map.layers[0]->type, TypeVectorMif);
    EXPECT_EQ(map.layers[1]->type, TypeVectorGeoJson);
    EXPECT_EQ(map.layers[2]->type, TypeVectorShp);
    EXPECT_EQ(map.layers[3]->type, TypeRasterTif);
    EXPECT_STREQ(static_cast<LayerVector*>(map.layers[2])->Source.GetText(), (folder + "COLUMBUS.SHP").c_str());
    // The map's decimals, except that lon/lat files read into this
    // geographic map keep a millimetre's worth: their readers see its grid.
    for (int i = 0; i < 3; ++i) {
        auto* vector = static_cast<LayerVector*>(map.layers[i]);
        EXPECT_EQ(vector->GeomDec.GetInt(), i < 2 ? 8 : 6) << i;
        EXPECT_GT(vector->table.GetRecordCount(), 0);
    }
    // The shapefile's box is the one ogrinfo gives (to its six decimals).
    double want[4];
    ASSERT_TRUE(OgrExtent(folder + "COLUMBUS.SHP", want));
    const double* got = map.layers[2]->GetBound();
    ASSERT_NE(got, nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], 1.5e-6) << k; // ogrinfo prints six decimals
}

// JPEG 2000 with its world file, DXF and CSV made by GDAL's tools: the
// added layers cover what gdalinfo and ogrinfo give and hold their records.
TEST_F(LayerAddTest, Jpeg2000DxfAndCsvAreAddedAsGdalReadsThem)
{
    const std::string shapes = std::string(kSpData) + "shapes/";
    Run("gdal_translate -co TFW=YES '" + std::string(kSpData) + "raster/elev.tif' '" + folder + "elev.tif'");
    Run("gdal_translate -of PNM -ot Byte -scale '" + folder + "elev.tif' '" + folder + "elev.pgm'");
    // Six pixels a side allow two resolution levels at most.
    Run("opj_compress -n 2 -i '" + folder + "elev.pgm' -o '" + folder + "elev.jp2'");
    fs::copy_file(folder + "elev.tfw", folder + "elev.j2w");
    Run("ogr2ogr -f DXF '" + folder + "columbus.dxf' '" + shapes + "columbus.shp'");
    Run("ogr2ogr -f CSV -lco SEPARATOR=SEMICOLON '" + folder + "baltim.csv' '" + shapes + "baltim.shp'");

    Layer* jp2 = manager.AddLayer((folder + "elev.jp2").c_str(), false);
    ASSERT_NE(jp2, nullptr) << LogSince(0);
    EXPECT_EQ(jp2->type, TypeRasterJp2);
    const std::string info = TestFiles::RunCommand("gdalinfo '" + folder + "elev.jp2' 2>&1");
    double left, top, right, bottom;
    const size_t ul = info.find("Upper Left");
    const size_t lr = info.find("Lower Right");
    ASSERT_TRUE(ul != std::string::npos && lr != std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + ul, "Upper Left ( %lf, %lf)", &left, &top), 2) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + lr, "Lower Right ( %lf, %lf)", &right, &bottom), 2) << info;
    const double* box = jp2->GetBound();
    ASSERT_NE(box, nullptr);
    EXPECT_NEAR(box[0], left, 1e-6);
    EXPECT_NEAR(box[1], bottom, 1e-6);
    EXPECT_NEAR(box[2], right, 1e-6);
    EXPECT_NEAR(box[3], top, 1e-6);

    auto* dxf = dynamic_cast<LayerVector*>(manager.AddLayer((folder + "columbus.dxf").c_str(), false));
    ASSERT_NE(dxf, nullptr) << LogSince(0);
    double want[4];
    ASSERT_TRUE(OgrExtent(folder + "columbus.dxf", want));
    const double* got = dxf->GetBound();
    ASSERT_NE(got, nullptr);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(got[k], want[k], 1.5e-6) << k;
    EXPECT_GT(dxf->table.GetRecordCount(), 0);

    auto* csv = dynamic_cast<LayerVector*>(manager.AddLayer((folder + "baltim.csv").c_str(), false));
    ASSERT_NE(csv, nullptr) << LogSince(0);
    EXPECT_EQ(csv->table.GetRecordCount(), 211);
    EXPECT_EQ(csv->table.GetFieldCount(), 17);
    EXPECT_EQ(Names(&map), "baltim,columbus,elev");
}

TEST_F(LayerAddTest, NothingAddedWarnsOnce)
{
    Array<String> paths;
    const int before = LogCount();
    manager.AddLayerDirect(paths);
    EXPECT_EQ(LogCount(), before + 1);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Layer is not loaded!"), std::string("File cannot be opened!")));
    EXPECT_EQ(map.layers.GetCount(), 0);
}

TEST_F(LayerAddTest, CreatedLayersOpenInOgrinfoWithTheirFieldsAndGeometry)
{
    struct Case {
        const char* name;
        int geomType;
        const char* ogrGeometry; // what ogrinfo -so says; null: not checked
    } cases[] = {
        {"points.shp", 1, "3D Measured Point"},
        {"lines.shp", 2, "3D Measured Line String"},
        {"areas.shp", 3, "3D Measured Polygon"},
        {"points.geojson", 1, nullptr},
        {"points.mif", 1, nullptr},
        {"points.dxf", 2, nullptr},
        {"table.csv", 1, nullptr},
        {"table.dbf", 1, nullptr},
    };
    manager.NewLayerChoices().ChooseCodePage(1250);
    for (const Case& c : cases) {
        manager.NewLayerChoices().ChooseKind(c.geomType);
        const std::string path = folder + c.name;
        Layer* layer = manager.AddLayer(path.c_str(), true);
        ASSERT_NE(layer, nullptr) << c.name;
        auto* vector = dynamic_cast<LayerVector*>(layer);
        ASSERT_NE(vector, nullptr) << c.name;
        EXPECT_EQ(map.layers[0], layer) << c.name;
        EXPECT_EQ(vector->Edit.GetInt(), 1) << c.name;
        EXPECT_EQ(vector->CodePage.GetInt(), vector->type == TypeVectorGeoJson ? 1209 : 1250) << c.name;
        EXPECT_EQ(NewestLog().first.empty() ? "" : NewestLog().first, "Successfully created!") << c.name;
        ASSERT_TRUE(fs::exists(path)) << c.name;
        const std::string info = TestFiles::RunCommand("ogrinfo -so -al '" + path + "' 2>&1");
        EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << c.name << "\n" << info;
        if (c.ogrGeometry) {
            EXPECT_NE(info.find(std::string("Geometry: ") + c.ogrGeometry), std::string::npos) << c.name << "\n" << info;
        }
        // Shapefiles and DBF tables carry the default fields by name.
        if (vector->type == TypeVectorShp || vector->type == TypeTableDbf) {
            ASSERT_GT(vector->table.GetFieldCount(), 0) << c.name;
            for (int f = 0; f < vector->table.GetFieldCount(); ++f) {
                const std::string field = vector->table.fields[f]->Name.GetText();
                EXPECT_NE(info.find(field.substr(0, 10) + ":"), std::string::npos) << c.name << " " << field << "\n" << info;
            }
        }
    }
    EXPECT_EQ(map.layers.GetCount(), int(std::size(cases)));
}

// The formats GDAL does not read (and TXT, which it reads only when told it
// is CSV): each new file opens again in a fresh layer of its class with no
// records, the geometry type and the default fields.
TEST_F(LayerAddTest, CreatedLayersOfTheOtherFormatsReadBack)
{
    const struct {
        const char* name;
        int geomType;
    } cases[] = {
        {"areas.map", 3}, {"lines.strata", 2}, {"points.bna", 1}, {"table.tab", 1}, {"coords.crd", 1}, {"table.txt", 1},
    };
    for (const auto& c : cases) {
        manager.NewLayerChoices().ChooseKind(c.geomType);
        const std::string path = folder + c.name;
        auto* created = dynamic_cast<LayerVector*>(manager.AddLayer(path.c_str(), true));
        ASSERT_NE(created, nullptr) << c.name;
        ASSERT_TRUE(fs::exists(path)) << c.name;
        std::unique_ptr<Layer> object(manager.CreateLayerObject(created->type));
        auto* again = dynamic_cast<LayerVector*>(object.get());
        ASSERT_NE(again, nullptr) << c.name;
        again->Source.SetText(path.c_str());
        ASSERT_TRUE(again->Load(nullptr)) << c.name;
        EXPECT_EQ(again->table.GetRecordCount(), 0) << c.name;
        // BNA and Strata keep the kind in each record only: an empty file has none.
        if (again->type == TypeVectorMap) {
            EXPECT_EQ(again->geomType, c.geomType) << c.name;
        }
        auto names = [](LayerVector* layer) {
            std::string out;
            for (int f = 0; f < layer->table.GetFieldCount(); ++f)
                out += std::string(layer->table.fields[f]->Name.GetText()) + ",";
            return out;
        };
        ASSERT_GT(created->table.GetFieldCount(), 0) << c.name;
        // A coordinate list adds its point number and coordinate columns.
        EXPECT_EQ(names(again), (again->type == TypeTableCrd ? "PONT_ID,PosX,PosY,PosZ," : "") + names(created))
            << c.name;
    }
    // GDAL reads the tab separated text when told it is CSV.
    const std::string info = TestFiles::RunCommand("ogrinfo -so -al 'CSV:" + folder + "table.txt' 2>&1");
    EXPECT_NE(info.find("Feature Count: 0"), std::string::npos) << info;
    auto* txt = dynamic_cast<LayerVector*>(map.layers[0]);
    ASSERT_NE(txt, nullptr);
    for (int f = 0; f < txt->table.GetFieldCount(); ++f)
        EXPECT_NE(info.find(std::string(txt->table.fields[f]->Name.GetText()) + ":"), std::string::npos) << info;
}

// An empty table file is refused; a name that is no UTF-8 still reaches
// the file; a disk that fails while a new layer is written leaves neither a
// row nor a file.
TEST_F(LayerAddTest, EmptyTablesOddNamesAndFailingDisksAreHandled)
{
    TestFiles::WriteAll(folder + "empty.dbf", "");
    EXPECT_EQ(manager.AddLayer((folder + "empty.dbf").c_str(), false), nullptr);
    EXPECT_EQ(LogCount("Layer cannot be loaded!", (folder + "empty.dbf").c_str()), 1);
    EXPECT_EQ(map.layers.GetCount(), 0);

    const std::string odd = folder + "plot\xff\xfe";
    for (const char* ext : {".shp", ".shx", ".dbf"})
        fs::copy_file(std::string(kSpData) + "shapes/columbus" + ext, odd + ext);
    auto* layer = dynamic_cast<LayerVector*>(manager.AddLayer((odd + ".shp").c_str(), false));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->table.GetRecordCount(), 49);
    EXPECT_STREQ(layer->Source.GetText(), (odd + ".shp").c_str());

    for (const char* name : {"failed.shp", "failed.geojson", "failed.csv"}) {
        manager.NewLayerChoices().ChooseKind(1);
        File::FailNth(File::FaultWrite, 1);
        EXPECT_EQ(manager.AddLayer((folder + name).c_str(), true), nullptr) << name;
        File::ClearFaults();
        EXPECT_FALSE(fs::exists(folder + name)) << name;
        EXPECT_EQ(LogCount("Layer cannot be loaded!", (folder + name).c_str()), 1) << name;
    }
    EXPECT_EQ(map.layers.GetCount(), 1);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("failed"), std::string::npos) << entry.path();
}

TEST_F(LayerAddTest, CreatingIntoAFolderThatIsNotThereInsertsNothing)
{
    const std::string path = folder + "missing/points.shp";
    EXPECT_EQ(manager.AddLayer(path.c_str(), true), nullptr);
    EXPECT_EQ(map.layers.GetCount(), 0);
    EXPECT_EQ(LogCount("Layer cannot be loaded!", path.c_str()), 1);
    EXPECT_FALSE(fs::exists(path));
}

TEST(LayerAppend, VectorsOnTopRastersAboveTheFirstRaster)
{
    RegisterRasterClasses();
    Map map;
    LayerManager manager(&map, nullptr);
    auto vector = [](const char* name) {
        auto* layer = new LayerVector;
        layer->type = TypeVectorShp;
        layer->Name.SetText(name);
        return layer;
    };
    auto raster = [&](const char* name) {
        Layer* layer = manager.CreateLayerObject(TypeRasterTif);
        layer->Name.SetText(name);
        return layer;
    };
    auto* table = new LayerVector;
    table->type = TypeTableDbf;
    table->Name.SetText("table");
    ASSERT_TRUE(LayerManager::AppendLayer(raster("r1"), &map));
    ASSERT_TRUE(LayerManager::AppendLayer(vector("v1"), &map));
    ASSERT_TRUE(LayerManager::AppendLayer(table, &map));
    ASSERT_TRUE(LayerManager::AppendLayer(raster("r2"), &map));
    ASSERT_TRUE(LayerManager::AppendLayer(vector("v2"), &map));
    EXPECT_EQ(Names(&map), "v2,v1,table,r2,r1");
    EXPECT_FALSE(LayerManager::AppendLayer(nullptr, &map));
    Layer* loose = vector("loose");
    EXPECT_FALSE(LayerManager::AppendLayer(loose, nullptr));
    delete loose;
    // Objects of every file class, none for the others.
    for (int code : {TypeRasterTif, TypeRasterJp2, TypeRasterPng})
        EXPECT_NE(std::unique_ptr<Layer>(manager.CreateLayerObject(code)), nullptr) << code;
    for (int code : {0, int(TypeVectorLog), int(TypeRasterWMS), int(TypeLayerGroupPrivate), 99})
        EXPECT_EQ(manager.CreateLayerObject(code), nullptr) << code;
}

} // namespace
