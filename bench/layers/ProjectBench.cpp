// The project file: opening and saving 200 layers, one of them a million
// records whose block lists its 40 fields in reverse; and the field order
// put right in one pass over the rows, listed beside the 40 single moves it
// replaces (our own code both, so without a ratio; their tables are checked
// equal before the timing).
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/File.h"
#include "layers/LayerFactory.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kRecords = 1000000;
constexpr int kFields = 40;
constexpr int kLayers = 200;

void FillTable(Table& table, int records)
{
    for (int f = 0; f < kFields; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "F%d", f);
        table.AddField(name, ValueInt, 6, 0, WriteLoad, nullptr, false);
    }
    Record record;
    table.Populate(record);
    for (int r = 0; r < records; ++r) {
        for (int f = 0; f < kFields; ++f)
            record.values[f].SetInt((r * 7 + f) % 1000);
        table.AddRecord(record, WriteLoad);
    }
}

// A layer of the benchmark's own format: "big" files hold the million
// records, the others none.
class BenchVector : public LayerVector {
public:
    bool Load(const double*) override
    {
        const char* source = Source.GetText();
        bool big = source && std::string(source).find("big") != std::string::npos;
        FillTable(table, big ? kRecords : 0);
        return true;
    }
    bool Save(Table*) override { return true; }
};

Layer* MakeBenchVector(LayerGroup*)
{
    return new BenchVector();
}

std::string Folder()
{
    static std::string folder = [] {
        std::string f = std::filesystem::temp_directory_path().string() + "/rv_bench_layers_"
            + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

// The project text: 199 small layers and the big one in the middle.
std::string ProjectPath()
{
    static std::string path = [] {
        RegisterLayerClass("VectorMap", MakeBenchVector, TypeVectorMap);
        std::string folder = Folder();
        std::ofstream out(folder + "bench.rvp", std::ios::binary);
        out << "Begin Project\r\n\tName=Bench\r\n";
        for (int k = 0; k < kLayers; ++k) {
            bool big = k == kLayers / 2;
            std::string name = big ? "big" : "small" + std::to_string(k);
            std::ofstream(folder + name + ".map") << "x";
            out << "\tBegin VectorMap\r\n\t\tName=" << name << "\r\n\t\tSource=" << name << ".map\r\n";
            for (int f = kFields - 1; big && f >= 0; --f)
                out << "\t\tBegin Field\r\n\t\t\tName=F" << f << "\r\n\t\t\tType=Int\r\n\t\t\tWidth=6\r\n"
                    << "\t\tEnd Field\r\n";
            out << "\tEnd VectorMap\r\n";
        }
        out << "\tBegin Projection\r\n\tEnd Projection\r\nEnd Project\r\n";
        return folder + "bench.rvp";
    }();
    return path;
}

void ProjectOpen_ours(benchmark::State& state)
{
    std::string path = ProjectPath();
    for (auto _ : state) {
        state.PauseTiming();
        auto* map = new Map();
        state.ResumeTiming();
        int records = 0;
        int layers = 0;
        if (!map->LoadProject(path.c_str(), &records, &layers, 0) || map->GetCount() != kLayers) {
            state.SkipWithError("the project did not open");
            delete map;
            break;
        }
        state.PauseTiming();
        delete map;
        state.ResumeTiming();
    }
}
BENCHMARK(ProjectOpen_ours)->Name("ProjectOpen/ours")->Unit(benchmark::kMillisecond)->Iterations(2);

void ProjectSave_ours(benchmark::State& state)
{
    Map map;
    int records = 0;
    int layers = 0;
    if (!map.LoadProject(ProjectPath().c_str(), &records, &layers, 0)) {
        state.SkipWithError("the project did not open");
        return;
    }
    std::string target = Folder() + "saved.rvp";
    for (auto _ : state) {
        if (!map.SaveProject(target.c_str(), 0)) {
            state.SkipWithError("the project was not saved");
            break;
        }
    }
}
BENCHMARK(ProjectSave_ours)->Name("ProjectSave/ours")->Unit(benchmark::kMillisecond);

// The block's reverse order: one permutation of the rows, or 40 moves.
bool ReverseByPermutation(Table& table)
{
    Array<int> order;
    order.SetCount(kFields);
    for (int k = 0; k < kFields; ++k)
        order[k] = kFields - 1 - k;
    return table.ReorderFields(order, WriteFlags);
}

bool ReverseByMoves(Table& table)
{
    for (int i = 0; i < kFields; ++i) {
        if (!table.MoveField(kFields - 1, i, WriteFlags))
            return false;
    }
    return true;
}

bool SameTables(Table& a, Table& b)
{
    if (a.GetFieldCount() != b.GetFieldCount() || a.GetRecordCount() != b.GetRecordCount())
        return false;
    for (int f = 0; f < a.GetFieldCount(); ++f) {
        if (!(a.fields[f]->Name == b.fields[f]->Name.GetText()))
            return false;
    }
    Record ra;
    Record rb;
    a.Populate(ra);
    b.Populate(rb);
    for (int r = 0; r < a.GetRecordCount(); r += 997) {
        if (!a.GetRecord(r, ra, true, nullptr) || !b.GetRecord(r, rb, true, nullptr))
            return false;
        for (int f = 0; f < a.GetFieldCount(); ++f) {
            if (ra.values[f].GetInt() != rb.values[f].GetInt())
                return false;
        }
    }
    return true;
}

void FieldOrder_ours(benchmark::State& state)
{
    {
        Table ours;
        Table ref;
        FillTable(ours, kRecords / 10);
        FillTable(ref, kRecords / 10);
        if (!ReverseByPermutation(ours) || !ReverseByMoves(ref) || !SameTables(ours, ref)) {
            state.SkipWithError("the permutation and the moves disagree");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* table = new Table();
        FillTable(*table, kRecords);
        state.ResumeTiming();
        ReverseByPermutation(*table);
        state.PauseTiming();
        delete table;
        state.ResumeTiming();
    }
}
BENCHMARK(FieldOrder_ours)->Name("FieldOrder/ours")->Unit(benchmark::kMillisecond)->Iterations(1);

void FieldOrder_ref(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto* table = new Table();
        FillTable(*table, kRecords);
        state.ResumeTiming();
        ReverseByMoves(*table);
        state.PauseTiming();
        delete table;
        state.ResumeTiming();
    }
}
BENCHMARK(FieldOrder_ref)->Name("FieldOrder/forty_moves")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
