#pragma once
// Shared by the coordinate benchmarks: the same pseudo-random numbers on
// every run, per-point counters and the reference library's timing loop.

#include "Answer.h"
#include "foundation/Point.h"

#include <benchmark/benchmark.h>

#include <cmath>

#include <cstdint>
#include <cstring>
#include <vector>

#if RAVOLIN_HAVE_PROJ
#include <proj.h>
#endif

namespace pointbench {

// Numbers in [0, 1) from a fixed seed (xorshift).
class UnitRandom {
public:
    double operator()()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return (m_state >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    uint64_t m_state = 0x9E3779B97F4A7C15u;
};

// Items and time per point for runs over count points.
inline void SetCounters(benchmark::State& state, int count)
{
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["per_point"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The answer of a run: the sum of x + y over the points out (or of what was
// added to them when from is given), leaving out points that failed.
inline void SetPointAnswer(benchmark::State& state, const std::vector<Point>& out, double tolerance,
    const std::vector<Point>* from = nullptr)
{
    double sum = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        double v = out[i].x + out[i].y;
        if (from)
            v -= (*from)[i].x + (*from)[i].y;
        if (std::isfinite(v) && std::fabs(out[i].x) < 1e30 && std::fabs(out[i].y) < 1e30)
            sum += v;
    }
    SetAnswer(state, sum, tolerance);
}

#if RAVOLIN_HAVE_PROJ
// Runs pj over a fresh copy of in each iteration; heights go along when withZ.
inline void TimeProj(benchmark::State& state, PJ* pj, PJ_DIRECTION direction, const std::vector<Point>& in,
    bool withZ, double tolerance, bool shifts = false)
{
    std::vector<Point> work(in.size());
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), in.size() * sizeof(Point));
        size_t stride = sizeof(Point);
        proj_trans_generic(pj, direction, &work[0].x, stride, work.size(), &work[0].y, stride, work.size(),
            withZ ? &work[0].z : nullptr, withZ ? stride : 0, withZ ? work.size() : 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
    SetPointAnswer(state, work, tolerance, shifts ? &in : nullptr);
}
#endif

} // namespace pointbench
