// JPEG decoding and encoding against libjpeg-turbo. The decoding side works
// on a 6000 x 4000 4:2:0 photo written by libjpeg at quality 90: opening
// (building the MCU index, or loading it), a full decode, the whole image at
// level 3 and one 1024 x 64 block. The full decode writes into the result
// buffer of the previous run on both sides, so that it measures decoding
// rather than the clearing of 72 MB of fresh memory. Before a ratio is
// printed both sides must agree within the rounding of their transforms and
// colour tables.
#include "Answer.h"
#include "raster/JpegDecoder.h"
#include "raster/JpegWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef RAVOLIN_HAVE_LIBJPEG
#include <jpeglib.h>
#endif

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A photo-like picture: smooth shading, edges and a little noise; BGRX.
std::vector<uint8_t> Picture(int w, int h)
{
    std::vector<uint8_t> px(size_t(w) * h * 4);
    std::mt19937 rng(11);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            int noise = int(rng() % 9) - 4;
            int r = 128 + int(90 * std::sin(x / 37.0) * std::cos(y / 53.0));
            int g = (x * 255 / w + y * 97 / h) & 255;
            int b = ((x / 150 + y / 110) % 4) * 60 + 20;
            p[0] = uint8_t(std::clamp(b + noise, 0, 255));
            p[1] = uint8_t(std::clamp(g + noise, 0, 255));
            p[2] = uint8_t(std::clamp(r + noise, 0, 255));
            p[3] = 0;
        }
    return px;
}

std::string ScratchPath(const char* name)
{
    static const bool cleanup = (std::atexit([] {
        for (const char* n : { "photo.jpg", "photo.jpx" })
            std::remove((std::string("/tmp/rv_bench_jpeg_") + std::to_string(getpid()) + "_" + n).c_str());
    }),
        true);
    (void)cleanup;
    return std::string("/tmp/rv_bench_jpeg_") + std::to_string(getpid()) + "_" + name;
}

#ifdef RAVOLIN_HAVE_LIBJPEG

// libjpeg's encoding of BGRX pixels; 4:2:0 or 4:4:4, slow or fast DCT.
std::vector<uint8_t> RefEncode(const std::vector<uint8_t>& px, int w, int h, int quality, bool subsample, bool fast)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
    for (int i = 0; i < 3; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = (i == 0 && subsample) ? 2 : 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&px[size_t(c.next_scanline) * w * 4]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    free(out);
    return bytes;
}

// libjpeg's decoding into BGR with the integer IDCT and plain upsampling;
// scale 1/denominator; with a width, only that many columns from x0 and
// rows [y0, y0 + rows) are decoded.
// Into `out`, resized to fit: a caller decoding picture after picture of
// one size keeps its buffer.
void RefDecodeInto(std::vector<uint8_t>& out, const std::vector<uint8_t>& jpeg, int denominator, int* outW, int* outH,
    int x0 = 0, int cropW = 0, int y0 = 0, int rows = 0, int* cropLeft = nullptr)
{
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), jpeg.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    d.dct_method = JDCT_ISLOW;
    d.do_fancy_upsampling = FALSE;
    d.scale_num = 1;
    d.scale_denom = unsigned(denominator);
    jpeg_start_decompress(&d);
    JDIMENSION xoff = JDIMENSION(x0), width = cropW ? JDIMENSION(cropW) : d.output_width;
    if (cropW)
        jpeg_crop_scanline(&d, &xoff, &width);
    if (cropLeft)
        *cropLeft = x0 - int(xoff);
    int count = int(d.output_height);
    if (rows) {
        count = rows;
        jpeg_skip_scanlines(&d, JDIMENSION(y0));
    }
    out.resize(size_t(d.output_width) * count * 3);
    for (int y = 0; y < count; ++y) {
        JSAMPROW row = &out[size_t(y) * d.output_width * 3];
        jpeg_read_scanlines(&d, &row, 1);
    }
    *outW = int(d.output_width);
    *outH = count;
    if (rows)
        jpeg_abort_decompress(&d);
    else
        jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

