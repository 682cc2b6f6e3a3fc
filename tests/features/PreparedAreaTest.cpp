#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "GeometryTestUtil.h"
#include "features/Geometry.h"
#include "features/PreparedArea.h"

namespace {

// Shapes on a coarse grid, so that query points fall on vertices, on edges,
// on horizontal edges and on shared edges often.
class Shapes {
public:
    explicit Shapes(unsigned seed) : m_rng(seed) {}

    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }

    // A star around a centre, rounded to the half grid: may touch or cross itself.
    void AddStar(Geometry& g, double cx, double cy, double r, int n)
    {
        GeometryPart* part = g.parts.AddEmpty();
        part->SetCount(0);
        for (int i = 0; i < n; ++i) {
            double a = -2 * M_PI * i / n;
            double rr = r * (0.4 + 0.6 * Int(0, 100) / 100.0);
            part->Add(Point{std::round(2 * (cx + rr * std::cos(a))) / 2, std::round(2 * (cy + rr * std::sin(a))) / 2, 0});
        }
    }

    void AddRect(Geometry& g, double x, double y, double w, double h)
    {
        GeometryPart* part = g.parts.AddEmpty();
        part->SetCount(0);
        for (Point p : {Point{x, y, 0}, Point{x, y + h, 0}, Point{x + w, y + h, 0}, Point{x + w, y, 0}})
            part->Add(p);
    }

    void AddRun(Geometry& g, int n)
    {
        GeometryPart* part = g.parts.AddEmpty();
        part->SetCount(0);
        for (int i = 0; i < n; ++i)
            part->Add(Point{double(Int(-12, 12)), double(Int(-12, 12)), 0});
    }

    // An area of one to three rings, with holes, rectangles, and now and then
    // the two-point or one-point parts a damaged file can hold.
    Geometry Area()
    {
        Geometry g;
        g.Init(GeometryArea);
        int kind = Int(0, 3);
        if (kind == 0) {
            AddRect(g, Int(-10, 0), Int(-10, 0), Int(1, 10), Int(1, 10));
        } else {
            AddStar(g, Int(-4, 4), Int(-4, 4), Int(4, 10), Int(3, 40));
        }
        if (Int(0, 2) == 0)
            AddStar(g, Int(-2, 2), Int(-2, 2), Int(1, 3), Int(3, 8));  // a hole, or a crossing ring
        if (Int(0, 2) == 0)
            AddRect(g, Int(-10, 5), Int(-10, 5), Int(1, 6), Int(1, 6));
        if (Int(0, 9) == 0)
            AddRun(g, Int(1, 2));
        return g;
    }

    Geometry Any()
    {
        int type = Int(0, 3);
        if (type == 3)
            return Area();
        Geometry g;
        g.Init(type == 0 ? GeometryPoint : type == 1 ? GeometryLine : GeometryArea);
        int parts = Int(1, 2);
        for (int k = 0; k < parts; ++k)
            AddRun(g, type == 0 ? Int(1, 3) : Int(2, 6));
        return g;
    }

    // Points a rounding away from the area's edges, joined into a line or an
    // area: where the vertex tests and the segment tests are closest to
    // disagreeing.
    Geometry NearEdges(const Geometry& area)
    {
        Geometry g;
        g.Init(Int(0, 1) ? GeometryLine : GeometryArea);
        GeometryPart* part = g.parts.AddEmpty();
        part->SetCount(0);
        int n = Int(2, 4);
        for (int i = 0; i < n; ++i) {
            const GeometryPart& ring = area.parts[Int(0, area.parts.GetCount() - 1)];
            if (ring.GetCount() < 2)
                continue;
            int k = Int(0, ring.GetCount() - 1);
            const Point& a = ring[k];
            const Point& b = ring[(k + 1) % ring.GetCount()];
            double t = Int(0, 100) / 100.0;
            Point p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0};
            for (int nudge = Int(0, 3); nudge > 0; --nudge) {
                p.x = std::nextafter(p.x, Int(0, 1) ? 1e9 : -1e9);
                p.y = std::nextafter(p.y, Int(0, 1) ? 1e9 : -1e9);
            }
            part->Add(p);
        }
        return g;
    }

    Point GridPoint() { return Point{Int(-26, 26) / 2.0, Int(-26, 26) / 2.0, 0}; }

private:
    std::mt19937 m_rng;
};

