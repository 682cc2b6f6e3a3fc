// A full redraw of the demo panels at 1340 x 860 and its upload to a window
// (SDL's offscreen driver unless the environment names another); the frame
// rate is reported as a counter.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "DemoPanels.h"
#include "foundation/AppGlobals.h"
#include "platform/WindowHost.h"
#include "ui/controls/UiState.h"
#include "ui/surface/Surface.h"
#include "ui/surface/SurfaceWindow.h"

namespace {

void FullRedraw(benchmark::State& state, bool upload)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetAppFolder(GetDefaultAppFolder().GetText());
    Surface* surface = new Surface;
    BuildDemoPanels(*surface);
    const char* error = nullptr;
    if (!SurfaceWindow::Open(*surface, "bench", 1340, 860, false, &error)) {
        state.SkipWithError(error ? error : "no window");
        delete surface;
        return;
    }
    Platform::PumpMessages(0);
    surface->Resize(1340, 860, nullptr, SurfaceWindow::kPixelSize);
    for (auto _ : state) {
        surface->ProcessRequests();
        surface->Draw(nullptr);
        if (upload)
            SurfaceWindow::Present(*surface);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Platform::DestroyMainWindow();
    delete surface;
}

void BM_DemoRedrawAndUpload(benchmark::State& state)
{
    FullRedraw(state, true);
}

void BM_DemoRedraw(benchmark::State& state)
{
    FullRedraw(state, false);
}

} // namespace

BENCHMARK(BM_DemoRedrawAndUpload)->Name("DemoFrame1340x860/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DemoRedraw)->Name("DemoDraw1340x860/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
