// Saving and loading the settings file (every key, a private temporary file
// renamed over the old one). No library does this work: our times only.
#include "foundation/AppGlobals.h"
#include "settings/SettingsData.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A data root of its own under /tmp, removed when the program ends.
const std::string& Root()
{
    static const std::string root = [] {
        std::string path = "/tmp/rv_bench_settings_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(path);
        std::atexit([] { std::filesystem::remove_all(Root()); });
        return path;
    }();
    return root;
}

void SaveSettings_ours(benchmark::State& state)
{
    SetDataRoot(Root().c_str());
    for (auto _ : state) {
        if (!SettingsData::SaveSettings())
            state.SkipWithError("the settings could not be saved");
    }
}
BENCHMARK(SaveSettings_ours)->Name("SaveSettings/ours")->Unit(benchmark::kMicrosecond);

void LoadSettings_ours(benchmark::State& state)
{
    SetDataRoot(Root().c_str());
    if (!SettingsData::SaveSettings()) {
        state.SkipWithError("the settings could not be saved");
        return;
    }
    for (auto _ : state) {
        if (!SettingsData::LoadSettings())
            state.SkipWithError("the settings could not be loaded");
    }
}
BENCHMARK(LoadSettings_ours)->Name("LoadSettings/ours")->Unit(benchmark::kMicrosecond);

} // namespace
