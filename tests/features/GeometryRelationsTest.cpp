#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "features/Geometry.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

Geometry SquareWithHole()
{
    return MakeGeometry(GeometryArea, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}},
                                       {{3, 3}, {7, 3}, {7, 7}, {3, 7}}});
}

TEST(GeometryRelations, ContainsPoint)
{
    struct Case {
        Point p;
        bool inside;
    } cases[] = {
        {{0.5, 0.5}, true},  {{0, 0}, false},     {{1, 1}, false},    {{0.999, 0.001}, true},
        {{1.5, 0.5}, false}, {{-0.5, 0.5}, false}, {{0.5, 1.5}, false}, {{0.5, -0.5}, false},
        {{kNaN, 0.5}, false}, {{0.5, kNaN}, false}, {{kInf, 0.5}, false},
    };
    Geometry square = Square(0, 0, 1);
    for (const Case& c : cases)
        EXPECT_EQ(square.parts[0].ContainsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;

    // The half-open rule gives every point of an open edge one fixed answer;
    // two squares sharing an edge never both claim a point of it.
    Geometry right = Square(1, 0, 1);
    for (double y : {0.25, 0.5, 0.75}) {
        Point p{1, y};
        EXPECT_NE(square.parts[0].ContainsPoint(p), right.parts[0].ContainsPoint(p)) << y;
    }

    Geometry degenerate = MakeGeometry(GeometryArea, {{{0, 0}, {5, 5}}, {}});
    EXPECT_FALSE(degenerate.parts[0].ContainsPoint(Point{2, 2}));
    EXPECT_FALSE(degenerate.parts[1].ContainsPoint(Point{0, 0}));

    Geometry holed = SquareWithHole();
    EXPECT_EQ(holed.CountContainingRings(Point{5, 5}), 2);
    EXPECT_EQ(holed.CountContainingRings(Point{1, 5}), 1);
    EXPECT_EQ(holed.CountContainingRings(Point{11, 5}), 0);
}

TEST(GeometryRelations, IsPointNear)
{
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}, {10, 0}, {10, 10}}});
    Geometry area = MakeGeometry(GeometryArea, {{{0, 0}, {10, 0}, {10, 10}}});
    Geometry points = MakeGeometry(GeometryPoint, {{{0, 0}, {10, 0}, {10, 10}}});
    struct Case {
        const char* name;
        const Geometry* g;
        Point p;
        double d;
        bool near;
    } cases[] = {
        {"vertex exactly at distance", &points, {3, 4}, 5, false},
        {"vertex inside distance", &points, {3, 3.9}, 5, true},
        {"points have no segments", &points, {5, 1}, 2, false},
        {"segment", &line, {5, 1}, 2, true},
        {"beyond segment end", &line, {-1.5, 0.1}, 1, false},
        {"line has no closing gap", &line, {4, 5}, 1, false},
        {"area closing segment", &area, {4, 5}, 1, true},
        {"far", &area, {30, 30}, 5, false},
        {"nan", &area, {kNaN, 0}, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.g->IsPointNear(c.p, c.d), c.near) << c.name;

    Geometry zeroLength = MakeGeometry(GeometryLine, {{{1, 1}, {1, 1}, {1, 1}}});
    EXPECT_FALSE(zeroLength.IsPointNear(Point{5, 5}, 1));
    EXPECT_TRUE(zeroLength.IsPointNear(Point{1.5, 1}, 1));

    Geometry other = MakeGeometry(GeometryPoint, {{{50, 50}, {5, 0.5}}});
    EXPECT_TRUE(line.IsNear(other, 1));
    EXPECT_FALSE(line.IsNear(other, 0.5));
}

