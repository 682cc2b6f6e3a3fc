// Pixel colours by mode, bilinear sampling and the display stretch, on
// rasters held in memory.
#include "raster/LayerRaster.h"

#include "features/Geometry.h"
#include "foundation/AppGlobals.h"
#include "foundation/Point.h"
#include "layers/LayerClass.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "raster/RasterRaw.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Samples come from a function of band, column and row; blocks are filled
// in the sample order of the current colour mode (band k at position k).
class MemRaster final : public LayerRaster {
public:
    using Source = std::function<double(int band, int x, int y)>;

    MemRaster(int w, int h, int bands, int sampleType, Source source)
        : values(std::move(source))
    {
        type = TypeRasterBil;
        geomType = kLayerGeomRaster;
        width = w;
        height = h;
        bandCount = bands;
        dataType = sampleType;
        bitsPerSample = sampleType == RasterTypeInt16 || sampleType == RasterTypeUInt16 ? 16
            : sampleType == RasterTypeFloat64                                          ? 64
            : sampleType >= RasterTypeInt32                                            ? 32
                                                                                       : 8;
        FinishOpen();
        // Palette entry i is the colour i, so a colour tells its index.
        for (uint32_t i = 0; i < 256; ++i)
            palette[i] = 0xFF000000u | i;
    }

    bool LoadBlock(RasterBlock* block) override
    {
        ++loads;
        if (failLoads)
            return false;
        const int spp = SamplesPerPixel();
        const int bytes = bitsPerSample / 8;
        const int level = block->level;
        for (int y = block->originY, line = 0; y < block->endY; y += 1 << level, ++line) {
            for (int x = block->originX, col = 0; x < block->endX; x += 1 << level, ++col) {
                for (int k = 0; k < spp; ++k) {
                    uint8_t* p = block->data.GetData() + int64_t(line) * block->stride + (col * spp + k) * bytes;
                    Store(p, values(k, x, y));
                }
            }
        }
        return true;
    }

    void Store(uint8_t* p, double v) const
    {
        switch (dataType) {
        case RasterTypeInt16: {
            const auto s = static_cast<int16_t>(v);
            std::memcpy(p, &s, 2);
            break;
        }
        case RasterTypeUInt16: {
            const auto s = static_cast<uint16_t>(v);
            std::memcpy(p, &s, 2);
            break;
        }
        case RasterTypeInt32: {
            const auto s = static_cast<int32_t>(v);
            std::memcpy(p, &s, 4);
            break;
        }
        case RasterTypeUInt32: {
            const auto s = static_cast<uint32_t>(v);
            std::memcpy(p, &s, 4);
            break;
        }
        case RasterTypeFloat32: {
            const auto s = static_cast<float>(v);
            std::memcpy(p, &s, 4);
            break;
        }
        case RasterTypeFloat64:
            std::memcpy(p, &v, 8);
            break;
        default:
            *p = static_cast<uint8_t>(v);
        }
    }

    void SetRange(int slot, double lo, double hi)
    {
        channels[slot].displayMin = lo;
        channels[slot].displayMax = hi;
        channels[slot].BuildLinearStretch();
    }

    uint32_t Color(int x, int y, int mode, uint32_t preset = 0x12345678u)
    {
        // Blocks hold the samples of the mode they were loaded in.
        if (ColorMode.GetInt() != mode) {
            ReleaseBlocks();
            ColorMode.SetInt(mode);
        }
        uint32_t c = preset;
        EXPECT_TRUE(GetPixelColor(x, y, &c, 0, mode)) << x << "," << y << " mode " << mode;
        return c;
    }

    Source values;
    int loads = 0;
    bool failLoads = false;
};

} // namespace

TEST(RasterDisplay, PseudoMappingByDataType)
{
    struct Case {
        int dataType;
        double lo, hi, value;
        uint32_t index;
    };
    // Integer data: lo maps to 0, hi (= displayMax + 1) to 255, displayMax
    // itself just below; float data map over minF..maxF.
    const Case cases[] = {
        {RasterTypeInt16, 100, 200, 100, 0},
        {RasterTypeInt16, 100, 200, 200, 252},
        {RasterTypeInt16, 100, 200, 201, 255},
        {RasterTypeInt16, 100, 200, 99, 0},
        {RasterTypeInt16, 100, 200, 5000, 255},
        {RasterTypeInt16, -100, 100, -50, 63},
        {RasterTypeUInt16, 0, 65535, 65535, 254},
        // Unsigned 32-bit above 2^31 is a large value, not a negative one.
        {RasterTypeUInt32, 0, 1000, 3000000000.0, 255},
        {RasterTypeInt32, 0, 1000, -5, 0},
        {RasterTypeFloat32, 0, 1, 0.5, 127},
        {RasterTypeFloat32, 0, 1, 1, 255},
        {RasterTypeFloat32, 0, 1, -0.001, 0},
        {RasterTypeFloat64, -10, 10, 0, 127},
        {RasterTypeFloat32, 0, 1, NAN, 0},
    };
    for (const Case& c : cases) {
        MemRaster layer(4, 4, 1, c.dataType, [&](int, int, int) { return c.value; });
        layer.SetRange(0, c.lo, c.hi);
        EXPECT_EQ(layer.Color(1, 1, 1), 0xFF000000u | c.index) << "type " << c.dataType << " value " << c.value;
    }
}

