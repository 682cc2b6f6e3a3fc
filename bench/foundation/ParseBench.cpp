// Reading numbers and dates from text: our readers against std::from_chars
// and strtod, and strptime with timegm. Both sides add up what they read.
#include "Answer.h"
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kNumbers = 1000000;
constexpr int kDates = 200000;

// Coordinates, heights, small measures and a few exponents, as tables hold them.
const std::vector<std::string>& NumberTexts()
{
    static std::vector<std::string> texts = [] {
        std::mt19937 rng(17);
        std::vector<std::string> v;
        char buffer[64];
        for (int i = 0; i < kNumbers; ++i) {
            switch (i % 4) {
            case 0:
                std::snprintf(buffer, sizeof buffer, "%.2f", 600000 + double(rng() % 10000000) / 100.0);
                break;
            case 1:
                std::snprintf(buffer, sizeof buffer, "%.1f", double(rng() % 4000) / 10.0);
                break;
            case 2:
                std::snprintf(buffer, sizeof buffer, "-%.6f", double(rng() % 1000000) / 1e6);
                break;
            default:
                std::snprintf(buffer, sizeof buffer, "%u", unsigned(rng() % 100000));
                break;
            }
            v.push_back(buffer);
        }
        return v;
    }();
    return texts;
}

// Dates and times in year-month-day order, two digits each, seconds whole.
const std::vector<std::string>& DateTexts()
{
    static std::vector<std::string> texts = [] {
        std::mt19937 rng(19);
        std::vector<std::string> v;
        char buffer[64];
        for (int i = 0; i < kDates; ++i) {
            std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", 1990 + unsigned(rng() % 40),
                1 + unsigned(rng() % 12), 1 + unsigned(rng() % 28), unsigned(rng() % 24),
                unsigned(rng() % 60), unsigned(rng() % 60));
            v.push_back(buffer);
        }
        return v;
    }();
    return texts;
}

// The sum is exact in every order only to rounding: a tight tolerance.
constexpr double kSumTolerance = 1e-12;

void ParseReal_ours(benchmark::State& state)
{
    const auto& texts = NumberTexts();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts)
            sum += TextToReal(t.c_str());
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, kSumTolerance);
}
BENCHMARK(ParseReal_ours)->Name("ParseReal/ours")->Unit(benchmark::kMillisecond);

void ParseReal_ref(benchmark::State& state)
{
    const auto& texts = NumberTexts();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts) {
            double v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, kSumTolerance);
}
BENCHMARK(ParseReal_ref)->Name("ParseReal/ref")->Unit(benchmark::kMillisecond);

void ParseReal_strtod(benchmark::State& state)
{
    const auto& texts = NumberTexts();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts)
            sum += std::strtod(t.c_str(), nullptr);
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, kSumTolerance);
}
BENCHMARK(ParseReal_strtod)->Name("ParseReal/ref_strtod")->Unit(benchmark::kMillisecond);

// Seconds from 1970 on both sides: ours counts from its own origin.
void ParseDate_ours(benchmark::State& state)
{
    const auto& texts = DateTexts();
    double epoch = 0;
    ParseDateTime(epoch, "1970-01-01 00:00:00", 0);
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts) {
            double v = 0;
            ParseDateTime(v, t.c_str(), 0);
            sum += v - epoch;
        }
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, kSumTolerance);
}
BENCHMARK(ParseDate_ours)->Name("ParseDate/ours")->Unit(benchmark::kMillisecond);

void ParseDate_ref(benchmark::State& state)
{
    const auto& texts = DateTexts();
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        for (const std::string& t : texts) {
            std::tm tm {};
            if (strptime(t.c_str(), "%Y-%m-%d %H:%M:%S", &tm))
                sum += double(timegm(&tm));
        }
        benchmark::DoNotOptimize(sum);
    }
    SetAnswer(state, sum, kSumTolerance);
}
BENCHMARK(ParseDate_ref)->Name("ParseDate/ref")->Unit(benchmark::kMillisecond);

} // namespace
