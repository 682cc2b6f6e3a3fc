// Points to line on one group of 1,000, 10,000 and 50,000 stakes: rows 5 m
// apart along each row and 4 m between rows, walked as a serpentine with a
// little jitter, chained with a 12 m limit. Ours finds the neighbours in
// its grid; the reference finds them as a GEOS user would, an STRtree of
// the points queried with the limit's box, the three nearest and the
// nearest ahead picked from what it returns (equal distances: the lower
// index first, as ours). Both sides chain with the same rule, and the
// lines (as point indices) must be the same before the pair counts.
#include "Answer.h"

#include "tools/PointChain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#ifdef RAVOLIN_HAVE_GEOS
#include <geos_c.h>
#endif

namespace {

constexpr double kLimit = 12;
constexpr int kTolerance = 5;
constexpr int kPerRow = 100;

const std::vector<Point>& Stakes(int count)
{
    static std::vector<std::vector<Point>> made(3);
    std::vector<Point>& pts = made[count <= 1000 ? 0 : count <= 10000 ? 1 : 2];
    if (pts.empty()) {
        std::mt19937 rng {uint32_t(count)};
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        for (int i = 0; i < count; ++i) {
            const int row = i / kPerRow, at = i % kPerRow;
            const int along = row % 2 ? kPerRow - 1 - at : at;
            pts.push_back(Point {650000 + along * 5.0 + jitter(rng), 230000 + row * 4.0 + jitter(rng), 0});
        }
    }
    return pts;
}

double LinesAnswer(const std::vector<std::vector<int>>& lines)
{
    uint32_t hash = 2166136261u;
    for (const std::vector<int>& line : lines)
        hash = HashBytes(line.data(), line.size() * sizeof(int), HashBytes("|", 1, hash));
    return double(hash);
}

void ChainOurs(benchmark::State& state)
{
    const std::vector<Point>& pts = Stakes(int(state.range(0)));
    std::vector<std::vector<int>> lines;
    for (auto _ : state) {
        lines.clear();
        ChainPoints(int(pts.size()), pts.data(), kLimit, kTolerance, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = double(lines.size());
    SetAnswer(state, LinesAnswer(lines));
}
BENCHMARK(ChainOurs)->Name("PointsToLine/ours")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GEOS
struct GeosChain {
    GEOSContextHandle_t h = GEOS_init_r();
    ~GeosChain() { GEOS_finish_r(h); }

    void Run(const std::vector<Point>& pts, std::vector<std::vector<int>>& lines)
    {
        const int n = int(pts.size());
        GEOSSTRtree* tree = GEOSSTRtree_create_r(h, 10);
        std::vector<GEOSGeometry*> geoms {size_t(n), nullptr};
        for (int i = 0; i < n; ++i) {
            geoms[size_t(i)] = GEOSGeom_createPointFromXY_r(h, pts[size_t(i)].x, pts[size_t(i)].y);
            GEOSSTRtree_insert_r(h, tree, geoms[size_t(i)], reinterpret_cast<void*>(intptr_t(i)));
        }
        // GEOS 3.11 builds the tree at the first query.
        std::vector<int> found;
        const auto collect = [](void* item, void* out) {
            static_cast<std::vector<int>*>(out)->push_back(int(reinterpret_cast<intptr_t>(item)));
        };
        ChainPointsBy(n, pts.data(), kTolerance,
            [&](int m, ChainNeighbours& near) {
                const Point& p = pts[size_t(m)];
                GEOSGeometry* box = GEOSGeom_createRectangle_r(h, p.x - kLimit, p.y - kLimit, p.x + kLimit, p.y + kLimit);
                found.clear();
                GEOSSTRtree_query_r(h, tree, box, collect, &found);
                GEOSGeom_destroy_r(h, box);
                double d[3] = {0, 0, 0}, aheadD = 0;
                int k[3] = {-1, -1, -1}, kept = 0, ahead = -1;
                const auto before = [](double d1, int k1, double d2, int k2) { return d1 < d2 || (d1 == d2 && k1 < k2); };
                for (int c : found) {
                    if (c == m)
                        continue;
                    const double dx = pts[size_t(c)].x - p.x, dy = pts[size_t(c)].y - p.y;
                    const double dist = std::sqrt(dx * dx + dy * dy);
                    if (!(dist < kLimit))
                        continue;
                    if (c > m && (ahead < 0 || before(dist, c, aheadD, ahead))) {
                        aheadD = dist;
                        ahead = c;
                    }
                    if (kept == 3 && !before(dist, c, d[2], k[2]))
                        continue;
                    int at = kept < 3 ? kept++ : 2;
                    for (; at > 0 && before(dist, c, d[at - 1], k[at - 1]); --at) {
                        d[at] = d[at - 1];
                        k[at] = k[at - 1];
                    }
                    d[at] = dist;
                    k[at] = c;
                }
                near.i1 = k[0];
                near.i2 = k[1];
                near.i3 = k[2];
                near.ahead = ahead;
            },
            lines);
        GEOSSTRtree_destroy_r(h, tree);
        for (GEOSGeometry* g : geoms)
            GEOSGeom_destroy_r(h, g);
    }
};

void ChainRef(benchmark::State& state)
{
    const std::vector<Point>& pts = Stakes(int(state.range(0)));
    GeosChain geos;
    std::vector<std::vector<int>> lines;
    for (auto _ : state) {
        lines.clear();
        geos.Run(pts, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["lines"] = double(lines.size());
    SetAnswer(state, LinesAnswer(lines));
}
BENCHMARK(ChainRef)->Name("PointsToLine/ref")->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
#endif

} // namespace
