// The sky plot of a full receiver: 120 satellites of every constellation
// spread over the sky, with the legend and the status rows, drawn into a
// 420 x 900 panel as the satellite panel shows it. The aim is under 2 ms a
// frame; no library draws this plot, so there is no reference side.
#include "Answer.h"
#include "coords/Grid.h"
#include "gnss/Gnss.h"
#include "gnss/SatView.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"

#include <benchmark/benchmark.h>

namespace {

void SatViewDraw_ours(benchmark::State& state)
{
    const int w = 420, h = 900;
    Canvas canvas;
    canvas.SetSize(w, h);
    canvas.SetUiMetrics(0.2);
    canvas.SetTheme(0);
    canvas.SetFont(kDefaultFontFamily);
    Panel parent;
    parent.width = w;
    parent.height = h;
    GNSS gnss;
    gnss.satellitesInView = GNSS::MaxSatellites;
    gnss.satellitesUsed = 24;
    gnss.fixQuality = 4;
    gnss.position = Point {19.05, 47.5, 120};
    gnss.hdop = 0.7;
    gnss.pdop = 1.2;
    for (int i = 0; i < GNSS::MaxSatellites; ++i)
        gnss.satellites[i] = {i + 1, (i * 37) % 90, (i * 53) % 360, 20 + i % 30, 1 + i % 7};
    Grid grid;
    SatView view(&gnss, &grid);
    view.parent = &parent;
    view.width = w;
    view.height = h;
    for (auto _ : state) {
        canvas.ResetClip();
        if (!view.Draw(&canvas)) {
            state.SkipWithError("the plot was not drawn");
            return;
        }
        benchmark::DoNotOptimize(canvas.RowPixels(h / 2));
    }
    uint32_t hash = 2166136261u;
    for (int y = 0; y < h; ++y)
        hash = HashBytes(canvas.RowPixels(y), size_t(w) * 4, hash);
    SetAnswer(state, hash);
}

} // namespace

BENCHMARK(SatViewDraw_ours)->Name("SatViewDraw120/ours")->Unit(benchmark::kMicrosecond);
