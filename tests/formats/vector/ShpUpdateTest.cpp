#include "formats/vector/VectorSave.h"
#include "formats/vector/VectorShpDbf.h"

#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "foundation/AppGlobals.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "foundation/Value.h"
#include "layers/LayerFactory.h"
#include "settings/SettingsData.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string TempFolder(const char* name) { return TestFiles::TempFolder("shpu", name); }

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

using TestFiles::RunCommand;

void AddArea(Table& table, const char* name, double x, int points)
{
    Record r;
    table.Populate(r);
    r.geometry.Init(GeometryArea);
    for (int k = 0; k < points; ++k)
        r.geometry.AddPoint(Point{x + (k == 1 || k == 2 ? 10 : 0) + k * 0.01, k >= 2 ? 10.0 : 0.0, 0});
    r.values[0].SetText(name);
    r.values[1].SetInt(int(x));
    ASSERT_TRUE(table.AddRecord(r, WriteUser));
}

std::string NameAt(VectorShpDbf& layer, int row)
{
    Record r;
    layer.table.Populate(r);
    if (!layer.table.GetRecord(row, r, false, nullptr))
        return "<none>";
    return r.values[0].GetText();
}

struct FullSave {
    explicit FullSave(int on) : old(SettingsData::Get().map.ShpFullSave.GetInt())
    {
        SettingsData::Get().map.ShpFullSave.SetInt(on);
    }
    ~FullSave() { SettingsData::Get().map.ShpFullSave.SetInt(old); }
    int old;
};

} // namespace

TEST(ShpUpdate, AppendsThenRewritesRowsMovesGrownShapesAndFlagsDeletions)
{
    std::string dir = TempFolder("update");
    std::string shp = dir + "u.shp";
    VectorShpDbf layer;
    layer.geomType = GeometryArea;
    layer.Coordinates3d.SetInt(0);
    layer.Source.SetText(shp.c_str());
    layer.table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
    layer.table.AddField("X", ValueInt, 6, 0, 0, nullptr, false);
    AddArea(layer.table, "a", 0, 4);
    AddArea(layer.table, "b", 100, 4);
    AddArea(layer.table, "c", 200, 4);
    ASSERT_TRUE(layer.Save());
    EXPECT_EQ(layer.table.slots[2].sourceKey, 2u);

    {
        // New records are appended even while full saves are on.
        FullSave on(1);
        AddArea(layer.table, "d", 300, 4);
        ASSERT_TRUE(layer.Save());
        EXPECT_FALSE(fs::exists(shp + ".bk1"));
        EXPECT_EQ(layer.table.slots[3].sourceKey, 3u);
    }
    {
        FullSave off(0);
        Record r;
        layer.table.Populate(r);
        ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
        r.values[0].SetText("a2");
        ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
        ASSERT_TRUE(layer.table.GetRecord(1, r, false, nullptr));
        r.geometry.AddPoint(Point{105, 20, 0}); // grown: moves to the end
        ASSERT_TRUE(layer.table.UpdateRecord(1, r, WriteUser, false));
        ASSERT_TRUE(layer.table.DeleteRecord(2, WriteFlags));
        ASSERT_TRUE(layer.Save());
        EXPECT_FALSE(fs::exists(shp + ".bk1"));
    }
    std::string info = RunCommand("ogrinfo -al -q '" + shp + "' 2>&1");
    EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = a2"), std::string::npos) << info;
    EXPECT_EQ(info.find("Name (String) = c"), std::string::npos) << info;
    EXPECT_NE(info.find("Name (String) = d"), std::string::npos) << info;
    EXPECT_NE(info.find("105 20"), std::string::npos) << info;
    std::string dump = RunCommand("shpdump -validate '" + shp + "' 2>&1");
    EXPECT_NE(dump.find("Shapefile Type: Polygon   # of Shapes: 4"), std::string::npos) << dump;

    VectorShpDbf back;
    back.Source.SetText(shp.c_str());
    ASSERT_TRUE(back.Load(nullptr));
    ASSERT_EQ(back.table.GetRecordCount(), 3);
    EXPECT_EQ(NameAt(back, 0), "a2");
    EXPECT_EQ(NameAt(back, 1), "b");
    EXPECT_EQ(NameAt(back, 2), "d");
    Record r;
    back.table.Populate(r);
    ASSERT_TRUE(back.table.GetRecord(1, r, false, nullptr));
    EXPECT_EQ(r.geometry.GetPointCount(), 5);

    {
        // With full saves on a change rewrites the set whole.
        FullSave on(1);
        ASSERT_TRUE(back.table.GetRecord(0, r, false, nullptr));
        ASSERT_TRUE(back.table.UpdateRecord(0, r, WriteUser, false));
        ASSERT_TRUE(back.Save());
        EXPECT_TRUE(fs::exists(shp + ".bk1"));
        EXPECT_EQ(back.table.slots[2].sourceKey, 2u);
    }
}

