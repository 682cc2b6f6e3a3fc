// The layer manager's list: a full redraw of 200 rows whose files are
// checked and whose counts are cached, and moving 100 selected layers of a
// group of 1,000 with the list rebuilt. No outside program draws this list:
// both are waits judged against a frame (16 ms).
#include <benchmark/benchmark.h>

#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "features/Table.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "ui/controls/UiState.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class BenchCore final : public QuietCore {
public:
    BenchCore() { SetCore(this, this); }
    ~BenchCore() { SetCore(nullptr, nullptr); }
};

std::string LayerFile()
{
    static std::string path = [] {
        std::string p = (std::filesystem::temp_directory_path() / "rv_bench_layer_list.shp").string();
        if (FILE* f = std::fopen(p.c_str(), "wb"))
            std::fclose(f);
        return p;
    }();
    return path;
}

void FillMap(Map& map, int count, bool withFiles)
{
    for (int i = 0; i < count; ++i) {
        auto* layer = new LayerVector;
        layer->type = TypeVectorShp;
        layer->geomType = 1 + i % 3;
        std::string name = "Layer " + std::to_string(i);
        layer->Name.SetText(name.c_str());
        if (withFiles)
            layer->Source.SetText(LayerFile().c_str());
        layer->table.shownCount = 0;
        map.Append(layer);
    }
}

void ListRedraw(benchmark::State& state)
{
    BenchCore core;
    BenchRoot root(280, 860);
    Panel* host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
    Map map;
    FillMap(map, 200, true);
    LayerManager manager(&map, nullptr);
    manager.Open(host);
    root.Layout();
    Panel* list = manager.ListPanel();
    const int range = list->contentLength - list->height;
    int step = 0;
    int rows = 0;
    for (auto _ : state) {
        list->scrollOffset = int((int64_t(step++) * 7919) % (range > 0 ? range : 1));
        // Every row draws, as a full list would on a tall screen.
        rows = 0;
        for (Control* c = list->firstChild; c; c = c->next)
            rows += c->Draw(nullptr) ? 1 : 0;
    }
    SetAnswer(state, rows);
    SetBudget(state, 16);
    root.DeleteChildren();
    LayerManagerShell().layerPanel = nullptr;
}

void MoveSelected(benchmark::State& state)
{
    BenchCore core;
    BenchRoot root(280, 860);
    Panel* host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
    Map map;
    FillMap(map, 1000, false);
    LayerManager manager(&map, nullptr);
    manager.Open(host);
    for (int i = 0; i < 1000; i += 10)
        map.layers[i]->marked = true;
    bool up = true;
    for (auto _ : state) {
        manager.MoveLayers(up);
        up = !up;
    }
    int rows = 0;
    for (Control* c = manager.ListPanel()->firstChild; c; c = c->next)
        ++rows;
    SetAnswer(state, rows);
    SetBudget(state, 16);
    root.DeleteChildren();
    LayerManagerShell().layerPanel = nullptr;
}

} // namespace

BENCHMARK(ListRedraw)->Name("LayerListRedraw200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MoveSelected)->Name("MoveLayers100of1000/ours")->Unit(benchmark::kMillisecond);
