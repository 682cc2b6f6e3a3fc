#include "mapview/MapView.h"

#include "foundation/AppGlobals.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "settings/SettingsData.h"
#include "support/GoldenImage.h"
#include "support/RecordingCore.h"
#include "support/ShapeOf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Golden(const Canvas& canvas, const char* name)
{
    return CompareGoldenImage(canvas, std::string(RAVOLIN_TEST_DATA) + "/mapview/" + name + ".img");
}

// A fresh view with the program's fonts, 400 x 300 pixels at 1:1000 around
// (1000, 1000).
struct DrawFixture : ::testing::Test {
    RecordingCore core;
    Map map;
    std::unique_ptr<MapView> view;
    Canvas screen;

    void SetUp() override
    {
        SetAppFolder(GetDefaultAppFolder().GetText());
        map.projection.grid.projectionType = ProjNone;
        view = std::make_unique<MapView>(&map, nullptr);
        view->SetClock([] { return 5000; });
        view->SetViewSize(400, 300);
        view->SetView(1000, 1000, 1000, false);
        ASSERT_TRUE(screen.SetSize(400, 300));
        ASSERT_TRUE(screen.SetFont(0));
    }
    void TearDown() override
    {
        ClearEditLayers();
        SettingsData::Get().ui.VertexGrip.SetInt(0);
    }
    uint32_t At(const Canvas& c, double east, double north)
    {
        double x, y;
        view->Transform().MapToScreen(east, north, x, y);
        return c.RowPixels(int(y))[int(x)];
    }
    static void AddPoints(Geometry& g, std::initializer_list<Point> points)
    {
        for (const Point& p : points)
            g.AddPoint(p);
    }
    void AddDrawn(std::initializer_list<Point> points)
    {
        for (const Point& p : points)
            view->AddDrawnVertex(p);
    }
};

TEST_F(DrawFixture, FrameDrawsTheOverlaysLast)
{
    // The crosshair of the line tool is the frame's last step: its middle
    // lies over the rendered image.
    view->SetActiveTool(ToolDrawLine);
    view->SetCrosshairMode(true);
    ASSERT_TRUE(view->Draw(&screen));
    EXPECT_EQ(screen.RowPixels(150)[200], 0xFF000080u);
    EXPECT_EQ(screen.RowPixels(150)[100], 0xFFFFFFFFu);
    // A blocked frame draws no overlay either.
    screen.FillRect(0, 0, 400, 300, 0xFFFFFFFF);
    core.drawBlocked = true;
    EXPECT_FALSE(view->Draw(&screen));
    EXPECT_EQ(screen.RowPixels(150)[200], 0xFFFFFFFFu);
}

TEST_F(DrawFixture, GripOffsetFollowsTheSetting)
{
    screen.baseSize = 40;
    SettingsData::Get().ui.VertexGrip.SetInt(1);
    view->Draw(&screen);
    EXPECT_EQ(view->Editing().gripOffset, 20);
    SettingsData::Get().ui.VertexGrip.SetInt(0);
    view->Draw(&screen);
    EXPECT_EQ(view->Editing().gripOffset, 0);
}

TEST_F(DrawFixture, DrawnAreaIsFilledAndMeasuredInItsTool)
{
    view->SetTool(ToolDrawArea);
    view->StartDrawing(GeometryArea);
    AddDrawn({ { 980, 980, 0 }, { 1020, 980, 0 }, { 1020, 1020, 0 }, { 980, 1020, 0 } });
    ASSERT_TRUE(view->Draw(&screen));
    uint32_t inside = At(screen, 1005, 1005);
    EXPECT_NE(inside, 0xFFFFFFFFu);
    EXPECT_GT(inside & 0xFF, (inside >> 16) & 0xFF); // blue over red: 0x40000080 on white
    EXPECT_EQ(At(screen, 1030, 990), 0xFFFFFFFFu);
    // Another tool does not draw the draw geometry.
    view->SetTool(ToolPan);
    ASSERT_TRUE(view->Draw(&screen));
    EXPECT_EQ(At(screen, 1005, 1005), 0xFFFFFFFFu);
}

TEST_F(DrawFixture, MeasureToolWritesItsReadoutIntoTheHint)
{
    view->SetTool(ToolMeasure);
    view->SetQuery(ShapeOf(GeometryLine, { { 1000, 1000, 0 }, { 1030, 1040, 0 } }));
    ASSERT_TRUE(view->Draw(&screen));
    EXPECT_EQ(view->HintX(), -1.0);
    EXPECT_NE(std::string(view->HintText().GetText()).find("50"), std::string::npos)
        << view->HintText().GetText();
}

