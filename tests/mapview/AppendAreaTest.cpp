// Appending an area beside the existing ones, against the faces shapely
// gives for the same rings and line, and the record outline.
#include "features/Record.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct AppendCase {
    std::string name;
    std::vector<std::vector<Point>> rings;
    std::vector<Point> line;
    double area = 0;
    std::vector<Point> vertices;
};

std::vector<Point> ReadPoints(std::istringstream& in)
{
    std::vector<Point> out;
    std::string pair;
    while (in >> pair) {
        Point p;
        std::sscanf(pair.c_str(), "%lf,%lf", &p.x, &p.y);
        out.push_back(p);
    }
    return out;
}

std::vector<AppendCase> ReadCases()
{
    std::ifstream in(RAVOLIN_TEST_DATA "/mapview/append-area.txt");
    std::vector<AppendCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "case") {
            cases.emplace_back();
            words >> cases.back().name;
        } else if (key == "ring") {
            cases.back().rings.push_back(ReadPoints(words));
        } else if (key == "line") {
            cases.back().line = ReadPoints(words);
        } else if (key == "area") {
            words >> cases.back().area;
        } else if (key == "vertices") {
            cases.back().vertices = ReadPoints(words);
        }
    }
    return cases;
}

struct AppendAreaTest : ::testing::Test {
    RecordingCore core;
    Map map;
    MapView view { &map, nullptr };
    LayerVector gis;

    void SetUp() override
    {
        gis.geomType = GeometryArea;
        SetGisLayer(&gis);
    }
    void TearDown() override { ClearEditLayers(); }

    void AddArea(const std::vector<Point>& ring)
    {
        Record r;
        gis.table.Populate(r);
        r.geometry.Init(GeometryArea);
        for (const Point& p : ring)
            r.geometry.AddPoint(p);
        ASSERT_TRUE(gis.table.AddRecord(r, WriteLoad));
    }
    void Draw(const std::vector<Point>& line)
    {
        Geometry lines;
        lines.Init(GeometryLine);
        for (const Point& p : line)
            lines.AddPoint(p);
        view.SetAuxLines(lines);
    }
};

TEST_F(AppendAreaTest, GivesTheUncoveredFaceBesideTheFirstSegment)
{
    const std::vector<AppendCase> cases = ReadCases();
    ASSERT_EQ(cases.size(), 4u);
    for (const AppendCase& c : cases) {
        gis.table.FreeRecords();
        for (const auto& ring : c.rings)
            AddArea(ring);
        gis.RecalcBound();
        Draw(c.line);
        ASSERT_TRUE(view.AppendArea()) << c.name;
        EXPECT_NEAR(std::fabs(view.Editing().geometry.GetArea(false)), c.area, 1e-6) << c.name;
        EXPECT_EQ(view.Editing().geometry.GetPointCount(), int(c.vertices.size())) << c.name;
        for (const Point& v : c.vertices) {
            bool found = false;
            for (int k = 0; k < view.Editing().geometry.GetPointCount(); ++k) {
                const Point q = view.Editing().geometry.GetPoint(k);
                found = found || (std::fabs(q.x - v.x) < 1e-6 && std::fabs(q.y - v.y) < 1e-6);
            }
            EXPECT_TRUE(found) << c.name << " lacks " << v.x << "," << v.y;
        }
        // The user's line is left as drawn.
        EXPECT_EQ(view.Drawing().auxLines.GetPointCount(), int(c.line.size()));
        EXPECT_EQ(view.Drawing().auxLines.GetPoint(0).x, c.line[0].x);
    }
}

