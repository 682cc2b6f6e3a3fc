#include "mapview/MapView.h"

#include "layers/Map.h"
#include "settings/SettingsData.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct MapViewTest : ::testing::Test {
    RecordingCore core;
    Map map;
    GnssMotion gnss;
    MapView mapView { &map, &gnss };
    int now = 100000;

    void SetUp() override
    {
        map.projection.grid.projectionType = ProjNone;
        mapView.SetClock([this] { return now; });
        mapView.SetViewSize(1000, 500);
        SettingsData::Get().map.SmartGnssZoom.SetInt(5);
        SettingsData::Get().map.RotateView.SetInt(1);
    }
    void TearDown() override
    {
        SettingsData::Get().map.SmartGnssZoom.SetInt(3);
        SettingsData::Get().map.RotateView.SetInt(0);
    }
};

TEST_F(MapViewTest, DefaultsAndHints)
{
    EXPECT_EQ(mapView.ActiveTool(), 8);
    EXPECT_EQ(mapView.Editing().record, -1);
    EXPECT_TRUE(mapView.ShowsScaleBar());
    EXPECT_EQ(mapView.OwnCanvas().GetView(), &mapView.Transform());
    mapView.SetHint("Pick a point");
    EXPECT_EQ(mapView.HintX(), -1.0);
    EXPECT_STREQ(mapView.HintText().GetText(), "Pick a point");
    mapView.SetHintAt(10, 20, "here");
    EXPECT_EQ(mapView.HintY(), 20.0);
    mapView.ClearHint();
    EXPECT_EQ(mapView.HintX(), 0.0);
    EXPECT_STREQ(mapView.HintText().GetText(), "");
}

TEST_F(MapViewTest, ZoomToWindowLeavesAMarginOnTheLimitingSide)
{
    double box[4] = { 0, 0, 1000, 500 };
    mapView.ZoomToWindow(box, false);
    EXPECT_DOUBLE_EQ(mapView.Transform().scale, 5078.125);
    EXPECT_DOUBLE_EQ(mapView.Transform().mapCentreX, 500);
    EXPECT_DOUBLE_EQ(mapView.Transform().mapCentreY, 250);
}

TEST_F(MapViewTest, ZoomAboutAPointKeepsThatPointUnderThePointer)
{
    mapView.SetView(1000, 2000, 1000, false);
    double e0, n0, e1, n1;
    mapView.Transform().ScreenToMap(800, 100, e0, n0);
    mapView.Zoom(800, 100, 1.25, 0);
    EXPECT_DOUBLE_EQ(mapView.Transform().scale, 800);
    mapView.Transform().ScreenToMap(800, 100, e1, n1);
    EXPECT_NEAR(e1, e0, 1e-9);
    EXPECT_NEAR(n1, n0, 1e-9);
    // About the centre the centre stays.
    mapView.Zoom(500, 250, 1.25, 0);
    mapView.Transform().ScreenToMap(500, 250, e1, n1);
    EXPECT_NEAR(mapView.Transform().mapCentreX, e1, 1e-9);
    EXPECT_NEAR(mapView.Transform().scale, 640, 1e-9);
    // A clamped zoom keeps the centre.
    mapView.SetScale(10, false);
    double ce = mapView.Transform().mapCentreX;
    mapView.Zoom(0, 0, 1.25, 0);
    EXPECT_EQ(mapView.Transform().scale, 10);
    EXPECT_EQ(mapView.Transform().mapCentreX, ce);
}

TEST_F(MapViewTest, SlowRendersShowTheScaledCopyUntilTheWheelSettles)
{
    mapView.SetLastRenderMs(300);
    int renders = mapView.RenderCount();
    mapView.Zoom(500, 250, 0.8, 0);
    EXPECT_TRUE(mapView.IsDirty());
    EXPECT_EQ(mapView.RenderCount(), renders);
    mapView.Zoom(0, 0, 1, 1);
    EXPECT_FALSE(mapView.IsDirty());
    EXPECT_EQ(mapView.RenderCount(), renders + 1);
    EXPECT_DOUBLE_EQ(mapView.RenderedScale(), 1250);
}

