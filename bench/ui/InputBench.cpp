// Typing into a 4,000-character edit line at 1340 x 860: each key goes in
// through the physical keyboard path and the input pop-up is redrawn after
// it, as on screen. The time per key is the benchmark's time; no outside
// library does this work, so there is no reference side.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/Property.h"
#include "ui/controls/Input.h"
#include "ui/input/InputManager.h"
#include "ui/surface/Surface.h"

namespace {

// cursorKey 35 types at the end of the text (scrolled), 36 at its start.
// With wholePanel clear only the edit line is drawn again, which shows
// what the typing itself costs apart from the keyboard's keys and the
// dimmed window put back under the pop-up.
void TypeIntoLongLine(benchmark::State& state, int cursorKey, bool wholePanel)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    Surface surface;
    if (!surface.Resize(1340, 860, nullptr, 0.2)) {
        state.SkipWithError("no canvas");
        return;
    }
    Property value;
    std::string text;
    for (int i = 0; text.size() < 4000; ++i)
        text += "word" + std::to_string(i % 10) + " ";
    text.resize(4000);
    value.DefineText(ValueString, text.c_str(), "Text", "Text", "A long text", nullptr);
    Input* input = new Input;
    surface.AddInput(input, 0, 1, &value, false, false);
    surface.Layout();
    if (!input->Click(5, 5) || !surface.inputManager->openPanel) {
        state.SkipWithError("the editor did not open");
        return;
    }
    InputManager& manager = *surface.inputManager;
    manager.ProcessKeyboard(cursorKey, true);
    Panel* panel = manager.openPanel;
    panel->Draw(nullptr);
    int64_t keys = 0;
    for (auto _ : state) {
        // A letter, then a backspace: the line stays 4,000 characters long.
        manager.ProcessKeyboard((keys & 1) ? 8 : 'k', false);
        if (wholePanel)
            panel->Draw(nullptr);
        ++keys;
        benchmark::ClobberMemory();
    }
    if (manager.EditLine()->name.GetLength() < 4000) {
        state.SkipWithError("the text lost characters");
        return;
    }
    state.counters["keys/s"] = benchmark::Counter(double(keys), benchmark::Counter::kIsRate);
}

void TypeAtEnd(benchmark::State& state)
{
    TypeIntoLongLine(state, 35, true);
}
void TypeAtStart(benchmark::State& state)
{
    TypeIntoLongLine(state, 36, true);
}
void TypeLineOnly(benchmark::State& state)
{
    TypeIntoLongLine(state, 35, false);
}

BENCHMARK(TypeAtEnd)->Name("EditLine4000/end/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeAtStart)->Name("EditLine4000/start/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(TypeLineOnly)->Name("EditLine4000/lineOnly/ours")->Unit(benchmark::kMicrosecond);

} // namespace
