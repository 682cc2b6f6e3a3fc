// The TIFF raster layer: files written by GDAL and libtiff (see
// tests/data/raster/tif/make_tif_fixtures.sh) read pixel-exact against GDAL's
// own reading, with its placement; hand-built files for what the tools do
// not write, and damaged ones.
#include "raster/RasterTif.h"

#include "JpegTestTools.h"
#include "PngTestTools.h"
#include "features/Geometry.h"
#include "foundation/LogWriter.h"
#include "foundation/Point.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "raster/RasterRaw.h"
#include "raster/RgbaImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using JpegTest::TempFolder;

namespace {

const std::string kDir = std::string(RAVOLIN_TEST_DATA) + "/raster/tif/";

struct Expected {
    std::string name;
    int width = 0, height = 0, bands = 0, bytes = 0;
    double world[6] = {}; // A B C D E F
    std::string noData;
};

std::vector<Expected> ReadExpected()
{
    std::vector<Expected> out;
    std::ifstream in(kDir + "expected.txt");
    Expected e;
    while (in >> e.name >> e.width >> e.height >> e.bands >> e.bytes >> e.world[0] >> e.world[1] >> e.world[2]
        >> e.world[3] >> e.world[4] >> e.world[5] >> e.noData)
        out.push_back(e);
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(GetLogLock());
    for (LogBaseEntry* entry : GetLogEntries())
        entry->title = String("");
}

bool HasMessage(const char* title)
{
    std::lock_guard<std::mutex> lock(GetLogLock());
    for (int i = 0; i < GetLogEntries().GetCount(); ++i)
        if (GetLogEntries()[i]->title.GetText() && std::string(GetLogEntries()[i]->title.GetText()) == title)
            return true;
    return false;
}

// The s bytes of block position p of pixel (x, y) at level; null when the
// block cannot be loaded.
const uint8_t* BlockSample(LayerRaster& layer, int x, int y, int level, int p)
{
    RasterBlock* block = layer.FindBlock(x, y, level);
    if (!block)
        return nullptr;
    const int s = layer.bitsPerSample / 8;
    return block->data.GetData() + ((y - block->originY) >> level) * block->stride
        + (((x - block->originX) >> level) * layer.SamplesPerPixel() + p) * s;
}

// Compares every pixel of every band, read one band at a time in the
// single-band mode, with GDAL's reading at levels 0 and 2.
void ExpectPixels(RasterTif& layer, const Expected& e)
{
    const std::vector<uint8_t> ref = ReadAll(kDir + e.name.substr(0, e.name.size() - 4) + ".ref");
    ASSERT_EQ(ref.size(), size_t(e.width) * e.height * e.bands * e.bytes);
    layer.ColorMode.SetInt(1);
    for (int band = 0; band < e.bands; ++band) {
        layer.Blue.SetReal(band + 1);
        layer.ReleaseBlocks();
        for (int level : {0, 2}) {
            int wrong = 0;
            for (int y = 0; y < e.height; ++y)
                for (int x = 0; x < e.width; ++x) {
                    const int sx = x >> level << level, sy = y >> level << level;
                    const uint8_t* got = BlockSample(layer, x, y, level, 0);
                    ASSERT_NE(got, nullptr) << band << " " << x << " " << y;
                    const uint8_t* want = ref.data() + ((size_t(band) * e.height + sy) * e.width + sx) * e.bytes;
                    wrong += std::memcmp(got, want, size_t(e.bytes)) != 0;
                }
            EXPECT_EQ(wrong, 0) << "band " << band << " level " << level;
        }
    }
}

// A classic little-endian TIFF: the pixel bytes at offset 8, then the
// directory; values longer than four bytes after it.
struct TiffBuilder {
    struct Tag {
        uint16_t tag, type;
        std::vector<uint32_t> values; // SHORT, LONG or ASCII bytes
        std::vector<double> doubles; // DOUBLE
    };
    std::vector<uint8_t> pixels;
    std::vector<Tag> tags;

