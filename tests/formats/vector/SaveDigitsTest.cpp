#include "formats/vector/VectorBna.h"
#include "formats/vector/VectorDxf.h"
#include "formats/vector/VectorGeoJson.h"
#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorText.h"

#include "coords/Grid.h"
#include "features/Table.h"
#include "foundation/LogWriter.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace save_digits {

using Vertices = std::vector<std::string>; // "x y" of every vertex of one row
using Rows = std::vector<Vertices>;

// The rows of a layer as ogrinfo prints them, sorted: an update may write
// the changed rows after the others.
Rows OgrRows(const std::string& path)
{
    std::string info = TestFiles::RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
    Rows rows;
    for (size_t at = info.find("LINESTRING"); at != std::string::npos; at = info.find("LINESTRING", at + 1)) {
        size_t open = info.find('(', at), close = info.find(')', at);
        if (open == std::string::npos || close == std::string::npos)
            break;
        Vertices v;
        std::stringstream list(info.substr(open + 1, close - open - 1));
        std::string vertex;
        while (std::getline(list, vertex, ',')) {
            std::stringstream words(vertex);
            std::string x, y;
            words >> x >> y;
            v.push_back(x + " " + y);
        }
        rows.push_back(v);
        at = close;
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The same through our own reader, every digit the file holds.
Rows OwnRows(LayerVector& fresh, const std::string& path)
{
    StoredGeometries stored;
    fresh.Source.SetText(path.c_str());
    {
        StoredGeometryReading reading(stored);
        if (!fresh.Load(nullptr))
            return {};
    }
    Rows rows;
    for (const auto& [key, geometry] : stored) {
        Vertices v;
        for (const GeometryPart& part : geometry.parts)
            for (const Point& p : part) {
                char text[80];
                std::snprintf(text, sizeof text, "%.9f %.9f", p.x, p.y);
                v.push_back(text);
            }
        rows.push_back(v);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

struct DigitsCase {
    const char* name;
    const char* extension;
    const char* ogrFormat; // null: GDAL does not write it, the file is written here
    const char* field;     // the attribute edited
    std::function<std::unique_ptr<LayerVector>()> make;
};

const char* const kCsv = "id,name,WKT\n"
                         "1,a,\"LINESTRING (547217.472305324 212345.123456789,547218.987654321 212346.000000001)\"\n"
                         "2,b,\"LINESTRING (547300.111111111 212400.222222222,547301.333333333 212401.444444444,"
                         "547302.555555555 212402.666666666)\"\n"
                         "3,c,\"LINESTRING (547400.000000009 212500.999999999,547401.5 212501.25)\"\n";

const char* const kBna = "\"a\",\"x\",-2\n547217.472305324,212345.123456789\n547218.987654321,212346.000000001\n"
                         "\"b\",\"y\",-3\n547300.111111111,212400.222222222\n547301.333333333,212401.444444444\n"
                         "547302.555555555,212402.666666666\n"
                         "\"c\",\"z\",-2\n547400.000000009,212500.999999999\n547401.500000000,212501.250000000\n";

// Only the moved vertex of the second row differs from the file GDAL wrote.
Rows Moved(Rows rows)
{
    for (Vertices& v : rows)
        if (v.size() == 3)
            v[1] = "547310.5 212410.25";
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace save_digits

// The table keeps coordinates at its precision; a save of rows from it must
// not round points nobody moved, whichever writer puts them back.
TEST(SaveDigits, UntouchedPointsKeepEveryDigitInEachRewritingFormat)
{
    using namespace save_digits;
    const DigitsCase cases[] = {
        {"mif", ".mif", "'MapInfo File' -dsco FORMAT=MIF", "name",
            [] { return std::unique_ptr<LayerVector>(new VectorMifMid()); }},
        {"geojson", ".geojson", "GeoJSON -lco COORDINATE_PRECISION=9", "name",
            [] { return std::unique_ptr<LayerVector>(new VectorGeoJson()); }},
        {"dxf", ".dxf", "DXF", "Layer", [] { return std::unique_ptr<LayerVector>(new VectorDxf()); }},
        {"bna", ".bna", nullptr, "Label2", [] { return std::unique_ptr<LayerVector>(new VectorBna()); }},
    };
    std::string dir = TestFiles::TempFolder("savedigits", "formats");
    std::ofstream(dir + "lines.csv") << kCsv;
    for (const DigitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "l" + c.extension;
        auto rowsOf = [&](const std::string& p) {
            if (c.ogrFormat)
                return OgrRows(p);
            auto fresh = c.make();
            return OwnRows(*fresh, p);
        };
        if (c.ogrFormat)
            TestFiles::RunCommand("ogr2ogr -f " + std::string(c.ogrFormat) + " '" + path + "' '" + dir
                + "lines.csv' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -nlt LINESTRING 2>&1");
        else
            std::ofstream(path) << kBna;
        const Rows before = rowsOf(path);
        ASSERT_EQ(before.size(), 3u);
        ASSERT_EQ(before[0][0].substr(0, 16), "547217.472305324");

        auto layer = c.make();
        layer->Source.SetText(path.c_str());
        ASSERT_TRUE(layer->Load(nullptr));
        ASSERT_LT(layer->table.precision, 9);
        Record r;
        layer->table.Populate(r);
        const int field = r.FindValue(c.field);
        ASSERT_GE(field, 0);
        int second = -1;
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            ASSERT_TRUE(layer->table.GetRecord(i, r, false, nullptr));
            if (r.geometry.GetPointCount() == 3)
                second = i;
        }
        ASSERT_GE(second, 0);
        ASSERT_TRUE(layer->table.GetRecord(0, r, false, nullptr));
        r.values[field].SetText("edited");
        ASSERT_TRUE(layer->table.UpdateRecord(0, r, WriteUser, false));
        // The file read again under the save repeats none of the load's notes.
        const int logged = LogEntryCount();
        ASSERT_TRUE(layer->Save());
        EXPECT_EQ(LogEntryCount(), logged);
        EXPECT_EQ(rowsOf(path), before);

        ASSERT_TRUE(layer->table.GetRecord(second, r, false, nullptr));
        r.geometry.parts[0][1] = Point{547310.5, 212410.25, 0};
        ASSERT_TRUE(layer->table.UpdateRecord(second, r, WriteUser, false));
        ASSERT_TRUE(layer->Save());
        Rows after = rowsOf(path);
        Rows expected = Moved(before);
        if (!c.ogrFormat)
            for (Vertices& v : expected)
                for (std::string& x : v)
                    if (x == "547310.5 212410.25")
                        x = "547310.500000000 212410.250000000";
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

// A coordinate list keeps its points in fields; a changed row is written
// again whole, its point with every digit the file gave it.
TEST(SaveDigits, AChangedCoordinateListRowKeepsTheDigitsOfItsPoint)
{
    std::string path = TestFiles::TempFolder("savedigits", "crd") + "p.crd";
    std::ofstream(path) << "PONT_ID\tPosX\tPosY\tPosZ\tName\r\n"
                           "1\t547217.472305324\t212345.123456789\t101.123456789\ta\r\n"
                           "2\t547300.111111111\t212400.222222222\t0\tb\r\n";
    VectorText layer(TypeTableCrd);
    layer.Source.SetText(path.c_str());
    ASSERT_TRUE(layer.Load(nullptr));
    Record r;
    layer.table.Populate(r);
    const int name = r.FindValue("Name"), x = r.FindValue("PosX");
    ASSERT_GE(name, 0);
    ASSERT_GE(x, 0);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    r.values[name].SetText("edited");
    ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
    ASSERT_TRUE(layer.table.GetRecord(1, r, false, nullptr));
    r.values[x].SetReal(547310.5);
    ASSERT_TRUE(layer.table.UpdateRecord(1, r, WriteUser, false));
    ASSERT_TRUE(layer.Save());

    // The rows as the delimited-text reader of ogrinfo sees them; the
    // changed ones were appended, the old ones voided.
    std::string info = TestFiles::RunCommand("ogrinfo -al -q 'CSV:" + path + "' 2>&1");
    auto fieldBefore = [&](const std::string& mark, const std::string& field) {
        size_t at = info.find(mark);
        size_t start = at == std::string::npos ? at : info.rfind("OGRFeature", at);
        if (start == std::string::npos)
            return std::string("<none>");
        size_t f = info.find(field + " (String) = ", start);
        if (f == std::string::npos)
            return std::string("<none>");
        f += field.size() + 12;
        return info.substr(f, info.find('\n', f) - f);
    };
    EXPECT_EQ(fieldBefore("Name (String) = edited", "PosX"), "547217.472305324") << info;
    EXPECT_EQ(fieldBefore("Name (String) = edited", "PosY"), "212345.123456789") << info;
    EXPECT_EQ(fieldBefore("Name (String) = edited", "PosZ"), "101.123456789") << info;
    size_t second = info.rfind("Name (String) = b");
    ASSERT_NE(second, std::string::npos) << info;
    size_t moved = info.rfind("OGRFeature", second);
    std::string last = info.substr(moved, second - moved);
    EXPECT_NE(last.find("PosX (String) = 547310.5\n"), std::string::npos) << info;
    EXPECT_NE(last.find("PosY (String) = 212400.222222222\n"), std::string::npos) << info;
}

// A GeoJSON file in longitude and latitude on a projected map: the points
// nobody moved go back through the projection from the full stored ones.
TEST(SaveDigits, LongitudeAndLatitudeOnAProjectedMapKeepTheirDigits)
{
    struct Mercator final : VectorGeoJson {
        Mercator() { grid.SetProjection(ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 1); }
        Grid* GetGrid() override { return &grid; }
        Grid grid;
    };
    std::string path = TestFiles::TempFolder("savedigits", "lonlat") + "d.geojson";
    std::ofstream(path) << "{\"type\":\"FeatureCollection\",\"features\":[\n"
                           "{\"type\":\"Feature\",\"properties\":{\"name\":\"a\"},\"geometry\":{\"type\":"
                           "\"LineString\",\"coordinates\":[[19.123456789,47.987654321],[19.000000001,47.5]]}},\n"
                           "{\"type\":\"Feature\",\"properties\":{\"name\":\"b\"},\"geometry\":{\"type\":"
                           "\"LineString\",\"coordinates\":[[18.111111111,46.222222222],[18.333333333,46.444444444],"
                           "[18.555555555,46.666666666]]}}\n]}\n";
    const save_digits::Rows before = save_digits::OgrRows(path);
    ASSERT_EQ(before.size(), 2u);
    Mercator layer;
    layer.SetGeomDec(2); // centimetres: about 1e-7 degrees
    layer.Source.SetText(path.c_str());
    ASSERT_TRUE(layer.Load(nullptr));
    ASSERT_EQ(layer.table.precision, 2);
    Record r;
    layer.table.Populate(r);
    const int name = r.FindValue("name");
    ASSERT_GE(name, 0);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    r.values[name].SetText("edited");
    ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(save_digits::OgrRows(path), before);
}

namespace save_digits {

// The properties of every feature as GDAL writes them again with seventeen
// significant figures: two files give the same lines only when GDAL read
// the same doubles from both.
std::vector<std::string> OgrProperties(const std::string& path)
{
    std::string json = TestFiles::RunCommand(
        "ogr2ogr -f GeoJSON /vsistdout/ '" + path + "' -lco SIGNIFICANT_FIGURES=17 -lco RFC7946=NO 2>&1");
    std::vector<std::string> lines;
    for (size_t at = json.find("\"properties\""); at != std::string::npos; at = json.find("\"properties\"", at + 1))
        lines.push_back(json.substr(at, json.find('}', at) - at));
    return lines;
}

// The geometries the same way, every coordinate with seventeen figures.
std::vector<std::string> OgrGeometries(const std::string& path)
{
    std::string json = TestFiles::RunCommand(
        "ogr2ogr -f GeoJSON /vsistdout/ '" + path + "' -lco SIGNIFICANT_FIGURES=17 -lco RFC7946=NO 2>&1");
    std::vector<std::string> out;
    for (size_t at = json.find("\"geometry\""); at != std::string::npos; at = json.find("\"geometry\"", at + 1))
        out.push_back(json.substr(at, json.find('}', at) - at));
    return out;
}

} // namespace save_digits

// Real fields come back as the double the file gave, whatever their digits:
// seventeen significant ones, more decimals than twelve, an exponent.
TEST(SaveDigits, RealFieldsKeepTheFilesDoublesInGeoJsonAndMif)
{
    using namespace save_digits;
    const char* const geojson = "{\"type\":\"FeatureCollection\",\"features\":[\n"
                                "{\"type\":\"Feature\",\"properties\":{\"name\":\"a\",\"v\":547217.47230532414,"
                                "\"w\":0.12345678901234,\"e\":1.2345678901234567e-05},"
                                "\"geometry\":{\"type\":\"Point\",\"coordinates\":[19.5,47.5]}},\n"
                                "{\"type\":\"Feature\",\"properties\":{\"name\":\"b\",\"v\":123456789.12345678,"
                                "\"w\":2.5,\"e\":-3.0000000000000004e+20},"
                                "\"geometry\":{\"type\":\"Point\",\"coordinates\":[19.6,47.6]}}\n]}\n";
    // d: more than the table's scaled store holds at twelve decimals.
    const char* const mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 5\n  name Char(10)\n"
                            "  v Float\n  w Decimal(24,14)\n  e Float\n  d Decimal(24,12)\nData\n\n"
                            "Point 19.5 47.5\nPoint 19.6 47.6\n";
    const char* const mid = "\"a\",547217.47230532414,0.12345678901234,1.2345678901234567e-05,12345678.5\n"
                            "\"b\",123456789.12345678,2.5,-3.0000000000000004e+20,-98765432.123456789012\n";
    const DigitsCase cases[] = {
        {"geojson", ".geojson", nullptr, "name", [] { return std::unique_ptr<LayerVector>(new VectorGeoJson()); }},
        {"mif", ".mif", nullptr, "name", [] { return std::unique_ptr<LayerVector>(new VectorMifMid()); }},
    };
    std::string dir = TestFiles::TempFolder("savedigits", "reals");
    for (const DigitsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "r" + c.extension;
        if (std::string(c.name) == "mif") {
            std::ofstream(path) << mif;
            std::ofstream(dir + "r.mid") << mid;
        } else
            std::ofstream(path) << geojson;
        std::vector<std::string> expected = OgrProperties(path);
        ASSERT_EQ(expected.size(), 2u);
        ASSERT_NE(expected[0].find("547217.47230532416"), std::string::npos) << expected[0];
        for (std::string& line : expected)
            for (const char* name : {"\"a\"", "\"b\""})
                if (size_t at = line.find(name); at != std::string::npos)
                    line.replace(at, 3, "\"x\"");

        auto layer = c.make();
        layer->Source.SetText(path.c_str());
        ASSERT_TRUE(layer->Load(nullptr));
        Record r;
        layer->table.Populate(r);
        const int field = r.FindValue(c.field);
        ASSERT_GE(field, 0);
        // Every row edited, so that every value goes through the writer.
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            ASSERT_TRUE(layer->table.GetRecord(i, r, false, nullptr));
            r.values[field].SetText("x");
            ASSERT_TRUE(layer->table.UpdateRecord(i, r, WriteUser, false));
        }
        ASSERT_TRUE(layer->Save());
        std::vector<std::string> after = OgrProperties(path);
        std::sort(after.begin(), after.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
    std::filesystem::remove_all(dir);
}

// Positions nobody moved keep every digit the file gave them where the map
// is in longitude and latitude too; a moved one is written as the table
// holds it (eight decimals of a degree).
TEST(SaveDigits, UntouchedGeoJsonPositionsKeepTheFilesDigits)
{
    std::string path = TestFiles::TempFolder("savedigits", "positions") + "p.geojson";
    std::ofstream(path) << "{\"type\":\"FeatureCollection\",\"features\":[\n"
                           "{\"type\":\"Feature\",\"properties\":{\"name\":\"a\"},\"geometry\":{\"type\":"
                           "\"LineString\",\"coordinates\":[[19.1234567890123,47.9876543210987,101.123456789],"
                           "[19.000000000000004,47.5,0.5]]}},\n"
                           "{\"type\":\"Feature\",\"properties\":{\"name\":\"b\"},\"geometry\":{\"type\":"
                           "\"Polygon\",\"coordinates\":[[[18.1111111111111,46.2222222222222],[18.5555555555555,"
                           "46.1111111111111],[18.3333333333333,46.4444444444444],[18.1111111111111,46.2222222222222]]]}}"
                           "\n]}\n";
    using save_digits::OgrGeometries;
    auto geometries = [](const std::string& file) { return OgrGeometries(file); };
    const std::vector<std::string> before = geometries(path);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_NE(before[0].find("19.1234567890123"), std::string::npos) << before[0];
    struct LonLat final : VectorGeoJson {
        Grid* GetGrid() override { return &grid; }
        Grid grid; // the default system: longitude and latitude
    } layer;
    ASSERT_EQ(layer.grid.projectionType, ProjGeographic);
    layer.Source.SetText(path.c_str());
    layer.Coordinates3d.SetInt(1);
    ASSERT_TRUE(layer.Load(nullptr));
    ASSERT_EQ(layer.table.precision, 8);
    Record r;
    layer.table.Populate(r);
    const int name = r.FindValue("name");
    ASSERT_GE(name, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(layer.table.GetRecord(i, r, false, nullptr));
        r.values[name].SetText("edited");
        ASSERT_TRUE(layer.table.UpdateRecord(i, r, WriteUser, false));
    }
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(geometries(path), before);

    // The second vertex of the line moved: it alone changes.
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    ASSERT_EQ(r.geometry.type, GeometryLine);
    r.geometry.parts[0][1] = Point{19.25, 47.12500001, 0.5};
    ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
    ASSERT_TRUE(layer.Save());
    std::vector<std::string> expected = before;
    const size_t moved = expected[0].find("19.000000000000004, 47.5");
    ASSERT_NE(moved, std::string::npos) << expected[0];
    expected[0].replace(moved, std::strlen("19.000000000000004, 47.5"), "19.25, 47.12500001");
    EXPECT_EQ(geometries(path), expected);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

// The same in a MIF file in the map's own system: its coordinates are
// written as they stand, those nobody moved with every digit.
TEST(SaveDigits, UntouchedMifPositionsKeepTheFilesDigits)
{
    const std::string dir = TestFiles::TempFolder("savedigits", "mifpositions");
    std::ofstream(dir + "l.mif") << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                                    "CoordSys NonEarth Units \"m\" Bounds (0, 0) (1000000, 1000000)\n"
                                    "Columns 1\n  name Char(10)\nData\n\n"
                                    "Pline 3\n547217.47230532414 212345.12345678901\n547218.98765432102 212346.5\n"
                                    "547219.5 212347.00000000003\n";
    std::ofstream(dir + "l.mid") << "\"a\"\n";
    const std::vector<std::string> before = save_digits::OgrGeometries(dir + "l.mif");
    ASSERT_EQ(before.size(), 1u);
    ASSERT_NE(before[0].find("547217.47230532416"), std::string::npos) << before[0];
    VectorMifMid layer;
    layer.Source.SetText((dir + "l.mif").c_str());
    ASSERT_TRUE(layer.Load(nullptr));
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    r.values[0].SetText("edited");
    ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(save_digits::OgrGeometries(dir + "l.mif"), before);
    std::filesystem::remove_all(dir);
}

namespace save_digits {

// Each feature's shape as ogrinfo prints it, sorted (the order of the
// features is the writer's), with its vertex count in front.
std::vector<std::string> OgrShapes(const std::string& path)
{
    std::string info = TestFiles::RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
    std::vector<std::string> out;
    std::stringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.find(" (", start) == std::string::npos)
            continue;
        const std::string word = line.substr(start, line.find(' ', start) - start);
        if (word != "POINT" && word != "LINESTRING" && word != "POLYGON" && word.rfind("MULTI", 0) != 0)
            continue;
        const std::string wkt = line.substr(start);
        out.push_back(std::to_string(std::count(wkt.begin(), wkt.end(), ',') + 1) + " " + wkt);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The same from a BNA file's own text (ogrinfo reads no BNA): each record
// that is not voided, as its count, its kind and its coordinate lines.
std::vector<std::string> BnaShapes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find('\r')));
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || lines[i][0] != '"')
            continue;
        const long count = std::atol(lines[i].substr(lines[i].rfind(',') + 1).c_str());
        const size_t n = size_t(std::labs(count));
        std::string shape = std::to_string(n) + (count == 1 ? " POINT (" : count < 0 ? " LINESTRING (" : " POLYGON (");
        for (size_t k = 1; k <= n && i + k < lines.size(); ++k)
            shape += (k > 1 ? "," : "") + lines[i + k];
        out.push_back(shape + ")");
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace save_digits

// Vertices the file repeats, inside a line or a ring or closing a ring
// twice, go back through a save that changed another feature's attribute
// (or, where a save rewrites only changed records, their own attribute).
TEST(SaveDigits, RepeatedVerticesGoBackAsTheFileGaveThem)
{
    using save_digits::OgrShapes;
    struct RepeatCase {
        const char* name;
        const char* file;
        const char* text;
        const char* mid;
        std::function<std::unique_ptr<LayerVector>()> make;
        const char* field = "name";
        bool editShapes = false; // the line and ring instead of the point
        const char* ringHead = "7 POLYGON ";
        std::vector<std::string> (*shapes)(const std::string&) = OgrShapes;
    };
    // The DXF ring is closed by its flag and by its first vertex again; the
    // DXF and BNA rings run clockwise, the way a loaded ring is turned.
    const std::string dxf = std::string("  0\r\nSECTION\r\n  2\r\nENTITIES\r\n")
        + "  0\r\nLWPOLYLINE\r\n  8\r\na\r\n 90\r\n4\r\n 70\r\n0\r\n"
        + " 10\r\n19.1\r\n 20\r\n47.1\r\n 10\r\n19.2\r\n 20\r\n47.2\r\n"
        + " 10\r\n19.2\r\n 20\r\n47.2\r\n 10\r\n19.3\r\n 20\r\n47.1\r\n"
        + "  0\r\nLWPOLYLINE\r\n  8\r\nb\r\n 90\r\n6\r\n 70\r\n1\r\n"
        + " 10\r\n19\r\n 20\r\n47\r\n 10\r\n19\r\n 20\r\n47.1\r\n 10\r\n19\r\n 20\r\n47.1\r\n"
        + " 10\r\n19.1\r\n 20\r\n47.1\r\n 10\r\n19.1\r\n 20\r\n47\r\n 10\r\n19\r\n 20\r\n47\r\n"
        + "  0\r\nPOINT\r\n  8\r\nc\r\n 10\r\n19.5\r\n 20\r\n47.5\r\n"
        + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
    const RepeatCase cases[] = {
        {"geojson", "r.geojson",
            "{\"type\":\"FeatureCollection\",\"features\":[\n"
            "{\"type\":\"Feature\",\"properties\":{\"name\":\"a\"},\"geometry\":{\"type\":\"LineString\","
            "\"coordinates\":[[19.1,47.1],[19.2,47.2],[19.2,47.2],[19.3,47.1]]}},\n"
            "{\"type\":\"Feature\",\"properties\":{\"name\":\"b\"},\"geometry\":{\"type\":\"Polygon\","
            "\"coordinates\":[[[19,47],[19.1,47],[19.1,47],[19.1,47.1],[19,47.1],[19,47],[19,47]]]}},\n"
            "{\"type\":\"Feature\",\"properties\":{\"name\":\"c\"},\"geometry\":{\"type\":\"Point\","
            "\"coordinates\":[19.5,47.5]}}\n]}\n",
            nullptr, [] { return std::unique_ptr<LayerVector>(new VectorGeoJson()); }},
        {"mif", "r.mif",
            "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  name Char(10)\nData\n\n"
            "Pline 4\n19.1 47.1\n19.2 47.2\n19.2 47.2\n19.3 47.1\n"
            "Region 1\n  7\n19 47\n19.1 47\n19.1 47\n19.1 47.1\n19 47.1\n19 47\n19 47\n"
            "Point 19.5 47.5\n",
            "\"a\"\n\"b\"\n\"c\"\n", [] { return std::unique_ptr<LayerVector>(new VectorMifMid()); }},
        {"dxf", "r.dxf", dxf.c_str(), nullptr, [] { return std::unique_ptr<LayerVector>(new VectorDxf()); },
            "Layer", true, "6 LINESTRING ", OgrShapes},
        {"bna", "r.bna",
            "\"a\",\"\",-4\r\n19.1,47.1\r\n19.2,47.2\r\n19.2,47.2\r\n19.3,47.1\r\n"
            "\"b\",\"\",7\r\n19,47\r\n19,47.1\r\n19,47.1\r\n19.1,47.1\r\n19.1,47\r\n19,47\r\n19,47\r\n"
            "\"c\",\"\",1\r\n19.5,47.5\r\n",
            nullptr, [] { return std::unique_ptr<LayerVector>(new VectorBna()); }, "Label1", true, "7 POLYGON ",
            save_digits::BnaShapes},
    };
    const std::string dir = TestFiles::TempFolder("savedigits", "repeats");
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.file;
        std::ofstream(path) << c.text;
        if (c.mid)
            std::ofstream(dir + "r.mid") << c.mid;
        const std::vector<std::string> before = c.shapes(path);
        ASSERT_EQ(before.size(), 3u);
        EXPECT_EQ(before[1].substr(0, 13), "4 LINESTRING ") << before[1];
        EXPECT_EQ(before[2].substr(0, std::strlen(c.ringHead)), c.ringHead) << before[2];

        auto layer = c.make();
        layer->Source.SetText(path.c_str());
        ASSERT_TRUE(layer->Load(nullptr));
        Record r;
        layer->table.Populate(r);
        int point = -1;
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            ASSERT_TRUE(layer->table.GetRecord(i, r, false, nullptr));
            if (r.geometry.type == GeometryPoint)
                point = i;
        }
        ASSERT_GE(point, 0);
        const int field = layer->table.FindField(c.field);
        ASSERT_GE(field, 0);
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            if ((i == point) == c.editShapes)
                continue;
            ASSERT_TRUE(layer->table.GetRecord(i, r, false, nullptr));
            r.values[field].SetText("edited");
            ASSERT_TRUE(layer->table.UpdateRecord(i, r, WriteUser, false));
        }
        ASSERT_TRUE(layer->Save());
        const std::string shown = c.shapes == OgrShapes
            ? TestFiles::RunCommand("ogrinfo -al -q '" + path + "' 2>&1")
            : (std::stringstream() << std::ifstream(path).rdbuf()).str();
        EXPECT_NE(shown.find("edited"), std::string::npos);
        EXPECT_EQ(c.shapes(path), before);
    }
    std::filesystem::remove_all(dir);
}

// A drawing's records rewritten by a save keep their kind and their height:
// a flat drawing's line stays an LWPOLYLINE and its point gains no z, a 3D
// drawing's keep theirs.
TEST(SaveDigits, DxfRewrittenRecordsKeepTheirDimensions)
{
    struct DimensionCase {
        const char* name;
        std::string entities;
        std::vector<std::string> shapes;
        const char* kind; // the entity a rewritten line is written as
        const char* otherKind; // and the one it must not become
    };
    const DimensionCase cases[] = {
        {"flat",
            std::string("  0\r\nLWPOLYLINE\r\n  8\r\na\r\n 90\r\n2\r\n 70\r\n0\r\n")
                + " 10\r\n19.1\r\n 20\r\n47.1\r\n 10\r\n19.2\r\n 20\r\n47.2\r\n"
                + "  0\r\nPOINT\r\n  8\r\nc\r\n 10\r\n19.5\r\n 20\r\n47.5\r\n",
            {"1 POINT (19.5 47.5)", "2 LINESTRING (19.1 47.1,19.2 47.2)"}, "  0\r\nLWPOLYLINE\r\n", "  0\r\nPOLYLINE\r\n"},
        {"3d",
            std::string("  0\r\nPOLYLINE\r\n  8\r\na\r\n 66\r\n1\r\n 70\r\n8\r\n")
                + "  0\r\nVERTEX\r\n  8\r\na\r\n 10\r\n19.1\r\n 20\r\n47.1\r\n 30\r\n5\r\n 70\r\n32\r\n"
                + "  0\r\nVERTEX\r\n  8\r\na\r\n 10\r\n19.2\r\n 20\r\n47.2\r\n 30\r\n6\r\n 70\r\n32\r\n"
                + "  0\r\nSEQEND\r\n"
                + "  0\r\nPOINT\r\n  8\r\nc\r\n 10\r\n19.5\r\n 20\r\n47.5\r\n 30\r\n2.5\r\n",
            {"1 POINT Z (19.5 47.5 2.5)", "2 LINESTRING Z (19.1 47.1 5,19.2 47.2 6)"}, "  0\r\nPOLYLINE\r\n", "  0\r\nLWPOLYLINE\r\n"},
    };
    const std::string dir = TestFiles::TempFolder("savedigits", "dxfdims");
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "d.dxf";
        std::ofstream(path) << "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" << c.entities << "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
        ASSERT_EQ(save_digits::OgrShapes(path), c.shapes);
        VectorDxf layer;
        layer.Source.SetText(path.c_str());
        ASSERT_TRUE(layer.Load(nullptr));
        Record r;
        layer.table.Populate(r);
        const int field = layer.table.FindField("Layer");
        ASSERT_GE(field, 0);
        for (int i = 0; i < layer.table.GetRecordCount(); ++i) {
            ASSERT_TRUE(layer.table.GetRecord(i, r, false, nullptr));
            r.values[field].SetText("edited");
            ASSERT_TRUE(layer.table.UpdateRecord(i, r, WriteUser, false));
        }
        ASSERT_TRUE(layer.Save());
        const std::string text = (std::stringstream() << std::ifstream(path).rdbuf()).str();
        EXPECT_NE(text.find("edited"), std::string::npos);
        // The old entities are voided, so the kind found is the rewritten one
        // (its name as a value of our data has no 0 group before it).
        EXPECT_NE(text.find(c.kind), std::string::npos) << text;
        EXPECT_EQ(text.find(c.otherKind), std::string::npos) << text;
        EXPECT_EQ(save_digits::OgrShapes(path), c.shapes);
    }
    std::filesystem::remove_all(dir);
}
