// The KML import with the real MAP/TAB layers: the imported layers saved by
// the map's SaveVectorLayers and read back from their files equal what the
// import built.
#include "formats/interchange/Kml.h"

#include "coords/Grid.h"
#include "features/Record.h"
#include "formats/vector/VectorMapTab.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "layers/Map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char kKml[] = R"(<?xml version="1.0"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Style id="red"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle><PolyStyle><color>7f00ff00</color></PolyStyle></Style>
<Style id="blue"><IconStyle><color>ffff0000</color></IconStyle></Style>
<StyleMap id="pair"><Pair><key>normal</key><styleUrl>#red</styleUrl></Pair><Pair><key>highlight</key><styleUrl>#blue</styleUrl></Pair></StyleMap>
<Folder><name>Forest &amp; field</name>
 <Placemark><name>Oak</name><description>old &lt;tree&gt;</description><styleUrl>#blue</styleUrl>
  <ExtendedData><Data name="height"><value>12.5</value></Data><Data name="species"><value>Quercus r&#243;bur</value></Data></ExtendedData>
  <Point><coordinates>19.05,47.5,130</coordinates></Point></Placemark>
 <Placemark><name>Birch</name><styleUrl>#blue</styleUrl>
  <ExtendedData><Data name="species"><value>Betula</value></Data></ExtendedData>
  <Point><coordinates>19.06,47.51</coordinates></Point></Placemark>
 <Placemark><name>Plot</name><styleUrl>#pair</styleUrl>
  <ExtendedData><Data name="owner"><value>Kis</value></Data></ExtendedData>
  <Polygon><outerBoundaryIs><LinearRing><coordinates>19,47 19.1,47 19.1,47.1 19,47.1 19,47</coordinates></LinearRing></outerBoundaryIs>
  <innerBoundaryIs><LinearRing><coordinates>19.02,47.02 19.04,47.02 19.04,47.04 19.02,47.02</coordinates></LinearRing></innerBoundaryIs>
  <innerBoundaryIs><LinearRing><coordinates>19.06,47.06 19.08,47.06 19.08,47.08 19.06,47.06</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>
</Folder>
<Folder><name>Roads</name>
 <Placemark><name>Track</name><styleUrl>#red</styleUrl>
  <MultiGeometry><LineString><coordinates>18.9,47.2 19.0,47.25 19.1,47.3</coordinates></LineString>
  <LineString><coordinates>19.2,47.3 19.3,47.35</coordinates></LineString>
  <Point><coordinates>18.9,47.2</coordinates></Point></MultiGeometry></Placemark>
</Folder>
</Document></kml>)";

} // namespace

TEST(KmlMapTab, ImportedLayersSavedAsMapTabReadBackEqual)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlmaptab_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "p.rvp") << "";
    std::ofstream(dir / "in.kml") << kKml;
    Map map;
    ASSERT_TRUE(map.SetProjectPath((dir / "p.rvp").c_str()));
    Grid& grid = *map.GetGrid();
    ASSERT_TRUE(grid.SetEllipsoid(6378137, 298.257223563, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(grid.SetProjection(ProjTransverseMercator, 19, 0, 0, 0, 0.9996, 500000, 0, 1, 1));

    VectorMapTab::Register();
    ASSERT_TRUE(KML::LoadKml(&map, nullptr, (dir / "in.kml").c_str()));
    // Two kinds in the first folder, two in the second (lines and the point).
    ASSERT_EQ(map.GetCount(), 4);
    ASSERT_TRUE(map.SaveVectorLayers());

    int records = 0;
    for (int i = 0; i < map.GetCount(); ++i) {
        auto* imported = dynamic_cast<VectorMapTab*>(map.GetAt(i));
        ASSERT_NE(imported, nullptr) << i;
        SCOPED_TRACE(imported->Name.GetText());
        std::string source = imported->Source.GetText();
        EXPECT_EQ(source.rfind(dir.string(), 0), 0u) << source;
        ASSERT_TRUE(fs::exists(source)) << source;
        ASSERT_TRUE(fs::exists(fs::path(source).replace_extension(".tab")));

        VectorMapTab back;
        back.Source.SetText(source.c_str());
        ASSERT_TRUE(back.Load(nullptr));
        const Table& a = imported->table;
        const Table& b = back.table;
        EXPECT_EQ(back.geomType, imported->geomType);
        ASSERT_EQ(b.GetFieldCount(), a.GetFieldCount());
        for (int f = 0; f < a.GetFieldCount(); ++f) {
            EXPECT_STREQ(b.fields[f]->Name.GetText(), a.fields[f]->Name.GetText());
            EXPECT_EQ(b.fields[f]->Type, a.fields[f]->Type);
        }
        ASSERT_EQ(b.GetRecordCount(), a.GetRecordCount());
        // Coordinates are stored as integers of the table's precision.
        const double step = std::pow(10.0, -a.precision);
        for (int r = 0; r < a.GetRecordCount(); ++r) {
            Record ra;
            Record rb;
            imported->table.Populate(ra);
            back.table.Populate(rb);
            ASSERT_TRUE(imported->table.GetRecord(r, ra, true, nullptr));
            ASSERT_TRUE(back.table.GetRecord(r, rb, true, nullptr));
            for (int f = 0; f < a.GetFieldCount(); ++f)
                EXPECT_STREQ(rb.GetText(f), ra.GetText(f)) << r << "/" << f;
            EXPECT_EQ(rb.geometry.type, ra.geometry.type);
            ASSERT_EQ(rb.geometry.parts.GetCount(), ra.geometry.parts.GetCount()) << r;
            for (int p = 0; p < ra.geometry.parts.GetCount(); ++p) {
                ASSERT_EQ(rb.geometry.parts[p].GetCount(), ra.geometry.parts[p].GetCount()) << r << "/" << p;
                for (int k = 0; k < ra.geometry.parts[p].GetCount(); ++k) {
                    EXPECT_NEAR(rb.geometry.parts[p][k].x, ra.geometry.parts[p][k].x, step);
                    EXPECT_NEAR(rb.geometry.parts[p][k].y, ra.geometry.parts[p][k].y, step);
                }
            }
            ++records;
            // What the KML said, through the files.
            std::string name = rb.GetText(0);
            if (name == "Oak") {
                EXPECT_STREQ(rb.GetText(1), "old <tree>");
                EXPECT_STREQ(rb.GetText(2), "#blue");
                EXPECT_STREQ(rb.GetText(back.table.FindField("species")), "Quercus r\xC3\xB3" "bur");
                EXPECT_STREQ(rb.GetText(back.table.FindField("height")), "12.5");
            } else if (name == "Plot") {
                EXPECT_EQ(rb.geometry.parts.GetCount(), 3); // the outer ring and two holes
                EXPECT_STREQ(rb.GetText(back.table.FindField("owner")), "Kis");
            }
        }
    }
    EXPECT_EQ(records, 6); // Oak, Birch, Plot, a record per line of the track, its point
    UnregisterLayerClass("VectorMap");
    UnregisterLayerClass("TableTab");
    fs::remove_all(dir);
}
