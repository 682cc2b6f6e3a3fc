#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "features/Geometry.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Geometry, PointsAcrossPartsAndIndexErrors)
{
    Geometry g = MakeGeometry(GeometryLine, {{{0, 0}, {1, 1}}, {{5, 5, 2}, {6, 6}, {7, 7}}});
    EXPECT_EQ(g.GetPointCount(), 5);
    EXPECT_EQ(g.GetPoint(2).x, 5);
    EXPECT_EQ(g.GetPoint(2).z, 2);
    EXPECT_EQ(g.GetPoint(4).x, 7);
    for (int bad : {-1, 5, 1000}) {
        Point p = g.GetPoint(bad);
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
        EXPECT_EQ(p.z, 0);
    }

    EXPECT_FALSE(g.RemovePoint(2, 0));
    EXPECT_FALSE(g.RemovePoint(-1, 0));
    EXPECT_FALSE(g.RemovePoint(1, 3));
    EXPECT_FALSE(g.RemovePoint(1, -1));
    EXPECT_TRUE(g.RemovePoint(1, 0));
    EXPECT_EQ(g.GetPoint(2).x, 6);
    EXPECT_EQ(g.GetPointCount(), 4);

    Point prev, last;
    ASSERT_TRUE(g.GetLastSegment(prev, last));
    EXPECT_EQ(prev.x, 6);
    EXPECT_EQ(last.x, 7);
}

TEST(Geometry, LastSegmentNeedsTwoPointsInTheLastPart)
{
    Point prev{9, 9, 9}, last{9, 9, 9};
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}, {1, 1}}, {{5, 5}}});
    EXPECT_FALSE(line.GetLastSegment(prev, last));
    EXPECT_EQ(prev.x, 0);
    EXPECT_EQ(last.y, 0);

    Geometry points = MakeGeometry(GeometryPoint, {{{0, 0}, {1, 1}}});
    EXPECT_FALSE(points.GetLastSegment(prev, last));
    Geometry empty;
    EXPECT_FALSE(empty.GetLastSegment(prev, last));
}

TEST(Geometry, AddPointStartsAPartAndIsEmptyLooksAtTheFirstPart)
{
    Geometry g;
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_TRUE(g.AddPoint(Point{1, 2, 3}));
    EXPECT_EQ(g.parts.GetCount(), 1);
    EXPECT_FALSE(g.IsEmpty());

    Geometry firstEmpty = MakeGeometry(GeometryPoint, {{}, {{1, 1}}});
    EXPECT_TRUE(firstEmpty.IsEmpty());

    // Init keeps the part storage but none of the old points leak back.
    g.Init(GeometryLine);
    EXPECT_TRUE(g.IsEmpty());
    EXPECT_EQ(g.parts.GetCount(), 0);
    g.AddPoint(Point{7, 8});
    EXPECT_EQ(g.GetPointCount(), 1);
    EXPECT_EQ(g.GetPoint(0).x, 7);
}

TEST(Geometry, CopiesAreDeep)
{
    Geometry a = Square(0, 0, 1);
    a.UpdateBox();
    a.UpdateLabelPoint();
    Geometry b(a);
    Geometry c;
    c.CopyFrom(a);
    a.parts[0][0].x = 99;
    a.AddPoint(Point{5, 5});
    for (const Geometry* g : {&b, &c}) {
        EXPECT_EQ(g->type, GeometryArea);
        EXPECT_EQ(g->GetPointCount(), 4);
        EXPECT_EQ(g->parts[0][0].x, 0);
        EXPECT_EQ(g->box.maxX, 1);
        EXPECT_DOUBLE_EQ(g->labelPoint.x, 0.5);
    }
}

