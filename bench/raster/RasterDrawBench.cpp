// Drawing a 10,000 x 10,000 three-band 8-bit BIL into a 1340 x 860 map
// canvas at five zooms, with the layer's blocks cached (warm) and after
// releasing them (cold), against GDAL's RasterIO with nearest decimation of
// the same window to 1340 x 860 (dataset kept open, or opened afresh). The
// display stretch of the whole image at the level a full view reads, against
// GDAL's approximate statistics; the statistics of a triangle covering half of
// a 5,000 x 5,000 image, against GDALRasterizeGeometries of the triangle and a
// sum over the mask.
//
// Values are constant over aligned 16 x 16 squares and each zoom puts screen
// pixel centres where GDAL's decimation samples (the view's left edge half a
// step into the window), so both sides pick the same squares: the image hashes
// must be equal before a ratio is printed. The file is in the page cache on
// both sides; "cold" is about each library's own block cache.
#include "features/Geometry.h"
#include "foundation/Point.h"
#include "raster/RasterRaw.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include "Answer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_GDAL
#include <gdal.h>
#include <gdal_alg.h>
#include <ogr_api.h>
#endif

namespace {

constexpr int kSide = 10000, kBands = 3;
constexpr int kViewW = 1340, kViewH = 860;
// Source pixels per screen pixel; multiples of 1/4 keep the window a whole
// number of pixels and the 24.8 steps exact.
constexpr double kZooms[5] = {1, 2, 3.5, 5.25, 7.25};
constexpr int kAreaSide = 5000;

std::string ScratchPath(const char* name)
{
    return "/tmp/rv_bench_draw_" + std::to_string(getpid()) + "_" + name;
}

uint8_t Sample(int band, int x, int y)
{
    return uint8_t(band * 70 + (x >> 4) * 3 + (y >> 4) * 5);
}

void WriteBil(const std::string& base, int side, int bands)
{
    const std::string bil = ScratchPath((base + ".bil").c_str());
    FILE* f = std::fopen(bil.c_str(), "wb");
    std::vector<uint8_t> line(static_cast<size_t>(side));
    for (int y = 0; y < side && f; ++y) {
        for (int b = 0; b < bands; ++b) {
            for (int x = 0; x < side; ++x)
                line[size_t(x)] = Sample(b, x, y);
            std::fwrite(line.data(), 1, line.size(), f);
        }
    }
    if (f)
        std::fclose(f);
    if (FILE* h = std::fopen(ScratchPath((base + ".hdr").c_str()).c_str(), "w")) {
        std::fprintf(h, "BYTEORDER I\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS %d\nNBITS 8\n", side, side, bands);
        std::fclose(h);
    }
}

// Both images are written once per run and removed at exit.
const std::string& BigPath()
{
    static const std::string path = [] {
        WriteBil("big", kSide, kBands);
        WriteBil("area", kAreaSide, 1);
        std::atexit([] {
            // GDAL's statistics leave an .aux.xml beside the image.
            for (const char* name : {"big.bil", "big.hdr", "area.bil", "area.hdr", "big.bil.aux.xml", "area.bil.aux.xml"})
                std::remove(ScratchPath(name).c_str());
        });
        return ScratchPath("big.bil");
    }();
    return path;
}

const std::string& AreaPath()
{
    static const std::string path = (BigPath(), ScratchPath("area.bil"));
    return path;
}

// The window of a zoom: centred, whole pixels.
void Window(double zoom, int& x0, int& y0, int& w, int& h)
{
    w = static_cast<int>(kViewW * zoom);
    h = static_cast<int>(kViewH * zoom);
    x0 = (kSide - w) / 2 / 16 * 16;
    y0 = (kSide - h) / 2 / 16 * 16;
}

// Screen pixel (sx, sy) at map (x0 + (sx + 0.5) zoom, side - y0 - (sy + 0.5) zoom):
// the centre of GDAL's decimation cell.
ViewTransform ViewOf(double zoom)
{
    int x0, y0, w, h;
    Window(zoom, x0, y0, w, h);
    ViewTransform view;
    view.centreX = 0;
    view.centreY = 0;
    view.mapCentreX = x0 + 0.5 * zoom;
    view.mapCentreY = kSide - y0 - 0.5 * zoom;
    view.screenToMap[0] = view.screenToMap[3] = zoom / 256;
    view.mapToScreen[0] = view.mapToScreen[3] = 256 / zoom;
    return view;
}

RasterBil& BigLayer()
{
    static RasterBil* layer = [] {
        auto* l = new RasterBil();
        l->Source.SetText(BigPath().c_str());
        if (!l->Open())
            std::fprintf(stderr, "the benchmark image does not open\n");
        l->SetWorld(1, 0, 0, 0, -1, kSide);
        l->AutoStretch.SetInt(0);
        return l;
    }();
    return *layer;
}

uint32_t CanvasHash(const Canvas& canvas, std::vector<uint8_t>& rgb)
{
    rgb.resize(size_t(kViewW) * kViewH * 3);
    uint8_t* out = rgb.data();
    for (int sy = 0; sy < kViewH; ++sy) {
        const uint32_t* row = canvas.RowPixels(sy);
        for (int sx = 0; sx < kViewW; ++sx) {
            *out++ = uint8_t(row[sx] >> 16);
            *out++ = uint8_t(row[sx] >> 8);
            *out++ = uint8_t(row[sx]);
        }
    }
    return HashBytes(rgb.data(), rgb.size());
}

void DrawOurs(benchmark::State& state, bool cold)
{
    RasterBil& layer = BigLayer();
    const ViewTransform view = ViewOf(kZooms[state.range(0)]);
    Canvas canvas;
    if (!canvas.SetSize(kViewW, kViewH)) {
        state.SkipWithError("no canvas");
        return;
    }
    canvas.SetView(&view);
    layer.ReleaseBlocks();
    layer.Draw(&canvas);
    for (auto _ : state) {
        if (cold)
            layer.ReleaseBlocks();
        layer.Draw(&canvas);
        benchmark::DoNotOptimize(canvas.pixels);
    }
    std::vector<uint8_t> rgb;
    SetAnswer(state, CanvasHash(canvas, rgb));
}

void DrawWarmOurs(benchmark::State& state)
{
    DrawOurs(state, false);
}

void DrawColdOurs(benchmark::State& state)
{
    DrawOurs(state, true);
}

BENCHMARK(DrawWarmOurs)->Name("RasterDrawWarm/ours")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawColdOurs)->Name("RasterDrawCold/ours")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The stretch of the whole image sampled at the level of a full view.
void StretchOurs(benchmark::State& state)
{
    RasterBil& layer = BigLayer();
    layer.ColorMode.SetInt(2);
    layer.StretchMode.SetInt(3);
    layer.statsWindow[0] = 0;
    layer.statsWindow[1] = 0;
    layer.statsWindow[2] = kSide - 1;
    layer.statsWindow[3] = kSide - 1;
    layer.statsLevel = 3;
    layer.ComputeStretch();
    for (auto _ : state)
        layer.ComputeStretch();
    // Mean of the first band's samples: GDAL samples other pixels, so within 2%.
    const RasterChannel& ch = layer.channels[2];
    SetAnswer(state, ch.count ? ch.sum / ch.count : 0, 0.02);
    state.counters["min"] = ch.min;
    state.counters["max"] = ch.max;
    state.counters["samples"] = ch.count;
}