    void Add(uint16_t tag, uint16_t type, std::vector<uint32_t> values) { tags.push_back({tag, type, values, {}}); }
    void AddDoubles(uint16_t tag, std::vector<double> values) { tags.push_back({tag, 12, {}, values}); }

    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};
        out.insert(out.end(), pixels.begin(), pixels.end());
        auto put = [](std::vector<uint8_t>& v, uint64_t x, int n) {
            for (int k = 0; k < n; ++k)
                v.push_back(uint8_t(x >> (8 * k)));
        };
        const uint32_t ifd = uint32_t(out.size());
        std::memcpy(out.data() + 4, &ifd, 4);
        std::vector<uint8_t> extra;
        const uint32_t extraAt = ifd + 2 + uint32_t(tags.size()) * 12 + 4;
        put(out, tags.size(), 2);
        for (const Tag& t : tags) {
            std::vector<uint8_t> v;
            const int size = t.type == 3 ? 2 : t.type == 4 ? 4 : t.type == 12 ? 8 : 1;
            for (uint32_t x : t.values)
                put(v, x, size);
            for (double d : t.doubles) {
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                put(v, bits, 8);
            }
            put(out, t.tag, 2);
            put(out, t.type, 2);
            put(out, v.size() / size_t(size), 4);
            if (v.size() <= 4) {
                v.resize(4);
                out.insert(out.end(), v.begin(), v.end());
            } else {
                put(out, extraAt + extra.size(), 4);
                extra.insert(extra.end(), v.begin(), v.end());
            }
        }
        put(out, 0, 4);
        out.insert(out.end(), extra.begin(), extra.end());
        return out;
    }
};

// A grey 8-bit image of w x h uncompressed pixels in one strip.
TiffBuilder GreyTiff(int w, int h)
{
    TiffBuilder t;
    for (int i = 0; i < w * h; ++i)
        t.pixels.push_back(uint8_t(i * 7));
    t.Add(256, 3, {uint32_t(w)});
    t.Add(257, 3, {uint32_t(h)});
    t.Add(258, 3, {8});
    t.Add(259, 3, {1});
    t.Add(262, 3, {1});
    t.Add(273, 4, {8});
    return t;
}

// TIFF LZW as writers make it: codes from the top bit down, one bit wider
// one code before the table needs it. clearAt: the table size at which a
// clear code starts it again (0: the full table is kept).
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data, int clearAt)
{
    std::vector<uint8_t> out;
    uint64_t acc = 0;
    int held = 0, width = 9, next = 258, cur = -1;
    auto put = [&](int code) {
        acc = acc << width | uint64_t(code);
        held += width;
        for (; held >= 8; held -= 8)
            out.push_back(uint8_t(acc >> (held - 8)));
    };
    // The decoder adds each string one code later, so it widens when the
    // table, less that string, reaches the widest code.
    auto grow = [&] {
        if (next - 1 >= (1 << width) - 1 && width < 12)
            ++width;
    };
    std::map<std::pair<int, int>, int> table;
    put(256);
    for (const uint8_t c : data) {
        if (cur >= 0) {
            const auto it = table.find({cur, c});
            if (it != table.end()) {
                cur = it->second;
                continue;
            }
            put(cur);
            if (next < 4096)
                table[{cur, c}] = next++;
            grow();
            if (next == clearAt) {
                put(256);
                table.clear();
                next = 258;
                width = 9;
            }
        }
        cur = c;
    }
    if (cur >= 0) {
        put(cur);
        next = std::min(next + 1, 4096);
        grow();
    }
    put(257);
    if (held > 0)
        out.push_back(uint8_t(acc << (8 - held)));
    return out;
}

} // namespace

