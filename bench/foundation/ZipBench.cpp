// Packing an 8 MB text file into a zip archive at deflate level 9: ours
// (minizip over zlib) against the zip command doing the same (-9, the file
// without its folder). The command's start is a millisecond of a second's
// work. Both archives are unpacked by unzip afterwards; the bytes must agree.
#include "Answer.h"
#include "ScratchFile.h"
#include "foundation/ZipFileHelper.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Survey points as a CSV export writes them.
const std::string& TextFile()
{
    static const std::string path = MakeScratchFile("zipsource", ".csv", [](std::FILE* f) {
        std::mt19937 rng(29);
        static const char* const kinds[] = { "Oak", "Beech", "Spruce", "Pine", "Ash" };
        size_t total = 0;
        char line[160];
        for (int id = 0; total < 8u << 20; ++id) {
            int n = std::snprintf(line, sizeof line, "%d;%.2f;%.2f;%s;%u;%.1f;2023-07-%02u\n", id,
                600000 + double(rng() % 10000000) / 100.0, 5200000 + double(rng() % 10000000) / 100.0,
                kinds[rng() % 5], unsigned(rng() % 90), double(rng() % 400) / 10.0, 1 + unsigned(rng() % 28));
            std::fwrite(line, 1, size_t(n), f);
            total += size_t(n);
        }
    });
    return path;
}

std::string ArchiveOf(const std::string& path)
{
    return path.substr(0, path.rfind('.')) + ".zip";
}

// The hash and size of what unzip gives back for the archive.
double Unpacked(const std::string& archive)
{
    std::string command = "unzip -p '" + archive + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char block[1 << 16];
    uint32_t hash = 2166136261u;
    size_t total = 0, got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) {
        hash = HashBytes(block, got, hash);
        total += got;
    }
    if (pclose(pipe) != 0)
        return -1;
    return double(total) * 4294967296.0 + double(hash);
}

void Zip_ours(benchmark::State& state)
{
    const std::string& path = TextFile();
    for (auto _ : state) {
        ZipFileHelper zip;
        if (!zip.Open(path.c_str(), 0, true, true))
            state.SkipWithError("the archive could not be written");
    }
    SetAnswer(state, Unpacked(ArchiveOf(path)));
    std::remove(ArchiveOf(path).c_str());
}
BENCHMARK(Zip_ours)->Name("ZipDeflate9/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

void Zip_ref(benchmark::State& state)
{
    const std::string& path = TextFile();
    std::string archive = ArchiveOf(path);
    std::string command = "zip -q -9 -j '" + archive + "' '" + path + "'";
    for (auto _ : state) {
        std::remove(archive.c_str());
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("zip failed");
    }
    SetAnswer(state, Unpacked(archive));
    std::remove(archive.c_str());
}
BENCHMARK(Zip_ref)->Name("ZipDeflate9/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
