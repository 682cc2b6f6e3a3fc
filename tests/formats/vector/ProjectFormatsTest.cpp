// Format layers inside a project: the layers open in the project's
// coordinate system, a layer whose file cannot be read stays unshown, and a
// GeoJSON "crs" member is honoured.
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorShpDbf.h"

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

class ProjectFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = ProjectionFolder();
        SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
        VectorMifMid::Register();
        VectorGeoJson::Register();
    }
    void TearDown() override { SetProjectionFolder(saved); }

    static void SetEpsg(Grid& grid, int code)
    {
        GridItem item;
        ASSERT_TRUE(Grid::FindByEpsg(code, item));
        ASSERT_EQ(item.epsgCode, code);
        ASSERT_TRUE(grid.SetGridItem(item));
    }

    // Every vertex of every record, in table order.
    static std::vector<Point> Points(LayerVector& layer)
    {
        std::vector<Point> out;
        Record r;
        layer.table.Populate(r);
        for (int i = 0; i < layer.table.GetRecordCount(); ++i) {
            if (!layer.table.GetRecord(i, r, false, nullptr))
                continue;
            for (int k = 0; k < r.geometry.GetPointCount(); ++k)
                out.push_back(r.geometry.GetPoint(k));
        }
        return out;
    }

    String saved;
};

// The "x y" pairs of ogrinfo's geometry lines, in order.
std::vector<Point> OgrPoints(const std::string& path)
{
    std::vector<Point> out;
    std::istringstream lines(TestFiles::RunCommand("ogrinfo -al -q '" + path + "' 2>&1"));
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find_last_of('(');
        if (line.find("POINT") == std::string::npos && line.find("POLYGON") == std::string::npos
            && line.find("LINESTRING") == std::string::npos)
            continue;
        std::string inner = line.substr(open + 1);
        for (char& c : inner)
            if (c == ',' || c == ')')
                c = ' ';
        std::istringstream numbers(inner);
        Point p {0, 0, 0};
        while (numbers >> p.x >> p.y)
            out.push_back(p);
    }
    return out;
}

// How many messages name path at the head of their detail.
int MessagesAbout(const std::string& path)
{
    std::lock_guard<std::mutex> hold(GetLogLock());
    int n = 0;
    for (LogBaseEntry* entry : GetLogEntries()) {
        const char* detail = entry->detail.GetText();
        n += detail && std::string(detail).rfind(path, 0) == 0 ? 1 : 0;
    }
    return n;
}

} // namespace

