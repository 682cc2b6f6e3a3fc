#include "formats/interchange/KmlDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(KmlDocument, OgrWrittenKmlGivesPlacemarksDataHolesAndMultiGeometry)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmldoc_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path json = dir / "parcels.geojson";
    std::ofstream(json)
        << "{\"type\":\"FeatureCollection\",\"features\":["
           "{\"type\":\"Feature\",\"properties\":{\"name\":\"A & B\",\"owner\":\"Kis\",\"area\":12.5},"
           "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[19,47],[19.1,47],[19.1,47.1],[19,47]],"
           "[[19.05,47.01],[19.06,47.01],[19.06,47.02],[19.05,47.01]]]}},"
           "{\"type\":\"Feature\",\"properties\":{\"name\":\"Two\",\"owner\":\"Nagy\",\"area\":3},"
           "\"geometry\":{\"type\":\"MultiLineString\",\"coordinates\":[[[18,46],[18.5,46.5]],[[17,45],[17.5,45.5]]]}}"
           "]}";
    const fs::path kml = dir / "parcels.kml";
    ASSERT_EQ(std::system(("ogr2ogr -f LIBKML '" + kml.string() + "' '" + json.string() + "' 2>/dev/null").c_str()), 0);
    std::ifstream in(kml);
    std::stringstream text;
    text << in.rdbuf();

    KmlDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Parse(text.str().c_str(), error)) << error;
    ASSERT_EQ(doc.placemarks.size(), 2u);
    const KmlPlacemark& a = doc.placemarks[0];
    EXPECT_EQ(a.name, "A & B");
    ASSERT_EQ(a.geometries.size(), 1u);
    EXPECT_EQ(a.geometries[0].kind, 3);
    ASSERT_EQ(a.geometries[0].rings.size(), 2u);
    EXPECT_DOUBLE_EQ(a.geometries[0].rings[1][0].x, 19.05);
    EXPECT_DOUBLE_EQ(a.geometries[0].rings[1][0].y, 47.01);
    bool owner = false;
    for (const auto& [name, value] : a.data)
        owner = owner || (name == "owner" && value == "Kis");
    EXPECT_TRUE(owner);
    const KmlPlacemark& b = doc.placemarks[1];
    ASSERT_EQ(b.geometries.size(), 2u);
    EXPECT_EQ(b.geometries[1].kind, 2);
    EXPECT_DOUBLE_EQ(b.geometries[1].rings[0][1].x, 17.5);
    EXPECT_EQ(doc.badCoordinates, 0);
    fs::remove_all(dir);
}

TEST(KmlDocument, FoldersStylesOverlaysAndLinks)
{
    const char* text = R"(<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Style id="s1"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle><PolyStyle><color>7f00ff00</color></PolyStyle></Style>
<StyleMap id="m1"><Pair><key>highlight</key><styleUrl>#none</styleUrl></Pair><Pair><key>normal</key><styleUrl>#s1</styleUrl></Pair></StyleMap>
<Folder><name>Outer</name>
  <Folder><name>Inner</name>
    <Placemark><name>p</name><description><![CDATA[<b>x</b>]]></description><styleUrl>#m1</styleUrl>
      <ExtendedData><SchemaData><SimpleData name="k">v</SimpleData></SchemaData></ExtendedData>
      <Point><coordinates> 19.5,47.25,100 </coordinates></Point></Placemark>
  </Folder>
  <GroundOverlay><name>photo</name><Icon><href>files/photo.jpg</href></Icon>
    <LatLonBox><north>47.3</north><south>47.2</south><east>19.6</east><west>19.4</west><rotation>12</rotation></LatLonBox></GroundOverlay>
</Folder>
<NetworkLink><Link><href>https://example.invalid/more.kml</href></Link></NetworkLink>
<Placemark><LineString><coordinates>1,2 3 4,5,6 ,7</coordinates></LineString></Placemark>
</Document></kml>)";
    KmlDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Parse(text, error)) << error;
    ASSERT_EQ(doc.folders.size(), 2u);
    EXPECT_EQ(doc.folders[0].name, "Outer");
    EXPECT_EQ(doc.folders[1].name, "Inner");
    EXPECT_EQ(doc.folders[1].parent, 0);
    ASSERT_EQ(doc.placemarks.size(), 2u);
    const KmlPlacemark& p = doc.placemarks[0];
    EXPECT_EQ(p.folder, 1);
    EXPECT_EQ(p.description, "<b>x</b>");
    ASSERT_EQ(p.data.size(), 1u);
    EXPECT_EQ(p.data[0].first, "k");
    EXPECT_EQ(p.data[0].second, "v");
    ASSERT_EQ(p.geometries.size(), 1u);
    EXPECT_DOUBLE_EQ(p.geometries[0].rings[0][0].z, 100);
    const KmlStyle* style = doc.FindStyle(p.styleUrl);
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->lineColour, 0xff0000ffu);
    EXPECT_EQ(style->polyColour, 0x7f00ff00u);
    EXPECT_DOUBLE_EQ(style->lineWidth, 3);
    ASSERT_EQ(doc.overlays.size(), 1u);
    EXPECT_EQ(doc.overlays[0].href, "files/photo.jpg");
    EXPECT_EQ(doc.overlays[0].folder, 0);
    EXPECT_DOUBLE_EQ(doc.overlays[0].north, 47.3);
    EXPECT_DOUBLE_EQ(doc.overlays[0].rotation, 12);
    ASSERT_EQ(doc.networkLinks.size(), 1u);
    EXPECT_EQ(doc.networkLinks[0], "https://example.invalid/more.kml");
    // "3" lacks a latitude and ",7" a longitude: both dropped and counted.
    ASSERT_EQ(doc.placemarks[1].geometries.size(), 1u);
    EXPECT_EQ(doc.placemarks[1].geometries[0].rings[0].size(), 2u);
    EXPECT_EQ(doc.badCoordinates, 2);
}

