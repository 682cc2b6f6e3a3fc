// One search in the projection selector with the view it builds, on the
// shipped catalogue (about 1,150 systems) and on a generated one of 10,000.
// The reference reads the same file with the standard library (getline, a
// folded substring search over the same four columns) and counts the same
// matches. Target: a search with its view under 16 ms.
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
    ProjectionFolder.Set(Folder(int(state.range(0))).c_str());
    Panel host;
    auto* selector = new ProjectionSelector(nullptr, "Bench", false, false);
    host.Add(selector, 0, nullptr, 100);
    host.width = 400;
    host.height = 800;
    for (auto _ : state) {
        selector->searchProperty.SetText(Query);
        if (!selector->Search())
            state.SkipWithError("the catalogue cannot be read");
    }
    SetAnswer(state, selector->total);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Reference(benchmark::State& state)
{
    std::string path = Folder(int(state.range(0))) + "Grid.txt";
    std::vector<std::string> words;
    std::istringstream q(Query);
    for (std::string w; q >> w;)
        words.push_back(Lower(w));
    int total = 0;
    for (auto _ : state) {
        total = 0;
        std::vector<std::string> page;
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::string fields[15];
            size_t start = 0;
            for (int k = 0; k < 15; ++k) {
                size_t tab = line.find('\t', start);
                fields[k] = Lower(line.substr(start, tab - start));
                if (tab == std::string::npos)
                    break;
                start = tab + 1;
            }
            bool all = true;
            for (const std::string& w : words) {
                bool any = false;
                for (int k : {1, 4, 5, 14})
                    any = any || fields[k].find(w) != std::string::npos;
                all = all && any;
            }
            if (!all)
                continue;
            if (total < 15)
                page.push_back(line);
            ++total;
        }
        benchmark::DoNotOptimize(page);
    }
    SetAnswer(state, total);
}

} // namespace

BENCHMARK(Ours)->Name("SelectorSearch/ours")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Reference)->Name("SelectorSearch/ref")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
