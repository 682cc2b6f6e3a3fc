// An RGB TIFF of 4096 x 4096 pixels, LZW with the horizontal predictor,
// read whole and as a level-3 view through our reader's blocks, against
// libtiff's TIFFReadEncodedStrip over every strip (and the same decimation).
// Both sides assemble the same image, pixel interleaved. Its hash is the
// answer, taken after the timing: a byte at a time over the whole image, it
// took some 80 ms of each side's time.
#include "raster/RasterTif.h"

#include "Answer.h"
#include "LevelImage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

constexpr int kSide = 4096, kBands = 3, kRowsPerStrip = 16;

std::string ScratchPath()
{
    return "/tmp/rv_bench_tif_" + std::to_string(getpid()) + ".tif";
}

uint8_t Sample(int x, int y, int b)
{
    return uint8_t(b * 70 + (x >> 3) * 3 + (y >> 2) * 5 + ((x * 7 + y * 13) % 11));
}

int OutSide(int level)
{
    return (kSide + (1 << level) - 1) >> level;
}

#ifdef RAVOLIN_HAVE_LIBTIFF
// Written once per run by libtiff and removed at exit.
const std::string& TifPath()
{
    static const std::string path = [] {
        const std::string p = ScratchPath();
        TIFFSetWarningHandler(nullptr);
        TIFF* t = TIFFOpen(p.c_str(), "w");
        if (!t)
            return p;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, kBands);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
        std::vector<uint8_t> strip(size_t(kSide) * kBands * kRowsPerStrip);
        for (int s = 0; s < kSide / kRowsPerStrip; ++s) {
            for (int r = 0; r < kRowsPerStrip; ++r)
                for (int x = 0; x < kSide; ++x)
                    for (int b = 0; b < kBands; ++b)
                        strip[(size_t(r) * kSide + x) * kBands + b] = Sample(x, s * kRowsPerStrip + r, b);
            TIFFWriteEncodedStrip(t, uint32_t(s), strip.data(), tmsize_t(strip.size()));
        }
        TIFFClose(t);
        std::atexit([] { std::remove(ScratchPath().c_str()); });
        return p;
    }();
    return path;
}

RasterTif& OpenLayer()
{
    static RasterTif* layer = [] {
        auto* l = new RasterTif();
        l->Source.SetText(TifPath().c_str());
        if (!l->Open())
            std::fprintf(stderr, "the benchmark image does not open\n");
        // File band order in the block: band 1 at the first position.
        l->ColorMode.SetInt(2);
        l->Red.SetReal(1);
        l->Green.SetReal(2);
        l->Blue.SetReal(3);
        return l;
    }();
    return *layer;
}

bool ReadLevel(RasterTif& layer, int level, std::vector<uint8_t>& out)
{
    return AssembleLevel(layer, kSide, level, kBands, out);
}

void ReadOurs(benchmark::State& state)
{
    const int level = int(state.range(0));
    std::vector<uint8_t> out;
    // One untimed read first: the file in the system's cache, the buffers
    // allocated, as the reference's are.
    bool read = ReadLevel(OpenLayer(), level, out);
    for (auto _ : state) {
        // Reopened: no strips decoded yet, no blocks cached.
        RasterTif& layer = OpenLayer();
        layer.ReleaseBlocks();
        layer.Open();
        read = ReadLevel(layer, level, out) && read;
    }
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

bool RefLevel(int level, std::vector<uint8_t>& out, std::vector<uint8_t>& strip)
{
    const int side = OutSide(level), step = 1 << level;
    out.assign(size_t(side) * side * kBands, 0);
    TIFF* t = TIFFOpen(TifPath().c_str(), "r");
    if (!t)
        return false;
    for (int s = 0; s < kSide / kRowsPerStrip; ++s) {
        TIFFReadEncodedStrip(t, uint32_t(s), strip.data(), tmsize_t(strip.size()));
        for (int r = 0; r < kRowsPerStrip; ++r) {
            const int y = s * kRowsPerStrip + r;
            if (y % step)
                continue;
            uint8_t* to = &out[size_t(y >> level) * side * kBands];
            const uint8_t* from = &strip[size_t(r) * kSide * kBands];
            for (int x = 0; x < kSide; x += step, to += kBands)
                std::memcpy(to, from + size_t(x) * kBands, kBands);
        }
    }
    TIFFClose(t);
    return true;
}

void ReadRef(benchmark::State& state)
{
    const int level = int(state.range(0));
    std::vector<uint8_t> out, strip(size_t(kSide) * kBands * kRowsPerStrip);
    bool read = RefLevel(level, out, strip);
    for (auto _ : state)
        read = RefLevel(level, out, strip) && read;
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

BENCHMARK(ReadOurs)->Name("TifLzwRead/ours")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRef)->Name("TifLzwRead/ref")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
#endif

} // namespace