std::vector<uint8_t> RefDecode(const std::vector<uint8_t>& jpeg, int denominator, int* outW, int* outH, int x0 = 0,
    int cropW = 0, int y0 = 0, int rows = 0, int* cropLeft = nullptr)
{
    std::vector<uint8_t> out;
    RefDecodeInto(out, jpeg, denominator, outW, outH, x0, cropW, y0, rows, cropLeft);
    return out;
}

const std::vector<uint8_t>& PhotoBytes()
{
    static const std::vector<uint8_t> bytes = RefEncode(Picture(kWidth, kHeight), kWidth, kHeight, 90, true, false);
    return bytes;
}

#endif

const std::string& PhotoPath()
{
    static const std::string path = [] {
        std::string p = ScratchPath("photo.jpg");
#ifdef RAVOLIN_HAVE_LIBJPEG
        const auto& bytes = PhotoBytes();
#else
        // Without libjpeg our own writer makes the photo (4:4:4).
        std::vector<uint8_t> px = Picture(kWidth, kHeight);
        MemFile sink;
        JpegWriter w;
        w.sink = &sink;
        w.width = kWidth;
        w.height = kHeight;
        w.stride = kWidth * 4;
        w.pixels = px.data();
        w.quality = 80;
        w.Encode();
        std::vector<uint8_t> bytes(sink.GetBytes().begin(), sink.GetBytes().end());
#endif
        FILE* f = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return p;
    }();
    return path;
}

// Our decode of a region at a level into BGR, through cache-sized blocks
// (1024 x 64 output pixels) that land in the result through the request's
// stride, as libjpeg's rows land in its buffer: no copy on either side.
// Into `out`, resized to fit, as RefDecodeInto.
void OursDecodeInto(std::vector<uint8_t>& out, JpegDecoder& decoder, int level, int x0, int y0, int x1, int y1, bool* ok)
{
    const int step = 1 << level;
    const int outW = (x1 - x0 + step - 1) / step, outH = (y1 - y0 + step - 1) / step;
    out.resize(size_t(outW) * outH * 3);
    *ok = true;
    for (int oy = y0; oy < y1; oy += 64 << level)
        for (int ox = x0; ox < x1; ox += 1024 << level) {
            const size_t at = (size_t((oy - y0) / step) * outW + size_t((ox - x0) / step)) * 3;
            JpegBlockRequest q;
            q.level = level;
            q.originX = ox;
            q.originY = oy;
            q.endX = std::min(x1, ox + (1024 << level));
            q.endY = std::min(y1, oy + (64 << level));
            q.data = out.data() + at;
            q.dataSize = out.size() - at;
            q.stride = outW * 3;
            if (!decoder.LoadBlock(q)) {
                *ok = false;
                return;
            }
        }
}

std::vector<uint8_t> OursDecode(JpegDecoder& decoder, int level, int x0, int y0, int x1, int y1, bool* ok)
{
    std::vector<uint8_t> out;
    OursDecodeInto(out, decoder, level, x0, y0, x1, y1, ok);
    return out;
}

JpegDecoder& OpenedDecoder()
{
    static JpegDecoder decoder;
    static const bool opened = decoder.Open(PhotoPath().c_str());
    (void)opened;
    return decoder;
}

// Luma of each blue-green-red pixel.
std::vector<uint8_t> Luma(const std::vector<uint8_t>& bgr)
{
    std::vector<uint8_t> y(bgr.size());
    for (size_t i = 0; i < bgr.size(); i += 3)
        y[i] = y[i + 1] = y[i + 2] = uint8_t((29 * bgr[i] + 150 * bgr[i + 1] + 77 * bgr[i + 2] + 128) >> 8);
    return y;
}