TEST(GeometryRelations, Intersects)
{
    Geometry square = Square(0, 0, 10);
    struct Case {
        const char* name;
        Geometry a;
        Geometry b;
        bool meet;
    } cases[] = {
        {"crossing lines", MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}}}),
         MakeGeometry(GeometryLine, {{{0, 2}, {2, 0}}}), true},
        {"lines sharing an end at an angle", MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}}}),
         MakeGeometry(GeometryLine, {{{2, 2}, {4, 0}}}), true},
        {"collinear overlap", MakeGeometry(GeometryLine, {{{0, 0}, {4, 0}}}),
         MakeGeometry(GeometryLine, {{{2, 0}, {6, 0}}}), false},
        {"apart", MakeGeometry(GeometryLine, {{{0, 0}, {1, 1}}}),
         MakeGeometry(GeometryLine, {{{3, 0}, {2, 1.5}}}), false},
        {"line gap is not a segment", MakeGeometry(GeometryLine, {{{0, 0}, {10, 0}, {10, 10}}}),
         MakeGeometry(GeometryLine, {{{0, 5}, {5, 3}}}), false},
        {"point never meets a line", MakeGeometry(GeometryPoint, {{{1, 1}}}),
         MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}}}), false},
        {"point inside area", MakeGeometry(GeometryPoint, {{{1, 1}}}), square, true},
        {"area contains point", square, MakeGeometry(GeometryPoint, {{{1, 1}}}), true},
        {"point on area vertex", MakeGeometry(GeometryPoint, {{{0, 0}}}), square, false},
        {"point in hole", MakeGeometry(GeometryPoint, {{{5, 5}}}), SquareWithHole(), false},
        {"line through area", MakeGeometry(GeometryLine, {{{-5, 5}, {15, 5}}}), square, true},
        {"area crossing area", Square(5, 5, 10), square, true},
        {"area inside area", Square(2, 2, 1), square, true},
        {"line inside a hole", MakeGeometry(GeometryLine, {{{4, 4}, {6, 6}}}), SquareWithHole(),
         false},
        {"empty", Geometry(), square, false},
        {"nan line", MakeGeometry(GeometryLine, {{{kNaN, 0}, {5, kNaN}}}), square, false},
        {"zero-length segments", MakeGeometry(GeometryLine, {{{20, 5}, {20, 5}}}),
         MakeGeometry(GeometryLine, {{{20, 5}, {20, 5}}}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b), c.meet) << c.name;
        EXPECT_EQ(c.b.Intersects(c.a), c.meet) << c.name << " (swapped)";
    }
}

TEST(GeometryRelations, IsInside)
{
    Geometry holed = SquareWithHole();
    struct Case {
        const char* name;
        Geometry a;
        bool inside;
    } cases[] = {
        {"no points", Geometry(), true},
        {"line in ring", MakeGeometry(GeometryLine, {{{1, 1}, {2, 9}}}), true},
        {"line over hole", MakeGeometry(GeometryLine, {{{1, 5}, {9, 5}}}), true},
        {"vertex in hole", MakeGeometry(GeometryLine, {{{1, 5}, {5, 5}}}), false},
        {"vertex on area vertex", MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}}}), false},
        {"point outside", MakeGeometry(GeometryPoint, {{{20, 20}}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a.IsInside(holed), c.inside) << c.name;

    // Against a line it is Intersects.
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}}});
    EXPECT_TRUE(MakeGeometry(GeometryLine, {{{0, 2}, {2, 0}}}).IsInside(line));
    EXPECT_FALSE(Geometry().IsInside(line));
}

