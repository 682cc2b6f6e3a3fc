#pragma once
// What a benchmark reports about its result, so that the shared main can check
// that both sides of a pair did the same work before it prints their ratio.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

// The result of the last iteration: a count, an area, a hash of bytes. The
// answers of a pair must agree within the relative tolerance.
inline void SetAnswer(benchmark::State& state, double value, double tolerance = 0)
{
    state.counters["answer"] = value;
    if (tolerance > 0)
        state.counters["tolerance"] = tolerance;
}

// A wait the user sits through where no outside program does the same work
// (a panel's frame, a list's answer to a keystroke): its time is judged
// against its budget, in milliseconds on two cores (16 for a frame, 1,000
// for an open), and the final table lists it as a wait, not as a ratio.
inline void SetBudget(benchmark::State& state, double milliseconds)
{
    state.counters["budget_ms"] = milliseconds;
}

// 32 bits of FNV-1a: exact in a double, enough to tell different bytes apart.
// Pass the last hash back in to hash a sequence of pieces.
inline uint32_t HashBytes(const void* data, size_t size, uint32_t hash = 2166136261u)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}
