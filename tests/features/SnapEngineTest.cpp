#include <cmath>

#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "features/SnapEngine.h"

namespace {

// What the map view does before a snapping pass.
void StartPass(SnapEngine& e, Point cursor, Point reference, int32_t modes, double tolerance = 25)
{
    e.hitKind = SnapNone;
    e.bestDistance = 0;
    e.partIndex = 0;
    e.pointIndex = 0;
    e.snapped = Point{cursor.x, cursor.y, 0};
    e.layer = nullptr;
    e.recordIndex = -1;
    e.cursor = cursor;
    e.reference = reference;
    e.modes = modes;
    e.tolerance = tolerance;
}

void StartPass(SnapEngine& e, Point cursor)
{
    StartPass(e, cursor, cursor, SnapVertex | SnapPerpendicular | SnapNearest | SnapInside);
}

TEST(SnapEngine, Defaults)
{
    SnapEngine e;
    EXPECT_TRUE(e.enabled);
    EXPECT_EQ(e.modes, 177);
    EXPECT_EQ(e.tolerance, 25.0);
    EXPECT_EQ(e.angleStep, 15.0);
    EXPECT_EQ(e.gridStep, 100.0);
    EXPECT_EQ(e.hitKind, 0);
    EXPECT_EQ(e.recordIndex, -1);
    EXPECT_EQ(e.layer, nullptr);
}

TEST(SnapEngine, KindsAndWhatTheyKeep)
{
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0, 7}, {10, 0, 8}, {10, 10, 9}}});
    Geometry ring = MakeGeometry(GeometryArea, {{{0, 0, 7}, {10, 0, 8}, {10, 10, 9}}});
    Geometry longLine = MakeGeometry(GeometryLine, {{{-20, 0}, {20, 0}}});
    Geometry axisPoints = MakeGeometry(GeometryPoint, {{{0, 10}, {20, 0.5}}});
    Geometry axisPointsY = MakeGeometry(GeometryPoint, {{{50, 10}, {20, 0.5}}});
    Geometry origin = MakeGeometry(GeometryPoint, {{{0, 0}}});
    Geometry square = Square(0, 0, 10);
    Geometry holed = MakeGeometry(GeometryArea, {{{0, 0}, {0, 40}, {40, 40}, {40, 0}},
                                                 {{10, 10}, {30, 10}, {30, 30}, {10, 30}}});
    const Point kNoReference{-1e300, -1e300};
    struct Case {
        const char* name;
        const Geometry* g;
        Point cursor;
        Point reference; // kNoReference: the cursor itself
        int32_t modes;
        int32_t kind;
        Point snapped;
        int part, point;
    } cases[] = {
        // 3 from the vertex, 1 from the segment: the vertex wins.
        {"vertex before segment", &line, {2 * std::sqrt(2.0), 1, 5}, kNoReference, 177,
         SnapVertex, {0, 0, 7}, 0, 0},
        {"vertex keeps its z", &line, {10.5, 9, 1}, kNoReference, 177, SnapVertex, {10, 10, 9},
         0, 2},
        {"nearest point has z 0", &line, {5, 1, 3}, kNoReference, 177, SnapNearest, {5, 0, 0}, 0,
         0},
        {"line has no closing segment", &line, {4.5, 5.5}, kNoReference, 177, SnapNone,
         {4.5, 5.5, 0}, 0, 0},
        {"ring closing segment", &ring, {4.5, 5.5}, kNoReference, 177, SnapNearest, {5, 5, 0}, 0,
         2},
        {"middle", &line, {5.5, 1, 4}, kNoReference, SnapMiddle, SnapMiddle, {5, 0, 0}, 0, 0},
        // The perpendicular from the previous vertex beats the nearer projection.
        {"perpendicular", &longLine, {3.5, 0.5}, {3, 5}, 177, SnapPerpendicular, {3, 0, 0}, 0,
         0},
        {"no perpendicular without reference", &longLine, {3.5, 0.5}, kNoReference,
         SnapPerpendicular, SnapNone, {3.5, 0.5, 0}, 0, 0},
        // x snaps at 0.0625; y at an equal 0.0625 is no improvement.
        {"axis x", &axisPoints, {0.25, 0.75}, kNoReference, SnapAxis, SnapAxis, {0, 0.75, 0}, 0,
         0},
        {"axis y", &axisPointsY, {0.2, 0.7}, kNoReference, SnapAxis, SnapAxis, {0.2, 0.5, 0}, 0,
         1},
        {"angle step", &square, {10, 1}, {0, 0}, SnapAngle, SnapAngle, {std::sqrt(101.0), 0, 0},
         0, 0},
        {"grid", &square, {101, 299}, kNoReference, SnapGrid, SnapGrid, {100, 300, 0}, 0, 0},
        {"grid too far", &square, {149, 251}, kNoReference, SnapGrid, SnapNone, {149, 251, 0}, 0,
         0},
        {"inside keeps cursor z", &square, {5, 5, 3}, kNoReference, 177, SnapInside, {5, 5, 3},
         0, 0},
        {"hole is outside", &holed, {20, 20, 3}, kNoReference, 177, SnapNone, {20, 20, 0}, 0, 0},
        {"exactly at tolerance", &origin, {3, 4}, kNoReference, 177, SnapNone, {3, 4, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SnapEngine e;
        bool noReference = c.reference.x == kNoReference.x;
        StartPass(e, c.cursor, noReference ? c.cursor : c.reference, c.modes);
        EXPECT_EQ(e.Snap(*c.g), c.kind) << c.name;
        EXPECT_EQ(e.hitKind, c.kind) << c.name;
        EXPECT_NEAR(e.snapped.x, c.snapped.x, 1e-9) << c.name;
        EXPECT_NEAR(e.snapped.y, c.snapped.y, 1e-9) << c.name;
        EXPECT_EQ(e.snapped.z, c.snapped.z) << c.name;
        EXPECT_EQ(e.partIndex, c.part) << c.name;
        EXPECT_EQ(e.pointIndex, c.point) << c.name;
    }
}

TEST(SnapEngine, HitDetails)
{
    SnapEngine e;
    Geometry ring = MakeGeometry(GeometryArea, {{{0, 0}, {10, 0}, {10, 10}}});
    StartPass(e, Point{4.5, 5.5});
    ASSERT_EQ(e.Snap(ring), SnapNearest);
    EXPECT_NEAR(e.bestDistance, 0.5, 1e-12);
    EXPECT_EQ(e.segmentStart.x, 10);
    EXPECT_EQ(e.segmentEnd.x, 0);

    StartPass(e, Point{10, 1}, Point{0, 0}, SnapAngle);
    ASSERT_EQ(e.Snap(Geometry()), SnapAngle);
    EXPECT_NEAR(e.bestDistance, 1.0025, 1e-4);
    EXPECT_NEAR(e.snapped.x, 10.0499, 1e-4);
}

TEST(SnapEngine, BestHitAcrossGeometries)
{
    SnapEngine e;
    Geometry a = MakeGeometry(GeometryPoint, {{{1, 0}}});
    Geometry b = MakeGeometry(GeometryPoint, {{{0, 1}}});
    Geometry c = MakeGeometry(GeometryPoint, {{{0, 0.5}}});

    // An equal candidate never replaces the first.
    StartPass(e, Point{0, 0});
    EXPECT_EQ(e.Snap(a), SnapVertex);
    EXPECT_EQ(e.Snap(b), SnapNone);
    EXPECT_EQ(e.snapped.x, 1);
    EXPECT_EQ(e.Snap(c), SnapVertex);
    EXPECT_EQ(e.snapped.y, 0.5);

    // A vertex within tolerance beats a nearer segment hit from an earlier
    // geometry, and once a vertex is kept no segment test runs.
    Geometry segment = MakeGeometry(GeometryLine, {{{-20, 0.1}, {20, 0.1}}});
    StartPass(e, Point{0, 0});
    EXPECT_EQ(e.Snap(segment), SnapNearest);
    EXPECT_EQ(e.Snap(MakeGeometry(GeometryPoint, {{{2, 0}}})), SnapVertex);
    EXPECT_EQ(e.Snap(segment), SnapNone);
    EXPECT_EQ(e.hitKind, SnapVertex);
    EXPECT_EQ(e.snapped.x, 2);

    // The inside test replaces an earlier grid hit of the pass.
    StartPass(e, Point{101, 101}, Point{101, 101}, SnapGrid | SnapInside);
    EXPECT_EQ(e.Snap(MakeGeometry(GeometryLine, {{{0, 0}, {1, 1}}})), SnapGrid);
    EXPECT_EQ(e.Snap(Square(90, 90, 20)), SnapInside);
    EXPECT_EQ(e.snapped.x, 101);
    EXPECT_EQ(e.bestDistance, 0);
}

TEST(SnapEngine, DisabledChangesNothing)
{
    SnapEngine e;
    StartPass(e, Point{0, 0});
    e.enabled = false;
    e.recordIndex = 12;
    EXPECT_EQ(e.Snap(Square(-1, -1, 2)), SnapNone);
    EXPECT_EQ(e.hitKind, SnapNone);
    EXPECT_EQ(e.recordIndex, 12);
    EXPECT_EQ(e.snapped.x, 0);
}

TEST(SnapEngine, DegenerateInput)
{
    SnapEngine e;
    const double nan = std::nan("");
    Geometry zero = MakeGeometry(GeometryArea, {{{1, 1}, {1, 1}}, {}, {{nan, 0}, {2, nan}}});
    StartPass(e, Point{1.5, 1}, Point{0, 0}, 0xFF);
    EXPECT_EQ(e.Snap(zero), SnapVertex);
    StartPass(e, Point{nan, nan}, Point{0, 0}, 0xFF);
    EXPECT_EQ(e.Snap(zero), SnapNone);
    StartPass(e, Point{1, 1}, Point{1, 1}, 0xFF);
    e.angleStep = 0;
    e.gridStep = -5;
    EXPECT_EQ(e.Snap(Geometry()), SnapNone);
}

} // namespace
