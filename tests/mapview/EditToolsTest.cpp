// The object-picking and construction tools, called the way the click
// dispatcher calls them: the snap hit set, then ClickEditTool.
#include "features/Record.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"
#include "support/NewestLog.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A raster whose pixel is half the map position, north down; it counts
// refits and the world files written after them.
class FakeRaster final : public Layer, public RasterGeoreference {
public:
    FakeRaster() { type = 13; }
    void TransformPoint(double* point, bool inverse) const override
    {
        if (inverse) {
            point[0] /= 2;
            point[1] /= -2;
        } else {
            point[0] *= 2;
            point[1] *= -2;
        }
    }
    RasterControlPoint* GetControlPoints() override { return points; }
    bool IsCheckPointMode() const override { return checkMode; }
    void SetCheckPointMode(bool on) override { checkMode = on; }
    RasterControlPoint& GetCheckPoint() override { return check; }
    void SetWorld(double, double, double, double, double, double) override { }
    void FitWorldToPoints() override { ++fits; }
    bool SaveWorldFile(const char* extension, bool updateProperties) override
    {
        // The layer's own extension and its World_ values.
        if ((!extension || !*extension) && updateProperties)
            ++worldFiles;
        return true;
    }
    float GetPixelValue(int, int) override { return 0; }
    bool GetPixelSize(int&, int&) const override { return false; }
    RasterControlPoint points[3];
    RasterControlPoint check;
    bool checkMode = false;
    int fits = 0;
    int worldFiles = 0;
};

Geometry Shape(int type, std::vector<Point> points)
{
    Geometry g;
    g.Init(type);
    for (const Point& p : points)
        g.AddPoint(p);
    return g;
}

struct EditToolsTest : ::testing::Test {
    RecordingCore core;
    Map map;
    MapView view { &map, nullptr };

    void SetUp() override
    {
        map.projection.grid.SetProjection(ProjTransverseMercator, 19, 0, 0, 0, 0.9999, 500000, 0, 1, 1);
        view.SetViewSize(800, 600);
        view.SetView(1000, 1000, 1000, false); // 8 points = 2.8222 m
    }
    void TearDown() override { ClearEditLayers(); }

    static int AddRecord(LayerVector& layer, const Geometry& g, const char* owner = nullptr)
    {
        if (layer.table.FindField("RVUSER") < 0)
            layer.table.AddField("RVUSER", ValueString, 20, 0, 0, nullptr, false);
        Record r;
        layer.table.Populate(r);
        r.geometry.CopyFrom(g);
        if (owner)
            r.SetText(layer.table.FindField("RVUSER"), owner);
        EXPECT_TRUE(layer.table.AddRecord(r, WriteLoad));
        layer.RecalcBound();
        return layer.table.GetRecordCount() - 1;
    }
    static bool Alive(LayerVector& layer, int index)
    {
        Record r;
        return layer.table.Populate(r) && layer.table.GetRecord(index, r, false, nullptr);
    }
    static Geometry Read(LayerVector& layer, int index)
    {
        Record r;
        layer.table.Populate(r);
        layer.table.GetRecord(index, r, false, nullptr);
        Geometry g;
        g.CopyFrom(r.geometry);
        return g;
    }
    // What the dispatcher's snap leaves behind.
    void Hit(Layer* layer, int record, int kind = SnapVertex)
    {
        view.SetSnapHit(layer, record);
        view.SetSnapKind(kind);
    }
    void Miss() { Hit(nullptr, -1, SnapNone); }
    bool Click(int tool, double e, double n)
    {
        view.SetActiveTool(tool);
        return view.ClickEditTool(tool, Point { e, n, 0 });
    }
    std::string Hint() const { return view.HintText().GetText(); }
};

