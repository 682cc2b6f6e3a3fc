// The tree volume estimations against absolute budgets on one core (no
// outside tool reads or writes this file): saving and loading a file at its
// 32,767-row limit under 100 ms each, and rebuilding the list of 1,000
// estimations with their volumes under 16 ms (one frame). The answers are
// the rows read back and the rows the list built with the volume they sum
// to, so a save, a load or a list that skipped work cannot look fast.
#include "Answer.h"
#include "ui/BenchRoot.h"

#include "forestry/Forestry.h"
#include "forestry/TreeSpecies.h"
#include "layers/Map.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// A folder of its own, removed at exit.
const std::string& Folder()
{
    static const struct Root {
        std::string path;
        Root() : path("/tmp/rv_bench_treevol_" + std::to_string(::getpid()) + "/")
        {
            std::filesystem::create_directories(path);
        }
        ~Root() { std::filesystem::remove_all(path); }
    } root;
    return root.path;
}

// Rows over every species and diameter class, heights 12 to 35 m.
TreeVol Tally(int year, int serial, int rows)
{
    TreeVol v;
    v.year = year;
    v.serial = serial;
    for (int i = 0; i < rows; ++i)
        v.AddRow(TreeSpeciesTable[i % TreeSpeciesCount].code, 8 + 2 * (i % 45), 1 + i % 9, 12 + i % 24);
    return v;
}

const std::vector<TreeVol>& FullFile()
{
    static const std::vector<TreeVol> vols = {Tally(2026, 1, TreeVolMaxCount)};
    return vols;
}

void SaveAtLimit(benchmark::State& state)
{
    const std::string path = Folder() + "limit";
    bool ok = true;
    for (auto _ : state)
        ok = WriteTreeVolFile(path.c_str(), FullFile()) && ok;
    std::vector<TreeVol> back;
    ReadTreeVolFile(path.c_str(), "P", back);
    SetAnswer(state, ok && back.size() == 1 ? double(back[0].rows.size()) : 0);
}
BENCHMARK(SaveAtLimit)->Name("TreeVolSave32767Rows/ours")->Unit(benchmark::kMillisecond);

void LoadAtLimit(benchmark::State& state)
{
    const std::string path = Folder() + "limit-read";
    WriteTreeVolFile(path.c_str(), FullFile());
    std::vector<TreeVol> back;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadTreeVolFile(path.c_str(), "P", back));
    SetAnswer(state, back.size() == 1 ? double(back[0].rows.size()) : 0);
}
BENCHMARK(LoadAtLimit)->Name("TreeVolLoad32767Rows/ours")->Unit(benchmark::kMillisecond);

void ListOf1000(benchmark::State& state)
{
    Map map;
    Forestry forestry(&map);
    for (int i = 0; i < 1000; ++i)
        forestry.TreeVols().push_back(Tally(2000 + i / 50, 1 + i % 50, 45));
    BenchRoot root(1340, 860);
    forestry.ShowTreeVolList(&root);
    for (auto _ : state) {
        forestry.RefreshTreeVolList();
        benchmark::DoNotOptimize(root.Draw(nullptr));
    }
    int rows = 0;
    for (Control* c = forestry.TreeVolRows() ? forestry.TreeVolRows()->firstChild : nullptr; c; c = c->next)
        ++rows;
    double total = 0;
    for (const TreeVol& v : forestry.TreeVols())
        total += v.volume;
    SetAnswer(state, rows == 1000 && total > 0 ? rows : 0);
}
BENCHMARK(ListOf1000)->Name("TreeVolList1000/ours")->Unit(benchmark::kMillisecond);

} // namespace
