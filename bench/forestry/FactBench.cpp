// The money book and the owners against absolute budgets on one core (no
// outside tool does this work): one draw of the fact list's income/outgo
// row over 30,000 fact records under 1 ms, both as it is drawn again while
// nothing changed and as the first draw after a change (the totals summed
// anew); the owner lookup over an owner table of 100,000 rows under 50 ms.
// The answers are the balance drawn and the owners found, so work skipped
// cannot look fast.
#include "Answer.h"

#include "features/Table.h"
#include "forestry/Forestry.h"
#include "forestry/ForestryBaseData.h"
#include "forestry/Owners.h"
#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "gfx/canvas/Canvas.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const kFactCosts[] = {"Sale", "Fuel", "Wages", "Seedlings", "Fence", "Grant", "Rent", ""};

// 30,000 records over twenty cost types, two of them income.
void FillFacts(Forestry& f)
{
    ForestryCodeList::Clear();
    ForestryCodeList::Add("Sale", "Income", 1);
    ForestryCodeList::Add("Grant", "Income", 1);
    for (int i = 0; i < 18; ++i)
        ForestryCodeList::Add(i < 5 ? kFactCosts[1 + i] : ("Cost" + std::to_string(i)).c_str(), "Costs", -1);
    f.FactRecs().resize(30000);
    for (size_t i = 0; i < f.FactRecs().size(); ++i) {
        FactRec& r = f.FactRecs()[i];
        r.Set("P", "Woodco", "Staff", kFactCosts[i % 8], "None", 45000, 1, double(i % 997) + 0.25);
    }
    f.FactRecsChanged();
}

double FactExpectedBalance(const Forestry& f)
{
    double income = 0, outgo = 0;
    f.SumFactRecs(income, outgo, false);
    return income - outgo;
}

void FactRowDraw(benchmark::State& state, bool changed)
{
    SetAppFolder(GetDefaultAppFolder());
    Map map;
    Forestry forestry(&map);
    FillFacts(forestry);
    Canvas canvas;
    canvas.SetSize(1280, 80);
    canvas.SetTheme(0);
    canvas.SetUiMetrics(0.2);
    if (!canvas.SetFont(kDefaultFontFamily)) {
        state.SkipWithError("no font file");
        return;
    }
    Forestry::FactIncomeOutgoContent row(&forestry);
    row.width = 1280;
    row.height = 70;
    row.Draw(&canvas);
    for (auto _ : state) {
        if (changed)
            forestry.FactRecsChanged();
        row.Draw(&canvas);
        benchmark::DoNotOptimize(canvas.pixels);
    }
    SetAnswer(state, row.income - row.outgo == FactExpectedBalance(forestry) ? row.income - row.outgo : 0);
    ForestryCodeList::Clear();
}

void FactRowRedraw(benchmark::State& state)
{
    FactRowDraw(state, false);
}
BENCHMARK(FactRowRedraw)->Name("FactIncomeOutgoRow30000/ours")->Unit(benchmark::kMicrosecond);

void FactRowAfterChange(benchmark::State& state)
{
    FactRowDraw(state, true);
}
BENCHMARK(FactRowAfterChange)->Name("FactIncomeOutgoRowAfterChange30000/ours")->Unit(benchmark::kMicrosecond);

// 100,000 owner rows of 25,000 land parcels: four owners each.
LayerVector& OwnerLayer()
{
    static LayerVector* layer = [] {
        auto* l = new LayerVector;
        for (const char* name :
            {"Id", "Name", "Second", "Third", "Note", "Settlement", "Hrsz", "Numerator", "Denominator"})
            l->table.AddField(name, ValueString, 64, 0, WriteLoad, nullptr, false);
        Record r;
        l->table.Populate(r);
        for (int i = 0; i < 100000; ++i) {
            const std::string hrsz = std::to_string(i / 4);
            const std::string id = std::to_string(i);
            const std::string name = "Owner " + id;
            const char* texts[] = {id.c_str(), name.c_str(), "Second text", "Street 12, Town", "", "Erdo",
                hrsz.c_str(), "1", "4"};
            for (int k = 0; k < 9; ++k)
                r.values[k].SetText(texts[k]);
            l->table.AddRecord(r, WriteLoad);
        }
        return l;
    }();
    return *layer;
}

void OwnerLookup(benchmark::State& state)
{
    Table& table = OwnerLayer().table;
    std::vector<ForestryTextItem> found;
    for (auto _ : state)
        CollectOwners(table, "Erdo 12345", found);
    SetAnswer(state, found.size() == 4 && found[0].denominator == 4 ? double(found.size()) : 0);
}
BENCHMARK(OwnerLookup)->Name("OwnerLookup100000/ours")->Unit(benchmark::kMillisecond);

} // namespace