TEST(Geometry, Measures)
{
    Geometry cw = Square(0, 0, 1);
    Geometry ccw = MakeGeometry(GeometryArea, {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}});
    Geometry at60 = Square(0, 60, 1);

    EXPECT_DOUBLE_EQ(cw.GetArea(false), 1.0);
    EXPECT_DOUBLE_EQ(ccw.GetArea(false), -1.0);
    EXPECT_DOUBLE_EQ(cw.GetArea(true), 12392028853.860102);
    // The cosine of the first point's latitude scales the area.
    EXPECT_NEAR(at60.GetArea(true), 12392028853.860102 / 2, 1e-3);
    EXPECT_DOUBLE_EQ(cw.GetPerimeter(false), 4.0);
    EXPECT_DOUBLE_EQ(cw.GetLength(false), 3.0);

    // Holes oriented the other way subtract.
    Geometry withHole = MakeGeometry(
        GeometryArea, {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{2, 2}, {4, 2}, {4, 4}, {2, 4}}});
    EXPECT_DOUBLE_EQ(withHole.GetArea(false), 96.0);

    // Lon/lat length: each segment takes the cosine of its second point.
    Geometry meridian = MakeGeometry(GeometryLine, {{{19, 47}, {20, 47}, {20, 48}}});
    double expected = 111319.49 * std::cos(47 * 0.017453292519943295) + 111319.49;
    EXPECT_NEAR(meridian.GetLength(true), expected, 1e-6);
    // The closing segment of the perimeter uses the first point's latitude.
    EXPECT_NEAR(meridian.GetPerimeter(true),
                expected + std::hypot(111319.49, 111319.49 * std::cos(47 * 0.017453292519943295)),
                1e-6);

    // Short parts measure nothing.
    Geometry tiny = MakeGeometry(GeometryArea, {{{0, 0}, {1, 1}}, {{3, 3}}, {}});
    EXPECT_EQ(tiny.GetArea(false), 0.0);
    EXPECT_DOUBLE_EQ(tiny.GetPerimeter(false), 2 * std::sqrt(2.0));
    EXPECT_EQ(tiny.parts[1].GetLength(false), 0.0);
}

TEST(Geometry, Slope)
{
    struct Case {
        const char* name;
        Geometry g;
        bool degrees;
        double expected;
    };
    Case cases[] = {
        {"percent", MakeGeometry(GeometryLine, {{{0, 0, 0}, {100, 0, 10}}}), false, 10.0},
        {"degrees", MakeGeometry(GeometryLine, {{{0, 0, 0}, {100, 0, 10}}}), true,
         std::atan(0.1) / 0.017453292519943295},
        {"flat part halves",
         MakeGeometry(GeometryLine, {{{0, 0, 0}, {100, 0, 10}}, {{0, 0, 5}, {50, 0, 5}}}), false,
         5.0},
        // 10 % over 100 m and 20 % over 50 m, weighted by length.
        {"weighted", MakeGeometry(GeometryLine, {{{0, 0, 0}, {100, 0, 10}, {150, 0, 0}}}), false,
         (10.0 * 100 + 20.0 * 50) / 150},
        {"repeated points skipped",
         MakeGeometry(GeometryLine, {{{0, 0, 0}, {0, 0, 50}, {100, 0, 60}}}), false, 10.0},
        {"only zero-length pairs", MakeGeometry(GeometryLine, {{{1, 1, 0}, {1, 1, 5}, {1, 1, 9}}}),
         false, 0.0},
        {"area lowest to highest",
         MakeGeometry(GeometryArea, {{{0, 0, 3}, {0, 10, 5}, {40, 0, 7}, {40, 10, 4}}}), false,
         10.0},
        {"area without run", MakeGeometry(GeometryArea, {{{0, 0, 3}, {0, 0, 5}}, {}}), false, 0.0},
        {"point", MakeGeometry(GeometryPoint, {{{0, 0, 0}, {100, 0, 10}}}), false, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.g.GetSlope(false, c.degrees), c.expected, 1e-9) << c.name;
}

TEST(Geometry, BoxAndMerge)
{
    Geometry g = MakeGeometry(GeometryLine, {{{3, -1}, {5, 4}}, {{-2, 7}}});
    const BoundingBox& box = g.UpdateBox();
    EXPECT_EQ(box.minX, -2);
    EXPECT_EQ(box.minY, -1);
    EXPECT_EQ(box.maxX, 5);
    EXPECT_EQ(box.maxY, 7);

    // Nothing to measure: the box stays as it was.
    Geometry empty;
    empty.box = {1, 2, 3, 4};
    empty.UpdateBox();
    EXPECT_EQ(empty.box.maxY, 4);

    BoundingBox a{0, 0, 1, 1};
    a.Merge(BoundingBox{-1, 0.5, 0.5, 3}, true);
    EXPECT_EQ(a.minX, -1);
    EXPECT_EQ(a.minY, 0);
    EXPECT_EQ(a.maxX, 1);
    EXPECT_EQ(a.maxY, 3);
    a.Merge(BoundingBox{5, 6, 7, 8}, false);
    EXPECT_EQ(a.minX, 5);
    EXPECT_EQ(a.maxY, 8);
}

TEST(Geometry, LabelPointOfPointsAndLines)
{
    struct Case {
        Geometry g;
        Point expected;
    };
    Case cases[] = {
        {MakeGeometry(GeometryPoint, {{{4, 5, 6}, {7, 8}}}), {4, 5, 6}},
        {MakeGeometry(GeometryLine, {{{0, 0, 2}, {2, 2, 4}}}), {1, 1, 3}},
        {MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}, {9, 9}}}), {1, 1, 0}},
        {MakeGeometry(GeometryLine, {{{0, 0}, {2, 2}, {4, 0}, {9, 9}}}), {3, 1, 0}},
        {MakeGeometry(GeometryLine, {{{5, 5}}}), {0, 0, 0}},
        {MakeGeometry(GeometryNone, {{{5, 5}}}), {0, 0, 0}},
    };
    for (Case& c : cases) {
        c.g.labelPoint = Point{-7, -7, -7};
        c.g.UpdateLabelPoint();
        EXPECT_EQ(c.g.labelPoint.x, c.expected.x);
        EXPECT_EQ(c.g.labelPoint.y, c.expected.y);
        EXPECT_EQ(c.g.labelPoint.z, c.expected.z);
    }
}

