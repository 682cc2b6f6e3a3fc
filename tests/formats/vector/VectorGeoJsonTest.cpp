#include "formats/vector/VectorGeoJson.h"

#include "coords/Grid.h"
#include "foundation/Value.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

std::string TempFolder(const char* name) { return TestFiles::TempFolder("geojson", name); }
using TestFiles::ReadAll;
using TestFiles::WriteAll;
using TestFiles::RunCommand;

bool Load(VectorGeoJson& layer, const std::string& path)
{
    layer.Source.SetText(path.c_str());
    return layer.Load(nullptr);
}

// A layer on a Web Mercator map.
class MercatorGeoJson final : public VectorGeoJson {
public:
    MercatorGeoJson() { grid.SetProjection(ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 1); }
    Grid* GetGrid() override { return &grid; }
    Grid grid;
};

} // namespace

TEST(VectorGeoJson, LongitudeAndLatitudeComeIntoTheMapGridAndGoBack)
{
    std::string dir = TempFolder("grid");
    MercatorGeoJson layer;
    layer.SetGeomDec(4);
    ASSERT_TRUE(Load(layer, kData + "kinds.geojson"));
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    const double radius = 6378137.0, pi = 3.14159265358979323846;
    EXPECT_NEAR(r.geometry.GetPoint(0).x, radius * 19.05 * pi / 180, 1e-3);
    EXPECT_NEAR(r.geometry.GetPoint(0).y, radius * std::log(std::tan(pi / 4 + 47.5 * pi / 360)), 1e-3);
    layer.Source.SetText((dir + "m.geojson").c_str());
    ASSERT_TRUE(layer.Save());
    std::string info = RunCommand("ogrinfo -al -q '" + dir + "m.geojson' 2>&1");
    EXPECT_NE(info.find("POINT (19.05 47.5)"), std::string::npos) << info;
    EXPECT_NE(info.find("POLYGON ((10 40,11 40,11 41,10 41,10 40),"), std::string::npos) << info;
}

TEST(VectorGeoJson, ReadsEveryGeometryAndPropertyKindOgrWrites)
{
    VectorGeoJson layer;
    ASSERT_TRUE(Load(layer, kData + "kinds.geojson"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetFieldCount(), 4);
    const struct {
        const char* name;
        int type;
    } fields[] = {{"name", ValueString}, {"count", ValueInt}, {"height", ValueReal}, {"alive", ValueBool}};
    for (int f = 0; f < 4; ++f) {
        EXPECT_STREQ(t.fields[f]->Name.GetText(), fields[f].name);
        EXPECT_EQ(t.fields[f]->Type, fields[f].type) << f;
    }
    EXPECT_EQ(layer.geomType, 4); // points, lines and areas
    ASSERT_EQ(t.GetRecordCount(), 7);
    Record r;
    t.Populate(r);
    const struct {
        int type, parts, points;
    } shapes[] = {{GeometryPoint, 1, 1}, {GeometryPoint, 1, 2}, {GeometryLine, 1, 2}, {GeometryLine, 2, 4},
        {GeometryArea, 2, 8}, {GeometryArea, 2, 6}, {GeometryNone, 0, 0}};
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(t.GetRecord(i, r, false, nullptr));
        EXPECT_EQ(r.geometry.type, shapes[i].type) << i;
        EXPECT_EQ(r.geometry.parts.GetCount(), shapes[i].parts) << i;
        EXPECT_EQ(r.geometry.GetPointCount(), shapes[i].points) << i;
        EXPECT_EQ(r.sourceKey, uint64_t(i));
    }
    ASSERT_TRUE(t.GetRecord(0, r, false, nullptr));
    EXPECT_STREQ(r.values[0].GetText(), "Oak \"old\"");
    EXPECT_EQ(r.values[1].GetInt(), 7);
    EXPECT_DOUBLE_EQ(r.values[2].GetReal(), 12.5);
    EXPECT_EQ(r.values[3].GetInt(), 1);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).x, 19.05);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).y, 47.5);
    ASSERT_TRUE(t.GetRecord(2, r, false, nullptr));
    EXPECT_EQ(r.values[1].GetText(), nullptr); // null stays null
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(1).z, 120.5);
}