// The failed update is rolled back, so the set stands as it was read and the
// retry updates it again.
TEST(ShpUpdate, AFailedUpdateIsReportedAndTheNextSaveSavesIt)
{
    std::string dir = TempFolder("failupdate");
    std::string shp = dir + "f.shp";
    VectorShpDbf layer;
    layer.geomType = GeometryArea;
    layer.Source.SetText(shp.c_str());
    layer.table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
    layer.table.AddField("X", ValueInt, 6, 0, 0, nullptr, false);
    AddArea(layer.table, "a", 0, 4);
    ASSERT_TRUE(layer.Save());
    AddArea(layer.table, "b", 100, 4);
    File::FailNth(File::FaultFlush, 1);
    EXPECT_FALSE(layer.Save());
    File::ClearFaults();
    ASSERT_TRUE(layer.Save());
    VectorShpDbf back;
    back.Source.SetText(shp.c_str());
    ASSERT_TRUE(back.Load(nullptr));
    ASSERT_EQ(back.table.GetRecordCount(), 2);
    Record r;
    back.table.Populate(r);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(back.table.GetRecord(i, r, false, nullptr));
        EXPECT_STREQ(r.values[0].GetText(), i == 0 ? "a" : "b");
    }
}

TEST(ShpUpdate, ALoneDbfIsATable)
{
    std::string dir = TempFolder("dbf");
    VectorShpDbf::Register();
    std::unique_ptr<Layer> made(CreateLayer("TableDbf", nullptr));
    auto* table = dynamic_cast<VectorShpDbf*>(made.get());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, TypeTableDbf);
    table->Source.SetText((dir + "t.dbf").c_str());
    table->table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
    table->table.AddField("X", ValueInt, 6, 0, 0, nullptr, false);
    Record r;
    table->table.Populate(r);
    r.values[0].SetText("row");
    r.values[1].SetInt(42);
    ASSERT_TRUE(table->table.AddRecord(r, WriteUser));
    ASSERT_TRUE(table->Save());
    ASSERT_TRUE(table->table.AddRecord(r, WriteUser));
    ASSERT_TRUE(table->Save()); // appended
    EXPECT_FALSE(fs::exists(dir + "t.dbf.bk1"));
    EXPECT_FALSE(fs::exists(dir + "t.shp"));
    std::string info = RunCommand("ogrinfo -al -q '" + dir + "t.dbf' 2>&1");
    EXPECT_NE(info.find("OGRFeature(t):1"), std::string::npos) << info;
    EXPECT_NE(info.find("X (Integer) = 42"), std::string::npos) << info;

    VectorShpDbf back(TypeTableDbf);
    back.Source.SetText((dir + "t.dbf").c_str());
    ASSERT_TRUE(back.Load(nullptr));
    EXPECT_EQ(back.table.GetRecordCount(), 2);
    EXPECT_EQ(back.geomType, GeometryNone);
    UnregisterLayerClass("VectorShp");
    UnregisterLayerClass("TableDbf");
}