TEST(Geometry, AreaLabelPointLiesInside)
{
    const char* name[] = {"L shape", "U shape", "square with hole at centroid",
                          "vertex at centroid height", "zero-area ring"};
    Geometry shapes[] = {
        // The centroid of this L lies outside it.
        MakeGeometry(GeometryArea, {{{0, 0}, {0, 10}, {1, 10}, {1, 1}, {10, 1}, {10, 0}}}),
        MakeGeometry(GeometryArea,
                     {{{0, 0}, {0, 10}, {1, 10}, {1, 1}, {9, 1}, {9, 10}, {10, 10}, {10, 0}}}),
        MakeGeometry(GeometryArea,
                     {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {{3, 3}, {7, 3}, {7, 7}, {3, 7}}}),
        // A C opening to the right: the centroid (2.21, 2) lies in the opening
        // and its height passes exactly through the vertex (-1, 2).
        MakeGeometry(GeometryArea, {{{0, 0}, {-1, 2}, {0, 4}, {6, 4}, {6, 3}, {1.5, 3},
                                    {1.5, 1}, {6, 1}, {6, 0}}}),
        MakeGeometry(GeometryArea, {{{0, 0}, {2, 0}, {4, 0}}}),
    };
    for (int i = 0; i < 5; ++i) {
        Geometry& g = shapes[i];
        g.UpdateLabelPoint();
        EXPECT_TRUE(std::isfinite(g.labelPoint.x) && std::isfinite(g.labelPoint.y)) << name[i];
        EXPECT_EQ(g.labelPoint.z, 0) << name[i];
        if (i < 4) {
            EXPECT_EQ(g.CountContainingRings(g.labelPoint) % 2, 1) << name[i];
        }
    }
    EXPECT_DOUBLE_EQ(shapes[4].labelPoint.x, 2.0);

    Geometry shortRing = MakeGeometry(GeometryArea, {{{0, 0}, {1, 1}}});
    shortRing.labelPoint = Point{5, 5};
    EXPECT_FALSE(shortRing.ComputeAreaLabelPoint());
    EXPECT_EQ(shortRing.labelPoint.x, 5);
}