TEST(GeometryRelations, IntersectSegment)
{
    Geometry square = Square(0, 0, 10);
    Geometry g = MakeGeometry(GeometryLine, {{{99, 99}}});
    g.box = {1, 1, 2, 2};
    ASSERT_TRUE(g.IntersectSegment(Point{-5, 5}, Point{15, 5}, square));
    EXPECT_EQ(g.type, GeometryPoint);
    EXPECT_EQ(g.box.maxX, 0);
    ASSERT_EQ(g.parts.GetCount(), 1);
    ASSERT_EQ(g.parts[0].GetCount(), 2);
    EXPECT_DOUBLE_EQ(g.parts[0][0].x, 0);
    EXPECT_DOUBLE_EQ(g.parts[0][0].z, 0.25);
    EXPECT_DOUBLE_EQ(g.parts[0][1].x, 10);
    EXPECT_DOUBLE_EQ(g.parts[0][1].z, 0.75);

    // Reversed direction: ordered from the new start.
    ASSERT_TRUE(g.IntersectSegment(Point{15, 5}, Point{-5, 5}, square));
    EXPECT_DOUBLE_EQ(g.parts[0][0].x, 10);

    // Through a corner: reported once, by the edge that starts there.
    ASSERT_TRUE(g.IntersectSegment(Point{-1, -1}, Point{5, 5}, square));
    ASSERT_EQ(g.parts[0].GetCount(), 1);
    EXPECT_DOUBLE_EQ(g.parts[0][0].x, 0);

    // Ending exactly on the boundary reports nothing there.
    ASSERT_TRUE(g.IntersectSegment(Point{5, 5}, Point{10, 5}, square));
    EXPECT_EQ(g.parts[0].GetCount(), 0);

    EXPECT_TRUE(g.IntersectSegment(Point{20, 20}, Point{30, 30}, square));
    EXPECT_EQ(g.parts[0].GetCount(), 0);
    EXPECT_FALSE(g.IntersectSegment(Point{0, 0}, Point{1, 1}, MakeGeometry(GeometryLine, {{{0, 1}, {1, 0}}})));

    // The area may be this geometry itself.
    Geometry self = Square(0, 0, 10);
    ASSERT_TRUE(self.IntersectSegment(Point{-5, 5}, Point{15, 5}, self));
    EXPECT_EQ(self.parts[0].GetCount(), 2);

    // A hole adds its crossings in order along the segment.
    Geometry holed;
    ASSERT_TRUE(holed.IntersectSegment(Point{-5, 5}, Point{15, 5}, SquareWithHole()));
    ASSERT_EQ(holed.parts[0].GetCount(), 4);
    double xs[] = {0, 3, 7, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(holed.parts[0][i].x, xs[i]);
}

TEST(GeometryRelations, IntersectLines)
{
    Point out{0, 0, 7};
    ASSERT_TRUE(IntersectLines(Point{0, 0}, Point{1, 1}, Point{0, 4}, Point{1, 3}, out));
    EXPECT_DOUBLE_EQ(out.x, 2);
    EXPECT_DOUBLE_EQ(out.y, 2);
    EXPECT_EQ(out.z, 7);
    // Beyond both segments.
    ASSERT_TRUE(IntersectLines(Point{0, 0}, Point{1, 0}, Point{5, 1}, Point{5, 2}, out));
    EXPECT_DOUBLE_EQ(out.x, 5);
    EXPECT_DOUBLE_EQ(out.y, 0);
    EXPECT_FALSE(IntersectLines(Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}, out));
    EXPECT_FALSE(IntersectLines(Point{0, 0}, Point{1, 1}, Point{1, 1}, Point{2, 0}, out));
    EXPECT_FALSE(IntersectLines(Point{0, 0}, Point{0, 0}, Point{1, 1}, Point{2, 0}, out));
}

