// Tile layers drawing a 1340 x 860 view from tile folders on disk: a PNG
// layer and a JPEG layer of 35 tiles each (7 columns by 5 rows, the most
// such a view shows, tiles drawn at 257 pixels). Cold: every tile read,
// decoded and drawn, against libpng and libjpeg-turbo decoding the same
// files and cairo drawing each decoded tile at the same place and size
// (nearest neighbour, as ours); each format alone beside them. Warm: the
// redraw from the cached blocks (target under 16 ms).
#include <benchmark/benchmark.h>

#include "Answer.h"
#include "foundation/AppGlobals.h"
#include "layers/Map.h"
#include "raster/RasterBlock.h"
#include "services/RasterTms.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#if RAVOLIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 860;
constexpr int kZoom = 5;
constexpr int kColumn0 = 10; // the view's first column and row
constexpr int kRow0 = 10;
constexpr int kColumns = 7;
constexpr int kRows = 5;
constexpr double kOrigin = 20037508.342789244;
constexpr double kSide = 2 * kOrigin / (1 << kZoom);
constexpr double kTilePixels = 257; // just above 256: this zoom, not the next

// Aerial-like texture: smooth fields, edges and noise, different per tile.
std::vector<uint8_t> TilePixels(int tx, int ty)
{
    std::vector<uint8_t> px(256 * 256 * 3);
    uint32_t seed = uint32_t(tx * 7919 + ty * 104729 + 1);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            seed = seed * 1664525u + 1013904223u;
            double gx = tx * 256 + x;
            double gy = ty * 256 + y;
            double field = 100 + 60 * std::sin(gx * 0.013) * std::cos(gy * 0.017) + ((int(gx / 40) + int(gy / 56)) % 3) * 25;
            int noise = int(seed >> 27) - 16;
            uint8_t* p = &px[size_t(y * 256 + x) * 3];
            p[0] = uint8_t(std::clamp(int(field * 0.8) + noise, 0, 255));
            p[1] = uint8_t(std::clamp(int(field) + noise / 2, 0, 255));
            p[2] = uint8_t(std::clamp(int(field * 0.6) + noise, 0, 255));
        }
    return px;
}

bool WriteJpeg(const std::string& path, const std::vector<uint8_t>& px)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, file);
    c.image_width = 256;
    c.image_height = 256;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&px[size_t(c.next_scanline) * 256 * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(file) == 0;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& px)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 256;
    image.height = 256;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, px.data(), 0, nullptr) != 0;
}

// The data root with "Background/CustomPng" and "Background/CustomJpg"
// holding the view's tiles; the list of their files.
struct Tiles {
    std::string root;
    std::vector<std::string> png;
    std::vector<std::string> jpg;
    bool ok = true;
};

const Tiles& GetTiles()
{
    static Tiles tiles = [] {
        Tiles t;
        t.root = (std::filesystem::temp_directory_path() / ("rv_tms_bench_" + std::to_string(getpid()))).string() + "/";
        for (int x = kColumn0; x < kColumn0 + kColumns; ++x) {
            for (const char* kind : { "CustomPng", "CustomJpg" })
                std::filesystem::create_directories(
                    t.root + "Background/" + kind + "/" + std::to_string(kZoom) + "/" + std::to_string(x));
            for (int y = kRow0; y < kRow0 + kRows; ++y) {
                std::vector<uint8_t> px = TilePixels(x, y);
                std::string tail;
                for (int part : { kZoom, x, y })
                    tail.append("/").append(std::to_string(part));
                t.png.push_back(t.root + "Background/CustomPng" + tail + ".png");
                t.jpg.push_back(t.root + "Background/CustomJpg" + tail + ".jpg");
                t.ok = t.ok && WritePng(t.png.back(), px) && WriteJpeg(t.jpg.back(), px);
            }
        }
        SetDataRoot(t.root.c_str());
        return t;
    }();
    static const bool cleanup = (std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(GetTiles().root, ignored);
    }),
        true);
    (void)cleanup;
    return tiles;
}

// The view: its left edge 0.9 into column kColumn0, its top 0.9 into row
// kRow0, so 7 columns and 5 rows show.
ViewTransform MakeView()
{
    double metresPerPixel = kSide / kTilePixels;
    double left = (kColumn0 + 0.9) * kSide - kOrigin;
    double top = kOrigin - (kRow0 + 0.9) * kSide;
    ViewTransform view;
    view.centreX = kWidth / 2;
    view.centreY = kHeight / 2;
    view.mapCentreX = left + kWidth / 2 * metresPerPixel;
    view.mapCentreY = top - kHeight / 2 * metresPerPixel;
    view.mapToScreen[0] = view.mapToScreen[3] = 256 / metresPerPixel;
    view.screenToMap[0] = view.screenToMap[3] = metresPerPixel / 256;
    return view;
}

// A map with the two tile layers, and the canvas of the view.
struct Scene {
    Map map;
    RasterTMS* png = nullptr;
    RasterTMS* jpg = nullptr;
    Canvas canvas;
    ViewTransform view = MakeView();

