// Sampling nets over areas of 100, 10,000 and 100,000 vertices (a wobbly
// round area about 2 km across). The rectangle net: ours lays out the
// 10,000 net positions and keeps those inside; GEOS tests the same
// positions with a prepared polygon (contains, which also leaves out the
// boundary). Random points: both draw whole-unit candidates from the box
// until 5,000 lie inside, GEOS through its prepared polygon; the answer is
// the count. Last, dividing a 100,000-vertex ring into 100 equal parts:
// no outside library does that, ours only, against the budget of 200 ms.
#include "Answer.h"

#include "features/Geometry.h"
#include "tools/AreaDivision.h"
#include "tools/SamplingPatterns.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr double kStep = 20; // 100 x 100 net positions over the 2 km box
constexpr int kRandomPoints = 5000;

const Geometry& Area(int vertices)
{
    static Geometry areas[3];
    const int slot = vertices == 100 ? 0 : vertices == 10000 ? 1 : 2;
    Geometry& g = areas[slot];
    if (g.IsEmpty()) {
        g.Init(GeometryArea);
        g.parts.Add(GeometryPart());
        g.parts[0].Reserve(vertices);
        for (int i = 0; i < vertices; ++i) {
            const double t = -2 * M_PI * i / vertices; // clockwise
            const double r = 1000 + 60 * std::sin(7 * t) + 25 * std::sin(31 * t);
            g.parts[0].Add(Point{5000.3 + r * std::cos(t), 7000.7 + r * std::sin(t), 0});
        }
        g.UpdateBox();
    }
    return g;
}

SamplingPattern Net()
{
    SamplingPattern p;
    p.method = SampleRectangleNet;
    p.targetType = GeometryPoint;
    p.width = p.height = kStep;
    p.originX = 5000.1;
    p.originY = 7000.2;
    return p;
}

void NetOurs(benchmark::State& state)
{
    const Geometry& area = Area(int(state.range(0)));
    Array<Geometry> out;
    int n = 0;
    for (auto _ : state) {
        SamplingPattern p = Net();
        GenerateSamplingPattern(area, p, out);
        benchmark::DoNotOptimize(n = p.count);
    }
    SetAnswer(state, n);
}
BENCHMARK(NetOurs)->Name("SamplingNet/ours")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int RandomOurs(const Geometry& area, Array<Geometry>& out)
{
    SamplingPattern p;
    p.method = SampleRandom;
    p.targetType = GeometryPoint;
    p.count = kRandomPoints;
    GenerateSamplingPattern(area, p, out);
    return p.count;
}

void RandomPointsOurs(benchmark::State& state)
{
    const Geometry& area = Area(int(state.range(0)));
    // The preview list lives on between generations, as the map view's does.
    Array<Geometry> out;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = RandomOurs(area, out));
    SetAnswer(state, n);
}
BENCHMARK(RandomPointsOurs)->Name("SamplingRandom/ours")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GEOS
struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* polygon = nullptr;
    const GEOSPreparedGeometry* prepared = nullptr;
    explicit Geos(const Geometry& area)
    {
        const GeometryPart& ring = area.parts[0];
        const unsigned n = unsigned(ring.GetCount());
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, n + 1, 2);
        for (unsigned i = 0; i <= n; ++i)
            GEOSCoordSeq_setXY_r(h, seq, i, ring[int(i % n)].x, ring[int(i % n)].y);
        polygon = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    }
    ~Geos()
    {
        if (prepared)
            GEOSPreparedGeom_destroy_r(h, prepared);
        GEOSGeom_destroy_r(h, polygon);
        GEOS_finish_r(h);
    }
    bool Contains(double x, double y)
    {
        GEOSGeometry* p = GEOSGeom_createPointFromXY_r(h, x, y);
        const bool in = GEOSPreparedContains_r(h, prepared, p) == 1;
        GEOSGeom_destroy_r(h, p);
        return in;
    }
};

void NetRef(benchmark::State& state)
{
    const Geometry& area = Area(int(state.range(0)));
    Geos geos(area);
    int n = 0;
    for (auto _ : state) {
        // Preparing is part of the work, as ours prepares its area each time.
        if (geos.prepared)
            GEOSPreparedGeom_destroy_r(geos.h, geos.prepared);
        geos.prepared = GEOSPrepare_r(geos.h, geos.polygon);
        const BoundingBox& b = area.box;
        const double u0 = PatternStart(b.minX, 5000.1, kStep), v0 = PatternStart(b.minY, 7000.2, kStep);
        n = 0;
        for (double v = v0; v <= b.maxY; v += kStep)
            for (double u = u0; u <= b.maxX; u += kStep)
                n += geos.Contains(u, v);
        benchmark::DoNotOptimize(n);
    }
    SetAnswer(state, n);
}
BENCHMARK(NetRef)->Name("SamplingNet/ref")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void RandomPointsRef(benchmark::State& state)
{
    const Geometry& area = Area(int(state.range(0)));
    Geos geos(area);
    std::mt19937 draw(7);
    int n = 0;
    for (auto _ : state) {
        if (geos.prepared)
            GEOSPreparedGeom_destroy_r(geos.h, geos.prepared);
        geos.prepared = GEOSPrepare_r(geos.h, geos.polygon);
        const BoundingBox& b = area.box;
        std::uniform_int_distribution<int> dx(0, int(b.maxX - b.minX) - 1), dy(0, int(b.maxY - b.minY) - 1);
        n = 0;
        for (long long tries = 0; n < kRandomPoints && tries < 100LL * kRandomPoints; ++tries)
            n += geos.Contains(b.minX + dx(draw), b.minY + dy(draw));
        benchmark::DoNotOptimize(n);
    }
    SetAnswer(state, n);
}
BENCHMARK(RandomPointsRef)->Name("SamplingRandom/ref")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
#endif

void DivideOurs(benchmark::State& state)
{
    const GeometryPart& ring = Area(100000).parts[0];
    Array<double> targets;
    BuildDivisionTargets(DivideGivenNumber, "100", 1, std::fabs(DivisionRingArea(ring)), targets);
    int parts = 0;
    for (auto _ : state) {
        Array<Geometry> out;
        DivisionOutcome outcome;
        DivideRing(ring, Point{3000, 6500, 0}, Point{7000, 6900, 0}, targets, out, outcome);
        benchmark::DoNotOptimize(parts = out.GetCount());
    }
    if (parts != 100)
        state.SkipWithError("the ring was not divided into 100 parts");
    SetAnswer(state, parts);
}
BENCHMARK(DivideOurs)->Name("DivideArea100k_100Parts/ours")->Unit(benchmark::kMillisecond);

} // namespace