TEST_F(ProjectFormats, LonLatMifOpensInTheProjectsUtmGridAndABrokenLayerIsKeptUnshown)
{
    // The project file writes the layer tree before its projection block:
    // read in that order, the MIF was never converted.
    const std::string dir = TestFiles::TempFolder("project", "utm");
    for (const char* name : {"lonlat.mif", "lonlat.mid", "utm.geojson"})
        fs::copy_file(kData + name, dir + name);
    TestFiles::WriteAll(dir + "broken.geojson", "{\"type\": \"FeatureCollection\", \"features\": [");
    {
        Map map;
        SetEpsg(map.projection.grid, 32634);
        const struct {
            const char* name;
            std::string source;
            LayerVector* layer;
        } layers[] = {{"Parcels", dir + "lonlat.mif", new VectorMifMid()},
            {"Broken", dir + "broken.geojson", new VectorGeoJson()}, {"Utm", dir + "utm.geojson", new VectorGeoJson()}};
        for (const auto& l : layers) {
            l.layer->Name.SetText(l.name);
            l.layer->Source.SetText(l.source.c_str());
            l.layer->Edit.SetInt(1);
            ASSERT_TRUE(map.Append(l.layer));
        }
        SetDrawLayer(layers[1].layer);
        ASSERT_TRUE(map.SaveProject((dir + "p.rvp").c_str(), 0));
    }
    Map map;
    int records = 0, changed = 0;
    ASSERT_TRUE(map.LoadProject((dir + "p.rvp").c_str(), &records, &changed, 0));
    EXPECT_EQ(map.projection.grid.epsgCode, 32634);
    // One message says why, the reader's own; nothing generic on top.
    EXPECT_EQ(LogCount("Layer's loading failed!", (dir + "broken.geojson").c_str()), 0);
    EXPECT_EQ(MessagesAbout(dir + "broken.geojson"), 1);
    // The unreadable layer stays in the project, as a refused raster does,
    // but nothing may edit or write it: its file would be replaced by an
    // empty collection.
    auto* broken = dynamic_cast<LayerVector*>(map.FindLayer("Broken"));
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->refused);
    EXPECT_EQ(broken->table.GetRecordCount(), 0);
    EXPECT_EQ(EditLayers().drawLayer, nullptr);
    map.SetEditLayers();
    EXPECT_NE(EditLayers().drawLayer, broken);
    auto* mif = dynamic_cast<LayerVector*>(map.FindLayer("Parcels"));
    auto* utm = dynamic_cast<LayerVector*>(map.FindLayer("Utm"));
    ASSERT_NE(mif, nullptr);
    ASSERT_NE(utm, nullptr);
    // ogr2ogr's own conversion of the same parcels, to 3 decimals.
    std::vector<Point> ours = Points(*mif), theirs = Points(*utm), reference = OgrPoints(dir + "utm.geojson");
    ASSERT_EQ(reference.size(), 8u);
    ASSERT_EQ(theirs.size(), 7u); // the ring's closing point is not kept
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_NEAR(ours[k].x, theirs[k].x, 0.002) << k;
        EXPECT_NEAR(ours[k].y, theirs[k].y, 0.002) << k;
    }
    EXPECT_DOUBLE_EQ(theirs[5].x, reference[6].x);
    EXPECT_DOUBLE_EQ(theirs[5].y, reference[6].y);

    // A whole save keeps the file in longitude and latitude, to the digits
    // it came with.
    mif->table.fieldsChanged = true;
    ASSERT_TRUE(mif->Save(nullptr));
    EXPECT_NE(TestFiles::ReadAll(dir + "lonlat.mif").find("CoordSys Earth Projection 1, 104"), std::string::npos);
    std::vector<Point> before = OgrPoints(kData + "lonlat.mif"), after = OgrPoints(dir + "lonlat.mif");
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
        EXPECT_NEAR(after[k].x, before[k].x, 1e-7) << k;
        EXPECT_NEAR(after[k].y, before[k].y, 1e-7) << k;
    }

    // Saving every layer and the project passes the unreadable one by and
    // keeps its entry.
    EXPECT_TRUE(map.SaveVectorLayers());
    ASSERT_TRUE(map.SaveProject((dir + "again.rvp").c_str(), 0));
    EXPECT_NE(TestFiles::ReadAll(dir + "again.rvp").find("Name=Broken"), std::string::npos);
    EXPECT_EQ(TestFiles::ReadAll(dir + "broken.geojson"), "{\"type\": \"FeatureCollection\", \"features\": [");
}

TEST_F(ProjectFormats, AMifWithoutCoordSysHoldsLonLat)
{
    // The fixture is lonlat.mif less its CoordSys line: ogrinfo reads the
    // same degrees from both.
    const std::string bare = kData + "nocoordsys.mif";
    ASSERT_EQ(TestFiles::ReadAll(bare).find("CoordSys"), std::string::npos);
    std::vector<Point> degrees = OgrPoints(kData + "lonlat.mif"), read = OgrPoints(bare);
    ASSERT_EQ(read.size(), 8u);
    for (size_t k = 0; k < read.size(); ++k) {
        EXPECT_DOUBLE_EQ(read[k].x, degrees[k].x) << k;
        EXPECT_DOUBLE_EQ(read[k].y, degrees[k].y) << k;
    }
    // In a UTM map (zone 34) it meets ogr2ogr's conversion of the same
    // parcels.
    Grid utm;
    utm.SetProjection(ProjTransverseMercator, 21, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    VectorMifMid mif(&utm);
    mif.Source.SetText(bare.c_str());
    ASSERT_TRUE(mif.Load(nullptr));
    VectorGeoJson metres(&utm);
    metres.Source.SetText((kData + "utm.geojson").c_str());
    ASSERT_TRUE(metres.Load(nullptr));
    std::vector<Point> ours = Points(mif), theirs = Points(metres);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t k = 0; k < ours.size(); ++k) {
        EXPECT_NEAR(ours[k].x, theirs[k].x, 0.002) << k;
        EXPECT_NEAR(ours[k].y, theirs[k].y, 0.002) << k;
    }
}

