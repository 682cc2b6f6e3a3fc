#include "tools/AreaDivision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

GeometryPart Ring(std::initializer_list<Point> points)
{
    GeometryPart ring;
    for (const Point& p : points)
        ring.Add(p);
    return ring;
}

double PartArea(const Geometry& g)
{
    return std::fabs(DivisionRingArea(g.parts[0]));
}

Array<double> Targets(int method, const char* text, double total, DivisionTargetResult expect = DivisionTargetsOk)
{
    Array<double> targets;
    EXPECT_EQ(BuildDivisionTargets(method, text, 1, total, targets), expect) << method << " '" << text << "'";
    return targets;
}

// Clockwise 100 m square.
const GeometryPart kSquare = Ring({{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}});

TEST(AreaDivision, SquareInFourStripsFromTheNearSide)
{
    ASSERT_NEAR(DivisionRingArea(kSquare), 10000, 1e-9);
    Array<double> targets = Targets(DivideGivenNumber, "4", 10000);
    ASSERT_EQ(targets.GetCount(), 4);
    Array<Geometry> parts;
    DivisionOutcome outcome;
    ASSERT_TRUE(DivideRing(kSquare, Point{-20, 30, 0}, Point{130, 30, 0}, targets, parts, outcome));
    ASSERT_EQ(parts.GetCount(), 4);
    EXPECT_FALSE(outcome.concave);
    for (int i = 0; i < 4; ++i) {
        Geometry g = parts[i];
        EXPECT_NEAR(PartArea(g), 2500, 1e-6) << i;
        g.UpdateBox();
        // 25 m strips, the first along the lower side.
        EXPECT_NEAR(g.box.minY, 25.0 * i, 1e-9) << i;
        EXPECT_NEAR(g.box.maxY, 25.0 * (i + 1), 1e-9) << i;
        EXPECT_NEAR(g.box.maxX - g.box.minX, 100, 1e-9) << i;
    }
    const GeometryPart& first = parts[0].parts[0];
    EXPECT_EQ(first[0].x, first[first.GetCount() - 1].x);
    EXPECT_EQ(first[0].y, first[first.GetCount() - 1].y);
}

TEST(AreaDivision, TriangleInThreeEqualParts)
{
    // The chords change length, so the cuts come from the quadratic.
    GeometryPart triangle = Ring({{0, 0, 0}, {50, 80, 0}, {100, 0, 0}});
    const double total = DivisionRingArea(triangle);
    ASSERT_NEAR(total, 4000, 1e-9);
    Array<double> targets = Targets(DivideGivenNumber, "3", total);
    for (const Point& a : {Point{-10, 10, 0}, Point{-10, 70, 0}}) {
        Array<Geometry> parts;
        DivisionOutcome outcome;
        ASSERT_TRUE(DivideRing(triangle, a, Point{a.x + 200, a.y, 0}, targets, parts, outcome));
        ASSERT_EQ(parts.GetCount(), 3);
        double sum = 0;
        for (const Geometry& g : parts) {
            EXPECT_NEAR(PartArea(g), total / 3, 1e-6 * total);
            sum += PartArea(g);
        }
        EXPECT_NEAR(sum, total, 1e-6 * total);
    }
}

TEST(AreaDivision, RatiosAndTurnedLinesCoverTheRing)
{
    // 50,000 m², a pentagon drawn the other way round, cut along a slanted line.
    GeometryPart ring = Ring({{0, 0, 0}, {250, 0, 0}, {250, 150, 0}, {125, 250, 0}, {0, 150, 0}});
    const double total = std::fabs(DivisionRingArea(ring));
    ASSERT_NEAR(total, 50000, 1e-9);
    Array<double> targets = Targets(DivideByRatios, "1 3 1", total);
    ASSERT_EQ(targets.GetCount(), 3);
    EXPECT_DOUBLE_EQ(targets[0], 10000);
    EXPECT_DOUBLE_EQ(targets[1], 30000);
    EXPECT_DOUBLE_EQ(targets[2], 10000);
    for (double angle : {0.0, 17.0, 45.0, 90.0, 133.0}) {
        const double t = angle * M_PI / 180;
        Array<Geometry> parts;
        DivisionOutcome outcome;
        ASSERT_TRUE(DivideRing(ring, Point{100, 100, 0}, Point{100 + 50 * std::cos(t), 100 + 50 * std::sin(t), 0},
            targets, parts, outcome));
        ASSERT_EQ(parts.GetCount(), 3) << angle;
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(PartArea(parts[i]), targets[i], 1e-6 * total) << angle << " part " << i;
            sum += PartArea(parts[i]);
        }
        EXPECT_NEAR(sum, total, 1e-6 * total) << angle;
    }
}