TEST(ShpUpdate, CodePagesComeFromTheCpgAndGoBackIntoIt)
{
    std::string dir = TempFolder("cpg");
    VectorShpDbf layer;
    layer.geomType = GeometryPoint;
    layer.CodePage.SetInt(1250);
    layer.Source.SetText((dir + "cp.shp").c_str());
    layer.table.AddField("Név", ValueString, 12, 0, 0, nullptr, false);
    Record r;
    layer.table.Populate(r);
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point{1, 2, 0});
    r.values[0].SetText("Fűzfa ő");
    ASSERT_TRUE(layer.table.AddRecord(r, WriteUser));
    ASSERT_TRUE(layer.Save());
    std::vector<char> cpg = ReadBytes(dir + "cp.cpg");
    EXPECT_EQ(std::string(cpg.begin(), cpg.end()), "1250");
    std::vector<char> dbf = ReadBytes(dir + "cp.dbf");
    EXPECT_NE(std::string(dbf.begin(), dbf.end()).find("F\xFBzfa \xF5"), std::string::npos);
    std::string info = RunCommand("ogrinfo -al -q '" + dir + "cp.shp' 2>&1");
    EXPECT_NE(info.find("Név (String) = Fűzfa ő"), std::string::npos) << info;

    // Written by ogr2ogr as UTF-8 and as cp1250: both read back the same.
    for (const char* encoding : {"UTF-8", "CP1250"}) {
        SCOPED_TRACE(encoding);
        std::string out = dir + "ogr_" + encoding + ".shp";
        RunCommand("ogr2ogr -lco ENCODING=" + std::string(encoding) + " '" + out + "' '" + dir + "cp.shp' 2>&1");
        VectorShpDbf back;
        back.CodePage.SetInt(1252);
        back.Source.SetText(out.c_str());
        ASSERT_TRUE(back.Load(nullptr));
        EXPECT_EQ(back.CodePage.GetInt(), std::string(encoding) == "UTF-8" ? 1209 : 1250);
        EXPECT_STREQ(back.table.fields[0]->Name.GetText(), "Név");
        Record b;
        back.table.Populate(b);
        ASSERT_TRUE(back.table.GetRecord(0, b, false, nullptr));
        EXPECT_STREQ(b.values[0].GetText(), "Fűzfa ő");
    }
}

TEST(ShpUpdate, PrjIsEsriWktThatOsrTakesForTheSameSystem)
{
    std::string dir = TempFolder("prj");
    String savedFolder = ProjectionFolder();
    SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    for (int epsg : {4326, 3857, 32634, 23700}) {
        SCOPED_TRACE(epsg);
        GridItem item;
        Grid grid;
        ASSERT_TRUE(Grid::FindByEpsg(epsg, item));
        ASSERT_TRUE(grid.SetGridItem(item));
        VectorShpDbf layer;
        std::string shp = dir + "p" + std::to_string(epsg) + ".shp";
        layer.Source.SetText(shp.c_str());
        ASSERT_TRUE(layer.SavePrjFile(&grid));
        std::string prj = dir + "p" + std::to_string(epsg) + ".prj";
        std::string script = "from osgeo import osr\n"
                             "a = osr.SpatialReference(); a.SetFromUserInput(open('"
            + prj + "').read())\nb = osr.SpatialReference(); b.ImportFromEPSG(" + std::to_string(epsg)
            + ")\nprint('same' if a.IsSame(b) else 'differ')\n";
        std::ofstream(dir + "check.py") << script;
        std::string answer = RunCommand("/usr/bin/python3 '" + dir + "check.py' 2>&1");
        std::vector<char> text = ReadBytes(prj);
        EXPECT_EQ(answer, "same\n") << std::string(text.begin(), text.end());
    }
    SetProjectionFolder(savedFolder);
}