TEST(Geometry, WritesTextForm)
{
    String s;
    Geometry line = MakeGeometry(GeometryLine, {{{0, 0}, {10.5, 3}}, {{20, 0}, {20, 10, 112.25}}});
    ASSERT_TRUE(line.ToText(s));
    EXPECT_STREQ(s.GetText(), "line:[0,0 10.5,3],[20,0 20,10,112.25]");

    Geometry point = MakeGeometry(GeometryPoint, {{{1.23456789012345, -2e-7, 0}}});
    ASSERT_TRUE(point.ToText(s));
    EXPECT_STREQ(s.GetText(), "point:[1.23456789012,-2e-07]");

    Geometry area;
    area.Init(GeometryArea);
    ASSERT_TRUE(area.ToText(s));
    EXPECT_STREQ(s.GetText(), "area:");
    EXPECT_FALSE(area.FromText(s.GetText()));

    Geometry none;
    s.Set("untouched");
    EXPECT_FALSE(none.ToText(s));
    EXPECT_STREQ(s.GetText(), "untouched");
}

TEST(Geometry, ReadsTextForm)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t type;
        const char* written; // what ToText gives back after a successful read
    };
    Case cases[] = {
        {"line:[0,0 10.5,3],[20,0 20,10,112.25]", true, GeometryLine,
         "line:[0,0 10.5,3],[20,0 20,10,112.25]"},
        {" \tpoint:[1,2,0]", true, GeometryPoint, "point:[1,2]"},
        {"line: [1,2 3,4]", true, GeometryLine, "line:[1,2 3,4]"},
        {"area:[0,0 0,1 1,1] trailing words", true, GeometryArea, "area:[0,0 0,1 1,1]"},
        {"area:[0,0 0,1 1,1];[5,5]", true, GeometryArea, "area:[0,0 0,1 1,1]"},
        {"line:[ 1,2\t 3,4 ], \t[5,6]", true, GeometryLine, "line:[1,2 3,4],[5,6]"},
        {"point:[],[1,1]", true, GeometryPoint, "point:[],[1,1]"},
        {"line:[-314.15E-2,1e3]", true, GeometryLine, "line:[-3.1415,1000]"},
        {"line :[1,2 3,4]", false, GeometryLine, nullptr},
        {"line:[1 2]", false, GeometryLine, nullptr},
        {"line:[1,2 3,4", false, GeometryLine, nullptr},
        {"line:[1,2],", false, GeometryLine, nullptr},
        {"line:", false, GeometryLine, nullptr},
        {"line:1,2", false, GeometryLine, nullptr},
        {"line:[\t1,2]", false, GeometryLine, nullptr},
        {"Line:[1,2]", false, GeometryNone, nullptr},
        {"polygon:[1,2]", false, GeometryNone, nullptr},
        {"", false, GeometryNone, nullptr},
    };
    for (const Case& c : cases) {
        Geometry g;
        EXPECT_EQ(g.FromText(c.text), c.ok) << c.text;
        EXPECT_EQ(g.type, c.type) << c.text;
        if (c.ok) {
            String s;
            ASSERT_TRUE(g.ToText(s));
            EXPECT_STREQ(s.GetText(), c.written) << c.text;
        }
    }
    EXPECT_FALSE(Geometry().FromText(nullptr));
}

TEST(Geometry, FromTextReplacesWhatWasThere)
{
    Geometry g = Square(0, 0, 5);
    g.UpdateBox();
    g.UpdateLabelPoint();
    ASSERT_TRUE(g.FromText("point:[7,8]"));
    EXPECT_EQ(g.type, GeometryPoint);
    EXPECT_EQ(g.GetPointCount(), 1);
    EXPECT_EQ(g.box.maxX, 0);
    EXPECT_EQ(g.labelPoint.x, 0);

    // A failed read keeps the type and the points read so far.
    EXPECT_FALSE(g.FromText("line:[1,2 3,4],[5,6 7"));
    EXPECT_EQ(g.type, GeometryLine);
    EXPECT_EQ(g.GetPointCount(), 3);
}

TEST(Geometry, BadCoordinatesGiveDefinedAnswers)
{
    Geometry g = MakeGeometry(GeometryArea, {{{0, 0}, {kNaN, 1}, {1, 1}, {1, 0}}});
    (void)g.GetArea(false);
    (void)g.GetSlope(true, true);
    g.UpdateBox();
    g.UpdateLabelPoint();
    String s;
    EXPECT_TRUE(g.ToText(s));

    double inf = std::numeric_limits<double>::infinity();
    Geometry h = MakeGeometry(GeometryArea, {{{0, 0}, {inf, 1}, {1, -inf}, {kNaN, kNaN}}});
    h.UpdateLabelPoint();
    EXPECT_TRUE(h.ToText(s));
}

