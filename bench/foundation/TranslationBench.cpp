// Loading a language file of n pairs and looking texts up in it. No library
// does this work: our times only, at growing sizes.
#include "ScratchFile.h"
#include "foundation/Translation.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const std::string& LanguageFile(int pairs)
{
    static std::map<int, std::string> files;
    auto found = files.find(pairs);
    if (found != files.end())
        return found->second;
    std::string stem = "lang" + std::to_string(pairs);
    std::string path = MakeScratchFile(stem.c_str(), ".txt", [pairs](std::FILE* f) {
        std::fputs("// Magyar\n\n", f);
        for (int i = 0; i < pairs; ++i)
            std::fprintf(f, "Layer settings %d\nR\xC3\xA9teg be\xC3\xA1ll\xC3\xADt\xC3\xA1sai %d\n\n", i, i);
    });
    return files.emplace(pairs, path).first->second;
}

void LoadTranslation_ours(benchmark::State& state)
{
    const std::string& path = LanguageFile(int(state.range(0)));
    for (auto _ : state) {
        if (!Translation::Load(path.c_str()))
            state.SkipWithError("the language file could not be loaded");
    }
    state.counters["pairs"] = Translation::GetCount();
}
BENCHMARK(LoadTranslation_ours)
    ->Name("LoadTranslation/ours")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

void LookupTranslation_ours(benchmark::State& state)
{
    Translation::Load(LanguageFile(10000).c_str());
    const char* keys[]
        = { "Layer settings 17", "layer SETTINGS 9999", "Not translated", "Layer settings 5000" };
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Translation::Lookup(keys[i++ & 3]));
}
BENCHMARK(LookupTranslation_ours)->Name("LookupTranslation/ours");

} // namespace
