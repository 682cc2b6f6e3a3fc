#include "MapViewFixture.h"

#include "layers/ExtentReload.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "mapview/MapTool.h"
#include "support/NewestLog.h"
#include "support/ShapeOf.h"
#include "ui/controls/Panel.h"

#include <limits>
#include <optional>

namespace {

// A tile layer with its two shift properties.
struct TileLayer final : Layer {
    Property Dx;
    Property Dy;
    TileLayer()
    {
        type = TypeRasterTMS;
        Dx.DefineReal(ValueReal, 0.0, "Dx", "Dx", "", &Dy);
        Dy.DefineReal(ValueReal, 0.0, "Dy", "Dy", "", nullptr);
    }
    Property* GetProperties() override { return &Dx; }
};

// Reloads by extent, with nothing to load.
struct NothingToLoad final : ExtentReload {
    bool LoadExtent(const double*) override { return true; }
};

struct PointerTest : MapViewFixture {
    // Screen pixels per metre at the fixture's view.
    static constexpr double PxPerM = 5.0;

    void AddLine(Geometry& g, std::initializer_list<Point> points, int type = GeometryLine)
    {
        g.Init(type);
        for (const Point& p : points)
            g.AddPoint(p);
    }
    void DrawLine(std::initializer_list<Point> points)
    {
        view.StartDrawing(GeometryLine);
        for (const Point& p : points)
            view.AddDrawnVertex(p);
    }
};

TEST_F(PointerTest, FastPanKeepsTheMapPointUnderThePointer)
{
    view.SetActiveTool(ToolPan);
    view.SetLastRenderMs(125);
    Point grabbed = MapAt(120, 80);
    int renders = view.RenderCount();
    view.Press(120, 80);
    const int moves[][2] = { { 150, 100 }, { 90, 60 }, { 300, 250 } };
    int px = 120, py = 80;
    for (const auto& m : moves) {
        view.Drag(m[0], m[1], m[0] - px, m[1] - py);
        px = m[0];
        py = m[1];
        Point now = MapAt(px, py);
        EXPECT_NEAR(now.x, grabbed.x, 1e-9);
        EXPECT_NEAR(now.y, grabbed.y, 1e-9);
        EXPECT_EQ(view.PressX(), px); // a rendering pan follows the pointer
    }
    EXPECT_EQ(view.RenderCount(), renders + 3);
    EXPECT_FALSE(view.IsDirty());
    view.Release(px, py);
    EXPECT_FALSE(view.IsPressed());
    EXPECT_EQ(view.RenderCount(), renders + 3);
    EXPECT_EQ(core.Count("Invoke 16"), 1);
}

TEST_F(PointerTest, SlowPanShiftsTheCachedImageAndRendersOnceOnRelease)
{
    view.SetActiveTool(ToolPan);
    view.FillCachedImage(100, 100, 10, 10, 0xFF000000); // a mark in the cached image
    view.SetLastRenderMs(126);
    int renders = view.RenderCount();
    // One layer in the process that reloads by extent lets the reload take
    // the extent; it is in no map, so nothing is loaded.
    std::optional<NothingToLoad> reloading(std::in_place);
    auto reloaded = [&] {
        double shown[4] = { 0, 0, 0, 0 };
        view.ExtentReload().CopyExtent(shown);
        return shown[2] != 0.0;
    };
    view.Press(200, 150);
    view.Drag(215, 160, 15, 10);
    view.Drag(230, 170, 15, 10);
    EXPECT_EQ(view.RenderCount(), renders);
    EXPECT_TRUE(view.IsDirty());
    EXPECT_EQ(view.PressX(), 200); // the shift is the whole movement
    EXPECT_EQ(Pixel(135, 125), 0xFF000000u);
    EXPECT_EQ(Pixel(105, 105), 0xFFFFFFFFu);
    EXPECT_EQ(Marked(0, 0, 29, H - 1), 0); // the uncovered strips are white
    EXPECT_EQ(Marked(0, 0, W - 1, 19), 0);
    EXPECT_FALSE(reloaded()); // not while the pointer is held
    view.Release(230, 170);
    EXPECT_EQ(view.RenderCount(), renders + 1);
    EXPECT_FALSE(view.IsDirty());
    EXPECT_TRUE(reloaded());
    reloading.reset();
    // Moving left and up uncovers the right and bottom edges.
    view.SetLastRenderMs(126);
    view.FillCachedImage(0, 0, W, H, 0xFF00FF00);
    view.Press(200, 150);
    view.Drag(190, 140, -10, -10);
    EXPECT_EQ(Pixel(W - 5, 50), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(50, H - 5), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(50, 50), 0xFF00FF00u);
}

TEST_F(PointerTest, HugeAndOutsideGesturesStayFinite)
{
    const int tools[] = { ToolPan, ToolRotateView, ToolZoomWindow, ToolInfoWindow, ToolInfoRect, ToolInfoCircle,
        ToolDrawLine, ToolTmsOffset, ToolCoGoBaseLine, ToolGisAreaDivide, ToolRasterOrient, ToolRasterProfile };
    for (int tool : tools) {
        view.SetView(1000, 2000, 1000, false);
        view.SetActiveTool(tool);
        view.SetLastRenderMs(tool == ToolPan ? 500 : 0);
        view.Press(-50, H + 70);
        view.Drag(W * 1000, -H * 1000, W * 1000 + 50, -H * 1000 - H - 70);
        view.Drag(INT32_MAX / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MIN / 2);
        view.Release(INT32_MAX / 2, INT32_MIN / 2);
        EXPECT_TRUE(std::isfinite(view.Transform().mapCentreX)) << tool;
        EXPECT_TRUE(std::isfinite(view.Transform().mapCentreY)) << tool;
        EXPECT_TRUE(std::isfinite(view.Transform().rotationDeg)) << tool;
    }
}

TEST_F(PointerTest, RotateViewTurnsOnceAcrossTheWholeWidth)
{
    view.SetActiveTool(ToolRotateView);
    view.RotateTo(10);
    view.Press(W, 100);
    EXPECT_EQ(view.PressRotation(), 10);
    view.Drag(0, 100, -W, 0);
    EXPECT_DOUBLE_EQ(view.Transform().rotationDeg, 370);
    view.Drag(W / 4, 100, W / 4, 0);
    EXPECT_DOUBLE_EQ(view.Transform().rotationDeg, 280);
}

TEST_F(PointerTest, TileOffsetMovesATenthOfTheDragOnAHundredthGrid)
{
    auto* tiles = new TileLayer;
    tiles->Dx.SetReal(1.0);
    ASSERT_TRUE(map.Append(tiles));
    view.SetActiveTool(ToolTmsOffset);
    view.Press(100, 100);
    EXPECT_EQ(view.PressShiftEast(), 1.0);
    view.Drag(125, 100, 25, 0); // 5 m east
    EXPECT_NEAR(tiles->Dx.GetReal(), 1.5, 1e-12);
    EXPECT_NEAR(tiles->Dy.GetReal(), 0.0, 1e-12);
    view.Drag(100, 99, -25, -1); // back, and 0.2 m north: 0.02
    EXPECT_NEAR(tiles->Dx.GetReal(), 1.0, 1e-12);
    EXPECT_NEAR(tiles->Dy.GetReal(), 0.02, 1e-12);
    view.Release(100, 99);
    // At 1:200 a pixel is 0.04 m, a tenth of which rounds to nothing.
    view.SetScale(200, false);
    view.Press(100, 100);
    view.Drag(101, 100, 1, 0);
    EXPECT_NEAR(tiles->Dx.GetReal(), 1.0, 1e-12);
}

TEST_F(PointerTest, RubberBandZoomsOrQueriesOnRelease)
{
    view.SetActiveTool(ToolZoomWindow);
    view.Press(100, 100);
    view.Drag(200, 150, 100, 50);
    EXPECT_GT(Marked(100, 100, 200, 150), 0);
    Point a = MapAt(100, 100), b = MapAt(200, 150);
    view.Release(200, 150);
    EXPECT_NEAR(view.Transform().mapCentreX, (a.x + b.x) / 2, 1e-9);
    EXPECT_NEAR(view.Transform().mapCentreY, (a.y + b.y) / 2, 1e-9);
    EXPECT_EQ(core.Count("SetTool 2"), 1);

    core.Clear();
    view.SetActiveTool(ToolInfoWindow);
    view.SetQueryDone(false);
    view.Press(100, 100);
    view.Drag(200, 150, 100, 50);
    view.Release(200, 150);
    EXPECT_EQ(core.Calls(), (std::vector<std::string> { "ExecToolCommand 115 0 ", "SetTool 8", "Invoke 16 0 0 " }));
    EXPECT_TRUE(view.QueryDone());
    EXPECT_EQ(view.Editing().query.type, GeometryPoint);
    EXPECT_TRUE(view.Editing().query.IsEmpty());
}

TEST_F(PointerTest, QueryShapesFollowThePointerAndQueryOnRelease)
{
    struct Row {
        int tool;
        double width, height; // bounding box in metres after a drag of (+20 px, -10 px)
        const char* command;
    };
    const Row rows[] = { { ToolInfoRect, 4, 2, "ExecToolCommand 115 0 " },
        { ToolInfoCircle, 2 * std::sqrt(20.0), 2 * std::sqrt(20.0), "ExecToolCommand 115 0 " },
        { ToolInfoEllipse, 8, 4, "ExecToolCommand 115 0 " },
        { ToolRasterInfoRect, 4, 2, "ExecToolCommand 59 0 1" },
        { ToolRasterInfoEllipse, 8, 4, "ExecToolCommand 59 0 1" } };
    for (const Row& r : rows) {
        core.Clear();
        view.SetActiveTool(r.tool);
        view.Press(200, 150);
        view.Drag(220, 140, 20, -10);
        EXPECT_EQ(view.Editing().query.type, GeometryArea);
        Geometry query = view.Editing().query;
        const BoundingBox& box = query.UpdateBox();
        EXPECT_NEAR(box.maxX - box.minX, r.width, 0.05) << r.tool;
        EXPECT_NEAR(box.maxY - box.minY, r.height, 0.05) << r.tool;
        view.Release(220, 140);
        EXPECT_EQ(core.Count(r.command), 1) << r.tool;
        EXPECT_TRUE(view.QueryDone());
    }
}

TEST_F(PointerTest, VertexGripInsertionAndDragWithTheGripOffset)
{
    view.SetActiveTool(ToolDrawLine);
    DrawLine({ { 990, 2000, 0 }, { 1010, 2000, 0 } });
    // A press on the middle of the segment inserts a vertex there.
    ASSERT_TRUE(view.Press(W / 2, H / 2));
    ASSERT_EQ(view.Drawing().geometry.GetPointCount(), 3);
    EXPECT_NEAR(view.Drawing().geometry.GetPoint(1).x, 1000, 1e-9);
    EXPECT_EQ(view.Editing().gripPoint, view.Drawing().geometry.parts[0].Get(1));
    view.SetGripOffset(10);
    view.Drag(W / 2 + 30, H / 2 + 30, 30, 30);
    Point moved = view.Drawing().geometry.GetPoint(1);
    EXPECT_NEAR(moved.x, 1000 + 20 / PxPerM, 1e-9);
    EXPECT_NEAR(moved.y, 2000 - 20 / PxPerM, 1e-9);
    core.Clear();
    view.Release(W / 2 + 30, H / 2 + 30);
    EXPECT_EQ(view.Editing().gripPoint, nullptr);
    EXPECT_EQ(core.Count("Invoke 16"), 1);
    // A press away from every vertex grips nothing; the point tools need no grip.
    view.Press(10, 10);
    EXPECT_EQ(view.Editing().gripPoint, nullptr);
    view.SetActiveTool(ToolInfo);
    EXPECT_TRUE(view.Press(10, 10));
    view.SetActiveTool(ToolPan);
    EXPECT_FALSE(view.Press(10, 10));
}

TEST_F(PointerTest, DroppingAnEditedVertexOnItsNeighbourMergesThem)
{
    view.SetActiveTool(ToolGisVertexEdit);
    view.SetEditGeometry(ShapeOf(GeometryLine, { { 990, 2000, 0 }, { 1000, 2000, 0 }, { 1010, 2000, 0 } }));
    view.Press(W / 2, H / 2);
    ASSERT_NE(view.Editing().gripPoint, nullptr);
    view.Drag(W / 2 + 45, H / 2, 45, 0); // 1 m short of the last vertex: within 16 pt
    view.Release(W / 2 + 45, H / 2);
    EXPECT_EQ(view.Editing().geometry.GetPointCount(), 2);
    // Farther away both stay.
    view.SetEditGeometry(ShapeOf(GeometryLine, { { 990, 2000, 0 }, { 1000, 2000, 0 }, { 1010, 2000, 0 } }));
    view.Press(W / 2, H / 2);
    view.Drag(W / 2 + 20, H / 2, 20, 0);
    view.Release(W / 2 + 20, H / 2);
    EXPECT_EQ(view.Editing().geometry.GetPointCount(), 3);
}

// Releasing a dragged vertex of the drawn line appends the area again from
// the moved line: with an area layer the result starts as an empty area.
TEST_F(PointerTest, ReleasingAnAppendLineVertexAppendsTheArea)
{
    LayerVector parcels;
    parcels.geomType = GeometryArea;
    SetGisLayer(&parcels);
    view.SetActiveTool(ToolGisAppendArea);
    view.SetAuxLines(ShapeOf(GeometryLine, { { 990, 2000, 0 }, { 1000, 2000, 0 }, { 1010, 2000, 0 } }));
    view.SetEditGeometry(ShapeOf(GeometryLine, {}));
    view.Press(W / 2, H / 2);
    ASSERT_NE(view.Editing().gripPoint, nullptr);
    view.Drag(W / 2 + 10, H / 2, 10, 0);
    view.Release(W / 2 + 10, H / 2);
    EXPECT_EQ(view.Editing().geometry.type, GeometryArea);
    SetGisLayer(nullptr);
}

TEST_F(PointerTest, FreehandGrowsOnlyBeyondTenPoints)
{
    view.SetActiveTool(ToolDrawArea);
    view.SetFreehandMode(true);
    view.Press(100, 100);
    view.Drag(101, 100, 1, 0);
    ASSERT_EQ(view.Drawing().geometry.type, GeometryArea);
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), 1);
    int ten = static_cast<int>(10 * 25.4 / 72 / 0.2); // 17 px
    view.Drag(101 + ten, 100, ten, 0);
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), 1);
    view.Drag(102 + ten, 100, 1, 0);
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), 2);
}

