#include "formats/interchange/Kml.h"

#include "coords/Grid.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "foundation/HttpClient.h"
#include "support/LocalHttpServer.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"
#include "raster/LayerRaster.h"
#include "raster/RasterRaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

Layer* MakeVector(LayerGroup*)
{
    return new LayerVector;
}

TEST(KmlLoad, FoldersAndKindsBecomeLayersWithFieldsClassesAndGridCoordinates)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlload2_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    std::ofstream(dir / "in.kml") << R"(<kml><Document>
<Style id="red"><PolyStyle><color>ff0000ff</color></PolyStyle></Style>
<Folder><name>Trees</name>
  <Placemark><name>oak</name><styleUrl>#red</styleUrl><ExtendedData><Data name="height"><value>12</value></Data></ExtendedData>
    <Point><coordinates>15,47</coordinates></Point></Placemark>
  <Placemark><name>plot</name><styleUrl>#red</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>15,47 15.01,47 15.01,47.01 15,47</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
</Folder></Document></kml>)";
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    Grid& grid = *map.GetGrid();
    ASSERT_TRUE(grid.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(grid.SetProjection(ProjTransverseMercator, 15, 0, 0, 0, 0.9996, 500000, 0, 1, 1));

    // Without the MAP layer class nothing is added.
    EXPECT_FALSE(KML::LoadKml(&map, nullptr, (dir / "in.kml").c_str()));
    EXPECT_EQ(map.GetCount(), 0);

    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, (dir / "in.kml").c_str()));
    UnregisterLayerClass("VectorMap");
    ASSERT_EQ(map.GetCount(), 2);
    int points = 0, areas = 0;
    for (int i = 0; i < map.GetCount(); ++i) {
        auto* layer = dynamic_cast<LayerVector*>(map.GetAt(i));
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(std::string(layer->Source.GetText()).find(dir.string()), 0u) << layer->Source.GetText();
        ASSERT_GE(layer->table.FindField("Style"), 0);
        EXPECT_EQ(layer->classes.GetCount(), 1);
        EXPECT_EQ(layer->classes[0]->FillColor.GetInt(), static_cast<int>(0xff0000ffu));
        Record record;
        layer->table.Populate(record);
        ASSERT_TRUE(layer->table.GetRecord(0, record, false, nullptr));
        if (layer->geomType == GeometryPoint) {
            ++points;
            EXPECT_EQ(std::string(layer->Name.GetText()), "Trees points");
            const int height = layer->table.FindField("height");
            ASSERT_GE(height, 0);
            EXPECT_STREQ(record.GetText(height), "12");
            EXPECT_STREQ(record.GetText(0), "oak");
            // cs2cs: 15E 47N is 500000.00 5205164.11 in UTM 33N.
            EXPECT_NEAR(record.geometry.GetPoint(0).x, 500000, 1e-6);
            EXPECT_NEAR(record.geometry.GetPoint(0).y, 5205164.11, 0.01);
        } else if (layer->geomType == GeometryArea) {
            ++areas;
            EXPECT_EQ(record.geometry.GetPointCount(), 4);
        }
    }
    EXPECT_EQ(points, 1);
    EXPECT_EQ(areas, 1);

    EXPECT_FALSE(KML::LoadKml(&map, nullptr, (dir / "missing.kml").c_str()));
    fs::remove_all(dir);
}

} // namespace

namespace {

TEST(KmlLoad, UnstyledPlacemarksDrawInADefaultClassAndOnesWithoutGeometryAreCounted)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlplain_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    std::ofstream(dir / "in.kml") << R"(<kml><Document>
<Style id="red"><IconStyle><color>ff0000ff</color></IconStyle></Style>
<Placemark><name>a</name><Point><coordinates>15,47</coordinates></Point></Placemark>
<Placemark><name>b</name><styleUrl>#red</styleUrl><Point><coordinates>15.1,47</coordinates></Point></Placemark>
<Placemark><name>c</name><ExtendedData><Data name="k"><value>1</value></Data></ExtendedData></Placemark>
<Placemark><name>d</name></Placemark>
</Document></kml>)";
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    const int logged = LogCount();
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, (dir / "in.kml").c_str()));
    UnregisterLayerClass("VectorMap");
    ASSERT_EQ(map.GetCount(), 1);
    auto* layer = dynamic_cast<LayerVector*>(map.GetAt(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->table.GetRecordCount(), 2);
    // The default class first, for the empty Style; then the style's own.
    ASSERT_EQ(layer->classes.GetCount(), 2);
    EXPECT_STREQ(layer->classes[0]->Value.GetText(), "");
    EXPECT_NE(layer->classes[0]->SymbolColor.GetInt(), 0);
    EXPECT_STREQ(layer->classes[1]->Value.GetText(), "#red");
    EXPECT_EQ(LogCount() - logged, 1);
    EXPECT_EQ(NewestLog().first, "2 placemarks without geometry were not imported!");
    fs::remove_all(dir);
}

