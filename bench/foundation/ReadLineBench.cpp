// Reading a 100 MB code page 1250 text file line by line: File::ReadLine
// against std::getline with iconv converting each line to UTF-8.
#include "Answer.h"
#include "foundation/File.h"
#include "ScratchFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <random>
#include <string>
#include <unistd.h>

namespace {

const std::string& TestFile()
{
    static const std::string path = MakeScratchFile("cp1250", ".txt", [](std::FILE* f) {
        // Mostly ASCII with the accented letters of Central European text;
        // lines of 10 to 120 bytes ending in CR LF.
        const unsigned char accents[] = { 0xE1, 0xE9, 0xED, 0xF3, 0xF6, 0xF5, 0xFA, 0xFC, 0xFB, 0xC1, 0xC9, 0x8A, 0x9A };
        std::mt19937 rng(3);
        std::string chunk;
        size_t total = 0;
        while (total < 100u * 1024 * 1024) {
            chunk.clear();
            for (int line = 0; line < 1000; ++line) {
                int n = 10 + static_cast<int>(rng() % 111);
                for (int k = 0; k < n; ++k) {
                    unsigned r = rng() % 100;
                    if (r < 8)
                        chunk += static_cast<char>(accents[rng() % sizeof(accents)]);
                    else if (r < 22)
                        chunk += ' ';
                    else
                        chunk += static_cast<char>('a' + rng() % 26);
                }
                chunk += "\r\n";
            }
            std::fwrite(chunk.data(), 1, chunk.size(), f);
            total += chunk.size();
        }
    });
    return path;
}

void ReadLineOurs(benchmark::State& state)
{
    const std::string& path = TestFile();
    size_t total = 0;
    for (auto _ : state) {
        File f;
        if (!f.Open(path.c_str(), 0x11, 1250)) {
            state.SkipWithError("open failed");
            return;
        }
        String line;
        size_t bytes = 0;
        while (f.ReadLine(line))
            bytes += static_cast<size_t>(line.GetLength());
        benchmark::DoNotOptimize(bytes);
        total = bytes;
    }
    SetAnswer(state, double(total));
}

void ReadLineRef(benchmark::State& state)
{
    const std::string& path = TestFile();
    iconv_t cd = iconv_open("UTF-8", "CP1250");
    std::string out(64 * 1024, '\0');
    size_t total = 0;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        size_t bytes = 0;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            char* src = line.data();
            size_t srcLeft = line.size();
            char* dst = out.data();
            size_t dstLeft = out.size();
            iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            bytes += out.size() - dstLeft;
        }
        benchmark::DoNotOptimize(bytes);
        total = bytes;
    }
    iconv_close(cd);
    SetAnswer(state, double(total));
}

} // namespace

BENCHMARK(ReadLineOurs)->Name("ReadLine/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLineRef)->Name("ReadLine/ref")->Unit(benchmark::kMillisecond);