    // kinds: 1 the PNG layer, 2 the JPEG layer, 3 both.
    explicit Scene(int kinds = 3)
    {
        map.projection.SetDefault();
        if (kinds & 1) {
            png = RasterTMS::MakePreset(RasterTMS::CustomPng);
            map.Append(png);
        }
        if (kinds & 2) {
            jpg = RasterTMS::MakePreset(RasterTMS::CustomJpg);
            map.Append(jpg);
        }
        canvas.SetSize(kWidth, kHeight);
        canvas.SetView(&view);
    }
    void Draw()
    {
        canvas.FillRect(0, 0, kWidth, kHeight, 0xFF000000u);
        if (png)
            png->Draw(&canvas);
        if (jpg)
            jpg->Draw(&canvas);
    }
    // Whether the whole view was covered: no pixel of the middle row and
    // column left black.
    bool Covered()
    {
        for (int x = 0; x < kWidth; ++x)
            if (canvas.RowPixels(kHeight / 2)[x] == 0xFF000000u)
                return false;
        for (int y = 0; y < kHeight; ++y)
            if (canvas.RowPixels(y)[kWidth / 2] == 0xFF000000u)
                return false;
        return true;
    }
    // Tiles held as cache blocks by the two layers.
    int CachedTiles() const
    {
        int n = 0;
        for (const RasterBlock& block : RasterBlockCache::Get().slots)
            n += block.owner && (block.owner == png || block.owner == jpg) ? 1 : 0;
        return n;
    }
};

void Cold(benchmark::State& state, int kinds)
{
    if (!GetTiles().ok) {
        state.SkipWithError("the tiles could not be written");
        return;
    }
    int cached = 0;
    for (auto _ : state) {
        // New layers: nothing of theirs is cached.
        Scene scene(kinds);
        scene.Draw();
        cached = scene.Covered() ? scene.CachedTiles() : -1;
    }
    SetAnswer(state, cached);
}

void TmsView1340x860_ours(benchmark::State& state)
{
    Cold(state, 3);
}
BENCHMARK(TmsView1340x860_ours)->Name("TmsView1340x860/ours")->Unit(benchmark::kMillisecond);

void TmsViewPng_ours(benchmark::State& state)
{
    Cold(state, 1);
}
BENCHMARK(TmsViewPng_ours)->Name("TmsView1340x860Png/ours")->Unit(benchmark::kMillisecond);

void TmsViewJpeg_ours(benchmark::State& state)
{
    Cold(state, 2);
}
BENCHMARK(TmsViewJpeg_ours)->Name("TmsView1340x860Jpeg/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_CAIRO
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tile i of a list lies in column kColumn0 + i / kRows, row kRow0 + i % kRows;
// the view starts 0.9 into the first of each. Opaque BGRA is cairo's ARGB32.
void DrawTile(cairo_t* cr, size_t i, std::vector<uint8_t>& bgra)
{
    cairo_surface_t* tile = cairo_image_surface_create_for_data(bgra.data(), CAIRO_FORMAT_ARGB32, 256, 256, 256 * 4);
    cairo_save(cr);
    cairo_translate(cr, (double(i / kRows) - 0.9) * kTilePixels, (double(i % kRows) - 0.9) * kTilePixels);
    cairo_scale(cr, kTilePixels / 256, kTilePixels / 256);
    cairo_set_source_surface(cr, tile, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(tile);
}

int DrawPngs(const Tiles& tiles, std::vector<uint8_t>& out, cairo_t* cr)
{
    int drawn = 0;
    for (size_t i = 0; i < tiles.png.size(); ++i) {
        std::vector<uint8_t> bytes = ReadFile(tiles.png[i]);
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
            continue;
        image.format = PNG_FORMAT_BGRA;
        out.resize(PNG_IMAGE_SIZE(image));
        if (image.width != 256 || image.height != 256 || !png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
            continue;
        DrawTile(cr, i, out);
        ++drawn;
    }
    return drawn;
}

int DrawJpegs(const Tiles& tiles, std::vector<uint8_t>& out, cairo_t* cr)
{
    int drawn = 0;
    for (size_t i = 0; i < tiles.jpg.size(); ++i) {
        std::vector<uint8_t> bytes = ReadFile(tiles.jpg[i]);
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, bytes.data(), bytes.size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&d);
        out.resize(size_t(d.output_width) * d.output_height * 4);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 4];
            jpeg_read_scanlines(&d, &row, 1);
        }
        const bool whole = d.output_width == 256 && d.output_height == 256;
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        if (!whole)
            continue;
        DrawTile(cr, i, out);
        ++drawn;
    }
    return drawn;
}

void Decode(benchmark::State& state, int kinds)
{
    const Tiles& tiles = GetTiles();
    if (!tiles.ok) {
        state.SkipWithError("the tiles could not be written");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    std::vector<uint8_t> out(256 * 256 * 4);
    int drawn = 0;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        drawn = (kinds & 1 ? DrawPngs(tiles, out, cr) : 0) + (kinds & 2 ? DrawJpegs(tiles, out, cr) : 0);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SetAnswer(state, drawn);
}

void TmsView1340x860_ref(benchmark::State& state)
{
    Decode(state, 3);
}
BENCHMARK(TmsView1340x860_ref)->Name("TmsView1340x860/ref")->Unit(benchmark::kMillisecond);

void TmsViewPng_ref(benchmark::State& state)
{
    Decode(state, 1);
}
BENCHMARK(TmsViewPng_ref)->Name("TmsView1340x860Png/ref")->Unit(benchmark::kMillisecond);

void TmsViewJpeg_ref(benchmark::State& state)
{
    Decode(state, 2);
}
BENCHMARK(TmsViewJpeg_ref)->Name("TmsView1340x860Jpeg/ref")->Unit(benchmark::kMillisecond);
#endif

// The same view drawn again: every tile from its cache block.
void TmsView1340x860_warm(benchmark::State& state)
{
    if (!GetTiles().ok) {
        state.SkipWithError("the tiles could not be written");
        return;
    }
    Scene scene;
    scene.Draw();
    for (auto _ : state)
        scene.Draw();
    int cached = scene.CachedTiles();
    if (cached != kColumns * kRows * 2 || !scene.Covered())
        state.SkipWithError("not every tile was cached and drawn");
    SetAnswer(state, cached);
}
BENCHMARK(TmsView1340x860_warm)->Name("TmsView1340x860/warm")->Unit(benchmark::kMillisecond);

} // namespace
