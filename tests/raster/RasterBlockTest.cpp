// The shared block cache and the raw band-interleaved-by-line reader.
#include "raster/LayerRaster.h"

#include "../layers/LayerTestSupport.h"
#include "layers/LayerType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A raw file whose geometry the test sets; opening only finishes.
class RawRaster : public LayerRaster {
public:
    RawRaster(int w, int h, int bands, int bits, int sampleType)
    {
        type = TypeRasterBil;
        geomType = kLayerGeomRaster;
        width = w;
        height = h;
        bandCount = bands;
        bitsPerSample = bits;
        dataType = sampleType;
    }
    bool Open() override { return FinishOpen(); }
};

// Band b, line l, column c holds b * 100 + l * 10 + c (values below 256).
std::vector<uint8_t> BilBytes(int w, int h, int bands)
{
    std::vector<uint8_t> bytes;
    for (int l = 0; l < h; ++l)
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < w; ++c)
                bytes.push_back(static_cast<uint8_t>(b * 100 + l * 10 + c));
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class RasterBlockTest : public LayerFolderTest {};

} // namespace

TEST(RasterBlockCache, AddressingAndStride)
{
    RawRaster layer(10000, 1000, 3, 16, RasterTypeUInt16);
    ASSERT_TRUE(layer.Open());
    EXPECT_EQ(layer.AddBlock(-1, 0, 0), nullptr);
    EXPECT_EQ(layer.AddBlock(10000, 0, 0), nullptr);
    RasterBlock* block = layer.AddBlock(5000, 300, 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->column, 1);
    EXPECT_EQ(block->row, 1);
    EXPECT_EQ(block->originX, 4096);
    EXPECT_EQ(block->originY, 256);
    EXPECT_EQ(block->endX, 8192);
    EXPECT_EQ(block->endY, 512);
    EXPECT_EQ(block->stride, 6144);
    EXPECT_EQ(block->capacity, 6144 * 64);
    layer.ColorMode.SetInt(1);
    RasterBlock* narrow = layer.AddBlock(0, 0, 0);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->stride, 2048);
    EXPECT_EQ(narrow->data.GetCount(), 2048 * 64);
}

TEST(RasterBlockCache, LeastRecentlyUsedSlotIsTaken)
{
    RawRaster layer(300, 1, 1, 8, RasterTypeByte);
    layer.SetBlockSize(0, 0);
    ASSERT_TRUE(layer.Open());
    RasterBlockCache& cache = RasterBlockCache::Get();
    for (RasterBlock& slot : cache.slots)
        slot.lastUse = 0;
    cache.useCounter += 100;
    for (int x = 0; x < RasterBlockCache::kSlots; ++x) {
        RasterBlock* block = layer.AddBlock(x, 0, 0);
        ASSERT_NE(block, nullptr);
        block->lastUse = ++cache.useCounter;
    }
    cache.slots[17].lastUse = 1;
    cache.slots[3].lastUse = 1;
    EXPECT_EQ(layer.AddBlock(299, 0, 0), &cache.slots[3]);
    layer.ReleaseBlocks();
    for (const RasterBlock& slot : cache.slots)
        EXPECT_EQ(slot.owner, nullptr);
}

TEST_F(RasterBlockTest, RawReaderAtEveryMode)
{
    WriteBytes(Path("a.bil"), BilBytes(9, 7, 3));
    RawRaster layer(9, 7, 3, 8, RasterTypeByte);
    layer.Source.SetText(Path("a.bil").c_str());
    ASSERT_TRUE(layer.Open());
    ASSERT_EQ(layer.ColorMode.GetInt(), 2);

    int32_t rgb[4] = {0, 0, 0, 0};
    ASSERT_TRUE(layer.GetPixelValues(4, 5, rgb, 0, 2));
    EXPECT_EQ(rgb[0], 54);
    EXPECT_EQ(rgb[1], 154);
    EXPECT_EQ(rgb[2], 254);
    EXPECT_EQ(layer.GetPixelValue(4, 5), 54);
    EXPECT_EQ(layer.GetPixelValue(9, 0), 0);

    // Level 1 keeps every second pixel of every second line.
    ASSERT_TRUE(layer.GetPixelValues(7, 3, rgb, 1, 2));
    EXPECT_EQ(rgb[0], 26);
    EXPECT_EQ(rgb[2], 226);
    ASSERT_TRUE(layer.GetPixelValues(8, 6, rgb, 2, 2));
    EXPECT_EQ(rgb[1], 148);

    // A three-band file in RGBA repeats red as the fourth sample.
    layer.ColorMode.SetInt(3);
    ASSERT_TRUE(layer.Reopen());
    ASSERT_TRUE(layer.GetPixelValues(1, 1, rgb, 0, 3));
    EXPECT_EQ(rgb[3], 211);

    layer.ColorMode.SetInt(6);
    layer.InputChannel1.SetReal(2);
    layer.InputChannel2.SetReal(1);
    ASSERT_TRUE(layer.Reopen());
    float ratio = -1;
    ASSERT_TRUE(layer.GetPixelValues(0, 0, &ratio, 0, 6));
    EXPECT_FLOAT_EQ(ratio, 0); // band 1 at (0, 0) is 0
    ASSERT_TRUE(layer.GetPixelValues(1, 0, &ratio, 0, 6));
    EXPECT_FLOAT_EQ(ratio, 101.0f);

    layer.ColorMode.SetInt(11);
    ASSERT_TRUE(layer.Reopen());
    float slope = -1;
    ASSERT_TRUE(layer.GetPixelValues(4, 3, &slope, 0, 11));
    // Rises 1 per column and 10 per line (downwards) in one-unit pixels.
    EXPECT_NEAR(slope, 100 * std::sqrt(1.0 + 100.0), 1e-2);
}

