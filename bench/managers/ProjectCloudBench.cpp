// Downloading a cloud project of 10 point layers of 100,000 records each
// from the fake service on loopback into a new project folder: the work
// outside the service calls (the project file written and loaded, the ten
// layer saves, the project saved) against its budget of 3 s on one core.
// Those steps are timed once more on the downloaded project; the service
// calls alone (into a scratch copy) are timed too and taken off the whole
// download as a second figure.
// No outside program does this work, so it runs against its budget only;
// the answer is the number of records the downloaded layers hold.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "cloud/Cloud.h"
#include "formats/vector/VectorShpDbf.h"
#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "layers/LayerType.h"
#include "layers/Map.h"
#include "managers/ProjectManager.h"
#include "settings/SettingsData.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kCloudBenchLayers = 10;
constexpr int kCloudBenchRecords = 100000;
constexpr double kCloudBenchBudgetSeconds = 3.0;

// The fake service on a loopback port, plain http (allowed to loopback).
struct CloudDownloadFake {
    pid_t pid = -1;
    std::string base;
    CloudDownloadFake()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            const std::string script = std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_cloud_server.py";
            execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string port;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            port += c;
        close(fds[0]);
        base = "http://127.0.0.1:" + port;
    }
    ~CloudDownloadFake()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    bool Control(const std::string& path, const std::string& json)
    {
        String body, response;
        body.Set(json.c_str());
        body.SetLength(body.GetLength());
        return HttpPost((base + path).c_str(), body, response, TransferLimits::kCloudReply);
    }
};

std::string CloudBenchQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out + "\"";
}

std::string CloudBenchReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

struct CloudBenchSetup {
    CloudDownloadFake fake;
    std::string folder = ScratchFolder("projectcloud");
    bool ok = false;
    CloudBenchSetup()
    {
        SetDataRoot(folder.c_str());
        SetDeviceIdentity("DEVICE01");
        SetNetworkCheck([] { return true; });
        VectorShpDbf::Register();
        SettingsData::StoreText(SettingsData::Get().app.CloudBaseUrl, (fake.base + "/en/api/").c_str());
        SettingsData::StoreText(SettingsData::Get().CloudUser, "anna");
        SettingsData::StoreText(SettingsData::Get().CloudPassword, "5f4dcc3b5aa765d61d8327deb882cf99");
        {
            std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
            SettingsData::Get().app.workDir.SetText((folder + "work/").c_str());
        }
        // The project text as a saved project of the ten layers gives it.
        CreateFolders((folder + "src/").c_str());
        Map made;
        made.ID.SetText("C1");
        made.Name.SetText("Forest");
        for (int l = 0; l < kCloudBenchLayers; ++l) {
            auto* layer = new VectorShpDbf();
            made.Append(layer);
            layer->geomType = 1;
            layer->Coordinates3d.SetInt(0);
            layer->table.AddField("Name", ValueString, 40, 0, 0, nullptr, false);
            layer->table.AddField("Number", ValueInt, 10, 0, 0, nullptr, false);
            const std::string name = "layer" + std::to_string(l);
            layer->Source.SetText((folder + "src/" + name + ".shp").c_str());
            layer->Name.SetText(name.c_str());
            layer->ID.SetText(("L" + std::to_string(l)).c_str());
            layer->PrepareForCloud();
            layer->LastRefreshTime.SetReal(1.0);
        }
        const std::string path = folder + "src/Forest.rvp";
        CurrentProjectPath().Set(path.c_str());
        if (!made.SaveProject(path.c_str(), 0))
            return;
        CurrentProjectPath().Set("");
        if (!fake.Control("/control/project_put", "{\"id\":\"C1\",\"name\":\"Forest\",\"owner\":\"bert\",\"text\":"
                + CloudBenchQuoted(CloudBenchReadAll(path)) + "}"))
            return;
        DeletePath((folder + "src").c_str());
        for (int l = 0; l < kCloudBenchLayers; ++l) {
            std::string json = "{\"project\":\"C1\",\"layer\":\"L" + std::to_string(l)
                + "\",\"fields\":\"Name,Number\",\"records\":[";
            for (int k = 0; k < kCloudBenchRecords; ++k) {
                json += std::string(k ? "," : "") + "{\"id\":\"R" + std::to_string(l) + "_" + std::to_string(k)
                    + "\",\"action\":\"I\",\"values\":\"[\\\"tree " + std::to_string(k) + "\\\"," + std::to_string(k)
                    + "]\",\"geometry\":\"point:[" + std::to_string(k % 1000) + "," + std::to_string(k / 1000) + "]\"}";
            }
            if (!fake.Control("/control/put", json + "]}"))
                return;
        }
        ok = true;
    }
    ~CloudBenchSetup() { DeletePath(folder.c_str()); }
};

CloudBenchSetup& CloudBench()
{
    static CloudBenchSetup setup;
    return setup;
}

