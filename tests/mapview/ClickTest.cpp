#include "MapViewFixture.h"

#include "layers/LayerVector.h"
#include "mapview/MapTool.h"
#include "support/NewestLog.h"
#include "support/ShapeOf.h"

#include <string>
#include <vector>

namespace {

struct RasterStandIn final : Layer {
    RasterStandIn() { type = 13; }
};

struct ClickTest : MapViewFixture {
    LayerVector infoLayer;
    LayerVector drawLayer;
    RasterStandIn raster;
    SnapLayer* snapLayer = nullptr;

    void SetUp() override
    {
        MapViewFixture::SetUp();
        infoLayer.Name.SetText("Parcels");
        raster.Name.SetText("Heights");
        SetInfoLayer(&infoLayer);
        SetDrawLayer(&drawLayer);
        SetRasterLayer(&raster);
        snapLayer = new SnapLayer;
        snapLayer->vertex = Point { 1001, 2001, 7 };
        snapLayer->SnapSwitch.SetInt(1);
        snapLayer->Visible.SetInt(1);
        map.Append(snapLayer);
    }
    // Clicks at a screen offset from the centre (5 px per metre from
    // 1000, 2000), with the recorded calls cleared first.
    bool ClickAt(double east, double north)
    {
        core.Clear();
        return view.Click(static_cast<int>(W / 2 + (east - 1000) * 5), static_cast<int>(H / 2 - (north - 2000) * 5));
    }
    std::vector<std::string> Commands()
    {
        std::vector<std::string> out;
        for (const std::string& c : core.Calls())
            if (c.rfind("ExecToolCommand", 0) == 0)
                out.push_back(c);
        return out;
    }
};

TEST_F(ClickTest, EveryToolEndsInTheCommonEnding)
{
    // What a first click far from every snap point runs, by tool.
    struct Row {
        int tool;
        const char* command; // null: none
        const Geometry* grows; // the geometry that takes the point
    };
    const Row special[] = { { ToolInfo, "ExecToolCommand 115 0 ", &view.Editing().query },
        { ToolDrawPoint, "ExecToolCommand 126 0 ", &view.Drawing().geometry },
        { ToolInfoPoint, "ExecToolCommand 115 0 ", &view.Editing().query },
        { ToolInfoLine, nullptr, &view.Editing().query }, { ToolInfoArea, nullptr, &view.Editing().query },
        { ToolMeasure, nullptr, &view.Editing().query }, { ToolDrawLine, nullptr, &view.Drawing().geometry },
        { ToolDrawArea, nullptr, &view.Drawing().geometry },
        { ToolAuxPoint, nullptr, &view.Drawing().auxPoints },
        { ToolAuxLine, nullptr, &view.Drawing().auxLines },
        { ToolRasterInfoPoint, nullptr, &view.Editing().query },
        { ToolRasterInfoLine, nullptr, &view.Editing().query },
        { ToolRasterInfoArea, nullptr, &view.Editing().query } };
    for (int tool = -1; tool <= 70; ++tool) {
        view.Reset(true, 0);
        view.SetActiveTool(tool);
        const Row* row = nullptr;
        for (const Row& r : special)
            row = r.tool == tool ? &r : row;
        int before = row ? row->grows->GetPointCount() : 0;
        ASSERT_TRUE(ClickAt(1020, 2010)) << tool;
        EXPECT_EQ(core.Count("Invoke 16"), 1) << tool;
        std::vector<std::string> commands = Commands();
        if (row && row->command) {
            EXPECT_EQ(commands, std::vector<std::string> { row->command }) << tool;
        } else {
            EXPECT_TRUE(commands.empty()) << tool;
        }
        if (row) {
            EXPECT_EQ(row->grows->GetPointCount(), before + 1) << tool;
            EXPECT_EQ(row->grows->GetPoint(row->grows->GetPointCount() - 1).x, 1020) << tool;
        }
    }
}

TEST_F(ClickTest, ZeroCoordinatesAreRefused)
{
    view.SetActiveTool(ToolDrawLine);
    view.SetView(0, 2000, 1000, false);
    EXPECT_FALSE(view.Click(W / 2, 10));
    EXPECT_EQ(NewestLog().first, "Bad X coordinate clicked!");
    view.SetView(1000, 0, 1000, false);
    EXPECT_FALSE(view.Click(10, H / 2));
    EXPECT_EQ(NewestLog().first, "Bad Y coordinate clicked!");
    EXPECT_TRUE(view.Drawing().geometry.IsEmpty());
    EXPECT_EQ(core.Count("Invoke"), 0);
}

TEST_F(ClickTest, NorthArrowCornerTurnsTheMapBack)
{
    view.SetActiveTool(ToolDrawLine);
    int c = static_cast<int>(11.288888888888888 / 0.2);
    // Unrotated, the corner is part of the map.
    ClickAt(1000, 2000);
    int points = view.Drawing().geometry.GetPointCount();
    view.Click(W - 1, 1);
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), points + 1);
    view.RotateTo(15);
    int renders = view.RenderCount();
    EXPECT_TRUE(view.Click(W - c + 1, c - 1));
    EXPECT_EQ(view.Transform().rotationDeg, 0);
    EXPECT_EQ(view.RenderCount(), renders + 1);
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), points + 1);
    // Just outside the corner the click reaches the tool.
    view.RotateTo(15);
    view.Click(W - c, c - 1);
    EXPECT_EQ(view.Transform().rotationDeg, 15);
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), points + 2);
    // A gesture of another tool keeps the rotation.
    view.SetPressed(true);
    view.Click(W - 2, 2);
    EXPECT_EQ(view.Transform().rotationDeg, 15);
    view.SetActiveTool(ToolRotateView);
    view.Click(W - 2, 2);
    EXPECT_EQ(view.Transform().rotationDeg, 0);
}

