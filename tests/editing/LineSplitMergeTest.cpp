#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"
#include "support/TestFiles.h"
#include "tables/LastMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestFiles::RunCommand;

std::vector<std::string> SplitText(const std::string& text, char by)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, by);)
        out.push_back(item);
    return out;
}

// Numbers after "<name> (Real) = " in ogrinfo's output, in order.
std::vector<double> Reals(const std::string& info, const std::string& name)
{
    std::vector<double> out;
    const std::string key = name + " (Real) = ";
    for (size_t at = info.find(key); at != std::string::npos; at = info.find(key, at + 1))
        out.push_back(std::atof(info.c_str() + at + key.size()));
    return out;
}

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A line shapefile as the GIS layer of a map, the main view on it and the
// editing commands registered.
class LineSplitMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestFiles::TempFolder("linesplit", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        map = std::make_unique<Map>();
        view = std::make_unique<MapView>(map.get(), nullptr);
        Editing::Shell().mapView = view.get();
        ASSERT_TRUE(Editing::RegisterEditingCommands());
        ClearEditLayers();
    }
    void TearDown() override
    {
        Editing::UnregisterEditingCommands();
        Editing::Shell() = ShellContext();
        ClearEditLayers();
        view.reset();
        map.reset();
        std::filesystem::remove_all(folder);
    }
    // A new layer file of the lines, named Road0, Road1, ...
    LayerVector* MakeLayer(const std::string& name, const std::vector<std::string>& lines)
    {
        auto* layer = new VectorShpDbf();
        map->Append(layer);
        layer->geomType = GeometryLine;
        layer->Coordinates3d.SetInt(0);
        layer->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
        layer->Source.SetText((folder + name + ".shp").c_str());
        layer->Name.SetText(name.c_str());
        layer->Edit.SetInt(1);
        for (size_t i = 0; i < lines.size(); ++i) {
            Record record;
            EXPECT_TRUE(layer->table.Populate(record));
            EXPECT_TRUE(record.geometry.FromText(lines[i].c_str())) << lines[i];
            record.geometry.UpdateBox();
            record.values[0].SetText(("Road" + std::to_string(i)).c_str());
            EXPECT_TRUE(layer->table.AddRecord(record, WriteLoad));
        }
        EXPECT_TRUE(layer->Save(nullptr));
        SetGisLayer(layer);
        return layer;
    }
    std::string Query(const std::string& name, const std::string& select)
    {
        return RunCommand("ogrinfo -q -dialect SQLite -sql \"" + select + "\" '" + folder + name + ".shp' 2>&1");
    }

    RecordingCore core;
    std::string folder;
    std::unique_ptr<Map> map;
    std::unique_ptr<MapView> view;
};

// The table's cases: each split gives shapely's pieces with the source's
// values; each merge one record with the parts and length of the union.
TEST_F(LineSplitMergeTest, SplitsAndMergesAgreeWithTheReference)
{
    std::ifstream in(std::string(RAVOLIN_TEST_DATA) + "/editing/line-split-merge.txt");
    ASSERT_TRUE(in.good());
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = SplitText(line, '|');
        ASSERT_EQ(f.size(), f[0] == "split" ? 5u : 4u) << line;
        const std::string name = "case" + std::to_string(cases++);
        if (f[0] == "split") {
            LayerVector* layer = MakeLayer(name, {f[1]});
            Geometry cut;
            ASSERT_TRUE(cut.FromText(f[2].c_str()));
            view->SetCut(cut);
            const int pieces = std::stoi(f[3]);
            EXPECT_EQ(Editing::ExecToolCommand(143, 0, nullptr), 1) << line;
            EXPECT_EQ(LastMessage(), pieces > 1 ? "Line building is successful!" : "There are no objects nearby")
                << line;
            const std::string info = Query(name, "SELECT Name, ST_Length(geometry) AS len FROM " + name + " ORDER BY len");
            std::vector<double> expected;
            for (const std::string& v : SplitText(f[4], ' '))
                expected.push_back(std::stod(v));
            const std::vector<double> lengths = Reals(info, "len");
            ASSERT_EQ(lengths.size(), expected.size()) << line << "\n" << info;
            // The layer file keeps millimetres: a crossing moves by that much.
            for (size_t i = 0; i < lengths.size(); ++i)
                EXPECT_NEAR(lengths[i], expected[i], 1e-3) << line;
            EXPECT_EQ(Occurrences(info, "Name (String) = Road0"), expected.size()) << info;
            EXPECT_EQ(layer->table.GetRecordCount() - (pieces > 1 ? 1 : 0), pieces) << line;
        } else {
            const std::vector<std::string> lines = SplitText(f[1], ';');
            MakeLayer(name, lines);
            // A tap a third along each line's first segment.
            Geometry taps;
            taps.Init(GeometryPoint);
            for (const std::string& text : lines) {
                Geometry g;
                ASSERT_TRUE(g.FromText(text.c_str()));
                const Point a = g.parts[0][0], b = g.parts[0][1];
                taps.AddPoint(Point { a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3, 0 });
            }
            view->SetCut(taps);
            EXPECT_EQ(Editing::ExecToolCommand(145, 0, nullptr), 1) << line;
            EXPECT_EQ(LastMessage(), "Line building is successful!") << line;
            const std::string info = Query(name,
                "SELECT Name, ST_Length(geometry) AS len, ST_NumGeometries(geometry) AS parts FROM " + name);
            EXPECT_EQ(Occurrences(info, "OGRFeature"), 1u) << line << "\n" << info;
            // The first tap's record carries the values; of two equal lines
            // it hits both, and the later one counts.
            const std::string primary = lines.size() > 1 && lines[0] == lines[1] ? "Road1" : "Road0";
            EXPECT_NE(info.find("Name (String) = " + primary), std::string::npos) << info;
            EXPECT_EQ(info.find("parts (Integer) = " + f[2] + "\n") != std::string::npos, true) << line << "\n" << info;
            const std::vector<double> length = Reals(info, "len");
            ASSERT_EQ(length.size(), 1u) << info;
            EXPECT_NEAR(length[0], std::stod(f[3]), 1e-6) << line;
        }
    }
    EXPECT_GE(cases, 10);
}