TEST(RasterDisplay, EightBitDataGoThroughTheTables)
{
    MemRaster layer(4, 4, 4, RasterTypeByte, [](int band, int x, int) { return band * 60 + x; });
    // Inverted tables show that the 8-bit path reads them.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            layer.channels[k].lut[i] = static_cast<uint8_t>(255 - i);
    EXPECT_EQ(layer.Color(2, 0, 1), 0xFF000000u | 253u);
    // RGB keeps the alpha byte it was given.
    EXPECT_EQ(layer.Color(2, 0, 2, 0xAB000000u), 0xAB000000u | (uint32_t(255 - 122) << 16) | ((255 - 62) << 8) | 253u);
    // RGBA passes the fourth sample through as alpha.
    EXPECT_EQ(layer.Color(2, 0, 3, 0) >> 24, 182u);
}

TEST(RasterDisplay, FalseColourAndBandArithmetic)
{
    // GRN on integer data: the transform, then each slot's mapping.
    MemRaster grn(2, 2, 3, RasterTypeInt16, [](int band, int, int) { return double(10 + band * 20); });
    for (int k = 0; k < 3; ++k)
        grn.SetRange(k, 0, 254);
    // b0 10, b1 30, b2 50: B (-100 + 110) >> 4 = 0, G (20 - 30 + 50) * 8 >> 4 = 20,
    // R (540 + 400 - 100) >> 4 = 52.
    EXPECT_EQ(grn.Color(0, 0, 4, 0x7F000000u), 0x7F000000u | (52u << 16) | (20u << 8) | 0u);

    struct Case {
        int mode;
        double c1, c2;
        uint32_t index;
    };
    // Slot 4 spans -2..2, so the value v has index trunc((v + 2) * 255 / 4).
    const Case cases[] = {
        {5, 3, 2, 191},
        {6, 3, 2, 223},
        {6, 3, 0, 127}, // ratio by zero is 0
        {7, 3, 1, 159},
        {7, 1, -1, 127}, // NDSI with c1 + c2 = 0 is 0
        {5, 10, 0, 255},
    };
    for (const Case& c : cases) {
        MemRaster layer(2, 2, 2, RasterTypeFloat32, [&](int band, int, int) { return band == 0 ? c.c1 : c.c2; });
        layer.SetRange(4, -2, 2);
        EXPECT_EQ(layer.Color(1, 1, c.mode), 0xFF000000u | c.index) << "mode " << c.mode << " " << c.c1 << "," << c.c2;
    }
}

TEST(RasterDisplay, TerrainModes)
{
    struct Case {
        const char* surface;
        std::function<double(int, int)> z;
        int mode;
        int x, y;
        double lo, hi;
        uint32_t index;
    };
    // Index = value / 2 over 0..510 for aspect and slope.
    const Case cases[] = {
        {"flat", [](int, int) { return 7.0; }, 10, 2, 2, 0, 510, 135}, // 270 degrees
        {"rising east", [](int x, int) { return double(x); }, 10, 2, 2, 0, 510, 135}, // faces west
        {"rising south", [](int, int y) { return double(y); }, 10, 2, 2, 0, 510, 0}, // faces north
        {"rising north", [](int, int y) { return -double(y); }, 10, 2, 2, 0, 510, 90}, // faces south
        {"rising west", [](int x, int) { return -double(x); }, 10, 2, 2, 0, 510, 45}, // faces east
        {"slope 100%", [](int x, int) { return double(x); }, 11, 2, 2, 0, 510, 50},
        {"slope flat", [](int, int) { return 7.0; }, 11, 2, 2, 0, 510, 0},
        // A corner counts its missing neighbours as 0: 14 / 6 along each
        // axis, a slope of about 330%.
        {"slope at the corner", [](int, int) { return 7.0; }, 11, 0, 0, 0, 510, 164},
        // Hillshade of z = x: H = -2 - 2 - 1 + 3 + 2 + 6 = 6, shown as 134.
        {"hillshade", [](int x, int) { return double(x); }, 9, 2, 2, 0, 255, 134},
    };
    for (const Case& c : cases) {
        MemRaster layer(5, 5, 1, RasterTypeFloat32, [&](int, int x, int y) { return c.z(x, y); });
        layer.SetRange(0, c.lo, c.hi);
        EXPECT_EQ(layer.Color(c.x, c.y, c.mode), 0xFF000000u | c.index) << c.surface;
    }
}

TEST(RasterDisplay, TerrainColoursShowTheValuesThePixelReadoutGives)
{
    // An uneven surface on oblong pixels, edges included: the colour of
    // each terrain mode is the palette entry of the value read out there.
    MemRaster layer(7, 6, 1, RasterTypeFloat32,
        [](int, int x, int y) { return 40 * std::sin(x * 1.3) + 3.0 * y * y + x * y; });
    layer.SetWorld(2, 0, 100, 0, -0.5, 200);
    ASSERT_NE(layer.pixelWidth, layer.pixelHeight);
    struct Mode {
        int mode;
        float lo, hi;
    };
    for (const Mode m : {Mode{9, -200, 400}, Mode{10, 0, 360}, Mode{11, 0, 20000}}) {
        layer.SetRange(0, m.lo, m.hi);
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) {
                float value = NAN;
                ASSERT_TRUE(layer.GetPixelValues(x, y, &value, 0, m.mode));
                const float t = (value - m.lo) * 255.0f / (m.hi - m.lo);
                const uint32_t index = value < m.lo ? 0 : value > m.hi ? 255 : uint32_t(int32_t(t)) & 0xFF;
                EXPECT_EQ(layer.Color(x, y, m.mode), 0xFF000000u | index)
                    << "mode " << m.mode << " at " << x << "," << y << " value " << value;
            }
    }
}

