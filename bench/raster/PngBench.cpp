// PNG decoding and raw inflate against zlib and libpng. The picture is a
// 2000 x 1500 RGBA image with shading, edges and noise, filtered Paeth and
// deflated by zlib at level 6. Both sides must give the same bytes (hash)
// before a ratio is printed.
#include "Answer.h"
#include "foundation/Inflate.h"
#include "raster/RasterPng.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#ifdef RAVOLIN_HAVE_LIBPNG
#include <png.h>
#endif

namespace {

constexpr uint32_t kWidth = 2000, kHeight = 1500;

std::vector<uint8_t> Pixels()
{
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    std::mt19937 rng(5);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
            const int noise = int(rng() % 5);
            p[0] = uint8_t(128 + 100 * std::sin(x / 41.0) * std::cos(y / 67.0) + noise);
            p[1] = uint8_t((x * 255 / kWidth + y / 7) & 255);
            p[2] = uint8_t(((x / 120 + y / 90) % 4) * 60 + noise);
            p[3] = uint8_t(x < kWidth / 2 ? 255 : 200);
        }
    return px;
}

void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

void Chunk(std::vector<uint8_t>& f, const char* type, const std::vector<uint8_t>& data)
{
    Put32(f, uint32_t(data.size()));
    const size_t start = f.size();
    f.insert(f.end(), type, type + 4);
    f.insert(f.end(), data.begin(), data.end());
    Put32(f, uint32_t(crc32(0, f.data() + start, uInt(f.size() - start))));
}

struct Fixture {
    std::vector<uint8_t> pixels = Pixels();
    std::vector<uint8_t> scanlines;
    std::vector<uint8_t> zlibStream;
    std::vector<uint8_t> file;

    Fixture()
    {
        const size_t line = size_t(kWidth) * 4;
        for (uint32_t y = 0; y < kHeight; ++y) {
            scanlines.push_back(4);
            const uint8_t* raw = &pixels[y * line];
            const uint8_t* up = y ? raw - line : nullptr;
            for (size_t i = 0; i < line; ++i) {
                const int a = i >= 4 ? raw[i - 4] : 0, b = up ? up[i] : 0, c = up && i >= 4 ? up[i - 4] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                scanlines.push_back(uint8_t(raw[i] - pred));
            }
        }
        uLongf size = compressBound(uLong(scanlines.size()));
        zlibStream.resize(size);
        compress2(zlibStream.data(), &size, scanlines.data(), uLong(scanlines.size()), 6);
        zlibStream.resize(size);
        file = { 137, 80, 78, 71, 13, 10, 26, 10 };
        std::vector<uint8_t> ihdr;
        Put32(ihdr, kWidth);
        Put32(ihdr, kHeight);
        ihdr.insert(ihdr.end(), { 8, 6, 0, 0, 0 });
        Chunk(file, "IHDR", ihdr);
        Chunk(file, "IDAT", zlibStream);
        Chunk(file, "IEND", {});
    }
};

const Fixture& Get()
{
    static const Fixture f;
    return f;
}

void InflateOurs(benchmark::State& state)
{
    const Fixture& f = Get();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        out.clear();
        Inflater inflater;
        // Past the two header bytes; the checksum trailer is not part of the stream.
        inflater.Inflate(f.zlibStream.data() + 2, f.zlibStream.size() - 6, out);
        benchmark::DoNotOptimize(out.data());
    }
    SetAnswer(state, HashBytes(out.data(), out.size()));
}
BENCHMARK(InflateOurs)->Name("Inflate/ours")->Unit(benchmark::kMillisecond);

void InflateRef(benchmark::State& state)
{
    const Fixture& f = Get();
    std::vector<uint8_t> out(f.scanlines.size());
    for (auto _ : state) {
        uLongf size = uLongf(out.size());
        uncompress(out.data(), &size, f.zlibStream.data(), uLong(f.zlibStream.size()));
        out.resize(size);
        benchmark::DoNotOptimize(out.data());
    }
    SetAnswer(state, HashBytes(out.data(), out.size()));
}
BENCHMARK(InflateRef)->Name("Inflate/ref")->Unit(benchmark::kMillisecond);

void DecodeOurs(benchmark::State& state)
{
    const Fixture& f = Get();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        PngInfo info;
        RasterPng::Decode(info, f.file.data(), f.file.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    SetAnswer(state, HashBytes(out.data(), out.size()));
}
BENCHMARK(DecodeOurs)->Name("DecodeRgba/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_LIBPNG
void DecodeRef(benchmark::State& state)
{
    const Fixture& f = Get();
    std::vector<uint8_t> out;
    for (auto _ : state) {
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, f.file.data(), f.file.size());
        image.format = PNG_FORMAT_RGBA;
        out.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    SetAnswer(state, HashBytes(out.data(), out.size()));
}
BENCHMARK(DecodeRef)->Name("DecodeRgba/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