TEST_F(AppendAreaTest, RefusesWhatCannotAppend)
{
    AddArea({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    gis.RecalcBound();
    struct Case {
        const char* name;
        std::vector<Point> line;
    };
    const Case cases[] = {
        { "one point", { { 5, 12 } } },
        { "zero-length first segment", { { 5, 12 }, { 5, 12 }, { 8, 20 } } },
        { "encloses nothing", { { 20, 20 }, { 30, 30 } } },
        { "not a number", { { 5, 10 }, { NAN, 20 }, { 8, 10 } } },
    };
    for (const Case& c : cases) {
        Draw(c.line);
        EXPECT_FALSE(view.AppendArea()) << c.name;
        EXPECT_EQ(view.Editing().geometry.type, GeometryArea) << c.name;
        EXPECT_TRUE(view.Editing().geometry.IsEmpty()) << c.name;
    }

    // A self-intersecting neighbour with repeated points takes part without
    // harm.
    AddArea({ { 20, 0 }, { 30, 10 }, { 30, 10 }, { 30, 0 }, { 20, 10 } });
    gis.RecalcBound();
    Draw({ { 5, 10 }, { 5, 20 }, { 8, 20 }, { 8, 10 } });
    EXPECT_TRUE(view.AppendArea());
    EXPECT_NEAR(std::fabs(view.Editing().geometry.GetArea(false)), 30, 1e-6);
    // One the new area would meet leaves no answer to trust.
    Draw({ { 10, 2 }, { 25, 2 }, { 25, 8 }, { 10, 8 } });
    EXPECT_FALSE(view.AppendArea());
    EXPECT_EQ(NewestLog().first, "Invalid geometry!");

    view.ClearEditGeometry();
    gis.geomType = GeometryLine;
    EXPECT_FALSE(view.AppendArea());
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("GIS layer is not area!"),
                               std::string("Please select an editable area type layer!")));
    EXPECT_EQ(view.Editing().geometry.type, GeometryPoint);
    SetGisLayer(nullptr);
    EXPECT_FALSE(view.AppendArea());
    EXPECT_EQ(NewestLog().first, "No edit layer");

    LayerVector empty;
    empty.geomType = GeometryArea;
    SetGisLayer(&empty);
    EXPECT_FALSE(view.AppendArea());
}

std::string Python()
{
    // The system's interpreter carries the distribution's shapely.
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string RunCommand(const std::string& command, int& status)
{
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    status = pclose(p);
    return out;
}

std::vector<Point> ReadPairs(std::istringstream& in)
{
    std::vector<Point> out;
    double x, y;
    while (in >> x >> y)
        out.push_back(Point { x, y, 0 });
    return out;
}

// Random parcel layers and drawn lines from tests/data/mapview/
// append_area_property.py, which also checks the answers against shapely:
// the area, its validity, and that it never covers a parcel.
// RAVOLIN_APPEND_CASES sets the count (300 by default; CONTRIBUTING.md has
// the long run).
TEST_F(AppendAreaTest, RandomLayersMatchTheReference)
{
    int status = 0;
    RunCommand(Python() + " -c 'import shapely'", status);
    if (status != 0)
        GTEST_SKIP() << "python3 with shapely is missing";
    int count = 300;
    if (const char* env = std::getenv("RAVOLIN_APPEND_CASES"))
        count = std::atoi(env);
    ASSERT_GT(count, 0);
    int first = 0;
    if (const char* env = std::getenv("RAVOLIN_APPEND_FIRST_CASE"))
        first = std::atoi(env);
    char dir[] = "/tmp/append-property-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string cases = std::string(dir) + "/cases.txt", results = std::string(dir) + "/results.txt";
    const std::string script = std::string(RAVOLIN_TEST_DATA) + "/mapview/append_area_property.py";
    std::string said = RunCommand(
        Python() + " '" + script + "' cases " + std::to_string(count) + " '" + cases + "' " + std::to_string(first),
        status);
    ASSERT_EQ(status, 0) << said;

    std::ifstream in(cases);
    std::ofstream out(results);
    out.precision(17);
    ASSERT_TRUE(in.good() && out.good());
    int index = -1;
    auto flush = [&]() {
        if (index < 0)
            return;
        gis.RecalcBound();
        const bool ok = view.AppendArea();
        out << "case " << index << (ok ? " ok" : " none") << '\n';
        if (!ok)
            return;
        for (const GeometryPart& ring : view.Editing().geometry.parts) {
            out << "ring";
            for (const Point& p : ring)
                out << ' ' << p.x << ' ' << p.y;
            out << '\n';
        }
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "case") {
            flush();
            words >> index;
            gis.table.FreeRecords();
        } else if (kind == "parcel") {
            Record r;
            gis.table.Populate(r);
            r.geometry.Init(GeometryArea);
            std::string ring;
            std::string rest = line.substr(line.find(' ') + 1);
            std::istringstream rings(rest);
            while (std::getline(rings, ring, '|')) {
                std::istringstream pairs(ring);
                GeometryPart* part = r.geometry.parts.AddEmpty();
                ASSERT_NE(part, nullptr);
                part->SetCount(0);
                for (const Point& p : ReadPairs(pairs))
                    part->Add(p);
            }
            ASSERT_TRUE(gis.table.AddRecord(r, WriteLoad));
        } else if (kind == "line") {
            Draw(ReadPairs(words));
        }
    }
    flush();
    out.close();

    said = RunCommand(Python() + " '" + script + "' check '" + cases + "' '" + results + "'", status);
    EXPECT_EQ(status, 0) << said;
    if (status == 0) {
        std::remove(cases.c_str());
        std::remove(results.c_str());
        rmdir(dir);
    }
}