TEST_F(MapViewTest, GeographicViewsScaleLongitudeByLatitude)
{
    map.projection.grid.projectionType = 100;
    mapView.SetTarget(20, 60, false);
    EXPECT_TRUE(mapView.Transform().geographic);
    EXPECT_NEAR(mapView.Transform().metresPerUnit, 55659.745, 1e-3);
    EXPECT_NEAR(mapView.Transform().unitsPerMapUnit, 55659.745 * 256000 / (1000 * 0.2), 1e-3);
}

TEST_F(MapViewTest, BadNumbersLeaveTheViewAsItWas)
{
    mapView.SetView(100, 200, 5000, false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    mapView.SetTarget(nan, 1, false);
    mapView.SetView(1, 2, inf, false);
    mapView.SetScale(nan, false);
    double box[4] = { 0, 0, inf, 10 };
    mapView.ZoomToWindow(box, false);
    mapView.Zoom(10, 10, nan, 0);
    EXPECT_EQ(mapView.Transform().mapCentreX, 100);
    EXPECT_EQ(mapView.Transform().mapCentreY, 200);
    EXPECT_EQ(mapView.Transform().scale, 5000);
    for (double m : mapView.Transform().mapToScreen)
        EXPECT_TRUE(std::isfinite(m));
    // A view of size 0 only centres.
    MapView empty(&map, &gnss);
    double small[4] = { 0, 0, 10, 10 };
    empty.ZoomToWindow(small, false);
    EXPECT_EQ(empty.Transform().scale, 1000);
    EXPECT_EQ(empty.Transform().mapCentreX, 5);
}

TEST_F(MapViewTest, RoundScaleStepsOnOneTwoFive)
{
    const double cases[][2]
        = { { 1015.6, 2000 }, { 2000, 5000 }, { 5078.125, 10000 }, { 7e7, 1e8 }, { 5e8, 1e8 } };
    for (const auto& c : cases) {
        mapView.SetScale(c[0], false);
        mapView.RoundScale();
        EXPECT_EQ(mapView.Transform().scale, c[1]) << c[0];
    }
}

TEST_F(MapViewTest, RotatesOnlyBeyondTenDegrees)
{
    gnss.speed = 2;
    gnss.course = 10;
    EXPECT_FALSE(mapView.RotateToCourse());
    EXPECT_EQ(mapView.Transform().rotationDeg, 0);
    gnss.course = 10.5;
    EXPECT_TRUE(mapView.RotateToCourse());
    EXPECT_EQ(mapView.Transform().rotationDeg, 10.5);
    // Across north: 355 is 15.5 degrees from 10.5.
    gnss.course = 355;
    EXPECT_TRUE(mapView.RotateToCourse());
    EXPECT_EQ(mapView.Transform().rotationDeg, 355);
    // Too slow, or the setting off.
    gnss.course = 90;
    gnss.speed = 0.5;
    EXPECT_FALSE(mapView.RotateToCourse());
    gnss.speed = 2;
    SettingsData::Get().map.RotateView.SetInt(0);
    EXPECT_FALSE(mapView.RotateToCourse());
    // A gesture blocks the turn but still reports it.
    SettingsData::Get().map.RotateView.SetInt(1);
    mapView.SetPressed(true);
    EXPECT_TRUE(mapView.RotateToCourse());
    EXPECT_EQ(mapView.Transform().rotationDeg, 355);
}

TEST_F(MapViewTest, FollowsThePositionOnceAfterTheIdlePeriod)
{
    mapView.SetView(0, 0, 1000, false);
    mapView.SetLastPressTime(now - 4000);
    mapView.SetGnssPosition({ 1000, 0, 0 }); // far outside the view
    EXPECT_FALSE(mapView.FollowPosition());
    now += 1000;
    EXPECT_TRUE(mapView.FollowPosition());
    EXPECT_EQ(mapView.Transform().mapCentreX, 1000);
    EXPECT_TRUE(mapView.Followed());
    // Only once until the next press.
    mapView.SetGnssPosition({ 5000, 0, 0 });
    EXPECT_FALSE(mapView.FollowPosition());
    EXPECT_EQ(mapView.Transform().mapCentreX, 1000);
    // Inside the inner area the view does not move.
    mapView.SetFollowed(false);
    mapView.SetGnssPosition({ 1010, 5, 0 });
    EXPECT_TRUE(mapView.FollowPosition());
    EXPECT_EQ(mapView.Transform().mapCentreX, 1000);
    EXPECT_EQ(core.Count("ScheduleRedraw"), 3);
    // Off when the setting is 0.
    SettingsData::Get().map.SmartGnssZoom.SetInt(0);
    mapView.SetFollowed(false);
    EXPECT_FALSE(mapView.FollowPosition());
}

TEST_F(MapViewTest, FollowingFromASmallScaleCentresThePositionAtTheLargeOne)
{
    // 700 km east lies on screen at 1:5,000,000, not at 1:5000.
    mapView.SetView(0, 0, 5000000, false);
    mapView.SetLastPressTime(now - 5000);
    mapView.SetGnssPosition({ 700000, 30000, 0 });
    ASSERT_TRUE(mapView.FollowPosition());
    EXPECT_EQ(mapView.Transform().scale, 5000);
    EXPECT_EQ(mapView.Transform().mapCentreX, 700000);
    EXPECT_EQ(mapView.Transform().mapCentreY, 30000);
}

TEST_F(MapViewTest, StakeoutFitsPositionAndTarget)
{
    mapView.SetActiveTool(30);
    mapView.SetLastPressTime(now - 10000);
    mapView.SetGnssPosition({ 100, 100, 0 });
    mapView.ConfirmStakeoutTarget({ 300, 100, 0 });
    EXPECT_TRUE(mapView.FollowPosition());
    EXPECT_EQ(mapView.Transform().mapCentreX, 200);
    // Box 200 x 200 in 1000 x 500 px fits at 2031.25, rounded up to 5000.
    EXPECT_EQ(mapView.Transform().scale, 5000);
}

} // namespace

