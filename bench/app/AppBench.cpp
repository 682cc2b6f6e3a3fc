// The application's frames at 1340 x 860 on SDL's offscreen driver (unless the
// environment names another): a full redraw of the layout with the sample
// project and its upload, the upload alone beside a bare SDL upload of the
// same buffer, and the drain of 10,000 queued requests.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "app/App.h"
#include "foundation/Workers.h"
#include "foundation/UiTasks.h"
#include "app/AppEntry.h"
#include "app/AppWindow.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/AppGlobals.h"
#include "foundation/MainThread.h"
#include "layers/Map.h"
#include "ui/controls/Panel.h"
#include "platform/WindowHost.h"
#include "ui/controls/UiState.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 860;

bool Ignore(const Platform::WindowMessage&, void*)
{
    return false;
}

// An App with its interface built and the sample project loaded, drawn into
// a window that does not show.
struct Fixture {
    std::unique_ptr<App> app;
    std::string root;

    bool Open(benchmark::State& state)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        VectorShpDbf::Register();
        RecordMainThread();
        root = (std::filesystem::temp_directory_path() / "ravolin-bench-app/").string();
        std::filesystem::remove_all(root);
        AppEntry::SeedDataRoot(RAVOLIN_SOURCE_DIR "/Userdir/", root.c_str());
        InitAppGlobals(GetDefaultAppFolder().GetText(), root.c_str(), "", "", "bench");
        app = std::make_unique<App>();
        app->map = new Map;
        const char* error = nullptr;
        if (!Platform::CreateMainWindow("bench", kWidth, kHeight, false, Ignore, nullptr, &error)) {
            state.SkipWithError(error ? error : "no window");
            return false;
        }
        WindowVisible() = 1;
        app->RenderFrame(AppWindow::InterfaceScale());
        // The start-up load runs on a worker; its completion comes back as a UI task.
        Workers::JoinAll();
        RunUiTasks();
        app->RenderFrame(AppWindow::InterfaceScale());
        return true;
    }
    ~Fixture()
    {
        if (app) {
            Map* map = app->map;
            app.reset();
            delete map;
        }
        Platform::DestroyMainWindow();
        std::filesystem::remove_all(root);
    }
};

uint32_t HashPresented()
{
    std::vector<uint32_t> shown(size_t(kWidth) * kHeight);
    if (!Platform::ReadPresentedPixels(shown.data(), kWidth, kHeight))
        return 0;
    for (uint32_t& p : shown)
        p |= 0xFF000000u;
    return HashBytes(shown.data(), shown.size() * 4);
}

void BM_FullFrame(benchmark::State& state)
{
    Fixture f;
    if (!f.Open(state))
        return;
    App& app = *f.app;
    for (auto _ : state) {
        app.mainMapView->SetRenderPending(true);
        app.RenderFrame(AppWindow::InterfaceScale());
        Platform::PresentBackBuffer(app.canvas.pixels, app.canvas.width, app.canvas.height, app.canvas.stride);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The frame both upload pairs send, as the first open drew it: benchmarks of
// this program that run between them (interleaved) leave state behind, the
// log's messages among it, that a later open would draw.
struct Frame {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, stride = 0;
};

const Frame& SampleFrame(const Fixture& f)
{
    static const Frame frame = [&f] {
        const Canvas& c = f.app->canvas;
        return Frame { std::vector<uint8_t>(c.pixels, c.pixels + size_t(c.stride) * c.height), c.width, c.height,
            c.stride };
    }();
    return frame;
}

void BM_UploadOurs(benchmark::State& state)
{
    Fixture f;
    if (!f.Open(state))
        return;
    const Frame& frame = SampleFrame(f);
    for (auto _ : state) {
        Platform::PresentBackBuffer(frame.pixels.data(), frame.width, frame.height, frame.stride);
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    SetAnswer(state, HashPresented());
}

// The same bottom-up buffer uploaded with SDL alone: a streaming texture
// updated row by row from the bottom, copied and presented.
void BM_UploadRef(benchmark::State& state)
{
    std::vector<uint8_t> buffer;
    int stride = 0;
    {
        Fixture f;
        if (!f.Open(state))
            return;
        const Frame& frame = SampleFrame(f);
        stride = frame.stride;
        buffer = frame.pixels;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("ref", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer
        ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
        : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        for (auto _ : state) {
            void* target = nullptr;
            int pitch = 0;
            SDL_LockTexture(texture, nullptr, &target, &pitch);
            for (int row = 0; row < kHeight; ++row)
                std::memcpy(static_cast<uint8_t*>(target) + size_t(row) * pitch,
                    buffer.data() + size_t(kHeight - 1 - row) * stride, size_t(kWidth) * 4);
            SDL_UnlockTexture(texture);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            benchmark::ClobberMemory();
        }
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        std::vector<uint32_t> shown(size_t(kWidth) * kHeight);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), kWidth * 4);
        for (uint32_t& p : shown)
            p |= 0xFF000000u;
        SetAnswer(state, HashBytes(shown.data(), shown.size() * 4));
    }
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_Drain(benchmark::State& state)
{
    App app;
    int handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10000; ++i)
            UiQueue().PostRequest(1 + i % 14, i);
        state.ResumeTiming();
        app.DrainRequests();
        handled = 10000 - app.PendingRequests();
    }
    SetAnswer(state, handled);
}

// The drain of 10,000 requests of kinds 8 (Invoke 16), 9 (the menu panel
// toggled) and 14 (every layer's filter, an empty one) over a built layout
// and 100 vector layers; "layers" 0 drains the same mix over an empty map,
// which leaves the filters' own time apart.
void BM_DrainInvokePanelFilter(benchmark::State& state)
{
    const int layerCount = int(state.range(0));
    Map map;
    for (int i = 0; i < layerCount; ++i) {
        auto* layer = new VectorShpDbf;
        layer->geomType = GeometryPoint;
        String name("layer");
        name.AppendInt(i);
        layer->Name.SetText(name.GetText());
        map.Insert(layer, map.GetCount());
    }
    App app;
    app.map = &map;
    app.Resize(kWidth, kHeight, nullptr, 0.2);
    if (!app.BuildMainLayout(kWidth)) {
        state.SkipWithError("no layout");
        return;
    }
    constexpr int kRequests = 10000;
    int handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kRequests; ++i) {
            switch (i % 3) {
            case 0:
                UiQueue().PostRequest(8, "16_0");
                break;
            case 1:
                UiQueue().PostRequest(9, "0_2");
                break;
            default:
                UiQueue().PostRequest(14, "");
                break;
            }
        }
        state.ResumeTiming();
        app.DrainRequests();
        handled = kRequests - app.PendingRequests();
    }
    state.counters["us_per_request"]
        = benchmark::Counter(double(kRequests) * double(state.iterations()) * 1e-6,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    app.map = nullptr;
    SetAnswer(state, handled);
}

} // namespace

BENCHMARK(BM_FullFrame)->Name("AppFrame1340x860/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadOurs)->Name("AppUpload1340x860/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UploadRef)->Name("AppUpload1340x860/ref")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Drain)->Name("RequestDrain10000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrainInvokePanelFilter)->Name("RequestDrainMixed10000/ours")->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond);