TEST(ShpUpdate, DisagreeingCountsAndLyingHeadersAreNamed)
{
    std::string dir = TempFolder("counts");
    const std::string data = std::string(RAVOLIN_TEST_DATA) + "/formats/vector/";
    struct Case {
        const char* ext;
        size_t at;
        char value;
        const char* title;
    };
    const Case cases[] = {
        {".dbf", 4, 2, "Count of geometries and data records are different!"},
        {".dbf", 10, 0x7F, "File is damaged!"}, // a record length past the end
        {".shp", 0, 0x55, "Unsupported file format!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
            fs::copy_file(data + "points" + ext, dir + "p" + ext, fs::copy_options::overwrite_existing);
        std::vector<char> bytes = ReadBytes(dir + "p" + c.ext);
        bytes[c.at] = c.value;
        std::ofstream(dir + "p" + c.ext, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        VectorShpDbf layer;
        layer.Source.SetText((dir + "p.shp").c_str());
        EXPECT_FALSE(layer.Load(nullptr));
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& entries = GetLogEntries();
        ASSERT_GT(entries.GetCount(), 0);
        EXPECT_STREQ(entries[entries.GetCount() - 1]->title.GetText(), c.title);
    }
}

TEST(ShpUpdate, ReadsMultipointsMeasuresZAndNullShapesWrittenByOgr)
{
    std::string dir = TempFolder("ogrkinds");
    struct Case {
        const char* name;
        const char* type;
        const char* rows;
        int geometry;
        std::vector<int> points; // per record
        double z; // of the first point of the last record
    };
    const Case cases[] = {
        {"mp", "MULTIPOINT", "1,\"MULTIPOINT ((1 2),(3 4))\"\n2,\n3,\"MULTIPOINT ((5 6))\"\n", GeometryPoint,
            {2, 0, 1}, 0},
        {"lm", "LINESTRINGM", "1,\"LINESTRING M (0 0 5,1 1 6)\"\n2,\"LINESTRING M (2 2 7,3 3 8,4 4 9)\"\n",
            GeometryLine, {2, 3}, 0},
        {"pzm", "POLYGONZM", "1,\"POLYGON ZM ((0 0 1 9,0 10 2 9,10 10 3 9,10 0 4 9,0 0 1 9))\"\n", GeometryArea,
            {4}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string csv = dir + c.name + ".csv", shp = dir + c.name + ".shp";
        std::ofstream(csv) << "id,WKT\n" << c.rows;
        RunCommand("ogr2ogr -f 'ESRI Shapefile' '" + shp + "' '" + csv
            + "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -nlt " + c.type + " 2>&1");
        VectorShpDbf layer;
        layer.Source.SetText(shp.c_str());
        ASSERT_TRUE(layer.Load(nullptr));
        EXPECT_EQ(layer.geomType, c.geometry);
        ASSERT_EQ(layer.table.GetRecordCount(), int(c.points.size()));
        Record r;
        layer.table.Populate(r);
        for (size_t i = 0; i < c.points.size(); ++i) {
            ASSERT_TRUE(layer.table.GetRecord(int(i), r, false, nullptr));
            EXPECT_EQ(r.geometry.GetPointCount(), c.points[i]) << i;
        }
        EXPECT_EQ(r.geometry.GetPoint(0).z, c.z);
    }
}

TEST(ShpUpdate, AFailingDiskLeavesTheWholeOldSet)
{
    std::string dir = TempFolder("failwhole");
    std::string shp = dir + "w.shp";
    VectorShpDbf layer;
    layer.geomType = GeometryArea;
    layer.Source.SetText(shp.c_str());
    layer.table.AddField("Name", ValueString, 12, 0, 0, nullptr, false);
    layer.table.AddField("X", ValueInt, 6, 0, 0, nullptr, false);
    AddArea(layer.table, "a", 0, 4);
    ASSERT_TRUE(layer.Save());
    const char* const exts[] = {".shp", ".shx", ".dbf", ".cpg"};
    std::vector<std::vector<char>> old;
    for (const char* ext : exts)
        old.push_back(ReadBytes(dir + "w" + ext));
    layer.table.AddField("More", ValueInt, 4, 0, WriteUser, nullptr, false); // a whole rewrite
    const File::FaultStep steps[] = {File::FaultWrite, File::FaultFlush, File::FaultRename};
    for (File::FaultStep step : steps)
        for (int nth = 1; nth <= 4; ++nth) {
            SCOPED_TRACE(std::to_string(step) + " " + std::to_string(nth));
            File::FailNth(step, nth);
            EXPECT_FALSE(layer.Save());
            File::ClearFaults();
            for (size_t k = 0; k < old.size(); ++k)
                EXPECT_EQ(ReadBytes(dir + "w" + exts[k]), old[k]) << exts[k];
            EXPECT_FALSE(fs::exists(shp + ".tmp"));
        }
    ASSERT_TRUE(layer.Save());
}

// The table keeps three decimals by default; a file with more must not lose
// them on a save unless the user moved the point.
TEST(ShpUpdate, ASaveKeepsTheDigitsOfPointsNobodyMoved)
{
    std::string dir = TempFolder("digits");
    auto geometries = [](const std::string& shp) {
        std::string info = RunCommand("ogrinfo -al -q '" + shp + "' 2>&1");
        std::vector<std::string> lines;
        for (size_t at = info.find("LINESTRING"); at != std::string::npos; at = info.find("LINESTRING", at + 1))
            lines.push_back(info.substr(at, info.find('\n', at) - at));
        return lines;
    };
    for (int full : {1, 0}) {
        SCOPED_TRACE(full);
        std::string csv = dir + "l" + std::to_string(full) + ".csv", shp = dir + "l" + std::to_string(full) + ".shp";
        std::ofstream(csv) << "id,name,WKT\n"
                              "1,a,\"LINESTRING (547217.472305324 212345.123456789,547218.987654321 212346.000000001)\"\n"
                              "2,b,\"LINESTRING (547300.111111111 212400.222222222,547301.333333333 212401.444444444,"
                              "547302.555555555 212402.666666666)\"\n"
                              "3,c,\"LINESTRING (547400.000000009 212500.999999999,547401.5 212501.25)\"\n";
        RunCommand("ogr2ogr -f 'ESRI Shapefile' '" + shp + "' '" + csv
            + "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -nlt LINESTRING 2>&1");
        const std::vector<std::string> before = geometries(shp);
        ASSERT_EQ(before.size(), 3u);
        ASSERT_NE(before[0].find("547217.472305324 212345.123456789"), std::string::npos) << before[0];

        FullSave mode(full);
        VectorShpDbf layer;
        layer.Source.SetText(shp.c_str());
        ASSERT_TRUE(layer.Load(nullptr));
        ASSERT_EQ(layer.table.precision, 3);
        Record r;
        layer.table.Populate(r);
        const int name = r.FindValue("name");
        ASSERT_GE(name, 0);
        // An attribute of the first row, then the middle vertex of the second moved.
        ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
        r.values[name].SetText("a2");
        ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
        ASSERT_TRUE(layer.Save());
        std::vector<std::string> after = geometries(shp);
        EXPECT_EQ(after, before);

        ASSERT_TRUE(layer.table.GetRecord(1, r, false, nullptr));
        r.geometry.parts[0][1] = Point{547310.5, 212410.25, 0};
        ASSERT_TRUE(layer.table.UpdateRecord(1, r, WriteUser, false));
        ASSERT_TRUE(layer.Save());
        after = geometries(shp);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1],
            "LINESTRING (547300.111111111 212400.222222222,547310.5 212410.25,547302.555555555 212402.666666666)");
        EXPECT_EQ(after[2], before[2]);
        std::string info = RunCommand("ogrinfo -al -q '" + shp + "' 2>&1");
        EXPECT_NE(info.find("name (String) = a2"), std::string::npos) << info;
    }
}

TEST(ShpUpdate, ASaveRetriedAfterAFailureKeepsTheDigitsOfPointsNobodyMoved)
{
    // The failure made the layer forget the set it had read: the retry
    // rounded every vertex to the table's millimetres.
    std::string dir = TempFolder("retry");
    std::string csv = dir + "l.csv";
    std::ofstream(csv) << "id,name,WKT\n"
                          "1,a,\"LINESTRING (547217.472305324 212345.123456789,547218.987654321 212346.000000001)\"\n"
                          "2,b,\"LINESTRING (547300.111111111 212400.222222222,547301.333333333 212401.444444444)\"\n";
    // A rewrite of the set (full saves) and an update of its rows in place.
    const struct {
        int full;
        File::FaultStep step;
        int nth;
    } faults[] = {{1, File::FaultWrite, 1}, {1, File::FaultRename, 1}, {1, File::FaultRename, 2},
        {0, File::FaultWrite, 1}, {0, File::FaultFlush, 1}};
    // The records as ogrinfo reads them (a rewrite dates the header anew).
    auto records = [](const std::string& shp) {
        const std::string info = RunCommand("ogrinfo -al -q '" + shp + "' 2>&1");
        return info.substr(std::min(info.find("OGRFeature"), info.size()));
    };
    int run = 0;
    for (const auto& fault : faults) {
        SCOPED_TRACE(testing::Message() << "full " << fault.full << " step " << fault.step << " nth " << fault.nth);
        const std::string shp = dir + "l" + std::to_string(run++) + ".shp";
        RunCommand("ogr2ogr -f 'ESRI Shapefile' '" + shp + "' '" + csv
            + "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -nlt LINESTRING 2>&1");
        const std::string before = records(shp);
        ASSERT_NE(before.find("547217.472305324 212345.123456789"), std::string::npos) << before;
        FullSave mode(fault.full);
        VectorShpDbf layer;
        layer.Source.SetText(shp.c_str());
        ASSERT_TRUE(layer.Load(nullptr));
        Record r;
        layer.table.Populate(r);
        ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
        r.values[r.FindValue("name")].SetText("z");
        ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
        File::FailNth(fault.step, fault.nth);
        const bool saved = layer.Save();
        File::ClearFaults();
        ASSERT_FALSE(saved);
        EXPECT_EQ(records(shp), before);
        ASSERT_TRUE(layer.Save());
        std::string want = before;
        want.replace(want.find("name (String) = a"), 17, "name (String) = z");
        EXPECT_EQ(records(shp), want);
    }
}

// A file GDAL wrote with 15 decimals (24-wide numbers whose digits go past
// what a double holds): a save that changes one name, rewriting the set or
// only that row, must leave ogrinfo every other value and every field
// definition as they were.
TEST(ShpUpdate, FifteenDecimalNumbersSurviveASaveDigitForDigit)
{
    const std::string source = "/usr/lib/R/site-library/spData/shapes/NY8_utm18";
    const std::string dir = TempFolder("ny8");
    // The field definitions and the values; the header's update date and
    // the rewritten .prj's spelling may change.
    auto info = [](const std::string& shp) {
        std::string all = RunCommand("ogrinfo -al -geom=NO '" + shp + "' 2>&1"), out;
        std::istringstream lines(all.substr(0, all.find("OGRFeature(")));
        for (std::string line; std::getline(lines, line);)
            if (line.find(": String (") != std::string::npos || line.find(": Real (") != std::string::npos)
                out += line + "\n";
        return out + all.substr(std::min(all.find("OGRFeature("), all.size()));
    };
    for (int full : {1, 0}) {
        SCOPED_TRACE(full);
        const std::string base = dir + "ny" + std::to_string(full);
        for (const char* ext : {".shp", ".shx", ".dbf", ".prj"})
            fs::copy_file(source + ext, base + ext, fs::copy_options::overwrite_existing);
        const std::string before = info(base + ".shp");
        ASSERT_NE(before.find("Xshift: Real (24.15)"), std::string::npos) << before.substr(0, 2000);
        ASSERT_NE(before.find("Xshift (Real) = 423390.976541858981363"), std::string::npos);

        FullSave mode(full);
        VectorShpDbf layer;
        layer.Source.SetText((base + ".shp").c_str());
        ASSERT_TRUE(layer.Load(nullptr));
        Record r;
        layer.table.Populate(r);
        const int name = r.FindValue("AREANAME"), x = r.FindValue("Xshift");
        ASSERT_GE(name, 0);
        ASSERT_GE(x, 0);
        EXPECT_EQ(layer.table.fields[x]->Decimals, 15);
        ASSERT_TRUE(layer.table.GetRecord(0, r, false, nullptr));
        EXPECT_EQ(r.values[x].real, 423390.976541858981363);
        ASSERT_STREQ(r.values[name].GetText(), "Binghamton city");
        r.values[name].SetText("Binghamton town");
        ASSERT_TRUE(layer.table.UpdateRecord(0, r, WriteUser, false));
        ASSERT_TRUE(layer.Save());

        std::string after = info(base + ".shp");
        const size_t renamed = after.find("Binghamton town");
        ASSERT_NE(renamed, std::string::npos);
        after.replace(renamed, std::strlen("Binghamton town"), "Binghamton city");
        const size_t differs = size_t(
            std::mismatch(before.begin(), before.end(), after.begin(), after.end()).first - before.begin());
        const size_t from = differs > 300 ? differs - 300 : 0;
        EXPECT_TRUE(after == before) << "before:\n" << before.substr(from, 600) << "\nafter:\n"
                                     << after.substr(from, 600);
    }
}