TEST_F(EditToolsTest, DeleteMarksThenDeletesAndAClickElsewhereClearsTheMark)
{
    LayerVector draw;
    draw.geomType = GeometryLine;
    SetDrawLayer(&draw);
    const int a = AddRecord(draw, Shape(GeometryLine, { { 990, 990 }, { 1010, 1010 } }));
    const int b = AddRecord(draw, Shape(GeometryLine, { { 900, 900 }, { 910, 900 } }));

    Hit(&draw, a);
    EXPECT_TRUE(Click(ToolDrawDeleteObject, 1000, 1000));
    EXPECT_EQ(Hint(), "Press again to delete!");
    EXPECT_EQ(view.Editing().record, a);
    EXPECT_EQ(view.Editing().geometry.GetPointCount(), 2);
    EXPECT_TRUE(Alive(draw, a));

    // Another object moves the mark; nothing nearby clears it.
    Hit(&draw, b);
    EXPECT_TRUE(Click(ToolDrawDeleteObject, 905, 900));
    EXPECT_EQ(view.Editing().record, b);
    Miss();
    EXPECT_TRUE(Click(ToolDrawDeleteObject, 500, 500));
    EXPECT_EQ(Hint(), "No object nearby!");
    EXPECT_EQ(view.Editing().record, -1);
    EXPECT_EQ(view.Editing().layer, nullptr);

    Hit(&draw, a);
    Click(ToolDrawDeleteObject, 1000, 1000);
    EXPECT_TRUE(Click(ToolDrawDeleteObject, 1000, 1000));
    EXPECT_FALSE(Alive(draw, a));
    EXPECT_TRUE(Alive(draw, b));
    EXPECT_EQ(core.savedLayers, std::vector<LayerVector*> { &draw });
    EXPECT_EQ(view.Editing().record, -1);
    EXPECT_TRUE(view.Editing().geometry.IsEmpty());
    EXPECT_EQ(draw.bound[0], 900); // the bound follows the deletion
    EXPECT_EQ(draw.bound[2], 910);

    // Without the tool's layer the click is refused.
    SetDrawLayer(nullptr);
    EXPECT_FALSE(Click(ToolDrawDeleteObject, 905, 900));
}

// A record marked by one tool is never the confirmation of the next: after
// a vertex edit or a delete mark, a tool change makes the first tap on the
// same record only mark it again.
TEST_F(EditToolsTest, AToolChangeForgetsTheMarkedRecord)
{
    LayerVector lines;
    lines.geomType = GeometryLine;
    lines.Edit.SetInt(1, true);
    SetDrawLayer(&lines);
    SetGisLayer(&lines);
    const int a = AddRecord(lines, Shape(GeometryLine, { { 990, 990 }, { 1010, 1010 } }));
    struct Case {
        const char* what;
        int marking;
        int deleting;
    };
    const Case cases[] = {
        { "vertex edit, then Draw delete", ToolGisVertexEdit, ToolDrawDeleteObject },
        { "vertex edit, then GIS delete", ToolGisVertexEdit, ToolGisDeleteObject },
        { "GIS delete mark, then Draw delete", ToolGisDeleteObject, ToolDrawDeleteObject },
        { "Draw delete mark, then GIS delete", ToolDrawDeleteObject, ToolGisDeleteObject },
    };
    for (const Case& c : cases) {
        view.SetTool(c.marking);
        Hit(&lines, a);
        view.ClickEditTool(c.marking, Point { 1000, 1000, 0 });
        ASSERT_EQ(view.Editing().record, a) << c.what;
        view.SetTool(ToolDrawLine);
        view.SetTool(c.deleting);
        EXPECT_TRUE(view.ClickEditTool(c.deleting, Point { 1000, 1000, 0 })) << c.what;
        EXPECT_EQ(Hint(), "Press again to delete!") << c.what;
        EXPECT_TRUE(Alive(lines, a)) << c.what;
        EXPECT_TRUE(core.savedLayers.empty()) << c.what;
        view.SetTool(ToolPan);
    }
    // A target waiting for its second tap is forgotten as well.
    view.SetTool(ToolStakeoutTarget);
    view.ClickEditTool(ToolStakeoutTarget, Point { 1000, 1000, 0 });
    view.SetTool(ToolStakeoutLine);
    view.SetTool(ToolStakeoutTarget);
    view.ClickEditTool(ToolStakeoutTarget, Point { 1000, 1000, 0 });
    EXPECT_EQ(view.Stakeout().target.east, 0);
    EXPECT_EQ(view.Stakeout().pending.east, 1000);
}

