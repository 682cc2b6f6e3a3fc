// Reading a 100 MB KML file token by token: XmlReader against libxml2's
// xmlTextReader, which also hands out each node's name and value.
#include "foundation/XmlReader.h"
#include "ScratchFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#ifdef RAVOLIN_HAVE_LIBXML2
#include <libxml/xmlreader.h>
#endif

namespace {

// Placemarks with a name, an HTML description, extended data and a polygon
// of 20 to 200 vertices, the way KML exports write them.
const std::string& TestFile()
{
    static const std::string path = MakeScratchFile("kml", ".kml", [](std::FILE* f) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> lon(16.0, 22.9), step(-0.001, 0.001);
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n",
            f);
        size_t total = 0;
        char num[64];
        std::string mark;
        for (int id = 0; total < 100u * 1024 * 1024; ++id) {
            mark = "<Placemark id=\"p" + std::to_string(id) + "\">\n<name>Erdő tábla " + std::to_string(id % 977)
                + "</name>\n<description>&lt;b&gt;Quercus robur&lt;/b&gt; &amp; Fagus</description>\n"
                  "<ExtendedData><Data name=\"height\"><value>"
                + std::to_string(5 + id % 30)
                + ".5</value></Data></ExtendedData>\n"
                  "<Polygon><outerBoundaryIs><LinearRing><coordinates>";
            double x = lon(rng), y = 46 + (x - 16) / 3;
            int n = 20 + int(rng() % 181);
            for (int k = 0; k < n; ++k) {
                x += step(rng);
                y += step(rng);
                std::snprintf(num, sizeof num, "%s%.7f,%.7f,0", k ? " " : "", x, y);
                mark += num;
            }
            mark += "</coordinates></LinearRing></outerBoundaryIs></Polygon>\n</Placemark>\n";
            std::fwrite(mark.data(), 1, mark.size(), f);
            total += mark.size();
        }
        std::fputs("</Document>\n</kml>\n", f);
    });
    return path;
}

void ReadOurs(benchmark::State& state)
{
    const std::string& path = TestFile();
    for (auto _ : state) {
        XmlReader reader;
        if (!reader.GetFile().Open(path.c_str(), File::kRead | File::kText, 1209)) {
            state.SkipWithError("open failed");
            return;
        }
        reader.StartFile();
        String element, attribute, value;
        size_t tokens = 0;
        int kind;
        while ((kind = reader.Next(element, attribute, value)) != XmlReader::kEndOfInput && kind != XmlReader::kError)
            ++tokens;
        if (kind == XmlReader::kError)
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(tokens);
    }
}

#ifdef RAVOLIN_HAVE_LIBXML2
void ReadRef(benchmark::State& state)
{
    const std::string& path = TestFile();
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, 0);
        if (!reader) {
            state.SkipWithError("open failed");
            return;
        }
        size_t tokens = 0, bytes = 0;
        int status;
        while ((status = xmlTextReaderRead(reader)) == 1) {
            ++tokens;
            if (const xmlChar* name = xmlTextReaderConstName(reader))
                bytes += name[0];
            if (xmlTextReaderHasValue(reader) == 1)
                bytes += xmlTextReaderConstValue(reader)[0];
            while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                ++tokens;
                bytes += xmlTextReaderConstValue(reader)[0];
            }
        }
        xmlFreeTextReader(reader);
        if (status != 0)
            state.SkipWithError("parse error");
        benchmark::DoNotOptimize(tokens);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(ReadRef)->Name("KmlTokens/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK(ReadOurs)->Name("KmlTokens/ours")->Unit(benchmark::kMillisecond);