TEST_F(ProjectFormats, DegreesKeepTheirDigitsInALonLatProject)
{
    // At the default three decimals 21.0000001 read as 21.
    const std::string dir = TestFiles::TempFolder("project", "lonlat");
    for (const char* name : {"lonlat.mif", "lonlat.mid", "utm.geojson"})
        fs::copy_file(kData + name, dir + name);
    {
        Map map;
        SetEpsg(map.projection.grid, 4326);
        auto* mif = new VectorMifMid();
        mif->Name.SetText("Parcels");
        mif->Source.SetText((dir + "lonlat.mif").c_str());
        ASSERT_TRUE(map.Append(mif));
        ASSERT_TRUE(map.SaveProject((dir + "p.rvp").c_str(), 0));
    }
    Map map;
    int records = 0, changed = 0;
    ASSERT_TRUE(map.LoadProject((dir + "p.rvp").c_str(), &records, &changed, 0));
    auto* mif = dynamic_cast<LayerVector*>(map.FindLayer("Parcels"));
    ASSERT_NE(mif, nullptr);
    std::vector<Point> ours = Points(*mif), reference = OgrPoints(dir + "lonlat.mif");
    ASSERT_EQ(ours.size(), 7u);
    // Stored to 8 decimals, cut rather than rounded.
    EXPECT_NEAR(ours[0].x, 21.0000001, 2e-8);
    EXPECT_NEAR(ours[0].y, 47.5000001, 2e-8);
    EXPECT_NEAR(ours[5].x, reference[6].x, 2e-8);
    EXPECT_NEAR(ours[6].y, reference[7].y, 2e-8);
}

TEST_F(ProjectFormats, GeoJsonCrsNamesTheSystemOfItsPositions)
{
    // utm.geojson holds metres of EPSG:32634; read into longitude and
    // latitude they meet the lon/lat MIF they were made from.
    Grid wgs84;
    VectorMifMid degrees(&wgs84);
    degrees.Source.SetText((kData + "lonlat.mif").c_str());
    ASSERT_TRUE(degrees.Load(nullptr));
    VectorGeoJson metres(&wgs84);
    metres.Source.SetText((kData + "utm.geojson").c_str());
    ASSERT_TRUE(metres.Load(nullptr));
    std::vector<Point> a = Points(degrees), b = Points(metres);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_NEAR(a[k].x, b[k].x, 1e-6) << k;
        EXPECT_NEAR(a[k].y, b[k].y, 1e-6) << k;
    }

    // Names the catalogue does not hold, or a crs after the features, are
    // refused with the reason.
    const std::string dir = TestFiles::TempFolder("project", "crs");
    const std::string point = R"({"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [500000, 5200000]}})";
    const struct {
        std::string text;
        const char* detail;
    } cases[] = {
        {R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:EPSG::999999"}}, "features": [)"
                + point + "]}",
            "not in the catalogue"},
        {R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "local"}}, "features": [)" + point
                + "]}",
            "not in the catalogue"},
        {R"({"type": "FeatureCollection", "features": [)" + point
                + R"(], "crs": {"type": "name", "properties": {"name": "EPSG:32634"}}})",
            "follows the features"},
    };
    for (const auto& c : cases) {
        TestFiles::WriteAll(dir + "c.geojson", c.text);
        VectorGeoJson layer;
        layer.Source.SetText((dir + "c.geojson").c_str());
        EXPECT_FALSE(layer.Load(nullptr)) << c.text;
        EXPECT_NE(NewestLog().second.find(c.detail), std::string::npos) << NewestLog().second;
    }
    // CRS84 is longitude and latitude.
    TestFiles::WriteAll(dir + "c.geojson",
        R"({"type": "FeatureCollection", "crs": {"type": "name", "properties": {"name": "urn:ogc:def:crs:OGC:1.3:CRS84"}}, "features": [{"type": "Feature", "properties": {}, "geometry": {"type": "Point", "coordinates": [19, 47]}}]})");
    VectorGeoJson plain;
    plain.Source.SetText((dir + "c.geojson").c_str());
    ASSERT_TRUE(plain.Load(nullptr));
    EXPECT_NEAR(Points(plain).at(0).x, 19, 1e-9);
}