TEST_F(EditToolsTest, DeletingAnotherUsersRecordAsksAndTheAnswerDeletesThatRecord)
{
    LayerVector gis;
    gis.geomType = GeometryArea;
    SetGisLayer(&gis);
    LayerVector other;
    other.geomType = GeometryArea;
    const Geometry square = Shape(GeometryArea, { { 990, 990 }, { 1010, 990 }, { 1010, 1010 }, { 990, 1010 } });
    const int mine = AddRecord(gis, square, "Anna");
    const int theirs = AddRecord(gis, square, "bob");
    AddRecord(other, square);
    core.cloudUser = "anna";

    Panel root;
    root.SetIdentity(0, "Root", 0);
    root.Add(&view, 0, nullptr, 0);

    // The signed-in user's own record (any letter case) goes at once.
    Hit(&gis, mine);
    Click(ToolGisDeleteObject, 1000, 1000);
    EXPECT_TRUE(Click(ToolGisDeleteObject, 1000, 1000));
    EXPECT_FALSE(Alive(gis, mine));

    Hit(&gis, theirs);
    Click(ToolGisDeleteObject, 1000, 1000);
    EXPECT_TRUE(Click(ToolGisDeleteObject, 1000, 1000));
    EXPECT_TRUE(Alive(gis, theirs));
    auto* confirm = dynamic_cast<MapView::DeleteConfirmPanel*>(root.lastChild);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title, "Do You want to delete?");
    EXPECT_EQ(confirm->text, "Created by an other user! (bob)");
    EXPECT_EQ(confirm->okText, "Yes");

    // The snap has moved on to another layer meanwhile: the answer still
    // deletes the record the panel was opened for.
    Hit(&other, 0);
    EXPECT_TRUE(confirm->PressOk());
    EXPECT_FALSE(Alive(gis, theirs));
    EXPECT_TRUE(Alive(other, 0));
    EXPECT_EQ(core.savedLayers.back(), &gis);
    confirm->Destroy(false, false);

    // A cancelled panel leaves the record.
    const int third = AddRecord(gis, square, "bob");
    Hit(&gis, third);
    Click(ToolGisDeleteObject, 1000, 1000);
    Click(ToolGisDeleteObject, 1000, 1000);
    confirm = dynamic_cast<MapView::DeleteConfirmPanel*>(root.lastChild);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->PressCancel());
    EXPECT_TRUE(Alive(gis, third));
    confirm->Destroy(false, false);

    root.Close(false, false);
    // The view is the fixture's: take it back before the root deletes it.
    root.firstChild = nullptr;
    root.lastChild = nullptr;
    view.parent = nullptr;
    view.next = nullptr;
}

TEST_F(EditToolsTest, OwnerPoliciesGuardDeletionAndVertexEditing)
{
    LayerVector gis;
    gis.geomType = GeometryLine;
    gis.Edit.SetInt(1, true);
    SetGisLayer(&gis);
    const int r = AddRecord(gis, Shape(GeometryLine, { { 990, 990 }, { 1010, 1010 } }), "bob");
    core.cloudUser = "anna";
    struct Case {
        int policy;
        bool deleteAllowed;
        bool editAllowed;
    };
    for (const Case& c : { Case { 0, true, true }, Case { 1, false, true }, Case { 2, false, false } }) {
        gis.RecordPolicy.SetInt(c.policy, true);
        view.ReleaseEditedRecord();
        Hit(&gis, r);
        EXPECT_TRUE(Click(ToolGisDeleteObject, 1000, 1000));
        EXPECT_EQ(Hint() == "Deletion is not allowed!", !c.deleteAllowed) << c.policy;
        view.ReleaseEditedRecord();
        Hit(&gis, r);
        EXPECT_TRUE(Click(ToolGisVertexEdit, 1000, 1000));
        EXPECT_EQ(Hint() == "Edit is not allowed!", !c.editAllowed) << c.policy;
        EXPECT_EQ(view.Editing().record, c.editAllowed ? r : -1);
    }
    EXPECT_TRUE(Alive(gis, r));
}

TEST_F(EditToolsTest, StakeoutTargetNeedsASecondClickNearTheFirst)
{
    struct Step {
        double e, n;
        double targetEast;
    };
    // t is 2.82 m at 1:1000.
    const Step steps[] = { { 1000, 1000, 0 }, { 1005, 1000, 0 }, { 1006, 1002, 1006 }, { 1006, 1002, 1006 } };
    for (const Step& s : steps) {
        EXPECT_TRUE(Click(ToolStakeoutTarget, s.e, s.n));
        EXPECT_EQ(view.Stakeout().target.east, s.targetEast);
        EXPECT_EQ(view.Stakeout().pending.east, s.e);
    }
}