namespace {

TEST(MapViewRender, ScaleBarAndTexts)
{
    ViewTransform v;
    v.SetScale(50, false);
    EXPECT_EQ(MapView::ScaleBarMetres(v), 2);
    EXPECT_STREQ(MapView::ScaleText(50).GetText(), "1 : 50.0");
    EXPECT_STREQ(MapView::ScaleText(5000).GetText(), "1 : 5000");
    EXPECT_STREQ(MapView::FrameTimeText(12, 0).GetText(), "12 0ms 99fps");
    EXPECT_STREQ(MapView::FrameTimeText(12, 40).GetText(), "12 40ms 25fps");
    // Geographic: the bar is measured in metres along the parallel.
    v.geographic = true;
    v.metresPerUnit = 55659.745;
    v.SetScale(50, false);
    EXPECT_EQ(MapView::ScaleBarMetres(v), 2);
    // An absurd scale stops at 10,000 km.
    v.geographic = false;
    v.pixelSizeMm = 1e6;
    v.SetScale(1e9, false);
    EXPECT_EQ(MapView::ScaleBarMetres(v), 1e7);
}

TEST_F(MapViewTest, DrawCopiesTheImageAndWritesTheViewBack)
{
    Canvas screen;
    ASSERT_TRUE(screen.SetSize(1000, 500));
    screen.FillRect(0, 0, 1000, 500, 0xFF102030);
    mapView.SetView(1234.5, 678.25, 2500, false);
    ASSERT_TRUE(mapView.Draw(&screen));
    EXPECT_EQ(screen.RowPixels(10)[500], 0xFFFFFFFFu);
    EXPECT_EQ(screen.GetView(), &mapView.Transform());
    EXPECT_EQ(map.Scale.GetReal(), 2500);
    EXPECT_EQ(map.East.GetReal(), 1234.5);
    EXPECT_EQ(map.North.GetReal(), 678.25);
    // A saved view comes back.
    mapView.SetView(0, 0, 1000, false);
    mapView.RestoreView();
    EXPECT_EQ(mapView.Transform().mapCentreX, 1234.5);
    EXPECT_EQ(mapView.Transform().scale, 2500);
    // While the application blocks drawing nothing is copied.
    core.drawBlocked = true;
    screen.FillRect(0, 0, 1000, 500, 0xFF102030);
    EXPECT_FALSE(mapView.Draw(&screen));
    EXPECT_EQ(screen.RowPixels(10)[500], 0xFF102030u);
}

TEST_F(MapViewTest, NorthArrowOnlyWhenRotated)
{
    auto arrowPixel = [this] {
        mapView.Render(false);
        int e = static_cast<int>(12 * 25.4 / 72.0 / 0.2);
        int f = e / 4;
        return mapView.OwnCanvas().RowPixels(f + e)[1000 - f - e];
    };
    EXPECT_EQ(arrowPixel(), 0xFFFFFFFFu);
    mapView.RotateTo(0.5);
    EXPECT_NE(arrowPixel(), 0xFFFFFFFFu);
}

TEST(MapViewRender, NoMapOrNoSizeStaysUsable)
{
    MapView loose;
    EXPECT_FALSE(loose.Render(false));
    Map map;
    MapView empty(&map, nullptr);
    EXPECT_FALSE(empty.Render(false));
    Canvas screen;
    ASSERT_TRUE(screen.SetSize(64, 64));
    EXPECT_TRUE(empty.Draw(&screen));
}

} // namespace