TEST(RasterDisplay, ShadedReliefAveragesWithAClampedShade)
{
    // A steep rise to the lower right saturates the shade at 255.
    MemRaster layer(5, 5, 1, RasterTypeFloat32, [](int, int x, int y) { return 100.0 * (x + y); });
    layer.SetRange(0, 0, 2000);
    layer.reliefGain = 128;
    for (uint32_t i = 0; i < 256; ++i)
        layer.palette[i] = 0x40000000u | (i << 16) | (i << 8) | i;
    // z = 400 maps to 51; (51 + 255) / 2 = 153 in each of B, G, R.
    EXPECT_EQ(layer.Color(2, 2, 8), 0x40000000u | 0x999999u);
    // Falling to the lower right: the shade clamps at 0.
    MemRaster down(5, 5, 1, RasterTypeFloat32, [](int, int x, int y) { return 1000.0 - 100.0 * (x + y); });
    down.SetRange(0, 0, 2000);
    down.reliefGain = 128;
    EXPECT_EQ(down.Color(2, 2, 8) & 0xFFFFFFu, uint32_t(76 / 2));
}

TEST(RasterDisplay, UnreadablePixelLeavesTheColour)
{
    MemRaster layer(4, 4, 1, RasterTypeByte, [](int, int, int) { return 1.0; });
    layer.ColorMode.SetInt(1);
    uint32_t c = 0xDEADBEEFu;
    EXPECT_FALSE(layer.GetPixelColor(4, 0, &c, 0, 1));
    EXPECT_FALSE(layer.GetPixelColor(-1, 0, &c, 0, 1));
    layer.failLoads = true;
    EXPECT_FALSE(layer.GetPixelColor(0, 0, &c, 0, 1));
    EXPECT_EQ(c, 0xDEADBEEFu);
}

TEST(RasterDisplay, BilinearSamplingReplicatesEdges)
{
    // Blue of pixel (x, y) is 100 * x + 10 * y; green and red 200.
    MemRaster layer(3, 2, 3, RasterTypeByte, [](int band, int x, int y) { return band == 0 ? 100.0 * x + 10 * y : 200.0; });
    layer.ColorMode.SetInt(2);
    for (int k = 0; k < 3; ++k)
        layer.SetRange(k, 0, 255);
    struct Case {
        double x, y;
        int blue;
    };
    const Case cases[] = {
        {0.5, 0.5, 0},
        {1.5, 1.5, 110},
        {1.0, 0.5, 50},
        {2.0, 1.0, 155},
        {3.0, 2.0, 210}, // the last half pixel replicates, no fade to black
        {2.99, 0.5, 200},
        {0.0, 0.0, 0}, // the first half pixel replicates, no wrap
        {-50.0, 0.5, 0},
        {NAN, 0.5, 0},
    };
    for (const Case& c : cases) {
        uint8_t out[3] = {1, 1, 1};
        EXPECT_TRUE(layer.SampleBilinearRgb(c.x, c.y, out));
        EXPECT_EQ(out[0], c.blue) << c.x << "," << c.y;
        EXPECT_EQ(out[1], 200);
        EXPECT_EQ(out[2], 200);
    }
    layer.failLoads = true;
    layer.ReleaseBlocks();
    uint8_t out[3];
    EXPECT_FALSE(layer.SampleBilinearRgb(1, 1, out));
}

TEST(RasterDisplay, StretchModesSetRangesAndProperties)
{
    // 300 x 10 values 0..299 spread over rows: every pixel is sampled.
    auto ramp = [](int, int x, int y) { return double((x + y * 7) % 300); };
    std::vector<double> all;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 300; ++x)
            all.push_back(ramp(0, x, y));
    double sum = 0;
    for (double v : all)
        sum += v;
    const double mean = sum / all.size();
    double ss = 0;
    for (double v : all)
        ss += (v - mean) * (v - mean);
    const double dev = std::sqrt(ss / (all.size() - 1));

    struct Case {
        int stretch;
        double lo, hi;
    };
    const Case cases[] = {
        {1, 0, 511},
        {3, 0, 299},
        {4, mean - 2 * dev, mean + 2 * dev},
        {5, 0, 299},
        {6, 0, 299},
    };
    for (const Case& c : cases) {
        MemRaster layer(300, 10, 1, RasterTypeInt16, ramp);
        layer.ColorMode.SetInt(1);
        layer.StretchMode.SetInt(c.stretch);
        layer.ComputeStretch();
        const RasterChannel& ch = layer.channels[0];
        EXPECT_EQ(ch.count, 3000) << c.stretch;
        EXPECT_NEAR(ch.sum / ch.count, mean, 1e-9);
        EXPECT_NEAR(ch.displayMin, c.lo, 1e-9) << c.stretch;
        EXPECT_NEAR(ch.displayMax, c.hi, 1e-9) << c.stretch;
        EXPECT_NEAR(layer.BlueMin.GetReal(), c.lo, 1e-9);
        EXPECT_NEAR(layer.BlueMax.GetReal(), c.hi, 1e-9);
        // Histogram bins hold the values 0..255 only.
        int binned = 0;
        for (int v : ch.histogram)
            binned += v;
        EXPECT_EQ(binned, 10 * 256);
        EXPECT_EQ(ch.histogram[17], 10);
    }

    // Equalize: a flat histogram gives a table close to the identity.
    MemRaster flat(256, 4, 1, RasterTypeByte, [](int, int x, int) { return double(x); });
    flat.ColorMode.SetInt(1);
    flat.StretchMode.SetInt(5);
    flat.ComputeStretch();
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(flat.channels[0].lut[i], flat.channels[0].lut[i - 1]);
    EXPECT_NEAR(flat.channels[0].lut[128], 128, 2);
}

