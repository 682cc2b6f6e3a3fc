// Building a record's attribute list of 300 fields in 20 groups, each row
// with a visibility expression, and refreshing it after one change.
#include "Answer.h"
#include "editing/RecordEditor.h"
#include "features/Record.h"
#include "layers/LayerVector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int FieldCount = 300;
constexpr int GroupCount = 20;

std::unique_ptr<LayerVector> MakeLayer()
{
    auto layer = std::make_unique<LayerVector>();
    layer->Name.SetText("Wide");
    layer->Edit.SetInt(1);
    for (int i = 0; i < FieldCount; ++i) {
        Field* f = layer->table.AddField(("F" + std::to_string(i)).c_str(), i % 2 ? ValueInt : ValueString, 20, 0,
            0, nullptr, false);
        f->Group.Set(("Group" + std::to_string(i * GroupCount / FieldCount)).c_str());
        if (i > 0)
            f->VisibilityExpr.Set(i % 3 ? "[F1] < 50" : "[F1] = 1");
    }
    Record record;
    layer->table.Populate(record);
    for (int i = 0; i < FieldCount; ++i)
        record.values[i].SetText(std::to_string(i).c_str());
    layer->table.AddRecord(record, WriteLoad);
    return layer;
}

int VisibleRows(Panel& host)
{
    int n = 0;
    auto* pages = dynamic_cast<Panel*>(host.FindByName("FieldGroupsPanel"));
    for (Control* page = pages ? pages->firstChild : nullptr; page; page = page->next) {
        for (Control* c = static_cast<Panel*>(page)->firstChild; c; c = c->next)
            n += !(c->flags & ControlFlag::Hidden);
    }
    return n;
}

void BuildRecFieldList(benchmark::State& state)
{
    auto layer = MakeLayer();
    int rows = 0;
    for (auto _ : state) {
        Panel host;
        Editing::BuildRecFieldList(&host, layer.get(), 0, false, false);
        rows = VisibleRows(host);
    }
    SetAnswer(state, rows);
}
BENCHMARK(BuildRecFieldList)->Name("BuildRecFieldList/ours")->Unit(benchmark::kMillisecond);

void RefreshAfterChange(benchmark::State& state)
{
    auto layer = MakeLayer();
    Panel host;
    Editing::BuildRecFieldList(&host, layer.get(), 0, false, false);
    int flip = 0;
    for (auto _ : state) {
        layer->activeRecord.values[1].SetInt(flip ? 1 : 60);
        flip = !flip;
        Editing::RefreshRecFieldList(&host, layer.get(), 1);
    }
    SetAnswer(state, VisibleRows(host));
}
BENCHMARK(RefreshAfterChange)->Name("RefreshRecFieldList/ours")->Unit(benchmark::kMillisecond);

} // namespace
