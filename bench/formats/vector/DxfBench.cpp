// Reading a DXF drawing of 200,000 entities: VectorDxf against GDAL's DXF
// driver through its C API, both building every feature with its geometry
// and attributes. The drawing holds plain entities without our extended
// data (as drawing programs write them): 100,000 closed LWPOLYLINE parcels
// of 12 vertices, 60,000 LINEs and 40,000 TEXTs on a few layers.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "formats/vector/VectorDxf.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kAreas = 100000;
constexpr int kLines = 60000;
constexpr int kTexts = 40000;
constexpr int kEntities = kAreas + kLines + kTexts;
const char* const kLayers[] = {"Parcels", "Roads", "Names", "Ditches"};

const std::string& Drawing()
{
    static const std::string path = [] {
        std::string p = ScratchFolder("dxf") + "drawing.dxf";
        std::FILE* f = std::fopen(p.c_str(), "wb");
        if (!f)
            return p;
        auto put = [f](int code, const char* value) { std::fprintf(f, "%3d\r\n%s\r\n", code, value); };
        auto real = [f](int code, double value) { std::fprintf(f, "%3d\r\n%.6f\r\n", code, value); };
        put(0, "SECTION");
        put(2, "ENTITIES");
        for (int i = 0; i < kAreas; ++i) {
            double cx = (i % 400) * 50.0, cy = (i / 400) * 50.0;
            put(0, "LWPOLYLINE");
            put(8, kLayers[0]);
            put(62, std::to_string(1 + i % 7).c_str());
            put(90, "12");
            put(70, "1");
            for (int k = 0; k < 12; ++k) {
                double a = 2 * M_PI * k / 12;
                real(10, cx + 20 * std::cos(a));
                real(20, cy + 20 * std::sin(a));
            }
        }
        for (int i = 0; i < kLines; ++i) {
            put(0, "LINE");
            put(8, kLayers[1 + i % 3 / 2 * 2]);
            real(10, i * 3.0);
            real(20, 100.0 + i % 500);
            real(30, 0.0);
            real(11, i * 3.0 + 25);
            real(21, 130.0 + i % 500);
            real(31, 0.0);
        }
        for (int i = 0; i < kTexts; ++i) {
            put(0, "TEXT");
            put(8, kLayers[2]);
            real(10, i * 5.0);
            real(20, -50.0 - i % 300);
            real(30, 0.0);
            real(40, 2.5);
            put(1, ("Parcel " + std::to_string(i)).c_str());
            real(50, i % 360);
        }
        put(0, "ENDSEC");
        put(0, "EOF");
        std::fclose(f);
        return p;
    }();
    return path;
}

void DxfReadOurs(benchmark::State& state)
{
    const std::string& path = Drawing();
    size_t count = 0;
    for (auto _ : state) {
        VectorDxf layer;
        layer.Source.SetText(path.c_str());
        layer.Load(nullptr);
        count = size_t(layer.table.GetRecordCount());
    }
    SetAnswer(state, double(count));
}
BENCHMARK(DxfReadOurs)->Name("DxfRead/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GDAL
// Every feature fetched with its geometry and fields, as a reader must.
void DxfReadRef(benchmark::State& state)
{
    const std::string& path = Drawing();
    GDALAllRegister();
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the drawing");
            return;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        OGRFeatureH f;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            benchmark::DoNotOptimize(OGR_F_GetGeometryRef(f));
            ++count;
            OGR_F_Destroy(f);
        }
        GDALClose(ds);
    }
    SetAnswer(state, double(count));
}
BENCHMARK(DxfReadRef)->Name("DxfRead/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
