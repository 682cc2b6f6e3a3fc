// Map view transform and the clipping of map polylines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CanvasTestUtil.h"

namespace {

TEST(MapView, SetScaleClampsAndReports)
{
    struct Case {
        double start, value;
        bool relative;
        double scale;
        bool clamped;
    } cases[] = {
        {1000, 5, false, 10, true},
        {1000, 2, true, 2000, false},
        {1000, 0, false, 10, true},
        {1000, -4, false, 10, true},
        {1000, std::nan(""), false, 10, true},
        {1000, 1e9, false, 1e9, true},
        {1000, 5e8, false, 5e8, false},
        {1e8, 100, true, 1e9, true},
    };
    for (const Case& c : cases) {
        ViewTransform view;
        view.SetScale(c.start, false);
        EXPECT_EQ(view.SetScale(c.value, c.relative), c.clamped) << c.value;
        EXPECT_EQ(view.scale, c.scale) << c.value;
    }
}

TEST(MapView, MapToScreenWithScaleAndRotation)
{
    ViewTransform c;
    c.SetScreenSize(200, 100);
    c.mapCentreX = 1000.0;
    c.mapCentreY = 2000.0;
    c.SetScale(1000, false);
    EXPECT_DOUBLE_EQ(c.unitsPerMapUnit, 1280.0);
    double sx, sy;
    c.MapToScreen(1001.0, 2000.0, sx, sy); // 1 m east: 5 pixels right
    EXPECT_DOUBLE_EQ(sx, 105.0);
    EXPECT_DOUBLE_EQ(sy, 50.0);
    c.MapToScreen(1000.0, 2002.0, sx, sy); // north is up
    EXPECT_DOUBLE_EQ(sy, 40.0);

    c.SetRotation(90.0);
    c.MapToScreen(1001.0, 2000.0, sx, sy);
    EXPECT_NEAR(sx, 100.0, 1e-9);
    EXPECT_NEAR(sy, 45.0, 1e-9); // east is drawn above the centre

    // Back again, for any rotation.
    for (double deg : {0.0, 33.0, 90.0, 211.0}) {
        c.SetRotation(deg);
        double x, y;
        c.MapToScreen(1234.5, 1987.25, sx, sy);
        c.ScreenToMap(sx, sy, x, y);
        EXPECT_NEAR(x, 1234.5, 1e-9);
        EXPECT_NEAR(y, 1987.25, 1e-9);
    }

    // A geographic map counts metres per degree.
    c.geographic = true;
    c.metresPerUnit = 111319.49 * 0.5;
    c.SetRotation(0);
    c.SetScale(1000, false);
    EXPECT_DOUBLE_EQ(c.unitsPerMapUnit, 1280.0 * 111319.49 * 0.5);
}

TEST(MapView, ViewExtentAndViewMatrix)
{
    ViewTransform c;
    c.SetScreenSize(100, 50);
    c.mapCentreX = 1000.0;
    c.mapCentreY = 2000.0;
    c.mapCentreZ = 5.0;
    c.SetScale(1000, false);
    double e[4];
    c.GetViewExtent(e);
    EXPECT_NEAR(e[0], 990.0, 1e-9);
    EXPECT_NEAR(e[1], 1995.0, 1e-9);
    EXPECT_NEAR(e[2], 1010.0, 1e-9);
    EXPECT_NEAR(e[3], 2005.0, 1e-9);
    c.SetRotation(90.0);
    c.GetViewExtent(e);
    EXPECT_NEAR(e[0], 995.0, 1e-9);
    EXPECT_NEAR(e[3], 2010.0, 1e-9);
    // A reader's extent follows the view but leaves the one the layers
    // cull against as the last draw set it.
    c.SetRotation(0.0);
    double seen[4];
    c.VisibleExtent(seen);
    EXPECT_NEAR(seen[0], 990.0, 1e-9);
    EXPECT_NEAR(seen[3], 2005.0, 1e-9);
    EXPECT_NEAR(c.extent[0], 995.0, 1e-9);
    EXPECT_NEAR(c.extent[3], 2010.0, 1e-9);
    c.SetRotation(90.0);

    c.UpdateViewMatrix();
    EXPECT_TRUE(c.flatView);
    EXPECT_NEAR(c.view3d[1], -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(c.eyeZ, 25.0);
    c.tiltDeg = 30.0;
    c.UpdateViewMatrix();
    EXPECT_FALSE(c.flatView);
    EXPECT_NEAR(c.eyeX, 1000.0 + 20.0 * 0.5, 1e-9);
    EXPECT_NEAR(c.eyeY, 2000.0, 1e-9);
    EXPECT_NEAR(c.eyeZ, 5.0 + 20.0 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(c.view3d[5], -0.5, 1e-12);
}

class MapPolyline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(c.SetSize(100, 50));
        view.SetScreenSize(100, 50);
        view.SetScale(1000, false); // 5 pixels a metre; centre pixel (50, 25) shows map (0, 0)
        c.SetView(&view);
    }
    // Map point of a screen pixel position.
    Point At(double px, double py)
    {
        Point p;
        p.x = (px - 50) / 5;
        p.y = (25 - py) / 5;
        return p;
    }
    ViewTransform view;
    Canvas c;
};

TEST_F(MapPolyline, LineAcrossTheViewIsClippedToTheMargin)
{
    c.MapMoveTo(At(-5000, 25));
    c.MapLineTo(At(5000, 25));
    ASSERT_EQ(c.path.GetCount(), 2);
    EXPECT_EQ(c.path[0].kind, PathMove);
    EXPECT_EQ(c.path[0].x, -16 * 256);
    EXPECT_EQ(c.path[0].y, 25 * 256);
    EXPECT_EQ(c.path[1].x, 116 * 256);
    EXPECT_EQ(c.subpathX, -16 * 256);
}

TEST_F(MapPolyline, OutsideTheViewAddsNothing)
{
    c.MapMoveTo(At(-100, 10));
    c.MapLineTo(At(-50, 40));
    c.MapLineTo(At(-500, -300));
    c.MapLineTo(At(30, -200));
    c.MapLineTo(At(500, -100));
    EXPECT_EQ(c.path.GetCount(), 0);
}

TEST_F(MapPolyline, PolygonLeavingAtTheTopRunsAlongTheMargin)
{
    c.MapMoveTo(At(20, 30));
    c.MapLineTo(At(20, -100));
    c.MapLineTo(At(80, -100));
    c.MapLineTo(At(80, 30));
    c.MapLineTo(At(20, 30));
    ASSERT_EQ(c.path.GetCount(), 5);
    EXPECT_EQ(c.path[1].x, 20 * 256);
    EXPECT_EQ(c.path[1].y, -16 * 256);
    EXPECT_EQ(c.path[2].x, 80 * 256);
    EXPECT_EQ(c.path[2].y, -16 * 256);
    EXPECT_EQ(c.path[3].y, 30 * 256);

    // Filled, it covers the view above its bottom edge.
    FillAll(c, 0xFFFFFFFF);
    c.FillPath(0xFF000000, 1, 0);
    EXPECT_EQ(PixelAt(c, 50, 0), 0xFF000000u);
    EXPECT_EQ(PixelAt(c, 50, 29), 0xFF000000u);
    EXPECT_EQ(PixelAt(c, 50, 30), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(c, 19, 10), 0xFFFFFFFFu);

    // And its centroid comes back in map units.
    c.pathConsumed = true;
    c.MapMoveTo(At(20, 10));
    c.MapLineTo(At(80, 10));
    c.MapLineTo(At(80, 40));
    c.MapLineTo(At(20, 40));
    c.MapLineTo(At(20, 10));
    double out[2];
    ASSERT_TRUE(c.PathCentroid(out));
    EXPECT_NEAR(out[0], 0.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
}

TEST_F(MapPolyline, WithoutAViewNothingIsAdded)
{
    c.SetView(nullptr);
    c.MapMoveTo(At(10, 10));
    c.MapLineTo(At(40, 10));
    EXPECT_EQ(c.path.GetCount(), 0);
}

TEST_F(MapPolyline, BadPointsAreSkipped)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    Point bad;
    bad.x = nan;
    c.MapMoveTo(bad);
    c.MapLineTo(At(10, 10));
    c.MapLineTo(At(40, 10));
    Point far;
    far.x = 1e300;
    far.y = -1e300;
    c.MapLineTo(far);
    Point infinite;
    infinite.y = inf;
    c.MapLineTo(infinite);
    c.MapLineTo(At(40, 40));
    for (const PathPoint& p : c.path) {
        EXPECT_GE(p.x, -16 * 256);
        EXPECT_LE(p.x, 116 * 256);
        EXPECT_GE(p.y, -16 * 256);
        EXPECT_LE(p.y, 66 * 256);
    }
    ASSERT_GE(c.path.GetCount(), 2);
    EXPECT_EQ(c.path[0].x, 10 * 256);
    FillAll(c, 0xFFFFFFFF);
    c.StrokePath(0xFF000000, 256, 1);
    c.FillPath(0xFF000000, 1, 0);
}

} // namespace
