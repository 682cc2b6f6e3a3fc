// Tokenizing a 100 MB GeoJSON file: JsonReader against RapidJSON's SAX
// reader over a file stream with the same block size. A member is one token
// of ours and two of RapidJSON's (key and value), so its keys are not counted.
#include "Answer.h"
#include "foundation/JsonReader.h"
#include "ScratchFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#ifdef RAVOLIN_HAVE_RAPIDJSON
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#endif

namespace {

// Polygons of 20 to 200 vertices with a few properties each, one feature a
// line, the way layer exports write them.
const std::string& TestFile()
{
    static const std::string path = MakeScratchFile("geojson", ".json", [](std::FILE* f) {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> lon(16.0, 22.9), step(-0.001, 0.001);
        std::fputs("{\"type\":\"FeatureCollection\",\"features\":[\n", f);
        size_t total = 0;
        char num[64];
        std::string feature;
        for (int id = 0; total < 100u * 1024 * 1024; ++id) {
            feature = id ? ",\n" : "";
            feature += "{\"type\":\"Feature\",\"properties\":{\"id\":" + std::to_string(id)
                + ",\"name\":\"Erd\\u0151 t\\u00e1bla " + std::to_string(id % 977)
                + "\",\"species\":\"Quercus robur\",\"height\":" + std::to_string(5 + id % 30)
                + ".5,\"note\":\"line one\\nline two\",\"checked\":true},"
                  "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
            double x = lon(rng), y = 46 + (x - 16) / 3;
            int n = 20 + int(rng() % 181);
            for (int k = 0; k < n; ++k) {
                x += step(rng);
                y += step(rng);
                std::snprintf(num, sizeof num, "%s[%.7f,%.7f]", k ? "," : "", x, y);
                feature += num;
            }
            feature += "]]}}";
            std::fwrite(feature.data(), 1, feature.size(), f);
            total += feature.size();
        }
        std::fputs("\n]}\n", f);
    });
    return path;
}

void TokenizeOurs(benchmark::State& state)
{
    const std::string& path = TestFile();
    size_t tokens = 0;
    for (auto _ : state) {
        JsonReader reader;
        if (!reader.GetFile().Open(path.c_str(), File::kRead | File::kText, 1209)) {
            state.SkipWithError("open failed");
            return;
        }
        reader.StartFile();
        String name, value;
        tokens = 0;
        int kind;
        while ((kind = reader.Next(name, value)) != JsonReader::kEndOfInput && kind != JsonReader::kError)
            ++tokens;
        if (kind == JsonReader::kError)
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(tokens);
    }
    SetAnswer(state, double(tokens));
}

#ifdef RAVOLIN_HAVE_RAPIDJSON
struct CountingHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CountingHandler> {
    size_t tokens = 0;
    bool Default()
    {
        ++tokens;
        return true;
    }
    bool Key(const char*, rapidjson::SizeType, bool) { return true; }
};

void TokenizeRef(benchmark::State& state)
{
    const std::string& path = TestFile();
    static char buffer[64 * 1024];
    size_t tokens = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        rapidjson::FileReadStream stream(f, buffer, sizeof buffer);
        rapidjson::Reader reader;
        CountingHandler handler;
        if (!reader.Parse(stream, handler))
            state.SkipWithError("parse error");
        std::fclose(f);
        tokens = handler.tokens;
        benchmark::DoNotOptimize(tokens);
    }
    SetAnswer(state, double(tokens));
}
BENCHMARK(TokenizeRef)->Name("GeoJsonTokens/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK(TokenizeOurs)->Name("GeoJsonTokens/ours")->Unit(benchmark::kMillisecond);
