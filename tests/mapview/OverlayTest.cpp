#include "MapViewFixture.h"

#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapViewDrawing.h"

#include <limits>
#include <string>

namespace {

struct OverlayTest : MapViewFixture {};

TEST_F(OverlayTest, StakeoutAnnouncesEachThresholdOnceWhenComingCloser)
{
    view.SetActiveTool(ToolStakeoutTarget);
    view.SetStakeoutTarget(MapPoint { 1000, 2000, 0 });
    struct Step {
        double distance;
        const char* spoken; // null: nothing
    };
    // The first frame sees no previous distance; a jump across bands
    // announces only the band it lands in; walking away and back repeats.
    const Step steps[] = { { 0.05, nullptr }, { 12, nullptr }, { 7, "Target is in 10 meters" }, { 6, nullptr },
        { 0.3, "Target is in 50 centimeters" }, { 0.08, "Target is in 10 centimeters" }, { 3, nullptr },
        { 0.7, "Target is in 1 meter" }, { 4, nullptr }, { 2, nullptr }, { 9, nullptr }, { 4.5, "Target is in 5 meters" } };
    for (const Step& s : steps) {
        core.Clear();
        view.SetGnssPosition(MapPoint { 1000 + s.distance, 2000, 0 });
        EXPECT_TRUE(view.DrawStakeout(nullptr));
        EXPECT_NEAR(view.Stakeout().lastDistance, s.distance, 1e-9);
        if (s.spoken)
            EXPECT_EQ(core.Count(std::string("Speak ") + s.spoken), 1) << s.distance;
        else
            EXPECT_EQ(core.Count("Speak"), 0) << s.distance;
    }
    // Announcements go out at voice level 2.
    view.SetAnnouncedDistance(20);
    view.SetGnssPosition(MapPoint { 1008, 2000, 0 });
    core.Clear();
    view.DrawStakeout(nullptr);
    auto calls = core.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "Speak Target is in 10 meters 2");
}

TEST_F(OverlayTest, StakeoutNeedsItsToolAndATarget)
{
    view.ConfirmStakeoutTarget(MapPoint { 1000, 2000, 0 });
    view.SetActiveTool(ToolInfo);
    EXPECT_FALSE(view.DrawStakeout(nullptr));
    EXPECT_EQ(Marked(0, 0, W - 1, H - 1), 0);
    view.SetActiveTool(ToolStakeoutLine);
    view.ClearStakeoutTarget();
    EXPECT_FALSE(view.DrawStakeout(nullptr));
    // A target without a position: only the target mark, at the centre.
    view.ConfirmStakeoutTarget(MapPoint { 1000, 2000, 0 });
    EXPECT_TRUE(view.DrawStakeout(nullptr));
    EXPECT_GT(Marked(W / 2 - 20, H / 2 - 20, W / 2 + 20, H / 2 + 20), 0);
    EXPECT_EQ(Marked(0, 0, W / 2 - 40, H - 1), 0);
    // A broken fix draws no guidance and says nothing.
    view.SetGnssPosition(MapPoint { std::numeric_limits<double>::quiet_NaN(), 2000, 0 });
    EXPECT_TRUE(view.DrawStakeout(nullptr));
    view.SetGnssPosition(MapPoint { 1e300, -1e300, 0 });
    EXPECT_TRUE(view.DrawStakeout(nullptr));
    EXPECT_EQ(core.Count("Speak"), 0);
}

TEST(StakeoutTurn, LeftAndRightOfTheCourse)
{
    Point here { 100, 100, 0 };
    struct Row {
        Point target;
        double course;
        double turn;
    };
    // Heading east: west is a right turn of 180 (180 is not above 180),
    // north a left turn of 90, south-east a right turn of 45.
    const Row rows[] = { { { 50, 100, 0 }, 90, 180 }, { { 100, 150, 0 }, 90, -90 }, { { 150, 50, 0 }, 90, 45 },
        { { 100, 150, 0 }, 350, 10 }, { { 100, 150, 0 }, 10, -10 } };
    for (const Row& r : rows)
        EXPECT_NEAR(overlay::StakeoutTurn(here, r.target, r.course, false), r.turn, 1e-9) << r.target.x;
}