TEST(GeometryRelations, ValidateCleansAndOrients)
{
    Geometry g = MakeGeometry(GeometryArea, {{{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 0}}});
    EXPECT_EQ(g.Validate(), 3);
    ASSERT_EQ(g.parts[0].GetCount(), 3);
    EXPECT_EQ(g.parts[0][0].x, 0);
    EXPECT_EQ(g.parts[0][1].x, 1);
    EXPECT_EQ(g.parts[0][1].y, 1);
    EXPECT_GT(g.GetArea(false), 0);
    EXPECT_EQ(g.Validate(), 0);

    Geometry collapsed = MakeGeometry(GeometryArea, {{{0, 0}, {1, 0}, {0, 0}}});
    collapsed.box = {1, 2, 3, 4};
    EXPECT_GT(collapsed.Validate(), 0);
    EXPECT_EQ(collapsed.type, GeometryNone);
    EXPECT_EQ(collapsed.parts.GetCount(), 0);
    EXPECT_EQ(collapsed.box.maxY, 0);

    // Outer rings clockwise and holes counter-clockwise, whatever they were.
    Geometry holed = MakeGeometry(GeometryArea, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                                                 {{3, 3}, {3, 7}, {7, 7}, {7, 3}},
                                                 {{20, 0}, {20, 1}, {21, 1}, {21, 0}}});
    EXPECT_EQ(holed.Validate(), 2);
    EXPECT_GT(holed.parts[0].GetSignedArea(false), 0);
    EXPECT_LT(holed.parts[1].GetSignedArea(false), 0);
    EXPECT_GT(holed.parts[2].GetSignedArea(false), 0);
    EXPECT_DOUBLE_EQ(holed.GetArea(false), 100 - 16 + 1);
    EXPECT_EQ(holed.parts[1][0].x, 3); // first point kept in place

    // Short parts go; the rest move down.
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}}, {{1, 1}, {1, 1}}, {{2, 2}, {3, 3}}});
    EXPECT_GT(line.Validate(), 0);
    ASSERT_EQ(line.parts.GetCount(), 1);
    EXPECT_EQ(line.parts[0][0].x, 2);

    // Point geometries keep every part, repeated points are still collapsed.
    Geometry points = MakeGeometry(GeometryPoint, {{{1, 1}, {1, 1}}, {}});
    EXPECT_EQ(points.Validate(), 1);
    EXPECT_EQ(points.parts.GetCount(), 2);

    Geometry none;
    EXPECT_EQ(none.Validate(), 0);

    Geometry single = MakeGeometry(GeometryArea, {{{4, 4}}});
    EXPECT_GT(single.Validate(), 0);
    EXPECT_EQ(single.type, GeometryNone);

    Geometry nan = MakeGeometry(GeometryArea, {{{0, 0}, {kNaN, 1}, {kNaN, 1}, {1, 0}}});
    nan.Validate();
}

// Repeated points go as std::unique drops them: each point equal in x and y
// to the last one kept, whatever its z; a NaN equals nothing and -0 equals 0.
// Hand cases for the edges of a run, then random runs, each against
// std::unique over a copy, compared bit for bit.
TEST(GeometryRelations, ValidateDropsRepeatsAsUniqueDoes)
{
    std::vector<std::vector<Point>> cases = {
        {},
        {{1, 1, 0}},
        {{1, 1, 0}, {1, 1, 5}},
        {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}},
        {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {2, 2, 0}},
        {{1, 1, 0}, {2, 2, 0}, {2, 2, 1}, {2, 2, 2}},
        {{1, 1, 0}, {2, 2, 0}, {2, 2, 1}, {3, 3, 0}, {3, 3, 1}, {1, 1, 0}},
        {{0.0, 1, 0}, {-0.0, 1, 1}, {0.0, 1, 2}, {1, -0.0, 0}, {1, 0.0, 1}},
        {{kNaN, 1, 0}, {kNaN, 1, 1}, {2, kNaN, 0}, {2, kNaN, 1}, {3, 3, 0}, {3, 3, 1}},
        {{1, 2, 0}, {2, 1, 0}, {1, 2, 0}, {1, 2, 0}},
    };
    std::mt19937 rng(11);
    for (int k = 0; k < 200; ++k) {
        std::vector<Point> line;
        const int runs = int(rng() % 40);
        for (int r = 0; r < runs; ++r) {
            // A few distinct values, so that runs also meet again later.
            const Point p { double(rng() % 3), double(rng() % 3), double(r) };
            for (int n = 1 + int(rng() % 4); n > 0; --n)
                line.push_back(p);
        }
        cases.push_back(line);
    }
    // Longer runs, a long stretch without repeats first, and NaN and -0
    // among the values, so that runs start, end and span anywhere in the
    // points read four at a time.
    const double values[] = { 0.0, -0.0, 1.0, 2.0, kNaN };
    for (int k = 0; k < 200; ++k) {
        std::vector<Point> line;
        for (int n = int(rng() % 12); n > 0; --n)
            line.push_back(Point { double(line.size()), 7, 0 });
        for (int r = int(rng() % 30); r > 0; --r) {
            const Point p { values[rng() % 5], values[rng() % 5], double(r) };
            for (int n = 1 + int(rng() % 10); n > 0; --n)
                line.push_back(p);
        }
        cases.push_back(line);
    }
    auto bits = [](const Point& p) {
        return std::array<uint64_t, 3> { std::bit_cast<uint64_t>(p.x), std::bit_cast<uint64_t>(p.y),
            std::bit_cast<uint64_t>(p.z) };
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        std::vector<Point> expected = cases[c];
        expected.erase(std::unique(expected.begin(), expected.end(),
                           [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
            expected.end());
        Geometry g;
        g.Init(GeometryPoint);
        g.parts.AddEmpty()->SetCount(0);
        for (const Point& p : cases[c])
            g.AddPoint(p);
        EXPECT_EQ(g.Validate(), int(cases[c].size() - expected.size())) << c;
        ASSERT_EQ(g.parts.GetCount(), 1) << c;
        ASSERT_EQ(g.parts[0].GetCount(), int(expected.size())) << c;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(bits(g.parts[0][int(i)]), bits(expected[i])) << c << " at " << i;
    }
}

// A geometry as a file gave it keeps its repeated points; a ring closed
// twice loses one closing point, and parts too short to draw still go.
TEST(GeometryRelations, ValidateKeepingVerticesLeavesRepeats)
{
    Geometry g = MakeGeometry(GeometryArea, {{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 0}, {0, 0}}});
    EXPECT_EQ(g.ValidateKeepingVertices(), 2); // the closing point, the turn
    ASSERT_EQ(g.parts[0].GetCount(), 5);
    EXPECT_EQ(g.parts[0][0].x, 0);
    EXPECT_GT(g.GetArea(false), 0);
    EXPECT_EQ(g.ValidateKeepingVertices(), 0);

    Geometry collapsed = MakeGeometry(GeometryArea, {{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}}});
    EXPECT_GT(collapsed.ValidateKeepingVertices(), 0);
    EXPECT_EQ(collapsed.type, GeometryNone);

    Geometry line = MakeGeometry(GeometryLine, {{{1, 1}, {1, 1}}, {{2, 2}, {2, 2}, {3, 3}}});
    EXPECT_EQ(line.ValidateKeepingVertices(), 1);
    ASSERT_EQ(line.parts.GetCount(), 1);
    EXPECT_EQ(line.parts[0].GetCount(), 3);

    Geometry points = MakeGeometry(GeometryPoint, {{{1, 1}, {1, 1}}});
    EXPECT_EQ(points.ValidateKeepingVertices(), 0);
    EXPECT_EQ(points.GetPointCount(), 2);
}