// Taps pick a line closer than half a unit to it, the first tap's record
// carries the values, and odd cut lines never lose a record's length.
TEST_F(LineSplitMergeTest, TapsPickNearLinesAndOddCutsKeepTheLine)
{
    LayerVector* layer = MakeLayer("taps", {"line:[0,0 10,0]", "line:[0,5 10,5]", "line:[0,20 10,20]"});
    struct Tap {
        Point at;
        bool hits;
    } taps[] = {{{5, 0.49, 0}, true}, {{5, 0.5, 0}, false}, {{10.3, 0.3, 0}, true}, {{10.6, 0, 0}, false},
        {{NAN, 0, 0}, false}, {{1e300, 0, 0}, false}};
    for (const Tap& t : taps) {
        view->SetCut(ShapeOf(GeometryPoint, { t.at }));
        const int before = layer->table.GetRecordCount();
        Editing::ExecToolCommand(145, 0, nullptr);
        EXPECT_EQ(layer->table.GetRecordCount() > before, t.hits) << t.at.x << " " << t.at.y;
    }
    // The first tap misses; the second's record is the primary one.
    view->SetCut(ShapeOf(GeometryPoint, { { 50, 50, 0 }, { 5, 5, 0 }, { 5, 20, 0 } }));
    EXPECT_EQ(Editing::ExecToolCommand(145, 0, nullptr), 1);
    const std::string info = Query("taps", "SELECT Name, ST_Length(geometry) AS len FROM taps ORDER BY len DESC");
    EXPECT_NE(info.find("Name (String) = Road1\n  len (Real) = 20"), std::string::npos) << info;

    LayerVector* odd = MakeLayer("odd", {"line:[0,0 10,0 10,10]"});
    for (const char* cut : {"line:[4,5]", "line:[4,5 4,5]", "line:[0,0 10,0]", "line:[2,0 8,0]",
             "line:[-1,2 11,8 -1,8 11,2]", "line:[1e300,0 -1e300,1]", "line:[nan,0 4,15]"}) {
        Geometry line;
        line.Init(GeometryLine);
        if (!line.FromText(cut))
            line.Init(GeometryLine);
        view->SetCut(line);
        EXPECT_EQ(Editing::ExecToolCommand(143, 0, nullptr), 1) << cut;
        double length = 0;
        Record read;
        ASSERT_TRUE(odd->table.Populate(read));
        for (int i = 0; i < odd->table.GetRecordCount(); ++i) {
            if (odd->table.GetRecord(i, read, false, nullptr)) {
                length += read.geometry.GetLength(false);
                EXPECT_STREQ(read.GetText(0), "Road0") << cut;
            }
        }
        EXPECT_NEAR(length, 20.0, 1e-6) << cut;
    }
}

} // namespace