TEST(VectorGeoJson, WritesWhatOgrinfoReadsAndReadsItBack)
{
    std::string dir = TempFolder("write");
    VectorGeoJson layer;
    ASSERT_TRUE(Load(layer, kData + "kinds.geojson"));
    std::string target = dir + "out.geojson";
    layer.Source.SetText(target.c_str());
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(target + ".tmp"));

    std::string info = RunCommand("ogrinfo -al -q '" + target + "' 2>&1");
    for (const char* expected : {"name (String) = Oak \"old\"", "count (Integer) = 7", "height (Real) = 12.5",
             "alive (Integer(Boolean)) = 1", "alive (Integer(Boolean)) = 0", "POINT (19.05 47.5)",
             "MULTIPOINT ((19.1 47.1),(19.2 47.2))", "MULTILINESTRING ((18 46,18.5 46.5),(18.6 46.6,18.7 46.9))",
             "LINESTRING Z (19 47 100,19.5 47.5 120.5)", "MULTIPOLYGON (((20 40,21 40,21 41,20 40)),((22 40,23 40,23 41,22 40)))"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    // Exterior counter-clockwise, hole clockwise, whatever the table held.
    EXPECT_NE(info.find("POLYGON ((10 40,11 40,11 41,10 41,10 40),(10.2 40.2,10.2 40.8,10.8 40.8,10.8 40.2,10.2 40.2))"),
        std::string::npos)
        << info;

    VectorGeoJson again;
    ASSERT_TRUE(Load(again, target));
    ASSERT_EQ(again.table.GetRecordCount(), 7);
    ASSERT_EQ(again.table.GetFieldCount(), 4);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(again.table.fields[f]->Type, layer.table.fields[f]->Type);
    Record a, b;
    layer.table.Populate(a);
    again.table.Populate(b);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(layer.table.GetRecord(i, a, false, nullptr));
        ASSERT_TRUE(again.table.GetRecord(i, b, false, nullptr));
        ASSERT_EQ(a.geometry.GetPointCount(), b.geometry.GetPointCount()) << i;
        for (int k = 0; k < a.geometry.GetPointCount(); ++k) {
            EXPECT_NEAR(a.geometry.GetPoint(k).x, b.geometry.GetPoint(k).x, 1e-9);
            EXPECT_NEAR(a.geometry.GetPoint(k).y, b.geometry.GetPoint(k).y, 1e-9);
        }
        for (int f = 0; f < 4; ++f) {
            const char* x = a.values[f].GetText();
            const char* y = b.values[f].GetText();
            EXPECT_EQ(std::string(x ? x : "(null)"), std::string(y ? y : "(null)")) << i << " " << f;
        }
    }
}

TEST(VectorGeoJson, CoordinatesKeepNineDecimalsOfDegrees)
{
    std::string dir = TempFolder("decimals");
    VectorGeoJson layer;
    layer.Source.SetText((dir + "p.geojson").c_str());
    layer.geomType = GeometryPoint;
    layer.SetGeomDec(9); // the table keeps as many as the layer says
    layer.table.AddField("ID", ValueInt, 8, 0, WriteUser, nullptr, false);
    Record r;
    layer.table.Populate(r);
    r.values[0].SetInt(1);
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{19.123456789, -47.000000012, 0});
    ASSERT_TRUE(layer.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    EXPECT_NE(ReadAll(dir + "p.geojson").find("[19.123456789,-47.000000012]"), std::string::npos)
        << ReadAll(dir + "p.geojson");
}