// A lon/lat map stores degrees: the digits of the file's positions stay
// (1e-8 degree is about a millimetre), where a projected map's millimetres
// would cut them to a hundred metres.
TEST(KmlLoad, LonLatMapKeepsTheDigitsOfEveryDegree)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmldeg_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    std::ofstream(dir / "in.kml") << R"(<kml><Document>
<Placemark><name>mast</name><Point><coordinates>-76.20674867,43.10681709</coordinates></Point></Placemark>
<Placemark><name>edge</name><LineString><coordinates>-76.1,43.0 -76.12345678,43.98765432</coordinates></LineString></Placemark>
</Document></kml>)";
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    Grid& grid = *map.GetGrid();
    ASSERT_TRUE(grid.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(grid.SetProjection(ProjGeographic, 0, 0, 0, 0, 1, 0, 0, 1, 1));
    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, (dir / "in.kml").c_str()));
    UnregisterLayerClass("VectorMap");
    const struct {
        int kind;
        int point;
        double lon, lat;
    } kCases[] = {{GeometryPoint, 0, -76.20674867, 43.10681709}, {GeometryLine, 1, -76.12345678, 43.98765432}};
    ASSERT_EQ(map.GetCount(), 2);
    for (const auto& c : kCases) {
        LayerVector* layer = nullptr;
        for (int i = 0; i < map.GetCount(); ++i)
            if (auto* v = dynamic_cast<LayerVector*>(map.GetAt(i)); v && v->geomType == c.kind)
                layer = v;
        ASSERT_NE(layer, nullptr) << c.kind;
        Record record;
        layer->table.Populate(record);
        ASSERT_TRUE(layer->table.GetRecord(0, record, false, nullptr));
        EXPECT_NEAR(record.geometry.GetPoint(c.point).x, c.lon, 1e-8) << c.kind;
        EXPECT_NEAR(record.geometry.GetPoint(c.point).y, c.lat, 1e-8) << c.kind;
    }
    fs::remove_all(dir);
}

TEST(KmlLoad, GroundOverlayImageFromKmzLandsInTheProjectFolder)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlover_" + std::to_string(::getpid()));
    const fs::path project = dir / "project";
    fs::create_directories(project);
    fs::create_directories(dir / "pack" / "files");
    std::ofstream(project / "p.rvp") << "";
    std::ofstream(dir / "pack" / "doc.kml") << R"(<kml><Document>
<GroundOverlay><name>photo</name><Icon><href>files/o.png</href></Icon>
<LatLonBox><north>47.01</north><south>47</south><east>15.01</east><west>15</west><rotation>0</rotation></LatLonBox></GroundOverlay>
<GroundOverlay><name>evil</name><Icon><href>../o.png</href></Icon>
<LatLonBox><north>47.01</north><south>47</south><east>15.01</east><west>15</west></LatLonBox></GroundOverlay>
</Document></kml>)";
    ASSERT_EQ(std::system(("cd '" + (dir / "pack").string() + "' && convert -size 4x4 xc:red files/o.png && "
                           "zip -q -r ../o.kmz doc.kml files").c_str()), 0);
    RegisterRasterClasses();
    Map map;
    ASSERT_TRUE(map.SetProjectPath((project / "p.rvp").c_str()));
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, (dir / "o.kmz").c_str()));
    ASSERT_EQ(map.GetCount(), 1);
    auto* raster = dynamic_cast<LayerRaster*>(map.GetAt(0));
    ASSERT_NE(raster, nullptr);
    const std::string source = raster->Source.GetText();
    EXPECT_EQ(source.find(project.string()), 0u) << source;
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(std::string(raster->Name.GetText()), "photo");
    // The map is WGS84 degrees: pixel (0, 0) is the north-west corner.
    double corner[2] = { 0, 0 };
    raster->TransformPoint(corner, false);
    EXPECT_NEAR(corner[0], 15, 1e-9);
    EXPECT_NEAR(corner[1], 47.01, 1e-9);
    fs::remove_all(dir);
}

} // namespace

