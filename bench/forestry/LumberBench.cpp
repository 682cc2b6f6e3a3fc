// The lumber records against absolute budgets on one core (no outside tool
// reads or writes this file): a parcel of 1,000 records of 100 grouped
// items with 45 diameter classes each, saved and loaded under 200 ms each
// (the load computes every grouped volume again), and the item panel's live
// volume after a keystroke under 1 ms. The answers are the volume read back
// and the volume shown, so work skipped cannot look fast.
#include "Answer.h"

#include "forestry/Forestry.h"
#include "forestry/Lumber.h"
#include "layers/Map.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder()
{
    static const struct Root {
        std::string path;
        Root() : path("/tmp/rv_bench_lumber_" + std::to_string(::getpid()) + "/")
        {
            std::filesystem::create_directories(path);
        }
        ~Root() { std::filesystem::remove_all(path); }
    } root;
    return root.path;
}

const char* const kSpecies[] = {"KST", "B", "EF", "LF", "GY"};

const std::vector<LumberRec>& Parcel()
{
    static const std::vector<LumberRec> recs = [] {
        std::vector<LumberRec> out(1000);
        for (size_t r = 0; r < out.size(); ++r) {
            out[r].Set("Cut", "P", "Woodco", "HP-1", int(r % 6), 45000 + double(r));
            for (int i = 0; i < 100; ++i) {
                LumberItem item;
                item.recordingType = LumberGroupped;
                item.species.Set(kSpecies[(r + size_t(i)) % 5]);
                item.length = 2 + i % 5;
                for (int d = 8; d <= 96; d += 2)
                    item.diameterEntries.push_back({d, 1 + (d + i) % 7});
                item.CalcVolume();
                out[r].items.push_back(std::move(item));
            }
        }
        return out;
    }();
    return recs;
}

double Total(const std::vector<LumberRec>& recs)
{
    double sum = 0;
    for (const LumberRec& r : recs)
        sum += r.SumVolume();
    return sum;
}

void Save(benchmark::State& state)
{
    const std::string path = Folder() + "save";
    const std::vector<LumberRec>& recs = Parcel(); // made before the clock runs
    bool ok = true;
    for (auto _ : state)
        ok = WriteLumberRecFile(path.c_str(), recs) && ok;
    std::vector<LumberRec> back;
    ReadLumberRecFile(path.c_str(), "P", back);
    SetAnswer(state, ok && back.size() == 1000 ? Total(back) : 0);
}
BENCHMARK(Save)->Name("LumberSave1000x100/ours")->Unit(benchmark::kMillisecond);

void Load(benchmark::State& state)
{
    const std::string path = Folder() + "load";
    WriteLumberRecFile(path.c_str(), Parcel());
    std::vector<LumberRec> back;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadLumberRecFile(path.c_str(), "P", back));
    // The same total as written: every volume was computed again alike.
    SetAnswer(state, back.size() == 1000 && Total(back) == Total(Parcel()) ? Total(back) : 0);
}
BENCHMARK(Load)->Name("LumberLoad1000x100/ours")->Unit(benchmark::kMillisecond);

void LiveVolume(benchmark::State& state)
{
    Map map;
    Forestry forestry(&map);
    forestry.SetPropsMode(1);
    forestry.currentLumberItem = Parcel()[0].items[0];
    forestry.LumberRecType.SetInt(LumberGroupped);
    forestry.SpeciesEnum.SetText("KST");
    forestry.HlProp.SetReal(4);
    forestry.DiamType.SetInt(1);
    Forestry::CalcLumberItemVolumeInput input;
    input.forestry = &forestry;
    for (auto _ : state)
        benchmark::DoNotOptimize(input.Change());
    SetAnswer(state, forestry.LumberVolume.GetReal());
}
BENCHMARK(LiveVolume)->Name("LumberLiveVolume45Classes/ours")->Unit(benchmark::kMicrosecond);

} // namespace