// Largest difference away from black and white; mean difference over all.
bool Agree(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance, double meanTolerance)
{
    if (a.size() != b.size())
        return false;
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); i += 3) {
        bool edge = false;
        for (int c = 0; c < 3; ++c)
            edge |= b[i + c] < 8 || b[i + c] > 247;
        for (int c = 0; c < 3; ++c) {
            int d = std::abs(int(a[i + c]) - int(b[i + c]));
            sum += d;
            if (!edge)
                worst = std::max(worst, d);
        }
    }
    std::fprintf(stderr, "agreement: worst %d, mean %.3f\n", worst, sum / double(a.size()));
    return worst <= tolerance && sum / double(a.size()) <= meanTolerance;
}

// Mean of all samples: decoders that round alike land within a fraction of a
// level of each other on the whole picture.
double MeanLevel(const std::vector<uint8_t>& bgr)
{
    double sum = 0;
    for (uint8_t v : bgr)
        sum += v;
    return bgr.empty() ? 0 : sum / double(bgr.size());
}
constexpr double kLevelTolerance = 0.01;

// The opens are compared by what they found out: the count of 8x8 blocks.
double BlockCount(int width, int height)
{
    return double((width + 7) / 8) * double((height + 7) / 8);
}

void OpenBuildIndexOurs(benchmark::State& state)
{
    const std::string& path = PhotoPath();
    std::string index = JpegDecoder::IndexPath(path.c_str());
    double blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::remove(index.c_str());
        state.ResumeTiming();
        JpegDecoder decoder;
        if (!decoder.Open(path.c_str()))
            state.SkipWithError("Open failed");
        blocks = BlockCount(decoder.GetWidth(), decoder.GetHeight());
    }
    SetAnswer(state, blocks);
}
BENCHMARK(OpenBuildIndexOurs)->Name("OpenWithoutIndex/ours")->Unit(benchmark::kMillisecond);

void OpenWithIndexOurs(benchmark::State& state)
{
    const std::string& path = PhotoPath();
    JpegDecoder first;
    first.Open(path.c_str());
    double blocks = 0;
    for (auto _ : state) {
        JpegDecoder decoder;
        if (!decoder.Open(path.c_str()) || !decoder.IndexWasLoaded())
            state.SkipWithError("index not reused");
        blocks = BlockCount(decoder.GetWidth(), decoder.GetHeight());
    }
    SetAnswer(state, blocks);
}
BENCHMARK(OpenWithIndexOurs)->Name("OpenWithIndex/ours")->Unit(benchmark::kMillisecond);

void FullDecodeOurs(benchmark::State& state)
{
    JpegDecoder& decoder = OpenedDecoder();
    bool ok = true;
#ifdef RAVOLIN_HAVE_LIBJPEG
    int w, h;
    if (!Agree(OursDecode(decoder, 0, 0, 0, kWidth, kHeight, &ok), RefDecode(PhotoBytes(), 1, &w, &h), 3, 1.5))
        state.SkipWithError("ours and libjpeg disagree");
#endif
    // Both sides decode into the buffer of the previous picture, as a viewer
    // showing picture after picture does: a new 72 MB buffer each time
    // would make the pair measure clearing fresh memory more than decoding.
    std::vector<uint8_t> last;
    for (auto _ : state) {
        OursDecodeInto(last, decoder, 0, 0, 0, kWidth, kHeight, &ok);
        benchmark::DoNotOptimize(last.data());
    }
    SetAnswer(state, MeanLevel(last), kLevelTolerance);
}
BENCHMARK(FullDecodeOurs)->Name("FullDecode/ours")->Unit(benchmark::kMillisecond);