TEST(VectorGeoJson, BadInputIsRefusedWithAMessageAndNothingHalfRead)
{
    std::string dir = TempFolder("bad");
    const struct {
        const char* text;
        const char* detail;
    } cases[] = {
        {"{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",", "malformed or cut"},
        {"{\"type\":\"FeatureCollection\" \"features\":[]}", "malformed"},
        {"", "empty"},
        {"[1,2]", "not a GeoJSON object"},
        {"{\"type\":\"Point\",\"coordinates\":[[1,2]]}", "wrong depth"},
        {"{\"type\":\"LineString\",\"coordinates\":[1,2]}", "wrong depth"},
        {"{\"type\":\"Polygon\",\"coordinates\":[[1,2],[3,4]]}", "wrong depth"},
        {"{\"type\":\"Point\",\"coordinates\":[1]}", "position"},
        {"{\"type\":\"Point\",\"coordinates\":[1,\"2\"]}", "wrong depth"},
        // Numbers that cannot be degrees in a file that says they are.
        {"{\"type\":\"Point\",\"crs\":{\"type\":\"name\",\"properties\":{\"name\":"
         "\"urn:ogc:def:crs:OGC:1.3:CRS84\"}},\"coordinates\":[10,95]}",
            "longitude and latitude"},
        {"{\"type\":\"Blob\",\"coordinates\":[1,2]}", "Unknown geometry type"},
        {"{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":[1],\"geometry\":null}]}",
            "not an object"},
        {"{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[nan,1]}}]}",
            "unknown value"},
        {"{\"type\":\"FeatureCollection\",\"features\":[1]}", "no feature array"},
        {"{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Point\"}]}", "not a feature"},
        {"{\"type\":\"FeatureCollection\",\"features\":[1,{\"type\":\"Feature\",\"geometry\":null}]}",
            "not a feature"},
        {"{\"type\":\"FeatureCollection\",\"features\":5}", "no feature array"},
        // A later feature of the wrong form is the answer before an earlier bad geometry.
        {"{\"features\":[{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1]}},"
         "{\"type\":\"Feature\",\"properties\":\"x\"}],\"type\":\"FeatureCollection\"}",
            "not an object"},
        {"{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"geometry\":null},"
         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[1]}}]}",
            "Feature 2: A position"},
    };
    for (const auto& c : cases) {
        std::string path = dir + "bad.geojson";
        WriteAll(path, c.text);
        VectorGeoJson layer;
        const int before = LogCount();
        EXPECT_FALSE(Load(layer, path)) << c.text;
        EXPECT_EQ(LogCount() - before, 1) << c.text;
        EXPECT_EQ(layer.table.GetRecordCount(), 0) << c.text;
        EXPECT_EQ(layer.table.GetFieldCount(), 0) << c.text;
        EXPECT_NE(NewestLog().second.find(c.detail), std::string::npos) << c.text << " -> " << NewestLog().second;
        EXPECT_EQ(ReadAll(path), c.text); // nothing written
    }
    // A zero byte is refused wherever it stands, also behind other faults.
    for (std::string text : {std::string("{\"type\":\"Point\",\"coordinates\":[1,2]}") + '\0',
             std::string("{\"type\":\"Point\" \"coordinates\":[1,2]}") + std::string(70000, ' ') + '\0',
             std::string("{\"type\":\"Po") + '\0' + "int\",\"coordinates\":[1,2]}"}) {
        WriteAll(dir + "zero.geojson", text);
        VectorGeoJson layer;
        EXPECT_FALSE(Load(layer, dir + "zero.geojson"));
        EXPECT_NE(NewestLog().second.find("zero byte"), std::string::npos) << NewestLog().second;
    }
    // Deep nesting is refused, not recursed into.
    std::string deep = "{\"type\":\"Feature\",\"properties\":{\"a\":" + std::string(5000, '[')
        + std::string(5000, ']') + "},\"geometry\":null}";
    WriteAll(dir + "deep.geojson", deep);
    VectorGeoJson layer;
    EXPECT_FALSE(Load(layer, dir + "deep.geojson"));
    EXPECT_NE(NewestLog().second.find("nested too deeply"), std::string::npos);
    EXPECT_FALSE(Load(layer, dir + "missing.geojson"));
}

