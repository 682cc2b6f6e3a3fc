// Points to line: groups of a point layer chained into lines of a MAP/TAB
// layer, read back from the files by tests/tools/read_map_tab.py; the grid
// search beside a plain scan; the output layer's name and file rules.
#include "tools/Point2LinePanel.h"
#include "tools/PointChain.h"

#include "features/Record.h"
#include "features/Table.h"
#include "formats/vector/VectorMapTab.h"
#include "layers/LayerFactory.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct P2LPoint {
    const char* value; // null: the field holds no value
    double x, y;
};

class Point2LineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VectorMapTab::Register();
        folder = TestFiles::TempFolder("tools", "p2l");
        project = folder + "p.rvp";
        std::ofstream(project) << "";
        oldProject.Set(CurrentProjectPath().GetText());
        CurrentProjectPath().Set(project.c_str());
        map.SetProjectPath(project.c_str());
        Point2LinePanel::SourceLayerGuid.Set("");
    }
    void TearDown() override
    {
        CurrentProjectPath().Set(oldProject.GetText());
        Point2LinePanel::SourceLayerGuid.Set("");
        UnregisterLayerClass("VectorMap");
        UnregisterLayerClass("TableTab");
        std::filesystem::remove_all(folder);
    }

    // A point layer of the map with a text field "Row" and a number "N",
    // saved and so in a stored order as a loaded layer is.
    LayerVector* Source(const std::vector<P2LPoint>& pts, bool numeric = false)
    {
        auto* layer = new VectorMapTab;
        layer->Name.SetText("Stakes");
        layer->ID.SetText("{P2L-SOURCE}");
        layer->Source.SetText((folder + "Stakes.map").c_str());
        layer->geomType = GeometryPoint;
        layer->table.AddField("Row", ValueString, 20, 0, WriteLoad, nullptr, false);
        layer->table.AddField("N", ValueInt, 8, 0, WriteLoad, nullptr, false);
        layer->CreateDefaultClass();
        map.Append(layer);
        Record r;
        layer->table.Populate(r);
        for (const P2LPoint& p : pts) {
            r.Clear();
            r.geometry.Init(GeometryPoint);
            r.geometry.AddPoint(Point {p.x, p.y, 0});
            r.values[1].SetInt(p.value && numeric ? std::stoi(p.value) : NoIntValue);
            r.values[0].SetText(p.value && !numeric ? p.value : "");
            layer->table.AddRecord(r, WriteUser);
        }
        EXPECT_TRUE(layer->Save());
        return layer;
    }

    Point2LinePanel* Panel(LayerVector* source, int field, double maxDist, int tolerance)
    {
        auto* panel = new Point2LinePanel(&map);
        owned.reset(panel);
        panel->SetSourceLayer(source);
        ToolFields::FillEnumFieldSingle(panel->PropSelectField, source);
        panel->PropSelectField.SetInt(field);
        panel->PropMaxDist.SetReal(maxDist);
        panel->PropParallelTolerance.SetInt(tolerance);
        panel->PropOutputLayer.SetText("Rows");
        return panel;
    }

    bool Create(Point2LinePanel* panel)
    {
        Point2LinePanel::Point2LineButton button;
        button.owner = panel;
        return button.Click(0, 0);
    }

    // The stored lines as read_map_tab.py reads them from the files.
    std::string Stored(const char* name = "Rows")
    {
        return TestFiles::RunCommand("python3 " RAVOLIN_SOURCE_DIR "/tests/tools/read_map_tab.py --lines Type '" + folder
            + name + ".map'");
    }

    Map map;
    RecordingCore core;
    std::unique_ptr<Point2LinePanel> owned;
    std::string folder, project;
    String oldProject;
};

std::string P2LLine(const char* type, std::vector<std::pair<double, double>> xy)
{
    std::ostringstream out;
    out << type << '\t';
    char text[64];
    for (size_t i = 0; i < xy.size(); ++i) {
        std::snprintf(text, sizeof text, "%s%.3f %.3f", i ? ";" : "", xy[i].first, xy[i].second);
        out << text;
    }
    out << '\n';
    return out.str();
}

} // namespace

