// 100,000 points through the NTv2 grid ntf_r93.gsb of proj-data: our grid
// reader, which reads the four nodes of every point from the file, against
// PROJ's hgridshift (the step that +nadgrids=ntf_r93.gsb runs). Scattered points jump across the whole grid; a track
// moves a few metres from point to point, as a GNSS log or a layer does.
#include "coords/TranGrid.h"
#include "foundation/Point.h"
#include "PointBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if RAVOLIN_HAVE_PROJ
#include <proj.h>
#endif

namespace {

constexpr double DegToRad = 0.017453292519943295;
constexpr int PointCount = 100000;
// Of the sum of the shifts applied: a tenth of a millimetre.
constexpr double ShiftTolerance = 1e-6;
const char* const GridFile = "/usr/share/proj/ntf_r93.gsb";

// Geodetic points in radians inside France.
std::vector<Point> MakePoints(bool track)
{
    pointbench::UnitRandom next;
    std::vector<Point> points(PointCount);
    double lon = 2.3, lat = 46.5;
    for (Point& p : points) {
        if (track) {
            lon += (next() - 0.3) * 1e-4;
            lat += (next() - 0.4) * 1e-4;
        } else {
            lon = -4.5 + 12 * next();
            lat = 42.5 + 8.5 * next();
        }
        p.x = lon * DegToRad;
        p.y = lat * DegToRad;
    }
    return points;
}

const std::vector<Point>& Points(bool track)
{
    static std::vector<Point> cache[2];
    std::vector<Point>& points = cache[track ? 1 : 0];
    if (points.empty())
        points = MakePoints(track);
    return points;
}

void Ours(benchmark::State& state, bool track)
{
    TranGrid grid;
    if (!grid.Open(GridFile, 352, 4, 4, 999)) {
        state.SkipWithError("ntf_r93.gsb of proj-data is missing");
        return;
    }
    const std::vector<Point>& in = Points(track);
    std::vector<Point> work(in.size());
    const double toSeconds = 3600 / DegToRad;
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), in.size() * sizeof(Point));
        int failed = 0;
        for (Point& p : work) {
            Point query { -p.x * toSeconds, p.y * toSeconds }, shift;
            if (grid.Interpolate(301, query, shift) != 1) {
                ++failed;
                continue;
            }
            double sign = grid.negateShifts ? -1 : 1;
            p.y += sign * shift.x / toSeconds;
            p.x -= sign * shift.y / toSeconds;
        }
        benchmark::DoNotOptimize(failed);
        benchmark::DoNotOptimize(work.data());
    }
    pointbench::SetPointAnswer(state, work, ShiftTolerance, &in);
    pointbench::SetCounters(state, PointCount);
}

#if RAVOLIN_HAVE_PROJ
void Ref(benchmark::State& state, bool track)
{
    if (!std::filesystem::exists(GridFile)) {
        state.SkipWithError("ntf_r93.gsb of proj-data is missing");
        return;
    }
    const std::vector<Point>& in = Points(track);
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, "+proj=hgridshift +grids=ntf_r93.gsb");
    if (!pj) {
        state.SkipWithError("PROJ could not set up the grid shift");
        proj_context_destroy(ctx);
        return;
    }
    pointbench::TimeProj(state, pj, PJ_FWD, in, false, ShiftTolerance, true);
    pointbench::SetCounters(state, PointCount);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
#endif

const bool Registered = [] {
    for (bool track : { false, true }) {
        std::string name = track ? "Ntv2Track" : "Ntv2Scattered";
        benchmark::RegisterBenchmark((name + "/ours").c_str(), [track](benchmark::State& s) { Ours(s, track); })
            ->Unit(benchmark::kMillisecond);
#if RAVOLIN_HAVE_PROJ
        benchmark::RegisterBenchmark((name + "/ref").c_str(), [track](benchmark::State& s) { Ref(s, track); })
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return true;
}();

} // namespace