BENCHMARK(StretchOurs)->Name("RasterStretch/ours")->Unit(benchmark::kMillisecond);

Geometry& HalfTriangle()
{
    // Vertices off pixel centres, so no centre lies on an edge.
    static Geometry area = [] {
        Geometry g;
        g.Init(GeometryArea);
        GeometryPart ring;
        for (Point p : {Point{0.3, 0.2}, Point{4999.7, 0.2}, Point{0.3, 4999.9}, Point{0.3, 0.2}})
            ring.Add(p);
        g.parts.Add(ring);
        return g;
    }();
    return area;
}

void AreaStatsOurs(benchmark::State& state)
{
    RasterBil layer;
    layer.Source.SetText(AreaPath().c_str());
    if (!layer.Open()) {
        state.SkipWithError("the area image does not open");
        return;
    }
    layer.SetWorld(1, 0, 0, 0, -1, kAreaSide);
    layer.ColorMode.SetInt(1);
    Array<ChannelInfo> info;
    for (auto _ : state) {
        if (!layer.CalcAreaStatistics(&HalfTriangle(), &info) || info.GetCount() != 1) {
            state.SkipWithError("no statistics");
            return;
        }
    }
    SetAnswer(state, info[0].count * 1e6 + info[0].sum);
    state.counters["count"] = info[0].count;
}

