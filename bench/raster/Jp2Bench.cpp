// A 2048 x 2048 RGB JPEG 2000 file (opj_compress, 5 resolutions) read whole
// through our layer's blocks at levels 0 and 2, against one direct OpenJPEG
// decode of the image at the same reduction. Both sides assemble the image,
// pixel interleaved; its hash, taken after the timing, is the answer. The
// same file, resolution and area; our layer decodes on the cores the process
// may use, the reference as the library's own tools run by default (one
// thread), so both are timed by the wall clock. Our side also opens the layer each time.
#include "raster/RasterEcw.h"

#include "Answer.h"
#include "LevelImage.h"

#include <benchmark/benchmark.h>

#include <openjpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 2048, kBands = 3;

// The file lies alone in a folder of its own: opening our layer looks for a
// world file beside it, and a search of a crowded /tmp is no part of decoding.
const std::string& ScratchFolder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/rv_bench_jp2_XXXXXX";
        return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    return folder;
}

std::string ScratchPath(const char* ext)
{
    return ScratchFolder() + "/image" + ext;
}

// Written once per run by opj_compress and removed at exit.
const std::string& Jp2Path()
{
    static const std::string path = [] {
        const std::string ppm = ScratchPath(".ppm"), jp2 = ScratchPath(".jp2");
        if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
            std::fprintf(f, "P6\n%d %d\n255\n", kSide, kSide);
            std::vector<uint8_t> line(size_t(kSide) * kBands);
            for (int y = 0; y < kSide; ++y) {
                for (int x = 0; x < kSide; ++x)
                    for (int b = 0; b < kBands; ++b)
                        line[size_t(x) * kBands + b] = uint8_t(b * 70 + (x >> 3) * 3 + (y >> 2) * 5 + ((x * 7 + y * 13) % 11));
                std::fwrite(line.data(), 1, line.size(), f);
            }
            std::fclose(f);
        }
        const std::string command = "opj_compress -i " + ppm + " -o " + jp2 + " -n 5 > /dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "opj_compress failed\n");
        std::remove(ppm.c_str());
        std::atexit([] {
            std::remove(ScratchPath(".jp2").c_str());
            if (ScratchFolder() != "/tmp")
                rmdir(ScratchFolder().c_str());
        });
        return jp2;
    }();
    return path;
}

int OutSide(int level)
{
    return kSide >> level;
}

bool OursLevel(int level, std::vector<uint8_t>& out)
{
    RasterEcw layer(false);
    layer.Source.SetText(Jp2Path().c_str());
    if (!layer.Open())
        return false;
    // File band order in the block pixel.
    layer.ColorMode.SetInt(2);
    layer.Red.SetReal(1);
    layer.Green.SetReal(2);
    layer.Blue.SetReal(3);
    return AssembleLevel(layer, kSide, level, kBands, out);
}

bool RefLevel(int level, std::vector<uint8_t>& out)
{
    opj_stream_t* stream = opj_stream_create_default_file_stream(Jp2Path().c_str(), OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_image_t* image = nullptr;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    bool read = false;
    if (stream && codec && opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image)
        && opj_set_decoded_resolution_factor(codec, OPJ_UINT32(level)) && opj_decode(codec, stream, image)
        && opj_end_decompress(codec, stream) && image->numcomps >= kBands) {
        const int side = OutSide(level);
        out.assign(size_t(side) * side * kBands, 0);
        for (int b = 0; b < kBands; ++b) {
            const opj_image_comp_t& comp = image->comps[b];
            for (int y = 0; y < side && y < int(comp.h); ++y)
                for (int x = 0; x < side && x < int(comp.w); ++x)
                    out[(size_t(y) * side + x) * kBands + b] = uint8_t(comp.data[size_t(y) * comp.w + x]);
        }
        read = true;
    }
    if (image)
        opj_image_destroy(image);
    if (codec)
        opj_destroy_codec(codec);
    if (stream)
        opj_stream_destroy(stream);
    return read;
}

void ReadOurs(benchmark::State& state)
{
    std::vector<uint8_t> out;
    bool read = OursLevel(int(state.range(0)), out);
    for (auto _ : state)
        read = OursLevel(int(state.range(0)), out) && read;
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

void ReadRef(benchmark::State& state)
{
    std::vector<uint8_t> out;
    bool read = RefLevel(int(state.range(0)), out);
    for (auto _ : state)
        read = RefLevel(int(state.range(0)), out) && read;
    SetAnswer(state, read ? HashBytes(out.data(), out.size()) : 0);
}

BENCHMARK(ReadOurs)->Name("Jp2Read/ours")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadRef)->Name("Jp2Read/ref")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
