// WMS layers. Capabilities: a 1.1.1 document of 1,000 or 2,000 layers
// (about 1.5 and 3 MB) read into the layer tree, against libxml2 parsing
// the same text into a DOM; both sides count the <Layer> elements. The
// two sizes show that the reading grows linearly. Redraw: a 1340 x 860 view
// drawn again from tiles already decoded (the still map between frames).
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "foundation/AppGlobals.h"
#include "foundation/HttpClient.h"
#include "layers/Map.h"
#include "services/RasterWms.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#if RAVOLIN_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace {

std::string Capabilities(int layers)
{
    std::string abstract;
    while (abstract.size() < 700)
        abstract += "Orthophoto mosaic of the county at 20 cm ground resolution, flown in spring. ";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<WMT_MS_Capabilities version=\"1.1.1\">\n<Service><Name>OGC:WMS</Name>"
                      "<Title>Bench service</Title></Service>\n<Capability>\n<Request><GetMap>"
                      "<Format>image/png</Format><DCPType><HTTP><Get><OnlineResource "
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"http://bench.example/wms?\"/>"
                      "</Get></HTTP></DCPType></GetMap></Request>\n"
                      "<Layer><Title>Root</Title><SRS>EPSG:23700</SRS>"
                      "<LatLonBoundingBox minx=\"16.1\" miny=\"45.7\" maxx=\"22.9\" maxy=\"48.6\"/>"
                      "<BoundingBox SRS=\"EPSG:23700\" minx=\"426000\" miny=\"45000\" maxx=\"935000\" maxy=\"367000\"/>\n";
    char buffer[2048];
    for (int i = 0; i < layers; ++i) {
        double west = 16.1 + (i % 40) * 0.17, south = 45.7 + (i / 40 % 50) * 0.058;
        std::snprintf(buffer, sizeof buffer,
            " <Layer queryable=\"1\" opaque=\"0\"><Name>county_%d</Name><Title>County sheet %d</Title>"
            "<Abstract>%s</Abstract><KeywordList><Keyword>orthophoto</Keyword><Keyword>sheet %d</Keyword>"
            "</KeywordList><SRS>EPSG:23700</SRS>"
            "<LatLonBoundingBox minx=\"%.4f\" miny=\"%.4f\" maxx=\"%.4f\" maxy=\"%.4f\"/>"
            "<BoundingBox SRS=\"EPSG:23700\" minx=\"%.1f\" miny=\"%.1f\" maxx=\"%.1f\" maxy=\"%.1f\"/>"
            "<Style><Name>default</Name><Title>default</Title><LegendURL width=\"20\" height=\"20\">"
            "<Format>image/png</Format><OnlineResource xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "xlink:type=\"simple\" xlink:href=\"http://bench.example/wms?request=GetLegendGraphic&amp;"
            "layer=county_%d\"/></LegendURL></Style></Layer>\n",
            i, i, abstract.c_str(), i, west, south, west + 0.17, south + 0.058, 426000 + (i % 40) * 12700.0,
            45000 + (i / 40 % 50) * 6400.0, 438700 + (i % 40) * 12700.0, 51400 + (i / 40 % 50) * 6400.0, i);
        xml += buffer;
    }
    xml += "</Layer>\n</Capability>\n</WMT_MS_Capabilities>\n";
    return xml;
}

int CountTree(const WMSLayerItem* node)
{
    int n = 0;
    std::vector<const WMSLayerItem*> pending;
    if (node)
        pending.push_back(node);
    while (!pending.empty()) {
        const WMSLayerItem* item = pending.back();
        pending.pop_back();
        ++n;
        if (item->Next)
            pending.push_back(item->Next);
        if (item->FirstChild)
            pending.push_back(item->FirstChild);
    }
    return n;
}

void CapabilitiesOurs(benchmark::State& state)
{
    const String xml(Capabilities(int(state.range(0))).c_str());
    Map map;
    map.projection.SetDefault();
    auto* layer = new RasterWMS();
    map.Append(layer);
    int count = 0;
    for (auto _ : state) {
        if (!layer->ProcessCapabilitiesXML(xml)) {
            state.SkipWithError("the capabilities were not read");
            return;
        }
        count = CountTree(layer->LayerTree);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.GetLength());
    SetAnswer(state, count);
}
BENCHMARK(CapabilitiesOurs)->Name("Capabilities/ours")->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_LIBXML2
int CountLayers(xmlNode* node)
{
    int n = 0;
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrcmp(node->name, BAD_CAST "Layer") == 0)
            ++n;
        n += CountLayers(node->children);
    }
    return n;
}