TEST_F(EditToolsTest, StakeoutTargetComparesMetresOnAGeographicMap)
{
    map.projection.grid.projectionType = ProjGeographic;
    view.SetView(19.0, 47.0, 1000, false);
    Click(ToolStakeoutTarget, 19.0, 47.0);
    // 2e-5 degrees of latitude are 2.2 m: within 8 points at 1:1000.
    Click(ToolStakeoutTarget, 19.0, 47.00002);
    EXPECT_EQ(view.Stakeout().target.north, 47.00002);
    view.ClearStakeoutTarget();
    Click(ToolStakeoutTarget, 19.0, 47.00006);
    EXPECT_EQ(view.Stakeout().target.east, 0);
}

TEST_F(EditToolsTest, StakeoutLineTakesLinesAndAreasOnly)
{
    LayerVector points;
    points.geomType = GeometryPoint;
    LayerVector lines;
    lines.geomType = GeometryLine;
    AddRecord(points, Shape(GeometryPoint, { { 1000, 1000 } }));
    AddRecord(lines, Shape(GeometryLine, { { 990, 990 }, { 1010, 1010 }, { 1020, 990 } }));
    Hit(&points, 0);
    EXPECT_TRUE(Click(ToolStakeoutLine, 1000, 1000));
    EXPECT_TRUE(view.Editing().geometry.IsEmpty());
    Hit(&lines, 0);
    Click(ToolStakeoutLine, 1000, 1000);
    EXPECT_EQ(view.Editing().geometry.GetPointCount(), 3);
}

struct IntersectCase {
    Point a1, a2, b1, b2;
    Point expected;
    double angle;
};

TEST_F(EditToolsTest, CoGoIntersectPicksTwoSegmentsAndSavesTheirCrossing)
{
    // The record comes from the layer itself: it takes the map's grid.
    LayerVector cogo;
    cogo.geomType = GeometryPoint;
    cogo.parent = &map;
    map.layers.Add(&cogo);
    SetCogoLayer(&cogo);
    const IntersectCase cases[] = {
        { { 990, 1000 }, { 1010, 1000 }, { 1000, 990 }, { 1000, 1010 }, { 1000, 1000 }, 90 },
        { { 900, 900 }, { 950, 950 }, { 1100, 900 }, { 1050, 950 }, { 1000, 1000 }, 90 },
        { { 1000, 1000 }, { 1030, 1010 }, { 1000, 1020 }, { 1010, 1030 }, { 970, 990 }, 26.5651 },
    };
    for (const IntersectCase& c : cases) {
        view.ClearIntersection();
        view.SetSnapSegment(c.a1, c.a2);
        Hit(&cogo, 0, SnapNearest);
        Click(ToolCoGoIntersect, c.a1.x, c.a1.y);
        EXPECT_EQ(Hint(), "Select second segment!");
        view.SetSnapSegment(c.b1, c.b2);
        Click(ToolCoGoIntersect, c.b1.x, c.b1.y);
        EXPECT_NEAR(view.Drawing().intersectionPoint.x, c.expected.x, 1e-9);
        EXPECT_NEAR(view.Drawing().intersectionPoint.y, c.expected.y, 1e-9);
        char expectedHint[128];
        std::snprintf(expectedHint, sizeof expectedHint, "Click on the point to save! (Azimuth: %.4f \xC2\xB0)", c.angle);
        EXPECT_EQ(Hint(), expectedHint);
    }
    // A click that is no segment hit changes nothing.
    Hit(&cogo, 0, SnapVertex);
    Click(ToolCoGoIntersect, 1500, 1500);
    EXPECT_EQ(view.Drawing().intersectionPoint.x, 970);

    // A click on the crossing saves it as a record of the CoGo layer.
    Click(ToolCoGoIntersect, 970.5, 990.5);
    ASSERT_EQ(cogo.table.GetRecordCount(), 1);
    EXPECT_EQ(Read(cogo, 0).GetPoint(0).x, 970);
    EXPECT_EQ(Read(cogo, 0).GetPoint(0).y, 990);
    EXPECT_EQ(core.savedLayers, std::vector<LayerVector*> { &cogo });
    EXPECT_EQ(view.Drawing().intersectionPoint.x, 0);
    EXPECT_NE(view.Drawing().firstSegment[0].x, 0); // the segments stay until the restart

    // A record the layer refuses (no map, so no grid) adds nothing, saves
    // nothing and still clears the crossing.
    map.layers.SetCount(0);
    cogo.parent = nullptr;
    view.SetIntersection(view.Drawing().firstSegment, view.Drawing().secondSegment, Point { 970, 990, 0 });
    Click(ToolCoGoIntersect, 970, 990);
    EXPECT_EQ(cogo.table.GetRecordCount(), 1);
    EXPECT_EQ(core.savedLayers.size(), 1u);
    EXPECT_EQ(view.Drawing().intersectionPoint.x, 0);
}

