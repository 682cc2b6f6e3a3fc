#include "formats/vector/VectorMifMid.h"
#include "formats/vector/VectorDxf.h"

#include "coords/Grid.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/Value.h"
#include "support/NewestLog.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";

std::string TempFolder(const char* name) { return TestFiles::TempFolder("mif", name); }
using TestFiles::ReadAll;
using TestFiles::WriteAll;
using TestFiles::RunCommand;

bool Load(VectorMifMid& layer, const std::string& path)
{
    layer.Source.SetText(path.c_str());
    return layer.Load(nullptr);
}

} // namespace

TEST(VectorMifMid, ReadsEveryColumnTypeAndObjectOgrWritesInCp1250)
{
    VectorMifMid layer;
    ASSERT_TRUE(Load(layer, kData + "cp1250.mif"));
    EXPECT_EQ(layer.CodePage.GetInt(), 1250);
    Table& t = layer.table;
    ASSERT_EQ(t.GetFieldCount(), 5);
    const int types[] = {ValueString, ValueInt, ValueReal, ValueDate, ValueTime};
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(t.fields[f]->Type, types[f]) << f;
    ASSERT_EQ(t.GetRecordCount(), 3);
    EXPECT_EQ(layer.geomType, 4);
    Record r;
    t.Populate(r);
    ASSERT_TRUE(t.GetRecord(0, r, false, nullptr));
    EXPECT_STREQ(r.values[0].GetText(), "Tó \"kék\"");
    EXPECT_EQ(r.values[1].GetInt(), 7);
    EXPECT_DOUBLE_EQ(r.values[2].GetReal(), 12.5);
    EXPECT_DOUBLE_EQ(r.values[4].GetReal(), MakeTime(2024, 2, 29, 10, 20, 30));
    EXPECT_EQ(r.geometry.type, GeometryPoint);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).x, 19.5);
    ASSERT_TRUE(t.GetRecord(1, r, false, nullptr));
    EXPECT_STREQ(r.values[0].GetText(), "Út, 2");
    EXPECT_EQ(r.geometry.type, GeometryLine);
    EXPECT_EQ(r.geometry.parts.GetCount(), 2);
    ASSERT_TRUE(t.GetRecord(2, r, false, nullptr));
    EXPECT_EQ(r.geometry.type, GeometryArea);
    EXPECT_EQ(r.geometry.parts.GetCount(), 2);
    EXPECT_EQ(r.geometry.GetPointCount(), 8);
    EXPECT_EQ(r.values[3].GetText(), nullptr);
}

TEST(VectorMifMid, WritesWhatOgrinfoReadsAlike)
{
    std::string dir = TempFolder("write");
    VectorMifMid layer;
    ASSERT_TRUE(Load(layer, kData + "cp1250.mif"));
    std::string target = dir + "out.mif";
    layer.Source.SetText(target.c_str());
    layer.table.fieldsChanged = true;
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_NE(ReadAll(target).find("Charset \"WindowsLatin2\""), std::string::npos);
    EXPECT_NE(ReadAll(target).find("CoordSys Earth Projection 1, 104"), std::string::npos);
    auto features = [](const std::string& path) {
        std::string text = RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
        return text.substr(std::min(text.find("OGRFeature"), text.size()));
    };
    std::string ours = features(target), theirs = features(kData + "cp1250.mif");
    for (const char* expected : {"name (String) = Tó \"kék\"", "count (Integer) = -3", "day (Date) = 2024/02/29",
             "POINT (19.5 47.25)", "MULTILINESTRING ((18 46,18.5 46.5),(19 46,19.5 46.0,19.5 46.5))",
             "POLYGON ((10 40,11 40,11 41,10 41,10 40),(10.2 40.2,10.2 40.8,10.8 40.8,10.8 40.2,10.2 40.2))",
             "stamp (DateTime) = 2024/02/29 10:20:30"}) {
        EXPECT_NE(theirs.find(expected), std::string::npos) << expected << "\n" << theirs;
        EXPECT_NE(ours.find(expected), std::string::npos) << expected << "\n" << ours;
    }
    VectorMifMid again;
    ASSERT_TRUE(Load(again, target));
    ASSERT_EQ(again.table.GetRecordCount(), 3);
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(again.table.fields[f]->Type, layer.table.fields[f]->Type);
}