TEST(AreaDivision, TargetTexts)
{
    struct Case {
        int method;
        const char* text;
        DivisionTargetResult result;
        int count;
    } cases[] = {
        {DivideGivenNumber, "1", DivisionTargetsOk, 2},
        {DivideGivenNumber, "", DivisionTargetsOk, 2},
        {DivideGivenNumber, "-7", DivisionTargetsOk, 2},
        {DivideGivenNumber, "100", DivisionTargetsOk, 100},
        {DivideGivenNumber, "101", DivisionTooMany, 0},
        {DivideGivenNumber, "99999999999999999999", DivisionTooMany, 0},
        {DivideSameSize, "20000", DivisionTargetsOk, 3},
        {DivideSameSize, "60000", DivisionNoArea, 0},
        {DivideSameSize, "0", DivisionTooMany, 0},
        {DivideSameSize, "-1", DivisionTooMany, 0},
        {DivideSameSize, "1e-9", DivisionTooMany, 0},
        {DivideSameSize, "1e12", DivisionNoArea, 0},
        {DivideSameSize, "nan", DivisionTooMany, 0},
        {DivideGivenAreas, "2 x 3", DivisionNoArea, 0},
        {DivideGivenAreas, "-1", DivisionNoArea, 0},
        {DivideGivenAreas, "1e400 5", DivisionNoArea, 0},
        {DivideGivenAreas, "10000 20000 5", DivisionTargetsOk, 3},
        {DivideGivenAreas, "10000 0 5", DivisionNoArea, 0},
        {DivideByRatios, "1 3 1", DivisionTargetsOk, 3},
        {DivideByRatios, "", DivisionNoArea, 0},
    };
    for (const Case& c : cases) {
        Array<double> targets = Targets(c.method, c.text, 50000, c.result);
        EXPECT_EQ(targets.GetCount(), c.count) << c.method << " '" << c.text << "'";
        for (double t : targets)
            EXPECT_TRUE(std::isfinite(t) && t > 0);
    }
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "1 ";
    Targets(DivideByRatios, many.c_str(), 50000, DivisionTooMany);
    Targets(DivideGivenAreas, std::string(10240, '7').c_str(), 50000, DivisionNoArea);
    Array<double> none;
    EXPECT_EQ(BuildDivisionTargets(7, "1", 1, 100, none), DivisionNoArea);
    EXPECT_EQ(BuildDivisionTargets(0, nullptr, 1, 100, none), DivisionNoArea);
    // Hectares: the texts are in the unit, the targets in square metres.
    Array<double> ha;
    ASSERT_EQ(BuildDivisionTargets(DivideGivenAreas, "1 3", 10000, 50000, ha), DivisionTargetsOk);
    EXPECT_DOUBLE_EQ(ha[1], 30000);
}

TEST(AreaDivision, BadRingsAndLinesEndQuietly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Array<double> targets = Targets(DivideGivenNumber, "2", 10000);
    struct Case {
        GeometryPart ring;
        Point a, b;
    } cases[] = {
        {kSquare, {10, 10, 0}, {10, 10, 0}},
        {Ring({{0, 0, 0}, {1, 1, 0}}), {0, 0, 0}, {1, 0, 0}},
        {Ring({{0, 0, 0}, {nan, 1, 0}, {1, 0, 0}}), {0, 0, 0}, {1, 0, 0}},
        {kSquare, {nan, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        Array<Geometry> parts;
        DivisionOutcome outcome;
        EXPECT_FALSE(DivideRing(c.ring, c.a, c.b, targets, parts, outcome));
        EXPECT_EQ(parts.GetCount(), 0);
    }
    // Zero area, repeated points, a self-crossing bow tie and a concave
    // ring: parts or none, never a NaN, always an end.
    const GeometryPart odd[] = {
        Ring({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}),
        Ring({{0, 0, 0}, {0, 0, 0}, {0, 10, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}}),
        Ring({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}),
        Ring({{0, 0, 0}, {0, 100, 0}, {50, 20, 0}, {100, 100, 0}, {100, 0, 0}}),
        Ring({{0, 0, 0}, {0, 1e300, 0}, {1e300, 1e300, 0}, {1e300, 0, 0}}),
    };
    for (const GeometryPart& ring : odd) {
        Array<Geometry> parts;
        DivisionOutcome outcome;
        Array<double> t = Targets(DivideGivenNumber, "3", 1000);
        DivideRing(ring, Point{-5, 1, 0}, Point{50, 1, 0}, t, parts, outcome);
        EXPECT_LE(parts.GetCount(), 3);
        for (const Geometry& g : parts)
            for (const Point& p : g.parts[0])
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST(AreaDivision, ConcaveVertexIsFlagged)
{
    // The left side turns back towards the start line at (20, 40): that
    // vertex is passed without a crossing on the right side.
    GeometryPart u = Ring({{0, 0, 0}, {10, 60, 0}, {20, 40, 0}, {30, 100, 0}, {100, 100, 0}, {100, 0, 0}});
    Array<double> targets = Targets(DivideGivenNumber, "2", std::fabs(DivisionRingArea(u)));
    Array<Geometry> parts;
    DivisionOutcome outcome;
    ASSERT_TRUE(DivideRing(u, Point{-10, -5, 0}, Point{110, -5, 0}, targets, parts, outcome));
    EXPECT_TRUE(outcome.concave);
    EXPECT_GE(parts.GetCount(), 1);
}

} // namespace