TEST_F(ClickTest, APressedToolButtonTakesTheClick)
{
    view.SetActiveTool(ToolDrawLine);
    view.ShowToolButton(1, 9, 126, "0");
    view.HoldToolButton(1, true);
    view.SetHint("old");
    EXPECT_TRUE(ClickAt(1010, 2010));
    EXPECT_EQ(core.Calls(), std::vector<std::string> { "ExecToolCommand 126 0 0" });
    EXPECT_TRUE(view.Drawing().geometry.IsEmpty());
    EXPECT_TRUE(view.ToolButtons()[1].pressed);
    EXPECT_EQ(view.HintText().GetLength(), 0);
    core.answer = false;
    EXPECT_TRUE(ClickAt(1010, 2010));
    EXPECT_FALSE(view.ToolButtons()[1].pressed);
    // The next click is the tool's again: nothing swallows it.
    EXPECT_TRUE(ClickAt(1010, 2010));
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), 1);
}

TEST_F(ClickTest, AnOkWithoutItsSubsystemIsReleasedAndSaysSo)
{
    // Core's tool-command operation with nobody owning the code.
    SetCore(nullptr, nullptr);
    view.SetActiveTool(ToolDrawLine);
    view.ShowToolButton(1, 9, 126, "0");
    view.HoldToolButton(1, true);
    EXPECT_TRUE(ClickAt(1010, 2010));
    EXPECT_FALSE(view.ToolButtons()[1].pressed);
    EXPECT_EQ(NewestLog(), std::make_pair(std::string("Not available!"), std::string("Tool command 126")));
    EXPECT_TRUE(view.Drawing().geometry.IsEmpty());
    EXPECT_TRUE(ClickAt(1010, 2010));
    EXPECT_EQ(view.Drawing().geometry.GetPointCount(), 1);
    SetCore(&core, &core);
}

TEST_F(ClickTest, InfoLineShowsTheLayerHintAndRestartsAfterAQuery)
{
    view.SetActiveTool(ToolInfoLine);
    ClickAt(1010, 2010);
    EXPECT_STREQ(view.HintText().GetText(), "Selection layer: Parcels");
    EXPECT_EQ(view.HintX(), -1.0);
    EXPECT_EQ(view.ToolButtons()[0].command, 111);
    ClickAt(1020, 2010);
    EXPECT_EQ(view.HintText().GetLength(), 0);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 2);
    EXPECT_EQ(view.ToolButtons()[1].command, 115);
    view.SetQueryDone(true);
    ClickAt(1030, 2010);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 1);
    EXPECT_FALSE(view.QueryDone());
    // A click on the first point gives it back and closes the line.
    ClickAt(1040, 2010);
    ClickAt(1030.2, 2010);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 3);
    EXPECT_EQ(view.Editing().query.GetPoint(2).x, 1030);
    // Without the info layer the click only ends.
    SetInfoLayer(nullptr);
    ClickAt(1050, 2010);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 3);
    EXPECT_EQ(core.Count("Invoke 16"), 1);
}

TEST_F(ClickTest, InfoPointCollectsOnceThenStartsAgain)
{
    view.SetActiveTool(ToolInfoPoint);
    view.ClearQuery();
    view.AddQueryPoint(Point { 1005, 2005, 0 });
    ClickAt(1010, 2010);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 2);
    EXPECT_TRUE(view.QueryDone());
    ClickAt(1020, 2010);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 1);
    EXPECT_FALSE(view.QueryDone());
}

