// Every block of a 10,000 x 10,000 three-band 8-bit BIL at levels 0-4, read
// through the shared block cache from the file and (where a level's blocks
// fit the 256 slots) from the cache, against GDAL's RasterIO with nearest
// decimation to the same size. Values are constant over aligned 16 x 16
// squares, so the pixel either side picks in a 2^level cell is the same and
// both sides must assemble the same image before a ratio is printed; its
// hash is taken after the timing.
// Like for like: each iteration starts with no blocks held on either side (a
// fresh GDAL dataset, our blocks released), both read the file from the page
// cache, and at level 0 both read every byte once (ours in block-wide pieces
// of a line's band, GDAL whole lines) into an output buffer of the same size.
#include "raster/RasterRaw.h"

#include "Answer.h"
#include "LevelImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_GDAL
#include <gdal.h>
#endif

namespace {

constexpr int kSide = 10000, kBands = 3;

std::string ScratchPath(const char* name)
{
    return "/tmp/rv_bench_bil_" + std::to_string(getpid()) + "_" + name;
}

// Writes the image once per run and removes it at exit.
const std::string& BilPath()
{
    static const std::string path = [] {
        const std::string bil = ScratchPath("big.bil");
        const std::string hdr = ScratchPath("big.hdr");
        FILE* f = std::fopen(bil.c_str(), "wb");
        std::vector<uint8_t> line(kSide);
        for (int y = 0; y < kSide && f; ++y) {
            for (int b = 0; b < kBands; ++b) {
                for (int x = 0; x < kSide; ++x)
                    line[x] = uint8_t(b * 70 + (x >> 4) * 3 + (y >> 4) * 5);
                std::fwrite(line.data(), 1, line.size(), f);
            }
        }
        if (f)
            std::fclose(f);
        if (FILE* h = std::fopen(hdr.c_str(), "w")) {
            std::fprintf(h, "BYTEORDER I\nLAYOUT BIL\nNROWS %d\nNCOLS %d\nNBANDS %d\nNBITS 8\n", kSide, kSide, kBands);
            std::fclose(h);
        }
        std::atexit([] {
            std::remove(ScratchPath("big.bil").c_str());
            std::remove(ScratchPath("big.hdr").c_str());
        });
        return bil;
    }();
    return path;
}

int OutSide(int level)
{
    return (kSide + (1 << level) - 1) >> level;
}

// Assembles the level's image, pixel interleaved, from every block.
bool ReadLevel(RasterBil& layer, int level, std::vector<uint8_t>& out)
{
    return AssembleLevel(layer, kSide, level, kBands, out);
}

RasterBil& OpenLayer()
{
    static RasterBil* layer = [] {
        auto* l = new RasterBil();
        l->Source.SetText(BilPath().c_str());
        if (!l->Open())
            std::fprintf(stderr, "the benchmark image does not open\n");
        return l;
    }();
    return *layer;
}

void FromFileOurs(benchmark::State& state)
{
    RasterBil& layer = OpenLayer();
    const int level = int(state.range(0));
    std::vector<uint8_t> out;
    bool read = true;
    for (auto _ : state) {
        layer.ReleaseBlocks();
        read = ReadLevel(layer, level, out) && read;
    }
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

void FromCacheOurs(benchmark::State& state)
{
    RasterBil& layer = OpenLayer();
    const int level = int(state.range(0));
    std::vector<uint8_t> out;
    layer.ReleaseBlocks();
    bool read = ReadLevel(layer, level, out);
    for (auto _ : state)
        read = ReadLevel(layer, level, out) && read;
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

BENCHMARK(FromFileOurs)->Name("BilFromFile/ours")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// Levels 0 and 1 hold more blocks than the cache has slots.
BENCHMARK(FromCacheOurs)->Name("BilFromCache/ours")->DenseRange(2, 4)->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_GDAL
bool GdalLevel(GDALDatasetH dataset, int level, std::vector<uint8_t>& out)
{
    const int side = OutSide(level);
    out.assign(size_t(side) * side * kBands, 0);
    int bands[kBands] = {1, 2, 3};
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GRIORA_NearestNeighbour;
    if (GDALDatasetRasterIOEx(dataset, GF_Read, 0, 0, kSide, kSide, out.data(), side, side, GDT_Byte, kBands, bands,
            kBands, GSpacing(side) * kBands, 1, &extra)
        != CE_None)
        return false;
    return true;
}

void FromFileRef(benchmark::State& state)
{
    GDALAllRegister();
    const int level = int(state.range(0));
    std::vector<uint8_t> out;
    bool read = true;
    for (auto _ : state) {
        // A fresh dataset has no blocks in GDAL's cache.
        GDALDatasetH dataset = GDALOpen(BilPath().c_str(), GA_ReadOnly);
        read = dataset && GdalLevel(dataset, level, out) && read;
        if (dataset)
            GDALClose(dataset);
    }
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

void FromCacheRef(benchmark::State& state)
{
    GDALAllRegister();
    const int level = int(state.range(0));
    std::vector<uint8_t> out;
    GDALDatasetH dataset = GDALOpen(BilPath().c_str(), GA_ReadOnly);
    bool read = dataset && GdalLevel(dataset, level, out);
    for (auto _ : state)
        read = dataset && GdalLevel(dataset, level, out) && read;
    if (dataset)
        GDALClose(dataset);
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

BENCHMARK(FromFileRef)->Name("BilFromFile/ref")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(FromCacheRef)->Name("BilFromCache/ref")->DenseRange(2, 4)->Unit(benchmark::kMillisecond);
#endif

} // namespace