TEST(PreparedArea, CountsRingsAsThePlainTest)
{
    Shapes shapes(11);
    int indexed = 0, inside = 0, outside = 0;
    for (int round = 0; round < 400; ++round) {
        Geometry area = shapes.Area();
        PreparedArea prepared;
        ASSERT_TRUE(prepared.Prepare(area));
        indexed += prepared.IsIndexed();
        auto check = [&](const Point& p) {
            int want = area.CountContainingRings(p);
            ASSERT_EQ(prepared.CountContainingRings(p), want) << "round " << round << " at " << p.x << "," << p.y;
            ((want & 1) ? inside : outside)++;
        };
        for (int i = 0; i < 200; ++i)
            check(shapes.GridPoint());
        // Every vertex, and the middles of every edge.
        for (const GeometryPart& ring : area.parts) {
            for (int i = 0; i < ring.GetCount(); ++i) {
                const Point& a = ring[i];
                const Point& b = ring[(i + 1) % ring.GetCount()];
                check(a);
                check(Point{(a.x + b.x) / 2, (a.y + b.y) / 2, 0});
                check(Point{a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3, 0});
            }
        }
    }
    EXPECT_GT(indexed, 300);
    EXPECT_GT(inside, 1000);
    EXPECT_GT(outside, 1000);
}

TEST(PreparedArea, IntersectsAndHasInsideAsThePlainTests)
{
    Shapes shapes(23);
    int hits = 0, misses = 0, insides = 0;
    for (int round = 0; round < 300; ++round) {
        Geometry area = shapes.Area();
        PreparedArea prepared;
        ASSERT_TRUE(prepared.Prepare(area));
        for (int i = 0; i < 40; ++i) {
            Geometry other = i % 2 == 1 ? shapes.NearEdges(area) : shapes.Any();
            bool want = area.Intersects(other);
            ASSERT_EQ(want, other.Intersects(area));
            ASSERT_EQ(prepared.Intersects(other), want) << "round " << round << " query " << i;
            bool in = other.IsInside(area);
            ASSERT_EQ(prepared.HasInside(other), in) << "round " << round << " query " << i;
            (want ? hits : misses)++;
            insides += in;
        }
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
    EXPECT_GT(insides, 50);
}

// Areas the strips cannot serve, and queries holding odd coordinates, still
// answer as the plain relations do.
TEST(PreparedArea, UnindexedAndOddInputAnswerAsPlain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Geometry square = Square(0, 0, 10);
    Geometry withNaN = MakeGeometry(GeometryArea, {{{0, 0}, {0, 10}, {nan, 10}, {10, 0}}});
    Geometry flat = MakeGeometry(GeometryArea, {{{0, 0}, {5, 0}, {10, 0}}});
    Geometry line = MakeGeometry(GeometryLine, {{{-5, 5}, {15, 5}}});
    Geometry empty;
    empty.Init(GeometryArea);
    Geometry queries[] = {
        MakeGeometry(GeometryLine, {{{-5, 5}, {inf, 5}}}),
        MakeGeometry(GeometryLine, {{{-5, 5}, {nan, 5}, {15, 6}}}),
        MakeGeometry(GeometryPoint, {{{5, 5}}}),
        MakeGeometry(GeometryPoint, {{{5, 0}}}),
        MakeGeometry(GeometryArea, {{{2, 2}, {2, 3}, {3, 3}}}),
        MakeGeometry(GeometryArea, {{{-1, -1}, {-1, 11}, {11, 11}, {11, -1}}}),
        MakeGeometry(GeometryLine, {{{-5, 0}, {15, 0}}}),
        empty,
    };
    for (const Geometry* area : {&square, &withNaN, &flat, &line, &empty}) {
        PreparedArea prepared;
        ASSERT_TRUE(prepared.Prepare(*area));
        for (const Geometry& q : queries) {
            EXPECT_EQ(prepared.Intersects(q), area->Intersects(q));
            EXPECT_EQ(prepared.HasInside(q), q.IsInside(*area));
        }
        for (Point p : {Point{5, 5, 0}, Point{nan, 5, 0}, Point{5, nan, 0}, Point{-inf, 5, 0}, Point{0, 0, 0}})
            EXPECT_EQ(prepared.CountContainingRings(p), area->CountContainingRings(p));
    }
    // The copy is the prepared one's own: the original may change afterwards.
    PreparedArea prepared;
    ASSERT_TRUE(prepared.Prepare(square));
    square.Init(GeometryArea);
    EXPECT_TRUE(prepared.Contains(Point{5, 5, 0}));
}

} // namespace
