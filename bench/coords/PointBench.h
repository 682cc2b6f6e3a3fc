#pragma once
// Shared by the coordinate benchmarks: the same pseudo-random numbers on
// every run, per-point counters and the reference library's timing loop.

#include "foundation/Point.h"

#include <benchmark/benchmark.h>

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

#if RAVOLIN_HAVE_PROJ
// Runs pj over a fresh copy of in each iteration; heights go along when withZ.
inline void TimeProj(benchmark::State& state, PJ* pj, PJ_DIRECTION direction, const std::vector<Point>& in,
    bool withZ)
{
    std::vector<Point> work(in.size());
    for (auto _ : state) {
        std::memcpy(work.data(), in.data(), in.size() * sizeof(Point));
        size_t stride = sizeof(Point);
        proj_trans_generic(pj, direction, &work[0].x, stride, work.size(), &work[0].y, stride, work.size(),
            withZ ? &work[0].z : nullptr, withZ ? stride : 0, withZ ? work.size() : 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
}
#endif

} // namespace pointbench
