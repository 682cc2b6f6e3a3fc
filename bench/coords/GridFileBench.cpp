// 100,000 points through the NTv2 grid ntf_r93.gsb of proj-data: our grid
// reader, which reads the four nodes of every point from the file, against
// PROJ's hgridshift (the step that +nadgrids=ntf_r93.gsb runs). Scattered points jump across the whole grid; a track
// moves a few metres from point to point, as a GNSS log or a layer does.
// And 100,000 geoid heights from the EGM96 15' grid of proj-data
// (egm96_15.gtx), ours read from the same grid rewritten as our ".ggf" file,
// against PROJ's vgridshift on the ".gtx"; both interpolate bilinearly.
#include "coords/GridFileWriters.h"
#include "coords/TranGrid.h"
#include "foundation/Point.h"
#include "PointBench.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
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

// Geoid heights: points over the whole globe, in degrees.
const char* const GeoidFile = "/usr/share/proj/egm96_15.gtx";
// Of the sum of the heights: well under a millimetre per point.
constexpr double HeightTolerance = 1e-9;

const std::vector<Point>& GeoidPoints()
{
    static std::vector<Point> points = [] {
        pointbench::UnitRandom next;
        std::vector<Point> out(PointCount);
        for (Point& p : out) {
            p.x = -179.9 + 359.8 * next();
            p.y = -89.9 + 179.8 * next();
        }
        return out;
    }();
    return points;
}

void GeoidOurs(benchmark::State& state)
{
    gridfiles::Synth g = gridfiles::ReadGtx(GeoidFile);
    if (g.cols == 0) {
        state.SkipWithError("egm96_15.gtx of proj-data is missing");
        return;
    }
    std::string path = (std::filesystem::temp_directory_path() / ("rv_geoid_bench_" + std::to_string(getpid()) + ".ggf")).string();
    gridfiles::WriteGgf(path, g, 1);
    TranGrid grid;
    if (!grid.Open(path.c_str(), 0, 4, 1, 999)) {
        std::filesystem::remove(path);
        state.SkipWithError("the geoid grid could not be opened");
        return;
    }
    const std::vector<Point>& in = GeoidPoints();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const Point& p : in) {
            Point query = p, shift;
            if (grid.Interpolate(0, query, shift) == 1)
                sum += shift.z;
        }
        benchmark::DoNotOptimize(sum);
    }
    grid.Close();
    std::filesystem::remove(path);
    SetAnswer(state, sum, HeightTolerance);
    pointbench::SetCounters(state, PointCount);
}

#if RAVOLIN_HAVE_PROJ
void GeoidRef(benchmark::State& state)
{
    if (!std::filesystem::exists(GeoidFile)) {
        state.SkipWithError("egm96_15.gtx of proj-data is missing");
        return;
    }
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, "+proj=vgridshift +grids=egm96_15.gtx");
    if (!pj) {
        state.SkipWithError("PROJ could not set up the geoid");
        proj_context_destroy(ctx);
        return;
    }
    const std::vector<Point>& in = GeoidPoints();
    std::vector<double> x(in.size()), y(in.size()), z(in.size());
    double sum = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            x[i] = in[i].x * DegToRad;
            y[i] = in[i].y * DegToRad;
            z[i] = 0;
        }
        proj_trans_generic(pj, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(),
            z.data(), sizeof(double), z.size(), nullptr, 0, 0);
        // Forward takes ellipsoidal heights to heights above the geoid.
        sum = 0;
        for (double h : z)
            if (std::isfinite(h) && std::fabs(h) < 1e4)
                sum -= h;
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, HeightTolerance);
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
    benchmark::RegisterBenchmark("Egm96Heights/ours", GeoidOurs)->Unit(benchmark::kMillisecond);
#if RAVOLIN_HAVE_PROJ
    benchmark::RegisterBenchmark("Egm96Heights/ref", GeoidRef)->Unit(benchmark::kMillisecond);
#endif
    return true;
}();

} // namespace