using CloudBenchClock = std::chrono::steady_clock;

// The service calls alone: the project text, then every layer's records
// applied into a scratch copy loaded outside the timing.
double ServiceSeconds(CloudBenchSetup& s, int run)
{
    const std::string dir = s.folder + "scratch" + std::to_string(run) + "/";
    CreateFolders(dir.c_str());
    String text, codes, stamp;
    auto start = CloudBenchClock::now();
    Cloud::DownloadProject("C1", "", text, codes, stamp, true);
    double seconds = std::chrono::duration<double>(CloudBenchClock::now() - start).count();
    const std::string file = dir + "Forest.rvp";
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fputs(text.GetText(), f);
        std::fclose(f);
    }
    Map copy;
    copy.LoadProject(file.c_str(), nullptr, nullptr, 2);
    Array<Layer*> layers;
    copy.EnumLayers(&layers, TypeLayerVector, 0, false);
    for (Layer* base : layers) {
        SyncFieldIndex index;
        String layerStamp(stamp.GetText());
        start = CloudBenchClock::now();
        Cloud::DownloadRecords(index, "C1", base->ID.GetText(), "", dynamic_cast<LayerVector*>(base), layerStamp, true);
        seconds += std::chrono::duration<double>(CloudBenchClock::now() - start).count();
    }
    copy.Erase("");
    CurrentProjectPath().Set("");
    DeletePath(dir.c_str());
    return seconds;
}

// The steps of the download outside the service calls, once more on the
// downloaded project: the project text written and loaded into a fresh map
// (its layers' files not there yet, as in a download), then the ten layer
// saves and the project save.
double OutsideSeconds(CloudBenchSetup& s, Map& downloaded, int run)
{
    const std::string dir = s.folder + "again" + std::to_string(run) + "/";
    CreateFolders(dir.c_str());
    String text, codes, stamp;
    Cloud::DownloadProject("C1", "", text, codes, stamp, true);
    const std::string file = dir + "Forest.rvp";
    auto start = CloudBenchClock::now();
    if (std::FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fputs(text.GetText(), f);
        std::fclose(f);
    }
    Map fresh;
    fresh.LoadProject(file.c_str(), nullptr, nullptr, 2);
    double seconds = std::chrono::duration<double>(CloudBenchClock::now() - start).count();
    fresh.Erase("");
    Array<Layer*> layers;
    downloaded.EnumLayers(&layers, TypeLayerVector, 0, false);
    start = CloudBenchClock::now();
    for (Layer* layer : layers)
        layer->Save();
    String path(CurrentProjectPath().GetText());
    downloaded.SaveProject(path.GetText(), 0);
    seconds += std::chrono::duration<double>(CloudBenchClock::now() - start).count();
    DeletePath(dir.c_str());
    return seconds;
}

void CloudProjectDownload(benchmark::State& state)
{
    CloudBenchSetup& s = CloudBench();
    if (!s.ok) {
        state.SkipWithError("the fake service could not be seeded");
        return;
    }
    double records = 0;
    double outside = 0, rest = 0, service = 0;
    int run = 0;
    for (auto _ : state) {
        ++run;
        state.PauseTiming();
        service = ServiceSeconds(s, run);
        Map map;
        ProjectManager manager(&map, nullptr);
        const std::string name = "Forest" + std::to_string(run);
        const std::string dir = s.folder + "work/" + name + "/";
        CreateFolders(dir.c_str());
        state.ResumeTiming();
        const auto start = CloudBenchClock::now();
        const Cloud::RecordsDownload result = manager.DownloadCloudProject(dir.c_str(), name.c_str(), "C1", "", true);
        const double total = std::chrono::duration<double>(CloudBenchClock::now() - start).count();
        state.PauseTiming();
        rest = total - service;
        records = 0;
        Array<Layer*> layers;
        map.EnumLayers(&layers, TypeLayerVector, 0, false);
        for (Layer* layer : layers)
            records += dynamic_cast<LayerVector*>(layer)->table.GetRecordCount();
        if (result != Cloud::RecordsDownload::Done)
            records = -1;
        outside = OutsideSeconds(s, map, run);
        map.Erase("");
        CurrentProjectPath().Set("");
        DeletePath(dir.c_str());
        state.ResumeTiming();
    }
    SetAnswer(state, records);
    state.counters["outside_s"] = outside;
    state.counters["budget_s"] = kCloudBenchBudgetSeconds;
    std::printf("Cloud download of %d x %d records: %.2f s outside the service calls (project written and loaded, "
                "layers and project saved), budget %.1f s on one core; service calls %.2f s, the whole download "
                "less them %.2f s\n",
        kCloudBenchLayers, kCloudBenchRecords, outside, kCloudBenchBudgetSeconds, service, rest);
}

} // namespace

BENCHMARK(CloudProjectDownload)->Name("CloudDownload10x100k/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
