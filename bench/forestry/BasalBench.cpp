// Stem recognition on a photo of 5472 x 3648 pixels (20 megapixels, the
// size of the cameras the module presets), without its decode: the grey
// image is in memory. The whole run (texture map, 51 scan lines, tracks)
// has an absolute budget of 1 s on one core; "peakMB" is the resident
// memory the run took at its peak above what the process held before it. The texture sums
// (21 rows by 5 columns of absolute vertical differences) are also set
// beside OpenCV's boxFilter over the same differences, padded the same way
// (rows above the image repeat the first difference row, rows from the
// last on are 0, columns repeat the edge); both sides give the hash of the
// texture bytes, which must be equal.
#include "Answer.h"

#include "forestry/StemRecognizer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef RAVOLIN_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kBasalW = 5472;
constexpr int kBasalH = 3648;

long BasalStatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Undergrowth noise with twelve smooth trunks of 100 to 300 pixels.
const std::vector<uint8_t>& BasalPhoto()
{
    static const std::vector<uint8_t> grey = [] {
        std::vector<uint8_t> g(size_t(kBasalW) * kBasalH);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(0, 255);
        for (uint8_t& v : g)
            v = uint8_t(noise(rng));
        for (int t = 0; t < 12; ++t) {
            const int left = 150 + t * 440;
            const int width = 100 + (t * 37) % 200;
            for (int y = kBasalH / 10; y < kBasalH * 9 / 10; ++y)
                for (int x = left; x < left + width && x < kBasalW; ++x)
                    g[size_t(y) * kBasalW + x] = uint8_t(90 + 20 * std::sin(double(x - left) / width * 3.14159));
        }
        return g;
    }();
    return grey;
}

void BasalRecognize(benchmark::State& state)
{
    const std::vector<uint8_t>& grey = BasalPhoto();
    auto recognizer = std::make_unique<StemRecognizer>();
    std::vector<DetectedStem> stems;
    double peak = 0;
    for (auto _ : state) {
        // The freed buffers of the last run go back to the system first, so
        // the resident growth is this run's.
        state.PauseTiming();
        malloc_trim(0);
        const long before = BasalStatusKb("VmRSS:");
        state.ResumeTiming();
        recognizer->SetGrey(grey.data(), kBasalW, kBasalH);
        recognizer->BuildTextureMap();
        state.PauseTiming();
        // Both image buffers are held here, the most the run holds at once.
        peak = std::max(peak, double(BasalStatusKb("VmRSS:") - before) / 1024.0);
        state.ResumeTiming();
        recognizer->TrackStems(stems);
        recognizer->FreeBuffers();
    }
    state.counters["peakMB"] = peak;
    state.counters["budget_ms"] = 1000;
    SetAnswer(state, double(stems.size()));
}
BENCHMARK(BasalRecognize)->Name("StemRecognize5472x3648/ours")->Unit(benchmark::kMillisecond);

void BasalTextureOurs(benchmark::State& state)
{
    auto recognizer = std::make_unique<StemRecognizer>();
    recognizer->SetGrey(BasalPhoto().data(), kBasalW, kBasalH);
    for (auto _ : state)
        recognizer->BuildTextureMap();
    SetAnswer(state, HashBytes(recognizer->Texture().data(), recognizer->Texture().size()));
}
BENCHMARK(BasalTextureOurs)->Name("StemTextureSums5472x3648/ours")->Unit(benchmark::kMillisecond);

#ifdef RAVOLIN_HAVE_OPENCV
// The differences as OpenCV's users would take them (absdiff of the image
// and itself one row down), padded as the recogniser reads them, summed by
// boxFilter and divided by the box.
void BasalTextureOpenCv(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat grey(kBasalH, kBasalW, CV_8U, const_cast<uint8_t*>(BasalPhoto().data()));
    cv::Mat diff(kBasalH + 20, kBasalW, CV_8U, cv::Scalar(0));
    cv::Mat sums;
    cv::Mat texture;
    for (auto _ : state) {
        cv::absdiff(grey.rowRange(1, kBasalH), grey.rowRange(0, kBasalH - 1), diff.rowRange(10, 10 + kBasalH - 1));
        for (int r = 0; r < 10; ++r)
            diff.row(10).copyTo(diff.row(r));
        cv::boxFilter(diff, sums, CV_32F, cv::Size(5, 21), cv::Point(-1, -1), false, cv::BORDER_REPLICATE);
        // The box of rows y .. y + 20 of the padded image is centred on row y.
        // Whole sums s: s / 105 - 0.496 rounds to the floor of s / 105 (the
        // fraction is at most 104 / 105), clear of float rounding.
        sums.rowRange(10, 10 + kBasalH).convertTo(texture, CV_8U, 1.0 / 105, -0.496);
    }
    SetAnswer(state, HashBytes(texture.data, size_t(texture.total())));
}
BENCHMARK(BasalTextureOpenCv)->Name("StemTextureSums5472x3648/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
