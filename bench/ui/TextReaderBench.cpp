// The text reader on a 50 MB log: time to the first screen (open, read the
// beginning, index and draw) and per scroll step near the end. The reference is reading the same
// file with the standard streams and counting its lines with std::count;
// both sides must agree on the line count before the ratio is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchRoot.h"
#include "foundation/AppGlobals.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"
#include "ui/widgets/TextDisplays.h"

namespace {

// A 50 MB log of varied lines, some of them long; written once.
const std::string& LogPath()
{
    static const std::string path = [] {
        std::string p = "/tmp/ravolin_bench_log_50mb.txt";
        std::ifstream probe(p, std::ios::binary | std::ios::ate);
        if (probe && probe.tellg() >= 50ll * 1000 * 1000)
            return p;
        std::ofstream out(p, std::ios::binary);
        long long written = 0;
        for (int i = 0; written < 50ll * 1000 * 1000; ++i) {
            std::string line = "2026-12-17 00:00:" + std::to_string(i % 60) + " GNSS fix " + std::to_string(i)
                + " quality 4 satellites 17 hdop 0.7";
            if (i % 97 == 0)
                line += std::string(300, 'x');
            line += '\n';
            out << line;
            written += (long long)line.size();
        }
        return p;
    }();
    return path;
}

long long ReferenceLines()
{
    std::ifstream in(LogPath(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return (long long)std::count(all.begin(), all.end(), '\n');
}

void BM_FirstScreen(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    const std::string& path = LogPath();
    for (auto _ : state) {
        BenchRoot root(1340, 860);
        TextReaderControl* reader
            = static_cast<TextReaderControl*>(root.Add(new TextReaderControl, 0, "Reader", 100));
        reader->SetText(nullptr, 4);
        reader->LoadText(path.c_str());
        root.Layout();
        root.Draw(nullptr);
        // Not the paragraph count: that reads the whole file.
        benchmark::DoNotOptimize(reader->FirstParagraph());
    }
}

void BM_ReferenceRead(benchmark::State& state)
{
    LogPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceLines());
}

void BM_ScrollStepAtTheEnd(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    BenchRoot root(1340, 860);
    TextReaderControl* reader
        = static_cast<TextReaderControl*>(root.Add(new TextReaderControl, 0, "Reader", 100));
    reader->LoadText(LogPath().c_str());
    root.Layout();
    root.Draw(nullptr);
    reader->ScrollToEnd();
    reader->ScrollLines(-200);
    int direction = 1;
    for (auto _ : state) {
        // One wheel step and a redraw, back and forth near the end.
        reader->Zoom(0, 0, direction > 0 ? 0.8 : 1.25, 0);
        direction = -direction;
    }
}

// Agreement and the ratio, printed once.
void BM_Agreement(benchmark::State& state)
{
    BenchRoot root(1340, 860);
    TextReaderControl* reader
        = static_cast<TextReaderControl*>(root.Add(new TextReaderControl, 0, "Reader", 100));
    const auto t0 = std::chrono::steady_clock::now();
    reader->LoadText(LogPath().c_str());
    root.Layout();
    root.Draw(nullptr);
    const auto t1 = std::chrono::steady_clock::now();
    const long long reference = ReferenceLines();
    const auto t2 = std::chrono::steady_clock::now();
    // No line of the log reaches the piece length, so paragraphs are lines.
    if (reader->ParagraphCount() != reference) {
        state.SkipWithError("the reader and the reference disagree on the line count");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(reader->ParagraphCount());
    const double ours = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double theirs = std::chrono::duration<double, std::milli>(t2 - t1).count();
    std::printf("lines %lld; first screen %.1f ms, stream read and count %.1f ms, ratio %.2f\n", reference,
        ours, theirs, ours / theirs);
}

} // namespace

BENCHMARK(BM_Agreement)->Iterations(1)->Name("TextReader50MB/agreement");
BENCHMARK(BM_FirstScreen)
    ->Name("TextReader50MB/first_screen/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ReferenceRead)
    ->Name("TextReader50MB/read_and_count/stdlib")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ScrollStepAtTheEnd)
    ->Name("TextReader50MB/scroll_step/ours")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
