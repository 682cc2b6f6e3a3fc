// Dividing a long line: our walker places every point in one pass along the
// line; GEOS's interpolate (C API) walks from the start for every point.
// With a million vertices one GEOS call costs about 13 ms, so its side of the
// pair runs 1,000 of the 100,000 distances (every 100th, the same numbers
// ours get); ours also runs all 100,000 alone. Every point ours places is
// checked against GEOS's within 1e-9 before the pair counts.
#include "Answer.h"

#include "features/Geometry.h"
#include "tools/DynamicSegment.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr int kVertices = 1000000;
constexpr int kPoints = 100000;
constexpr int kSampleStep = 100; // GEOS's side: every 100th distance

// A wandering line of about 100 km with metre-long steps.
const Geometry& TheLine()
{
    static Geometry line = [] {
        Geometry g;
        g.Init(GeometryLine);
        g.parts.Add(GeometryPart());
        g.parts[0].Reserve(kVertices);
        double x = 0, y = 0;
        for (int i = 0; i < kVertices; ++i) {
            g.parts[0].Add(Point {x, y, 0});
            x += 0.1 + 0.05 * std::sin(i * 0.01);
            y += 0.1 * std::cos(i * 0.013);
        }
        return g;
    }();
    return line;
}

// The distances of 100,000 equal steps strictly inside the line.
const std::vector<double>& Distances()
{
    static std::vector<double> d = [] {
        double length = TheLine().parts[0].GetLength(false);
        std::vector<double> out;
        for (int k = 1; k <= kPoints; ++k)
            out.push_back(length * k / (kPoints + 1));
        return out;
    }();
    return d;
}

std::vector<double> Sampled()
{
    std::vector<double> out;
    for (size_t k = 0; k < Distances().size(); k += kSampleStep)
        out.push_back(Distances()[k]);
    return out;
}

int Walk(const std::vector<double>& distances, Array<Point>& points)
{
    DynamicSegment walker;
    points.SetCount(0);
    for (double d : distances)
        walker.MeasurePoints(TheLine(), d, points);
    return points.GetCount();
}

#ifdef RAVOLIN_HAVE_GEOS
struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* line = nullptr;
    Geos()
    {
        const GeometryPart& part = TheLine().parts[0];
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, unsigned(part.GetCount()), 2);
        for (int i = 0; i < part.GetCount(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, unsigned(i), part[i].x, part[i].y);
        line = GEOSGeom_createLineString_r(h, seq);
    }
    ~Geos()
    {
        GEOSGeom_destroy_r(h, line);
        GEOS_finish_r(h);
    }
    std::vector<Point> Interpolate(const std::vector<double>& distances)
    {
        std::vector<Point> out;
        for (double d : distances) {
            GEOSGeometry* p = GEOSInterpolate_r(h, line, d);
            Point q;
            GEOSGeomGetX_r(h, p, &q.x);
            GEOSGeomGetY_r(h, p, &q.y);
            GEOSGeom_destroy_r(h, p);
            out.push_back(q);
        }
        return out;
    }
};

Geos& TheGeos()
{
    static Geos geos;
    return geos;
}

// GEOS's answer at the sampled distances, made once.
const std::vector<Point>& Reference()
{
    static std::vector<Point> ref = TheGeos().Interpolate(Sampled());
    return ref;
}

// Ours at every distance against GEOS at the sampled ones.
bool AgreesWithGeos(const Array<Point>& all, size_t step)
{
    const std::vector<Point>& ref = Reference();
    for (size_t k = 0; k < ref.size(); ++k) {
        size_t i = k * step;
        if (i >= size_t(all.GetCount()) || std::fabs(all[int(i)].x - ref[k].x) > 1e-9
            || std::fabs(all[int(i)].y - ref[k].y) > 1e-9)
            return false;
    }
    return true;
}
#endif

void DivideSampledOurs(benchmark::State& state)
{
    std::vector<double> distances = Sampled();
    Array<Point> points;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = Walk(distances, points));
#ifdef RAVOLIN_HAVE_GEOS
    if (!AgreesWithGeos(points, 1))
        state.SkipWithError("points differ from GEOS's by more than 1e-9");
#endif
    SetAnswer(state, n);
}
BENCHMARK(DivideSampledOurs)->Name("DivideLine1M_1kPoints/ours")->Unit(benchmark::kMillisecond);

void DivideAllOurs(benchmark::State& state)
{
    Array<Point> points;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = Walk(Distances(), points));
#ifdef RAVOLIN_HAVE_GEOS
    if (!AgreesWithGeos(points, kSampleStep))
        state.SkipWithError("points differ from GEOS's by more than 1e-9");
#endif
    SetAnswer(state, n);
}
BENCHMARK(DivideAllOurs)->Name("DivideLine1M_100kPoints/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GEOS
void DivideSampledRef(benchmark::State& state)
{
    std::vector<double> distances = Sampled();
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = TheGeos().Interpolate(distances).size());
    SetAnswer(state, double(n));
}
BENCHMARK(DivideSampledRef)->Name("DivideLine1M_1kPoints/ref")->Unit(benchmark::kMillisecond)->Iterations(1);
#endif

} // namespace
