// Reading a 100 MB KML file token by token: XmlReader against libxml2's SAX2
// push parser fed the same 64 KB blocks (its lightest streaming interface),
// and against its xmlTextReader, which also hands out each node's name and
// value. Every side counts elements, attributes and the bytes of texts that
// are not blank; those must agree.
#include "Answer.h"
#include "foundation/XmlReader.h"
#include "ScratchFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#ifdef RAVOLIN_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/xmlreader.h>
#endif

namespace {

// The three counts of a side as one answer.
double Counts(size_t elements, size_t attributes, size_t textBytes)
{
    const size_t counts[3] = { elements, attributes, textBytes };
    return HashBytes(counts, sizeof counts);
}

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
    double answer = 0;
    for (auto _ : state) {
        XmlReader reader;
        if (!reader.GetFile().Open(path.c_str(), File::kRead | File::kText, 1209)) {
            state.SkipWithError("open failed");
            return;
        }
        reader.StartFile();
        String element, attribute, value;
        size_t elements = 0, attributes = 0, textBytes = 0;
        int kind;
        while ((kind = reader.Next(element, attribute, value)) != XmlReader::kEndOfInput && kind != XmlReader::kError) {
            if (kind == XmlReader::kStartTag)
                ++elements;
            else if (kind == XmlReader::kAttribute)
                ++attributes;
            else if (kind == XmlReader::kText)
                textBytes += size_t(value.GetLength());
        }
        if (kind == XmlReader::kError)
            state.SkipWithError("parse error");
        // The declaration arrives as an element with two attributes.
        answer = Counts(elements - 1, attributes - 2, textBytes);
        benchmark::DoNotOptimize(elements);
    }
    SetAnswer(state, answer);
}

#ifdef RAVOLIN_HAVE_LIBXML2
bool IsBlank(const xmlChar* text, int length)
{
    for (int i = 0; i < length; ++i) {
        if (text[i] != ' ' && text[i] != '\n' && text[i] != '\r' && text[i] != '\t')
            return false;
    }
    return true;
}

// libxml2 hands a text over in pieces (one per entity); a text counts when
// one of its pieces is not blank.
struct SaxCounts {
    size_t elements = 0, attributes = 0, textBytes = 0;
    size_t pending = 0;
    bool pendingCounts = false;

    void EndText()
    {
        if (pendingCounts)
            textBytes += pending;
        pending = 0;
        pendingCounts = false;
    }
};

void SaxStart(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*, int namespaces, const xmlChar**,
    int attributes, int, const xmlChar**)
{
    auto* counts = static_cast<SaxCounts*>(ctx);
    counts->EndText();
    ++counts->elements;
    counts->attributes += size_t(namespaces + attributes); // ours reads xmlns as an attribute
}

void SaxEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    static_cast<SaxCounts*>(ctx)->EndText();
}

void SaxText(void* ctx, const xmlChar* text, int length)
{
    auto* counts = static_cast<SaxCounts*>(ctx);
    counts->pending += size_t(length);
    if (!IsBlank(text, length))
        counts->pendingCounts = true;
}

void ReadSax2(benchmark::State& state)
{
    const std::string& path = TestFile();
    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = SaxStart;
    sax.endElementNs = SaxEnd;
    sax.characters = SaxText;
    static char block[64 * 1024];
    double answer = 0;
    for (auto _ : state) {
        SaxCounts counts;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open failed");
            return;
        }
        xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&sax, &counts, nullptr, 0, path.c_str());
        xmlCtxtUseOptions(ctx, XML_PARSE_HUGE);
        size_t got;
        int status = 0;
        while (status == 0 && (got = std::fread(block, 1, sizeof block, f)) > 0)
            status = xmlParseChunk(ctx, block, int(got), 0);
        if (status == 0)
            status = xmlParseChunk(ctx, nullptr, 0, 1);
        bool wellFormed = ctx->wellFormed;
        xmlFreeParserCtxt(ctx);
        std::fclose(f);
        if (status != 0 || !wellFormed)
            state.SkipWithError("parse error");
        answer = Counts(counts.elements, counts.attributes, counts.textBytes);
        benchmark::DoNotOptimize(counts.elements);
    }
    SetAnswer(state, answer);
}
BENCHMARK(ReadSax2)->Name("KmlTokens/ref")->Unit(benchmark::kMillisecond);

void ReadRef(benchmark::State& state)
{
    const std::string& path = TestFile();
    double answer = 0;
    for (auto _ : state) {
        xmlTextReaderPtr reader = xmlReaderForFile(path.c_str(), nullptr, 0);
        if (!reader) {
            state.SkipWithError("open failed");
            return;
        }
        size_t elements = 0, attributes = 0, textBytes = 0, bytes = 0;
        int status;
        while ((status = xmlTextReaderRead(reader)) == 1) {
            int type = xmlTextReaderNodeType(reader);
            if (type == XML_READER_TYPE_ELEMENT)
                ++elements;
            if (const xmlChar* name = xmlTextReaderConstName(reader))
                bytes += name[0];
            if (xmlTextReaderHasValue(reader) == 1) {
                const xmlChar* value = xmlTextReaderConstValue(reader);
                bytes += value[0];
                if (type == XML_READER_TYPE_TEXT)
                    textBytes += size_t(xmlStrlen(value));
            }
            // An end element's node still has the attributes: read them once.
            while (type == XML_READER_TYPE_ELEMENT && xmlTextReaderMoveToNextAttribute(reader) == 1) {
                ++attributes;
                bytes += xmlTextReaderConstValue(reader)[0];
            }
        }
        xmlFreeTextReader(reader);
        if (status != 0)
            state.SkipWithError("parse error");
        answer = Counts(elements, attributes, textBytes);
        benchmark::DoNotOptimize(bytes);
    }
    SetAnswer(state, answer);
}
BENCHMARK(ReadRef)->Name("KmlTokens/ref_textreader")->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK(ReadOurs)->Name("KmlTokens/ours")->Unit(benchmark::kMillisecond);