TEST_F(OverlayTest, GnssPositionCrossAndRingOnlyInsideTheView)
{
    view.SetGnssPosition(MapPoint { 1010, 2000, 0 }); // 50 px right of the centre
    ASSERT_TRUE(view.DrawGnssPosition(nullptr));
    int b = host.screen.baseSize;
    int x = W / 2 + 50, y = H / 2;
    EXPECT_GT(Marked(x - b / 4 - 2, y - 2, x - b / 4 + 2, y + 2), 0); // ring
    EXPECT_GT(Marked(x - 2, y - 2, x + 2, y + 2), 0);                 // cross
    EXPECT_EQ(Marked(0, 0, x - b / 2, H - 1), 0);
    // No heading below walking pace; one above it, pointing along the course.
    gnss.course = 90;
    gnss.speed = 1.0;
    ClearScreen();
    view.DrawGnssPosition(nullptr);
    int before = Marked(x + b / 4 + 2, y - 3, x + b / 2, y + 3);
    gnss.speed = 2.0;
    ClearScreen();
    view.DrawGnssPosition(nullptr);
    EXPECT_EQ(before, 0);
    EXPECT_GT(Marked(x + b / 4 + 2, y - 3, x + b / 2, y + 3), 0);

    const MapPoint bad[] = { { 0, 2000, 0 }, { 5000, 2000, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 2000, 0 }, { 1e308, 1e308, 0 },
        { std::numeric_limits<double>::infinity(), 2000, 0 } };
    gnss.course = std::numeric_limits<double>::quiet_NaN();
    for (const MapPoint& p : bad) {
        view.SetGnssPosition(p);
        EXPECT_FALSE(view.DrawGnssPosition(nullptr)) << p.east;
    }
}

TEST_F(OverlayTest, SnapMarkShapesByKind)
{
    view.SetSnappedPoint(Point { 1000, 2000, 0 });
    int g = overlay::Sub(4, 0.2) / 256;
    int x = W / 2, y = H / 2;
    struct Row {
        int kind;
        bool plusArm;  // the right arm of the plus, beyond the X
        bool xCorner;  // the upper right corner of the X
        bool stem;     // below the point, of the perpendicular mark
    };
    const Row rows[] = { { 128, true, false, true }, { 64, false, true, false }, { 16, false, true, false },
        { 32, false, false, true }, { 8, false, false, false }, { 1, false, false, false } };
    for (const Row& r : rows) {
        ClearScreen();
        view.SetSnapKind(r.kind);
        EXPECT_TRUE(view.DrawSnapMark(nullptr));
        EXPECT_EQ(Marked(x + g + 2, y - 1, x + 2 * g - 2, y + 1) > 0, r.plusArm) << r.kind;
        EXPECT_EQ(Marked(x + g - 3, y - g - 1, x + g, y - g + 2) > 0, r.xCorner) << r.kind;
        EXPECT_EQ(Marked(x - 1, y + 3, x + 1, y + g - 2) > 0, r.stem) << r.kind;
    }
    view.SetSnapKind(SnapNone);
    EXPECT_FALSE(view.DrawSnapMark(nullptr));
}

TEST_F(OverlayTest, WfsIndicatorCyclesItsArrows)
{
    EXPECT_FALSE(view.DrawWfsProgress(nullptr));
    view.MarkExtentReloadRunning(true);
    const int expected[] = { 2, 3, 1, 2 };
    for (int next : expected) {
        EXPECT_TRUE(view.DrawWfsProgress(nullptr));
        EXPECT_EQ(view.ExtentReload().Progress(), next);
    }
    EXPECT_GT(Marked(W / 2, 0, W - 1, H / 4), 0);
    view.MarkExtentReloadRunning(false);
    EXPECT_FALSE(view.DrawWfsProgress(nullptr));
    EXPECT_EQ(view.ExtentReload().Progress(), 2);
}

TEST_F(OverlayTest, HintAtTheDefaultPlaceWrapsLinesUpwards)
{
    EXPECT_FALSE(view.DrawHint(nullptr));
    int s = host.screen.spacing;
    int t = overlay::Px(11, 0.2);
    int bottomTop = H - s - t;
    view.SetHint("First line\nSecond line");
    ASSERT_TRUE(view.DrawHint(nullptr));
    EXPECT_GT(Marked(0, bottomTop, W - 1, bottomTop + t - 1), 0);
    EXPECT_GT(Marked(0, bottomTop - t, W - 1, bottomTop - 1), 0);
    EXPECT_EQ(Marked(0, 0, W - 1, bottomTop - t - t / 2), 0);
    // One short line is one band.
    ClearScreen();
    view.SetHint("Short");
    view.DrawHint(nullptr);
    EXPECT_GT(Marked(0, bottomTop, W - 1, bottomTop + t - 1), 0);
    EXPECT_EQ(Marked(0, 0, W - 1, bottomTop - t / 2), 0);
    // Huge and broken texts are drawn or dropped, never a crash.
    std::string huge(100000, 'x');
    for (int k = 0; k < 100000; k += 37)
        huge[k] = k % 2 ? ' ' : '\n';
    view.SetHint(huge.c_str());
    view.DrawHint(nullptr);
    view.SetHint("\xF0\x9F\x98\xC3\x28\xA0\xA1\xE2\x82\xFF bad");
    view.DrawHint(nullptr);
    // A view narrower than half a base size shows no hint.
    view.SetViewSize(host.screen.baseSize / 2 - 1, H);
    view.SetHint("Short");
    EXPECT_FALSE(view.DrawHint(nullptr));
}

