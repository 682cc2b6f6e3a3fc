// The layer manager's list: a full redraw of 200 rows whose files are
// checked and whose counts are cached, and moving 100 selected layers of a
// group of 1,000 with the list rebuilt. Baselines: the same rows as the
// toolkit's plain content rows, and the same moves on a bare array with
// plain rows rebuilt.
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
    Panel* list = manager.listPanel;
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
    root.DeleteChildren();
    LayerManagerParent = nullptr;
}

void ListRedrawPlain(benchmark::State& state)
{
    BenchRoot root(280, 860);
    Panel* list = root.AddPanel(new Panel, 0, "List", 100, true, false, false);
    for (int i = 0; i < 200; ++i) {
        auto* row = new Content;
        std::string name = "Layer " + std::to_string(i);
        list->Add(row, 24, name.c_str(), 1);
        row->detailText.Set("Info  - 0 record(s)");
        row->secondIcon = 11;
    }
    root.Layout();
    const int range = list->contentLength - list->height;
    int step = 0;
    int rows = 0;
    for (auto _ : state) {
        list->scrollOffset = int((int64_t(step++) * 7919) % (range > 0 ? range : 1));
        rows = 0;
        for (Control* c = list->firstChild; c; c = c->next)
            rows += c->Draw(nullptr) ? 1 : 0;
    }
    SetAnswer(state, rows);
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
    for (Control* c = manager.listPanel->firstChild; c; c = c->next)
        ++rows;
    SetAnswer(state, rows);
    root.DeleteChildren();
    LayerManagerParent = nullptr;
}

void MoveSelectedPlain(benchmark::State& state)
{
    BenchRoot root(280, 860);
    Panel* list = root.AddPanel(new Panel, 0, "List", 100, true, false, false);
    std::vector<int> order(1000);
    std::vector<char> marked(1000);
    for (int i = 0; i < 1000; ++i) {
        order[i] = i;
        marked[i] = i % 10 == 0;
    }
    bool up = true;
    for (auto _ : state) {
        // The same passing rule on a bare array.
        if (up) {
            for (int i = 1; i < 1000; ++i) {
                if (marked[order[i]])
                    std::swap(order[i], order[i - 1]);
            }
        } else {
            for (int i = 998; i >= 0; --i) {
                if (marked[order[i]])
                    std::swap(order[i], order[i + 1]);
            }
        }
        up = !up;
        list->DeleteChildren();
        for (int i = 0; i < 1000; ++i)
            list->Add(new Content, 0, nullptr, 0);
        list->Layout();
    }
    int rows = 0;
    for (Control* c = list->firstChild; c; c = c->next)
        ++rows;
    SetAnswer(state, rows);
}

} // namespace

BENCHMARK(ListRedraw)->Name("LayerListRedraw200/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ListRedrawPlain)->Name("LayerListRedraw200/ref")->Unit(benchmark::kMillisecond);
BENCHMARK(MoveSelected)->Name("MoveLayers100of1000/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MoveSelectedPlain)->Name("MoveLayers100of1000/ref")->Unit(benchmark::kMillisecond);