TEST_F(DrawFixture, BrokenOrEmptyGeometriesDrawNothing)
{
    Geometry empty;
    EXPECT_FALSE(view->DrawGeometry(0xFF000000, 0, 0, &empty, &screen, true, true, true, nullptr));
    EXPECT_FALSE(view->DrawGeometry(0xFF000000, 0, 0, nullptr, &screen, true, true, true, nullptr));
    Geometry wild;
    wild.Init(GeometryLine);
    AddPoints(wild, { { 1e300, -1e300, 0 }, { std::nan(""), 5, 0 }, { 1000, 1000, 0 } });
    EXPECT_TRUE(view->DrawGeometry(0xFF000000, 0, 0x80FFFFFF, &wild, &screen, true, true, true, nullptr));
}

TEST_F(DrawFixture, DivisionPartsOnlyInTheirTool)
{
    Array<Geometry> parts;
    parts.Add(ShapeOf(GeometryArea, { { 990, 990, 0 }, { 1010, 990, 0 }, { 1010, 1010, 0 }, { 990, 1010, 0 } }));
    view->SetDivisionParts(std::move(parts));
    view->Draw(&screen);
    EXPECT_EQ(At(screen, 1001, 1001), 0xFFFFFFFFu);
    SetGisLayer(nullptr);
    view->SetActiveTool(ToolGisAreaDivide);
    view->Draw(&screen);
    EXPECT_NE(At(screen, 1001, 1001), 0xFFFFFFFFu);
}

TEST(SamplingLabels, CountOnFromTheTrailingNumber)
{
    struct Row {
        const char* label;
        const char* next;
    } rows[] = { { "P9", "P10" }, { "Plot", "Plot2" }, { "A-099", "A-100" }, { "7", "72" }, { "12", "13" },
        { "", "" } };
    for (const Row& r : rows) {
        String label;
        label.Set(r.label);
        EXPECT_STREQ(MapView::NextPlotLabel(label).GetText(), r.next) << r.label;
    }
    String longLabel;
    longLabel.Set(std::string(63, 'x').c_str());
    EXPECT_STREQ(MapView::NextPlotLabel(longLabel).GetText(), longLabel.GetText());
}

TEST_F(DrawFixture, ToolButtonsStackAtTheRightEdge)
{
    screen.baseSize = 40;
    screen.spacing = 4;
    view->SetTool(ToolDrawArea);
    AddDrawn({ { 980, 980, 0 }, { 1020, 980, 0 } });
    view->UpdateToolButtons(false, true);
    view->Draw(&screen);
    int c = 32, m = 8;
    EXPECT_EQ(view->ToolButtons()[0].box[0], 400 - m - c);
    EXPECT_EQ(view->ToolButtons()[0].box[1], 300 - m - c);
    EXPECT_EQ(view->ToolButtons()[1].box[0], 0); // hidden: two points only
    view->AddDrawnVertex(Point { 1020, 1020, 0 });
    view->UpdateToolButtons(false, true);
    view->Draw(&screen);
    EXPECT_EQ(view->ToolButtons()[1].box[1], 300 - m - c - (c + m));
}

TEST_F(DrawFixture, ToolGeometriesGolden)
{
    view->SetShowScaleBar(false);
    view->SetScale(2000, false);
    view->SetTool(ToolDrawLine);
    view->StartDrawing(GeometryLine);
    AddDrawn({ { 960, 970, 0 }, { 1000, 1010, 0 }, { 1040, 980, 0 } });
    view->Highlight(ShapeOf(GeometryArea, { { 965, 1020, 0 }, { 985, 1020, 0 }, { 975, 1035, 0 } }));
    view->ShowReportShape(ShapeOf(GeometryArea, { { 1010, 1020, 0 }, { 1035, 1020, 0 }, { 1035, 1035, 0 } }));
    ASSERT_TRUE(view->Render(false));
    ASSERT_TRUE(view->Draw(&screen));
    EXPECT_EQ(Golden(screen, "tool_geometries"), "");
}

TEST_F(DrawFixture, ScaleBarGolden)
{
    view->SetScale(50, false);
    ASSERT_TRUE(view->Render(false));
    EXPECT_EQ(Golden(view->OwnCanvas(), "scale_bar"), "");
}

TEST(MapViewFont, MissingFontLeavesTheViewUsable)
{
    RecordingCore core;
    SetAppFolder("/nonexistent/folder/");
    Map map;
    MapView view(&map, nullptr);
    view.SetViewSize(100, 80);
    EXPECT_TRUE(view.Render(false));
    PrintLayout sheet = view.PageLayout();
    sheet.shown = 1;
    view.SetPageLayout(sheet);
    view.SetScale(20000, false);
    EXPECT_TRUE(view.Render(false));
    SetAppFolder(GetDefaultAppFolder().GetText());
}

} // namespace
