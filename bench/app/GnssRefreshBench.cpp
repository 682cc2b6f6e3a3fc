// One receiver position from its sentence to the position log: a GGA
// sentence read into the receiver state, then the application's position
// refresh (the map position, the follow step and the day's log layer) on a
// projected map with the position log on. No other program does this work,
// so there is no reference.
#include "Answer.h"

#include "app/App.h"
#include "app/AppEntry.h"
#include "foundation/AppGlobals.h"
#include "foundation/MainThread.h"
#include "gnss/Gnss.h"
#include "gnss/GnssInput.h"
#include "layers/Map.h"
#include "layers/VectorLog.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// "$GPGGA,...*hh" of a walk near 47.5 N 19 E, a metre or so a sentence.
std::vector<std::string> Sentences(int count)
{
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k) {
        const double lat = 47.5 + 1e-5 * k * std::cos(k * 0.01);
        const double lon = 19.0 + 1e-5 * k * std::sin(k * 0.013);
        const double latMin = (lat - 47.0) * 60.0;
        const double lonMin = (lon - 19.0) * 60.0;
        char body[128];
        std::snprintf(body, sizeof body,
            "GPGGA,%02d%02d%02d.00,47%07.4f,N,019%07.4f,E,4,12,0.7,100.0,M,40.0,M,,", (k / 3600) % 24,
            (k / 60) % 60, k % 60, latMin, lonMin);
        unsigned sum = 0;
        for (const char* c = body; *c; ++c)
            sum ^= static_cast<unsigned char>(*c);
        char line[160];
        std::snprintf(line, sizeof line, "$%s*%02X", body, sum);
        out.emplace_back(line);
    }
    return out;
}

void GnssRefreshPerPosition(benchmark::State& state)
{
    RecordMainThread();
    const std::string root = (std::filesystem::temp_directory_path() / "ravolin-bench-gnss/").string();
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root + "project");
    AppEntry::SeedDataRoot(RAVOLIN_SOURCE_DIR "/Userdir/", root.c_str());
    InitAppGlobals(GetDefaultAppFolder().GetText(), root.c_str(), "", "", "bench");
    const std::string project = root + "project/bench.rvp";
    std::FILE* f = std::fopen(project.c_str(), "wb");
    if (f)
        std::fclose(f);
    CurrentProjectPath().Set(project.c_str());
    SettingsData& settings = SettingsData::Get();
    settings.map.GnssLog.SetInt(1);
    settings.map.SmartGnssZoom.SetInt(0);

    auto* map = new Map;
    map->projection.SetDefault();
    auto app = std::make_unique<App>();
    app->map = map;
    app->Resize(1340, 860, nullptr, 0.2);
    if (!app->BuildMainLayout(1340)) {
        state.SkipWithError("no layout");
        return;
    }
    const std::vector<std::string> sentences = Sentences(4096);
    size_t next = 0;
    for (auto _ : state) {
        ReadNmea(app->gnss, sentences[next].c_str(), false, false);
        next = (next + 1) % sentences.size();
        benchmark::DoNotOptimize(app->RefreshGnssPosition());
    }
    VectorLog* log = map->GetPositionLogLayer(false);
    const int logged = log ? log->table.GetRecordCount() : 0;
    SetAnswer(state, logged);
    if (logged == 0)
        state.SkipWithError("nothing logged");
    app.reset();
    delete map;
    settings.map.GnssLog.SetInt(0);
    CurrentProjectPath().Clear();
    std::filesystem::remove_all(root);
}

} // namespace

BENCHMARK(GnssRefreshPerPosition)->Name("GnssRefreshPerPosition/ours")->Unit(benchmark::kMicrosecond);