BENCHMARK(AreaStatsOurs)->Name("RasterAreaStatistics/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GDAL
GDALDatasetH OpenGdal(const std::string& path)
{
    GDALAllRegister();
    return GDALOpen(path.c_str(), GA_ReadOnly);
}

uint32_t GdalWindow(GDALDatasetH dataset, double zoom, std::vector<uint8_t>& rgb)
{
    int x0, y0, w, h;
    Window(zoom, x0, y0, w, h);
    rgb.assign(size_t(kViewW) * kViewH * 3, 0);
    // The layer shows band 1 as blue and band 3 as red.
    int bands[kBands] = {3, 2, 1};
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    if (GDALDatasetRasterIOEx(dataset, GF_Read, x0, y0, w, h, rgb.data(), kViewW, kViewH, GDT_Byte, kBands, bands,
            kBands, GSpacing(kViewW) * kBands, 1, &extra)
        != CE_None)
        return 0;
    return HashBytes(rgb.data(), rgb.size());
}

void DrawWarmRef(benchmark::State& state)
{
    GDALDatasetH dataset = OpenGdal(BigPath());
    if (!dataset) {
        state.SkipWithError("GDAL cannot open the image");
        return;
    }
    std::vector<uint8_t> rgb;
    uint32_t hash = GdalWindow(dataset, kZooms[state.range(0)], rgb);
    for (auto _ : state)
        hash = GdalWindow(dataset, kZooms[state.range(0)], rgb);
    GDALClose(dataset);
    SetAnswer(state, hash);
}

void DrawColdRef(benchmark::State& state)
{
    std::vector<uint8_t> rgb;
    uint32_t hash = 0;
    for (auto _ : state) {
        // A fresh dataset has no blocks in GDAL's cache.
        GDALDatasetH dataset = OpenGdal(BigPath());
        hash = dataset ? GdalWindow(dataset, kZooms[state.range(0)], rgb) : 0;
        if (dataset)
            GDALClose(dataset);
    }
    SetAnswer(state, hash);
}

BENCHMARK(DrawWarmRef)->Name("RasterDrawWarm/ref")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(DrawColdRef)->Name("RasterDrawCold/ref")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void StretchRef(benchmark::State& state)
{
    GDALDatasetH dataset = OpenGdal(BigPath());
    if (!dataset) {
        state.SkipWithError("GDAL cannot open the image");
        return;
    }
    double stats[kBands][4] = {};
    for (auto _ : state) {
        for (int b = 0; b < kBands; ++b)
            GDALComputeRasterStatistics(GDALGetRasterBand(dataset, b + 1), TRUE, &stats[b][0], &stats[b][1],
                &stats[b][2], &stats[b][3], nullptr, nullptr);
    }
    GDALClose(dataset);
    SetAnswer(state, stats[0][2], 0.02);
    state.counters["min"] = stats[0][0];
    state.counters["max"] = stats[0][1];
}

BENCHMARK(StretchRef)->Name("RasterStretch/ref")->Unit(benchmark::kMillisecond);

// GDAL's approximate statistics sample fewer pixels than the stretch does; this
// reference reads as many, a 257 x 257 nearest decimation of the whole image
// per band (the stretch takes every 39th pixel), and sums them.
void StretchDecimatedRef(benchmark::State& state)
{
    GDALDatasetH dataset = OpenGdal(BigPath());
    if (!dataset) {
        state.SkipWithError("GDAL cannot open the image");
        return;
    }
    constexpr int kGrid = 257;
    std::vector<uint8_t> grid(size_t(kGrid) * kGrid);
    double mean = 0;
    for (auto _ : state) {
        for (int b = kBands; b >= 1; --b) {
            GDALRasterIOExtraArg extra;
            INIT_RASTERIO_EXTRA_ARG(extra);
            extra.eResampleAlg = GRIORA_NearestNeighbour;
            if (GDALRasterIOEx(GDALGetRasterBand(dataset, b), GF_Read, 0, 0, kSide, kSide, grid.data(), kGrid, kGrid,
                    GDT_Byte, 0, 0, &extra)
                != CE_None) {
                state.SkipWithError("GDAL cannot read the image");
                GDALClose(dataset);
                return;
            }
            int64_t sum = 0;
            for (uint8_t v : grid)
                sum += v;
            mean = double(sum) / double(grid.size());
        }
    }
    GDALClose(dataset);
    SetAnswer(state, mean, 0.02);
}

BENCHMARK(StretchDecimatedRef)->Name("RasterStretch/ref_decimated")->Unit(benchmark::kMillisecond);

void AreaStatsRef(benchmark::State& state)
{
    GDALDatasetH dataset = OpenGdal(AreaPath());
    GDALDriverH mem = GDALGetDriverByName("MEM");
    if (!dataset || !mem) {
        state.SkipWithError("GDAL cannot open the image");
        return;
    }
    const char* wkt = "POLYGON((0.3 0.2,4999.7 0.2,0.3 4999.9,0.3 0.2))";
    OGRGeometryH triangle = nullptr;
    char* text = const_cast<char*>(wkt);
    OGR_G_CreateFromWkt(&text, nullptr, &triangle);
    std::vector<uint8_t> values(size_t(kAreaSide) * kAreaSide), maskBytes(values.size());
    double count = 0, sum = 0;
    for (auto _ : state) {
        GDALDatasetH mask = GDALCreate(mem, "", kAreaSide, kAreaSide, 1, GDT_Byte, nullptr);
        double gt[6] = {0, 1, 0, kAreaSide, 0, -1};
        GDALSetGeoTransform(mask, gt);
        int band = 1;
        double burn = 1;
        GDALRasterizeGeometries(mask, 1, &band, 1, &triangle, nullptr, nullptr, &burn, nullptr, nullptr, nullptr);
        if (GDALRasterIO(GDALGetRasterBand(mask, 1), GF_Read, 0, 0, kAreaSide, kAreaSide, maskBytes.data(), kAreaSide,
                kAreaSide, GDT_Byte, 0, 0)
            != CE_None)
            state.SkipWithError("mask read");
        if (GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, kAreaSide, kAreaSide, values.data(), kAreaSide,
                kAreaSide, GDT_Byte, 0, 0)
            != CE_None)
            state.SkipWithError("image read");
        int64_t n = 0, s = 0;
        for (size_t k = 0; k < values.size(); ++k) {
            if (maskBytes[k]) {
                ++n;
                s += values[k];
            }
        }
        count = double(n);
        sum = double(s);
        GDALClose(mask);
    }
    OGR_G_DestroyGeometry(triangle);
    GDALClose(dataset);
    SetAnswer(state, count * 1e6 + sum);
    state.counters["count"] = count;
}

BENCHMARK(AreaStatsRef)->Name("RasterAreaStatistics/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