TEST(RasterDisplay, StretchEdgeCases)
{
    struct Case {
        const char* what;
        double value;
        int stretch;
        double lo, hi;
    };
    const Case cases[] = {
        {"default at 255", 255, 1, 0, 255},
        {"default at 256", 256, 1, 0, 511},
        {"default at 40000", 40000, 1, 0, 65535},
        {"default negative", -5, 1, 0, 255},
        {"deviation of equal samples", 50, 4, 48, 52},
    };
    for (const Case& c : cases) {
        MemRaster layer(20, 20, 1, RasterTypeFloat32, [&](int, int, int) { return c.value; });
        layer.ColorMode.SetInt(1);
        layer.StretchMode.SetInt(c.stretch);
        layer.ComputeStretch();
        EXPECT_DOUBLE_EQ(layer.channels[0].displayMin, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(layer.channels[0].displayMax, c.hi) << c.what;
    }

    // No readable point: Min-Max widens 0..0 to 0..1, Deviation is -2..2.
    MemRaster dead(20, 20, 1, RasterTypeByte, [](int, int, int) { return 1.0; });
    dead.failLoads = true;
    dead.ColorMode.SetInt(1);
    dead.StretchMode.SetInt(3);
    dead.ComputeStretch();
    EXPECT_EQ(dead.channels[0].count, 0);
    EXPECT_DOUBLE_EQ(dead.channels[0].displayMax, 1);
    dead.StretchMode.SetInt(4);
    dead.ComputeStretch();
    EXPECT_DOUBLE_EQ(dead.channels[0].displayMin, -2);
    EXPECT_DOUBLE_EQ(dead.AlgMax.GetReal(), 2);

    // A window samples only its part; a large one steps.
    MemRaster wide(1024, 8, 1, RasterTypeInt16, [](int, int x, int) { return double(x); });
    wide.ColorMode.SetInt(1);
    wide.StretchMode.SetInt(3);
    wide.statsWindow[0] = 100;
    wide.statsWindow[1] = 0;
    wide.statsWindow[2] = 899;
    wide.statsWindow[3] = 7;
    wide.ComputeStretch();
    // 800 columns: step 3, so 267 columns by 3 rows.
    EXPECT_EQ(wide.channels[0].count, 267 * 3);
    EXPECT_DOUBLE_EQ(wide.channels[0].min, 100);
    EXPECT_DOUBLE_EQ(wide.channels[0].max, 898);
}

// 8-bit samples are counted straight from the blocks; every figure must be
// that of the same samples stored as 16-bit, taken one point at a time.
TEST(RasterDisplay, StretchOfBytesMatchesOnePointAtATime)
{
    auto value = [](int band, int x, int y) { return double((x * 7 + y * 13 + band * 50) % 256); };
    struct Case {
        int mode, level;
        int32_t window[4];
    };
    const Case cases[] = {
        {1, 0, {0, 0, 0, 0}},
        {2, 1, {0, 0, 0, 0}},
        {3, 2, {0, 0, 0, 0}},
        // A window reaching beyond the raster, stepping by 2.
        {2, 0, {-20, -3, 600, 90}},
        {1, 1, {37, 5, 299, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " level " << c.level);
        MemRaster bytes(300, 50, 4, RasterTypeByte, value);
        MemRaster wide(300, 50, 4, RasterTypeInt16, value);
        for (MemRaster* layer : {&bytes, &wide}) {
            layer->SetBlockSize(5, 3);
            layer->ColorMode.SetInt(c.mode);
            layer->StretchMode.SetInt(4);
            std::copy(c.window, c.window + 4, layer->statsWindow);
            layer->statsLevel = c.level;
            layer->ComputeStretch();
        }
        for (int k = 0; k < 4; ++k) {
            const RasterChannel& got = bytes.channels[k];
            const RasterChannel& want = wide.channels[k];
            EXPECT_EQ(got.count, want.count) << k;
            EXPECT_EQ(got.min, want.min) << k;
            EXPECT_EQ(got.max, want.max) << k;
            EXPECT_EQ(got.sum, want.sum) << k;
            EXPECT_EQ(got.sumSquares, want.sumSquares) << k;
            EXPECT_EQ(got.displayMin, want.displayMin) << k;
            EXPECT_EQ(got.displayMax, want.displayMax) << k;
            EXPECT_TRUE(std::equal(got.histogram, got.histogram + 256, want.histogram)) << k;
        }
        EXPECT_GT(bytes.channels[0].count, 100);
    }
}

namespace {

// A north-up view where one map unit is `zoom` screen pixels, map y = 0 at
// the bottom of a canvas of height h.
ViewTransform FlatView(double zoom, int h)
{
    ViewTransform view;
    view.centreX = 0;
    view.centreY = h;
    view.mapToScreen[0] = 256 * zoom;
    view.mapToScreen[3] = 256 * zoom;
    view.screenToMap[0] = 1 / (256 * zoom);
    view.screenToMap[3] = 1 / (256 * zoom);
    return view;
}

} // namespace

TEST(RasterDraw, NorthUpAtOneToOneAndReduced)
{
    // Pixel (x, y) shows palette index (7 * y + x) % 256.
    auto index = [](int x, int y) { return uint32_t(7 * y + x) % 256; };
    auto value = [&](int, int x, int y) { return double(index(x, y)); };
    struct Case {
        int w, h, factor;
        bool noPyramid;
    };
    const Case cases[] = {{16, 12, 1, false}, {32, 24, 2, false}, {32, 24, 2, true}, {48, 36, 3, false}};
    for (const Case& c : cases) {
        MemRaster layer(c.w, c.h, 1, RasterTypeByte, value);
        layer.ColorMode.SetInt(1);
        layer.noPyramid = c.noPyramid;
        layer.SetWorld(1, 0, 0, 0, -1, c.h);
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(20, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                canvas.RowPixels(y)[x] = 0xFFABCDEFu;
        const ViewTransform view = FlatView(1.0 / c.factor, 16);
        canvas.SetView(&view);
        // The raster's top edge lies at map y = h, screen row 16 - h / factor.
        const int top = 16 - c.h / c.factor;
        EXPECT_EQ(layer.Draw(&canvas), 1);
        const int level = c.noPyramid || c.factor == 1 ? 0 : c.factor == 2 ? 1 : 2;
        const int snap = (1 << level) - 1;
        for (int sy = 0; sy < 16; ++sy) {
            for (int sx = 0; sx < 20; ++sx) {
                const int px = sx * c.factor;
                const int py = (sy - top) * c.factor;
                const bool inside = sy >= top && px < c.w && py < c.h;
                // A pyramid level holds every 2^level-th pixel.
                const uint32_t want = inside ? 0xFF000000u | index(px & ~snap, py & ~snap) : 0xFFABCDEFu;
                EXPECT_EQ(canvas.RowPixels(sy)[sx], want) << c.w << " at " << sx << "," << sy;
            }
        }
        EXPECT_EQ(layer.statsLevel, c.factor == 1 ? 0 : c.factor == 2 ? 1 : 2);
    }
}

// Draw applies the tables of 8-bit data itself; every pixel must be what
// GetPixelColor gives, written or blended by its alpha in the RGBA mode.
TEST(RasterDraw, ByteTablesMatchPixelColours)
{
    auto value = [](int band, int x, int y) { return double((band * 61 + x * 13 + y * 29) % 256); };
    for (int mode : {1, 2, 3}) {
        MemRaster layer(24, 16, 4, RasterTypeByte, value);
        layer.ColorMode.SetInt(mode);
        layer.AutoStretch.SetInt(0);
        layer.SetRange(0, 30, 200);
        layer.SetRange(1, 0, 255);
        layer.SetRange(2, 90, 140);
        layer.SetWorld(1, 0, 0, 0, -1, 16);
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(24, 16));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 24; ++x)
                canvas.RowPixels(y)[x] = 0xFF807060u;
        const ViewTransform view = FlatView(1, 16);
        canvas.SetView(&view);
        layer.Draw(&canvas);
        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                uint32_t c = 0xFF000000u;
                ASSERT_TRUE(layer.GetPixelColor(x, y, &c, 0, mode));
                uint32_t want = c | 0xFF000000u;
                if (mode == 3 && (c >> 24) < 255) {
                    const int a = int(c >> 24);
                    want = 0xFF000000u;
                    for (int shift = 0; shift < 24; shift += 8) {
                        const int dv = int((0xFF807060u >> shift) & 0xFF), cv = int((c >> shift) & 0xFF);
                        want |= uint32_t(((dv * 256 + a * (cv - dv)) >> 8) & 0xFF) << shift;
                    }
                }
                wrong += canvas.RowPixels(y)[x] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "mode " << mode;
    }
}

TEST(RasterDraw, TransparencyAndTransparentColour)
{
    MemRaster layer(4, 4, 1, RasterTypeByte, [](int, int x, int) { return 100.0 + x; });
    layer.ColorMode.SetInt(1);
    layer.SetWorld(1, 0, 0, 0, -1, 16);
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(16, 16));
    const ViewTransform view = FlatView(1, 16);
    canvas.SetView(&view);
    auto clear = [&] {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                canvas.RowPixels(y)[x] = 0x80C8C8C8u;
    };
    // Half transparent: alpha 128 blends, the canvas alpha stays.
    clear();
    layer.Transparency.SetInt(50);
    layer.Draw(&canvas);
    EXPECT_EQ(canvas.RowPixels(1)[0], 0x80646496u);
    // The transparent colour (red lowest) skips its pixels only.
    clear();
    layer.Transparency.SetInt(0);
    layer.UseTranColor.SetInt(1);
    layer.TranColor.SetInt(101 << 16);
    layer.Draw(&canvas);
    EXPECT_EQ(canvas.RowPixels(2)[0], 0xFF000064u);
    EXPECT_EQ(canvas.RowPixels(2)[1], 0x80C8C8C8u);
    EXPECT_EQ(canvas.RowPixels(2)[2], 0xFF000066u);
}