TEST_F(ClickTest, CrosshairModeAppendsTheViewCentre)
{
    view.SetActiveTool(ToolDrawLine);
    view.SetCrosshairMode(true);
    ClickAt(1030, 1990);
    ClickAt(980, 2020);
    ASSERT_EQ(view.Drawing().geometry.GetPointCount(), 2);
    EXPECT_EQ(view.Drawing().geometry.GetPoint(1).x, 1000);
    EXPECT_EQ(view.Drawing().geometry.GetPoint(1).y, 2000);
    EXPECT_EQ(view.Drawing().geometry.type, GeometryLine);
}

TEST_F(ClickTest, AuxiliaryClicksRemoveWhatTheyHit)
{
    view.SetActiveTool(ToolAuxPoint);
    ClickAt(1010, 2010);
    ClickAt(1020, 2010);
    ASSERT_EQ(view.Drawing().auxPoints.GetPointCount(), 2);
    ClickAt(1010.5, 2010); // within 8 pt (2.8 m) of the first
    EXPECT_EQ(view.Drawing().auxPoints.GetPointCount(), 1);
    EXPECT_EQ(view.Drawing().auxPoints.GetPoint(0).x, 1020);

    view.SetActiveTool(ToolAuxLine);
    Geometry lines = ShapeOf(GeometryLine, { { 1010, 2010, 0 }, { 1030, 2010, 0 } });
    GeometryPart* second = lines.parts.AddEmpty();
    ASSERT_NE(second, nullptr);
    second->Add(Point { 1010, 1990, 0 });
    second->Add(Point { 1030, 1990, 0 });
    view.SetAuxLines(lines);
    ClickAt(1020, 2010.5); // on the first segment, away from its vertices
    ASSERT_EQ(view.Drawing().auxLines.parts.GetCount(), 1);
    EXPECT_EQ(view.Drawing().auxLines.parts[0][0].y, 1990);
    ClickAt(1030, 1990.2); // a vertex
    EXPECT_EQ(view.Drawing().auxLines.GetPointCount(), 1);
}

TEST_F(ClickTest, RasterAreaQueriesFromItsSecondPointOn)
{
    view.SetActiveTool(ToolRasterInfoArea);
    ClickAt(1010, 2010);
    EXPECT_STREQ(view.HintText().GetText(), "Raster layer: Heights");
    EXPECT_TRUE(Commands().empty());
    for (double e : { 1020.0, 1030.0 }) {
        ClickAt(e, 2020);
        EXPECT_EQ(Commands(), std::vector<std::string> { "ExecToolCommand 59 0 " });
    }
    view.Reset(true, 0);
    view.SetActiveTool(ToolRasterInfoLine);
    for (double e : { 1010.0, 1020.0, 1030.0 }) {
        ClickAt(e, 2000);
        EXPECT_TRUE(Commands().empty());
    }
    SetRasterLayer(nullptr);
    ClickAt(1040, 2000);
    EXPECT_EQ(view.Editing().query.GetPointCount(), 3);
}

TEST_F(ClickTest, SnappingByTool)
{
    // 1001, 2001 is a vertex of the snapping layer, 0.5 m from the click.
    struct Row {
        int tool;
        bool snaps;
    };
    const Row rows[] = { { ToolMeasure, true }, { ToolDrawPoint, true }, { ToolDrawLine, true },
        { ToolInfo, false }, { ToolInfoPoint, false }, { ToolInfoLine, false }, { ToolCoGoIntersect, false },
        { ToolRasterInfoPoint, true } };
    for (const Row& r : rows) {
        view.Reset(true, 0);
        view.SetActiveTool(r.tool);
        ClickAt(1001.4, 2000.6);
        const Geometry* g = view.GetToolGeometry();
        ASSERT_NE(g, nullptr);
        if (r.tool == ToolCoGoIntersect) {
            // Snapped to segments only for this click: no vertex, and the
            // view's modes come back.
            EXPECT_EQ(view.Snap().hitKind, 0);
            EXPECT_NE(view.Snap().modes & SnapVertex, 0);
            continue;
        }
        Point p = g->GetPoint(g->GetPointCount() - 1);
        EXPECT_EQ(p.x == 1001 && p.y == 2001 && p.z == 7, r.snaps) << r.tool;
        if (r.snaps) {
            EXPECT_EQ(view.Snap().hitKind, SnapVertex) << r.tool;
        }
    }
}

} // namespace
