// Reading a 50 MB KML (four folders of placemarks with a name, a
// description, three ExtendedData values and a polygon of 60 vertices with a
// hole) into layers, against the GDAL C API reading every feature with its
// geometry through the LIBKML driver, and the plain KML driver beside it.
// Both count the features and their vertices. Ours also builds the layers'
// records and moves every vertex into the map's system.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "features/Record.h"
#include "formats/interchange/Kml.h"
#include "formats/vector/VectorMapTab.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kFolders = 4;
constexpr int kOuter = 60; // the first vertex again at the end
constexpr int kHole = 8;
constexpr size_t kTargetBytes = 50u << 20;

struct Fixture {
    std::string folder;
    std::string path;
};

const Fixture& Get()
{
    static Fixture fixture = [] {
        Fixture f;
        f.folder = (std::filesystem::temp_directory_path() / ("rv_kml_bench_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(f.folder);
        f.path = f.folder + "/big.kml";
        std::ofstream(f.folder + "/p.rvp") << "";
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>big</name>\n"
                           "<Style id=\"a\"><LineStyle><color>ff0000ff</color><width>2</width></LineStyle>"
                           "<PolyStyle><color>7f00ff00</color></PolyStyle></Style>\n"
                           "<Style id=\"b\"><LineStyle><color>ffff0000</color></LineStyle></Style>\n";
        char number[64];
        int id = 0;
        size_t perFolder = kTargetBytes / kFolders;
        for (int folder = 0; folder < kFolders; ++folder) {
            text += "<Folder><name>Compartment " + std::to_string(folder + 1) + "</name>\n";
            size_t start = text.size();
            while (text.size() - start < perFolder) {
                double cx = 16.0 + (id % 300) * 0.02 + 0.00012345;
                double cy = 45.8 + (id / 300 % 150) * 0.02 + 0.00098765;
                text += "<Placemark><name>Stand " + std::to_string(id) + "</name><description>Mixed stand, age "
                    + std::to_string(20 + id % 80) + "</description><styleUrl>#" + (id % 2 ? "a" : "b")
                    + "</styleUrl>\n<ExtendedData><Data name=\"species\"><value>Quercus</value></Data>"
                      "<Data name=\"height\"><value>"
                    + std::to_string(10 + id % 25) + ".5</value></Data><Data name=\"owner\"><value>Forestry "
                    + std::to_string(id % 7) + "</value></Data></ExtendedData>\n"
                      "<Polygon><outerBoundaryIs><LinearRing><coordinates>";
                for (int k = 0; k <= kOuter; ++k) {
                    double a = 2 * M_PI * (k % kOuter) / kOuter;
                    std::snprintf(number, sizeof number, "%.9f,%.9f,0 ", cx + 0.008 * std::cos(a),
                        cy + 0.006 * std::sin(a));
                    text += number;
                }
                text += "</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>";
                for (int k = 0; k <= kHole; ++k) {
                    double a = -2 * M_PI * (k % kHole) / kHole;
                    std::snprintf(number, sizeof number, "%.9f,%.9f,0 ", cx + 0.002 * std::cos(a),
                        cy + 0.002 * std::sin(a));
                    text += number;
                }
                text += "</coordinates></LinearRing></innerBoundaryIs></Polygon></Placemark>\n";
                ++id;
            }
            text += "</Folder>\n";
        }
        text += "</Document></kml>\n";
        std::ofstream(f.path, std::ios::binary) << text;
        return f;
    }();
    static const bool cleanup = (std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Get().folder, ignored);
    }),
        true);
    (void)cleanup;
    return fixture;
}

// features * 1e8 + vertices: both counts in one exact number.
double Summary(long features, long vertices)
{
    return double(features) * 1e8 + double(vertices);
}

void Kml50MB_ours(benchmark::State& state)
{
    const Fixture& f = Get();
    VectorMapTab::Register();
    long features = 0;
    long vertices = 0;
    for (auto _ : state) {
        Map map;
        if (!map.SetProjectPath((f.folder + "/p.rvp").c_str()) || !KML::LoadKml(&map, nullptr, f.path.c_str())) {
            state.SkipWithError("the KML was not read");
            return;
        }
        state.PauseTiming();
        features = 0;
        vertices = 0;
        for (int i = 0; i < map.GetCount(); ++i) {
            auto* layer = dynamic_cast<LayerVector*>(map.GetAt(i));
            if (!layer)
                continue;
            Record record;
            layer->table.Populate(record);
            for (int r = 0; r < layer->table.GetRecordCount(); ++r) {
                if (!layer->table.GetRecord(r, record, true, nullptr))
                    continue;
                ++features;
                for (const GeometryPart& part : record.geometry.parts)
                    vertices += part.GetCount();
            }
        }
        state.ResumeTiming();
    }
    state.counters["MB"] = double(std::filesystem::file_size(f.path)) / 1e6;
    SetAnswer(state, Summary(features, vertices));
}
BENCHMARK(Kml50MB_ours)->Name("Kml50MB/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GDAL
void GdalRead(benchmark::State& state, const char* driver)
{
    const Fixture& f = Get();
    GDALAllRegister();
    const char* const drivers[] = { driver, nullptr };
    long features = 0;
    long vertices = 0;
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(f.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL could not open the KML");
            return;
        }
        features = 0;
        vertices = 0;
        for (int l = 0; l < GDALDatasetGetLayerCount(ds); ++l) {
            OGRLayerH layer = GDALDatasetGetLayer(ds, l);
            OGR_L_ResetReading(layer);
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                ++features;
                if (OGRGeometryH polygon = OGR_F_GetGeometryRef(feature)) {
                    for (int r = 0; r < OGR_G_GetGeometryCount(polygon); ++r)
                        vertices += OGR_G_GetPointCount(OGR_G_GetGeometryRef(polygon, r));
                }
                OGR_F_Destroy(feature);
            }
        }
        GDALClose(ds);
    }
    SetAnswer(state, Summary(features, vertices));
}

void Kml50MB_ref(benchmark::State& state)
{
    GdalRead(state, "LIBKML");
}
BENCHMARK(Kml50MB_ref)->Name("Kml50MB/ref")->Unit(benchmark::kMillisecond);

void Kml50MB_ref_kml(benchmark::State& state)
{
    GdalRead(state, "KML");
}
BENCHMARK(Kml50MB_ref_kml)->Name("Kml50MB/ref_kml")->Unit(benchmark::kMillisecond);
#endif

} // namespace