// Property case 24892: the first parcel's hole touches its shell; stored at
// the layer's three decimals its corner lands 0.4 mm across the shell, which
// the noding closes. The parcel takes part, and the face beside it (889.44
// by shapely on the exact rings) is offered instead of refused as meeting an
// invalid area.
TEST_F(AppendAreaTest, AHoleRoundedAcrossItsShellStillTakesPart)
{
    const std::vector<std::vector<std::vector<Point>>> parcels = {
        { { { 23.250089368457395, 0.0 }, { 22.489446830512257, 3.7712157923472738 },
              { 20.931627499469798, 11.494781816832404 }, { 34.15818841701111, 10.41874037461891 },
              { 45.014978188894425, 9.535490692651116 }, { 45.776516320493556, 0.0 } },
            { { 33.27664227712572, 6.253353242499195 }, { 34.076642277125714, 6.953353242499195 },
                { 22.78536945569658, 2.3040508341228816 } } },
        { { { 20.931627499469798, 11.494781816832404 }, { 21.694826483238348, 22.69616972176037 },
            { 31.49364410653014, 22.69616972176037 }, { 44.31863669366426, 22.69616972176037 },
            { 45.014978188894425, 9.535490692651116 }, { 34.15818841701111, 10.41874037461891 } } },
        { { { 45.776516320493556, 0.0 }, { 45.014978188894425, 9.535490692651116 },
            { 66.47642125490192, 10.971947569207515 }, { 66.47642125490192, 0.0 } } },
        { { { 45.014978188894425, 9.535490692651116 }, { 44.31863669366426, 22.69616972176037 },
            { 53.94968025707152, 22.69616972176037 }, { 66.47642125490192, 22.69616972176037 },
            { 66.47642125490192, 16.081120220252128 }, { 66.47642125490192, 10.971947569207515 } } },
    };
    for (const auto& rings : parcels) {
        Record r;
        gis.table.Populate(r);
        r.geometry.Init(GeometryArea);
        for (const auto& ring : rings) {
            GeometryPart* part = r.geometry.parts.AddEmpty();
            ASSERT_NE(part, nullptr);
            part->SetCount(0);
            for (const Point& p : ring)
                part->Add(p);
        }
        ASSERT_TRUE(gis.table.AddRecord(r, WriteLoad));
    }
    gis.RecalcBound();
    Draw({ { 45.27239915047117, 0.0 }, { 45.27239915047117, -22.077020016939 },
        { 84.34956922527799, -24.678216976713085 }, { 74.44499393514602, 7.5938840917567205 },
        { 66.47642125490192, 7.5938840917567205 } });
    ASSERT_TRUE(view.AppendArea()) << NewestLog().first;
    // The boundary may move by the decimals and the snap distance.
    EXPECT_NEAR(std::fabs(view.Editing().geometry.GetArea(false)), 889.4370605845698, 0.01 * 131.8);
}