TEST_F(EditToolsTest, CoGoIntersectMeetsShapelysCrossings)
{
    LayerVector cogo;
    cogo.geomType = GeometryPoint;
    SetCogoLayer(&cogo);
    std::ifstream in(RAVOLIN_TEST_DATA "/mapview/cogo-intersect.txt");
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Point a1, a2, b1, b2, expected;
        words >> a1.x >> a1.y >> a2.x >> a2.y >> b1.x >> b1.y >> b2.x >> b2.y >> expected.x >> expected.y;
        view.SetView(a1.x, a1.y, 1000, false);
        view.ClearIntersection();
        Hit(&cogo, 0, SnapMiddle);
        view.SetSnapSegment(a1, a2);
        Click(ToolCoGoIntersect, a1.x, a1.y);
        view.SetSnapSegment(b1, b2);
        Click(ToolCoGoIntersect, b1.x, b1.y);
        EXPECT_NEAR(view.Drawing().intersectionPoint.x, expected.x, 1e-6) << line;
        EXPECT_NEAR(view.Drawing().intersectionPoint.y, expected.y, 1e-6) << line;
        ++cases;
    }
    EXPECT_EQ(cases, 4);
}

TEST_F(EditToolsTest, CoGoBaseLineReplacesTheNearerEnd)
{
    Click(ToolCoGoBaseLine, 1000, 1000);
    EXPECT_EQ(Hint(), "Select second point!");
    EXPECT_EQ(core.Count("ExecToolCommand 139"), 0);
    Click(ToolCoGoBaseLine, 1100, 1000);
    EXPECT_EQ(core.Count("ExecToolCommand 139"), 1);
    Click(ToolCoGoBaseLine, 1090, 1010);
    EXPECT_EQ(view.Drawing().baseB.x, 1090);
    Click(ToolCoGoBaseLine, 1010, 990);
    EXPECT_EQ(view.Drawing().baseA.x, 1010);
    EXPECT_EQ(core.Count("Invoke 15"), 0);
    view.AddSurveyPoint(Point { 1, 1, 0 });
    Click(ToolCoGoBaseLine, 1010, 990);
    EXPECT_EQ(core.Count("Invoke 15"), 1);

    // Azimuth mode: the first click sets A and a B 50 units north; later
    // clicks only move A.
    view.SetSurveyBase(Point(), Point());
    view.SetSurveyAzimuthMode(true);
    Click(ToolCoGoBaseLine, 500, 600);
    EXPECT_EQ(view.Drawing().baseB.y, 650);
    EXPECT_EQ(core.Count("ExecToolCommand 139"), 2);
    Click(ToolCoGoBaseLine, 700, 700);
    EXPECT_EQ(view.Drawing().baseA.x, 700);
    EXPECT_EQ(view.Drawing().baseB.x, 500);
}

TEST_F(EditToolsTest, CoGoDivideOpensThePanelForLinesOnly)
{
    LayerVector lines;
    lines.geomType = GeometryLine;
    LayerVector areas;
    areas.geomType = GeometryArea;
    Miss();
    EXPECT_TRUE(Click(ToolCoGoDivide, 1000, 1000));
    Hit(&map, 0);
    EXPECT_FALSE(Click(ToolCoGoDivide, 1000, 1000));
    Hit(&areas, 0);
    EXPECT_TRUE(Click(ToolCoGoDivide, 1000, 1000));
    EXPECT_EQ(Hint(), "No line object nearby!");
    EXPECT_EQ(view.Sampling().selectedLayer, nullptr);
    Hit(&lines, 3);
    EXPECT_TRUE(Click(ToolCoGoDivide, 1000, 1000));
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> { 16, 0, 16 }));
    // The division reads the picked line.
    EXPECT_EQ(view.Sampling().selectedLayer, &lines);
    EXPECT_EQ(view.Sampling().selectedRecord, 3);
}

