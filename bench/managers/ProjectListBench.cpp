// The project list: listing a working folder of 10,000 project folders
// against find doing the same one-level walk (same paths), and the Open
// page's first screen (the manager's panel opened on that folder, listed,
// built and drawn) against the same rows found by find and drawn as the
// toolkit's plain rows, for 10,000 and for 200 projects.
#include <benchmark/benchmark.h>

#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "ScratchFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "layers/Map.h"
#include "managers/ProjectManager.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {


class BenchCore final : public QuietCore {
public:
    BenchCore() { SetCore(this, this); }
    ~BenchCore() { SetCore(nullptr, nullptr); }
};

// W/P00000/P00000.rvp ... : one project file per folder.
std::string MakeWorkFolder(const char* stem, int projects)
{
    std::string w = ScratchFolder(stem);
    for (int i = 0; i < projects; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%05d", i);
        const std::string folder = w + name + "/";
        std::filesystem::create_directory(folder);
        if (std::FILE* f = std::fopen((folder + name + ".rvp").c_str(), "wb")) {
            std::fputs("Begin Project\nEnd Project\n", f);
            std::fclose(f);
        }
    }
    return w;
}

// The folder of the run: 10,000 projects unless a first-screen benchmark
// of a small folder chose 200.
int projectCount = 10000;

const std::string& WorkFolder()
{
    static const std::string large = MakeWorkFolder("project_list", 10000);
    static const std::string small = MakeWorkFolder("project_list_200", 200);
    return projectCount == 200 ? small : large;
}

void UseWorkFolder()
{
    SettingsData::Get().app.workDir.SetText(WorkFolder().c_str());
    SetDataRoot(WorkFolder().c_str());
}

double Answer(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    uint32_t hash = 2166136261u;
    for (const std::string& p : paths)
        hash = HashBytes(p.data(), p.size() + 1, hash);
    return double(paths.size()) * 4294967296.0 + double(hash);
}

std::vector<std::string> Projects(const ProjectManager& manager)
{
    std::vector<std::string> paths;
    for (int i = 0; i < manager.Projects().GetCount(); ++i) {
        if (!manager.Projects()[i].flag)
            paths.emplace_back(manager.Projects()[i].path.GetText());
    }
    return paths;
}

std::vector<std::string> Find()
{
    const std::string command = "find '" + WorkFolder()
        + "' -mindepth 2 -maxdepth 2 -type f \\( -name '*.rvp' -o -name '*.rvj' \\)";
    std::vector<std::string> paths;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return paths;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            paths.push_back(line);
            line.clear();
        } else {
            line.push_back(char(c));
        }
    }
    pclose(pipe);
    return paths;
}

void List_ours(benchmark::State& state)
{
    projectCount = 10000;
    BenchCore core;
    UseWorkFolder();
    Map map;
    ProjectManager manager(&map, nullptr);
    for (auto _ : state) {
        manager.BrowseTo(WorkFolder().c_str());
        manager.ListWorkProjects(true);
    }
    SetAnswer(state, Answer(Projects(manager)));
}
BENCHMARK(List_ours)->Name("ProjectList10k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void List_ref(benchmark::State& state)
{
    projectCount = 10000;
    WorkFolder();
    std::vector<std::string> paths;
    for (auto _ : state)
        paths = Find();
    SetAnswer(state, Answer(paths));
}
BENCHMARK(List_ref)->Name("ProjectList10k/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows a list panel holds.
double ShownRows(Panel* rows)
{
    int all = 0;
    for (Control* c = rows ? rows->firstChild : nullptr; c; c = c->next)
        ++all;
    return all;
}

template <int Count>
void FirstScreen_ours(benchmark::State& state)
{
    projectCount = Count;
    BenchCore core;
    UseWorkFolder();
    BenchRoot root(280, 860);
    Panel* host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
    Map map;
    ProjectManager manager(&map, nullptr);
    double rows = 0;
    for (auto _ : state) {
        host->DeleteChildren();
        manager.Open(host); // lists, builds, lays out and draws
        rows = ShownRows(dynamic_cast<Panel*>(manager.ListPage()->FindByName("ProjectListPanel")));
    }
    SetAnswer(state, rows);
    root.DeleteChildren();
}

template <int Count>
void FirstScreen_ref(benchmark::State& state)
{
    projectCount = Count;
    WorkFolder();
    BenchRoot root(280, 860);
    double rows = 0;
    for (auto _ : state) {
        root.DeleteChildren();
        std::vector<std::string> paths = Find();
        std::sort(paths.begin(), paths.end());
        Panel* list = root.AddPanel(new Panel, 0, "List", 100, true, false, false);
        for (const std::string& p : paths) {
            auto* row = new Content;
            const size_t slash = p.rfind('/');
            list->Add(row, 38, p.substr(slash + 1, p.size() - slash - 5).c_str(), 1);
            row->detailText.Set("Last modification: 2026-01-01 00:00:00");
        }
        root.Layout();
        root.Draw(nullptr);
        rows = ShownRows(list);
    }
    SetAnswer(state, rows);
}

BENCHMARK(FirstScreen_ours<10000>)->Name("ProjectsFirstScreen10k/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstScreen_ref<10000>)->Name("ProjectsFirstScreen10k/ref")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstScreen_ours<200>)->Name("ProjectsFirstScreen200/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FirstScreen_ref<200>)->Name("ProjectsFirstScreen200/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
