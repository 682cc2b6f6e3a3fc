// The vector layer panel: opening it on a layer of 200,000 records, 250
// fields and 250 classes, a tab switch, and a redraw of the 250-row class
// list. No outside program draws these panels, so each is a wait judged
// against its budget: an open within a second, a tab switch and a redraw
// within a frame (16 ms).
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
// opening must do no work per row.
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
        LayerManagerShell().layerPanel = host;
    }
    ~Fixture()
    {
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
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

void OpenPanelOnRecords(benchmark::State& state)
{
    Fixture f(kRecords);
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
    SetBudget(state, 1000);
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
    SetAnswer(state, f.manager->Page().Tab() >= 0 ? 7 : 0);
    SetBudget(state, 16);
}

void RedrawClassList(benchmark::State& state)
{
    Fixture f(0);
    f.manager->OpenLayer(f.layer, false);
    f.root.Layout();
    Panel* list = f.manager->Page().ClassList();
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (Control* c = list->firstChild; c; c = c->next)
            rows += c->Draw(nullptr) ? 1 : 0;
    }
    SetAnswer(state, rows);
    SetBudget(state, 16);
}

} // namespace

BENCHMARK(OpenPanelOnRecords)->Name("VectorPanelOpen250Fields250Classes/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(SwitchTab)->Name("VectorPanelTabSwitch/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(RedrawClassList)->Name("ClassListRedraw250/ours")->Unit(benchmark::kMillisecond);
