// One search in the projection selector with the view it builds, on the
// shipped catalogue (about 1,150 systems) and on a generated one of 10,000.
// No outside program searches this catalogue: a search with its view is a
// wait judged against a frame (16 ms).
#include "Answer.h"
#include "foundation/AppGlobals.h"
#include "mapview/ProjectionSelector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const Query = "nad83 zone";

std::string ShippedFolder()
{
    return RAVOLIN_SOURCE_DIR "/Userdir/Projection/";
}

// The shipped lines again and again, with fresh ids, up to 10,000 lines.
std::string GeneratedFolder()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    folder = (std::filesystem::temp_directory_path() / ("rv_projbench_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    std::ifstream in(ShippedFolder() + "Grid.txt");
    std::string header, line;
    std::getline(in, header);
    std::vector<std::string> rest;
    while (std::getline(in, line))
        rest.push_back(line.substr(line.find('\t')));
    std::ofstream out(folder + "Grid.txt");
    out << header << "\n";
    for (int k = 0; k < 10000; ++k)
        out << (200000 + k) << rest[size_t(k) % rest.size()] << "\n";
    return folder;
}

struct Cleanup {
    ~Cleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path()
                / ("rv_projbench_" + std::to_string(getpid())),
            ignored);
    }
} cleanup;

std::string Folder(int which)
{
    return which == 0 ? ShippedFolder() : GeneratedFolder();
}

void Ours(benchmark::State& state)
{
    SetProjectionFolder(Folder(int(state.range(0))).c_str());
    Panel host;
    auto* selector = new ProjectionSelector(nullptr, "Bench", false, false);
    host.Add(selector, 0, nullptr, 100);
    host.width = 400;
    host.height = 800;
    for (auto _ : state) {
        selector->TypeSearch(Query);
        if (!selector->Search())
            state.SkipWithError("the catalogue cannot be read");
    }
    SetAnswer(state, selector->Total());
    SetBudget(state, 16);
}

} // namespace

BENCHMARK(Ours)->Name("SelectorSearch/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