TEST_F(PointerTest, ConstructionPointsAreGrippedNearThePreviousPointer)
{
    view.SetActiveTool(ToolCoGoBaseLine);
    view.SetSurveyBase(Point { 1000, 2000, 0 }, Point { 1010, 2000, 0 });
    view.AddSurveyPoint(Point { 1005, 2000, 0 });
    view.Press(W / 2 + 2, H / 2);
    view.Drag(W / 2 + 12, H / 2 + 5, 10, 5);
    EXPECT_EQ(view.Editing().gripPoint, &view.Drawing().baseA);
    EXPECT_NEAR(view.Drawing().baseA.x, 1000 + 12 / PxPerM, 1e-9);
    core.Clear();
    view.Release(W / 2 + 12, H / 2 + 5);
    EXPECT_EQ(core.FirstArguments("Invoke"), (std::vector<int> { 15, 16 }));
    // Far from both points the drag pans.
    double centre = view.Transform().mapCentreX;
    view.SetLastRenderMs(0);
    view.Press(10, 10);
    view.Drag(20, 10, 10, 0);
    EXPECT_NEAR(view.Transform().mapCentreX, centre - 2, 1e-9);
}

TEST_F(PointerTest, ToolButtonPressCountsItsEdges)
{
    view.ShowToolButton(0, 18, 100, "0");
    view.PlaceToolButton(0, { 300, 200, 340, 240 });
    EXPECT_TRUE(view.Press(340, 240));
    EXPECT_TRUE(view.ToolButtons()[0].pressed);
    view.HoldToolButton(0, false);
    view.Press(341, 240);
    EXPECT_FALSE(view.ToolButtons()[0].pressed);
}