namespace {

TEST(KmlLoad, LinksInsideAnOgrKmzAndLoopingFileLinksAreFollowedOnce)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmllink_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    std::ofstream(dir / "in.geojson")
        << "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"name\":\"P1\","
           "\"kind\":\"oak\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[19.5,47.25]}}]}";
    ASSERT_EQ(std::system(("ogr2ogr -f LIBKML '" + (dir / "ogr.kmz").string() + "' '" + (dir / "in.geojson").string()
                              + "' 2>/dev/null")
                              .c_str()),
        0);
    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, (dir / "ogr.kmz").c_str()));
    ASSERT_EQ(map.GetCount(), 1);
    auto* layer = dynamic_cast<LayerVector*>(map.GetAt(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->table.GetRecordCount(), 1);
    EXPECT_GE(layer->table.FindField("kind"), 0);

    // a.kml and b.kml link each other: each is read once.
    std::ofstream(dir / "a.kml") << "<kml><Document><NetworkLink><Link><href>b.kml</href></Link></NetworkLink>"
                                    "<Placemark><name>a</name><Point><coordinates>1,2</coordinates></Point></Placemark>"
                                    "</Document></kml>";
    std::ofstream(dir / "b.kml") << "<kml><Document><NetworkLink><Link><href>a.kml</href></Link></NetworkLink>"
                                    "<NetworkLink><Link><href>../../etc/passwd</href></Link></NetworkLink>"
                                    "<Placemark><name>b</name><Point><coordinates>3,4</coordinates></Point></Placemark>"
                                    "</Document></kml>";
    Map second;
    ASSERT_TRUE(second.SetProjectPath((dir / "p.rvp").c_str()));
    ASSERT_TRUE(KML::LoadKml(&second, nullptr, (dir / "a.kml").c_str()));
    UnregisterLayerClass("VectorMap");
    ASSERT_EQ(second.GetCount(), 1);
    auto* both = dynamic_cast<LayerVector*>(second.GetAt(0));
    ASSERT_NE(both, nullptr);
    // a itself, b once, and a again through b's link (the first read of a.kml
    // was not a link): three at most, never endless.
    EXPECT_GE(both->table.GetRecordCount(), 2);
    EXPECT_LE(both->table.GetRecordCount(), 3);
    fs::remove_all(dir);
}

} // namespace

