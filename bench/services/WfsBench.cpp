// A WFS GetFeature answer of 5,000 polygons (about 10 MB of GeoJSON as a
// server writes it) read into a layer's table, against GDAL's GeoJSON driver
// reading the same file. Both count the features and their vertices. The
// whole request, from a loopback server into the layer on the interface
// thread, is timed beside them.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "features/Record.h"
#include "foundation/HttpClient.h"
#include "services/VectorWfs.h"
#include "support/LocalHttpServer.h"
#include "foundation/UiTasks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kPolygons = 5000;
constexpr int kOuter = 40; // vertices of the outer ring, the first again at the end
constexpr int kHole = 8;

const std::string& AnswerPath()
{
    static std::string path = [] {
        // A folder of its own: the loopback server serves it.
        auto folder = std::filesystem::temp_directory_path() / ("rv_wfs_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        auto file = folder / "answer.json";
        std::ostringstream out;
        out.precision(15);
        out << "{\n\"type\": \"FeatureCollection\",\n\"name\": \"parcels\",\n"
               "\"crs\": { \"type\": \"name\", \"properties\": { \"name\": \"urn:ogc:def:crs:OGC:1.3:CRS84\" } },\n"
               "\"features\": [\n";
        for (int i = 0; i < kPolygons; ++i) {
            double cx = 16.0 + (i % 100) * 0.05 + 0.000123456789;
            double cy = 45.8 + (i / 100) * 0.05 + 0.000987654321;
            out << (i ? ",\n" : "") << "{ \"type\": \"Feature\", \"properties\": { \"num\": " << i
                << ", \"name\": \"Parcel " << i << "\", \"area\": " << 1000.25 + i
                << " }, \"geometry\": { \"type\": \"Polygon\", \"coordinates\": [ [ ";
            for (int k = 0; k <= kOuter; ++k) {
                double a = 2 * M_PI * (k % kOuter) / kOuter;
                out << (k ? ", " : "") << "[ " << cx + 0.02 * std::cos(a) << ", " << cy + 0.02 * std::sin(a) << " ]";
            }
            out << " ], [ ";
            for (int k = 0; k <= kHole; ++k) {
                double a = -2 * M_PI * (k % kHole) / kHole;
                out << (k ? ", " : "") << "[ " << cx + 0.005 * std::cos(a) << ", " << cy + 0.005 * std::sin(a) << " ]";
            }
            out << " ] ] } }";
        }
        out << "\n]\n}\n";
        std::ofstream(file, std::ios::binary) << out.str();
        return file.string();
    }();
    static const bool cleanup = (std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(AnswerPath()).parent_path(), ignored);
    }),
        true);
    (void)cleanup;
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// features * 1,000,000 + vertices: both counts in one exact number.
double Summary(long features, long vertices)
{
    return double(features) * 1e6 + double(vertices);
}

// The fields the schema gives.
void AddFields(Table& table)
{
    table.precision = 8;
    table.AddField("num", ValueInt, 10, 0, 0, nullptr, false);
    table.AddField("name", ValueString, 100, 0, 0, nullptr, false);
    table.AddField("area", ValueReal, 20, 2, 0, nullptr, false);
}

long Vertices(Table& table)
{
    long vertices = 0;
    Record record;
    table.Populate(record);
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (table.GetRecord(i, record, true, nullptr))
            for (const GeometryPart& part : record.geometry.parts)
                vertices += part.GetCount();
    }
    return vertices;
}

void WfsGetFeature5000Polygons_ours(benchmark::State& state)
{
    const std::string& path = AnswerPath();
    Table table;
    for (auto _ : state) {
        table.FreeRecords();
        table.FreeFields();
        AddFields(table);
        std::string text = ReadAll(path);
        int kind = 0;
        if (!VectorWFS::ReadFeatures(text.c_str(), table, &kind) || kind != GeometryArea) {
            state.SkipWithError("the answer was not read");
            return;
        }
        benchmark::DoNotOptimize(table.GetRecordCount());
    }
    state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
    SetAnswer(state, Summary(table.GetRecordCount(), Vertices(table)));
}
BENCHMARK(WfsGetFeature5000Polygons_ours)->Name("WfsGetFeature5000Polygons/ours")->Unit(benchmark::kMillisecond);

bool Online()
{
    return true;
}

// GetFeature against the loopback server, the rows taken on this thread
// as the interface thread takes them: wall time, the server's share in it.
void WfsGetFeature5000Polygons_loopback(benchmark::State& state)
{
    std::filesystem::path path = AnswerPath();
    setenv("RAVOLIN_TEST_FILES", path.parent_path().c_str(), 1);
    static TestSupport::LocalHttpServer server;
    if (!server.Running()) {
        state.SkipWithError("the loopback server did not start");
        return;
    }
    SetNetworkCheck(Online);
    VectorWFS layer;
    layer.URL.SetText(server.Url("/files/answer.json").c_str());
    layer.TypeName.SetText("parcels");
    layer.MaxFeatures.SetInt(0);
    AddFields(layer.table);
    for (auto _ : state) {
        if (!layer.GetFeature(nullptr)) {
            state.SkipWithError("GetFeature failed");
            break;
        }
        RunUiTasks();
    }
    SetNetworkCheck(nullptr);
    SetAnswer(state, Summary(layer.table.GetRecordCount(), Vertices(layer.table)));
}
BENCHMARK(WfsGetFeature5000Polygons_loopback)
    ->Name("WfsGetFeature5000Polygons/loopback")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if RAVOLIN_HAVE_GDAL
void WfsGetFeature5000Polygons_ref(benchmark::State& state)
{
    const std::string& path = AnswerPath();
    GDALAllRegister();
    const char* const drivers[] = { "GeoJSON", nullptr };
    long features = 0;
    long vertices = 0;
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL could not open the answer");
            return;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        features = 0;
        vertices = 0;
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            ++features;
            if (OGRGeometryH polygon = OGR_F_GetGeometryRef(feature)) {
                for (int r = 0; r < OGR_G_GetGeometryCount(polygon); ++r)
                    vertices += OGR_G_GetPointCount(OGR_G_GetGeometryRef(polygon, r));
            }
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
    }
    SetAnswer(state, Summary(features, vertices));
}
BENCHMARK(WfsGetFeature5000Polygons_ref)->Name("WfsGetFeature5000Polygons/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
