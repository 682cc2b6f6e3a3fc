// The vector layer panel: opening it on a layer of many records, 250 fields
// and 250 classes, a tab switch, and a redraw of the 250-row class list. No
// outside program draws these panels, so the baselines are the same panel
// opened on the same layer without records (the opening must do no work per
// record: the ratio stays near 1), a plain scroll of seven plain pages, and
// the toolkit's plain content rows with the same texts.
#include <benchmark/benchmark.h>

#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerClass.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerVectorPanel.h"
#include "ui/controls/UiState.h"

#include <memory>
#include <string>

namespace {

constexpr int kFields = 250;
constexpr int kClasses = 250;
// A million rows of 250 cells do not fit beside seven other builds; the
// pair shows whether the opening grows with the rows at all.
constexpr int kRecords = 200000;

class PanelBenchCore final : public QuietCore {
public:
    PanelBenchCore() { SetCore(this, this); }
    ~PanelBenchCore() { SetCore(nullptr, nullptr); }
};

LayerVector* BigLayer(int records)
{
    auto* layer = new LayerVector;
    layer->type = TypeVectorShp;
    layer->geomType = 3;
    layer->Name.SetText("Stands");
    for (int f = 0; f < kFields; ++f) {
        std::string name = "F" + std::to_string(f);
        layer->table.AddField(name.c_str(), f % 2 ? ValueInt : ValueString, 10, 0, 0, nullptr, false);
    }
    Record record;
    layer->table.Populate(record);
    for (int i = 0; i < records; ++i)
        layer->table.AddRecord(record, WriteLoad);
    for (int c = 0; c < kClasses; ++c) {
        std::string value = std::to_string(c * 10) + " - " + std::to_string(c * 10 + 10);
        layer->AddClass(0xFF000000u + uint32_t(c) * 997u, c * 10, c * 10 + 10, value.c_str(), ValueInt);
    }
    return layer;
}

struct Fixture {
    explicit Fixture(int records)
    {
        host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
        layer = BigLayer(records);
        map.Append(layer);
        manager = std::make_unique<LayerManager>(&map, nullptr);
        LayerManagerParent = host;
    }
    ~Fixture()
    {
        root.DeleteChildren();
        LayerManagerParent = nullptr;
        EditLayers.Clear();
    }
    int Controls(Control* c) const
    {
        int n = 0;
        for (; c; c = c->next) {
            ++n;
            if (auto* p = dynamic_cast<Panel*>(c))
                n += Controls(p->firstChild);
        }
        return n;
    }

    PanelBenchCore core;
    BenchRoot root {280, 860};
    Panel* host = nullptr;
    Map map;
    LayerVector* layer = nullptr;
    std::unique_ptr<LayerManager> manager;
};

void OpenPanel(benchmark::State& state, int records)
{
    Fixture f(records);
    int built = 0;
    for (auto _ : state) {
        f.manager->OpenLayer(f.layer, false);
        f.root.Layout();
        built = f.Controls(f.host->firstChild);
        state.PauseTiming();
        f.host->DeleteChildren();
        state.ResumeTiming();
    }
    SetAnswer(state, built);
}

void OpenPanelOnRecords(benchmark::State& state)
{
    OpenPanel(state, kRecords);
}

void OpenPanelEmpty(benchmark::State& state)
{
    OpenPanel(state, 0);
}

void SwitchTab(benchmark::State& state)
{
    Fixture f(kRecords);
    f.manager->OpenLayer(f.layer, false);
    f.root.Layout();
    auto* tabs = dynamic_cast<Panel*>(f.host->FindByName("TabPanel"));
    int tab = 0;
    for (auto _ : state) {
        tab = (tab + 1) % 7;
        Control* button = tabs->firstChild;
        for (int i = 0; i < tab; ++i)
            button = button->next;
        button->Click(1, 1);
        f.host->Draw(nullptr);
    }
    SetAnswer(state, f.manager->tabIndex >= 0 ? 7 : 0);
}

void SwitchPlainPage(benchmark::State& state)
{
    BenchRoot root(280, 860);
    Panel* pages = root.AddPanel(new Panel, 0, "Pages", 100, true, false, true);
    for (int p = 0; p < 7; ++p) {
        Panel* page = pages->AddPanel(new Panel, 0, "Page", 100, true, false, false);
        for (int r = 0; r < 12; ++r) {
            auto* row = new Content;
            page->Add(row, 0, "Row", 1);
            row->detailText.Set("Value");
        }
    }
    root.Layout();
    int page = 0;
    for (auto _ : state) {
        page = (page + 1) % 7;
        pages->ScrollToChild(page);
        root.Draw(nullptr);
    }
    SetAnswer(state, 7);
}

void RedrawClassList(benchmark::State& state)
{
    Fixture f(0);
    f.manager->OpenLayer(f.layer, false);
    f.root.Layout();
    Panel* list = f.manager->classListPanel;
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (Control* c = list->firstChild; c; c = c->next)
            rows += c->Draw(nullptr) ? 1 : 0;
    }
    SetAnswer(state, rows);
}

void RedrawPlainRows(benchmark::State& state)
{
    BenchRoot root(280, 860);
    Panel* list = root.AddPanel(new Panel, 0, "List", 100, true, false, false);
    for (int c = 0; c < kClasses; ++c) {
        auto* row = new Content;
        std::string value = std::to_string(c * 10) + " - " + std::to_string(c * 10 + 10);
        list->Add(row, 24, value.c_str(), 1);
        row->detailText.Set(value.c_str());
        row->secondIcon = 11;
    }
    root.Layout();
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (Control* c = list->firstChild; c; c = c->next)
            rows += c->Draw(nullptr) ? 1 : 0;
    }
    SetAnswer(state, rows);
}

} // namespace

BENCHMARK(OpenPanelOnRecords)->Name("VectorPanelOpen250Fields250Classes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenPanelEmpty)->Name("VectorPanelOpen250Fields250Classes/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchTab)->Name("VectorPanelTabSwitch/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchPlainPage)->Name("VectorPanelTabSwitch/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawClassList)->Name("ClassListRedraw250/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawPlainRows)->Name("ClassListRedraw250/ref")->Unit(benchmark::kMillisecond);
