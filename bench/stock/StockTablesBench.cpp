// Saving and loading the movement tables: 10,000 movements with 50,000
// items, each within 300 ms on one core (an absolute budget: no outside tool
// writes these tables). The answer is the movements and items read back, so
// a save or load that drops rows cannot look fast.
#include "Answer.h"

#include "stock/StockTables.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kMovements = 10000;
constexpr int kItemsEach = 5;

// A folder of its own, removed at exit.
const std::string& Folder()
{
    static const struct Root {
        std::string path;
        Root() : path("/tmp/rv_bench_stocktables_" + std::to_string(::getpid()) + "/")
        {
            std::filesystem::create_directories(path);
        }
        ~Root() { std::filesystem::remove_all(path); }
    } root;
    return root.path;
}

void Fill(Stock::StockData& data)
{
    data.folder.Set(Folder().c_str());
    data.movementsRead = true;
    data.movements.Clear();
    for (int m = 0; m < kMovements; ++m) {
        Stock::MovementHeader h;
        h.KESZLETMOZGAS_KOD = m % 8 + 1;
        h.KESZLETEZESI_HELY_KOD = m % 17;
        h.KESZLETEZESI_HELY_NEV.Set("Yard");
        h.PARTNER_NEV.Set("Fa Kft");
        h.RENDSZAM.Set("ABC-123");
        h.State = m % 3;
        for (int i = 0; i < kItemsEach; ++i) {
            Stock::MovementItem item;
            item.KESZLETMOZGAS_FEJ_GUID = h.GUID;
            item.FAFAJTA_ID = i + 1;
            item.FATERMEKFAJTA_ID = 7;
            item.MENNYISEG = 1.125 * (i + 1);
            h.items.Add(std::move(item));
        }
        data.movements.Add(std::move(h));
    }
}

double Count(const Stock::StockData& data)
{
    double n = data.movements.GetCount();
    for (const Stock::MovementHeader& h : data.movements)
        n += h.items.GetCount();
    return n;
}

void SaveMovements_ours(benchmark::State& state)
{
    Stock::StockData data;
    Fill(data);
    for (auto _ : state) {
        data.changes = 1;
        benchmark::DoNotOptimize(Stock::Save(data));
    }
    Stock::StockData back;
    back.folder = data.folder;
    SetAnswer(state, Stock::Load(back) ? Count(back) : 0);
}
BENCHMARK(SaveMovements_ours)->Name("StockSave10k/ours")->Unit(benchmark::kMillisecond);

void LoadMovements_ours(benchmark::State& state)
{
    Stock::StockData data;
    Fill(data);
    data.changes = 1;
    Stock::Save(data);
    Stock::StockData back;
    back.folder = data.folder;
    bool ok = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(ok = Stock::Load(back));
    SetAnswer(state, ok ? Count(back) : 0);
}
BENCHMARK(LoadMovements_ours)->Name("StockLoad10k/ours")->Unit(benchmark::kMillisecond);

} // namespace
