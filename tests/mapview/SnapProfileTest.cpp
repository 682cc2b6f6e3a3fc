#include "mapview/MapView.h"

#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/RasterProfile.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A layer whose only feature is one geometry.
class OneGeometryLayer final : public Layer {
public:
    int Snap(SnapEngine* engine) override { return engine->Snap(geometry); }
    Geometry geometry;
};

// A raster with an affine georeference: 1 map unit per pixel from (0, 100)
// down and right, 100 by 100 pixels; its value is the column. fail makes it
// a raster without an image.
class FakeRaster final : public Layer, public RasterGeoreference {
public:
    FakeRaster() { type = 13; }
    void TransformPoint(double* point, bool) const override { point[1] = 100 - point[1]; }
    RasterControlPoint* GetControlPoints() override { return points; }
    bool IsCheckPointMode() const override { return false; }
    void SetCheckPointMode(bool) override { }
    RasterControlPoint& GetCheckPoint() override { return check; }
    void SetWorld(double, double, double, double, double, double) override { }
    void FitWorldToPoints() override { }
    bool SaveWorldFile(const char*, bool) override { return false; }
    float GetPixelValue(int x, int) override { return static_cast<float>(x); }
    bool GetPixelSize(int& width, int& height) const override
    {
        width = height = 100;
        return !fail;
    }
    RasterControlPoint points[3];
    RasterControlPoint check;
    bool fail = false;
};

struct SnapProfileTest : ::testing::Test {
    RecordingCore core;
    Map map;
    MapView view { &map, nullptr };

    void SetUp() override
    {
        map.projection.grid.projectionType = ProjNone;
        view.SetViewSize(1000, 500);
        view.SetView(50, 50, 1000, false); // 5 px per metre
    }
    void TearDown() override { ClearEditLayers(); }
};

TEST_F(SnapProfileTest, SnapsWithinEightPoints)
{
    OneGeometryLayer layer;
    layer.geometry.Init(GeometryPoint);
    layer.geometry.AddPoint(Point { 52, 50, 0 });
    // 8 points is 2.822 mm, 14.1 px, 2.82 m at this scale.
    Point near { 50, 50, 0 };
    EXPECT_EQ(view.SnapPoint(near, near, &layer, 0), SnapVertex);
    EXPECT_DOUBLE_EQ(near.x, 52);
    Point far { 49, 50, 0 };
    EXPECT_EQ(view.SnapPoint(far, far, &layer, 0), SnapNone);
    EXPECT_DOUBLE_EQ(far.x, 49);
    // The modes given replace the engine's for this call only.
    int32_t modes = view.Snap().modes;
    Point mid { 50, 50, 0 };
    EXPECT_EQ(view.SnapPoint(mid, mid, &layer, SnapMiddle), SnapNone);
    EXPECT_EQ(view.Snap().modes, modes);
}

TEST_F(SnapProfileTest, InsertsVerticesInTheMiddleOfSegments)
{
    Geometry line;
    line.Init(GeometryLine);
    line.AddPoint(Point { 0, 50, 0 });
    line.AddPoint(Point { 100, 50, 0 });
    SnapEngine hit;
    double x, y;
    view.Transform().MapToScreen(50.5, 50.5, x, y);
    EXPECT_TRUE(view.InsertVertex(&line, &hit, int(x), int(y)));
    ASSERT_EQ(line.parts[0].GetCount(), 3);
    EXPECT_NEAR(line.parts[0][1].x, 50.4, 0.2); // the cursor, not the midpoint
    EXPECT_EQ(line.parts[0][1].z, 0);
    // Far from any midpoint nothing changes.
    view.Transform().MapToScreen(10, 50, x, y);
    EXPECT_TRUE(view.InsertVertex(&line, &hit, int(x), int(y)));
    EXPECT_EQ(line.parts[0].GetCount(), 3);
    // The closing segment of an area takes the vertex at the front.
    Geometry area;
    area.Init(GeometryArea);
    for (Point p : { Point { 40, 40, 0 }, Point { 60, 40, 0 }, Point { 60, 60, 0 }, Point { 40, 60, 0 } })
        area.AddPoint(p);
    view.Transform().MapToScreen(40, 50, x, y);
    EXPECT_TRUE(view.InsertVertex(&area, &hit, int(x), int(y)));
    ASSERT_EQ(area.parts[0].GetCount(), 5);
    EXPECT_NEAR(area.parts[0][0].y, 50, 0.2);
    // A point geometry or an empty line is left alone.
    Geometry points;
    points.Init(GeometryPoint);
    EXPECT_TRUE(view.InsertVertex(&points, &hit, int(x), int(y)));
    EXPECT_TRUE(view.InsertVertex(nullptr, &hit, 0, 0));
}

TEST_F(SnapProfileTest, ProfileSamplesEverySixPointsOnScreen)
{
    FakeRaster raster;
    SetRasterLayer(&raster);
    view.SetTool(ToolRasterProfile);
    EXPECT_STREQ(view.HintText().GetText(), "Select first point!");
    view.SetProfileEnds(Point { 0.5, 50, 0 }, Point { 100.5, 50, 0 });
    ASSERT_TRUE(view.UpdateProfile());
    ASSERT_EQ(view.Profile().samples.GetCount(), 48);
    EXPECT_NEAR(view.Profile().samples[47].x - 0.5, 99.48, 0.01);
    EXPECT_DOUBLE_EQ(view.Profile().minimum, 0);
    EXPECT_DOUBLE_EQ(view.Profile().maximum, 99);
    EXPECT_DOUBLE_EQ(view.Profile().directionEast, 1);
    // Zooming in samples more densely.
    view.Zoom(500, 250, 2.0, 0);
    ASSERT_TRUE(view.UpdateProfile());
    EXPECT_EQ(view.Profile().samples.GetCount(), 95);
    // A raster that cannot be read leaves an empty profile and a usable view.
    raster.fail = true;
    EXPECT_FALSE(view.UpdateProfile());
    EXPECT_EQ(view.Profile().samples.GetCount(), 0);
    // Other tools or a missing end do not sample.
    raster.fail = false;
    view.SetProfileEnds(view.Profile().start, Point { 0, 50, 0 });
    EXPECT_FALSE(view.UpdateProfile());
    view.Reset(false, 0);
    EXPECT_EQ(view.Profile().start.x, 0);
}

TEST_F(SnapProfileTest, OrientHintFollowsTheControlPoints)
{
    FakeRaster raster;
    SetRasterLayer(&raster);
    view.SetTool(ToolRasterOrient);
    EXPECT_STREQ(view.HintText().GetText(), "Please draw control point!");
    raster.points[2].valid = true;
    view.SetTool(ToolPan);
    view.SetTool(ToolRasterOrient);
    EXPECT_STREQ(view.HintText().GetText(), "Drag existing control point to transform!");
}

} // namespace