// ogr2ogr writes a layer of a projected system that it cannot name
// without a "crs" member; its numbers are no degrees. They are read as the
// map's own and written back unchanged, never refused or moved.
TEST(VectorGeoJson, ProjectedFileWithoutCrsIsReadAsTheMapsOwnAndKept)
{
    const std::string dir = TempFolder("plain");
    const std::string shapes = "/usr/lib/R/site-library/spData/shapes/";
    RunCommand("ogr2ogr -f GeoJSON '" + dir + "baltim.geojson' '" + shapes + "baltim.shp' 2>&1");
    const std::string before = RunCommand("ogrinfo -so -al '" + dir + "baltim.geojson' 2>&1");
    ASSERT_NE(before.find("Extent: (860.000000, 505.500000) - (987.500000, 581.000000)"), std::string::npos)
        << before;
    MercatorGeoJson layer;
    layer.SetGeomDec(4);
    const int logged = LogCount();
    ASSERT_TRUE(Load(layer, dir + "baltim.geojson")) << NewestLog().second;
    EXPECT_EQ(LogCount() - logged, 1); // the one note, no error
    EXPECT_NE(NewestLog().second.find("read as the map's own"), std::string::npos) << NewestLog().second;
    EXPECT_TRUE(layer.plainCoordinates);
    ASSERT_EQ(layer.table.GetRecordCount(), 211);
    EXPECT_EQ(layer.table.GetFieldCount(), 17);
    EXPECT_EQ(layer.geomType, 1);
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).x, 907.0);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).y, 534.0);
    layer.Source.SetText((dir + "saved.geojson").c_str());
    ASSERT_TRUE(layer.Save());
    const std::string after = RunCommand("ogrinfo -so -al '" + dir + "saved.geojson' 2>&1");
    EXPECT_NE(after.find("Feature Count: 211"), std::string::npos) << after;
    EXPECT_NE(after.find("Extent: (860.000000, 505.500000) - (987.500000, 581.000000)"), std::string::npos)
        << after;
    // A file of degrees in the same layer object goes back to converting.
    ASSERT_TRUE(Load(layer, kData + "kinds.geojson"));
    EXPECT_FALSE(layer.plainCoordinates);
}

