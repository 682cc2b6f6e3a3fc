// Opening a project of 200 shapefile layers, 199 of 100 points and one of
// 1,000,000 (budget 1 s of CPU, every thread counted), against the GDAL C
// API opening the same layer files and counting their features one by one.
// Both sides must count the same records before the ratio is printed.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "formats/vector/VectorShpDbf.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kProjectLayers = 200;
constexpr int kSmallRecords = 100;
constexpr int kBigRecords = 1000000;

// The folder of this run's files, the same at exit as when made.
std::string ProjectFolderPath()
{
    return (std::filesystem::temp_directory_path() / ("rv_bench_project_open_" + std::to_string(getpid()))).string()
        + "/";
}

std::string ProjectFolder()
{
    static const std::string folder = [] {
        std::string f = ProjectFolderPath();
        std::filesystem::create_directories(f);
        // 50 MB of layer files: gone with the program.
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(ProjectFolderPath(), error);
        });
        return f;
    }();
    return folder;
}

std::string LayerName(int k)
{
    return k == kProjectLayers / 2 ? "big" : "small" + std::to_string(k);
}

#if RAVOLIN_HAVE_GDAL

// Points with an id and a height, written by GDAL's shapefile driver.
bool WriteLayerFile(const std::string& path, int records, int seed)
{
    GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    if (!driver)
        return false;
    GDALDatasetH ds = GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    if (!ds)
        return false;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "points", nullptr, wkbPoint, nullptr);
    OGRFieldDefnH id = OGR_Fld_Create("Id", OFTInteger);
    OGR_Fld_SetWidth(id, 9);
    OGR_L_CreateField(layer, id, TRUE);
    OGR_Fld_Destroy(id);
    OGRFieldDefnH height = OGR_Fld_Create("Height", OFTReal);
    OGR_Fld_SetWidth(height, 10);
    OGR_Fld_SetPrecision(height, 2);
    OGR_L_CreateField(layer, height, TRUE);
    OGR_Fld_Destroy(height);
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    bool ok = true;
    for (int i = 0; i < records && ok; ++i) {
        OGRFeatureH f = OGR_F_Create(defn);
        OGR_F_SetFieldInteger(f, 0, i);
        OGR_F_SetFieldDouble(f, 1, (i * 37 + seed) % 4000 / 100.0);
        OGRGeometryH g = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(g, 0, 500000 + (i % 1000) * 10.0 + seed, 5200000 + (i / 1000) * 10.0);
        OGR_F_SetGeometryDirectly(f, g);
        ok = OGR_L_CreateFeature(layer, f) == OGRERR_NONE;
        OGR_F_Destroy(f);
    }
    GDALClose(ds);
    return ok;
}

#endif

// The layer files and the project that lists them, made once.
const std::string& ProjectPath()
{
    static const std::string path = [] {
        const std::string folder = ProjectFolder();
#if RAVOLIN_HAVE_GDAL
        GDALAllRegister();
        for (int k = 0; k < kProjectLayers; ++k)
            if (!WriteLayerFile(folder + LayerName(k) + ".shp", k == kProjectLayers / 2 ? kBigRecords : kSmallRecords,
                    k))
                return std::string();
#else
        return std::string();
#endif
        std::ofstream out(folder + "bench.rvp", std::ios::binary);
        out << "Begin Project\r\n\tName=Bench\r\n";
        for (int k = 0; k < kProjectLayers; ++k)
            out << "\tBegin VectorShp\r\n\t\tName=" << LayerName(k) << "\r\n\t\tSource=" << LayerName(k)
                << ".shp\r\n\t\tVisible=1\r\n\tEnd VectorShp\r\n";
        out << "End Project\r\n";
        return folder + "bench.rvp";
    }();
    return path;
}

void ProjectOpenOurs(benchmark::State& state)
{
    const std::string& path = ProjectPath();
    if (path.empty()) {
        state.SkipWithError("the layer files could not be written");
        return;
    }
    VectorShpDbf::Register();
    double records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* map = new Map();
        state.ResumeTiming();
        int changedRecords = 0, changedLayers = 0;
        const bool ok = map->LoadProject(path.c_str(), &changedRecords, &changedLayers, 0);
        state.PauseTiming();
        records = 0;
        for (int k = 0; ok && k < map->GetCount(); ++k)
            if (auto* layer = dynamic_cast<LayerVector*>(map->layers[k]))
                records += layer->table.GetRecordCount();
        if (!ok || map->GetCount() != kProjectLayers)
            state.SkipWithError("the project did not open");
        delete map;
        state.ResumeTiming();
        if (!ok)
            break;
    }
    SetAnswer(state, records);
}
BENCHMARK(ProjectOpenOurs)
    ->Name("ProjectOpen200Layers/ours")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);

#if RAVOLIN_HAVE_GDAL
void ProjectOpenRef(benchmark::State& state)
{
    const std::string& path = ProjectPath();
    if (path.empty()) {
        state.SkipWithError("the layer files could not be written");
        return;
    }
    const std::string folder = ProjectFolder();
    double records = 0;
    for (auto _ : state) {
        records = 0;
        for (int k = 0; k < kProjectLayers; ++k) {
            GDALDatasetH ds
                = GDALOpenEx((folder + LayerName(k) + ".shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            if (!ds) {
                state.SkipWithError("GDAL could not open a layer");
                return;
            }
            OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
            OGR_L_ResetReading(layer);
            while (OGRFeatureH f = OGR_L_GetNextFeature(layer)) {
                ++records;
                OGR_F_Destroy(f);
            }
            GDALClose(ds);
        }
    }
    SetAnswer(state, records);
}
BENCHMARK(ProjectOpenRef)
    ->Name("ProjectOpen200Layers/ref")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(3);
#endif

} // namespace