void Level3Ours(benchmark::State& state)
{
    JpegDecoder& decoder = OpenedDecoder();
    bool ok = true;
#ifdef RAVOLIN_HAVE_LIBJPEG
    int w, h;
    // At 1/8 our chroma is one value per MCU, libjpeg's four: the luma must
    // agree on average; where colours clip at a chroma edge it drifts apart.
    if (!Agree(Luma(OursDecode(decoder, 3, 0, 0, kWidth, kHeight, &ok)), Luma(RefDecode(PhotoBytes(), 8, &w, &h)), 32,
            1))
        state.SkipWithError("ours and libjpeg disagree");
#endif
    std::vector<uint8_t> last;
    for (auto _ : state) {
        last = OursDecode(decoder, 3, 0, 0, kWidth, kHeight, &ok);
        benchmark::DoNotOptimize(last.data());
    }
    SetAnswer(state, MeanLevel(last), kLevelTolerance);
}
BENCHMARK(Level3Ours)->Name("WholeImageAtOneEighth/ours")->Unit(benchmark::kMillisecond);

// A block in the middle of the photo, as the cache asks for it.
constexpr int kBlockX = 2048, kBlockY = 1984;

void BlockOurs(benchmark::State& state)
{
    JpegDecoder& decoder = OpenedDecoder();
    bool ok = true;
#ifdef RAVOLIN_HAVE_LIBJPEG
    int w, h;
    int left = 0;
    std::vector<uint8_t> ref = RefDecode(PhotoBytes(), 1, &w, &h, kBlockX, 1024, kBlockY, 64, &left);
    // libjpeg widens the crop to whole MCUs; take our columns out of it.
    std::vector<uint8_t> cropped;
    for (int r = 0; r < 64; ++r)
        cropped.insert(cropped.end(), ref.begin() + (size_t(r) * w + left) * 3,
            ref.begin() + (size_t(r) * w + left + 1024) * 3);
    if (!Agree(OursDecode(decoder, 0, kBlockX, kBlockY, kBlockX + 1024, kBlockY + 64, &ok), cropped, 3, 1.5))
        state.SkipWithError("ours and libjpeg disagree");
#endif
    std::vector<uint8_t> last;
    for (auto _ : state) {
        last = OursDecode(decoder, 0, kBlockX, kBlockY, kBlockX + 1024, kBlockY + 64, &ok);
        benchmark::DoNotOptimize(last.data());
    }
    SetAnswer(state, MeanLevel(last), kLevelTolerance);
}
BENCHMARK(BlockOurs)->Name("Block1024x64/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_LIBJPEG
void OpenRef(benchmark::State& state)
{
    // libjpeg keeps no index: its nearest work is reading the headers and
    // entropy-decoding the whole scan, as a 1/8 decode does.
    const auto& bytes = PhotoBytes();
    double blocks = 0;
    for (auto _ : state) {
        int w, h;
        benchmark::DoNotOptimize(RefDecode(bytes, 8, &w, &h));
        blocks = double(w) * h;
    }
    SetAnswer(state, blocks);
}
BENCHMARK(OpenRef)->Name("OpenWithoutIndex/ref")->Unit(benchmark::kMillisecond);

// Listed beside the open with a saved index without a ratio: ours opens the
// file and reads its index file too, libjpeg only parses headers in memory.
void HeaderRef(benchmark::State& state)
{
    const auto& bytes = PhotoBytes();
    double blocks = 0;
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, bytes.data(), bytes.size());
        jpeg_read_header(&d, TRUE);
        benchmark::DoNotOptimize(d.image_width);
        blocks = BlockCount(int(d.image_width), int(d.image_height));
        jpeg_destroy_decompress(&d);
    }
    SetAnswer(state, blocks);
}
BENCHMARK(HeaderRef)->Name("OpenWithIndex/header_only")->Unit(benchmark::kMillisecond);

void FullDecodeRef(benchmark::State& state)
{
    // The buffer reused, as on our side.
    std::vector<uint8_t> last;
    for (auto _ : state) {
        int w, h;
        RefDecodeInto(last, PhotoBytes(), 1, &w, &h);
        benchmark::DoNotOptimize(last.data());
    }
    SetAnswer(state, MeanLevel(last), kLevelTolerance);
}
BENCHMARK(FullDecodeRef)->Name("FullDecode/ref")->Unit(benchmark::kMillisecond);

