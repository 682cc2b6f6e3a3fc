// Scanning a remote folder's catalogue of 100,000 lines for the files of one
// layer that are newer than its local file, as the file sync collection does
// (budget 50 ms; no outside library reads this format). Every hundredth
// line belongs to the layer. It answers the count of newer files.
#include "Answer.h"
#include "cloud/FileSync.h"
#include "foundation/DateTime.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kLines = 100000;

const std::string& Catalog()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(size_t(kLines) * 48);
        for (int k = 0; k < kLines; ++k) {
            const bool ours = k % 100 == 0;
            t += ours ? "data/ROADS." + std::to_string(k) : "folder/layer" + std::to_string(k) + ".dbf";
            t += '\t';
            t += std::to_string(1000 + k);
            t += '\t';
            // Half of the layer's files are newer than the local one.
            t += k % 200 == 0 ? "2030-06-15 10:20:30" : "2020-01-02 03:04:05";
            t += "\r\n";
        }
        return t;
    }();
    return text;
}

void CatalogScan_ours(benchmark::State& state)
{
    const std::string& text = Catalog();
    const double localTime = MakeTime(2025, 1, 1, 0, 0, 0);
    const std::string layerTitle = FileSync::FileTitle("/maps/roads.shp");
    int newer = 0;
    for (auto _ : state) {
        newer = 0;
        FileSync::ScanCatalog(text.data(), int(text.size()), layerTitle.c_str(),
            [&](const FileSync::CatalogLine&, double time) {
                newer += localTime < time;
                return true;
            });
        benchmark::DoNotOptimize(newer);
    }
    SetAnswer(state, newer);
}
BENCHMARK(CatalogScan_ours)->Name("CatalogScan/ours")->Unit(benchmark::kMillisecond);

} // namespace
