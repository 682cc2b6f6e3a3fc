#include "mapview/MapView.h"

#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// An area layer with one square parcel and a point layer with one point:
// the cached image shows their colours where the view puts them.
struct MapLayersRenderTest : ::testing::Test {
    RecordingCore core;
    Map map;
    std::unique_ptr<MapView> view;

    void SetUp() override
    {
        SetAppFolder(GetDefaultAppFolder().GetText());
        map.projection.grid.projectionType = ProjNone;
        auto* areas = new LayerVector;
        areas->geomType = 3;
        areas->AddClass(0xFF2020C0u, 0, 0, nullptr, 0); // red in the low byte
        Add(*areas, GeometryArea, { { 100, 100, 0 }, { 300, 100, 0 }, { 300, 300, 0 }, { 100, 300, 0 } });
        auto* points = new LayerVector;
        points->geomType = 1;
        LayerClass* c = points->AddClass(0xFFC02020u, 0, 0, nullptr, 0);
        c->Symbol.SetInt(1006);
        c->SymbolSize.SetReal(20);
        Add(*points, GeometryPoint, { { 600, 400, 0 } });
        map.Append(points);
        map.Append(areas);
        view = std::make_unique<MapView>(&map, nullptr);
        view->SetViewSize(400, 300);
        double box[4] = { 0, 0, 800, 600 };
        view->ZoomToWindow(box, false);
    }
    static void Add(LayerVector& layer, int type, std::initializer_list<Point> points)
    {
        Record record;
        ASSERT_TRUE(layer.table.Populate(record));
        record.geometry.Init(type);
        for (const Point& p : points)
            record.geometry.AddPoint(p);
        ASSERT_TRUE(layer.table.AddRecord(record, WriteLoad));
    }
    uint32_t At(double east, double north)
    {
        double x, y;
        view->Transform().MapToScreen(east, north, x, y);
        return view->OwnCanvas().RowPixels(int(y))[int(x)];
    }
};

TEST_F(MapLayersRenderTest, LayersShowWhereTheTransformPutsThem)
{
    ASSERT_TRUE(view->Render(false));
    uint32_t area = At(200, 200), point = At(600, 400);
    EXPECT_NE(area, 0xFFFFFFFFu);
    EXPECT_NE(point, 0xFFFFFFFFu);
    EXPECT_NE(area, point);
    EXPECT_EQ(At(120, 280), area);
    EXPECT_EQ(At(500, 200), 0xFFFFFFFFu);
}

TEST_F(MapLayersRenderTest, WheelZoomKeepsThePointUnderThePointer)
{
    ASSERT_TRUE(view->Render(false));
    double x, y;
    view->Transform().MapToScreen(600, 400, x, y);
    view->Zoom(int(x), int(y), 1.25, 0);
    double e, n;
    view->Transform().ScreenToMap(int(x), int(y), e, n);
    EXPECT_NEAR(e, 600, 2.0);
    EXPECT_NEAR(n, 400, 2.0);
    EXPECT_EQ(view->RenderedScale(), view->Transform().scale);
    EXPECT_NE(view->OwnCanvas().RowPixels(int(y))[int(x)], 0xFFFFFFFFu)
        << std::hex << view->OwnCanvas().RowPixels(int(y))[int(x)] << " " << x << " " << y;
}

} // namespace
