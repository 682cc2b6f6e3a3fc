// One receiver position from its sentence to the position log: a GGA
// sentence read into the receiver state, then the application's position
// refresh (the map position, the follow step and the day's log layer) on a
// projected map with the position log on. No other program does this work,
// so there is no reference.
// GnssToScreen: a sentence written into the far end of a socat
// pseudo-terminal pair, read by the receiver's COM reader thread on the
// near end, to the frame that draws the position: the reader's part (write
// to the hand-over that arms the refresh timer), the timer's fixed period,
// and the refresh with the frame. Budget: one frame (16 ms) beyond the
// period.
#include "Answer.h"

#include "app/App.h"
#include "app/AppEntry.h"
#include "foundation/AppGlobals.h"
#include "foundation/MainThread.h"
#include "gnss/Gnss.h"
#include "gnss/GnssInput.h"
#include "app/AppWindow.h"
#include "layers/Map.h"
#include "layers/VectorLog.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// "$GPGGA,...*hh" of a walk near 47.5 N 19 E, a metre or so a sentence.
std::vector<std::string> Sentences(int count)
{
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) {
        const double lat = 47.5 + 1e-5 * k * std::cos(k * 0.01);
        const double lon = 19.0 + 1e-5 * k * std::sin(k * 0.013);
        const double latMin = (lat - 47.0) * 60.0;
        const double lonMin = (lon - 19.0) * 60.0;
        char body[128];
        std::snprintf(body, sizeof body,
            "GPGGA,%02d%02d%02d.00,47%07.4f,N,019%07.4f,E,4,12,0.7,100.0,M,40.0,M,,", (k / 3600) % 24,
            (k / 60) % 60, k % 60, latMin, lonMin);
        unsigned sum = 0;
        for (const char* c = body; *c; ++c)
            sum ^= static_cast<unsigned char>(*c);
        char line[160];
        std::snprintf(line, sizeof line, "$%s*%02X", body, sum);
        out.emplace_back(line);
    }
    return out;
}

void GnssRefreshPerPosition(benchmark::State& state)
{
    RecordMainThread();
    const std::string root = (std::filesystem::temp_directory_path() / "ravolin-bench-gnss/").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "project");
    AppEntry::SeedDataRoot(RAVOLIN_SOURCE_DIR "/Userdir/", root.c_str());
    InitAppGlobals(GetDefaultAppFolder().GetText(), root.c_str(), "", "", "bench");
    const std::string project = root + "project/bench.rvp";
    std::FILE* f = std::fopen(project.c_str(), "wb");
    if (f)
        std::fclose(f);
    CurrentProjectPath().Set(project.c_str());
    SettingsData& settings = SettingsData::Get();
    settings.map.GnssLog.SetInt(1);
    settings.map.SmartGnssZoom.SetInt(0);

    auto* map = new Map;
    map->projection.SetDefault();
    auto app = std::make_unique<App>();
    app->map = map;
    app->Resize(1340, 860, nullptr, 0.2);
    if (!app->BuildMainLayout(1340)) {
        state.SkipWithError("no layout");
        return;
    }
    const std::vector<std::string> sentences = Sentences(4096);
    size_t next = 0;
    for (auto _ : state) {
        ReadNmea(app->gnss, sentences[next].c_str(), false, false);
        next = (next + 1) % sentences.size();
        benchmark::DoNotOptimize(app->RefreshGnssPosition());
    }
    VectorLog* log = map->GetPositionLogLayer(false);
    const int logged = log ? log->table.GetRecordCount() : 0;
    SetAnswer(state, logged);
    if (logged == 0)
        state.SkipWithError("nothing logged");
    app.reset();
    delete map;
    settings.map.GnssLog.SetInt(0);
    CurrentProjectPath().Clear();
    std::filesystem::remove_all(root);
}

// The reader's hand-over: the time the refresh timer would be armed (the
// core the input thread reaches while the benchmark runs).
class GnssToScreenHost final : public QuietCore {
public:
    void ArmPositionTimer() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = std::chrono::steady_clock::now();
        ++m_count;
        m_changed.notify_all();
    }
    // Waits for the hand-over after `seen` earlier ones; false after a second.
    bool WaitBeyond(int seen, std::chrono::steady_clock::time_point& at)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_count > seen; }))
            return false;
        at = m_armed;
        return true;
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_armed;
    int m_count = 0;
};

// The refresh timer's period, as the window arms it.
constexpr double kPositionTimerMs = 10;

