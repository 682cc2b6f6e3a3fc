// Point in area, area-area intersection and snapping on large geometries,
// against GEOS through its C API when it is installed. Repeated queries on one
// area are what both sides prepare an area for: our PreparedArea against GEOS's
// prepared geometry, each prepared outside the timing, and the preparing timed
// on its own. The plain calls of both sides are compared as "...Unprepared".
#include "Answer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "features/Geometry.h"
#include "features/PreparedArea.h"
#include "features/SnapEngine.h"

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr int kAreaVertices = 10000;
constexpr int kSnapVertices = 100000;

// A wiggly circle: clockwise, radius r plus or minus a little noise.
std::vector<Point> WigglyRing(double cx, double cy, double r, int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-0.01 * r, 0.01 * r);
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        double a = -2 * M_PI * i / n; // negative angle: clockwise
        double rr = r + noise(rng);
        pts.push_back(Point{cx + rr * std::cos(a), cy + rr * std::sin(a), 0});
    }
    return pts;
}

Geometry AreaOf(const std::vector<Point>& ring)
{
    Geometry g;
    g.Init(GeometryArea);
    for (const Point& p : ring)
        g.AddPoint(p);
    return g;
}

std::vector<Point> RandomWalk(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> step(-10, 10);
    std::vector<Point> pts;
    double x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
        x += step(rng);
        y += step(rng);
        pts.push_back(Point{x, y, 0});
    }
    return pts;
}

// Nearest-point snapping takes the foot of a perpendicular inside a segment
// (vertices are another mode), while GEOS also answers with a vertex. The
// cursor is moved from the middle of the walk until its nearest point lies
// inside a segment, so that both sides look for the same point.
Point SnapCursor(const std::vector<Point>& walk)
{
    double minX = walk[0].x, maxX = minX, minY = walk[0].y, maxY = minY;
    for (const Point& p : walk) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    for (int k = 0;; ++k) {
        Point c { (minX + maxX) / 2 + 0.37 + 1.3 * k, (minY + maxY) / 2, 0 };
        double foot = 1e300, vertex = 1e300;
        for (size_t i = 0; i < walk.size(); ++i) {
            const Point& a = walk[i];
            vertex = std::min(vertex, std::hypot(c.x - a.x, c.y - a.y));
            if (i + 1 == walk.size())
                break;
            const Point& b = walk[i + 1];
            double dx = b.x - a.x, dy = b.y - a.y, h = dx * dx + dy * dy;
            double t = h > 0 ? ((c.x - a.x) * dx + (c.y - a.y) * dy) / h : -1;
            if (t > 0 && t < 1)
                foot = std::min(foot, std::hypot(c.x - a.x - t * dx, c.y - a.y - t * dy));
        }
        if (foot < vertex)
            return c;
    }
}

std::vector<Point> QueryPoints(double cx, double cy, double r, int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(-1.2 * r, 1.2 * r);
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i)
        pts.push_back(Point{cx + d(rng), cy + d(rng), 0});
    return pts;
}

// Pairs of areas: overlapping (a vertex lies inside early), and apart with
// overlapping boxes (every test runs to the end).
struct AreaPair {
    std::vector<Point> a, b;
};

AreaPair MakePair(bool overlapping)
{
    AreaPair p;
    p.a = WigglyRing(0, 0, 100, kAreaVertices, 1);
    p.b = overlapping ? WigglyRing(120, 30, 100, kAreaVertices, 2)
                      : WigglyRing(150, 150, 100, kAreaVertices, 2);
    return p;
}

void ContainsPointOurs(benchmark::State& state, bool prepared)
{
    Geometry area = AreaOf(WigglyRing(0, 0, 100, kAreaVertices, 1));
    PreparedArea ready;
    if (prepared && !ready.Prepare(area))
        state.SkipWithError("prepare failed");
    std::vector<Point> queries = QueryPoints(0, 0, 100, 64);
    auto contains = [&](const Point& q) { return prepared ? ready.Contains(q) : area.parts[0].ContainsPoint(q); };
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(contains(queries[i++ & 63]));
    int inside = 0;
    for (const Point& q : queries)
        inside += contains(q);
    SetAnswer(state, inside);
}
BENCHMARK_CAPTURE(ContainsPointOurs, prepared, true)->Name("ContainsPoint10k/ours");
BENCHMARK_CAPTURE(ContainsPointOurs, unprepared, false)->Name("ContainsPoint10kUnprepared/ours");

void IntersectsOurs(benchmark::State& state, bool overlapping, bool prepared)
{
    AreaPair pair = MakePair(overlapping);
    Geometry a = AreaOf(pair.a);
    Geometry b = AreaOf(pair.b);
    PreparedArea ready;
    if (prepared && !ready.Prepare(a))
        state.SkipWithError("prepare failed");
    auto intersects = [&] { return prepared ? ready.Intersects(b) : a.Intersects(b); };
    for (auto _ : state)
        benchmark::DoNotOptimize(intersects());
    SetAnswer(state, intersects());
}
BENCHMARK_CAPTURE(IntersectsOurs, overlapping, true, true)->Name("IntersectsOverlapping10k/ours");
BENCHMARK_CAPTURE(IntersectsOurs, apart, false, true)->Name("IntersectsApart10k/ours");
BENCHMARK_CAPTURE(IntersectsOurs, overlapping_unprepared, true, false)
    ->Name("IntersectsOverlapping10kUnprepared/ours");
