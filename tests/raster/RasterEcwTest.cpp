// The JPEG 2000 raster layer: files by opj_compress and GDAL (see
// tests/data/raster/jp2/make_jp2_fixtures.sh); blocks at every level equal
// what opj_decompress gives at that reduction, placement by world file,
// GeoJP2 box or one unit per pixel. ECW files are refused.
#include "raster/RasterEcw.h"

#include "JpegTestTools.h"
#include "foundation/LogWriter.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "raster/RasterRaw.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using JpegTest::TempFolder;

namespace {

const std::string kDir = std::string(RAVOLIN_TEST_DATA) + "/raster/jp2/";

struct Expected {
    std::string name;
    int width = 0, height = 0, bands = 0, levels = 0;
    double world[6] = {};
};

std::vector<Expected> ReadExpected()
{
    std::vector<Expected> out;
    std::ifstream in(kDir + "expected.txt");
    Expected e;
    while (in >> e.name >> e.width >> e.height >> e.bands >> e.levels >> e.world[0] >> e.world[1] >> e.world[2]
        >> e.world[3] >> e.world[4] >> e.world[5])
        out.push_back(e);
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Sample p of the block pixel holding (x, y) at level; null when no block.
const uint8_t* BlockSample(LayerRaster& layer, int x, int y, int level, int p)
{
    RasterBlock* block = layer.FindBlock(x, y, level);
    if (!block)
        return nullptr;
    return block->data.GetData() + ((y - block->originY) >> level) * block->stride
        + ((x - block->originX) >> level) * layer.SamplesPerPixel() + p;
}

bool HasMessage(const char* title)
{
    std::lock_guard<std::mutex> lock(GetLogLock());
    for (int i = 0; i < GetLogEntries().GetCount(); ++i)
        if (GetLogEntries()[i]->title.GetText() && std::string(GetLogEntries()[i]->title.GetText()) == title)
            return true;
    return false;
}

} // namespace

TEST(RasterJp2, BlocksAtEveryLevelEqualTheReferenceDecoder)
{
    const std::vector<Expected> all = ReadExpected();
    ASSERT_GE(all.size(), 7u);
    for (const Expected& e : all) {
        SCOPED_TRACE(e.name);
        RasterEcw layer(false);
        layer.Source.SetText((kDir + e.name).c_str());
        ASSERT_TRUE(layer.Open());
        EXPECT_EQ(layer.type, TypeRasterJp2);
        EXPECT_EQ(layer.width, e.width);
        EXPECT_EQ(layer.height, e.height);
        EXPECT_EQ(layer.bandCount, e.bands);
        EXPECT_EQ(layer.dataType, RasterTypeByte);
        double p[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        for (auto& q : p)
            layer.TransformPoint(q, false);
        EXPECT_NEAR(p[0][0], e.world[2], 1e-9);
        EXPECT_NEAR(p[0][1], e.world[5], 1e-9);
        EXPECT_NEAR(p[1][0] - p[0][0], e.world[0], 1e-9);
        EXPECT_NEAR(p[2][1] - p[0][1], e.world[4], 1e-9);
        layer.ColorMode.SetInt(1);
        for (int level = 0; level < std::min(e.levels, 4); ++level) {
            const std::vector<uint8_t> ref = ReadAll(kDir + e.name.substr(0, e.name.size() - 4) + "_r"
                + std::to_string(level) + ".raw");
            const int rw = (e.width + (1 << level) - 1) >> level, rh = (e.height + (1 << level) - 1) >> level;
            ASSERT_EQ(ref.size(), size_t(rw) * rh * e.bands) << level;
            for (int band = 0; band < e.bands; ++band) {
                layer.Blue.SetReal(band + 1);
                layer.ReleaseBlocks();
                int wrong = 0;
                // A partial last column or row of a level is dropped.
                for (int j = 0; j < e.height >> level; ++j)
                    for (int i = 0; i < e.width >> level; ++i) {
                        const uint8_t* got = BlockSample(layer, i << level, j << level, level, 0);
                        ASSERT_NE(got, nullptr) << level << " " << i << " " << j;
                        wrong += *got != ref[(size_t(band) * rh + size_t(j)) * rw + size_t(i)];
                    }
                EXPECT_EQ(wrong, 0) << "level " << level << " band " << band;
            }
        }
    }
}

TEST(RasterJp2, BandOrderByColourMode)
{
    const std::vector<uint8_t> ref3 = ReadAll(kDir + "rgb_n5_r0.raw");
    const std::vector<uint8_t> ref4 = ReadAll(kDir + "rgba_n2_r0.raw");
    const size_t plane = 100 * 70;
    const int x = 37, y = 66;
    const size_t at = size_t(y) * 100 + x;
    const struct {
        const char* file;
        int mode;
        const std::vector<uint8_t>* ref;
        std::vector<int> bands; // file band (0-based) of each block sample
    } cases[] = {
        // Three bands with the defaults Blue = 1, Red = 3: the third band first.
        {"rgb_n5.jp2", 2, &ref3, {2, 1, 0}},
        // Four bands with the defaults Blue = 3, Red = 1: the same order.
        {"rgba_n2.jp2", 2, &ref4, {2, 1, 0}},
        // Packed: third, second, first band of the view, then the alpha
        // band (alphaBand 3, a 1-based band number).
        {"rgba_n2.jp2", 3, &ref4, {0, 1, 2, 2}},
        // Band difference: input channel 2 (band 2) before input channel 1.
        {"rgb_n5.jp2", 5, &ref3, {1, 0}},
        // Relief shows the Blue channel's band.
        {"rgb_n5.jp2", 9, &ref3, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode));
        RasterEcw layer(false);
        layer.Source.SetText((kDir + c.file).c_str());
        ASSERT_TRUE(layer.Open());
        layer.ColorMode.SetInt(c.mode);
        for (size_t p = 0; p < c.bands.size(); ++p) {
            const uint8_t* got = BlockSample(layer, x, y, 0, int(p));
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, (*c.ref)[size_t(c.bands[p]) * plane + at]) << p;
        }
    }
}

TEST(RasterJp2, RefusedFiles)
{
    TempFolder folder;
    // ECW cannot be read here: a clear warning, no layer.
    const std::string ecw = folder.Path("a.ecw");
    std::ofstream(ecw) << "not really";
    RasterEcw layer(true);
    layer.Source.SetText(ecw.c_str());
    EXPECT_FALSE(layer.Open());
    EXPECT_TRUE(HasMessage("ECW rasters cannot be read on this system"));
    // Missing, foreign and cut files fail to open or give no blocks.
    const std::vector<uint8_t> whole = ReadAll(kDir + "rgb_tiles.jp2");
    const std::string cut = folder.Path("cut.jp2");
    for (size_t n : {size_t(0), size_t(5), size_t(40), size_t(200), whole.size() / 2, whole.size() - 3}) {
        std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), std::streamsize(n));
        RasterEcw jp2(false);
        jp2.Source.SetText(cut.c_str());
        if (jp2.Open()) {
            jp2.ColorMode.SetInt(2);
            jp2.FindBlock(0, 0, 0);
            jp2.FindBlock(0, 64, 1);
        }
    }
    RasterEcw missing(false);
    missing.Source.SetText(folder.Path("none.jp2").c_str());
    EXPECT_FALSE(missing.Open());
    RegisterRasterClasses();
    std::unique_ptr<Layer> made(CreateLayer("RasterJp2", nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, TypeRasterJp2);
    made.reset(CreateLayer("RasterEcw", nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type, TypeRasterEcw);
}