// An empty logical is unknown: read as null and written back empty, never
// as the false a rewrite would otherwise make of it.
TEST(VectorMifMid, AnEmptyLogicalStaysUnknownThroughASave)
{
    const std::string dir = TempFolder("logical");
    const std::string path = dir + "flags.mif";
    WriteAll(path, "Version 300\nCharset \"Neutral\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 104\n"
                   "Columns 2\n  name Char(10)\n  flag Logical\nData\n\nPoint 1 2\nPoint 3 4\nPoint 5 6\n");
    WriteAll(dir + "flags.mid", "\"a\",T\n\"b\",\n\"c\",F\n");
    VectorMifMid layer;
    ASSERT_TRUE(Load(layer, path));
    ASSERT_EQ(layer.table.GetRecordCount(), 3);
    Record r;
    layer.table.Populate(r);
    const int expected[] = {1, NoIntValue, 0};
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(layer.table.GetRecord(k, r, false, nullptr));
        EXPECT_EQ(r.values[1].GetInt(), expected[k]) << k;
    }
    layer.table.fieldsChanged = true;
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(ReadAll(dir + "flags.mid"), "\"a\",T\r\n\"b\",\r\n\"c\",F\r\n");
}

TEST(VectorMifMid, ProjectedGridsNameTheirCoordSys)
{
    Grid tm;
    tm.SetProjection(ProjTransverseMercator, 19, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    const double bounds[4] = {0, 0, 10, 10};
    EXPECT_EQ(MifCoordSys(&tm, bounds), "CoordSys Earth Projection 8, 104, \"m\", 19, 0, 0.9996, 500000, 0");
    Grid eov;
    eov.SetProjection(502, 0.33, 0.82, 0, 0, 0.99993, 650000, 200000, 1, 1);
    EXPECT_EQ(MifCoordSys(&eov, bounds), "CoordSys NonEarth Units \"m\" Bounds (0, 0) (10, 10)");
}

TEST(VectorMifMid, EveryDeclaredSystemReadsBackAsItWasWritten)
{
    // Projection, datum with and without a shift, units: the header read
    // again is the same system, so a saved file is never converted twice.
    struct Case {
        int type;
        double lon0, lat0, lat1, lat2, k0, fe, fn, units;
        double a, inverseFlattening, shift[7];
        const char* start;
    };
    const Case cases[] = {
        {ProjTransverseMercator, 9, 0, 0, 0, 1, 3500000, 0, 1, 6377397.155, 299.1528128,
            {598.1, 73.7, 418.2, 0.202, 0.045, -2.455, 6.7}, "CoordSys Earth Projection 8, 9999, 10,"},
        {ProjLambert, -122, 39.3333333333333, 41.6666666666667, 40, 1, 6561666.667, 1640416.667, 3.280833333333333,
            6378137, 298.257222101, {}, "CoordSys Earth Projection 3, 115, \"survey ft\","},
        {ProjStereographic, 5.38763888888889, 52.1561605555556, 0, 0, 0.9999079, 155000, 463000, 1, 6377397.155,
            299.1528128, {565.2369, 50.0087, 465.658, -0.4068573303, 0.3507326765, -1.8703473836, 4.0812},
            "CoordSys Earth Projection 31, 9999, 10,"},
        {ProjGeographic, 0, 0, 0, 0, 1, 0, 0, 1, 6378388, 297, {-87, -98, -121}, "CoordSys Earth Projection 1, 9999, 4,"},
        {ProjSwiss, 7.43958333333333, 46.9524055555556, 0, 0, 1, 600000, 200000, 1, 6377397.155, 299.1528128,
            {674.374, 15.056, 405.346}, "CoordSys Earth Projection 25,"},
        {ProjWebMercator, 0, 0, 0, 0, 1, 0, 0, 1, 6378137, 298.257223563, {}, "CoordSys Earth Projection 10, 157,"},
        {ProjHotineMercator, -86, 45.3091666666667, 337.25556, 337.25556, 0.9996, 2546731.496, -4354009.816, 1,
            6378137, 298.257222101, {}, "CoordSys Earth Projection 7, 115,"},
    };
    const double bounds[4] = {0, 0, 1, 1};
    for (const Case& c : cases) {
        Grid grid;
        grid.SetEllipsoid(c.a, c.inverseFlattening, c.shift[0], c.shift[1], c.shift[2], c.shift[3], c.shift[4],
            c.shift[5], c.shift[6]);
        grid.SetProjection(c.type, c.lon0, c.lat0, c.lat1, c.lat2, c.k0, c.fe, c.fn, c.units, 1);
        const std::string line = MifCoordSys(&grid, bounds);
        EXPECT_EQ(line.rfind(c.start, 0), 0u) << line;
        Grid back;
        ASSERT_TRUE(MifGridFromCoordSys(line, back)) << line;
        EXPECT_TRUE(back.CompareGrid(grid) && back.CompareDatum(grid)) << line;
    }
    Grid none;
    EXPECT_FALSE(MifGridFromCoordSys("CoordSys NonEarth Units \"m\" Bounds (0, 0) (1, 1)", none));
    EXPECT_FALSE(MifGridFromCoordSys("CoordSys Earth Projection 8, 4242, \"m\", 15, 0, 0.9996, 500000, 0", none));
}

TEST(VectorMifMid, BadInputIsRefusedWithAMessage)
{
    std::string dir = TempFolder("bad");
    const std::string head = "Version 300\nColumns 1\n  a Integer\nData\n";
    const struct {
        std::string mif, mid;
        const char* detail;
    } cases[] = {
        {head + "Region 1\n 2000000000\n1 2\n", "1\n", "no valid point count"},
        {head + "Pline 3\n1 2\n", "1\n", "past the end"},
        {head + "Point 1 2\nPoint 3 4\n", "1\n", "fewer rows"},
        {head + "Point 1 x\n", "1\n", "not a number"},
        {head + "Blob 1 2\n", "1\n", "Unknown object"},
        {"Version 300\nColumns 99999999\n", "", "column count"},
        {"Version 300\nColumns 1\n  a Weird\nData\n", "", "Column 1"},
        {"Version 300\n", "", "no Data line"},
    };
    for (const auto& c : cases) {
        WriteAll(dir + "bad.mif", c.mif);
        WriteAll(dir + "bad.mid", c.mid);
        VectorMifMid layer;
        const int before = LogCount();
        EXPECT_FALSE(Load(layer, dir + "bad.mif")) << c.mif;
        EXPECT_EQ(LogCount() - before, 1) << c.mif;
        EXPECT_EQ(layer.table.GetRecordCount(), 0);
        EXPECT_NE(NewestLog().second.find(c.detail), std::string::npos) << c.mif << " -> " << NewestLog().second;
        EXPECT_EQ(ReadAll(dir + "bad.mif"), c.mif);
    }
}

TEST(VectorMifMid, CodePage1200StoresUtf8AndSaysSo)
{
    std::string dir = TempFolder("utf");
    VectorMifMid layer;
    layer.Source.SetText((dir + "u.mif").c_str());
    layer.CodePage.SetInt(1200);
    layer.table.AddField("Name", ValueString, 16, 0, WriteUser, nullptr, false);
    Record r;
    layer.table.Populate(r);
    r.values[0].SetText("Őrség, \"ű\"");
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{1, 2, 0});
    ASSERT_TRUE(layer.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    EXPECT_NE(ReadAll(dir + "u.mif").find("Charset \"UTF-8\""), std::string::npos);
    EXPECT_EQ(ReadAll(dir + "u.mid"), "\"Őrség, \"\"ű\"\"\"\r\n");
    VectorMifMid again;
    ASSERT_TRUE(Load(again, dir + "u.mif"));
    Record b;
    again.table.Populate(b);
    ASSERT_TRUE(again.table.GetRecord(0, b, false, nullptr));
    EXPECT_STREQ(b.values[0].GetText(), "Őrség, \"ű\"");
}

TEST(FormatSamples, TheDxfAndMifSamplesHoldTheShapefileParcels)
{
    const std::string dir = RAVOLIN_SOURCE_DIR "/samples/";
    VectorMifMid mif;
    ASSERT_TRUE(Load(mif, dir + "Erdoreszlet.mif"));
    VectorDxf dxf;
    dxf.Source.SetText((dir + "08.dxf").c_str());
    ASSERT_TRUE(dxf.Load(nullptr));
    ASSERT_EQ(mif.table.GetRecordCount(), 3);
    ASSERT_EQ(dxf.table.GetRecordCount(), 3);
    Record a, b;
    mif.table.Populate(a);
    dxf.table.Populate(b);
    ASSERT_TRUE(mif.table.GetRecord(1, a, false, nullptr));
    ASSERT_TRUE(dxf.table.GetRecord(1, b, false, nullptr));
    EXPECT_STREQ(a.values[1].GetText(), "Erdő 1B");
    EXPECT_NEAR(std::fabs(a.geometry.GetArea(false)), 250 * 70, 1e-6);
    EXPECT_NEAR(std::fabs(b.geometry.GetArea(false)), 250 * 70, 1e-6);
}

TEST(VectorMifMid, FloatColumnsAndMillisecondsReadAsOgrinfoShowsThem)
{
    // Float columns were cut to 6 decimals (1e-07 read 0) and DateTime
    // milliseconds dropped.
    const std::string path = kData + "floats.mif";
    const std::string ogr = RunCommand("ogrinfo -al -q '" + path + "' 2>&1");
    for (const char* shown : {"small (Real) = 1e-07", "small (Real) = -2.5e-09", "big (Real) = 123456.123456789",
             "stamp (DateTime) = 2024/02/29 10:20:30.125", "stamp (DateTime) = 2001/01/02 00:00:00.999",
             "POINT (19.123456789 47.987654321)"})
        ASSERT_NE(ogr.find(shown), std::string::npos) << shown << "\n" << ogr;
    Grid degrees; // a map in longitude and latitude keeps 8 decimals
    VectorMifMid layer(&degrees);
    ASSERT_TRUE(Load(layer, path));
    ASSERT_EQ(layer.table.GetRecordCount(), 2);
    Record r;
    layer.table.Populate(r);
    ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
    EXPECT_NEAR(r.values[0].GetReal(), 1e-07, 1e-15);
    EXPECT_NEAR(r.values[1].GetReal(), 123456.123456789, 1e-9);
    EXPECT_NEAR(r.values[2].GetReal(), MakeTime(2024, 2, 29, 10, 20, 30.125), 1e-6);
    EXPECT_NEAR(r.geometry.GetPoint(0).x, 19.123456789, 2e-8);
    EXPECT_NEAR(r.geometry.GetPoint(0).y, 47.987654321, 2e-8);
    ASSERT_TRUE(layer.table.GetRecord(1, r, false, nullptr));
    EXPECT_NEAR(r.values[0].GetReal(), -2.5e-09, 1e-15);
    EXPECT_NEAR(r.values[2].GetReal(), MakeTime(2001, 1, 2, 0, 0, 0.999), 1e-6);

    // Written back, ogrinfo reads the same values.
    const std::string dir = TempFolder("floats");
    layer.Source.SetText((dir + "f.mif").c_str());
    layer.table.fieldsChanged = true;
    ASSERT_TRUE(layer.Save());
    const std::string again = RunCommand("ogrinfo -al -q '" + dir + "f.mif' 2>&1");
    for (const char* shown : {"10:20:30.125", "00:00:00.999", "123456.123456789"})
        EXPECT_NE(again.find(shown), std::string::npos) << shown << "\n" << again;
    VectorMifMid back;
    ASSERT_TRUE(Load(back, dir + "f.mif"));
    back.table.Populate(r);
    ASSERT_TRUE(back.table.GetRecord(1, r, false, nullptr));
    EXPECT_NEAR(r.values[0].GetReal(), -2.5e-09, 1e-15);
}

TEST(VectorMifMid, TextArcEllipseAndCollectionAreLeftOutWithOneWarning)
{
    // ogr2ogr writes a labelled point as a Text object; it refused the layer.
    VectorMifMid text;
    ASSERT_TRUE(Load(text, kData + "text.mif"));
    ASSERT_EQ(text.table.GetRecordCount(), 2);
    Record r;
    text.table.Populate(r);
    ASSERT_TRUE(text.table.GetRecord(1, r, false, nullptr));
    EXPECT_STREQ(r.values[0].GetText(), "3");
    EXPECT_NE(NewestLog().second.find(": 1 Text, Arc, Ellipse or Collection objects"), std::string::npos)
        << NewestLog().second;

    const std::string dir = TempFolder("objects");
    WriteAll(dir + "o.mif", "Version 300\nColumns 1\n  a Integer\nData\n"
                            "Arc 0 0 10 10\n  0 90\n  Pen (1,2,0)\n"
                            "Point 1 2\n"
                            "Ellipse 0 0 4 2\n  Pen (1,2,0)\n  Brush (2,16777215,16777215)\n"
                            "Collection 2\n  Multipoint 2\n  1 1\n  2 2\n  Pline 2\n  0 0\n  1 1\n"
                            "Text\n  \"two words\"\n  1 1 5 3\n  Font (\"Arial\",0,0,0)\n  Angle 15\n  Justify Center\n"
                            "Point 3 4\n");
    WriteAll(dir + "o.mid", "1\n2\n3\n4\n5\n6\n");
    const int before = LogCount();
    VectorMifMid mixed;
    ASSERT_TRUE(Load(mixed, dir + "o.mif"));
    EXPECT_EQ(LogCount(), before + 1);
    EXPECT_NE(NewestLog().second.find(": 4 Text"), std::string::npos) << NewestLog().second;
    ASSERT_EQ(mixed.table.GetRecordCount(), 2);
    mixed.table.Populate(r);
    ASSERT_TRUE(mixed.table.GetRecord(1, r, false, nullptr));
    EXPECT_EQ(r.values[0].GetInt(), 6);
    EXPECT_DOUBLE_EQ(r.geometry.GetPoint(0).x, 3);
}

TEST(VectorMifMid, APairInAnotherProjectedSystemIsReadIntoTheMapAndSavedBackInItsOwn)
{
    // A UTM 33N file in a UTM 32N map: read as the map's numbers, it lay
    // hundreds of kilometres away; saved, it stays UTM 33N where it was.
    const std::string dir = TempFolder("utm33");
    WriteAll(dir + "in.json",
        "{\"type\":\"FeatureCollection\",\"features\":["
        "{\"type\":\"Feature\",\"properties\":{\"n\":\"a\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[9.5,50.5]}},"
        "{\"type\":\"Feature\",\"properties\":{\"n\":\"b\"},\"geometry\":{\"type\":\"LineString\","
        "\"coordinates\":[[9.6,50.6],[9.7,50.65]]}}]}");
    RunCommand("ogr2ogr -f 'MapInfo File' -t_srs EPSG:32633 '" + dir + "p.mif' '" + dir + "in.json' 2>&1");
    const std::string before = RunCommand("ogrinfo -al -q '" + dir + "p.mif' 2>&1");
    const std::string line = ReadAll(dir + "p.mif").substr(ReadAll(dir + "p.mif").find("CoordSys"), 60);
    Grid utm32;
    utm32.SetProjection(ProjTransverseMercator, 9, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    VectorMifMid layer(&utm32);
    ASSERT_TRUE(Load(layer, dir + "p.mif"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetRecordCount(), 2);
    Record r;
    t.Populate(r);
    ASSERT_TRUE(t.GetRecord(0, r, false, nullptr));
    // 9.5 E is half a degree east of the map's meridian: about 535 km east.
    EXPECT_NEAR(r.geometry.GetPoint(0).x, 535370, 100) << r.geometry.GetPoint(0).x;
    r.values[0].SetText("z");
    ASSERT_TRUE(t.UpdateRecord(0, r, WriteUser, true));
    ASSERT_TRUE(layer.Save());
    const std::string mif = ReadAll(dir + "p.mif");
    EXPECT_EQ(mif.substr(mif.find("CoordSys"), 60), line);
    const std::string after = RunCommand("ogrinfo -al -q '" + dir + "p.mif' 2>&1");
    auto numbers = [](const std::string& text) {
        std::vector<double> out;
        for (size_t at = text.find('('); at != std::string::npos; at = text.find('(', at + 1)) {
            const char* p = text.c_str() + at + 1;
            char* end = nullptr;
            for (double v = std::strtod(p, &end); end != p; v = std::strtod(p, &end)) {
                out.push_back(v);
                p = end;
                while (*p == ' ' || *p == ',' || *p == '(')
                    ++p;
            }
        }
        return out;
    };
    // The changed row goes after the untouched one: the numbers in order.
    std::vector<double> a = numbers(before), b = numbers(after);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    ASSERT_EQ(a.size(), b.size()) << before << after;
    ASSERT_GE(a.size(), 6u);
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k], b[k], 0.001) << k;
    EXPECT_NE(after.find("n (String) = z"), std::string::npos) << after;
}

TEST(VectorMifMid, ChangedRowsRewriteTheLonLatPairThatOthersReadAlike)
{
    // The update in place appended metres to a lon/lat file, voided rows
    // over their opening quote and wrote code page 1250 under "Neutral".
    const std::string dir = TempFolder("lonlat");
    for (const char* ext : {".mif", ".mid"})
        fs::copy_file(kData + "lonlat" + ext, dir + "l" + ext);
    Grid utm;
    utm.SetProjection(ProjTransverseMercator, 21, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    VectorMifMid layer(&utm);
    layer.CodePage.SetInt(1250);
    ASSERT_TRUE(Load(layer, dir + "l.mif"));
    Table& t = layer.table;
    ASSERT_EQ(t.GetRecordCount(), 3);
    Record r;
    t.Populate(r);
    ASSERT_TRUE(t.GetRecord(0, r, false, nullptr));
    EXPECT_NEAR(r.geometry.GetPoint(0).x, 500000, 1); // converted on read
    r.values[0].SetText("Erdő");
    ASSERT_TRUE(t.UpdateRecord(0, r, WriteUser, true));
    t.DeleteRecord(2, WriteAction);
    r.Clear();
    r.values[0].SetText("Új ő");
    r.values[1].SetInt(4);
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{500100, 5260800, 0});
    ASSERT_TRUE(t.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    EXPECT_FALSE(fs::exists(dir + "l.mif.tmp"));
    EXPECT_FALSE(fs::exists(dir + "l.mid.tmp"));
    const std::string mif = ReadAll(dir + "l.mif");
    EXPECT_NE(mif.find("CoordSys Earth Projection 1, 104"), std::string::npos) << mif;
    EXPECT_NE(mif.find("Charset \"WindowsLatin2\""), std::string::npos) << mif;
    EXPECT_EQ(ReadAll(dir + "l.mid").find('*'), std::string::npos);

    // ogrinfo: the untouched row first, then the changed and the new one,
    // every position in degrees, every text as written.
    const std::string ogr = RunCommand("ogrinfo -al -q '" + dir + "l.mif' 2>&1");
    size_t kut = ogr.find("name (String) = Kut"), erdo = ogr.find("name (String) = Erdő"),
           added = ogr.find("name (String) = Új ő");
    EXPECT_EQ(ogr.find("name (String) = Ut"), std::string::npos) << ogr;
    ASSERT_NE(kut, std::string::npos) << ogr;
    ASSERT_NE(erdo, std::string::npos) << ogr;
    ASSERT_NE(added, std::string::npos) << ogr;
    EXPECT_LT(kut, erdo);
    EXPECT_LT(erdo, added);
    // Kept in metres to the millimetre, back in degrees to 1e-7.
    EXPECT_NE(ogr.find("POINT (21.123456"), std::string::npos) << ogr;
    EXPECT_NE(ogr.find("POLYGON ((21.000000"), std::string::npos) << ogr;
    VectorMifMid back(&utm);
    ASSERT_TRUE(Load(back, dir + "l.mif"));
    ASSERT_EQ(back.table.GetRecordCount(), 3);
    back.table.Populate(r);
    ASSERT_TRUE(back.table.GetRecord(2, r, false, nullptr));
    EXPECT_NEAR(r.geometry.GetPoint(0).x, 500100, 0.001);
    EXPECT_NEAR(r.geometry.GetPoint(0).y, 5260800, 0.001);

    // A code page MIF has no name for goes out as UTF-8 and says so.
    layer.CodePage.SetInt(1253);
    t.fieldsChanged = true;
    ASSERT_TRUE(layer.Save());
    EXPECT_NE(ReadAll(dir + "l.mif").find("Charset \"UTF-8\""), std::string::npos);
    EXPECT_NE(RunCommand("ogrinfo -al -q '" + dir + "l.mif' 2>&1").find("Új ő"), std::string::npos);
}

TEST(VectorMifMid, ASaveRetriedAfterAFailureKeepsTheFilesSystemAndDigits)
{
    // The failure made the layer forget the pair it had read: the retry
    // wrote the lon/lat file in the map's metres, rounded to millimetres.
    const struct {
        File::FaultStep step;
        int nth;
    } faults[] = {{File::FaultWrite, 1}, {File::FaultWrite, 2}, {File::FaultRename, 1}, {File::FaultRename, 2}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(testing::Message() << "step " << fault.step << " nth " << fault.nth);
        const std::string dir = TempFolder("retry");
        for (const char* ext : {".mif", ".mid"})
            fs::copy_file(kData + "lonlat" + ext, dir + "l" + ext, fs::copy_options::overwrite_existing);
        const std::string mif = ReadAll(dir + "l.mif"), mid = ReadAll(dir + "l.mid");
        Grid utm;
        utm.SetProjection(ProjTransverseMercator, 21, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
        VectorMifMid layer(&utm);
        ASSERT_TRUE(Load(layer, dir + "l.mif"));
        Record r;
        layer.table.Populate(r);
        ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
        r.values[0].SetText("Forest");
        ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, true));
        File::FailNth(fault.step, fault.nth);
        const bool saved = layer.Save();
        File::ClearFaults();
        ASSERT_FALSE(saved);
        EXPECT_EQ(ReadAll(dir + "l.mif"), mif);
        EXPECT_EQ(ReadAll(dir + "l.mid"), mid);
        ASSERT_TRUE(layer.Save());
        const std::string after = ReadAll(dir + "l.mif");
        EXPECT_NE(after.find("CoordSys Earth Projection 1, 104\r\n"), std::string::npos) << after;
        for (const char* kept : {"21.1234567 47.7654321", "21.2000005 47.2100005", "21.0012345 47.5012345"})
            EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
        EXPECT_NE(ReadAll(dir + "l.mid").find("\"Forest\",1"), std::string::npos);
    }
}

TEST(VectorMifMid, AFileInAnotherSystemKeepsItsCoordSysInAProjectedMap)
{
    // Its positions are not converted on read; a save wrote the map's UTM
    // header over them.
    const std::string dir = TempFolder("ownsystem");
    for (const char* ext : {".mif", ".mid"})
        fs::copy_file(RAVOLIN_SOURCE_DIR "/samples/Erdoreszlet" + std::string(ext), dir + "e" + ext);
    Grid utm;
    utm.SetProjection(ProjTransverseMercator, 21, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    VectorMifMid layer(&utm);
    ASSERT_TRUE(Load(layer, dir + "e.mif"));
    layer.table.fieldsChanged = true;
    ASSERT_TRUE(layer.Save());
    const std::string mif = ReadAll(dir + "e.mif");
    EXPECT_NE(mif.find("\r\nCoordSys NonEarth Units \"m\"\r\n"), std::string::npos) << mif;
    const std::string after = RunCommand("ogrinfo -al -q '" + dir + "e.mif' 2>&1");
    EXPECT_NE(after.find("POLYGON ((650000 240000,"), std::string::npos) << after;
}