TEST(RasterDraw, DegenerateInputDrawsNothing)
{
    MemRaster layer(4, 4, 1, RasterTypeByte, [](int, int, int) { return 1.0; });
    layer.ColorMode.SetInt(1);
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            canvas.RowPixels(y)[x] = 0u;
    // No view lent, then a view and a world with NaN, then A E - B D = 0.
    EXPECT_EQ(layer.Draw(&canvas), 1);
    const ViewTransform view = FlatView(1, 16);
    canvas.SetView(&view);
    layer.SetWorld(NAN, 0, 0, 0, -1, 16);
    layer.Draw(&canvas);
    layer.SetWorld(1, 1, 0, 1, 1, 16);
    layer.Draw(&canvas);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(canvas.RowPixels(y)[x], 0u);
    // Every block failing leaves the canvas as it was.
    layer.SetWorld(1, 0, 0, 0, -1, 16);
    layer.failLoads = true;
    layer.Draw(&canvas);
    EXPECT_EQ(canvas.RowPixels(0)[0], 0u);
    Canvas empty;
    EXPECT_EQ(layer.Draw(&empty), 1);
}

TEST(RasterInfo, MetadataCommonText)
{
    MemRaster layer(30, 20, 2, RasterTypeInt16, [](int, int, int) { return 0.0; });
    layer.Name.SetText("dem");
    layer.SetWorld(2.5, 0, 100, 0, -2.5, 500);
    layer.CopyWorldToProperties();
    ASSERT_TRUE(layer.BuildMetadata());
    const std::string text = layer.metadataText.GetText();
    const std::string want = std::string("LAYER NAME:\n\tdem\nLAYER TYPE:\n\t") + GetLayerTypeInfo(TypeRasterBil)->description
        + "\nDATA TYPE:\n\t16bit - Signed Integer\nNUMBER OF BANDS:\n\t2\nLAYER DIMENSIONS:\n\tX: 30  Y: 20\n"
          "CELL SIZE:\n\tX: 2.5  Y: -2.5\nORIGIN:\n\tX: "
        + "101.25  Y: 498.75\nNO DATA VALUE:\n\t-9999\n";
    EXPECT_EQ(text, want);
}

