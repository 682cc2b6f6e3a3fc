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

    void TearDown() override { EditLayers.Clear(); }
    void AddPoints(Geometry& g, int n)
    {
        for (int k = 0; k < n; ++k)
            g.AddPoint(Point { double(k), double(k * 2), 0 });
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
        Geometry* geometry;
    };
    const Row rows[] = { { ToolInfo, &mapView.editing.query }, { ToolMeasure, &mapView.editing.query },
        { ToolDrawArea, &mapView.drawing.geometry }, { ToolDrawDeleteObject, &mapView.editing.geometry },
        { ToolAuxLine, &mapView.drawing.auxLines }, { ToolStakeoutTarget, nullptr },
        { ToolCoGoAvg, &mapView.drawing.averageGeometry }, { ToolGisSplit, &mapView.editing.merge },
        { ToolGisAppendArea, &mapView.drawing.auxLines }, { ToolRasterProfile, &mapView.editing.query },
        { ToolPan, nullptr }, { ToolGisEnd, nullptr } };
    for (const Row& r : rows) {
        mapView.activeTool = r.tool;
        EXPECT_EQ(mapView.GetToolGeometry(), r.geometry) << GetToolName(r.tool);
    }
    mapView.activeTool = ToolInfo;
    EXPECT_EQ(mapView.GetToolLayer(), &map);
    mapView.activeTool = ToolPan;
    EXPECT_EQ(mapView.GetToolLayer(), nullptr);
    EditLayers.rasterLayer = &map; // any layer stands in
    mapView.activeTool = ToolRasterInfoArea;
    EXPECT_EQ(mapView.GetToolLayer(), &map);
}

TEST_F(MapToolTest, SetToolHintsNeedTheFamilysLayer)
{
    mapView.SetTool(ToolGisMerge);
    EXPECT_STREQ(mapView.hintText.GetText(), "");
    EXPECT_EQ(core.FirstArguments("Invoke"), std::vector<int> { 16 });
    // The tool panel is hidden and cleared, never shown.
    EXPECT_EQ(core.Count("ShowToolPanel"), 1);
    EXPECT_EQ(core.Count("ShowToolPanel 1 true"), 1);
    LayerVector cogo;
    EditLayers.cogoLayer = &cogo;
    mapView.SetTool(ToolCoGoBaseLine);
    EXPECT_STREQ(mapView.hintText.GetText(), "Select first point!");
    EXPECT_EQ(mapView.hintX, -1);
    mapView.SetTool(ToolStakeoutLine);
    EXPECT_STREQ(mapView.hintText.GetText(), "Select a line or an area object!");
    // Choosing the active tool again changes nothing.
    mapView.SetHintAt(5, 5, "kept");
    mapView.SetTool(ToolStakeoutLine);
    EXPECT_STREQ(mapView.hintText.GetText(), "kept");
}

TEST_F(MapToolTest, LeavingBufferEmptiesItsArea)
{
    mapView.activeTool = ToolGisBuffer;
    mapView.editing.buffer.Init(GeometryLine);
    AddPoints(mapView.editing.buffer, 3);
    mapView.SetTool(ToolInfo);
    EXPECT_EQ(mapView.editing.buffer.type, GeometryArea);
    EXPECT_TRUE(mapView.editing.buffer.IsEmpty());
}

TEST_F(MapToolTest, ButtonsFollowTheCollectedPoints)
{
    mapView.SetTool(ToolDrawArea);
    EXPECT_EQ(mapView.toolButtons[0].icon, 0);
    mapView.drawing.geometry.Init(GeometryArea);
    AddPoints(mapView.drawing.geometry, 2);
    mapView.UpdateToolButtons(false, true);
    EXPECT_EQ(mapView.toolButtons[0].command, 124);
    EXPECT_EQ(mapView.toolButtons[1].icon, 0);
    AddPoints(mapView.drawing.geometry, 1);
    mapView.UpdateToolButtons(false, true);
    EXPECT_EQ(mapView.toolButtons[1].icon, 9);
    EXPECT_EQ(mapView.toolButtons[1].command, 126);
    EXPECT_EQ(mapView.toolButtons[2].command, 100);
    // Raster queries pass "1" with their OK button.
    mapView.SetTool(ToolRasterInfoPoint);
    AddPoints(mapView.editing.query, 1);
    mapView.UpdateToolButtons(false, false);
    EXPECT_EQ(mapView.toolButtons[1].command, ToolCommandRasterInfoQuery);
    EXPECT_STREQ(mapView.toolButtons[1].text.GetText(), "1");
    mapView.Reset(false, 0);
    EXPECT_EQ(mapView.toolButtons[0].icon, 0);
}

TEST_F(MapToolTest, ResetKeepsADrawingOfTheAskedType)
{
    mapView.activeTool = ToolDrawLine;
    mapView.drawing.geometry.Init(GeometryLine);
    AddPoints(mapView.drawing.geometry, 2);
    mapView.Reset(false, GeometryLine);
    EXPECT_EQ(mapView.drawing.geometry.GetPointCount(), 2);
    mapView.Reset(false, GeometryPoint);
    EXPECT_TRUE(mapView.drawing.geometry.IsEmpty());
    EXPECT_EQ(mapView.drawing.geometry.type, GeometryPoint);
    // Everything: rotation back to north, the GNSS position gone.
    mapView.view.SetRotation(30);
    mapView.SetGnssPosition({ 1, 2, 3 });
    mapView.Reset(true, 0);
    EXPECT_EQ(mapView.view.rotationDeg, 0);
    EXPECT_EQ(mapView.GetGnssPosition().east, 0);
    EXPECT_EQ(mapView.activeTool, ToolDrawLine);
}

} // namespace
