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

#include <ctime>
#include <filesystem>
#include <string>
#include <sys/wait.h>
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
                    item.diameterEntries.push_back({int16_t(d), int16_t(1 + (d + i) % 7)});
                item.CalcVolume();
                out[r].items.push_back(std::move(item));
            }
        }
        return out;
    }();
    return recs;
}

double LumberBenchCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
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

// The load a program makes first: each one runs in a forked child, where
// every page the reader's buffers and the records touch faults in afresh,
// as in a program that has not read a parcel before. The time is the
// child's processor time, the faults' kernel time included, so a loaded
// machine's waits stay out of it.
void FirstLoad(benchmark::State& state)
{
    const std::string path = Folder() + "first";
    WriteLumberRecFile(path.c_str(), Parcel());
    double total = -1;
    for (auto _ : state) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeEnds[0]);
            const double start = LumberBenchCpuSeconds();
            std::vector<LumberRec> back;
            const bool ok = ReadLumberRecFile(path.c_str(), "P", back);
            const double seconds = LumberBenchCpuSeconds() - start;
            const double sent[2] = {seconds, ok && back.size() == 1000 ? Total(back) : 0};
            const bool told = ::write(pipeEnds[1], sent, sizeof sent) == ssize_t(sizeof sent);
            ::_exit(told ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        double got[2] = {0, 0};
        const bool heard = child > 0 && ::read(pipeEnds[0], got, sizeof got) == ssize_t(sizeof got);
        ::close(pipeEnds[0]);
        int status = 0;
        if (child > 0)
            ::waitpid(child, &status, 0);
        if (!heard) {
            state.SkipWithError("the child gave no time");
            break;
        }
        state.SetIterationTime(got[0]);
        total = got[1];
    }
    SetAnswer(state, total == Total(Parcel()) ? total : 0);
}
BENCHMARK(FirstLoad)
    ->Name("LumberFirstLoad1000x100/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void LiveVolume(benchmark::State& state)
{
    Map map;
    Forestry forestry(&map);
    forestry.SetPropsMode(1);
    forestry.CurrentLumberItem() = Parcel()[0].items[0];
    forestry.Prop("LumberRecType").SetInt(LumberGroupped);
    forestry.Prop("SpeciesEnum").SetText("KST");
    forestry.Prop("HlProp").SetReal(4);
    forestry.Prop("DiamType").SetInt(1);
    Forestry::CalcLumberItemVolumeInput input(&forestry);
    for (auto _ : state)
        benchmark::DoNotOptimize(input.Change());
    SetAnswer(state, forestry.Prop("LumberVolume").GetReal());
}
BENCHMARK(LiveVolume)->Name("LumberLiveVolume45Classes/ours")->Unit(benchmark::kMicrosecond);

} // namespace
