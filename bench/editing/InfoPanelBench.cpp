// The result list of an info query with 256 hits from three layers, grouped
// under layer separators. No outside library builds such a list, so only
// our side runs (budget: 16 ms).
#include "Answer.h"
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"
#include "features/Record.h"
#include "layers/LayerRecords.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

void BuildInfoPanel256(benchmark::State& state)
{
    Map map;
    LayerVector* layers[3];
    for (int k = 0; k < 3; ++k) {
        layers[k] = new LayerVector;
        layers[k]->Name.SetText(("Layer " + std::to_string(k)).c_str());
        layers[k]->geomType = GeometryPoint;
        map.Append(layers[k]);
    }
    Array<InfoHit> hits;
    for (int i = 0; i < 256; ++i) {
        InfoHit hit;
        hit.layer = layers[i * 3 / 256];
        hit.record = i;
        hit.text.Set(("Oak " + std::to_string(i) + " m").c_str());
        hits.Add(hit);
    }
    Editing::Shell().map = &map;
    int rows = 0;
    for (auto _ : state) {
        Panel host;
        Editing::BuildInfoPanel(&host, hits, true, "Oak");
        auto* list = dynamic_cast<Panel*>(host.FindByName("AttribResultPanel"));
        rows = 0;
        for (Control* c = list ? list->firstChild : nullptr; c; c = c->next)
            ++rows;
    }
    Editing::Shell() = ShellContext();
    Editing::GetOpenList() = Editing::OpenList();
    SetAnswer(state, rows);
}
BENCHMARK(BuildInfoPanel256)->Name("BuildInfoPanel256/ours")->Unit(benchmark::kMillisecond);

} // namespace