TEST_F(PointerTest, ClickDeleteVertexCases)
{
    Geometry g;
    Point c { 990, 2000, 0 };
    // The first vertex of an open line gives back that point to close it.
    AddLine(g, { { 990.1, 2000, 3 }, { 1000, 2000, 0 }, { 1000, 2010, 0 } });
    EXPECT_FALSE(view.ClickDeleteVertex(&g, c, true));
    EXPECT_EQ(c.x, 990.1);
    EXPECT_EQ(c.z, 3);
    EXPECT_EQ(g.GetPointCount(), 3);
    // A closed line: taken, unchanged.
    g.AddPoint(Point { 990.1, 2000, 3 });
    EXPECT_TRUE(view.ClickDeleteVertex(&g, c, true));
    EXPECT_EQ(g.GetPointCount(), 4);
    // A middle vertex goes.
    c = Point { 1000.2, 2000, 0 };
    EXPECT_TRUE(view.ClickDeleteVertex(&g, c, true));
    EXPECT_EQ(g.GetPointCount(), 3);
    // Points only when asked; areas remove the vertex; misses and empties do nothing.
    AddLine(g, { { 1000, 2000, 0 } }, GeometryPoint);
    c = Point { 1000, 2000, 0 };
    EXPECT_FALSE(view.ClickDeleteVertex(&g, c, false));
    EXPECT_TRUE(view.ClickDeleteVertex(&g, c, true));
    AddLine(g, { { 990, 2000, 0 }, { 1000, 2000, 0 }, { 1000, 2010, 0 } }, GeometryArea);
    c = Point { 990, 2000, 0 };
    EXPECT_TRUE(view.ClickDeleteVertex(&g, c, false));
    EXPECT_EQ(g.GetPointCount(), 2);
    c = Point { 1100, 2000, 0 };
    EXPECT_FALSE(view.ClickDeleteVertex(&g, c, true));
    g.Init(GeometryLine);
    EXPECT_FALSE(view.ClickDeleteVertex(&g, c, true));
    EXPECT_FALSE(view.ClickDeleteVertex(nullptr, c, true));
}