TEST_F(RasterBlockTest, FlatSurfaceAspectAndBigEndianSamples)
{
    std::vector<uint8_t> flat(16 * 4, 7);
    WriteBytes(Path("flat.bil"), flat);
    RawRaster layer(16, 4, 1, 8, RasterTypeByte);
    layer.Source.SetText(Path("flat.bil").c_str());
    ASSERT_TRUE(layer.Open());
    layer.ColorMode.SetInt(10);
    float aspect = 0;
    ASSERT_TRUE(layer.GetPixelValues(5, 2, &aspect, 0, 10));
    EXPECT_FLOAT_EQ(aspect, 270);

    std::vector<uint8_t> be = {0x01, 0x02, 0xFF, 0xFE, 0x00, 0x10};
    WriteBytes(Path("be.bil"), be);
    RawRaster wide(3, 1, 1, 16, RasterTypeInt16);
    wide.Source.SetText(Path("be.bil").c_str());
    wide.bigEndian = true;
    ASSERT_TRUE(wide.Open());
    EXPECT_EQ(wide.GetPixelValue(0, 0), 0x0102);
    EXPECT_EQ(wide.GetPixelValue(1, 0), -2);
    EXPECT_EQ(wide.GetPixelValue(2, 0), 16);
}

TEST_F(RasterBlockTest, TruncatedFileFailsEveryTime)
{
    std::vector<uint8_t> bytes = BilBytes(8, 200, 1);
    bytes.resize(8 * 100);
    WriteBytes(Path("short.bil"), bytes);
    RawRaster layer(8, 200, 1, 8, RasterTypeByte);
    layer.Source.SetText(Path("short.bil").c_str());
    ASSERT_TRUE(layer.Open());
    EXPECT_EQ(layer.GetPixelValue(3, 1), 13);
    int32_t v = -5;
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(layer.GetPixelValue(3, 150), 0);
        EXPECT_FALSE(layer.GetPixelValues(3, 150, &v, 0, 1));
        EXPECT_EQ(v, -5);
    }
    for (const RasterBlock& slot : RasterBlockCache::Get().slots) {
        if (slot.owner == &layer) {
            EXPECT_EQ(slot.row, 0);
        }
    }
}

// Lines long enough for the bands to be interleaved many pixels a step, with
// a tail, in the stored and in a shuffled band order; then the same file cut
// short in the middle of a line's second band.
TEST_F(RasterBlockTest, ThreeBandLinesInterleavedWhole)
{
    const int w = 53, h = 5, bands = 3;
    std::vector<uint8_t> bytes;
    auto value = [](int b, int l, int c) { return static_cast<uint8_t>(b * 80 + l * 7 + c); };
    for (int l = 0; l < h; ++l)
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < w; ++c)
                bytes.push_back(value(b, l, c));
    WriteBytes(Path("wide.bil"), bytes);
    RawRaster layer(w, h, bands, 8, RasterTypeByte);
    layer.Source.SetText(Path("wide.bil").c_str());
    ASSERT_TRUE(layer.Open());
    ASSERT_EQ(layer.ColorMode.GetInt(), 2);

    const int orders[2][3] = {{1, 2, 3}, {3, 1, 2}}; // blue, green, red
    for (const auto& order : orders) {
        layer.Blue.SetReal(order[0]);
        layer.Green.SetReal(order[1]);
        layer.Red.SetReal(order[2]);
        ASSERT_TRUE(layer.Reopen());
        int mismatches = 0;
        for (int l = 0; l < h; ++l) {
            for (int c = 0; c < w; ++c) {
                int32_t rgb[3] = {-1, -1, -1};
                ASSERT_TRUE(layer.GetPixelValues(c, l, rgb, 0, 2));
                for (int k = 0; k < 3; ++k)
                    mismatches += rgb[k] != value(order[k] - 1, l, c);
            }
        }
        EXPECT_EQ(mismatches, 0) << "bands " << order[0] << order[1] << order[2];
    }

    bytes.resize(size_t(3 * bands * w + w + 20));
    WriteBytes(Path("wide.bil"), bytes);
    ASSERT_TRUE(layer.Reopen());
    layer.ReleaseBlocks();
    int32_t v[3] = {-5, -5, -5};
    EXPECT_FALSE(layer.GetPixelValues(2, 3, v, 0, 2));
    EXPECT_FALSE(layer.GetPixelValues(40, 0, v, 0, 2));
    EXPECT_EQ(v[0], -5);
}