TEST_F(Point2LineTest, GroupsBecomeTheirKnownLines)
{
    struct Case {
        const char* name;
        std::vector<P2LPoint> points;
        bool numeric;
        double maxDist;
        int tolerance;
        std::string lines; // as stored, in order
        const char* message; // the count message, or null for none
    };
    const std::vector<Case> cases = {
        {"parallel rows walked as one serpentine; the neighbour across is skipped",
            {{"A", 0, 0}, {"A", 10, 0}, {"A", 20, 0}, {"A", 30, 0}, {"A", 40, 0}, {"A", 40, 5}, {"A", 30, 5},
                {"A", 20, 5}, {"A", 10, 5}, {"A", 0, 5}},
            false, 12, 5,
            P2LLine("A",
                {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {40, 5}, {30, 5}, {20, 5}, {10, 5}, {0, 5}}),
            "1 objects has been created!"},
        {"values differing in letter case are one group, named by its first record",
            {{"North", 10, 0}, {"south", 0, 100}, {"north", 0, 0}, {"NORTH", 20, 0}, {"South", 10, 100}}, false, 15,
            5,
            P2LLine("North", {{10, 0}, {0, 0}}) + P2LLine("North", {{20, 0}})
                + P2LLine("south", {{0, 100}, {10, 100}}),
            "2 objects has been created!"},
        {"points farther apart than the limit stay lines of one point",
            {{"x", 0, 0}, {"x", 1000, 0}, {"x", 0, 1000}}, false, 100, 5,
            P2LLine("x", {{0, 0}}) + P2LLine("x", {{1000, 0}}) + P2LLine("x", {{0, 1000}}), "1 objects has been created!"},
        {"numbers sort as numbers and group by their text; no value is the empty group",
            {{"10", 100, 100}, {"2", 0, 0}, {nullptr, 50, 50}, {"2", 5, 0}}, true, 100, 5,
            P2LLine("", {{50, 50}}) + P2LLine("2", {{0, 0}, {5, 0}}) + P2LLine("10", {{100, 100}}),
            "3 objects has been created!"},
        {"a layer of one record builds nothing and says nothing", {{"A", 1, 1}}, false, 100, 5, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerVector* source = Source(c.points, c.numeric);
        Point2LinePanel* panel = Panel(source, c.numeric ? 1 : 0, c.maxDist, c.tolerance);
        const int logs = LogCount();
        ASSERT_TRUE(Create(panel));
        EXPECT_EQ(Stored(), c.lines);
        if (c.message) {
            EXPECT_EQ(NewestLog().first, c.message);
        } else {
            EXPECT_EQ(LogCount(), logs);
        }
        auto* out = dynamic_cast<LayerVector*>(map.FindLayer("Rows"));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(map.GetAt(0), out) << "the new layer goes on top";
        map.Delete(out);
        map.Delete(source);
        for (const char* file : {"Rows.map", "Rows.tab", "Stakes.map", "Stakes.tab"})
            std::filesystem::remove(folder + file);
    }
}

TEST_F(Point2LineTest, EqualPointsMakeOneLineQuickly)
{
    std::vector<P2LPoint> pts(100000, P2LPoint {"same", 7, 9});
    Point2LinePanel* panel = Panel(Source(pts), 0, 100, 5);
    ASSERT_TRUE(Create(panel));
    const std::string lines = Stored();
    ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines.substr(0, 200);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ';'), 99999);
}

// The grid must give what looking at every point gives, ties included:
// lattice points make many equal distances, and some points repeat.
TEST(PointChain, GridSearchAgreesWithTheScan)
{
    struct Case {
        int count;
        int lattice; // coordinates are whole numbers below this
        double scale;
        double maxDist;
    };
    const Case cases[] = {{300, 20, 1, 3}, {300, 20, 1, 1.5}, {500, 8, 10, 25}, {200, 400, 1, 100}, {400, 1000, 0.01, 0.3},
        {50, 3, 1, 1e9}, {100, 20, 1, 0}, {300, 20, 1, std::numeric_limits<double>::infinity()}, {300, 20, 1, 1e-12}};
    std::mt19937 rng(20261219);
    bool strays = false;
    for (const Case& c : cases) {
        // Every other case with points far off: the cells are then kept
        // sparse rather than as a box.
        strays = !strays;
        std::uniform_int_distribution<int> cell(0, c.lattice - 1);
        std::vector<Point> pts;
        for (int i = 0; i < c.count; ++i)
            pts.push_back(Point {cell(rng) * c.scale, cell(rng) * c.scale / 2, 0});
        pts[7] = pts[3];
        pts[8] = pts[3];
        pts[11].x = std::numeric_limits<double>::quiet_NaN();
        if (strays) {
            pts[13] = Point {1e308, -1e308, 0}; // the extent's span overflows
            pts[14] = Point {-1e308, 1e308, 0};
            pts[15] = Point {1e7, 3, 0}; // a stray point far from the rest
            pts[16] = Point {1e7 + 1, 3, 0};
        }
        std::vector<std::vector<int>> byGrid, byScan;
        ChainPoints(int(pts.size()), pts.data(), c.maxDist, 5, byGrid);
        ChainPointsBy(int(pts.size()), pts.data(), 5,
            [&](int m, ChainNeighbours& near) { ChainNeighboursByScan(int(pts.size()), pts.data(), c.maxDist, m, near); },
            byScan);
        EXPECT_EQ(byGrid, byScan) << c.count << " points, limit " << c.maxDist << (strays ? ", strays" : "");
    }
}