TEST_F(AppendAreaTest, LargeLayersTakeOnlyTheAreasNearTheLine)
{
    // 60 x 60 unit squares; the line closes the notch left by one missing
    // square far from the layer's origin.
    for (int row = 0; row < 60; ++row) {
        for (int col = 0; col < 60; ++col) {
            if (row == 30 && col == 30)
                continue;
            const double x = col * 10;
            const double y = row * 10;
            AddArea({ { x, y }, { x + 10, y }, { x + 10, y + 10 }, { x, y + 10 } });
        }
    }
    gis.RecalcBound();
    Draw({ { 302, 305 }, { 308, 305 } });
    // Two points inside the hole: the hole's face is beside the segment.
    EXPECT_TRUE(view.AppendArea());
    EXPECT_NEAR(std::fabs(view.Editing().geometry.GetArea(false)), 100, 1e-6);
}

TEST_F(AppendAreaTest, AppendToolAddsPointsAndRecomputes)
{
    AddArea({ { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } });
    gis.RecalcBound();
    map.projection.grid.SetProjection(301, 19, 0, 0, 0, 0.9999, 500000, 0, 1, 1);
    view.SetViewSize(800, 600);
    view.SetView(5, 10, 100, false);
    view.SetSnapKind(SnapNone);
    view.SetActiveTool(48);
    for (Point p : { Point { 2, 10 }, Point { 2, 15 }, Point { 8, 15 } })
        EXPECT_TRUE(view.ClickEditTool(48, p));
    EXPECT_TRUE(view.Editing().geometry.IsEmpty());
    view.ClickEditTool(48, Point { 8, 10 });
    EXPECT_NEAR(std::fabs(view.Editing().geometry.GetArea(false)), 30, 1e-6);
    EXPECT_EQ(view.ToolButtons()[1].command, 148); // the OK button appears
    // A click on a drawn vertex takes it away again.
    view.ClickEditTool(48, Point { 8, 15 });
    EXPECT_EQ(view.Drawing().auxLines.GetPointCount(), 3);
}

TEST_F(AppendAreaTest, SelectionOutlineOfAPointIsACircle)
{
    LayerVector points;
    points.geomType = GeometryPoint;
    Record r;
    points.table.Populate(r);
    r.geometry.Init(GeometryPoint);
    r.geometry.AddPoint(Point { 100, 200, 0 });
    ASSERT_TRUE(points.table.AddRecord(r, WriteLoad));

    // Without a parent canvas there is no circle.
    EXPECT_FALSE(view.LoadSelectionGeometry(&points, 0));
    EXPECT_TRUE(view.LoadSelectionGeometry(nullptr, -1));
    EXPECT_EQ(view.Editing().selection.type, GeometryPoint);
    EXPECT_TRUE(view.Editing().selection.IsEmpty());

    gis.geomType = GeometryArea;
    AddArea({ { 0, 0 }, { 10, 0 }, { 10, 10 } });
    EXPECT_TRUE(view.LoadSelectionGeometry(&gis, 0));
    EXPECT_EQ(view.Editing().selection.GetPointCount(), 3);
    // A record that cannot be read leaves the outline.
    EXPECT_TRUE(view.LoadSelectionGeometry(&gis, 7));
    EXPECT_EQ(view.Editing().selection.GetPointCount(), 3);

    // Half the base size (20 px = 4 m at 1:1000 with 0.2 mm pixels), 64 steps.
    struct CanvasHost final : Control {
        Canvas own;
        Canvas* GetCanvas(Canvas*) override { return &own; }
    } host;
    host.own.baseSize = 40;
    map.projection.grid.SetProjection(301, 19, 0, 0, 0, 0.9999, 500000, 0, 1, 1);
    view.SetViewSize(800, 600);
    view.SetView(100, 200, 1000, false);
    view.parent = &host;
    EXPECT_TRUE(view.LoadSelectionGeometry(&points, 0));
    view.parent = nullptr;
    EXPECT_EQ(view.Editing().selection.type, GeometryArea);
    EXPECT_EQ(view.Editing().selection.GetPointCount(), 65); // the ring closes on its first point
    for (int k = 0; k < view.Editing().selection.GetPointCount(); ++k) {
        const Point q = view.Editing().selection.GetPoint(k);
        EXPECT_NEAR(std::hypot(q.x - 100, q.y - 200), 4.0, 1e-9);
    }
}

} // namespace