TEST_F(EditToolsTest, CoGoAvgCollectsAPolygonAndItsClickConfirms)
{
    LayerVector cogo;
    cogo.geomType = GeometryPoint;
    SetCogoLayer(&cogo);
    LayerVector points;
    points.geomType = GeometryPoint;
    points.Visible.SetInt(1, true);
    map.layers.Add(&points);
    AddRecord(points, Shape(GeometryPoint, { { 1002, 1002 } }));
    AddRecord(points, Shape(GeometryPoint, { { 1004, 1006 } }));
    for (Point p : { Point { 1000, 1000 }, Point { 1010, 1000 }, Point { 1010, 1010 } })
        Click(ToolCoGoAvg, p.x, p.y);
    EXPECT_EQ(view.Drawing().averageGeometry.type, GeometryArea);
    EXPECT_EQ(view.Drawing().averageGeometry.GetPointCount(), 3);
    Click(ToolCoGoAvg, 1000, 1010);
    EXPECT_EQ(view.Drawing().cogoPoints.GetCount(), 2);
    EXPECT_EQ(view.Drawing().averagePoint.x, 1003);
    EXPECT_EQ(view.Drawing().averagePoint.y, 1004);
    // A click on the average point asks for the confirmation.
    core.Clear();
    Click(ToolCoGoAvg, 1003.5, 1004);
    EXPECT_EQ(core.Count("Invoke 18"), 1);
    // A click on a corner removes it.
    Click(ToolCoGoAvg, 1010, 1010);
    EXPECT_EQ(view.Drawing().averageGeometry.GetPointCount(), 3);
    map.layers.SetCount(0); // the fixture owns the layer
}

TEST_F(EditToolsTest, MergeAndSplitCollectTheirPoints)
{
    LayerVector gis;
    gis.geomType = GeometryArea;
    gis.Edit.SetInt(1, true);
    SetGisLayer(&gis);
    Click(ToolGisMerge, 1000, 1000);
    EXPECT_EQ(Hint(), "Target area");
    Click(ToolGisMerge, 1050, 1000);
    EXPECT_EQ(view.Editing().merge.GetPointCount(), 2);
    Click(ToolGisMerge, 1050.5, 1000); // an already picked point goes again
    EXPECT_EQ(view.Editing().merge.GetPointCount(), 1);
    Click(ToolGisMerge, 1000, 1000); // unless it is the only one
    EXPECT_EQ(view.Editing().merge.GetPointCount(), 2);
    EXPECT_EQ(core.Count("Invoke 17"), 4);

    view.ClearMerge();
    Click(ToolGisSplit, 1000, 1000);
    Click(ToolGisSplit, 1100, 1000);
    EXPECT_EQ(view.Editing().merge.type, GeometryLine);
    // On a segment away from its vertices: the point goes in twice.
    Click(ToolGisSplit, 1050, 1001);
    EXPECT_EQ(view.Editing().merge.GetPointCount(), 4);

    gis.Edit.SetInt(0, true);
    EXPECT_FALSE(Click(ToolGisSplit, 1000, 1000));
    EXPECT_EQ(NewestLog().first, "Layer is not editable!");
}

TEST_F(EditToolsTest, GisToolsRefuseWithoutASuitableLayer)
{
    struct Case {
        int tool;
        bool withLayer;
        bool editable;
        const char* title;
        const char* detail;
    };
    const Case cases[] = {
        { ToolGisBuffer, false, true, "Select Layer!", "Please select an editable area type layer!" },
        { ToolGisBuffer, true, false, "Layer is not editable!", "Parcels" },
        { ToolGisGeneralize, false, true, "Select Layer!", "Please select an editable line or area type layer!" },
        { ToolGisFlipLine, true, true, "Select Layer!", "Please select an editable line type layer!" },
        { ToolGisAreaDivide, true, false, "Layer is not editable!", "Parcels" },
        { ToolGisVertexEdit, true, false, "Layer is not editable!", "Parcels" },
    };
    LayerVector gis;
    gis.geomType = GeometryArea;
    gis.Name.SetText("Parcels", true);
    for (const Case& c : cases) {
        SetGisLayer(c.withLayer ? &gis : nullptr);
        gis.Edit.SetInt(c.editable ? 1 : 0, true);
        EXPECT_FALSE(Click(c.tool, 1000, 1000)) << c.tool;
        EXPECT_EQ(NewestLog(), std::make_pair(std::string(c.title), std::string(c.detail))) << c.tool;
    }
    map.projection.grid.projectionType = ProjGeographic;
    EXPECT_FALSE(Click(ToolGisSampling, 19, 47));
    EXPECT_EQ(NewestLog().first, "Geographic projection!");
}

