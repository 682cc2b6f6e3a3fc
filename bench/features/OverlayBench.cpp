// Polygon union, intersection and difference of two layers, line buffer and
// grid union, ours against GEOS (whose overlay is OverlayNG since 3.9). The
// work grows with the input, so each runs at several sizes. Areas must agree.
#include "Answer.h"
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
constexpr int MaxLineVertices = 200000;

// Star-shaped polygons scattered so that most overlap several others:
// 10,000 to a 2 km square, the square repeated beside and above for more.
const std::vector<Geometry>& Polygons()
{
    static std::vector<Geometry> polys = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> pos(0, 2000), radius(0.4, 1), size(8, 25);
        std::vector<Geometry> v(40000);
        for (size_t i = 0; i < v.size(); i++) {
            Geometry& g = v[i];
            double block = double(i / 10000);
            double cx = OriginX + pos(rng) + std::fmod(block, 2) * 2000;
            double cy = OriginY + pos(rng) + std::floor(block / 2) * 2000, r = size(rng);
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

// Two layers of parcels, each a grid of side x side 16-gons that do not
// touch one another; the second is shifted by part of a cell and turned a
// little, so that nearly every parcel of one crosses four of the other.
std::vector<Geometry> Parcels(int side, bool second)
{
    std::vector<Geometry> v;
    const double cell = 20, turn = second ? 0.1 : 0, shift = second ? 7.3 : 0;
    for (int i = 0; i < side; i++) {
        for (int j = 0; j < side; j++) {
            double x = i * cell + shift, y = j * cell + shift * 0.6;
            double cx = OriginX + x * std::cos(turn) - y * std::sin(turn);
            double cy = OriginY + x * std::sin(turn) + y * std::cos(turn);
            Geometry g;
            g.Init(GeometryArea);
            for (int k = 0; k < 16; k++) {
                double a = -k * 2 * M_PI / 16 + turn, r = 9 + ((k * 7 + i + j) % 5) * 0.1;
                g.AddPoint(Point { cx + r * std::cos(a), cy + r * std::sin(a), 0 });
            }
            v.push_back(g);
        }
    }
    return v;
}

// A random walk of up to 200,000 vertices with steps of a few metres; a
// buffer of n vertices takes the first n.
const Geometry& LongLine()
{
    static Geometry line = [] {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> turn(-0.6, 0.6), step(2, 8);
        Geometry g;
        g.Init(GeometryLine);
        double x = OriginX, y = OriginY, heading = 0;
        for (int i = 0; i < MaxLineVertices; i++) {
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

Geometry LinePrefix(int n)
{
    Geometry g;
    g.Init(GeometryLine);
    const GeometryPart& all = LongLine().parts[0];
    for (int i = 0; i < n; i++)
        g.AddPoint(all[i]);
    return g;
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

double KeptArea(const OverlayGraph& graph)
{
    double area = 0;
    for (int k = 1; k < graph.GetAreaNum(); k++)
        area += graph.GetFace(k).points.GetCount() > 0 ? graph.GetFace(k).area : 0;
    return area;
}

double UnionOurs(int count)
{
    OverlayGraph graph;
    for (int i = 0; i < count; i++) {
        Geometry copy(Polygons()[size_t(i)]);
        graph.AddArea(1, copy);
    }
    if (!graph.Build(OverlayDissolve))
        return -1;
    return KeptArea(graph);
}

double OverlayOurs(const std::vector<Geometry>& a, const std::vector<Geometry>& b, int mode)
{
    OverlayGraph graph;
    for (const Geometry& g : a) {
        Geometry copy(g);
        graph.AddArea(1, copy);
    }
    for (const Geometry& g : b) {
        Geometry copy(g);
        graph.AddArea(OverlaySecondOperand | 2, copy);
    }
    if (!graph.Build(mode))
        return -1;
    return KeptArea(graph);
}

double BufferOurs(const Geometry& line)
{
    BufferBuilder builder;
    Geometry out;
    if (!builder.Build(line, out, 5, false, false))
        return -1;
    return out.GetArea(false);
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
        area += g.GetArea(false);
    return area;
}

// Same input, same operations: the areas agree to rounding. The buffers
// approximate their arcs by different steps.
constexpr double AreaTolerance = 1e-6;
constexpr double BufferTolerance = 2e-3;

void Union_ours(benchmark::State& state)
{
    Polygons();
    double area = 0;
    for (auto _ : state)
        area = UnionOurs(int(state.range(0)));
    SetAnswer(state, area, AreaTolerance);
}
BENCHMARK(Union_ours)->Name("Union/ours")->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void Overlay_ours(benchmark::State& state, int mode)
{
    std::vector<Geometry> a = Parcels(int(state.range(0)), false), b = Parcels(int(state.range(0)), true);
    double area = 0;
    for (auto _ : state)
        area = OverlayOurs(a, b, mode);
    SetAnswer(state, area, AreaTolerance);
}
BENCHMARK_CAPTURE(Overlay_ours, intersection, int(OverlayIntersection))
    ->Name("Intersection/ours")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Overlay_ours, difference, int(OverlayDifference))
    ->Name("Difference/ours")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

void Buffer_ours(benchmark::State& state)
{
    Geometry line = LinePrefix(int(state.range(0)));
    double area = 0;
    for (auto _ : state)
        area = BufferOurs(line);
    SetAnswer(state, area, BufferTolerance);
}
BENCHMARK(Buffer_ours)
    ->Name("Buffer/ours")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

void Grid_ours(benchmark::State& state)
{
    Trees();
    double area = 0;
    for (auto _ : state)
        area = GridOurs();
    state.counters["area"] = area;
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

GEOSGeometry* MultiPolygon(const std::vector<Geometry>& polys, size_t count)
{
    std::vector<GEOSGeometry*> parts;
    for (size_t i = 0; i < count; i++)
        parts.push_back(ToGeos(polys[i].parts[0], true));
    return GEOSGeom_createCollection_r(Geos(), GEOS_MULTIPOLYGON, parts.data(), unsigned(parts.size()));
}

double AreaAndFree(GEOSGeometry* g)
{
    double area = -1;
    if (g) {
        GEOSArea_r(Geos(), g, &area);
        GEOSGeom_destroy_r(Geos(), g);
    }
    return area;
}

void Union_ref(benchmark::State& state)
{
    GEOSContextHandle_t h = Geos();
    GEOSGeometry* all = MultiPolygon(Polygons(), size_t(state.range(0)));
    double area = 0;
    for (auto _ : state)
        area = AreaAndFree(GEOSUnaryUnion_r(h, all));
    GEOSGeom_destroy_r(h, all);
    SetAnswer(state, area, AreaTolerance);
}
BENCHMARK(Union_ref)->Name("Union/ref")->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The parcels of a layer do not overlap, so each layer is a valid
// multipolygon as it stands.
void Overlay_ref(benchmark::State& state, bool intersection)
{
    GEOSContextHandle_t h = Geos();
    std::vector<Geometry> a = Parcels(int(state.range(0)), false), b = Parcels(int(state.range(0)), true);
    GEOSGeometry* ga = MultiPolygon(a, a.size());
    GEOSGeometry* gb = MultiPolygon(b, b.size());
    double area = 0;
    for (auto _ : state)
        area = AreaAndFree(intersection ? GEOSIntersection_r(h, ga, gb) : GEOSDifference_r(h, ga, gb));
    GEOSGeom_destroy_r(h, ga);
    GEOSGeom_destroy_r(h, gb);
    SetAnswer(state, area, AreaTolerance);
}
BENCHMARK_CAPTURE(Overlay_ref, intersection, true)
    ->Name("Intersection/ref")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Overlay_ref, difference, false)
    ->Name("Difference/ref")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);

void Buffer_ref(benchmark::State& state)
{
    GEOSContextHandle_t h = Geos();
    Geometry prefix = LinePrefix(int(state.range(0)));
    GEOSGeometry* line = ToGeos(prefix.parts[0], false);
    double area = 0;
    for (auto _ : state) {
        // 16 segments a quarter circle: about the same step as ours.
        area = AreaAndFree(GEOSBuffer_r(h, line, 5, 16));
    }
    GEOSGeom_destroy_r(h, line);
    SetAnswer(state, area, BufferTolerance);
}
BENCHMARK(Buffer_ref)
    ->Name("Buffer/ref")
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

// Not a pair: the grid union leaves buffers of neighbouring cells apart by
// design, so one union of all buffers does other work and has less area.
void Grid_geos(benchmark::State& state)
{
    GEOSContextHandle_t h = Geos();
    double area = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> disks;
        for (const Point& p : Trees()) {
            GEOSGeometry* pt = GEOSGeom_createPointFromXY_r(h, p.x, p.y);
            disks.push_back(GEOSBuffer_r(h, pt, 15, 16));
            GEOSGeom_destroy_r(h, pt);
        }
        GEOSGeometry* all
            = GEOSGeom_createCollection_r(h, GEOS_MULTIPOLYGON, disks.data(), unsigned(disks.size()));
        area = AreaAndFree(GEOSUnaryUnion_r(h, all));
        GEOSGeom_destroy_r(h, all);
    }
    state.counters["area"] = area;
}
BENCHMARK(Grid_geos)->Name("GridUnion/geos_buffer_union")->Unit(benchmark::kMillisecond);
#endif

} // namespace
