#include "tools/AreaDivision.h"

#include <gtest/gtest.h>
#include "support/TestFiles.h"

#include <cmath>
#include <cstdio>
#include <vector>
#include <filesystem>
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
    return DivisionAreaOf(g);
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
    EXPECT_FALSE(outcome.invalid);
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
        // What the targets leave of a larger ring is one more part.
        EXPECT_LE(parts.GetCount(), 4);
        for (const Geometry& g : parts)
            for (const Point& p : g.parts[0])
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

// A held table of parcels, each divided by every method along several
// lines; shapely checks that the parts cover the parcel, never overlap, and
// have the areas their method asks for.
TEST(AreaDivision, EveryMethodCoversConvexNotchedAndHoledParcels)
{
    struct Parcel {
        const char* name;
        std::vector<std::vector<Point>> rings; // the shell first, then holes
    };
    const std::vector<Parcel> parcels = {
        {"square", {{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}}},
        {"notched", {{{0, 0, 0}, {0, 120, 0}, {40, 120, 0}, {40, 60, 0}, {58, 60, 0}, {58, 120, 0}, {100, 120, 0},
            {100, 0, 0}}}},
        {"L", {{{0, 0, 0}, {0, 150, 0}, {40, 150, 0}, {40, 40, 0}, {120, 40, 0}, {120, 0, 0}}}},
        {"U", {{{0, 0, 0}, {10, 60, 0}, {20, 40, 0}, {30, 100, 0}, {100, 100, 0}, {100, 0, 0}}}},
        {"C", {{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 70, 0}, {30, 70, 0}, {30, 30, 0}, {100, 30, 0},
            {100, 0, 0}}}},
        {"holed", {{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}, {{40, 40, 0}, {60, 40, 0}, {60, 60, 0},
            {40, 60, 0}}}},
        {"far east", {{{500000, 5200000, 0}, {500080, 5200010, 0}, {500090, 5200090, 0}, {500050, 5200060, 0},
            {500005, 5200085, 0}}}},
    };
    struct Method {
        int method;
        const char* text;
        const char* check; // the shapely side's name for it
    };
    const Method methods[] = {{DivideGivenNumber, "4", "count"}, {DivideGivenNumber, "7", "count"},
        {DivideSameSize, "1900", "size"}, {DivideGivenAreas, "1000 2500 700", "areas"},
        {DivideByRatios, "1 3 1", "ratios"}};
    const double angles[] = {0, 17, 63, 90, 141};
    std::string cases;
    int count = 0;
    for (const Parcel& parcel : parcels) {
        Geometry area;
        area.Init(GeometryArea);
        std::string shape = "POLYGON (";
        for (size_t r = 0; r < parcel.rings.size(); ++r) {
            GeometryPart* part = area.parts.AddEmpty();
            shape += r ? ", (" : "(";
            for (size_t k = 0; k <= parcel.rings[r].size(); ++k) {
                const Point& p = parcel.rings[r][k % parcel.rings[r].size()];
                if (k < parcel.rings[r].size())
                    part->Add(p);
                shape += (k ? ", " : "") + std::to_string(p.x) + " " + std::to_string(p.y);
            }
            shape += ")";
        }
        shape += ")";
        const double total = DivisionAreaOf(area);
        for (const Method& m : methods) {
            Array<double> targets;
            ASSERT_EQ(BuildDivisionTargets(m.method, m.text, 1, total, targets), DivisionTargetsOk) << parcel.name;
            for (double angle : angles) {
                SCOPED_TRACE(testing::Message() << parcel.name << " " << m.check << " " << m.text << " " << angle);
                const double t = angle * M_PI / 180;
                const Point& o = parcel.rings[0][0];
                const Point a {o.x - 20, o.y + 33, 0}, b {a.x + 50 * std::cos(t), a.y + 50 * std::sin(t), 0};
                Array<Geometry> parts;
                DivisionOutcome outcome;
                ASSERT_TRUE(DivideArea(area, a, b, targets, parts, outcome));
                double sum = 0;
                std::string wkts;
                for (const Geometry& g : parts) {
                    sum += PartArea(g);
                    // Each face ring by ring; shapely's polygonize sorts shells from holes.
                    wkts += wkts.empty() ? "" : ";";
                    wkts += "GEOMETRYCOLLECTION (";
                    for (int r = 0; r < g.parts.GetCount(); ++r) {
                        wkts += r ? ", LINESTRING (" : "LINESTRING (";
                        const GeometryPart& ring = g.parts[r];
                        for (int k = 0; k <= ring.GetCount(); ++k) {
                            char xy[80];
                            std::snprintf(xy, sizeof xy, "%s%.10f %.10f", k ? ", " : "", ring[k % ring.GetCount()].x,
                                ring[k % ring.GetCount()].y);
                            wkts += xy;
                        }
                        wkts += ")";
                    }
                    wkts += ")";
                }
                EXPECT_NEAR(sum, total, 1e-6 * total);
                cases += std::string(m.check) + "|" + m.text + "|" + shape + "|" + wkts + "\n";
                ++count;
            }
        }
    }
    const std::string dir = TestFiles::TempFolder("tools", "division");
    TestFiles::WriteAll(dir + "cases.txt", cases);
    const std::string said = TestFiles::RunCommand("/usr/bin/python3 " RAVOLIN_SOURCE_DIR "/tests/tools/area_division_check.py '"
        + dir + "cases.txt' 2>&1");
    EXPECT_EQ(said, "ok " + std::to_string(count) + "\n");
    std::filesystem::remove_all(dir);
}

TEST(AreaDivision, ShapesThatCannotBeDividedSaySoAndGiveNothing)
{
    // Given areas beyond the parcel; a bow tie; a ring of no area.
    Array<double> targets;
    EXPECT_EQ(BuildDivisionTargets(DivideGivenAreas, "6000 5000", 1, 10000, targets), DivisionMoreThanTheArea);
    EXPECT_EQ(targets.GetCount(), 0);
    targets = Targets(DivideGivenNumber, "2", 100);
    Array<Geometry> parts;
    DivisionOutcome outcome;
    EXPECT_FALSE(DivideRing(Ring({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}), Point {-5, 1, 0},
        Point {50, 1, 0}, targets, parts, outcome));
    EXPECT_TRUE(outcome.invalid);
    EXPECT_FALSE(DivideRing(Ring({{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}), Point {-5, 1, 0}, Point {50, 1, 0}, targets,
        parts, outcome));
    EXPECT_EQ(parts.GetCount(), 0);
}

} // namespace