void CapabilitiesRef(benchmark::State& state)
{
    const std::string xml = Capabilities(int(state.range(0)));
    int count = 0;
    for (auto _ : state) {
        xmlDoc* doc = xmlReadMemory(xml.data(), int(xml.size()), "capabilities.xml", nullptr, XML_PARSE_NONET);
        if (!doc) {
            state.SkipWithError("libxml2 refused the document");
            return;
        }
        count = CountLayers(xmlDocGetRootElement(doc));
        xmlFreeDoc(doc);
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
    SetAnswer(state, count);
}
BENCHMARK(CapabilitiesRef)->Name("Capabilities/ref")->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
#endif

void Put32(std::string& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(char(x >> s));
}

void Chunk(std::string& file, const char* type, const std::string& data)
{
    Put32(file, uint32_t(data.size()));
    size_t start = file.size();
    file.append(type, 4);
    file += data;
    Put32(file, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(file.data() + start), uInt(file.size() - start))));
}

// A 256 x 256 RGBA tile with a gradient of its own.
std::string Tile(int seed)
{
    std::string raw;
    for (int y = 0; y < 256; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 256; ++x) {
            raw.push_back(char((x + seed * 37) & 255));
            raw.push_back(char((y + seed * 11) & 255));
            raw.push_back(char((x ^ y) & 255));
            raw.push_back(char(255));
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
        uLong(raw.size()), 6);
    packed.resize(size);
    std::string header;
    Put32(header, 256);
    Put32(header, 256);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string file("\x89PNG\r\n\x1A\n", 8);
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", "");
    return file;
}

void RedrawWarm(benchmark::State& state)
{
    constexpr int kWidth = 1340, kHeight = 860;
    std::filesystem::path root = std::filesystem::temp_directory_path() / ("wms-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    String oldRoot(DataRoot().GetText());
    SetDataRoot((root.string() + "/").c_str());
    SetNetworkCheck([] { return false; }); // every tile is on disk

    Map map;
    map.projection.SetDefault(); // Web Mercator
    auto* layer = new RasterWMS();
    map.Append(layer);
    layer->Name.SetText("Bench");
    layer->UrlHost.Set("bench.example");
    layer->URL.SetText("http://bench.example/wms");
    layer->LayerNames.SetText("county_1");
    layer->SetProjectionByEpsg(23700);
    layer->EPSG.SetInt(23700);
    layer->MinX.SetReal(16.1);
    layer->MinY.SetReal(45.7);
    layer->MaxX.SetReal(22.9);
    layer->MaxY.SetReal(48.6);
    layer->CreatedTime = 0; // the tiles below count as current

    // 1340 x 860 pixels of 12 m over Budapest.
    constexpr double kPixel = 12;
    Point middle;
    middle.x = 19.04;
    middle.y = 47.5;
    Grid lonLat;
    Grid::Tran(lonLat, *map.GetGrid(), middle, false);
    ViewTransform view;
    view.screenWidth = kWidth;
    view.screenHeight = kHeight;
    view.centreX = kWidth / 2;
    view.centreY = kHeight / 2;
    view.mapCentreX = middle.x;
    view.mapCentreY = middle.y;
    view.mapToScreen[0] = view.mapToScreen[3] = 256 / kPixel;
    view.screenToMap[0] = view.screenToMap[3] = kPixel / 256;
    Canvas canvas;
    canvas.SetSize(kWidth, kHeight);
    canvas.SetView(&view);

    // The tiles around the view's centre, at the level the view asks for.
    double side = 0;
    Point centre;
    centre.x = view.mapCentreX;
    centre.y = view.mapCentreY;
    Point east = centre;
    east.x += kWidth * kPixel;
    Grid::Tran(*map.GetGrid(), layer->ServiceGrid, centre, false);
    Grid::Tran(*map.GetGrid(), layer->ServiceGrid, east, false);
    int level = RasterWMS::ChooseLevel((east.x - centre.x) / (kWidth / 384.0), side);
    int c0 = int(std::floor(centre.x / side)), r0 = int(std::floor(centre.y / side));
    std::string folder = layer->CacheFolder().GetText();
    int seed = 0;
    for (int c = c0 - 8; c <= c0 + 8; ++c) {
        std::string column = folder + std::to_string(level) + "/" + std::to_string(c) + "/";
        std::filesystem::create_directories(column);
        for (int r = r0 - 6; r <= r0 + 6; ++r)
            std::ofstream(column + std::to_string(r) + ".png", std::ios::binary) << Tile(seed++);
    }

    layer->Draw(&canvas); // decodes the tiles into the block cache
    int painted = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            painted += canvas.RowPixels(y)[x] != 0;
    uint32_t hash = 0;
    if (painted < kWidth * kHeight)
        state.SkipWithError("the tiles do not cover the view");
    for (auto _ : state) {
        layer->Draw(&canvas);
        hash = HashBytes(canvas.RowPixels(kHeight / 2), kWidth * 4);
    }
    state.counters["target_ms"] = 16;
    SetAnswer(state, hash);

    SetNetworkCheck(nullptr);
    SetDataRoot(oldRoot.GetText());
    std::filesystem::remove_all(root);
}
BENCHMARK(RedrawWarm)->Name("WmsRedraw/warm")->Unit(benchmark::kMillisecond);

} // namespace
