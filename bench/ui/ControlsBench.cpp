// One frame of a long list: layout, a scroll step and a full draw of a
// 1340 x 860 window holding 10,000 content rows. Culling should keep the
// time tied to the rows on screen, not to the row count.
#include <benchmark/benchmark.h>

#include "BenchRoot.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

namespace {

void ListFrame(benchmark::State& state)
{
    const int rows = int(state.range(0));
    BenchRoot root(1340, 860);
    Panel* side = root.AddPanel(new Panel, 0, "Side", 100, false, false, true);
    Panel* menu = side->AddPanel(new Panel, 0, "Menu", 3, true, false, false);
    for (int i = 0; i < 8; ++i)
        menu->AddButton(new Button, 38, "Tool", 1, "", i, nullptr, 0, 1);
    Panel* list = side->AddPanel(new Panel, 0, "List", 100, true, false, false);
    for (int i = 0; i < rows; ++i) {
        Content* row = new Content;
        String name;
        name.Set("Tree ");
        name.AppendInt(i);
        list->Add(row, 20, name.GetText(), 1);
        row->detailText.Set("Quercus robur, 24 m, stem 0.8 m");
        row->secondIcon = 29;
    }
    root.Layout();
    const int range = list->contentLength - list->height;
    int step = 0;
    for (auto _ : state) {
        root.Layout();
        list->scrollOffset = int((int64_t(step) * 7919) % (range > 0 ? range : 1));
        ++step;
        benchmark::DoNotOptimize(root.Draw(nullptr));
    }
    state.counters["rows"] = rows;
}

} // namespace

BENCHMARK(ListFrame)
    ->Name("ListFrame/ours")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