TEST_F(OverlayTest, CrosshairOnlyForDrawingToolsAndSetsTheHint)
{
    view.SetCrosshairMode(true);
    view.SetActiveTool(ToolInfo);
    EXPECT_FALSE(view.DrawCrosshair(nullptr));
    const int tools[] = { ToolDrawPoint, ToolDrawLine, ToolDrawArea, ToolDrawDeleteObject, ToolAuxPoint, ToolAuxLine };
    int o = overlay::Px(6, 0.2), g = overlay::Px(1, 0.2);
    for (int tool : tools) {
        ClearScreen();
        view.ClearHint();
        view.SetActiveTool(tool);
        ASSERT_TRUE(view.DrawCrosshair(nullptr));
        EXPECT_EQ(Pixel(W / 2, H / 2), 0xFF000080u);
        EXPECT_EQ(Pixel(W / 2 + o + 3, H / 2), 0xFF000080u);
        // The gap between the centre square and the bars stays free.
        EXPECT_EQ(Pixel(W / 2 + g + 2, H / 2) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(view.HintX(), -1.0);
        EXPECT_STREQ(
            view.HintText().GetText(), "Insert vertex to crosshair position: tap/click anywhere in the map!");
    }
    view.SetCrosshairMode(false);
    EXPECT_FALSE(view.DrawCrosshair(nullptr));
}

// Control points of a fake raster: the slots that are set.
class FakeRaster final : public Layer, public RasterGeoreference {
public:
    FakeRaster() { type = 13; }
    void TransformPoint(double*, bool) const override { }
    RasterControlPoint* GetControlPoints() override { return points; }
    bool IsCheckPointMode() const override { return false; }
    void SetCheckPointMode(bool) override { }
    RasterControlPoint& GetCheckPoint() override { return check; }
    void SetWorld(double, double, double, double, double, double) override { }
    void FitWorldToPoints() override { }
    bool SaveWorldFile(const char*, bool) override { return false; }
    float GetPixelValue(int, int) override { return 0; }
    bool GetPixelSize(int&, int&) const override { return false; }
    RasterControlPoint points[3];
    RasterControlPoint check;
};

TEST_F(OverlayTest, ControlPointsAreNumberedBySlot)
{
    FakeRaster raster;
    SetRasterLayer(&raster);
    view.SetActiveTool(ToolRasterOrient);
    raster.points[1].map = Point { 990, 2000, 0 };
    raster.points[2].map = Point { 1010, 2000, 0 };
    raster.points[1].valid = raster.points[2].valid = true;
    EXPECT_TRUE(view.DrawControlPoints(nullptr));
    EXPECT_EQ(Pixel(W / 2 - 50, H / 2), 0xFFFFCC33u);
    EXPECT_EQ(Pixel(W / 2 + 50, H / 2), 0xFFFFCC33u);
    EXPECT_EQ(Marked(W / 2 - 20, 0, W / 2 + 20, H - 1), 0); // slot 1 is unset
    Map other; // a layer that is no raster
    SetRasterLayer(&other);
    EXPECT_FALSE(view.DrawControlPoints(nullptr));
    SetRasterLayer(nullptr);
}

TEST_F(OverlayTest, RasterProfileWithoutRangeDrawsNoCurve)
{
    view.SetActiveTool(ToolRasterProfile);
    view.SetProfileEnds(Point { 980, 2000, 0 }, Point { 1020, 2000, 0 });
    EXPECT_FALSE(view.DrawRasterProfile(nullptr)); // no samples: only the ends
    EXPECT_GT(Marked(W / 2 - 105, H / 2 - 5, W / 2 - 95, H / 2 + 5), 0);
    Array<Point> samples;
    for (int i = 0; i < 9; ++i)
        samples.Add(Point { 980.0 + 5 * i, 2000, 7 });
    view.SetProfileSamples(samples, 7, 7, 0, 0);
    ClearScreen();
    EXPECT_TRUE(view.DrawRasterProfile(nullptr));
    EXPECT_EQ(Marked(W / 2 - 80, 0, W / 2 + 80, H / 2 - 8), 0); // nothing above the line
    // With a range the curve stands left of A to B (north here), a quarter
    // of the view height away at the maximum.
    for (int i = 0; i < 9; ++i)
        samples[i].z = i;
    view.SetProfileSamples(samples, 0, 8, 1, 0);
    ClearScreen();
    EXPECT_TRUE(view.DrawRasterProfile(nullptr));
    EXPECT_GT(Marked(W / 2 + 100 - 3, H / 2 - H / 4 - 3, W / 2 + 100 + 3, H / 2 - H / 4 + 3), 0);
}

TEST_F(OverlayTest, ConstructionMarksNeedTheirTools)
{
    view.SetSurveyBase(Point { 990, 2000, 0 }, Point { 1010, 2000, 0 });
    view.AddSurveyPoint(Point { 1000, 2010, 0 });
    view.SetIntersection({ Point { 990, 1990, 0 }, Point { 1010, 1990, 0 } }, view.Drawing().secondSegment,
        view.Drawing().intersectionPoint);
    struct Row {
        int tool;
        bool base, cogo, average, intersection;
    };
    const Row rows[] = { { ToolCoGoBaseLine, true, true, false, false }, { ToolCoGoDivide, false, true, false, false },
        { ToolCoGoAvg, false, false, true, false }, { ToolCoGoIntersect, false, false, false, true },
        { ToolInfo, false, false, false, false } };
    for (const Row& r : rows) {
        view.SetActiveTool(r.tool);
        EXPECT_EQ(view.DrawBaseLine(nullptr), r.base) << r.tool;
        EXPECT_EQ(view.DrawCogoPoints(nullptr), r.cogo) << r.tool;
        EXPECT_EQ(view.DrawAveragePoints(nullptr), r.average) << r.tool;
        EXPECT_EQ(view.DrawIntersection(nullptr), r.intersection) << r.tool;
    }
    // In azimuth mode the line runs north of A whatever B is, and B has no mark.
    ClearScreen();
    view.SetActiveTool(ToolCoGoBaseLine);
    view.SetSurveyAzimuthMode(true);
    view.DrawBaseLine(nullptr);
    EXPECT_GT(Marked(W / 2 - 50 - 1, H / 2 - 60, W / 2 - 50 + 1, H / 2 - 30), 0);
    EXPECT_EQ(Marked(W / 2 + 30, H / 2 - 20, W / 2 + 70, H / 2 + 20), 0);
}

TEST_F(OverlayTest, ResetMarksClearsByTool)
{
    auto fill = [&] {
        view.ProposeStakeoutTarget(MapPoint { 1, 2, 0 });
        view.SetAnnouncedDistance(5);
        Array<Point> one;
        one.Add(Point { 1, 1, 0 });
        view.SetAverage(Point { 1, 1, 0 }, one, view.Drawing().averageGeometry);
        view.SetSurveyBase(Point { 1, 1, 0 }, view.Drawing().baseB);
        view.SetProfileEnds(Point { 1, 1, 0 }, view.Profile().end);
        view.SetDivisionLine(Point { 1, 1, 0 }, view.Sampling().divisionB);
    };
    fill();
    view.ResetMarks(false, ToolStakeoutLine);
    EXPECT_EQ(view.Stakeout().pending.east, 0);
    EXPECT_EQ(view.Stakeout().lastDistance, 0);
    EXPECT_EQ(view.Drawing().cogoPoints.GetCount(), 1);
    view.ResetMarks(false, ToolCoGoBaseLine);
    EXPECT_EQ(view.Drawing().cogoPoints.GetCount(), 0);
    EXPECT_EQ(view.Drawing().averagePoint.x, 0);
    EXPECT_EQ(view.Drawing().baseA.x, 1); // the base line stays until a full reset
    view.ResetMarks(false, ToolRasterProfile);
    EXPECT_EQ(view.Profile().start.x, 0);
    EXPECT_EQ(view.Sampling().divisionA.x, 1);
    fill();
    view.ResetMarks(true, ToolInfo);
    EXPECT_EQ(view.Drawing().baseA.x, 0);
    EXPECT_EQ(view.Sampling().divisionA.x, 0);
    EXPECT_EQ(view.Profile().start.x, 0);
    EXPECT_EQ(view.Stakeout().pending.east, 0);
}

} // namespace
