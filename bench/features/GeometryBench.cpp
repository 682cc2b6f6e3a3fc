// Point in area, area-area intersection and snapping on large geometries,
// against GEOS through its C API when it is installed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "features/Geometry.h"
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

void BM_ContainsPoint_ours(benchmark::State& state)
{
    Geometry area = AreaOf(WigglyRing(0, 0, 100, kAreaVertices, 1));
    std::vector<Point> queries = QueryPoints(0, 0, 100, 64);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(area.parts[0].ContainsPoint(queries[i++ & 63]));
    }
}
BENCHMARK(BM_ContainsPoint_ours)->Name("ContainsPoint10k/ours");

void IntersectsOurs(benchmark::State& state, bool overlapping)
{
    AreaPair pair = MakePair(overlapping);
    Geometry a = AreaOf(pair.a);
    Geometry b = AreaOf(pair.b);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.Intersects(b));
}
BENCHMARK_CAPTURE(IntersectsOurs, overlapping, true)->Name("IntersectsOverlapping10k/ours");
BENCHMARK_CAPTURE(IntersectsOurs, apart, false)->Name("IntersectsApart10k/ours");

void BM_Snap_ours(benchmark::State& state)
{
    Geometry line;
    line.Init(GeometryLine);
    for (const Point& p : RandomWalk(kSnapVertices, 3))
        line.AddPoint(p);
    line.UpdateBox();
    SnapEngine engine;
    Point cursor{(line.box.minX + line.box.maxX) / 2 + 0.37, (line.box.minY + line.box.maxY) / 2};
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
}
BENCHMARK(BM_Snap_ours)->Name("SnapNearest100k/ours");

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

void BM_ContainsPoint_ref(benchmark::State& state)
{
    Geos geos;
    GEOSGeometry* area = geos.Polygon(WigglyRing(0, 0, 100, kAreaVertices, 1));
    std::vector<GEOSGeometry*> queries;
    for (const Point& p : QueryPoints(0, 0, 100, 64))
        queries.push_back(geos.PointAt(p));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GEOSContains_r(geos.h, area, queries[i++ & 63]));
    for (GEOSGeometry* q : queries)
        GEOSGeom_destroy_r(geos.h, q);
    GEOSGeom_destroy_r(geos.h, area);
}
BENCHMARK(BM_ContainsPoint_ref)->Name("ContainsPoint10k/ref");

void IntersectsRef(benchmark::State& state, bool overlapping)
{
    Geos geos;
    AreaPair pair = MakePair(overlapping);
    GEOSGeometry* a = geos.Polygon(pair.a);
    GEOSGeometry* b = geos.Polygon(pair.b);
    for (auto _ : state)
        benchmark::DoNotOptimize(GEOSIntersects_r(geos.h, a, b));
    GEOSGeom_destroy_r(geos.h, a);
    GEOSGeom_destroy_r(geos.h, b);
}
BENCHMARK_CAPTURE(IntersectsRef, overlapping, true)->Name("IntersectsOverlapping10k/ref");
BENCHMARK_CAPTURE(IntersectsRef, apart, false)->Name("IntersectsApart10k/ref");

void BM_Snap_ref(benchmark::State& state)
{
    Geos geos;
    std::vector<Point> walk = RandomWalk(kSnapVertices, 3);
    GEOSGeometry* line = geos.Line(walk);
    double minX = walk[0].x, maxX = minX, minY = walk[0].y, maxY = minY;
    for (const Point& p : walk) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    GEOSGeometry* cursor = geos.PointAt(Point{(minX + maxX) / 2 + 0.37, (minY + maxY) / 2});
    for (auto _ : state) {
        GEOSCoordSequence* nearest = GEOSNearestPoints_r(geos.h, line, cursor);
        benchmark::DoNotOptimize(nearest);
        GEOSCoordSeq_destroy_r(geos.h, nearest);
    }
    GEOSGeom_destroy_r(geos.h, cursor);
    GEOSGeom_destroy_r(geos.h, line);
}
BENCHMARK(BM_Snap_ref)->Name("SnapNearest100k/ref");

#endif

} // namespace
