// Searching an enumeration list of 100,000 items letter by letter at
// 1340 x 860: each key goes in through the search keyboard's physical key
// path, which filters the list, lays out the pop-up and redraws it, as on
// screen. No outside program shows this list: a key is a wait judged
// against a frame (16 ms), and so is the Delete that brings every item back.
#include <benchmark/benchmark.h>

#include "Answer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/Property.h"
#include "ui/controls/Input.h"
#include "ui/input/InputManager.h"
#include "ui/surface/Surface.h"

namespace {

constexpr int kItems = 100000;
const char* const kWords[]
    = { "Oak", "Birch", "Pine", "Spruce", "Beech", "Larch", "Alder", "Hazel", "Maple", "Ash" };
// Typed one letter per iteration; after the last one Delete empties the
// phrase and the whole list comes back, timed on its own.
const char kPhrase[] = "birch 12";

std::string ItemName(int i)
{
    return std::string(kWords[i % 10]) + " " + std::to_string(i);
}

std::string ItemLabel(int i)
{
    return std::string(kWords[(i / 10) % 10]) + " stand " + std::to_string(i % 977);
}

// clearing: time only the Delete that brings all 100,000 keys back;
// otherwise time only the letters.
void SearchOurs(benchmark::State& state, bool clearing)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    Surface surface;
    if (!surface.Resize(1340, 860, nullptr, 0.2)) {
        state.SkipWithError("no canvas");
        return;
    }
    Property value;
    value.DefineText(ValueString, "", "Species", "Species", "A long code list", nullptr);
    for (int i = 0; i < kItems; ++i)
        value.AddEnumItem(i, ItemName(i).c_str(), ItemLabel(i).c_str(), 0, nullptr);
    value.SetType(ValueEnumByName);
    Input* input = new Input;
    surface.AddInput(input, 0, 1, &value, false, false);
    surface.Layout();
    if (!input->Click(5, 5) || !surface.inputManager->openPanel) {
        state.SkipWithError("the list did not open");
        return;
    }
    InputManager& manager = *surface.inputManager;
    Control* header = manager.enumPanel->firstChild;
    header->Click(header->width - 2, 2);
    surface.Draw(nullptr);
    size_t at = 0;
    int64_t keys = 0;
    for (auto _ : state) {
        if (clearing) {
            state.PauseTiming();
            for (const char* k = kPhrase; *k; ++k)
                surface.Key(static_cast<unsigned char>(*k), 0, 0);
            state.ResumeTiming();
            surface.Key(46, 1, 0);
        } else {
            if (at == sizeof kPhrase - 1) {
                state.PauseTiming();
                surface.Key(46, 1, 0);
                at = 0;
                state.ResumeTiming();
            }
            surface.Key(static_cast<unsigned char>(kPhrase[at++]), 0, 0);
        }
        ++keys;
        benchmark::ClobberMemory();
    }
    state.counters["keys/s"] = benchmark::Counter(double(keys), benchmark::Counter::kIsRate);
    SetBudget(state, 16);
    if (!clearing) {
        // The answer: how many rows the whole phrase leaves in the list.
        surface.Key(46, 1, 0);
        for (const char* k = kPhrase; *k; ++k)
            surface.Key(static_cast<unsigned char>(*k), 0, 0);
        Control* list = manager.enumPanel ? manager.enumPanel->firstChild : nullptr;
        while (list && std::strcmp(list->name.GetText(), "EnumListPanel") != 0)
            list = list->next;
        int rows = 0;
        for (Control* c = list ? static_cast<Panel*>(list)->firstChild : nullptr; c; c = c->next)
            ++rows;
        SetAnswer(state, rows);
    }
}

void TypeLetters(benchmark::State& state)
{
    SearchOurs(state, false);
}
void ClearPhrase(benchmark::State& state)
{
    SearchOurs(state, true);
}

BENCHMARK(TypeLetters)->Name("EnumSearch100k/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ClearPhrase)->Name("EnumClear100k/ours")->Unit(benchmark::kMillisecond);

} // namespace
