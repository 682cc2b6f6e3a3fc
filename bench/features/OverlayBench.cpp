// Polygon union, line buffer and grid union, ours against GEOS.
#include "features/BufferBuilder.h"
#include "features/GridUnion.h"
#include "features/OverlayGraph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr double OriginX = 600000, OriginY = 5200000;

// Star-shaped polygons scattered so that most overlap several others.
const std::vector<Geometry>& Polygons()
{
    static std::vector<Geometry> polys = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> pos(0, 2000), radius(0.4, 1), size(8, 25);
        std::vector<Geometry> v(10000);
        for (Geometry& g : v) {
            double cx = OriginX + pos(rng), cy = OriginY + pos(rng), r = size(rng);
            g.Init(GeometryArea);
            for (int k = 0; k < 12; k++) {
                double a = -k * 2 * M_PI / 12, rr = r * radius(rng);
                g.AddPoint(Point { cx + rr * std::cos(a), cy + rr * std::sin(a), 0 });
            }
        }
        return v;
    }();
    return polys;
}

// A random walk of 100,000 vertices with steps of a few metres.
const Geometry& LongLine()
{
    static Geometry line = [] {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> turn(-0.6, 0.6), step(2, 8);
        Geometry g;
        g.Init(GeometryLine);
        double x = OriginX, y = OriginY, heading = 0;
        for (int i = 0; i < 100000; i++) {
            g.AddPoint(Point { x, y, 0 });
            heading += turn(rng);
            double s = step(rng);
            x += s * std::cos(heading);
            y += s * std::sin(heading);
        }
        return g;
    }();
    return line;
}

const std::vector<Point>& Trees()
{
    static std::vector<Point> trees = [] {
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> pos(0, 3000);
        std::vector<Point> v(10000);
        for (Point& p : v)
            p = Point { OriginX + pos(rng), OriginY + pos(rng), 0 };
        return v;
    }();
    return trees;
}

double AreaOf(const Geometry& g)
{
    return g.GetArea(false);
}

double UnionOurs()
{
    OverlayGraph graph;
    for (const Geometry& p : Polygons()) {
        Geometry copy(p);
        graph.AddArea(1, copy);
    }
    if (!graph.Build(OverlayDissolve))
        return -1;
    double area = 0;
    for (int k = 1; k < graph.GetAreaNum(); k++)
        area += graph.GetFace(k).points.GetCount() > 0 ? graph.GetFace(k).area : 0;
    return area;
}

double BufferOurs()
{
    BufferBuilder builder;
    Geometry out;
    if (!builder.Build(LongLine(), out, 5, false, false))
        return -1;
    return AreaOf(out);
}

double GridOurs()
{
    GridUnion grid;
    grid.Init(OriginX, OriginY, OriginX + 3000, OriginY + 3000);
    for (const Point& p : Trees()) {
        Geometry g;
        g.Init(GeometryPoint);
        g.AddPoint(p);
        grid.AddBuffered(g, 15);
    }
    Array<Geometry> out;
    grid.Merge(out);
    double area = 0;
    for (const Geometry& g : out)
        area += AreaOf(g);
    return area;
}

double g_areas[3][2];

void Union_ours(benchmark::State& state)
{
    Polygons();
    for (auto _ : state)
        g_areas[0][0] = UnionOurs();
    state.counters["area"] = g_areas[0][0];
}
BENCHMARK(Union_ours)->Name("Union/ours")->Unit(benchmark::kMillisecond);

void Buffer_ours(benchmark::State& state)
{
    LongLine();
    for (auto _ : state)
        g_areas[1][0] = BufferOurs();
    state.counters["area"] = g_areas[1][0];
}
BENCHMARK(Buffer_ours)->Name("Buffer/ours")->Unit(benchmark::kMillisecond);

void Grid_ours(benchmark::State& state)
{
    Trees();
    for (auto _ : state)
        g_areas[2][0] = GridOurs();
    state.counters["area"] = g_areas[2][0];
}
BENCHMARK(Grid_ours)->Name("GridUnion/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GEOS
GEOSContextHandle_t Geos()
{
    static GEOSContextHandle_t h = GEOS_init_r();
    return h;
}

GEOSGeometry* ToGeos(const GeometryPart& ring, bool closed)
{
    GEOSContextHandle_t h = Geos();
    int n = ring.GetCount();
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + (closed ? 1 : 0), 2);
    for (int i = 0; i <= n - (closed ? 0 : 1); i++) {
        const Point& p = ring[i % n];
        GEOSCoordSeq_setXY_r(h, seq, i, p.x, p.y);
    }
    if (!closed)
        return GEOSGeom_createLineString_r(h, seq);
    return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
}

void Union_ref(benchmark::State& state)
{
    GEOSContextHandle_t h = Geos();
    std::vector<GEOSGeometry*> parts;
    for (const Geometry& p : Polygons())
        parts.push_back(ToGeos(p.parts[0], true));
    GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, parts.data(), parts.size());
    for (auto _ : state) {
        GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
        GEOSArea_r(h, u, &g_areas[0][1]);
        GEOSGeom_destroy_r(h, u);
    }
    GEOSGeom_destroy_r(h, all);
    state.counters["area"] = g_areas[0][1];
    state.counters["diff"] = g_areas[0][0] - g_areas[0][1];
}
BENCHMARK(Union_ref)->Name("Union/ref")->Unit(benchmark::kMillisecond);

void Buffer_ref(benchmark::State& state)
{
    GEOSContextHandle_t h = Geos();
    GEOSGeometry* line = ToGeos(LongLine().parts[0], false);
    for (auto _ : state) {
        // 16 segments a quarter circle: about the same step as ours.
        GEOSGeometry* b = GEOSBuffer_r(h, line, 5, 16);
        GEOSArea_r(h, b, &g_areas[1][1]);
        GEOSGeom_destroy_r(h, b);
    }
    GEOSGeom_destroy_r(h, line);
    state.counters["area"] = g_areas[1][1];
    state.counters["diff"] = g_areas[1][0] - g_areas[1][1];
}
BENCHMARK(Buffer_ref)->Name("Buffer/ref")->Unit(benchmark::kMillisecond);

// The grid union leaves buffers of neighbouring cells apart, so the
// reference (one union of all buffers) is expected to have less area.
void Grid_ref(benchmark::State& state)
{
    GEOSContextHandle_t h = Geos();
    for (auto _ : state) {
        std::vector<GEOSGeometry*> disks;
        for (const Point& p : Trees()) {
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
            disks.push_back(GEOSBuffer_r(h, pt, 15, 16));
            GEOSGeom_destroy_r(h, pt);
        }
        GEOSGeometry* all = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, disks.data(), disks.size());
        GEOSGeometry* u = GEOSUnaryUnion_r(h, all);
        GEOSArea_r(h, u, &g_areas[2][1]);
        GEOSGeom_destroy_r(h, u);
        GEOSGeom_destroy_r(h, all);
    }
    state.counters["area"] = g_areas[2][1];
    state.counters["diff"] = g_areas[2][0] - g_areas[2][1];
}
BENCHMARK(Grid_ref)->Name("GridUnion/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
