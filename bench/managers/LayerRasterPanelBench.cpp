// The raster panel's colour-mode change on a 10,000 x 10,000 raster up to
// the redraw request (budget 1 ms), and the WMS panel's "Layers" page of
// 2,000 server layers built, laid out and drawn (budget 50 ms). No outside
// program builds these panels, so both run against their budgets only. The
// mode change answers how many of another layer's cached blocks survived
// (all 200), the page how many rows it holds.
#include <benchmark/benchmark.h>

#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "managers/LayerRasterPanel.h"
#include "raster/LayerRaster.h"
#include "services/RasterWms.h"
#include "ui/controls/UiState.h"

#include <memory>
#include <string>

namespace {

constexpr int kRasterSide = 10000;
constexpr int kOtherBlocks = 200;
constexpr int kWmsLayers = 2000;

class RasterPanelBenchCore final : public QuietCore {
public:
    RasterPanelBenchCore() { SetCore(this, this); }
    ~RasterPanelBenchCore() { SetCore(nullptr, nullptr); }
};

struct RasterPanelFixture {
    RasterPanelFixture()
    {
        host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
        map.Name.SetText("Bench");
        manager = std::make_unique<LayerManager>(&map, nullptr);
        LayerManagerShell().layerPanel = host;
    }
    ~RasterPanelFixture()
    {
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        ClearEditLayers();
    }

    RasterPanelBenchCore core;
    BenchRoot root {280, 860};
    Panel* host = nullptr;
    Map map;
    std::unique_ptr<LayerManager> manager;
};

void ColorModeChange(benchmark::State& state)
{
    RasterPanelFixture f;
    auto* raster = new LayerRaster;
    raster->type = TypeRasterTif;
    raster->Name.SetText("Ortho");
    raster->width = raster->height = kRasterSide;
    raster->bandCount = 3;
    f.map.Append(raster);
    auto* other = new LayerRaster;
    other->type = TypeRasterTif;
    f.map.Append(other);
    RasterBlockCache& cache = RasterBlockCache::Get();
    for (int i = 0; i < kOtherBlocks; ++i)
        cache.slots[i].owner = other;
    f.manager->OpenLayer(raster, false);
    f.root.Layout();
    auto* input = dynamic_cast<LayerManager::RasterRenderInput*>(f.manager->Page().Pages()->FindByName("Color mode"));
    int step = 0;
    for (auto _ : state) {
        // Composite and elevation modes in turn: each rebuilds its own tables.
        raster->ColorMode.SetInt(step++ % 2 ? 9 : 2);
        input->Change();
    }
    int survived = 0;
    for (const RasterBlock& slot : cache.slots)
        survived += slot.owner == other;
    for (RasterBlock& slot : cache.slots)
        slot.owner = nullptr;
    SetAnswer(state, survived);
}

void WmsLayersPage(benchmark::State& state)
{
    RasterPanelFixture f;
    auto* layer = new RasterWMS;
    layer->Name.SetText("Server");
    WMSLayerItem* last = nullptr;
    for (int i = 0; i < kWmsLayers; ++i) {
        auto* node = new WMSLayerItem;
        const std::string name = "layer" + std::to_string(i);
        node->Name.Set(name.c_str());
        node->Title.Set(("Layer " + std::to_string(i)).c_str());
        node->Abstract.Set("Orthophoto of the survey area");
        node->Selected = i % 3 == 0;
        if (last)
            last->Next = node;
        else
            layer->LayerTree = node;
        last = node;
    }
    f.map.Append(layer);
    f.manager->RememberPage(2);
    f.manager->OpenLayer(layer, false);
    f.root.Layout();
    int rows = 0;
    for (auto _ : state) {
        f.manager->Page().WmsLayers()->Rebuild();
        f.root.Layout();
        f.manager->Page().WmsLayers()->Draw(nullptr);
        state.PauseTiming();
        auto* list = dynamic_cast<Panel*>(f.manager->Page().WmsLayers()->firstChild);
        rows = 0;
        for (Control* c = list ? list->firstChild : nullptr; c; c = c->next)
            ++rows;
        state.ResumeTiming();
    }
    SetAnswer(state, rows);
}

} // namespace

BENCHMARK(ColorModeChange)->Name("RasterColorModeChange10000x10000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(WmsLayersPage)->Name("WmsLayersPage2000/ours")->Unit(benchmark::kMillisecond);