void Level3Ref(benchmark::State& state)
{
    std::vector<uint8_t> last;
    for (auto _ : state) {
        int w, h;
        last = RefDecode(PhotoBytes(), 8, &w, &h);
        benchmark::DoNotOptimize(last.data());
    }
    SetAnswer(state, MeanLevel(last), kLevelTolerance);
}
BENCHMARK(Level3Ref)->Name("WholeImageAtOneEighth/ref")->Unit(benchmark::kMillisecond);

void BlockRef(benchmark::State& state)
{
    std::vector<uint8_t> last;
    for (auto _ : state) {
        int w, h;
        last = RefDecode(PhotoBytes(), 1, &w, &h, kBlockX, 1024, kBlockY, 64);
        benchmark::DoNotOptimize(last.data());
    }
    SetAnswer(state, MeanLevel(last), kLevelTolerance);
}
BENCHMARK(BlockRef)->Name("Block1024x64/ref")->Unit(benchmark::kMillisecond);
#endif

// --- Encoding -----------------------------------------------------------------

constexpr double kPsnrTolerance = 0.05;

double Psnr(const std::vector<uint8_t>& bgr, const std::vector<uint8_t>& bgrx)
{
    double sum = 0;
    for (size_t i = 0, j = 0; i < bgr.size(); i += 3, j += 4)
        for (int c = 0; c < 3; ++c) {
            double d = double(bgr[i + c]) - bgrx[j + size_t(c)];
            sum += d * d;
        }
    double mse = sum / double(bgr.size());
    return 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
}

std::vector<uint8_t> OursEncode(const std::vector<uint8_t>& px, int w, int h)
{
    MemFile sink;
    JpegWriter writer;
    writer.sink = &sink;
    writer.width = uint16_t(w);
    writer.height = uint16_t(h);
    writer.stride = w * 4;
    writer.pixels = px.data();
    writer.quality = 80; // scales the tables as libjpeg's 90
    writer.Encode();
    return std::vector<uint8_t>(sink.GetBytes().begin(), sink.GetBytes().end());
}

void EncodeOurs(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint8_t> px = Picture(w, h);
    std::vector<uint8_t> jpeg = OursEncode(px, w, h);
    state.counters["bytes"] = double(jpeg.size());
#ifdef RAVOLIN_HAVE_LIBJPEG
    int dw, dh;
    double psnr = Psnr(RefDecode(jpeg, 1, &dw, &dh), px);
    double refPsnr = Psnr(RefDecode(RefEncode(px, w, h, 90, false, true), 1, &dw, &dh), px);
    state.counters["psnr"] = psnr;
    if (psnr < refPsnr - 2)
        state.SkipWithError("our output is more than 2 dB worse than libjpeg's");
#endif
    for (auto _ : state)
        benchmark::DoNotOptimize(OursEncode(px, w, h));
    // Both encoders must reach about the same quality (2 dB of about 40).
    SetAnswer(state, state.counters["psnr"], kPsnrTolerance);
}
BENCHMARK(EncodeOurs)->Name("Encode/ours")->Args({ 1024, 768 })->Args({ 4000, 3000 })->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_LIBJPEG
void EncodeRef(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    std::vector<uint8_t> px = Picture(w, h);
    std::vector<uint8_t> jpeg = RefEncode(px, w, h, 90, false, true);
    int dw, dh;
    state.counters["bytes"] = double(jpeg.size());
    state.counters["psnr"] = Psnr(RefDecode(jpeg, 1, &dw, &dh), px);
    for (auto _ : state)
        benchmark::DoNotOptimize(RefEncode(px, w, h, 90, false, true));
    SetAnswer(state, state.counters["psnr"], kPsnrTolerance);
}
BENCHMARK(EncodeRef)->Name("Encode/ref")->Args({ 1024, 768 })->Args({ 4000, 3000 })->Unit(benchmark::kMillisecond);
#endif

} // namespace
