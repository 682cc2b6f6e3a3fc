// Reading a sparse wide GeoJSON: 2,000 point features over 10,000
// property names, five of them each (every name used once), integers, reals
// and texts. VectorGeoJson against GDAL's GeoJSON driver through its C API,
// both building every feature with its geometry and properties. The answer
// is the features and the fields each side made of them.
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "ScratchFile.h"
#include "formats/vector/VectorGeoJson.h"

#include <cstdio>
#include <string>

#if RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

// GDAL's read grows faster than the square of the file (ogrinfo -al of this
// shape: 2.7 s for 2,000 features over 10,000 names, 29 s for twice both,
// not done in 4 minutes at 20,000 over 100,000), so the file is as large as
// the reference reads in seconds.
constexpr int kFeatures = 2000;
constexpr int kNames = 10000;
constexpr int kPerFeature = 5;

const std::string& WideFile()
{
    static const std::string path = MakeScratchFile("wide", ".geojson", [](std::FILE* f) {
        std::fputs("{\"type\":\"FeatureCollection\",\"features\":[\n", f);
        for (int i = 0; i < kFeatures; ++i) {
            std::fprintf(f, "%s{\"type\":\"Feature\",\"properties\":{", i ? ",\n" : "");
            for (int k = 0; k < kPerFeature; ++k) {
                const int name = (i * kPerFeature + k) % kNames;
                std::fprintf(f, "%s\"prop%d\":", k ? "," : "", name);
                if (name % 3 == 0)
                    std::fprintf(f, "%d", i * 7 - name);
                else if (name % 3 == 1)
                    std::fprintf(f, "%.3f", i * 0.125 - name * 0.001);
                else
                    std::fprintf(f, "\"v%d_%d\"", i, name);
            }
            std::fprintf(f, "},\"geometry\":{\"type\":\"Point\",\"coordinates\":[%.6f,%.6f]}}",
                16.0 + (i % 1000) * 0.001, 46.0 + (i / 1000) * 0.001);
        }
        std::fputs("\n]}\n", f);
    });
    return path;
}

double Answer(double features, double fields)
{
    return features * 1000003.0 + fields;
}

void GeoJsonWideOurs(benchmark::State& state)
{
    const std::string& path = WideFile();
    double answer = 0;
    for (auto _ : state) {
        VectorGeoJson layer;
        layer.Source.SetText(path.c_str());
        layer.Load(nullptr);
        answer = Answer(layer.table.GetRecordCount(), layer.table.GetFieldCount());
    }
    SetAnswer(state, answer);
}
BENCHMARK(GeoJsonWideOurs)->Name("GeoJsonWideRead/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_GDAL
void GeoJsonWideRef(benchmark::State& state)
{
    const std::string& path = WideFile();
    GDALAllRegister();
    double answer = 0;
    for (auto _ : state) {
        GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!ds) {
            state.SkipWithError("GDAL cannot open the file");
            return;
        }
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        size_t count = 0;
        OGRFeatureH f;
        while ((f = OGR_L_GetNextFeature(layer)) != nullptr) {
            benchmark::DoNotOptimize(OGR_F_GetGeometryRef(f));
            ++count;
            OGR_F_Destroy(f);
        }
        answer = Answer(double(count), OGR_FD_GetFieldCount(OGR_L_GetLayerDefn(layer)));
        GDALClose(ds);
    }
    SetAnswer(state, answer);
}
BENCHMARK(GeoJsonWideRef)->Name("GeoJsonWideRead/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
