// One million EOV points to UTM zone 34N through WGS84 with the HD72
// seven-parameter Helmert step: our list form against a PROJ pipeline of the
// same steps. And the free-text search of the shipped catalogue, which reads
// the whole file on every call.
#include "coords/Grid.h"
#include "coords/GridItem.h"
#include "features/Geometry.h"
#include "features/GeometryTransform.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "PointBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if RAVOLIN_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr int PointCount = 1000000;

const char* const EovProj = "+proj=somerc +lat_0=47.14439372222222 +lon_0=19.04857177777778 +k_0=0.99993 "
                            "+x_0=650000 +y_0=200000 +ellps=GRS67 "
                            "+towgs84=52.684,-71.194,-13.975,-0.312,-0.1063,-0.3729,1.0191";
const char* const Utm34Proj = "+proj=utm +zone=34 +datum=WGS84";

// EOV points spread over Hungary, the same on every run.
const std::vector<Point>& EovPoints()
{
    static std::vector<Point> points;
    if (points.empty()) {
        pointbench::UnitRandom next;
        points.resize(PointCount);
        for (Point& p : points) {
            p.x = 430000 + 510000 * next();
            p.y = 50000 + 310000 * next();
            p.z = 100 + 900 * next();
        }
    }
    return points;
}

void EovToUtmOurs(benchmark::State& state)
{
    Grid eov;
    eov.SetEllipsoid(6378160, 298.247167427, 52.684, -71.194, -13.975, -0.312, -0.1063, -0.3729, 1.0191);
    eov.SetProjection(ProjEov, 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000, 1, 1);
    Grid utm;
    utm.SetProjection(ProjTransverseMercator, 21, 0, 0, 0, 0.9996, 500000, 0, 1, 1);
    const std::vector<Point>& in = EovPoints();
    Array<GeometryPart> parts;
    GeometryPart* part = parts.AddEmpty();
    part->SetCount(PointCount);
    for (auto _ : state) {
        std::memcpy(part->GetData(), in.data(), in.size() * sizeof(Point));
        bool done = TransformGeometry(eov, utm, parts);
        benchmark::DoNotOptimize(done);
        benchmark::DoNotOptimize(part->GetData());
    }
    std::vector<Point> out(part->GetData(), part->GetData() + part->GetCount());
    pointbench::SetPointAnswer(state, out, 1e-10);
    pointbench::SetCounters(state, PointCount);
}

#if RAVOLIN_HAVE_PROJ
void EovToUtmRef(benchmark::State& state)
{
    const std::vector<Point>& in = EovPoints();
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create_crs_to_crs(ctx, EovProj, Utm34Proj, nullptr);
    if (!pj) {
        state.SkipWithError("PROJ could not set up the transformation");
        proj_context_destroy(ctx);
        return;
    }
    pointbench::TimeProj(state, pj, PJ_FWD, in, true, 1e-10);
    pointbench::SetCounters(state, PointCount);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
#endif

void CatalogueFind(benchmark::State& state)
{
    String saved = ProjectionFolder();
    SetProjectionFolder(RAVOLIN_SOURCE_DIR "/Userdir/Projection/");
    Array<GridItem> results;
    int total = 0;
    String query("utm 34");
    for (auto _ : state) {
        bool found = Grid::Find(query, results, total, 0);
        benchmark::DoNotOptimize(found);
    }
    if (total == 0)
        state.SkipWithError("the shipped catalogue was not found");
    SetProjectionFolder(saved);
}

BENCHMARK(EovToUtmOurs)->Name("EovToUtm34/ours")->Unit(benchmark::kMillisecond);
#if RAVOLIN_HAVE_PROJ
BENCHMARK(EovToUtmRef)->Name("EovToUtm34/ref")->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(CatalogueFind)->Name("CatalogueFind/ours")->Unit(benchmark::kMillisecond);

} // namespace