namespace {

Geometry Area(std::initializer_list<std::initializer_list<Point>> rings)
{
    Geometry g;
    g.Init(GeometryArea);
    for (const auto& ring : rings) {
        GeometryPart part;
        for (const Point& p : ring)
            part.Add(p);
        g.parts.Add(part);
    }
    return g;
}

std::string Mask(const Geometry& g, Point a, Point b, int n)
{
    std::vector<uint8_t> mask(static_cast<size_t>(n), 9);
    if (!ScanLineMask(g, a, b, n, mask.data()))
        return "none";
    std::string s;
    for (uint8_t m : mask)
        s += char('0' + m);
    return s;
}

} // namespace

TEST(RasterInfo, ScanLineMaskCases)
{
    const Geometry square = Area({{{1, 0}, {1, 4}, {3, 4}, {3, 0}}});
    // Samples of the line y = 2 from x = 0 to 5 centred at 0.5 .. 4.5.
    EXPECT_EQ(Mask(square, {0, 2}, {5, 2}, 5), "01100");
    EXPECT_EQ(Mask(square, {0, 9}, {5, 9}, 5), "none");
    // A diamond cut through its side vertices keeps its inside.
    const Geometry diamond = Area({{{2, 0}, {4, 2}, {2, 4}, {0, 2}}});
    EXPECT_EQ(Mask(diamond, {0, 2}, {4, 2}, 4), "1111");
    // A notch whose vertex lies on the line: inside on both sides.
    const Geometry notch = Area({{{0, 0}, {6, 0}, {6, 4}, {3, 2}, {0, 4}}});
    EXPECT_EQ(Mask(notch, {0, 2}, {6, 2}, 6), "111111");
    EXPECT_EQ(Mask(notch, {0, 3}, {6, 3}, 6), "110011");
    // A hole in a ring and a bow tie by the even-odd rule.
    const Geometry holed = Area({{{0, 0}, {0, 4}, {6, 4}, {6, 0}}, {{2, 1}, {2, 3}, {4, 3}, {4, 1}}});
    EXPECT_EQ(Mask(holed, {0, 2}, {6, 2}, 6), "110011");
    const Geometry bowTie = Area({{{0, 0}, {4, 4}, {4, 0}, {0, 4}}});
    EXPECT_EQ(Mask(bowTie, {0, 1}, {4, 1}, 4), "1001");
    // Degenerate and hostile input.
    EXPECT_EQ(Mask(square, {1, 2}, {1, 2}, 5), "none");
    EXPECT_EQ(Mask(Area({{{NAN, 0}, {1, 4}, {3, 4}}}), {0, 2}, {5, 2}, 5), "none");
    EXPECT_EQ(Mask(Area({{}}), {0, 2}, {5, 2}, 5), "none");
}

