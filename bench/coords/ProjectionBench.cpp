// One million geodetic points through the projection of UTM 33N, EOV and
// the Krovak conic, forward and back, by our formulas and by PROJ. Both
// sides take radians on the system's own ellipsoid, so only the projection
// step is measured (the datum steps are measured with the transformations).
// Each side converts the whole array in one call.
// Times are in milliseconds per million points, which reads as nanoseconds
// per point in the summary lines.
#include "coords/Grid.h"
#include "foundation/Point.h"
#include "PointBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if RAVOLIN_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr int PointCount = 1000000;
// Of the sum of all coordinates out: about a centimetre a point (our EOV and
// PROJ's somerc part by a millimetre or two).
constexpr double Tolerance = 1e-8;

struct System {
    const char* proj;
    int type;
    double a, invF, lon0, lat0, lat1, lat2, k0, fe, fn;
    double west, south, east, north; // area of the test points, degrees
};

const System Utm33 = {"+proj=utm +zone=33 +ellps=WGS84", 301, 6378137, 298.257223563, 15, 0, 0, 0, 0.9996, 500000,
    0, 12, 40, 18, 62};
const System Eov = {"+proj=somerc +lat_0=47.1443937222222 +lon_0=19.0485717777778 +k_0=0.99993 +x_0=650000 "
                    "+y_0=200000 +ellps=GRS67",
    502, 6378160, 298.247167427, 19.0485717777778, 47.1, 0, 0, 0.99993, 650000, 200000, 16.1, 45.7, 22.9, 48.6};
const System Krovak = {"+proj=krovak +lat_0=49.5 +lon_0=24.83333333333333 +alpha=30.28813975277778 +k=0.9999 "
                       "+x_0=0 +y_0=0 +ellps=bessel",
    401, 6377397.155, 299.1528128, 24.83333333333333, 49.5, 30.28813975277778, 78.5, 0.9999, 0, 0, 12.1, 48.5,
    18.9, 51.1};

Grid MakeGrid(const System& s)
{
    Grid g;
    g.SetEllipsoid(s.a, s.invF, 0, 0, 0, 0, 0, 0, 0);
    g.SetProjection(s.type, s.lon0, s.lat0, s.lat1, s.lat2, s.k0, s.fe, s.fn, 1, 1);
    return g;
}

// The same pseudo-random geodetic points (radians) on every run.
const std::vector<Point>& GeodeticPoints(const System& s)
{
    static std::vector<Point> cache[3];
    std::vector<Point>& points = cache[&s == &Utm33 ? 0 : &s == &Eov ? 1 : 2];
    if (points.empty()) {
        pointbench::UnitRandom next;
        points.resize(PointCount);
        for (Point& p : points) {
            p.x = (s.west + (s.east - s.west) * next()) * DegToRad;
            p.y = (s.south + (s.north - s.south) * next()) * DegToRad;
            p.z = 0;
        }
    }
    return points;
}

const std::vector<Point>& GridPoints(const System& s)
{
    static std::vector<Point> cache[3];
    std::vector<Point>& points = cache[&s == &Utm33 ? 0 : &s == &Eov ? 1 : 2];
    if (points.empty()) {
        points = GeodeticPoints(s);
        Grid g = MakeGrid(s);
        for (Point& p : points)
            g.Tran(p, false);
    }
    return points;
}

void Ours(benchmark::State& state, const System& s, bool inverse)
{
    const std::vector<Point>& in = inverse ? GridPoints(s) : GeodeticPoints(s);
    std::vector<Point> work(in.size());
    Grid g = MakeGrid(s);
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), in.size() * sizeof(Point));
        size_t done = g.TranPoints(work.data(), work.size(), inverse);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(work.data());
    }
    pointbench::SetPointAnswer(state, work, Tolerance);
    pointbench::SetCounters(state, PointCount);
}

#if RAVOLIN_HAVE_PROJ
void Ref(benchmark::State& state, const System& s, bool inverse)
{
    const std::vector<Point>& in = inverse ? GridPoints(s) : GeodeticPoints(s);
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, s.proj);
    if (!pj) {
        state.SkipWithError("PROJ could not set up the system");
        proj_context_destroy(ctx);
        return;
    }
    pointbench::TimeProj(state, pj, inverse ? PJ_INV : PJ_FWD, in, true, Tolerance);
    pointbench::SetCounters(state, PointCount);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
#endif

struct Work {
    const char* name;
    const System* system;
    bool inverse;
};

const Work Works[] = {
    {"Utm33Forward", &Utm33, false},
    {"Utm33Inverse", &Utm33, true},
    {"EovForward", &Eov, false},
    {"EovInverse", &Eov, true},
    {"KrovakForward", &Krovak, false},
    {"KrovakInverse", &Krovak, true},
};

const bool Registered = [] {
    for (const Work& w : Works) {
        benchmark::RegisterBenchmark((std::string(w.name) + "/ours").c_str(),
            [w](benchmark::State& state) { Ours(state, *w.system, w.inverse); })
            ->Unit(benchmark::kMillisecond);
#if RAVOLIN_HAVE_PROJ
        benchmark::RegisterBenchmark((std::string(w.name) + "/ref").c_str(),
            [w](benchmark::State& state) { Ref(state, *w.system, w.inverse); })
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return true;
}();

} // namespace