TEST(VectorGeoJson, PropertyTypesAreDecidedOverAllFeatures)
{
    std::string dir = TempFolder("types");
    WriteAll(dir + "t.geojson",
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"properties\":{\"a\":1,\"b\":\"x\",\"c\":true,\"d\":1},\"geometry\":null},"
        "{\"type\":\"Feature\",\"properties\":{\"a\":2.25,\"b\":3,\"c\":null,\"e\":{\"k\":[1,0.1]},\"d\":3000000000},"
        "\"geometry\":null}]}");
    VectorGeoJson layer;
    ASSERT_TRUE(Load(layer, dir + "t.geojson"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetFieldCount(), 5);
    const struct {
        const char* name;
        int type;
    } fields[] = {{"a", ValueReal}, {"b", ValueString}, {"c", ValueBool}, {"d", ValueReal}, {"e", ValueString}};
    for (int f = 0; f < 5; ++f) {
        EXPECT_STREQ(t.fields[f]->Name.GetText(), fields[f].name);
        EXPECT_EQ(t.fields[f]->Type, fields[f].type) << f;
    }
    Record r;
    t.Populate(r);
    ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
    EXPECT_STREQ(r.values[1].GetText(), "3");
    EXPECT_DOUBLE_EQ(r.values[3].GetReal(), 3000000000.0);
    EXPECT_STREQ(r.values[4].GetText(), "{\"k\":[1,0.1]}");
}

TEST(VectorGeoJson, FeatureListIsReadPieceByPieceAsAWhole)
{
    // The list before the type, members after it, a byte-order mark, and
    // features spanning several read blocks.
    std::string dir = TempFolder("pieces");
    std::string text = "\xEF\xBB\xBF{\"features\":[";
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        text += i ? ",\n" : "";
        text += "{\"geometry\":{\"coordinates\":[" + std::to_string(i % 90) + ".5,1.25],\"type\":\"Point\"},"
            "\"properties\":{\"n\":" + std::to_string(i) + ",\"s\":\"" + std::string(size_t(i % 50), 'x')
            + "\"},\"type\":\"Feature\"}";
    }
    text += "],\"name\":\"pieces\",\"type\":\"FeatureCollection\",\"features\":[]}";
    ASSERT_GT(text.size(), 3 * 65536u);
    WriteAll(dir + "p.geojson", text);
    VectorGeoJson layer;
    ASSERT_TRUE(Load(layer, dir + "p.geojson"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetRecordCount(), count);
    ASSERT_EQ(t.GetFieldCount(), 2);
    EXPECT_EQ(t.fields[0]->Type, ValueInt);
    EXPECT_EQ(t.fields[1]->Width, 49);
    Record r;
    t.Populate(r);
    for (int i : {0, 1, 1234, count - 1}) {
        ASSERT_TRUE(t.GetRecord(i, r, false, nullptr));
        EXPECT_EQ(r.values[0].GetInt(), i);
        EXPECT_EQ(std::string(r.values[1].GetText() ? r.values[1].GetText() : ""), std::string(size_t(i % 50), 'x'));
        EXPECT_EQ(r.sourceKey, uint64_t(i));
        ASSERT_EQ(r.geometry.GetPointCount(), 1);
        EXPECT_NEAR(r.geometry.GetPoint(0).x, (i % 90) + 0.5, 1e-9);
    }
}


TEST(VectorGeoJson, SparseWideFileLoadsAtTheCostOfItsValuesWithOgrinfosValues)
{
    // 2000 features over 20000 property names, three of them each; a name
    // keeps one kind (integer, real, text) wherever it stands.
    std::string dir = TempFolder("sparse");
    const std::string script = dir + "make.py";
    WriteAll(script, "import json, random, sys\n"
                     "random.seed(5)\n"
                     "features = []\n"
                     "for i in range(2000):\n"
                     "    props = {}\n"
                     "    for k in random.sample(range(20000), 3):\n"
                     "        props['p%d' % k] = [i * 7 - 5000, i / 8 - 40.125, 'v%d_%d' % (i, k)][k % 3]\n"
                     "    features.append({'type': 'Feature', 'properties': props,\n"
                     "                     'geometry': {'type': 'Point', 'coordinates': [i % 90 + 0.5, 1.25]}})\n"
                     "json.dump({'type': 'FeatureCollection', 'features': features}, open(sys.argv[1], 'w'))\n");
    const std::string file = dir + "wide.geojson";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + file + "'").c_str()), 0);
    VectorGeoJson layer;
    ASSERT_TRUE(Load(layer, file)) << NewestLog().second;
    Table& t = layer.table;
    ASSERT_EQ(t.GetRecordCount(), 2000);
    // Every property name seen, even those of one feature.
    const int names = t.GetFieldCount();
    EXPECT_GT(names, 5000);
    // The rows hold what the features hold: far less than the file, where a
    // cell for every name would take a byte or more of each row per name.
    uint64_t held = 0;
    for (int i = 0; i < t.GetRecordCount(); ++i)
        held += uint64_t(t.slots[i].blobLength);
    EXPECT_LT(held, uint64_t(fs::file_size(file)));

    // ogrinfo's values, feature by feature: the names it shows set, and
    // each the same (reals as numbers).
    std::istringstream info(RunCommand("ogrinfo -ro -q -al '" + file + "' 2>&1"));
    std::vector<std::map<std::string, std::string>> ogr;
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("OGRFeature", 0) == 0) {
            ogr.emplace_back();
            continue;
        }
        size_t type = line.find(" ("), equals = line.find(") = ");
        if (ogr.empty() || line.rfind("  p", 0) != 0 || type == std::string::npos || equals == std::string::npos)
            continue;
        ogr.back()[line.substr(2, type - 2)] = line.substr(equals + 4);
    }
    ASSERT_EQ(ogr.size(), 2000u);
    Record r;
    t.Populate(r);
    for (int i = 0; i < t.GetRecordCount(); ++i) {
        ASSERT_TRUE(t.GetRecord(i, r, false, nullptr));
        std::map<std::string, std::string> ours;
        for (int f = 0; f < names; ++f) {
            String text;
            r.FormatValue(f, text, false);
            if (text.GetText() && *text.GetText())
                ours[t.fields[f]->Name.GetText()] = text.GetText();
        }
        ASSERT_EQ(ours.size(), ogr[size_t(i)].size()) << "feature " << i;
        for (const auto& [name, value] : ogr[size_t(i)]) {
            ASSERT_TRUE(ours.count(name)) << "feature " << i << " lacks " << name;
            const int f = t.FindField(name.c_str());
            if (t.fields[f]->Type == ValueReal)
                EXPECT_EQ(std::strtod(ours[name].c_str(), nullptr), std::strtod(value.c_str(), nullptr)) << name;
            else
                EXPECT_EQ(ours[name], value) << "feature " << i << " " << name;
        }
    }

    // An edit of a sparse row keeps its other values, and the cell sorts
    // with the others.
    ASSERT_TRUE(t.GetRecord(10, r, true, nullptr));
    const auto& [name, before] = *ogr[10].begin();
    const int edited = t.FindField(name.c_str());
    std::map<std::string, std::string> kept = ogr[10];
    kept.erase(name);
    r.values[edited].SetText(t.fields[edited]->Type == ValueString ? "changed" : "12");
    ASSERT_TRUE(t.UpdateRecord(10, r, WriteUser, true));
    ASSERT_TRUE(t.GetRecord(10, r, false, nullptr));
    String text;
    r.FormatValue(edited, text, false);
    EXPECT_STRNE(text.GetText(), before.c_str());
    for (const auto& [other, value] : kept) {
        r.FormatValue(t.FindField(other.c_str()), text, false);
        EXPECT_EQ(std::strtod(text.GetText(), nullptr), std::strtod(value.c_str(), nullptr)) << other;
    }

    // Saved, the file gives the properties its features hold, not a null
    // for every name in every feature: about its old size, every name kept,
    // and ogrinfo reads the same values but the edited one.
    const uint64_t oldSize = fs::file_size(file);
    ASSERT_TRUE(layer.Save(nullptr)) << NewestLog().second;
    EXPECT_LT(fs::file_size(file), oldSize * 2);
    std::istringstream schema(RunCommand("ogrinfo -ro -so -al '" + file + "' 2>&1"));
    int fieldLines = 0;
    while (std::getline(schema, line))
        fieldLines += line.rfind("p", 0) == 0 && line.find(": ") != std::string::npos;
    EXPECT_EQ(fieldLines, names);
    std::istringstream saved(RunCommand("ogrinfo -ro -q -al '" + file + "' 2>&1"));
    int feature = -1;
    size_t same = 0, values = 0;
    while (std::getline(saved, line)) {
        if (line.rfind("OGRFeature", 0) == 0) {
            ++feature;
            continue;
        }
        size_t type = line.find(" ("), equals = line.find(") = ");
        if (feature < 0 || line.rfind("  p", 0) != 0 || type == std::string::npos || equals == std::string::npos
            || line.substr(equals + 4) == "(null)")
            continue;
        ++values;
        auto found = ogr[size_t(feature)].find(line.substr(2, type - 2));
        same += found != ogr[size_t(feature)].end()
            && std::strtod(found->second.c_str(), nullptr) == std::strtod(line.substr(equals + 4).c_str(), nullptr)
            && (found->second == line.substr(equals + 4) || t.fields[t.FindField(found->first.c_str())]->Type == ValueReal);
    }
    EXPECT_EQ(feature + 1, 2000);
    EXPECT_EQ(values, 6000u);
    EXPECT_EQ(same, 5999u);
}