TEST(GeometryRelations, Generalize)
{
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}, {1, 0.1}, {2, 0}}});
    EXPECT_FALSE(line.Generalize(0));
    EXPECT_EQ(line.GetPointCount(), 3);
    EXPECT_TRUE(line.Generalize(0.5));
    EXPECT_EQ(line.GetPointCount(), 2);

    Geometry triangle = MakeGeometry(GeometryArea, {{{0, 0}, {1, 0.1}, {2, 0}}});
    EXPECT_TRUE(triangle.Generalize(0.5));
    EXPECT_EQ(triangle.GetPointCount(), 3);

    // Repeated passes thin a gently bending line down to its ends; the first
    // and last points always stay.
    Geometry wiggle;
    wiggle.Init(GeometryLine);
    for (int i = 0; i <= 20; ++i)
        wiggle.AddPoint(Point{double(i), (i % 2) * 0.01});
    EXPECT_TRUE(wiggle.Generalize(0.1));
    EXPECT_EQ(wiggle.GetPointCount(), 2);
    EXPECT_EQ(wiggle.parts[0][1].x, 20);

    // A ring never drops below three points.
    Geometry ring = MakeGeometry(GeometryArea, {{{0, 0}, {0, 1}, {0, 2}, {0.01, 3}, {0, 4}}});
    EXPECT_TRUE(ring.Generalize(1));
    EXPECT_EQ(ring.GetPointCount(), 3);

    // Points closer than the tolerance to the kept predecessor go.
    Geometry points = MakeGeometry(GeometryPoint, {{{0, 0}, {0.5, 0}, {0.9, 0}, {1.5, 0}}});
    EXPECT_TRUE(points.Generalize(1));
    ASSERT_EQ(points.GetPointCount(), 2);
    EXPECT_EQ(points.GetPoint(1).x, 1.5);

    // Repeated neighbours are skipped, never divided by.
    Geometry spike = MakeGeometry(GeometryLine, {{{0, 0}, {1, 0}, {0, 0}, {1, 0}}});
    EXPECT_TRUE(spike.Generalize(0.5));
    Geometry nan = MakeGeometry(GeometryLine, {{{0, 0}, {kNaN, 0}, {2, 0}, {kInf, 1}, {3, 3}}});
    EXPECT_TRUE(nan.Generalize(0.5));
    EXPECT_TRUE(Geometry().Generalize(1));
}

