// The photo re-encode before a media upload: a 12 MP JPEG to 1024 pixels on
// its long side at quality 80, against TurboJPEG decoding at the largest
// scale that keeps 1024 pixels, a bilinear resample to 1024 and its encoder
// at the same quality. Both answer the size of their result; the two
// results must also agree within 30 dB PSNR, or the answer is -1.
#include "Answer.h"
#include "ScratchFile.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "raster/JpegWriter.h"
#include "tables/MediaHelper.h"

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// RGB pixels of a JPEG file, with its size; empty when it does not decode.
std::vector<unsigned char> Decode(const std::string& path, int& w, int& h)
{
    std::vector<unsigned char> jpeg = ReadBytes(path);
    tjhandle t = tjInitDecompress();
    int sub = 0, space = 0;
    std::vector<unsigned char> rgb;
    if (tjDecompressHeader3(t, jpeg.data(), jpeg.size(), &w, &h, &sub, &space) == 0) {
        rgb.resize(size_t(w) * size_t(h) * 3);
        if (tjDecompress2(t, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0)
            rgb.clear();
    }
    tjDestroy(t);
    return rgb;
}

struct Setup {
    std::string folder = ScratchFolder("mediaresize");
    std::string photo = folder + "photo.jpg";
    Setup()
    {
        // A photo-like picture: smooth gradients and broad waves.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
                p[0] = uint8_t(x * 255 / kWidth);
                p[1] = uint8_t(y * 255 / kHeight);
                p[2] = uint8_t(128 + 100 * std::sin(x / 150.0) * std::cos(y / 90.0));
            }
        File sink;
        sink.Open(photo.c_str(), File::kWrite, 0);
        JpegWriter::InitColorTables();
        JpegWriter writer;
        writer.sink = &sink;
        writer.width = kWidth;
        writer.height = kHeight;
        writer.stride = kWidth * 4;
        writer.pixels = pixels.data();
        writer.quality = 90;
        writer.Encode();
        sink.Close();
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

double Psnr(const std::string& a, const std::string& b)
{
    int wa = 0, ha = 0, wb = 0, hb = 0;
    const std::vector<unsigned char> pa = Decode(a, wa, ha), pb = Decode(b, wb, hb);
    if (pa.empty() || wa != wb || ha != hb)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < pa.size(); ++i)
        sum += double(pa[i] - pb[i]) * double(pa[i] - pb[i]);
    const double mse = sum / double(pa.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

double Answer(const std::string& result)
{
    int w = 0, h = 0;
    const std::vector<unsigned char> rgb = Decode(result, w, h);
    return rgb.empty() ? -1 : double(w) * 10000 + h;
}

void PhotoResize_ours(benchmark::State& state)
{
    Setup& s = Shared();
    const std::string out = s.folder + "ours.jpg";
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        DeletePath(out.c_str());
        state.ResumeTiming();
        ok = ResizeJpegPhoto(s.photo.c_str(), out.c_str()) && ok;
    }
    SetAnswer(state, ok ? Answer(out) : -1);
}

void PhotoResize_ref(benchmark::State& state)
{
    Setup& s = Shared();
    const std::string out = s.folder + "ref.jpg";
    bool ok = true;
    for (auto _ : state) {
        std::vector<unsigned char> jpeg = ReadBytes(s.photo);
        tjhandle d = tjInitDecompress();
        int w = 0, h = 0, sub = 0, space = 0;
        tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &h, &sub, &space);
        // The smallest decode scale whose long side still reaches 1024.
        int n = 0;
        tjscalingfactor* factors = tjGetScalingFactors(&n);
        tjscalingfactor best {1, 1};
        const int longSide = std::max(w, h);
        for (int i = 0; i < n; ++i) {
            const int scaled = TJSCALED(longSide, factors[i]);
            if (scaled >= 1024 && scaled < TJSCALED(longSide, best))
                best = factors[i];
        }
        const int sw = TJSCALED(w, best), sh = TJSCALED(h, best);
        std::vector<unsigned char> rgb(size_t(sw) * sh * 3);
        ok = tjDecompress2(d, jpeg.data(), jpeg.size(), rgb.data(), sw, 0, sh, TJPF_RGB, 0) == 0 && ok;
        tjDestroy(d);
        const double scale = 1024.0 / std::max(sw, sh);
        const int tw = int(sw * scale + 0.5), th = int(sh * scale + 0.5);
        std::vector<unsigned char> small(size_t(tw) * th * 3);
        for (int y = 0; y < th; ++y) {
            const double fy = std::max(0.0, (y + 0.5) / scale - 0.5);
            const int y0 = std::min(sh - 1, int(fy)), y1 = std::min(sh - 1, y0 + 1);
            const double ay = fy - y0;
            for (int x = 0; x < tw; ++x) {
                const double fx = std::max(0.0, (x + 0.5) / scale - 0.5);
                const int x0 = std::min(sw - 1, int(fx)), x1 = std::min(sw - 1, x0 + 1);
                const double ax = fx - x0;
                for (int c = 0; c < 3; ++c) {
                    auto at = [&](int yy, int xx) { return double(rgb[(size_t(yy) * sw + xx) * 3 + c]); };
                    const double v = (at(y0, x0) * (1 - ax) + at(y0, x1) * ax) * (1 - ay)
                        + (at(y1, x0) * (1 - ax) + at(y1, x1) * ax) * ay;
                    small[(size_t(y) * tw + x) * 3 + c] = (unsigned char)(v + 0.5);
                }
            }
        }
        tjhandle e = tjInitCompress();
        unsigned char* encoded = nullptr;
        unsigned long size = 0;
        ok = tjCompress2(e, small.data(), tw, 0, th, TJPF_RGB, &encoded, &size, TJSAMP_444, 80, 0) == 0 && ok;
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(encoded), std::streamsize(size));
        tjFree(encoded);
        tjDestroy(e);
    }
    const std::string ours = s.folder + "ours.jpg";
    // The same picture on both sides, or no ratio.
    const bool same = FileExists(ours.c_str()) != 1 || Psnr(ours, out) > 30;
    SetAnswer(state, ok && same ? Answer(out) : -1);
}

} // namespace

BENCHMARK(PhotoResize_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(PhotoResize_ref)->Unit(benchmark::kMillisecond);
