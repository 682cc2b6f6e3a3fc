// The stock panels against absolute budgets on one core (no outside library
// draws these panels): a frame of the movement list holding 10,000
// movements at 1340x860 under 16 ms, and a tap on the diameter grid with
// the header's total drawn again under 1 ms. The answers are the rows
// built and the count the header shows, so a list that skipped its rows or
// a tap that was lost cannot look fast.
#include "Answer.h"
#include "ui/BenchRoot.h"

#include "stock/Stock.h"
#include "stock/StockPanels.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kMovements = 10000;

Stock::CodeItem Entry(int id, const char* name, int auxInt = 0)
{
    Stock::CodeItem c;
    c.id = id;
    c.name.Set(name);
    c.auxInt = auxInt;
    return c;
}

void Prepare(Stock::Stock& stock)
{
    stock.DefineProps();
    stock.FillMovementTypes();
    stock.data.stores.Add(Entry(2, "Yard"));
    stock.data.species.Add(Entry(1, "Oak", 111));
    stock.data.products.Add(Entry(7, "Oak log"));
    for (int m = 0; m < kMovements; ++m) {
        Stock::MovementHeader h;
        h.KESZLETMOZGAS_KOD = m % 8 + 1;
        h.KESZLETEZESI_HELY_KOD = 2;
        h.EV = 2026;
        h.PARTNER_NEV.Set("Fa Kft");
        h.State = m % 3;
        Stock::MovementItem item;
        item.FAFAJTA_ID = 1;
        item.FATERMEKFAJTA_ID = 7;
        item.MENNYISEG = 1.25 + m % 7;
        h.items.Add(std::move(item));
        stock.data.movements.Add(std::move(h));
    }
}

void MovementListFrame(benchmark::State& state)
{
    Stock::Stock stock;
    Prepare(stock);
    BenchRoot root(1340, 860);
    auto* list = new Stock::MovementListPanel;
    list->stock = &stock;
    root.AddPanel(list, 0, "MovementListPanel", 100, true, false, false);
    list->Build();
    root.Layout();
    const int range = list->contentLength - list->height;
    int step = 0;
    for (auto _ : state) {
        list->scrollOffset = int((int64_t(step) * 7919) % (range > 0 ? range : 1));
        ++step;
        benchmark::DoNotOptimize(root.Draw(nullptr));
    }
    int rows = 0;
    for (Control* c = list->firstChild; c; c = c->next)
        ++rows;
    SetAnswer(state, rows);
}
BENCHMARK(MovementListFrame)->Name("StockMovementList10k/ours")->Unit(benchmark::kMillisecond);

void GridTap(benchmark::State& state)
{
    Stock::Stock stock;
    Prepare(stock);
    BenchRoot root(1340, 860);
    auto* main = new Stock::MainPanel;
    main->stock = &stock;
    stock.mainPanel = main;
    root.Open(main, ControlFlag::Popup, 100, 100, 0, 0);
    stock.actualMovement = 0;
    stock.actualItem = 0;
    if (!stock.OpenGrouppedLogRecording()) {
        state.SkipWithError("the grid did not open");
        return;
    }
    root.Layout();
    root.Draw(nullptr);
    auto* panel = dynamic_cast<Panel*>(main->FindByName("GrouppedLogMeasurePanel"));
    auto* header = panel ? dynamic_cast<Stock::GrouppedLogHeader*>(panel->firstChild) : nullptr;
    auto* grid = dynamic_cast<Panel*>(main->FindByName("DiamGridPanel"));
    auto* cell = grid ? grid->FindByName("30") : nullptr;
    if (!header || !cell) {
        state.SkipWithError("no header or cell");
        return;
    }
    long long taps = 0;
    for (auto _ : state) {
        cell->Click(1, 1);
        ++taps;
        cell->Draw(nullptr);
        benchmark::DoNotOptimize(header->Draw(nullptr));
    }
    // The header's total, read back from the text it drew.
    const long long shown = std::atoll(header->secondText.GetText() ? header->secondText.GetText() : "");
    SetAnswer(state, shown == (taps < 1000000 ? taps : 1000000) ? 1 : 0);
}
BENCHMARK(GridTap)->Name("StockGridTap/ours")->Unit(benchmark::kMicrosecond);

} // namespace