TEST(GeometryRelations, ReverseOnlyLines)
{
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}, {1, 0}, {2, 5}}, {{7, 7}, {8, 8}}});
    EXPECT_TRUE(line.Reverse());
    EXPECT_EQ(line.parts[0][0].x, 2);
    EXPECT_EQ(line.parts[0][2].x, 0);
    EXPECT_EQ(line.parts[1][0].x, 8);

    Geometry area = Square(0, 0, 1);
    EXPECT_FALSE(area.Reverse());
    EXPECT_EQ(area.parts[0][1].y, 1);
}

TEST(GeometryRelations, Builders)
{
    Geometry g = MakeGeometry(GeometryLine, {{{5, 5}}, {{6, 6}}});
    ASSERT_TRUE(g.MakeRectangle(1, 2, 4, 3, 0.5));
    EXPECT_EQ(g.type, GeometryArea);
    ASSERT_EQ(g.parts.GetCount(), 1);
    Point expected[] = {{1, 2}, {1.5, 5}, {5.5, 5}, {5, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(g.parts[0][i].x, expected[i].x);
        EXPECT_EQ(g.parts[0][i].y, expected[i].y);
    }
    EXPECT_DOUBLE_EQ(g.GetArea(false), 12);

    ASSERT_TRUE(g.MakeEllipse(10, 20, 4, 2, 0, 360));
    ASSERT_EQ(g.GetPointCount(), 65);
    EXPECT_DOUBLE_EQ(g.parts[0][0].x, 10);
    EXPECT_DOUBLE_EQ(g.parts[0][0].y, 22); // north first
    EXPECT_NEAR(g.parts[0][16].x, 14, 1e-12); // then clockwise: east
    EXPECT_NEAR(g.parts[0][16].y, 20, 1e-12);
    EXPECT_EQ(g.Validate(), 1); // the repeated first point
    EXPECT_EQ(g.GetPointCount(), 64);
    EXPECT_NEAR(g.GetArea(false), std::numbers::pi * 8, 0.1);

    ASSERT_TRUE(g.MakeEllipse(0, 0, 1, 1, 90, 90));
    ASSERT_EQ(g.GetPointCount(), 66);
    EXPECT_EQ(g.parts[0][0].x, 0); // centre
    EXPECT_EQ(g.parts[0][0].y, 0);
    EXPECT_NEAR(g.parts[0][1].x, 1, 1e-12);
    EXPECT_NEAR(g.parts[0][65].y, -1, 1e-12);
    EXPECT_EQ(g.Validate(), 0);
    EXPECT_NEAR(g.GetArea(false), std::numbers::pi / 4, 0.01);
}

} // namespace

