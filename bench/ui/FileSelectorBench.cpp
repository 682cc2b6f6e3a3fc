// The file selector listing a folder of 50,000 files through a filter and
// drawing its first screen. The reference reads the same folder with
// std::filesystem (readdir underneath, as ls does) and counts the files the
// filter keeps; both sides must agree on that count before the ratio is
// printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchRoot.h"
#include "foundation/AppGlobals.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"
#include "ui/files/FileSelector.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFilter = ".shp.tif";

// 50,000 empty files of four extensions and 20 folders; made once.
const std::string& Folder()
{
    static const std::string path = [] {
        std::string p = "/tmp/ravolin_bench_50k_files/";
        if (fs::exists(p + "f49999.dbf"))
            return p;
        fs::create_directories(p);
        static const char* const ext[] = {".shp", ".tif", ".txt", ".dbf"};
        for (int i = 0; i < 50000; ++i)
            std::ofstream(p + "f" + std::to_string(i) + ext[i % 4]);
        for (int i = 0; i < 20; ++i)
            fs::create_directories(p + "folder" + std::to_string(i));
        return p;
    }();
    return path;
}

int ListAndDraw(BenchRoot& root)
{
    FileSelector* selector = new FileSelector(&root);
    root.Add(selector, 0, nullptr, 100);
    root.Layout();
    selector->SetUp("Open", nullptr, 1, Folder().c_str(), Folder().c_str(), nullptr, kFilter, false, 0, false, false);
    root.Layout();
    root.Draw(nullptr);
    int files = 0;
    for (Control* c = selector->fileListPanel->firstChild; c; c = c->next)
        files += c->id == 0;
    return files;
}

int ReferenceCount()
{
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(Folder())) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && FileSelector::MatchesFilter(name.c_str(), kFilter))
            ++n;
    }
    return n;
}

void BM_Selector(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    Folder();
    for (auto _ : state) {
        BenchRoot root(1340, 860);
        benchmark::DoNotOptimize(ListAndDraw(root));
    }
}

void BM_Readdir(benchmark::State& state)
{
    Folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceCount());
}

void BM_Agreement(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    Folder();
    BenchRoot root(1340, 860);
    const auto t0 = std::chrono::steady_clock::now();
    const int ours = ListAndDraw(root);
    const auto t1 = std::chrono::steady_clock::now();
    const int reference = ReferenceCount();
    const auto t2 = std::chrono::steady_clock::now();
    if (ours != reference) {
        state.SkipWithError("the selector and readdir disagree on the files listed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ours);
    const double a = std::chrono::duration<double, std::milli>(t1 - t0).count();
    const double b = std::chrono::duration<double, std::milli>(t2 - t1).count();
    std::printf("files %d; list and first screen %.1f ms, readdir %.1f ms, ratio %.2f\n", ours, a, b, a / b);
}

} // namespace

BENCHMARK(BM_Agreement)->Iterations(1)->Name("FileSelector50k/agreement");
BENCHMARK(BM_Selector)->Name("FileSelector50k/list_and_first_screen/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Readdir)->Name("FileSelector50k/readdir/stdlib")->Unit(benchmark::kMillisecond)->UseRealTime();
