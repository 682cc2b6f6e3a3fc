#include "mapview/MapTool.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

namespace {

struct MapToolTest : ::testing::Test {
    RecordingCore core;
    Map map;
    MapView mapView { &map, nullptr };

    void TearDown() override { ClearEditLayers(); }
    void AddPoints(Geometry& g, int n)
    {
        for (int k = 0; k < n; ++k)
            g.AddPoint(Point { double(k), double(k * 2), 0 });
    }
    void DrawPoints(int n)
    {
        for (int k = 0; k < n; ++k)
            mapView.AddDrawnVertex(Point { double(k), double(k * 2), 0 });
    }
};

TEST(MapToolNames, TableRoundTrips)
{
    EXPECT_STREQ(GetToolName(ToolInfo), "Info");
    EXPECT_STREQ(GetToolName(ToolRasterEnd), "Raster_End");
    EXPECT_STREQ(GetToolName(64), "");
    EXPECT_STREQ(GetToolName(-1), "");
    for (int k = 0; k < ToolCount; ++k)
        EXPECT_EQ(FindToolIdByName(GetToolName(k)), k);
    EXPECT_EQ(FindToolIdByName("info"), -1);
}

TEST_F(MapToolTest, LayersAndGeometriesFollowTheTable)
{
    struct Row {
        int tool;
        const Geometry* geometry;
    };
    const Row rows[] = { { ToolInfo, &mapView.Editing().query }, { ToolMeasure, &mapView.Editing().query },
        { ToolDrawArea, &mapView.Drawing().geometry }, { ToolDrawDeleteObject, &mapView.Editing().geometry },
        { ToolAuxLine, &mapView.Drawing().auxLines }, { ToolStakeoutTarget, nullptr },
        { ToolCoGoAvg, &mapView.Drawing().averageGeometry }, { ToolGisSplit, &mapView.Editing().merge },
        { ToolGisAppendArea, &mapView.Drawing().auxLines }, { ToolRasterProfile, &mapView.Editing().query },
        { ToolPan, nullptr }, { ToolGisEnd, nullptr } };
    for (const Row& r : rows) {
        mapView.SetActiveTool(r.tool);
        EXPECT_EQ(mapView.GetToolGeometry(), r.geometry) << GetToolName(r.tool);
    }
    mapView.SetActiveTool(ToolInfo);
    EXPECT_EQ(mapView.GetToolLayer(), &map);
    mapView.SetActiveTool(ToolPan);
    EXPECT_EQ(mapView.GetToolLayer(), nullptr);
    SetRasterLayer(&map); // any layer stands in
    mapView.SetActiveTool(ToolRasterInfoArea);
    EXPECT_EQ(mapView.GetToolLayer(), &map);
}

TEST_F(MapToolTest, SetToolHintsNeedTheFamilysLayer)
{
    mapView.SetTool(ToolGisMerge);
    EXPECT_STREQ(mapView.HintText().GetText(), "");
    EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> { 16 });
    // The tool panel is hidden and cleared, never shown.
    EXPECT_EQ(core.Count("ShowToolPanel"), 1);
    EXPECT_EQ(core.Count("ShowToolPanel 1 true"), 1);
    LayerVector cogo;
    SetCogoLayer(&cogo);
    mapView.SetTool(ToolCoGoBaseLine);
    EXPECT_STREQ(mapView.HintText().GetText(), "Select first point!");
    EXPECT_EQ(mapView.HintX(), -1);
    mapView.SetTool(ToolStakeoutLine);
    EXPECT_STREQ(mapView.HintText().GetText(), "Select a line or an area object!");
    // Choosing the active tool again changes nothing.
    mapView.SetHintAt(5, 5, "kept");
    mapView.SetTool(ToolStakeoutLine);
    EXPECT_STREQ(mapView.HintText().GetText(), "kept");
}

TEST_F(MapToolTest, LeavingBufferEmptiesItsArea)
{
    mapView.SetActiveTool(ToolGisBuffer);
    Geometry line;
    line.Init(GeometryLine);
    AddPoints(line, 3);
    mapView.ShowBuffer(line);
    mapView.SetTool(ToolInfo);
    EXPECT_EQ(mapView.Editing().buffer.type, GeometryArea);
    EXPECT_TRUE(mapView.Editing().buffer.IsEmpty());
}

TEST_F(MapToolTest, ButtonsFollowTheCollectedPoints)
{
    mapView.SetTool(ToolDrawArea);
    EXPECT_EQ(mapView.ToolButtons()[0].icon, 0);
    mapView.StartDrawing(GeometryArea);
    DrawPoints(2);
    mapView.UpdateToolButtons(false, true);
    EXPECT_EQ(mapView.ToolButtons()[0].command, 124);
    EXPECT_EQ(mapView.ToolButtons()[1].icon, 0);
    DrawPoints(1);
    mapView.UpdateToolButtons(false, true);
    EXPECT_EQ(mapView.ToolButtons()[1].icon, 9);
    EXPECT_EQ(mapView.ToolButtons()[1].command, 126);
    EXPECT_EQ(mapView.ToolButtons()[2].command, 100);
    // Raster queries pass "1" with their OK button.
    mapView.SetTool(ToolRasterInfoPoint);
    mapView.AddQueryPoint(Point { 0, 0, 0 });
    mapView.UpdateToolButtons(false, false);
    EXPECT_EQ(mapView.ToolButtons()[1].command, ToolCommandRasterInfoQuery);
    EXPECT_STREQ(mapView.ToolButtons()[1].text.GetText(), "1");
    mapView.Reset(false, 0);
    EXPECT_EQ(mapView.ToolButtons()[0].icon, 0);
}

TEST_F(MapToolTest, ResetKeepsADrawingOfTheAskedType)
{
    mapView.SetActiveTool(ToolDrawLine);
    mapView.StartDrawing(GeometryLine);
    DrawPoints(2);
    mapView.Reset(false, GeometryLine);
    EXPECT_EQ(mapView.Drawing().geometry.GetPointCount(), 2);
    mapView.Reset(false, GeometryPoint);
    EXPECT_TRUE(mapView.Drawing().geometry.IsEmpty());
    EXPECT_EQ(mapView.Drawing().geometry.type, GeometryPoint);
    // Everything: rotation back to north, the GNSS position gone.
    mapView.RotateTo(30);
    mapView.SetGnssPosition({ 1, 2, 3 });
    mapView.Reset(true, 0);
    EXPECT_EQ(mapView.Transform().rotationDeg, 0);
    EXPECT_EQ(mapView.GetGnssPosition().east, 0);
    EXPECT_EQ(mapView.ActiveTool(), ToolDrawLine);
}

} // namespace