TEST(RasterInfo, AreaStatistics)
{
    // 10 x 10, value x + 10 y, pixel (x, y) covering map [x, x+1] x [10-y-1, 10-y].
    MemRaster layer(10, 10, 1, RasterTypeInt16, [](int, int x, int y) { return double(x + 10 * y); });
    layer.ColorMode.SetInt(1);
    layer.SetWorld(1, 0, 0, 0, -1, 10);
    layer.SetRange(0, 0, 99);
    Array<ChannelInfo> info;
    // Rows 1..2 (map y 7..9), columns 2..4.
    Geometry box = Area({{{2, 7}, {2, 9}, {5, 9}, {5, 7}}});
    ASSERT_TRUE(layer.CalcAreaStatistics(&box, &info));
    ASSERT_EQ(info.GetCount(), 1);
    EXPECT_EQ(std::string(info[0].name.GetText()), "Pseudo");
    EXPECT_EQ(info[0].count, 6);
    EXPECT_DOUBLE_EQ(info[0].statMin, 12);
    EXPECT_DOUBLE_EQ(info[0].statMax, 24);
    EXPECT_DOUBLE_EQ(info[0].sum, 12 + 13 + 14 + 22 + 23 + 24);
    int binned = 0;
    for (int k = 0; k < info[0].binCount; ++k)
        binned += info[0].bins[k];
    EXPECT_EQ(binned, 6);

    // An area far larger than the raster counts each pixel once.
    Geometry huge = Area({{{-1e9, -1e9}, {-1e9, 1e9}, {1e9, 1e9}, {1e9, -1e9}}});
    ASSERT_TRUE(layer.CalcAreaStatistics(&huge, &info));
    EXPECT_EQ(info[0].count, 100);
    EXPECT_DOUBLE_EQ(info[0].sum, 4950);
    // Beside the raster, NaN, not an area.
    Geometry beside = Area({{{20, 20}, {20, 30}, {30, 30}}});
    ASSERT_TRUE(layer.CalcAreaStatistics(&beside, &info));
    EXPECT_EQ(info[0].count, 0);
    Geometry bad = Area({{{NAN, 0}, {2, 9}, {5, 9}}});
    EXPECT_TRUE(layer.CalcAreaStatistics(&bad, &info));
    Geometry line;
    line.Init(GeometryLine);
    EXPECT_FALSE(layer.CalcAreaStatistics(&line, &info));

    struct Case {
        int mode;
        int entries;
        const char* name;
    };
    const Case cases[] = {{2, 3, "Blue"}, {7, 1, "Index"}, {9, 1, "Elevation"}, {10, 1, "Aspect"}, {11, 1, "Slope"}};
    for (const Case& c : cases) {
        MemRaster multi(6, 6, 3, RasterTypeByte, [](int band, int x, int) { return double(band + x); });
        multi.ColorMode.SetInt(c.mode);
        multi.SetWorld(1, 0, 0, 0, -1, 6);
        ASSERT_TRUE(multi.CalcAreaStatistics(&box, &info));
        EXPECT_EQ(info.GetCount(), c.entries);
        EXPECT_EQ(std::string(info[0].name.GetText()), c.name);
        EXPECT_EQ(info[0].paletteId, multi.PseudoPalette.GetInt());
    }
}

// 8-bit samples are counted by value a run at a time; the statistics must be
// those of the same samples stored as 16-bit, taken one pixel at a time.
TEST(RasterInfo, AreaStatisticsOfBytesMatchOnePixelAtATime)
{
    auto value = [](int band, int x, int y) { return double((x * 7 + y * 13 + band * 50) % 256); };
    const Geometry shapes[] = {
        Area({{{0.3, 0.2}, {39.7, 0.2}, {0.3, 29.9}}}),
        Area({{{2, 2}, {2, 28}, {38, 28}, {38, 2}}, {{10.5, 8}, {10.5, 20}, {20.5, 20}, {20.5, 8}}}),
        // Rings sharing an edge through pixel centres: those pixels count once.
        Area({{{2, 2}, {2, 28}, {10.5, 28}, {10.5, 2}}, {{10.5, 2}, {10.5, 28}, {20.5, 28}, {20.5, 2}}}),
        Area({{{0, 0}, {20.5, 15}, {41, 0}, {41, 30}, {20.5, 15}, {0, 30}}}),
    };
    for (int mode = 1; mode <= 3; ++mode) {
        for (const Geometry& shape : shapes) {
            Geometry area = shape;
            const bool shared = &shape == &shapes[2];
            MemRaster bytes(40, 30, 4, RasterTypeByte, value);
            MemRaster wide(40, 30, 4, RasterTypeInt16, value);
            Array<ChannelInfo> got, want;
            for (MemRaster* layer : {&bytes, &wide}) {
                // Small blocks, so runs cross block edges.
                layer->SetBlockSize(3, 2);
                layer->ColorMode.SetInt(mode);
                layer->SetWorld(1, 0, 0, 0, -1, 30);
                for (int slot = 0; slot < 3; ++slot)
                    layer->SetRange(slot, 0, 255);
                ASSERT_TRUE(layer->CalcAreaStatistics(&area, layer == &bytes ? &got : &want));
            }
            ASSERT_EQ(got.GetCount(), want.GetCount());
            for (int j = 0; j < got.GetCount(); ++j) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " entry " << j);
                EXPECT_GT(got[j].count, 0);
                // Columns 2..20 of rows 2..27.
                EXPECT_TRUE(!shared || got[j].count == 19 * 26) << got[j].count;
                EXPECT_EQ(got[j].count, want[j].count);
                EXPECT_EQ(got[j].statMin, want[j].statMin);
                EXPECT_EQ(got[j].statMax, want[j].statMax);
                EXPECT_EQ(got[j].sum, want[j].sum);
                EXPECT_EQ(got[j].sumSquares, want[j].sumSquares);
                ASSERT_EQ(got[j].binCount, want[j].binCount);
                for (int k = 0; k < got[j].binCount; ++k)
                    EXPECT_EQ(got[j].bins[k], want[j].bins[k]);
            }
        }
    }
    // Blocks that cannot be read count nothing.
    MemRaster failing(40, 30, 1, RasterTypeByte, value);
    failing.ColorMode.SetInt(1);
    failing.SetWorld(1, 0, 0, 0, -1, 30);
    failing.failLoads = true;
    Geometry area = shapes[0];
    Array<ChannelInfo> info;
    ASSERT_TRUE(failing.CalcAreaStatistics(&area, &info));
    EXPECT_EQ(info[0].count, 0);
}