TEST(KmlDocument, DeeplyNestedDocumentsReadInOnePass)
{
    // Each start tag once looked through every open element: this nesting
    // took minutes.
    const int depth = 100000;
    std::string text = "<kml>";
    for (int i = 0; i < depth; ++i)
        text += "<Document>";
    text += "<Placemark><name>deep</name><Point><coordinates>1,2</coordinates></Point></Placemark>";
    for (int i = 0; i < depth; ++i)
        text += "</Document>";
    text += "</kml>";
    KmlDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Parse(text.c_str(), error)) << error;
    // The outermost Document is the file's own; each one inside is a folder.
    ASSERT_EQ(doc.folders.size(), size_t(depth - 1));
    ASSERT_EQ(doc.placemarks.size(), 1u);
    EXPECT_EQ(doc.placemarks[0].folder, depth - 2);
    EXPECT_EQ(doc.folders[size_t(depth - 2)].parent, depth - 3);
}

TEST(KmlDocument, MalformedXmlIsRefusedAndKeepsNothing)
{
    for (const char* text : { "<kml><Document><Placemark><name>a</Placemark></Document></kml>",
             "<kml><Document><Placemark>", "<kml><Placemark><Placemark><Point><coordinates>1,2</coordinates></Point>"
             "</Placemark><name>x</name></Placemark></kml" }) {
        KmlDocument doc;
        std::string error;
        EXPECT_FALSE(doc.Parse(text, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(doc.placemarks.empty());
    }
}

} // namespace

namespace {

TEST(KmlDocument, LoadsKmzUtf16AndRefusesAKmzWithoutKml)
{
    const fs::path dir = fs::temp_directory_path() / ("rv_kmlload_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string kml = "<kml><Document><Placemark><name>\xC3\xA1rv\xC3\xADz</name><Point><coordinates>1,2"
                            "</coordinates></Point></Placemark></Document></kml>";
    std::ofstream(dir / "plain.kml") << kml;
    KmlDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Load((dir / "plain.kml").c_str(), error)) << error;
    ASSERT_EQ(doc.placemarks.size(), 1u);
    EXPECT_EQ(doc.placemarks[0].name, "\xC3\xA1rv\xC3\xADz");

    // The same text as UTF-16 with its mark.
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && printf '\\377\\376' > u16.kml && iconv -f UTF-8 -t UTF-16LE "
                                                     "plain.kml >> u16.kml")
                              .c_str()),
        0);
    ASSERT_TRUE(doc.Load((dir / "u16.kml").c_str(), error)) << error;
    ASSERT_EQ(doc.placemarks.size(), 1u);
    EXPECT_EQ(doc.placemarks[0].name, "\xC3\xA1rv\xC3\xADz");

    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && cp plain.kml doc.kml && zip -q a.kmz doc.kml && "
                                                     "zip -q none.kmz plain.kml && mv plain.kml x.txt && "
                                                     "zip -q none.kmz x.txt && zip -q -d none.kmz plain.kml")
                              .c_str()),
        0);
    ASSERT_TRUE(doc.Load((dir / "a.kmz").c_str(), error)) << error;
    EXPECT_EQ(doc.placemarks.size(), 1u);
    EXPECT_FALSE(doc.Load((dir / "none.kmz").c_str(), error));
    EXPECT_NE(error.find(".kml"), std::string::npos) << error;
    EXPECT_FALSE(doc.Load((dir / "missing.kml").c_str(), error));
    fs::remove_all(dir);
}

} // namespace