BENCHMARK_CAPTURE(IntersectsOurs, apart_unprepared, false, false)->Name("IntersectsApart10kUnprepared/ours");

// A small triangle outside the ring but inside its box: no vertex of either
// lies in the other, so answering it needs the edge index too.
std::vector<Point> NearMiss()
{
    return {Point{94, 94, 0}, Point{95, 96, 0}, Point{96, 94, 0}};
}

// What preparing costs once. We build every index at once; GEOS builds its
// point locator and its edge index on the first query that needs each, so
// both sides prepare and then answer one point and one near miss.
void BM_Prepare_ours(benchmark::State& state)
{
    Geometry area = AreaOf(WigglyRing(0, 0, 100, kAreaVertices, 1));
    Geometry miss = AreaOf(NearMiss());
    int answer = 0;
    for (auto _ : state) {
        PreparedArea ready;
        ready.Prepare(area);
        answer = ready.Contains(Point{1, 2, 0}) + 2 * ready.Intersects(miss);
        benchmark::DoNotOptimize(answer);
    }
    SetAnswer(state, answer);
}
BENCHMARK(BM_Prepare_ours)->Name("PrepareArea10k/ours");

void BM_Snap_ours(benchmark::State& state)
{
    Geometry line;
    line.Init(GeometryLine);
    for (const Point& p : RandomWalk(kSnapVertices, 3))
        line.AddPoint(p);
    line.UpdateBox();
    SnapEngine engine;
    Point cursor = SnapCursor(RandomWalk(kSnapVertices, 3));
    for (auto _ : state) {
        engine.hitKind = SnapNone;
        engine.bestDistance = 0;
        engine.cursor = cursor;
        engine.reference = cursor;
        engine.snapped = cursor;
        engine.tolerance = 1e12; // every segment is a candidate
        engine.modes = SnapNearest;
        benchmark::DoNotOptimize(engine.Snap(line));
        benchmark::DoNotOptimize(engine.snapped);
    }
    SetAnswer(state, std::hypot(engine.snapped.x - cursor.x, engine.snapped.y - cursor.y), 1e-9);
}
BENCHMARK(BM_Snap_ours)->Name("SnapNearest100k/ours");

// A line of 100,000 points where runs of repeated points (most of them) go,
// as a hostile file gives them; the reference drops them with std::unique.
std::vector<Point> RepeatedRuns()
{
    std::vector<Point> points;
    for (int i = 0; i < 100000; ++i)
        points.push_back(Point { double(i / 50), double(i / 50 % 7), 0 });
    return points;
}

void BM_ValidateRepeated_ours(benchmark::State& state)
{
    const std::vector<Point> points = RepeatedRuns();
    int kept = 0;
    // Refilled in place, as the reference refills its vector: neither side
    // allocates or frees in the timing, which otherwise turned on where the
    // allocator had put the other side's last block.
    Geometry line;
    for (auto _ : state) {
        state.PauseTiming();
        line.Init(GeometryLine);
        for (const Point& p : points)
            line.AddPoint(p);
        state.ResumeTiming();
        line.Validate();
        kept = line.parts[0].GetCount();
    }
    SetAnswer(state, kept);
}
BENCHMARK(BM_ValidateRepeated_ours)->Name("ValidateRepeated100k/ours");

void BM_ValidateRepeated_ref(benchmark::State& state)
{
    const std::vector<Point> points = RepeatedRuns();
    int kept = 0;
    std::vector<Point> line;
    for (auto _ : state) {
        state.PauseTiming();
        line.assign(points.begin(), points.end());
        state.ResumeTiming();
        line.erase(std::unique(line.begin(), line.end(),
                       [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
            line.end());
        kept = int(line.size());
    }
    SetAnswer(state, kept);
}
BENCHMARK(BM_ValidateRepeated_ref)->Name("ValidateRepeated100k/ref");

#ifdef RAVOLIN_HAVE_GEOS

struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }

    GEOSGeometry* Polygon(const std::vector<Point>& ring)
    {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(ring.size() + 1), 2);
        for (size_t i = 0; i <= ring.size(); ++i) {
            const Point& p = ring[i % ring.size()];
            GEOSCoordSeq_setXY_r(h, seq, unsigned(i), p.x, p.y);
        }
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    }

    GEOSGeometry* Line(const std::vector<Point>& pts)
    {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(pts.size()), 2);
        for (size_t i = 0; i < pts.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(i), pts[i].x, pts[i].y);
        return GEOSGeom_createLineString_r(h, seq);
    }

    GEOSGeometry* PointAt(const Point& p) { return GEOSGeom_createPointFromXY_r(h, p.x, p.y); }
};

