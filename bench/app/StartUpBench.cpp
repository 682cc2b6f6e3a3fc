// Start-up: from the program's process start to the first presented frame
// that shows the sample project (its orthophoto in the map), on SDL's
// offscreen driver. The program runs as users start it, with a data root
// that a first start has already seeded; a preloaded library watches the
// frames (FirstFramePreload.cpp). No other program does this work, so there
// is no reference. The splash plays a fixed 1.2 s and is held 500 ms before
// the program goes on, so the wait judged against its budget of 1 s is what
// the program spends beside it: the wall time less those 1.7 s. The whole
// wall time ("wall_ms"), the process's CPU time ("cpu_ms") and the time to
// the splash's first frame ("splash_ms") are listed as counters of the same
// starts.
#include "Answer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The splash's animation and its hold before the program goes on.
constexpr double kSplashSeconds = 1.7;

struct StartReport {
    bool shown = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // To the first frame of all, the splash's.
    double splashSeconds = 0;
};

// One start of the program; false when it did not show the project within
// 30 s or could not start.
StartReport StartOnce(const std::string& root)
{
    StartReport out;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return out;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("RAVOLIN_DATA_ROOT=", 0) != 0
            && entry.rfind("LD_PRELOAD=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("RAVOLIN_DATA_ROOT=" + root);
    env.push_back(std::string("LD_PRELOAD=") + RAVOLIN_FIRST_FRAME_PRELOAD);
    env.push_back("RV_BENCH_FIRST_FRAME_FD=" + std::to_string(pipeEnds[1]));
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = { const_cast<char*>(RAVOLIN_WIN_PATH), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    timespec started {};
    clock_gettime(CLOCK_MONOTONIC, &started);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, RAVOLIN_WIN_PATH, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return out;
    }
    double report[3] = {};
    pollfd p { pipeEnds[0], POLLIN, 0 };
    if (poll(&p, 1, 30000) == 1 && read(pipeEnds[0], report, sizeof report) == ssize_t(sizeof report)) {
        out.shown = true;
        const double start = double(started.tv_sec) + double(started.tv_nsec) / 1e9;
        out.wallSeconds = report[0] - start;
        out.cpuSeconds = report[1];
        out.splashSeconds = report[2] - start;
    }
    close(pipeEnds[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return out;
}


void StartUp(benchmark::State& state)
{
    const std::string root = (std::filesystem::temp_directory_path() / "ravolin-bench-startup/").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // The first start seeds the data root; the timed ones find it seeded.
    if (!StartOnce(root).shown) {
        state.SkipWithError("the program did not show the sample project");
        return;
    }
    double cpu = 0, wall = 0, worst = 0, splash = 0;
    int shown = 0;
    for (auto _ : state) {
        const StartReport r = StartOnce(root);
        if (!r.shown) {
            state.SkipWithError("the program did not show the sample project");
            break;
        }
        state.SetIterationTime(std::max(0.0, r.wallSeconds - kSplashSeconds));
        cpu += r.cpuSeconds;
        wall += r.wallSeconds;
        splash += r.splashSeconds;
        worst = std::max(worst, r.wallSeconds);
        ++shown;
    }
    if (shown) {
        state.counters["cpu_ms"] = cpu / shown * 1000;
        state.counters["wall_ms"] = wall / shown * 1000;
        state.counters["splash_ms"] = splash / shown * 1000;
        state.counters["worst_wall_ms"] = worst * 1000;
        SetBudget(state, 1000);
    }
    SetAnswer(state, shown);
    std::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(StartUp)->Name("StartUpToSampleProject/ours")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
