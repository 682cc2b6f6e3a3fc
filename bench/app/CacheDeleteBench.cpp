// Clearing the tile cache: 100,000 small files in 100 tile folders deleted by
// the settings' cache deletion, beside "rm -rf" of the same folders. The
// trees are made outside the timing; both sides report how many files went.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "app/Settings.h"

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

std::string CacheRoot()
{
    return (std::filesystem::temp_directory_path() / "ravolin-bench-cache/Background/").string();
}

void MakeTree(const std::string& root)
{
    std::filesystem::remove_all(root);
    char tile[64] = "tile bytes of a small cached picture";
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = root + "server" + std::to_string(f) + "/";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const std::string path = folder + std::to_string(i) + ".png";
            int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                if (write(fd, tile, sizeof tile) < 0)
                    std::perror("write");
                close(fd);
            }
        }
    }
}

double CountFiles(const std::string& root)
{
    std::error_code ec;
    double n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        n += it->is_regular_file();
    return n;
}

void CacheDelete_ours(benchmark::State& state)
{
    const std::string root = CacheRoot();
    double deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(root);
        const double before = CountFiles(root);
        state.ResumeTiming();
        if (!Settings::DeleteCacheFolders(root.c_str()))
            state.SkipWithError("deletion failed");
        state.PauseTiming();
        deleted = before - CountFiles(root);
        state.ResumeTiming();
    }
    SetAnswer(state, deleted);
    std::filesystem::remove_all(root);
}

void CacheDelete_ref(benchmark::State& state)
{
    const std::string root = CacheRoot();
    double deleted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeTree(root);
        const double before = CountFiles(root);
        std::vector<std::string> args = {"rm", "-rf"};
        for (int f = 0; f < kFolders; ++f)
            args.push_back(root + "server" + std::to_string(f));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        state.ResumeTiming();
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "rm", nullptr, nullptr, argv.data(), environ) != 0
            || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("rm failed");
        state.PauseTiming();
        deleted = before - CountFiles(root);
        state.ResumeTiming();
    }
    SetAnswer(state, deleted);
    std::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(CacheDelete_ours)->Name("CacheDelete/ours")->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CacheDelete_ref)->Name("CacheDelete/ref")->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