namespace {

TEST_F(MapViewTest, ScaledCacheShrinksAboutTheRenderedCentre)
{
    mapView.SetView(0, 0, 1000, false);
    ASSERT_TRUE(mapView.Render(false));
    mapView.FillCachedImage(0, 0, 1000, 500, 0xFFCC0000);
    mapView.SetLastRenderMs(500);
    // Zoom out about the right edge: the old picture shrinks towards it.
    mapView.Zoom(999, 250, 0.8, 0);
    EXPECT_TRUE(mapView.IsDirty());
    Canvas screen;
    ASSERT_TRUE(screen.SetSize(1000, 500));
    ASSERT_TRUE(mapView.DrawScaledCache(&screen));
    EXPECT_EQ(screen.RowPixels(250)[998], 0xFFCC0000u);
    EXPECT_EQ(screen.RowPixels(250)[10], 0xFFFFFFFFu);
    EXPECT_EQ(screen.RowPixels(10)[998], 0xFFFFFFFFu);
}

} // namespace

namespace {

// While the wheel turns out, the shrunk picture covers the rectangle the
// zoom puts it in and the rest of the screen is the background, nothing of
// what the screen held before left over: worked out from the zoom alone
// (the point under the cursor stays, the picture shrinks by the factor).
TEST_F(MapViewTest, ScaledCacheLeavesOnlyTheBackgroundAroundThePicture)
{
    struct Case {
        int x, y;
        double factor;
        bool dark;
    } cases[] = {{999, 250, 0.8, false}, {0, 0, 0.5, false}, {500, 250, 0.8, true}, {300, 499, 0.6, false},
        {1, 498, 0.9, true}};
    for (const Case& c : cases) {
        SettingsData::Get().map.DarkStyle.SetInt(c.dark ? 1 : 0);
        mapView.SetView(0, 0, 1000, false);
        ASSERT_TRUE(mapView.Render(false));
        mapView.FillCachedImage(0, 0, 1000, 500, 0xFFCC0000);
        mapView.FillCachedImage(100, 50, 300, 200, 0xFF00CC00);
        // The dark style shows the cached colours as the night palette has them.
        const uint32_t red = mapView.OwnCanvas().RowPixels(10)[10];
        const uint32_t green = mapView.OwnCanvas().RowPixels(100)[200];
        mapView.SetLastRenderMs(500);
        mapView.Zoom(c.x, c.y, c.factor, 0);
        Canvas screen;
        ASSERT_TRUE(screen.SetSize(1000, 500));
        screen.FillRect(0, 0, 1000, 500, 0xFF0000EE);
        ASSERT_TRUE(mapView.DrawScaledCache(&screen));
        const uint32_t back = c.dark ? 0xFF000000u : 0xFFFFFFFFu;
        const double left = c.x - c.factor * c.x, right = c.x + c.factor * (1000 - c.x);
        const double top = c.y - c.factor * c.y, bottom = c.y + c.factor * (500 - c.y);
        int stale = 0, misplaced = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 1000; ++x) {
                const uint32_t p = screen.RowPixels(y)[x];
                stale += p == 0xFF0000EEu;
                // A pixel more than one away from the picture's edges is
                // clearly inside or outside it.
                const bool inside = x > left + 1 && x < right - 2 && y > top + 1 && y < bottom - 2;
                const bool outside = x < left - 1 || x > right + 1 || y < top - 1 || y > bottom + 1;
                if ((inside && p != red && p != green) || (outside && p != back))
                    ++misplaced;
            }
        EXPECT_EQ(stale, 0) << c.x << "," << c.y << " x" << c.factor;
        EXPECT_EQ(misplaced, 0) << c.x << "," << c.y << " x" << c.factor;
    }
    SettingsData::Get().map.DarkStyle.SetInt(0);
}

} // namespace