// A shapefile whose ".prj" names another zone than the project's is read in
// the project's grid (where ogr2ogr puts it), and an attribute edit writes
// it back in its own zone with every vertex where it was; a ".prj" that
// names no known system is said once and the numbers taken as they stand.
TEST_F(ProjectFormats, ShapefileOfAnotherZoneOpensInTheMapGridAndIsSavedInItsOwn)
{
    const std::string dir = TestFiles::TempFolder("project", "zones");
    TestFiles::WriteAll(dir + "src.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"a\"},"
        "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[-76.01,42.1],[-75.9,42.1],[-75.95,42.2],"
        "[-76.01,42.1]]]}}]}");
    TestFiles::RunCommand("ogr2ogr -s_srs EPSG:4326 -t_srs EPSG:32617 '" + dir + "z17.shp' '" + dir + "src.geojson' 2>&1");
    TestFiles::RunCommand("ogr2ogr -t_srs EPSG:32618 '" + dir + "z18.shp' '" + dir + "z17.shp' 2>&1");
    const std::vector<Point> inFile = OgrPoints(dir + "z17.shp");
    const std::vector<Point> inMap = OgrPoints(dir + "z18.shp");
    ASSERT_EQ(inFile.size(), 4u);
    ASSERT_EQ(inMap.size(), 4u);
    const std::string prj = TestFiles::ReadAll(dir + "z17.prj");

    Map map;
    SetEpsg(map.projection.grid, 32618);
    auto* layer = new VectorShpDbf();
    layer->Source.SetText((dir + "z17.shp").c_str());
    ASSERT_TRUE(map.Append(layer));
    layer->SetGeomDec(6);
    ASSERT_TRUE(layer->Load(nullptr));
    std::vector<Point> read = Points(*layer);
    ASSERT_EQ(read.size(), 3u); // the ring's closing point is not kept twice
    for (size_t k = 0; k < read.size(); ++k) {
        EXPECT_NEAR(read[k].x, inMap[k].x, 0.001) << k;
        EXPECT_NEAR(read[k].y, inMap[k].y, 0.001) << k;
    }

    Record record;
    layer->table.Populate(record);
    ASSERT_TRUE(layer->table.GetRecord(0, record, false, nullptr));
    record.values[layer->table.FindField("name")].SetText("b");
    ASSERT_TRUE(layer->table.UpdateRecord(0, record, WriteUser, true));
    ASSERT_TRUE(layer->Save());
    const std::vector<Point> written = OgrPoints(dir + "z17.shp");
    ASSERT_EQ(written.size(), inFile.size());
    for (size_t k = 0; k < written.size(); ++k) {
        EXPECT_NEAR(written[k].x, inFile[k].x, 1e-6) << k;
        EXPECT_NEAR(written[k].y, inFile[k].y, 1e-6) << k;
    }
    EXPECT_EQ(TestFiles::ReadAll(dir + "z17.prj"), prj);
    EXPECT_NE(TestFiles::RunCommand("ogrinfo -al -q '" + dir + "z17.shp' 2>&1").find("name (String) = b"),
        std::string::npos);

    TestFiles::WriteAll(dir + "z17.prj", "PROJCS[\"Nowhere\",GEOGCS[\"x\"");
    ASSERT_TRUE(layer->Load(nullptr));
    EXPECT_EQ(MessagesAbout(dir + "z17.prj"), 1);
    read = Points(*layer);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_NEAR(read[0].x, inFile[0].x, 1e-6);
    EXPECT_NEAR(read[0].y, inFile[0].y, 1e-6);
}

// A ".prj" of the project's own system in another tool's words (the shipped
// EOV sample's, and GDAL's for EPSG:23700) reads the numbers as they stand
// and says nothing.
TEST_F(ProjectFormats, ShapefileOfTheMapsOwnSystemOpensQuietly)
{
    const std::string dir = TestFiles::TempFolder("project", "own");
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
        TestFiles::WriteAll(dir + "esri" + ext, TestFiles::ReadAll(std::string(RAVOLIN_SOURCE_DIR "/samples/08") + ext));
    TestFiles::RunCommand("ogr2ogr -a_srs EPSG:23700 '" + dir + "gdal.shp' '" + dir + "esri.shp' 2>&1");
    const std::vector<Point> inFile = OgrPoints(dir + "esri.shp");
    ASSERT_FALSE(inFile.empty());
    for (const char* name : {"esri", "gdal"}) {
        {
            SCOPED_TRACE(name);
            Map map;
            SetEpsg(map.projection.grid, 23700);
            auto* layer = new VectorShpDbf();
            layer->Source.SetText((dir + name + ".shp").c_str());
            ASSERT_TRUE(map.Append(layer));
            layer->SetGeomDec(6);
            ASSERT_TRUE(layer->Load(nullptr));
            EXPECT_EQ(MessagesAbout(dir + name + ".prj"), 0);
            const std::vector<Point> read = Points(*layer);
            ASSERT_FALSE(read.empty());
            EXPECT_NEAR(read[0].x, inFile[0].x, 1e-6);
            EXPECT_NEAR(read[0].y, inFile[0].y, 1e-6);
        }
    }
}
