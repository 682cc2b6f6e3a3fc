// Opening the message panel over a message list of 100,000 entries: it reads
// only the newest twenty. Listed beside it without a ratio: the same twenty
// rows formatted from a plain std::vector with strftime, without building any
// control, which shows what the panel itself costs.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "app/AppInfoPanels.h"
#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 100000;
// Seconds from the system's day count origin to the Unix epoch.
constexpr double kUnixEpoch = 62167046400.0;

void FillMessageList()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kMessages; ++i)
            LogMessage(LogNote, ("Message " + std::to_string(i)).c_str(), i % 3 ? "Detail text" : "");
    });
}

uint32_t HashRows(const std::vector<std::string>& rows)
{
    uint32_t hash = 2166136261u;
    for (const std::string& r : rows)
        hash = HashBytes(r.data(), r.size() + 1, hash);
    return hash;
}

void BM_MessagePanelOurs(benchmark::State& state)
{
    // The fonts lie beside the program; a first opening loads them, so that
    // the timed ones log nothing and both sides read the same newest entries.
    SetAppFolder(GetDefaultAppFolder().GetText());
    App app;
    app.Resize(1340, 860, nullptr, 0.2);
    if (!app.BuildMainLayout(1340) || !app.OpenMessagePanel()) {
        state.SkipWithError("no layout");
        return;
    }
    static_cast<Panel*>(app.leftPanel->firstChild)->Destroy(false, false);
    FillMessageList();
    std::vector<std::string> rows;
    for (auto _ : state) {
        app.OpenMessagePanel();
        state.PauseTiming();
        auto* panel = dynamic_cast<Panel*>(app.leftPanel->firstChild);
        auto* list = panel ? dynamic_cast<Panel*>(panel->FindByName("MessageList")) : nullptr;
        rows.clear();
        for (Control* c = list ? list->firstChild : nullptr; c; c = c->next)
            rows.push_back(std::string(c->name.GetText()) + "|" + static_cast<Content*>(c)->detailText.GetText());
        if (panel)
            panel->Destroy(false, false);
        state.ResumeTiming();
    }
    SetAnswer(state, HashRows(rows));
}

struct PlainEntry {
    std::string title;
    std::string detail;
    double time;
};

void BM_MessagePanelRef(benchmark::State& state)
{
    FillMessageList();
    std::vector<PlainEntry> entries;
    {
        std::lock_guard<std::mutex> hold(GetLogLock());
        Array<LogBaseEntry*>& list = GetLogEntries();
        for (int i = 0; i < list.GetCount(); ++i)
            entries.push_back({list[i]->title.GetText(), list[i]->detail.GetText(), list[i]->time});
    }
    std::mutex lock;
    std::vector<std::string> rows;
    for (auto _ : state) {
        std::lock_guard<std::mutex> hold(lock);
        rows.clear();
        const size_t n = entries.size();
        for (size_t i = n; i > 0 && i > n - 20; --i) {
            const PlainEntry& e = entries[i - 1];
            std::string second;
            if (!e.detail.empty())
                second = std::string(Translation::Lookup(e.detail.c_str())) + "-";
            // Time values count wall-clock seconds; as UTC fields they read back unchanged.
            const auto whole = static_cast<std::time_t>(e.time - kUnixEpoch);
            std::tm fields {};
            gmtime_r(&whole, &fields);
            char text[32];
            std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &fields);
            rows.push_back(e.title + "|" + second + text);
        }
        benchmark::DoNotOptimize(rows.data());
    }
    SetAnswer(state, HashRows(rows));
}

} // namespace

BENCHMARK(BM_MessagePanelOurs)->Name("MessagePanel100000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessagePanelRef)->Name("MessagePanel100000/rows_only")->Unit(benchmark::kMicrosecond);