TEST(RasterTif, EveryFixtureMatchesGdal)
{
    const std::vector<Expected> all = ReadExpected();
    ASSERT_GE(all.size(), 30u);
    for (const Expected& e : all) {
        SCOPED_TRACE(e.name);
        RasterTif layer;
        layer.Source.SetText((kDir + e.name).c_str());
        ASSERT_TRUE(layer.Open());
        EXPECT_EQ(layer.width, e.width);
        EXPECT_EQ(layer.height, e.height);
        EXPECT_EQ(layer.bandCount, e.bands);
        EXPECT_EQ(layer.bitsPerSample, e.bytes * 8);
        // Placement: the outer corner of the top-left pixel and the steps of
        // a column and a row, as GDAL's geotransform gives them.
        const double probes[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        double at[3][2];
        for (int k = 0; k < 3; ++k) {
            at[k][0] = probes[k][0];
            at[k][1] = probes[k][1];
            layer.TransformPoint(at[k], false);
        }
        EXPECT_NEAR(at[0][0], e.world[2], 1e-9);
        EXPECT_NEAR(at[0][1], e.world[5], 1e-9);
        EXPECT_NEAR(at[1][0] - at[0][0], e.world[0], 1e-9);
        EXPECT_NEAR(at[1][1] - at[0][1], e.world[3], 1e-9);
        EXPECT_NEAR(at[2][0] - at[0][0], e.world[1], 1e-9);
        EXPECT_NEAR(at[2][1] - at[0][1], e.world[4], 1e-9);
        if (e.noData != "none") {
            EXPECT_DOUBLE_EQ(layer.noData, std::stod(e.noData));
        }
        ExpectPixels(layer, e);
    }
}

TEST(RasterTif, DataTypesPaletteAndBandOrder)
{
    const std::map<std::string, int> types = {{"grey.tif", RasterTypeByte}, {"u16.tif", RasterTypeUInt16},
        {"i16.tif", RasterTypeInt16}, {"i32.tif", RasterTypeInt32}, {"f32.tif", RasterTypeFloat32},
        {"rgb_mm.tif", RasterTypeByte}};
    for (const auto& [name, type] : types) {
        RasterTif layer;
        layer.Source.SetText((kDir + name).c_str());
        ASSERT_TRUE(layer.Open()) << name;
        EXPECT_EQ(layer.dataType, type) << name;
    }
    RasterTif pal;
    pal.Source.SetText((kDir + "palette.tif").c_str());
    ASSERT_TRUE(pal.Open());
    for (uint32_t j : {0u, 1u, 100u, 255u})
        EXPECT_EQ(pal.palette[j], 0xFF000000u | j << 16 | (255 - j) << 8 | ((j * 7) % 256)) << j;

    // RGB: the block pixel holds the Red channel's band first.
    RasterTif rgb;
    rgb.Source.SetText((kDir + "rgb_lzw2.tif").c_str());
    ASSERT_TRUE(rgb.Open());
    EXPECT_EQ(rgb.ColorMode.GetInt(), 2);
    EXPECT_EQ(rgb.compression, 1);
    EXPECT_EQ(rgb.predictor, 1);
    const std::vector<uint8_t> ref = ReadAll(kDir + "rgb_lzw2.ref");
    const int w = 37, h = 23;
    for (auto [x, y] : {std::pair{0, 0}, {36, 22}, {17, 9}})
        for (int p = 0; p < 3; ++p) {
            const uint8_t* got = BlockSample(rgb, x, y, 0, p);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, ref[size_t(2 - p) * w * h + size_t(y) * w + size_t(x)]) << x << " " << y << " " << p;
        }
}

TEST(RasterTif, RefusedLayoutsTellWhy)
{
    const struct {
        const char* file;
        const char* message;
    } cases[] = {{"bad_tiled.tif", "Unsupported Tile Layout"}, {"bad_jpeg.tif", "Unsupported TIFF compression"},
        {"bad_deflate.tif", "Unsupported TIFF compression"},
        // Floating-point differencing would give numbers of no meaning.
        {"bad_predictor3.tif", "Unsupported TIFF predictor"}};
    for (const auto& c : cases) {
        ClearLog();
        RasterTif layer;
        layer.Source.SetText((kDir + c.file).c_str());
        EXPECT_FALSE(layer.Open()) << c.file;
        EXPECT_TRUE(HasMessage(c.message)) << c.file;
    }
}