TEST(RasterInfo, LegendClassesAndRoom)
{
    MemRaster layer(4, 4, 1, RasterTypeByte, [](int, int, int) { return 0.0; });
    layer.Name.SetText("dem");
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(200, 100));
    // The build puts the shipped fonts beside the test program.
    SetAppFolder(GetDefaultAppFolder().GetText());
    ASSERT_TRUE(canvas.SetFont(0));
    canvas.FillRect(0, 0, 200, 100, 0xFFFFFFFFu);
    const int size = 12 * 256;
    int y = 512;
    // Without classes nothing is drawn.
    EXPECT_EQ(layer.DrawLegend(&canvas, 512, &y, 100 * 256, size, 190 * 256), 0);
    EXPECT_EQ(y, 512);

    auto* low = new LayerClass();
    low->Label.SetText("Low");
    low->Fill.SetInt(3001);
    low->FillColor.SetInt(static_cast<int>(0xFF0000FFu)); // red, lowest byte
    low->LineColor.SetInt(static_cast<int>(0xFF0000FFu));
    low->LineSize.SetReal(5);
    layer.classes.Add(low);
    auto* empty = new LayerClass();
    empty->Label.SetText("");
    layer.classes.Add(empty);
    EXPECT_EQ(layer.DrawLegend(&canvas, 512, &y, 100 * 256, size, 190 * 256), 1);
    // Half a line, the name, then one label line; the empty label adds none.
    EXPECT_EQ(y, 512 + size / 2 + size + size);
    const uint32_t swatch = canvas.RowPixels(24)[11];
    // Red at alpha 254 (255 scaled by the opacity 255) over white.
    EXPECT_EQ((swatch >> 16) & 0xFF, 0xFFu);
    EXPECT_LE(swatch & 0xFF, 2u);
    EXPECT_LE((swatch >> 8) & 0xFF, 2u);
    // No room for a first line.
    int full = 95 * 256;
    EXPECT_EQ(layer.DrawLegend(&canvas, 512, &full, 100 * 256, size, 190 * 256), 0);
    EXPECT_EQ(full, 95 * 256);
    // A huge label wraps without harm and stops at the limit.
    low->Label.SetText(std::string(100000, 'w').c_str());
    y = 512;
    EXPECT_EQ(layer.DrawLegend(&canvas, 512, &y, 100 * 256, size, 190 * 256), 1);
}

TEST(RasterDraw, BilFixtureAtOneToOne)
{
    // rgb.bil: 37 x 23, band b of pixel (x, y) holds (3 x + 5 y + 70 b) mod 256,
    // 30 m pixels with the outer corner at 500000, 6201000.
    RasterBil layer;
    layer.Source.SetText((std::string(RAVOLIN_TEST_DATA) + "/raster/raw/rgb.bil").c_str());
    ASSERT_TRUE(layer.Open());
    ASSERT_EQ(layer.ColorMode.GetInt(), 2);
    layer.StretchMode.SetInt(1);
    layer.ComputeStretch();
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(40, 30));
    canvas.FillRect(0, 0, 40, 30, 0xFF123456u);
    ViewTransform view;
    view.mapCentreX = 500000;
    view.mapCentreY = 6201000;
    view.mapToScreen[0] = view.mapToScreen[3] = 256.0 / 30;
    view.screenToMap[0] = view.screenToMap[3] = 30.0 / 256;
    canvas.SetView(&view);
    layer.Draw(&canvas);
    int wrong = 0;
    for (int sy = 0; sy < 30; ++sy) {
        for (int sx = 0; sx < 40; ++sx) {
            uint32_t want = 0xFF123456u;
            if (sx < 37 && sy < 23) {
                const uint32_t b = uint32_t(3 * sx + 5 * sy) % 256;
                const uint32_t g = (b + 70) % 256;
                const uint32_t r = (b + 140) % 256;
                want = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
            wrong += canvas.RowPixels(sy)[sx] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(RasterInfo, InfoTextsByMode)
{
    struct Case {
        int bands, dataType, mode;
        const char* text;
    };
    // Pixel (2, 1): band b holds 10 b + 2 + 10 = 10 b + 12 (plus 0.5 for floats).
    const Case cases[] = {
        {1, RasterTypeInt16, 1, "Value: 12"},
        {1, RasterTypeFloat32, 1, "Value: 12.5"},
        {3, RasterTypeByte, 2, "R: 32 G: 22 B: 12"},
        {4, RasterTypeByte, 3, "R: 32 G: 22 B: 12 A: 42"},
        {2, RasterTypeInt16, 5, "Value: -10"},
    };
    for (const Case& c : cases) {
        const double extra = c.dataType == RasterTypeFloat32 ? 0.5 : 0;
        MemRaster layer(4, 3, c.bands, c.dataType, [&](int b, int x, int y) { return 10.0 * b + x + 10 * y + extra; });
        layer.ColorMode.SetInt(c.mode);
        layer.SetWorld(1, 0, 0, 0, -1, 3);
        Geometry point;
        point.Init(GeometryPoint);
        point.AddPoint({2.5, 1.5, 0});
        Array<InfoHit> hits;
        ASSERT_TRUE(layer.GetInfo(&point, &hits, 1000, 10, false)) << c.text;
        ASSERT_EQ(hits.GetCount(), 1);
        EXPECT_EQ(std::string(hits[0].text.GetText()), c.text);
        EXPECT_EQ(hits[0].layer, &layer);
        EXPECT_EQ(hits[0].record, 2);
        EXPECT_EQ(hits[0].marker, 1);
        // The bound's right edge is inside the bound but its pixel is not.
        Geometry edge;
        edge.Init(GeometryPoint);
        edge.AddPoint({4, 1.5, 0});
        EXPECT_FALSE(layer.GetInfo(&edge, &hits, 1000, 10, false));
        Geometry outside;
        outside.Init(GeometryPoint);
        outside.AddPoint({5, 1.5, 0});
        EXPECT_FALSE(layer.GetInfo(&outside, &hits, 1000, 10, false));
        EXPECT_EQ(hits.GetCount(), 1);
    }
}
