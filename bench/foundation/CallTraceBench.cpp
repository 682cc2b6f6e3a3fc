// Entering and leaving a named call-trace scope, on 1 and 8 threads at once.
// There is no reference library; the cost should stay at a few nanoseconds.
#include "foundation/CallTrace.h"

#include <benchmark/benchmark.h>

namespace {

// The usual case: the thread's routine holds an outer scope, so the inner one
// only pushes and pops a frame.
void NestedScope(benchmark::State& state)
{
    CallTrace outer("Bench::Thread");
    for (auto _ : state) {
        CallTrace scope("Bench::Work");
        benchmark::DoNotOptimize(&scope);
    }
}
BENCHMARK(NestedScope)->Name("CallTraceNested/ours")->Threads(1)->Threads(8);

// A thread without frames gives its slot back on every leave and takes it
// again (without the lock) on the next enter.
void OutermostScope(benchmark::State& state)
{
    for (auto _ : state) {
        CallTrace scope("Bench::Work");
        benchmark::DoNotOptimize(&scope);
    }
}
BENCHMARK(OutermostScope)->Name("CallTraceOutermost/ours")->Threads(1)->Threads(8);

} // namespace