TEST(RasterTif, HandBuiltFiles)
{
    TempFolder folder;
    const std::string path = folder.Path("t.tif");
    auto open = [&](const TiffBuilder& t, RasterTif& layer) {
        Save(path, t.Build());
        layer.Source.SetText(path.c_str());
        return layer.Open();
    };

    {
        // No BitsPerSample, no RowsPerStrip: one band of bits, expanded to
        // 0 and 1 and coloured white-is-zero.
        TiffBuilder t;
        t.pixels = {0xA5, 0x80, 0x0F, 0x00};
        t.Add(256, 3, {10});
        t.Add(257, 3, {2});
        t.Add(262, 3, {0});
        t.Add(273, 4, {8});
        RasterTif layer;
        ASSERT_TRUE(open(t, layer));
        EXPECT_EQ(layer.bandCount, 1);
        EXPECT_EQ(layer.palette[0], 0x00FFFFFFu);
        EXPECT_EQ(layer.palette[1], 0u);
        const int want[2][10] = {{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 10; ++x) {
                const uint8_t* got = BlockSample(layer, x, y, 0, 0);
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(*got, want[y][x]) << x << " " << y;
            }
    }
    {
        // A tie point at raster (2, 3) places the corner accordingly.
        TiffBuilder t = GreyTiff(4, 5);
        t.AddDoubles(33550, {10, 20, 0});
        t.AddDoubles(33922, {2, 3, 0, 1000, 2000, 0});
        RasterTif layer;
        ASSERT_TRUE(open(t, layer));
        double p[2] = {0, 0};
        layer.TransformPoint(p, false);
        EXPECT_DOUBLE_EQ(p[0], 980);
        EXPECT_DOUBLE_EQ(p[1], 2060);
    }
    {
        // No georeference: one unit per pixel, the top-left corner at (0, height).
        RasterTif layer;
        ASSERT_TRUE(open(GreyTiff(4, 5), layer));
        double p[2] = {4, 5};
        layer.TransformPoint(p, false);
        EXPECT_DOUBLE_EQ(p[0], 4);
        EXPECT_DOUBLE_EQ(p[1], 0);
    }
    {
        // The no-operation byte 128 of PackBits changes nothing.
        TiffBuilder t;
        t.pixels = {128, 2, 1, 2, 3, 128, 0xFE, 9, 128, 1, 4, 5};
        t.Add(256, 3, {8});
        t.Add(257, 3, {1});
        t.Add(258, 3, {8});
        t.Add(259, 3, {32773});
        t.Add(273, 4, {8});
        RasterTif layer;
        ASSERT_TRUE(open(t, layer));
        const int want[8] = {1, 2, 3, 9, 9, 9, 4, 5};
        for (int x = 0; x < 8; ++x) {
            const uint8_t* got = BlockSample(layer, x, 0, 0, 0);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, want[x]) << x;
        }
    }
    {
        // An LZW code above the next one gives no block, and no crash.
        TiffBuilder t;
        // 9-bit codes 65, 300 (after the first code the next is 258).
        t.pixels = {uint8_t(65 >> 1), uint8_t((65 & 1) << 7 | 300 >> 2), uint8_t((300 & 3) << 6), 0, 0};
        t.Add(256, 3, {4});
        t.Add(257, 3, {1});
        t.Add(258, 3, {8});
        t.Add(259, 3, {5});
        t.Add(273, 4, {8});
        RasterTif layer;
        ASSERT_TRUE(open(t, layer));
        EXPECT_EQ(layer.FindBlock(0, 0, 0), nullptr);
    }
    const struct {
        const char* what;
        std::function<void(TiffBuilder&)> change;
        const char* message;
    } refused[] = {
        {"BitsPerSample 1", [](TiffBuilder& t) { t.tags[2].values = {1}; }, "Unsupported Colour Resolution"},
        {"strip past the end", [](TiffBuilder& t) { t.tags[5].values = {1000}; }, "Damaged TIFF file"},
        {"fewer strips than rows", [](TiffBuilder& t) { t.Add(278, 3, {2}); }, "Damaged TIFF file"},
        {"huge width", [](TiffBuilder& t) { t.tags[0] = {256, 4, {0x7FFFFFFF}, {}}; }, "TIFF image too large"},
        {"huge LZW strip",
            [](TiffBuilder& t) {
                t.tags[0] = {256, 4, {1 << 20}, {}};
                t.tags[1] = {257, 4, {1 << 20}, {}};
                t.tags[3].values = {5};
            },
            "TIFF image too large"},
        {"unknown compression", [](TiffBuilder& t) { t.tags[3].values = {8}; }, "Unsupported TIFF compression"},
        {"LZW planes sharing one strip",
            [](TiffBuilder& t) {
                t.tags[2].values = {8, 8, 8};
                t.tags[3].values = {5};
                t.Add(284, 3, {2});
            },
            "Damaged TIFF file"},
    };
    for (const auto& c : refused) {
        ClearLog();
        TiffBuilder t = GreyTiff(4, 5);
        c.change(t);
        RasterTif layer;
        EXPECT_FALSE(open(t, layer)) << c.what;
        EXPECT_TRUE(HasMessage(c.message)) << c.what;
    }
}