TEST_F(EditToolsTest, PickingToolsOpenTheirPanelsOrSayNothingIsNear)
{
    LayerVector gis;
    gis.geomType = GeometryArea;
    gis.Edit.SetInt(1, true);
    SetGisLayer(&gis);
    AddRecord(gis, Shape(GeometryArea, { { 990, 990 }, { 1010, 990 }, { 1010, 1010 } }));
    struct Case {
        int tool;
        int invoke;
    };
    for (const Case& c : { Case { ToolGisSampling, 7 }, Case { ToolGisBuffer, 20 }, Case { ToolGisGeneralize, 8 } }) {
        core.Clear();
        view.ClearEditGeometry();
        Hit(&gis, 0);
        EXPECT_TRUE(Click(c.tool, 1000, 1000));
        EXPECT_EQ(view.Editing().geometry.GetPointCount(), 3);
        EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> { c.invoke, 16 }));
        Miss();
        EXPECT_TRUE(Click(c.tool, 500, 500));
        EXPECT_TRUE(view.Editing().geometry.IsEmpty());
        EXPECT_EQ(Hint(), "No object nearby!");
        EXPECT_EQ(core.Count("ShowToolPanel 1 false"), 1);
    }
}

TEST_F(EditToolsTest, AreaDivideChoosesTheAreaThenTheLineEnds)
{
    LayerVector gis;
    gis.geomType = GeometryArea;
    gis.Edit.SetInt(1, true);
    SetGisLayer(&gis);
    AddRecord(gis, Shape(GeometryArea, { { 900, 900 }, { 1100, 900 }, { 1100, 1100 } }));
    Miss();
    Click(ToolGisAreaDivide, 1000, 1000);
    EXPECT_EQ(Hint(), "No object nearby!");
    Hit(&gis, 0);
    Click(ToolGisAreaDivide, 1000, 1000);
    EXPECT_EQ(Hint(), "Please, draw a cutting line!");
    EXPECT_EQ(view.Editing().record, 0);
    Click(ToolGisAreaDivide, 950, 900);
    EXPECT_EQ(Hint(), "Select second point!");
    core.Clear();
    Click(ToolGisAreaDivide, 1050, 1100);
    EXPECT_EQ(core.Count("Invoke 21"), 1);
    Click(ToolGisAreaDivide, 1040, 1090);
    EXPECT_EQ(view.Sampling().divisionB.x, 1040);
    EXPECT_EQ(view.Sampling().divisionA.x, 950);
}

TEST_F(EditToolsTest, FlipLineReversesTheStoredLine)
{
    LayerVector gis;
    gis.geomType = GeometryLine;
    SetGisLayer(&gis);
    AddRecord(gis, Shape(GeometryLine, { { 990, 990 }, { 1000, 1000 }, { 1010, 990 } }));
    Hit(&gis, 0);
    EXPECT_TRUE(Click(ToolGisFlipLine, 1000, 1000));
    const Geometry flipped = Read(gis, 0);
    EXPECT_EQ(flipped.GetPoint(0).x, 1010);
    EXPECT_EQ(flipped.GetPoint(2).x, 990);
    EXPECT_EQ(core.savedLayers.size(), 1u);
    EXPECT_EQ(core.Count("RequestRedraw 1"), 1);
    Miss();
    Click(ToolGisFlipLine, 500, 500);
    EXPECT_EQ(Hint(), "No object nearby!");
}