TEST_F(Point2LineTest, PointsThatAreNoNumbersAreNeverStored)
{
    Point2LinePanel* panel = Panel(Source({{"A", 0, 0}, {"A", 1, 0}}), 0, 100, 5);
    ASSERT_NE(panel->GetOutputLayer(true), nullptr);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (Point p : {Point {0, 0, 0}, Point {nan, 0, 0}, Point {2, 0, 0}, Point {3, nan, 0}})
        panel->points.Add(p);
    ASSERT_TRUE(panel->BuildGroupLines("n"));
    // The point that is no number still ends the line it was reached on.
    EXPECT_EQ(Stored(), P2LLine("n", {{0, 0}, {2, 0}}) + P2LLine("n", {{2, 0}}));
}

TEST_F(Point2LineTest, OutputLayerIsFoundOrMadeOnlyUnderASafeFreeName)
{
    LayerVector* source = Source({{"A", 0, 0}, {"A", 10, 0}, {"B", 0, 50}, {"B", 10, 50}});
    Point2LinePanel* panel = Panel(source, 0, 20, 5);

    // Empty names become "Line"; a second run finds that layer and writes
    // no new file; overwrite decides whether the first lines stay.
    panel->PropOutputLayer.SetText("");
    ASSERT_TRUE(Create(panel));
    const std::string once = Stored("Line");
    EXPECT_EQ(once, P2LLine("A", {{0, 0}, {10, 0}}) + P2LLine("B", {{0, 50}, {10, 50}}));
    panel->PropOverwrite.SetInt(0);
    ASSERT_TRUE(Create(panel));
    EXPECT_EQ(Stored("Line"), once + once);
    EXPECT_FALSE(std::filesystem::exists(folder + "Line.map.bk1")) << "the layer was found, not made again";
    panel->PropOverwrite.SetInt(1);
    ASSERT_TRUE(Create(panel));
    EXPECT_EQ(Stored("Line"), once);

    // A name that is no layer but a file of the folder is refused.
    std::ofstream(folder + "Taken.map") << "x";
    panel->PropOutputLayer.SetText("Taken");
    Point2LinePanel::DestLayerInput input;
    input.owner = panel;
    EXPECT_FALSE(input.Change());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is already exists!"), std::string("Please specify an other name!")));
    EXPECT_STREQ(panel->PropOutputLayer.GetText(), "Taken") << "the typed name stays";
    EXPECT_FALSE(Create(panel));
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("File is already exists!"), folder + "Taken.map"));

    // A typed path cannot leave the folder; nothing usable is refused.
    panel->PropOutputLayer.SetText("../up");
    ASSERT_TRUE(Create(panel));
    EXPECT_TRUE(std::filesystem::exists(folder + "___up.map"));
    EXPECT_FALSE(std::filesystem::exists(folder + "../up.map"));
    panel->PropOutputLayer.SetText("");
    EXPECT_FALSE(input.Change());
    EXPECT_EQ(NewestLog().first, "Please specify an other name!");
    panel->PropOutputLayer.SetText("Stakes");
    EXPECT_FALSE(Create(panel)) << "the source itself never takes the lines";

    // A source layer taken out of the map is never read again.
    map.Delete(source);
    const int logs = LogCount();
    panel->PropOutputLayer.SetText("Later");
    EXPECT_FALSE(Create(panel));
    EXPECT_EQ(LogCount(), logs);
    EXPECT_FALSE(std::filesystem::exists(folder + "Later.map"));
}