// LZW strips made here, against the bytes they were made from: long strings
// and a string that is its own prefix plus a byte (runs), a full table kept
// or cleared (noise), a last string running past the strip, and the
// horizontal predictor over 1 to 5 bands; read whole and at level 2.
TEST(RasterTif, LzwStripsDecodeWhatWasEncoded)
{
    TempFolder folder;
    const std::string path = folder.Path("lzw.tif");
    const struct {
        const char* what;
        int width, height, bands, rowsPerStrip;
        bool predictor;
        int clearAt, extra; // bytes encoded past each strip's end
        std::function<uint8_t(int, int, int)> sample;
    } cases[] = {
        {"runs", 300, 40, 3, 16, false, 4094, 0, [](int x, int y, int b) { return uint8_t((x / 60 + y / 7) * 40 + b); }},
        {"noise, table cleared", 200, 70, 1, 32, false, 4094, 0,
            [](int x, int y, int) { return uint8_t((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 24); }},
        {"noise, full table kept", 200, 70, 1, 70, false, 0, 0,
            [](int x, int y, int) { return uint8_t((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 24); }},
        {"string past the strip", 10, 30, 1, 10, false, 4094, 37, [](int x, int y, int) { return uint8_t(x % 3 + y); }},
        {"predictor, 1 band", 90, 20, 1, 8, true, 4094, 0, [](int x, int y, int) { return uint8_t(x * 3 + y * y); }},
        {"predictor, 3 bands", 90, 20, 3, 8, true, 4094, 0, [](int x, int y, int b) { return uint8_t(x * (b + 1) + y); }},
        {"predictor, 4 bands", 50, 20, 4, 5, true, 4094, 0, [](int x, int y, int b) { return uint8_t(x * x + b * y); }},
        {"predictor, 5 bands", 50, 20, 5, 7, true, 4094, 0, [](int x, int y, int b) { return uint8_t(x - b * y); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder t;
        std::vector<uint32_t> offsets;
        for (int top = 0; top < c.height; top += c.rowsPerStrip) {
            std::vector<uint8_t> strip;
            for (int y = top; y < std::min(top + c.rowsPerStrip, c.height); ++y)
                for (int x = 0; x < c.width; ++x)
                    for (int b = 0; b < c.bands; ++b)
                        strip.push_back(uint8_t(c.sample(x, y, b) - (c.predictor && x > 0 ? c.sample(x - 1, y, b) : 0)));
            for (int k = 0; k < c.extra; ++k)
                strip.push_back(strip.back());
            const std::vector<uint8_t> code = LzwEncode(strip, c.clearAt);
            offsets.push_back(uint32_t(8 + t.pixels.size()));
            t.pixels.insert(t.pixels.end(), code.begin(), code.end());
        }
        t.Add(256, 3, {uint32_t(c.width)});
        t.Add(257, 3, {uint32_t(c.height)});
        t.Add(258, 3, std::vector<uint32_t>(size_t(c.bands), 8));
        t.Add(259, 3, {5});
        t.Add(262, 3, {1});
        t.Add(273, 4, offsets);
        t.Add(278, 3, {uint32_t(c.rowsPerStrip)});
        if (c.predictor)
            t.Add(317, 3, {2});
        Save(path, t.Build());
        RasterTif layer;
        layer.Source.SetText(path.c_str());
        ASSERT_TRUE(layer.Open());
        layer.ColorMode.SetInt(1);
        for (int b = 0; b < c.bands; ++b) {
            layer.Blue.SetReal(b + 1);
            layer.ReleaseBlocks();
            for (int level : {2, 0}) {
                int wrong = 0;
                for (int y = 0; y < c.height; y += 1 << level)
                    for (int x = 0; x < c.width; x += 1 << level) {
                        const uint8_t* got = BlockSample(layer, x, y, level, 0);
                        ASSERT_NE(got, nullptr) << x << " " << y;
                        wrong += *got != c.sample(x, y, b);
                    }
                EXPECT_EQ(wrong, 0) << "band " << b << " level " << level;
            }
        }
    }
}

TEST(RasterTif, HostileDeclarationsAreRefusedOrHarmless)
{
    TempFolder folder;
    const std::string path = folder.Path("hostile.tif");
    // Entries that declare no values at all: read as absent, never copied.
    for (uint16_t tag : { 258, 273, 33550, 33922 }) {
        TiffBuilder t = GreyTiff(4, 4);
        t.Add(tag, tag >= 33550 ? 12 : 3, {});
        Save(path, t.Build());
        RasterTif layer;
        layer.Source.SetText(path.c_str());
        layer.Open();
    }

    // Strips of 16 MB each from a file of a few KB: the first one's codes
    // could hold it, the last one starts too near the end to.
    std::vector<uint8_t> codes = LzwEncode(std::vector<uint8_t>(4096, 7), 4094);
    TiffBuilder t;
    t.pixels.assign(8000, 0);
    std::copy(codes.begin(), codes.end(), t.pixels.begin());
    t.Add(256, 4, { 4096 });
    t.Add(257, 4, { 8192 });
    t.Add(258, 3, { 8 });
    t.Add(259, 3, { 5 });
    t.Add(262, 3, { 1 });
    t.Add(273, 4, { 8, 8 + 7990 });
    t.Add(278, 4, { 4096 });
    Save(path, t.Build());
    ClearLog();
    RasterTif layer;
    layer.Source.SetText(path.c_str());
    EXPECT_FALSE(layer.Open());
    EXPECT_TRUE(HasMessage("TIFF image too large"));
}

TEST(RasterTif, StripCacheKeepsToItsBudget)
{
    TempFolder folder;
    const std::string path = folder.Path("strips.tif");
    // 64 strips of one 4000-byte row; the cache may hold about four.
    TiffBuilder t;
    std::vector<uint32_t> offsets;
    for (int y = 0; y < 64; ++y) {
        const std::vector<uint8_t> code = LzwEncode(std::vector<uint8_t>(4000, uint8_t(y)), 4094);
        offsets.push_back(uint32_t(8 + t.pixels.size()));
        t.pixels.insert(t.pixels.end(), code.begin(), code.end());
    }
    t.Add(256, 3, { 4000 });
    t.Add(257, 3, { 64 });
    t.Add(258, 3, { 8 });
    t.Add(259, 3, { 5 });
    t.Add(262, 3, { 1 });
    t.Add(273, 4, offsets);
    t.Add(278, 3, { 1 });
    Save(path, t.Build());
    RasterTif layer;
    layer.Source.SetText(path.c_str());
    ASSERT_TRUE(layer.Open());
    layer.cacheBudget = 17000;
    layer.ColorMode.SetInt(1);
    for (int pass = 0; pass < 2; ++pass) {
        layer.ReleaseBlocks();
        for (int y = 0; y < 64; ++y) {
            const uint8_t* got = BlockSample(layer, 3999, y, 0, 0);
            ASSERT_NE(got, nullptr) << y;
            EXPECT_EQ(*got, y);
            EXPECT_LE(layer.CacheBytes(), layer.cacheBudget) << y;
        }
    }
}

// A cut file is read inside its bytes only, and what it gives is the file's
// own: every block of a cut file is refused or equals that block of the
// whole file, and a file cut inside its header or directory is refused.
TEST(RasterTif, CutFilesNeverReadOutside)
{
    TempFolder folder;
    const std::string path = folder.Path("cut.tif");
    auto blockBytes = [](const RasterBlock* b) {
        const size_t n = size_t(b->stride) * size_t(b->endY - b->originY);
        return std::vector<uint8_t>(b->data.begin(), b->data.begin() + std::ptrdiff_t(std::min(n, size_t(b->data.GetCount()))));
    };
    for (const char* name : {"rgb_lzw_r5.tif", "rgb_packbits_r4.tif", "rgb_big_mm_packbits.tif", "rgb_separate_r6.tif"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> whole = ReadAll(kDir + name);
        std::map<std::pair<int, int>, std::vector<uint8_t>> truth;
        {
            RasterTif full;
            full.Source.SetText((kDir + name).c_str());
            ASSERT_TRUE(full.Open());
            for (int y = 0; y < full.height; y += 8)
                for (int x = 0; x < full.width; x += 8) {
                    const RasterBlock* b = full.FindBlock(x, y, 0);
                    ASSERT_NE(b, nullptr);
                    truth[{x, y}] = blockBytes(b);
                }
        }
        int refused = 0, differing = 0;
        for (size_t n = 0; n < whole.size(); n += n < 48 ? 1 : 23) {
            Save(path, std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
            RasterTif layer;
            layer.Source.SetText(path.c_str());
            if (!layer.Open()) {
                ++refused;
                continue;
            }
            // Open read the header and directory whole: none of that was cut.
            EXPECT_GE(n, size_t(8)) << "cut at " << n;
            for (int y = 0; y < layer.height; y += 8)
                for (int x = 0; x < layer.width; x += 8)
                    if (const RasterBlock* b = layer.FindBlock(x, y, 0))
                        differing += blockBytes(b) != truth[{x, y}];
        }
        EXPECT_GT(refused, 0);
        EXPECT_EQ(differing, 0) << "blocks of a cut file that are not the file's own";
    }
}

TEST(RasterTif, FactoryKeyword)
{
    RegisterRasterClasses();
    Layer* layer = CreateLayer("RasterTif", nullptr);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->type, TypeRasterTif);
    delete layer;
}

TEST(RasterTif, PictureLoaderReadsTiffAndPng)
{
    RegisterRasterClasses();
    RgbaImage image;
    ASSERT_TRUE(image.Load((kDir + "rgb_lzw.tif").c_str()));
    ASSERT_EQ(image.width, 37);
    ASSERT_EQ(image.height, 23);
    const std::vector<uint8_t> ref = ReadAll(kDir + "rgb_lzw.ref");
    const size_t plane = 37 * 23;
    int wrong = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const size_t at = size_t(y) * 37 + size_t(x);
            const uint32_t want = uint32_t(ref[at]) << 16 | uint32_t(ref[plane + at]) << 8 | ref[2 * plane + at];
            wrong += (image.pixels[size_t(22 - y) * 37 + size_t(x)] & 0xFFFFFFu) != want;
        }
    EXPECT_EQ(wrong, 0);
    // An RGBA PNG keeps its colours and alpha.
    TempFolder folder;
    PngTest::Image im;
    im.width = 5;
    im.height = 3;
    for (uint16_t k = 0; k < 15; ++k)
        im.samples.insert(im.samples.end(), {uint16_t(k * 9), uint16_t(200 - k), uint16_t(k * 17), uint16_t(100 + k)});
    Save(folder.Path("p.png"), PngTest::Write(im));
    ASSERT_TRUE(image.Load(folder.Path("p.png").c_str()));
    ASSERT_EQ(image.pixels.size(), 15u);
    for (uint32_t k = 0; k < 15; ++k)
        EXPECT_EQ(image.pixels[(2 - k / 5) * 5 + k % 5], (100 + k) << 24 | (k * 9) << 16 | (200 - k) << 8 | (k * 17)) << k;
    EXPECT_NE(RgbaImage::MakeLayer(".PNG"), nullptr);
    RgbaImage::SetMaker(".png", nullptr);
    RgbaImage::SetMaker(".tif", nullptr);
}

// ComputeStretch and CalcAreaStatistics on real files against numpy and
// gdal_rasterize (tests/data/raster/tif/stats.txt).
TEST(RasterTif, StretchAndAreaStatisticsMatchGdal)
{
    std::ifstream in(kDir + "stats.txt");
    std::string kind, name;
    int checked = 0;
    while (in >> kind >> name) {
        SCOPED_TRACE(kind + " " + name);
        RasterTif layer;
        layer.Source.SetText((kDir + name).c_str());
        ASSERT_TRUE(layer.Open());
        layer.ColorMode.SetInt(1);
        if (kind == "stretch") {
            double lo, hi, mean, dev;
            in >> lo >> hi >> mean >> dev;
            const double tolerance = 1e-9 * std::max(1.0, std::fabs(hi - lo));
            layer.StretchMode.SetInt(3);
            layer.ComputeStretch();
            const RasterChannel& ch = layer.channels[0];
            EXPECT_EQ(ch.count, layer.width * layer.height);
            EXPECT_DOUBLE_EQ(ch.min, lo);
            EXPECT_DOUBLE_EQ(ch.max, hi);
            EXPECT_NEAR(ch.sum / ch.count, mean, tolerance);
            EXPECT_DOUBLE_EQ(ch.displayMin, lo);
            EXPECT_DOUBLE_EQ(ch.displayMax, hi);
            layer.StretchMode.SetInt(4);
            layer.ComputeStretch();
            EXPECT_NEAR(layer.channels[0].displayMin, mean - 2 * dev, 1e-6 * dev);
            EXPECT_NEAR(layer.channels[0].displayMax, mean + 2 * dev, 1e-6 * dev);
        } else {
            double count, sum, lo, hi;
            in >> count >> sum >> lo >> hi;
            Geometry area;
            area.Init(GeometryArea);
            GeometryPart ring;
            for (Point p : {Point{3.2, 2.5}, Point{30.7, 5.1}, Point{25.3, 20.2}, Point{8.1, 18.9}, Point{12.0, 10.0},
                     Point{3.2, 2.5}})
                ring.Add(p);
            area.parts.Add(ring);
            Array<ChannelInfo> info;
            ASSERT_TRUE(layer.CalcAreaStatistics(&area, &info));
            ASSERT_EQ(info.GetCount(), 1);
            EXPECT_EQ(info[0].count, count);
            EXPECT_NEAR(info[0].sum, sum, 1e-6 * std::max(1.0, std::fabs(sum)));
            EXPECT_DOUBLE_EQ(info[0].statMin, lo);
            EXPECT_DOUBLE_EQ(info[0].statMax, hi);
        }
        ++checked;
    }
    EXPECT_EQ(checked, 8);
}
