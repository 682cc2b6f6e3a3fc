// Applying 100,000 CHC corrections to a layer of 1,000,000 vertices (1,000
// lines of 1,000 vertices on a geographic map, every vertex listed). No
// outside library reads these files: ours only, against the budget of 1 s.
// Each correction puts its vertex back where it was, so every run does the
// whole work again.
#include "Answer.h"

#include "features/Record.h"
#include "features/Table.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tools/ChcCorrection.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kPositions = 100000;

double X(int k) { return 19.0 + (k % 1000) * 1e-5; }
double Y(int k) { return 47.0 + (k / 1000) * 1e-5; }

void ApplyOurs(benchmark::State& state)
{
    Map map;
    map.projection.grid.projectionType = 100;
    auto* layer = new LayerVector();
    map.Append(layer);
    layer->geomType = GeometryLine;
    layer->table.precision = 10;
    Record r;
    layer->table.Populate(r);
    for (int line = 0; line < 1000; ++line) {
        r.geometry.Init(GeometryLine);
        for (int i = 0; i < 1000; ++i) {
            const int k = (line * 1000 + i) % kPositions;
            r.geometry.AddPoint(Point {X(k), Y(k), 0});
        }
        layer->table.AddRecord(r, WriteLoad);
    }
    int moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ChcCorrectionSet set(layer);
        set.corrections.Reserve(kPositions);
        for (int k = kPositions - 1; k >= 0; --k)
            set.corrections.Add(ChcCorrection {X(k), Y(k), 0, X(k), Y(k), 0});
        state.ResumeTiming();
        benchmark::DoNotOptimize(moved = set.Apply());
    }
    if (moved != 1000000)
        state.SkipWithError("not every vertex was corrected");
    SetAnswer(state, moved);
}
BENCHMARK(ApplyOurs)->Name("ChcApply100k_1M/ours")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
