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

// 32 bits of FNV-1a: exact in a double, enough to tell different bytes apart.
// Pass the last hash back in to hash a sequence of pieces.
inline uint32_t HashBytes(const void* data, size_t size, uint32_t hash = 2166136261u)
{
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ p[i]) * 16777619u;
    return hash;
}