void GnssToScreen(benchmark::State& state)
{
    RecordMainThread();
    const std::string root = (std::filesystem::temp_directory_path() / "ravolin-bench-gnss-pty/").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "project");
    AppEntry::SeedDataRoot(RAVOLIN_SOURCE_DIR "/Userdir/", root.c_str());
    InitAppGlobals(GetDefaultAppFolder().GetText(), root.c_str(), "", "", "bench");
    const std::string near = root + "com3", far = root + "far";
    const std::string a = "pty,raw,echo=0,link=" + near, b = "pty,raw,echo=0,link=" + far;
    char* argv[] = { const_cast<char*>("socat"), const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()),
        nullptr };
    pid_t socat = -1;
    if (posix_spawnp(&socat, "socat", nullptr, nullptr, argv, environ) != 0) {
        state.SkipWithError("socat is not installed");
        return;
    }
    for (int k = 0; k < 200 && !(std::filesystem::exists(near) && std::filesystem::exists(far)); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int farEnd = open(far.c_str(), O_RDWR | O_NOCTTY);
    if (FILE* table = std::fopen((root + "ComPorts.txt").c_str(), "wb")) {
        std::fprintf(table, "COM3=%s\n", near.c_str());
        std::fclose(table);
    }
    const std::string project = root + "project/bench.rvp";
    if (std::FILE* f = std::fopen(project.c_str(), "wb"))
        std::fclose(f);
    CurrentProjectPath().Set(project.c_str());

    auto* map = new Map;
    map->projection.SetDefault();
    // Kept to the end of the process: the detached reader may still be
    // leaving its last poll when the benchmark returns.
    static App* app = new App();
    static GnssToScreenHost host;
    app->map = map;
    app->Resize(1340, 860, nullptr, 0.2);
    if (farEnd < 0 || !app->BuildMainLayout(1340)) {
        state.SkipWithError("no pseudo-terminal or no layout");
        kill(socat, SIGTERM);
        waitpid(socat, nullptr, 0);
        return;
    }
    app->gnss.BeginConnection();
    SetCore(&host, &host);
    StartGnssInput(app->gnss, GnssSource::ComPort, 3, nullptr);
    const std::vector<std::string> sentences = Sentences(4096);
    size_t next = 0;
    double readerMs = 0, frameMs = 0, worstMs = 0;
    int frames = 0;
    bool ok = true;
    for (auto _ : state) {
        const int seen = host.Count();
        const std::string line = sentences[next] + "\r\n";
        next = (next + 1) % sentences.size();
        const auto written = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point armed;
        if (write(farEnd, line.data(), line.size()) != ssize_t(line.size()) || !host.WaitBeyond(seen, armed)) {
            ok = false;
            state.SkipWithError("the sentence did not reach the reader");
            break;
        }
        // What the timer runs when it fires, then the frame of the window.
        app->RefreshGnssPosition();
        app->Draw(nullptr);
        app->RenderFrame(AppWindow::InterfaceScale());
        const auto drawn = std::chrono::steady_clock::now();
        const double reader = std::chrono::duration<double, std::milli>(armed - written).count();
        const double frame = std::chrono::duration<double, std::milli>(drawn - armed).count();
        readerMs += reader;
        frameMs += frame;
        worstMs = std::max(worstMs, reader + kPositionTimerMs + frame);
        ++frames;
        state.SetIterationTime((reader + kPositionTimerMs + frame) / 1000.0);
    }
    if (frames > 0) {
        state.counters["reader_ms"] = readerMs / frames;
        state.counters["timer_ms"] = kPositionTimerMs;
        state.counters["refresh_frame_ms"] = frameMs / frames;
        state.counters["worst_ms"] = worstMs;
        state.counters["budget_ms"] = kPositionTimerMs + 16;
    }
    double drawnX = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(app->gnss.lock);
        drawnX = app->gnss.position.x;
    }
    SetAnswer(state, ok && std::isfinite(drawnX) && drawnX != 0 ? frames : 0);
    app->gnss.connected = false;
    close(farEnd);
    kill(socat, SIGTERM);
    waitpid(socat, nullptr, 0);
    CurrentProjectPath().Clear();
    std::error_code error;
    std::filesystem::remove_all(root, error);
}

} // namespace

BENCHMARK(GnssToScreen)->Name("GnssToScreen/ours")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(GnssRefreshPerPosition)->Name("GnssRefreshPerPosition/ours")->Unit(benchmark::kMicrosecond);
