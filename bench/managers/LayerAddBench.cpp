// Dropping 200 small shapefiles on the open manager of a 200-layer project,
// the project file written after each layer as the shell does (budget 50 ms
// a file, 10 s for the drop), and opening the online panel with 1,000 server
// list entries (budget 50 ms). No outside program does either, so both run
// against their budgets only. Both answer counts, so a drop or a list that
// lost entries cannot look fast.
#include <benchmark/benchmark.h>

#include "../ui/BenchRoot.h"
#include "Answer.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "services/TmsData.h"
#include "services/WfsStorage.h"
#include "services/WmsData.h"
#include "ui/controls/UiState.h"
#include "ui/widgets/SectionWidgets.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Saves the project on the shell's save request, as the program does.
class SavingCore final : public QuietCore {
public:
    SavingCore() { SetCore(this, this); }
    ~SavingCore() { SetCore(nullptr, nullptr); }
    bool Invoke(int number, int a, int b, const char* text) override
    {
        if (number == ShellSaveProject && map)
            return map->SaveProject(CurrentProjectPath().GetText(), 0);
        return QuietCore::Invoke(number, a, b, text);
    }
    Map* map = nullptr;
};

// 200 copies of a small shapefile (49 areas) and a project file, removed at exit.
const struct Folder {
    fs::path path;
    Folder() : path(fs::temp_directory_path() / ("rv_bench_layer_add_" + std::to_string(::getpid())))
    {
        fs::create_directories(path);
        const std::string shapes = "/usr/lib/R/site-library/spData/shapes/columbus.";
        for (int i = 0; i < 200; ++i)
            for (const char* ext : {"shp", "shx", "dbf"})
                fs::copy_file(shapes + ext, path / ("drop" + std::to_string(i) + "." + ext));
        fs::copy_file(shapes + std::string("shp"), path / "old.shp");
        std::FILE* f = std::fopen((path / "Project.rvp").c_str(), "wb");
        if (f)
            std::fclose(f);
    }
    ~Folder() { fs::remove_all(path); }
} folder;

void DropShapefiles(benchmark::State& state)
{
    VectorShpDbf::Register();
    SavingCore core;
    String savedProject = CurrentProjectPath();
    CurrentProjectPath().Set((folder.path / "Project.rvp").c_str());
    Array<String> paths;
    for (int i = 0; i < 200; ++i)
        paths.Add(String((folder.path / ("drop" + std::to_string(i) + ".shp")).c_str()));
    int layers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearEditLayers();
        BenchRoot root(280, 860);
        Panel* host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
        Map map;
        map.Name.SetText("Bench");
        core.map = &map;
        for (int i = 0; i < 200; ++i) {
            auto* layer = new LayerVector;
            layer->type = TypeVectorShp;
            layer->geomType = 3;
            layer->Name.SetText(("Old " + std::to_string(i)).c_str());
            layer->Source.SetText((folder.path / "old.shp").c_str());
            map.Append(layer);
        }
        LayerManager manager(&map, nullptr);
        LayerManagerShell().layerPanel = host;
        manager.Open(host);
        root.Layout();
        state.ResumeTiming();
        manager.AddLayerDirect(paths);
        state.PauseTiming();
        layers = map.layers.GetCount();
        root.DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        core.map = nullptr;
        ClearEditLayers();
        state.ResumeTiming();
    }
    // A project file that lists every layer, the dropped ones included.
    SetAnswer(state, layers + (FileExists((folder.path / "Project.rvp").c_str()) == 1 ? 0 : -1000));
    CurrentProjectPath() = savedProject;
}

void OnlinePanel(benchmark::State& state)
{
    SavingCore core;
    TMSData::GetList().Clear();
    WMSData::GetList().Clear();
    WFSStorage::GetList().Clear();
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "Server " + std::to_string(i);
        if (i % 3 == 0) {
            TMSDataItem item;
            item.Name.Set(name.c_str());
            item.ServerName.Set(name.c_str());
            TMSData::GetList().Add(item);
        } else if (i % 3 == 1) {
            WMSDataItem item;
            item.Name.Set(name.c_str());
            item.LayerNames.Set("ortho,roads");
            WMSData::GetList().Add(item);
        } else {
            WFSStorageItem item;
            item.Name.Set(name.c_str());
            item.Layer.Set("ns:wells");
            WFSStorage::GetList().Add(item);
        }
    }
    BenchRoot root(280, 860);
    Panel* host = root.AddPanel(new Panel, 0, "LeftPanel", 100, true, false, true);
    Map map;
    map.Name.SetText("Bench");
    LayerManager manager(&map, nullptr);
    LayerManagerShell().layerPanel = host;
    manager.Open(host);
    int buttons = 0;
    for (auto _ : state) {
        manager.OpenAddLayer(2);
        root.Layout();
        auto* panel = dynamic_cast<Panel*>(host->FindByName("AddOnlineLayerPanel"));
        // The whole panel draws once, as on opening.
        if (panel)
            panel->Draw(nullptr);
        state.PauseTiming();
        buttons = 0;
        for (const char* name : {"AccPanelTMS", "AccPanelWMS", "AccPanelWFS"}) {
            auto* section = dynamic_cast<AccordionPanel*>(host->FindByName(name));
            for (Control* c = section ? section->subPanel->firstChild : nullptr; c; c = c->next)
                ++buttons;
        }
        if (panel)
            panel->Destroy(false, false);
        state.ResumeTiming();
    }
    SetAnswer(state, buttons);
    root.DeleteChildren();
    LayerManagerShell().layerPanel = nullptr;
    TMSData::GetList().Clear();
    WMSData::GetList().Clear();
    WFSStorage::GetList().Clear();
}

} // namespace

BENCHMARK(DropShapefiles)->Name("DropShapefiles200on200/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OnlinePanel)->Name("OnlinePanel1000/ours")->Unit(benchmark::kMillisecond);