TEST_F(EditToolsTest, VertexEditPicksARecordAndAClickOnAVertexRemovesIt)
{
    LayerVector gis;
    gis.geomType = GeometryArea;
    gis.Edit.SetInt(1, true);
    SetGisLayer(&gis);
    AddRecord(gis, Shape(GeometryArea, { { 900, 900 }, { 1100, 900 }, { 1100, 1100 }, { 900, 1100 } }));
    Hit(&gis, 0);
    Click(ToolGisVertexEdit, 1000, 900);
    EXPECT_EQ(view.Editing().record, 0);
    EXPECT_EQ(view.Editing().layer, &gis);
    EXPECT_EQ(view.Editing().geometry.GetPointCount(), 4);
    EXPECT_EQ(Hint(), "New vertex: drag at midpont. \n Delete vertex: click on existing.");
    EXPECT_EQ(core.Count("Invoke 17 47"), 1);
    Click(ToolGisVertexEdit, 1100.5, 1100);
    EXPECT_EQ(view.Editing().geometry.GetPointCount(), 3);
    Miss();
    Click(ToolGisVertexEdit, 500, 500);
    EXPECT_EQ(Hint(), "No object nearby!");
}

TEST_F(EditToolsTest, RasterOrientSetsRemovesAndChecksControlPoints)
{
    FakeRaster raster;
    SetRasterLayer(&raster);
    view.SetActiveTool(ToolRasterOrient);
    Click(ToolRasterOrient, 1000, 1000);
    EXPECT_TRUE(raster.points[0].valid);
    EXPECT_EQ(raster.points[0].pixel.x, 500);
    EXPECT_EQ(raster.points[0].pixel.y, -500);
    EXPECT_EQ(Hint(), "Drag existing control point to orient!");
    Click(ToolRasterOrient, 1100, 1000);
    Click(ToolRasterOrient, 1200, 1000);
    // All three set, no check mode: a click away from them changes nothing.
    Click(ToolRasterOrient, 1300, 1000);
    EXPECT_FALSE(raster.check.valid);
    EXPECT_EQ(raster.fits, 0);
    // Within 10 points (3.53 m at 1:1000) of one it goes and the raster refits.
    Click(ToolRasterOrient, 1103, 1000);
    EXPECT_FALSE(raster.points[1].valid);
    EXPECT_EQ(raster.fits, 1);
    EXPECT_EQ(raster.worldFiles, 1);
    Click(ToolRasterOrient, 1150, 1000);
    raster.checkMode = true;
    Click(ToolRasterOrient, 1300, 1000);
    EXPECT_TRUE(raster.check.valid);
    EXPECT_EQ(raster.check.map.x, 1300);
    EXPECT_EQ(raster.check.pixel.x, 650);
}

TEST_F(EditToolsTest, RasterProfileKeepsTwoEnds)
{
    Click(ToolRasterProfile, 1000, 1000);
    EXPECT_EQ(Hint(), "Select second point!");
    Click(ToolRasterProfile, 1100, 1000);
    Click(ToolRasterProfile, 1090, 1000);
    EXPECT_EQ(view.Profile().start.x, 1000);
    EXPECT_EQ(view.Profile().end.x, 1090);
    EXPECT_EQ(view.Profile().samples.GetCount(), 0); // no raster to sample
    MapViewToolState::Profile(view).view = nullptr; // a profile no view owns
    EXPECT_FALSE(Click(ToolRasterProfile, 1000, 1000));
}

TEST_F(EditToolsTest, TmsOffsetZeroesTheTileShiftWhateverItsKind)
{
    struct TileLayer final : Layer {
        Property dx;
        Property dy;
        TileLayer()
        {
            type = TypeTmsOpenStreetMap;
            Visible.SetInt(1, true);
            dx.DefineReal(ValueReal, 3.5, "Dx", "Dx", "", &dy);
            dy.DefineText(ValueString, "-2.25", "Dy", "Dy", "", nullptr);
        }
        Property* GetProperties() override { return &dx; }
    } tiles;
    EXPECT_TRUE(Click(ToolTmsOffset, 1000, 1000)); // no tile layer: nothing to do
    map.layers.Add(&tiles);
    EXPECT_TRUE(Click(ToolTmsOffset, 1000, 1000));
    EXPECT_EQ(tiles.dx.GetReal(), 0.0);
    EXPECT_STREQ(tiles.dy.GetText(), "0");
    map.layers.SetCount(0); // the fixture owns the layer
    EXPECT_FALSE(Click(ToolInfo, 1000, 1000));
}

} // namespace