TEST_F(PointerTest, EditLayerMustBeAnEditableVectorLayer)
{
    LayerVector layer;
    view.SetActiveTool(ToolDrawLine);
    LayerVector* out = &layer;
    EXPECT_FALSE(view.GetEditLayer(out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Please select a layer!"),
                               std::string("Select a layer to store geometries!")));
    SetDrawLayer(&layer);
    layer.Edit.SetInt(0);
    EXPECT_FALSE(view.GetEditLayer(out));
    EXPECT_EQ(out, &layer);
    EXPECT_EQ(NewestLog().first, "Layer is not editable!");
    EXPECT_EQ(NewestLog().second, "Please modify layer settings!");
    layer.Edit.SetInt(1);
    EXPECT_TRUE(view.GetEditLayer(out));
    EXPECT_EQ(std::string(layer.Edit.label.GetText()), "Editable");
}

} // namespace

namespace {

// A side panel beside the map that shows and hides, as the main menu does,
// while the shell holds the map's frame (busy): the tap after the relayout
// comes before any render.
TEST_F(PointerTest, ATapRightAfterTheMapIsResizedLandsWhereItWasMade)
{
    Panel row;
    row.parent = &host;
    row.vertical = 0;
    row.width = W;
    row.height = H;
    Control* side = row.Add(new Control, 0, "Side", 2);
    auto* resized = new MapView(&map, &gnss);
    row.Add(resized, 0, "MapView", 100);
    resized->SetClock([this] { return now; });
    resized->SetView(1000, 2000, 1000, false);
    row.Layout();
    ASSERT_GT(side->width, 0);
    ASSERT_EQ(resized->width, W - side->width);
    ASSERT_TRUE(resized->Render(false));
    core.drawBlocked = true;
    resized->SetActiveTool(ToolMeasure);
    struct Step {
        bool sideHidden;
        int width;
    };
    // Wider, then narrower again, each from a frame drawn at the other width.
    const Step steps[] = { { true, W }, { false, W - side->width } };
    for (const Step& step : steps) {
        if (step.sideHidden)
            side->flags |= ControlFlag::Hidden;
        else
            side->flags &= ~ControlFlag::Hidden;
        row.Layout();
        ASSERT_EQ(resized->width, step.width);
        const int renders = resized->RenderCount();
        resized->Reset(true, 0);
        // A tap in the middle of the map: the map's centre, whatever width
        // it had when it was last drawn.
        ASSERT_TRUE(row.Click(resized->x + resized->width / 2, H / 2));
        EXPECT_EQ(resized->RenderCount(), renders);
        const Geometry& g = resized->Editing().query;
        ASSERT_GT(g.GetPointCount(), 0);
        const Point p = g.GetPoint(g.GetPointCount() - 1);
        EXPECT_NEAR(p.x, 1000, 0.2) << "side hidden " << step.sideHidden;
        EXPECT_NEAR(p.y, 2000, 0.2) << "side hidden " << step.sideHidden;
        // Drawn at this width before the next change.
        ASSERT_TRUE(resized->Render(false));
    }
}

} // namespace