namespace {

// Many points against a large area take a faster path; it must give exactly
// the per-point answers, on vertices and edges included.
TEST(GeometryRelations, ManyPointsAgreeWithPointByPoint)
{
    Geometry area;
    area.Init(GeometryArea);
    for (int ring = 0; ring < 2; ++ring) {
        if (ring == 1)
            area.parts.AddEmpty()->SetCount(0);
        // The hole comes first, so its answers are kept apart from the
        // outer ring's that follow.
        double r = ring == 1 ? 100 : 40;
        int n = ring == 1 ? 3000 : 500;
        for (int i = 0; i < n; ++i) {
            double a = (ring == 1 ? -1 : 1) * 2 * std::numbers::pi * i / n;
            double rr = r + ((i * 7919) % 13) - 6; // jagged, on whole units
            area.AddPoint(Point{std::round(rr * std::cos(a)), std::round(rr * std::sin(a))});
        }
    }
    area.Validate();

    Geometry inside, outside;
    inside.Init(GeometryPoint);
    outside.Init(GeometryPoint);
    auto sort = [&](const Point& p) {
        (area.CountContainingRings(p) % 2 ? inside : outside).AddPoint(p);
    };
    for (int x = -110; x <= 110; x += 3)
        for (int y = -110; y <= 110; y += 2)
            sort(Point{x + 0.5 * (y % 4 == 0), double(y)});
    for (const GeometryPart& ring : area.parts) {
        for (int i = 0; i < ring.GetCount(); i += 7) {
            const Point& a = ring[i];
            const Point& b = ring[(i + 1) % ring.GetCount()];
            sort(a);
            sort(Point{(a.x + b.x) / 2, (a.y + b.y) / 2});
        }
    }
    ASSERT_GT(inside.GetPointCount(), 1000);
    ASSERT_GT(outside.GetPointCount(), 1000);
    EXPECT_TRUE(inside.IsInside(area));
    EXPECT_FALSE(outside.Intersects(area));
    EXPECT_FALSE(area.Intersects(outside));

    // One point of the other kind flips each answer.
    Point in = inside.GetPoint(inside.GetPointCount() / 2);
    Point out = outside.GetPoint(outside.GetPointCount() / 2);
    inside.AddPoint(out);
    outside.AddPoint(in);
    EXPECT_FALSE(inside.IsInside(area));
    EXPECT_TRUE(outside.Intersects(area));
}

} // namespace

namespace {

// Every operation over degenerate shapes: defined answers, no crash, no hang.
TEST(GeometryRelations, DegenerateShapesEverywhere)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Geometry> shapes = {
        Geometry(),
        MakeGeometry(GeometryArea, {}),
        MakeGeometry(GeometryArea, {{}}),
        MakeGeometry(GeometryArea, {{{1, 1}}}),
        MakeGeometry(GeometryArea, {{{1, 1}, {1, 1}, {1, 1}}}),
        MakeGeometry(GeometryLine, {{{2, 2}, {2, 2}}, {}}),
        MakeGeometry(GeometryPoint, {{}, {{3, 3}}}),
        MakeGeometry(GeometryArea, {{{nan, 0}, {0, nan}, {nan, nan}}}),
        MakeGeometry(GeometryLine, {{{inf, 0}, {0, -inf}, {inf, inf}}}),
        MakeGeometry(GeometryArea, {{{0, 0}, {0, 1e-310}, {1e-310, 1e-310}, {1e-310, 0}}}),
        MakeGeometry(GeometryArea, {{{-1e308, -1e308}, {-1e308, 1e308}, {1e308, 1e308}}}),
    };
    // A large area so the many-point paths run on bad input too.
    Geometry big;
    big.Init(GeometryArea);
    for (int i = 0; i < 400; ++i)
        big.AddPoint(Point{i % 2 ? nan : double(i), double(i % 7)});
    shapes.push_back(big);
    Geometry flat;
    flat.Init(GeometryArea);
    for (int i = 0; i < 400; ++i)
        flat.AddPoint(Point{double(i), i % 2 ? 0.0 : 1e-320});
    shapes.push_back(flat);

    Point probe{1, 1};
    for (size_t i = 0; i < shapes.size(); ++i) {
        for (const Geometry& other : shapes) {
            (void)shapes[i].Intersects(other);
            (void)shapes[i].IsInside(other);
            (void)shapes[i].IsNear(other, 1);
            Geometry crossings;
            (void)crossings.IntersectSegment(Point{-5, -5}, Point{5, 5}, other);
        }
        Geometry g(shapes[i]);
        (void)g.IsPointNear(probe, 2);
        (void)g.CountContainingRings(probe);
        (void)g.GetArea(true);
        (void)g.GetSlope(true, false);
        g.UpdateBox();
        g.UpdateLabelPoint();
        String text;
        if (g.ToText(text)) {
            Geometry back;
            (void)back.FromText(text.GetText());
        }
        Geometry h(g);
        (void)h.Generalize(0.5);
        (void)h.Reverse();
        (void)g.Validate();
        EXPECT_GE(g.Validate(), 0) << i;
    }
}

} // namespace
