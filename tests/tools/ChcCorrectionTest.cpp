// Corrections of a CHC post-processing file applied to layer vertices: the
// file's form, the match tolerances, conversion into the layer's system
// (beside cs2cs) and lines that must never move a vertex.
#include "tools/ChcCorrection.h"

#include "coords/Grid.h"
#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

using TestFiles::RunCommand;
using TestFiles::TempFolder;
using TestFiles::WriteAll;

const char* const kHeader = "CHC HCN correction\n";

class ChcCorrections : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TempFolder("tools", "chc");
        map = std::make_unique<Map>();
        map->projection.grid.projectionType = 100;
        layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryPoint;
        layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
        layer->table.precision = 10; // degrees to the tenth decimal
    }
    void TearDown() override
    {
        map.reset();
        std::filesystem::remove_all(folder);
    }
    void AddPoint(double x, double y)
    {
        Record r;
        ASSERT_TRUE(layer->table.Populate(r));
        r.geometry.Init(GeometryPoint);
        r.geometry.AddPoint(Point {x, y, 0});
        ASSERT_TRUE(layer->table.AddRecord(r, WriteLoad));
    }
    Point Vertex(int record)
    {
        Record r;
        EXPECT_TRUE(layer->table.Populate(r));
        EXPECT_TRUE(layer->table.GetRecord(record, r, true, nullptr));
        return r.geometry.parts[0][0];
    }
    std::string File(const std::string& name, const std::string& text)
    {
        WriteAll(folder + name, text);
        return folder + name;
    }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    VectorShpDbf* layer = nullptr;
};

TEST_F(ChcCorrections, ReadTakesTheFileFormOnly)
{
    struct Case {
        const char* name;
        std::string text;
        bool read;
        int count;
    } cases[] = {
        {"header mid-line", "Exported: CHC HCN correction v2\n1,2,3,4,5,6\n", true, 1},
        {"byte-order mark", "\xEF\xBB\xBF" "CHC HCN correction\r\n1,2,3,4,5,6\r\n", true, 1},
        {"blanks before numbers", std::string(kHeader) + " 1, 2, 3, 4, 5, 6\n", true, 1},
        {"a blank before a comma", std::string(kHeader) + "1 ,2,3,4,5,6\n7,8,9,10,11,12\n", true, 1},
        {"five values", std::string(kHeader) + "1,2,3,4,5\n", false, 0},
        {"not a number", std::string(kHeader) + "nan,2,3,4,5,6\n1,2,3,inf,5,6\n", false, 0},
        {"a 10 MB line", std::string(kHeader) + std::string(10 << 20, '7') + "\n1,2,3,4,5,6\n", true, 1},
        {"binary", std::string("\x00\x01\xFF\xFE garbage\n", 14), false, 0},
        {"UTF-16", std::string("\xFF\xFE" "C\0H\0C\0 \0H\0C\0N\0", 16), false, 0},
        {"empty", "", false, 0},
    };
    for (const Case& c : cases) {
        ChcCorrectionSet set(layer);
        EXPECT_EQ(set.Read(File("c.rvCorrHCN", c.text)), c.read) << c.name;
        EXPECT_EQ(set.corrections.GetCount(), c.count) << c.name;
    }
    // Office tools save the file as UTF-16 of either byte order with its
    // mark (made here by iconv): read as the same numbers.
    const std::string utf8 = std::string(kHeader) + "1.5,2,3,4,5,6.25\r\n7,8,9,10,11,12\r\n";
    WriteAll(folder + "u8.txt", utf8);
    for (const char* form : {"UTF-16LE", "UTF-16BE"}) {
        const std::string mark = std::string(form) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF";
        const std::string wide = TestFiles::RunCommand("iconv -f UTF-8 -t " + std::string(form) + " '" + folder + "u8.txt'");
        ASSERT_EQ(wide.size(), 2 * utf8.size()) << form;
        ChcCorrectionSet set(layer);
        ASSERT_TRUE(set.Read(File("w.rvCorrHCN", mark + wide))) << form;
        ASSERT_EQ(set.corrections.GetCount(), 2) << form;
        EXPECT_EQ(set.corrections[0].x, 1.5) << form;
        EXPECT_EQ(set.corrections[0].correctedZ, 6.25) << form;
        EXPECT_EQ(set.corrections[1].correctedZ, 12) << form;
    }
    // The latitude comes before the longitude in the file.
    ChcCorrectionSet set(layer);
    ASSERT_TRUE(set.Read(File("c.rvCorrHCN", std::string(kHeader) + "1,2,3,4,5,6\n")));
    const ChcCorrection& c = set.corrections[0];
    EXPECT_EQ((std::vector<double> {c.x, c.y, c.third, c.correctedX, c.correctedY, c.correctedZ}),
        (std::vector<double> {1, 2, 3, 5, 4, 6}));
    // Only a missing header says so; no layer or no file stays silent.
    core.Calls();
    EXPECT_FALSE(set.Read(File("n.rvCorrHCN", "Other file\n1,2,3,4,5,6\n")));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is not valid!"), std::string("Not a CHC HCN correction file!")));
    EXPECT_FALSE(set.Read(folder + "missing.rvCorrHCN"));
    ChcCorrectionSet none(nullptr);
    EXPECT_FALSE(none.Read(File("c.rvCorrHCN", std::string(kHeader) + "1,2,3,4,5,6\n")));
}