void ContainsPointRef(benchmark::State& state, bool prepared)
{
    Geos geos;
    GEOSGeometry* area = geos.Polygon(WigglyRing(0, 0, 100, kAreaVertices, 1));
    const GEOSPreparedGeometry* prep = GEOSPrepare_r(geos.h, area);
    std::vector<GEOSGeometry*> queries;
    for (const Point& p : QueryPoints(0, 0, 100, 64))
        queries.push_back(geos.PointAt(p));
    auto contains = [&](GEOSGeometry* q) {
        return prepared ? GEOSPreparedContains_r(geos.h, prep, q) : GEOSContains_r(geos.h, area, q);
    };
    contains(queries[0]); // the prepared index is built on first use
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(contains(queries[i++ & 63]));
    int inside = 0;
    for (GEOSGeometry* q : queries)
        inside += contains(q) == 1;
    SetAnswer(state, inside);
    for (GEOSGeometry* q : queries)
        GEOSGeom_destroy_r(geos.h, q);
    GEOSPreparedGeom_destroy_r(geos.h, prep);
    GEOSGeom_destroy_r(geos.h, area);
}
BENCHMARK_CAPTURE(ContainsPointRef, prepared, true)->Name("ContainsPoint10k/ref");
BENCHMARK_CAPTURE(ContainsPointRef, unprepared, false)->Name("ContainsPoint10kUnprepared/ref");

void IntersectsRef(benchmark::State& state, bool overlapping, bool prepared)
{
    Geos geos;
    AreaPair pair = MakePair(overlapping);
    GEOSGeometry* a = geos.Polygon(pair.a);
    GEOSGeometry* b = geos.Polygon(pair.b);
    const GEOSPreparedGeometry* prep = GEOSPrepare_r(geos.h, a);
    auto intersects = [&] {
        return prepared ? GEOSPreparedIntersects_r(geos.h, prep, b) : GEOSIntersects_r(geos.h, a, b);
    };
    intersects();
    for (auto _ : state)
        benchmark::DoNotOptimize(intersects());
    SetAnswer(state, intersects() == 1);
    GEOSPreparedGeom_destroy_r(geos.h, prep);
    GEOSGeom_destroy_r(geos.h, a);
    GEOSGeom_destroy_r(geos.h, b);
}
BENCHMARK_CAPTURE(IntersectsRef, overlapping, true, true)->Name("IntersectsOverlapping10k/ref");
BENCHMARK_CAPTURE(IntersectsRef, apart, false, true)->Name("IntersectsApart10k/ref");
BENCHMARK_CAPTURE(IntersectsRef, overlapping_unprepared, true, false)
    ->Name("IntersectsOverlapping10kUnprepared/ref");
BENCHMARK_CAPTURE(IntersectsRef, apart_unprepared, false, false)->Name("IntersectsApart10kUnprepared/ref");

void BM_Prepare_ref(benchmark::State& state)
{
    Geos geos;
    GEOSGeometry* area = geos.Polygon(WigglyRing(0, 0, 100, kAreaVertices, 1));
    GEOSGeometry* query = geos.PointAt(Point { 1, 2, 0 });
    GEOSGeometry* miss = geos.Polygon(NearMiss());
    int answer = 0;
    for (auto _ : state) {
        const GEOSPreparedGeometry* prep = GEOSPrepare_r(geos.h, area);
        answer = (GEOSPreparedContains_r(geos.h, prep, query) == 1) + 2 * (GEOSPreparedIntersects_r(geos.h, prep, miss) == 1);
        benchmark::DoNotOptimize(answer);
        GEOSPreparedGeom_destroy_r(geos.h, prep);
    }
    SetAnswer(state, answer);
    GEOSGeom_destroy_r(geos.h, miss);
    GEOSGeom_destroy_r(geos.h, query);
    GEOSGeom_destroy_r(geos.h, area);
}
BENCHMARK(BM_Prepare_ref)->Name("PrepareArea10k/ref");

void BM_Snap_ref(benchmark::State& state)
{
    Geos geos;
    std::vector<Point> walk = RandomWalk(kSnapVertices, 3);
    GEOSGeometry* line = geos.Line(walk);
    GEOSGeometry* cursor = geos.PointAt(SnapCursor(walk));
    for (auto _ : state) {
        GEOSCoordSequence* nearest = GEOSNearestPoints_r(geos.h, line, cursor);
        benchmark::DoNotOptimize(nearest);
        GEOSCoordSeq_destroy_r(geos.h, nearest);
    }
    GEOSCoordSequence* nearest = GEOSNearestPoints_r(geos.h, line, cursor);
    double x0, y0, x1, y1;
    GEOSCoordSeq_getXY_r(geos.h, nearest, 0, &x0, &y0);
    GEOSCoordSeq_getXY_r(geos.h, nearest, 1, &x1, &y1);
    GEOSCoordSeq_destroy_r(geos.h, nearest);
    SetAnswer(state, std::hypot(x1 - x0, y1 - y0), 1e-9);
    GEOSGeom_destroy_r(geos.h, cursor);
    GEOSGeom_destroy_r(geos.h, line);
}
BENCHMARK(BM_Snap_ref)->Name("SnapNearest100k/ref");

#endif

} // namespace