namespace {

bool NetworkUp()
{
    return true;
}

TEST(KmlLoad, HttpLinkIsFetchedIntoTheProjectFolderAndOtherSchemesAreNot)
{
    TestSupport::LocalHttpServer server;
    ASSERT_GT(server.Port(), 0);
    SetNetworkCheck(NetworkUp);
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlhttp_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    std::ofstream(dir / "a.kml") << "<kml><Document><NetworkLink><Link><href>" << "http://127.0.0.1:"
                                 << server.Port()
                                 << "/text/&lt;kml&gt;&lt;Placemark&gt;&lt;name&gt;web&lt;/name&gt;&lt;Point&gt;"
                                    "&lt;coordinates&gt;5,6&lt;/coordinates&gt;&lt;/Point&gt;&lt;/Placemark&gt;"
                                    "&lt;/kml&gt;</href></Link></NetworkLink>"
                                    "<NetworkLink><Link><href>file:///etc/passwd</href></Link></NetworkLink>"
                                    "<Placemark><name>a</name><Point><coordinates>1,2</coordinates></Point></Placemark>"
                                    "</Document></kml>";
    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    const bool loaded = KML::LoadKml(&map, nullptr, (dir / "a.kml").c_str());
    UnregisterLayerClass("VectorMap");
    SetNetworkCheck(nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(map.GetCount(), 1);
    auto* layer = dynamic_cast<LayerVector*>(map.GetAt(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->table.GetRecordCount(), 2);
    EXPECT_TRUE(fs::exists(dir / "kmllink_1.kml"));
    fs::remove_all(dir);
}

} // namespace

namespace {

TEST(KmlLoad, SchemaFieldsComeEvenWhenEveryValueIsEmpty)
{
    // ogr2ogr writes a field that is empty everywhere only in the Schema.
    const std::string kml = std::string(RAVOLIN_TEST_DATA) + "/formats/interchange/schema.kml";
    const std::string fields = TestFiles::RunCommand("ogrinfo -al -so '" + kml + "' 2>&1");
    ASSERT_NE(fields.find("note: String"), std::string::npos) << fields;
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlschema_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, kml.c_str()));
    UnregisterLayerClass("VectorMap");
    ASSERT_EQ(map.GetCount(), 1);
    auto* layer = dynamic_cast<LayerVector*>(map.GetAt(0));
    ASSERT_NE(layer, nullptr);
    const Table& t = layer->table;
    ASSERT_EQ(t.GetFieldCount(), 6);
    const char* names[] = {"Name", "Description", "Style", "kind", "note", "size"};
    for (int f = 0; f < 6; ++f)
        EXPECT_STREQ(t.fields[f]->Name.GetText(), names[f]);
    Record r;
    layer->table.Populate(r);
    ASSERT_TRUE(layer->table.GetRecord(1, r, false, nullptr));
    EXPECT_STREQ(r.GetText(3), "elm");
    EXPECT_EQ(std::string(r.GetText(4) ? r.GetText(4) : ""), "");
    fs::remove_all(dir);
}

TEST(KmlLoad, OneBudgetForTheWholeImportAndHostileLinksLeaveNothing)
{
    TestSupport::LocalHttpServer server;
    ASSERT_GT(server.Port(), 0);
    SetNetworkCheck(NetworkUp);
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlbudget_" + std::to_string(::getpid()));
    fs::create_directories(dir / "pack");
    std::ofstream(dir / "p.rvp") << "";
    // Five linked entries of about 100 KB each, and a link whose answer
    // declares 100 GB.
    std::string doc = "<kml><Document>";
    for (int i = 1; i <= 5; ++i) {
        doc += "<NetworkLink><Link><href>e" + std::to_string(i) + ".kml</href></Link></NetworkLink>";
        std::ofstream(dir / "pack" / ("e" + std::to_string(i) + ".kml"))
            << "<kml><Placemark><name>e" << i << "</name><description>" << std::string(100000, 'x')
            << "</description><Point><coordinates>1,2</coordinates></Point></Placemark></kml>";
    }
    doc += "<NetworkLink><Link><href>http://127.0.0.1:" + std::to_string(server.Port())
        + "/lying/100000000000/10</href></Link></NetworkLink>";
    doc += "<Placemark><name>top</name><Point><coordinates>1,2</coordinates></Point></Placemark></Document></"
           "kml>";
    std::ofstream(dir / "pack" / "doc.kml") << doc;
    ASSERT_EQ(std::system(("cd '" + (dir / "pack").string()
                  + "' && zip -q ../b.kmz doc.kml e1.kml e2.kml e3.kml "
                    "e4.kml e5.kml")
                              .c_str()),
        0);
    ASSERT_TRUE(RegisterLayerClass("VectorMap", MakeVector, TypeVectorMap));
    // Room for the archive and two entries.
    KML::SetImportBudget(fs::file_size(dir / "b.kmz") + 2 * 100200);
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    const bool loaded = KML::LoadKml(&map, nullptr, (dir / "b.kmz").c_str());
    KML::SetImportBudget(0);
    UnregisterLayerClass("VectorMap");
    SetNetworkCheck(nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(map.GetCount(), 1);
    auto* layer = dynamic_cast<LayerVector*>(map.GetAt(0));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->table.GetRecordCount(), 3); // the document and two entries
    // The huge answer was refused: no file of it stays.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind("kmllink_", 0), std::string::npos) << e.path();
    fs::remove_all(dir);
}

} // namespace