TEST_F(ChcCorrections, ApplyMovesVerticesWithinTheTolerance)
{
    AddPoint(19.1234567, 47.5);
    AddPoint(19.1234567, 47.6);
    AddPoint(1, 2);
    AddPoint(600000.0, 200000.0);
    ChcCorrectionSet set(layer);
    ASSERT_TRUE(set.Read(File("c.rvCorrHCN",
        std::string(kHeader) + "19.12345675,47.5,0,47.51,19.13,101\n" // 5e-8 away: matches
            + "19.1234568,47.6,0,47.61,19.14,102\n" // 1e-7 away: does not
            + "1,2,3,4,5,6\n" + "600000.0019,199999.9985,0,46.0,18.0,7\n")));
    EXPECT_EQ(set.Apply(), 3);
    struct Case {
        int record;
        Point want;
    } cases[] = {{0, {19.13, 47.51, 101}}, {1, {19.1234567, 47.6, 0}}, {2, {5, 4, 6}}, {3, {18, 46, 7}}};
    for (const Case& c : cases) {
        Point p = Vertex(c.record);
        EXPECT_NEAR(p.x, c.want.x, 1e-9) << c.record; // stored to ten decimals
        EXPECT_NEAR(p.y, c.want.y, 1e-9) << c.record;
        EXPECT_EQ(p.z, c.want.z) << c.record;
    }
    // Nothing left to match: nothing moves.
    EXPECT_EQ(set.Apply(), 0);
}

TEST_F(ChcCorrections, EveryListedPositionIsFoundAmongNearEqualOnes)
{
    // 100,000 lines: each vertex's own position, plus a decoy 5e-8 east of it
    // with another y, so neighbours in x fall within each other's tolerance.
    std::string text = "CHC HCN correction\n";
    char line[160];
    const int n = 50000;
    for (int k = 0; k < n; ++k) {
        const double x = 19.0 + k * 1e-7, y = 47.0 + (k % 7) * 1e-3;
        std::snprintf(line, sizeof line, "%.10f,%.10f,0,%.10f,%.10f,%d\n", x + 5e-8, y + 0.5, 10.0, 10.0, -1);
        text += line;
        std::snprintf(line, sizeof line, "%.10f,%.10f,0,%.10f,%.10f,%d\n", x, y, 30.0 + k * 1e-6, 20.0, k);
        text += line;
    }
    for (int k = 0; k < n; k += 97)
        AddPoint(19.0 + k * 1e-7, 47.0 + (k % 7) * 1e-3);
    ChcCorrectionSet set(layer);
    ASSERT_TRUE(set.Read(File("many.rvCorrHCN", text)));
    ASSERT_EQ(set.corrections.GetCount(), 2 * n);
    EXPECT_EQ(set.Apply(), layer->table.GetRecordCount());
    for (int i = 0, k = 0; k < n; ++i, k += 97)
        EXPECT_EQ(Vertex(i).z, k) << k;
}

TEST_F(ChcCorrections, CorrectedPointsAreConvertedIntoTheLayerSystem)
{
    Grid& grid = map->projection.grid;
    ASSERT_TRUE(grid.SetEllipsoid(6378137.0, 298.257223563, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(grid.SetProjection(301, 21, 0, 0, 0, 0.9996, 500000, 0, 1, 1));
    AddPoint(500000, 5200000);
    ChcCorrectionSet set(layer);
    ASSERT_TRUE(set.Read(File("u.rvCorrHCN", std::string(kHeader) + "500000,5200000,0,47.1,21.2,150\n")));
    ASSERT_EQ(set.Apply(), 1);
    std::istringstream out(RunCommand(
        "echo '21.2 47.1 150' | cs2cs -f %.4f +proj=longlat +datum=WGS84 +to +proj=utm +zone=34 +datum=WGS84"));
    double x = 0, y = 0;
    ASSERT_TRUE(out >> x >> y) << "cs2cs gave nothing";
    Point p = Vertex(0);
    EXPECT_NEAR(p.x, x, 0.001);
    EXPECT_NEAR(p.y, y, 0.001);
}

} // namespace
