// The tool bar's refresh, which runs on every map click, over maps of 10,
// 100 and 1,000 layers in nested groups. No library does this work: the
// time per refresh is printed alone.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "app/App.h"
#include "app/AppToolBar.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <memory>

namespace {

// count layers: each group holds nine layers and the next group, so the
// tree is count / 10 groups deep; no online layer, so the whole tree is
// walked. The draw, survey, CoGo and GIS layers are the deepest ones.
void FillMap(Map& map, int count)
{
    LayerGroup* group = &map;
    LayerVector* last = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 9) {
            auto* inner = new LayerGroup;
            inner->type = TypeLayerGroup;
            group->Append(inner);
            group = inner;
            continue;
        }
        auto* layer = new LayerVector;
        layer->type = TypeVectorShp;
        layer->geomType = 1 + i % 3;
        layer->Edit.SetInt(1);
        group->Append(layer);
        last = layer;
    }
    SetDrawLayer(last);
    SetSurveyLayer(last);
    SetCogoLayer(last);
    SetGisLayer(last);
}

void BM_ToolBarRefresh(benchmark::State& state)
{
    Map map;
    FillMap(map, int(state.range(0)));
    auto app = std::make_unique<App>();
    app->Resize(1340, 860, nullptr, 0.2);
    app->map = &map;
    if (!app->BuildMainLayout(1340) || !app->LoadToolDef()) {
        state.SkipWithError("no layout");
        return;
    }
    // The GIS set has the most rules that read the layer.
    app->activeToolSet = 7;
    app->SetTool(47);
    app->toolBar->Build(7);
    for (auto _ : state) {
        app->toolBar->Refresh(true);
        benchmark::ClobberMemory();
    }
    int shown = 0;
    for (Control* c = app->toolBar->firstChild; c; c = c->next)
        shown += !(c->flags & ControlFlag::Hidden);
    SetAnswer(state, shown);
    app.reset();
    ClearEditLayers();
}

} // namespace

BENCHMARK(BM_ToolBarRefresh)->Name("ToolBarRefreshLayers/ours")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