// The one-pass measures are the very doubles of the three functions, the
// sign of a zero included, so stored measures never depend on which ran.
TEST(Geometry, MeasuresInOnePassEqualTheSeparateOnes)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    std::vector<std::vector<Point>> rings = {{}, {{3, 4}}, {{0, 0}, {3, 4}}, {{0, 0}, {0, 10}, {10, 0}},
        {{5, 5}, {5, 5}, {5, 5}}, {{19.1, 47.2}, {19.3, 47.2}, {19.3, 47.25}, {19.1, 47.2}}};
    std::vector<Point> wobbly;
    for (int k = 0; k < 60; ++k)
        wobbly.push_back(Point{coordinate(rng), coordinate(rng), coordinate(rng)});
    rings.push_back(wobbly);
    // Lengths and terms of many sizes, so that adding them in another order
    // would show in the last bits.
    std::uniform_real_distribution<double> magnitude(0.0, 7.0);
    std::vector<Point> ragged;
    for (int k = 0; k < 203; ++k) {
        const double scale = std::pow(10.0, magnitude(rng));
        ragged.push_back(Point{scale * coordinate(rng), scale * coordinate(rng), 0});
    }
    rings.push_back(ragged);
    // A step past 2^53, then steps of one and three: from there on each sum
    // of two lengths rounds differently in the other order.
    std::vector<Point> steps = {{0, 0}, {9007199254740994.0, 0}};
    for (int k = 0; k < 64; ++k)
        steps.push_back(Point{steps.back().x, steps.back().y + ((k * 7) % 5 < 2 ? 3 : 1), 0});
    rings.push_back(steps);
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const bool lonLat : {false, true}) {
        for (size_t k = 0; k < rings.size(); ++k) {
            GeometryPart part;
            for (const Point& p : rings[k])
                part.Add(p);
            // Sums carried over from an earlier part, a negative zero among them.
            double length = 2.5, perimeter = 7.0, area = -0.0;
            part.AddMeasures(lonLat, length, perimeter, area);
            EXPECT_TRUE(same(length, 2.5 + part.GetLength(lonLat))) << k << " " << lonLat;
            EXPECT_TRUE(same(perimeter, 7.0 + part.GetPerimeter(lonLat))) << k << " " << lonLat;
            EXPECT_TRUE(same(area, -0.0 + part.GetSignedArea(lonLat))) << k << " " << lonLat;
        }
    }
    // Two rings side by side, of every pair of lengths: each as it is alone.
    std::vector<GeometryPart> parts(rings.size());
    for (size_t k = 0; k < rings.size(); ++k) {
        for (const Point& p : rings[k])
            parts[k].Add(p);
    }
    for (size_t a = 0; a < parts.size(); ++a) {
        for (size_t b = 0; b < parts.size(); ++b) {
            double pair[6] = {0, 0, 0, 0, 0, 0};
            GeometryPart::AddPlanarMeasuresPair(parts[a], pair, parts[b], pair + 3);
            for (int k = 0; k < 2; ++k) {
                double alone[3] = {0, 0, 0};
                parts[k == 0 ? a : b].AddMeasures(false, alone[0], alone[1], alone[2]);
                for (int m = 0; m < 3; ++m)
                    EXPECT_TRUE(same(pair[3 * k + m], alone[m])) << a << " " << b << " " << k << " " << m;
            }
        }
    }
}

} // namespace

TEST(GeometryPart, AverageOfPointsAndOfAnEmptyPart)
{
    GeometryPart part;
    Point avg { 9, 9, 9 };
    part.GetAverage(avg);
    EXPECT_EQ(avg.x, 0);
    EXPECT_EQ(avg.y, 0);
    EXPECT_EQ(avg.z, 0);

    part.Add(Point { 0, 0, 1 });
    part.Add(Point { 4, 2, 3 });
    part.Add(Point { 2, 7, 5 });
    part.GetAverage(avg);
    EXPECT_DOUBLE_EQ(avg.x, 2);
    EXPECT_DOUBLE_EQ(avg.y, 3);
    EXPECT_DOUBLE_EQ(avg.z, 3);
}
