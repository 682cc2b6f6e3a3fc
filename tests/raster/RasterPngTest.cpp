// The PNG raster layer: the decoded image behind the blocks in every colour
// mode, world files, the size limit and the factory keyword.
#include "raster/RasterPng.h"

#include "JpegTestTools.h"
#include "PngTestTools.h"
#include "foundation/LogWriter.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "raster/RasterRaw.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

using JpegTest::TempFolder;

namespace {

PngTest::Image Gradient(uint32_t w, uint32_t h)
{
    PngTest::Image im;
    im.width = w;
    im.height = h;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            im.samples.insert(im.samples.end(), { uint16_t(x), uint16_t(y), uint16_t((x + y) & 255), uint16_t(200 + (x & 7)) });
    return im;
}

void Save(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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

TEST(RasterPng, BlocksInEveryColourModeAndLevel)
{
    TempFolder folder;
    const std::string path = folder.Path("grad.png");
    Save(path, PngTest::Write(Gradient(300, 70)));
    RasterPng layer;
    layer.Source.SetText(path.c_str());
    ASSERT_TRUE(layer.Open());
    EXPECT_EQ(layer.width, 300);
    EXPECT_EQ(layer.height, 70);
    EXPECT_EQ(layer.bandCount, 4);
    EXPECT_EQ(layer.ColorMode.GetInt(), 3);
    EXPECT_EQ(layer.Red.GetInt(), 1);
    EXPECT_EQ(layer.Blue.GetInt(), 3);
    // Position 0 holds the blue band, 2 red, 3 alpha.
    for (int level = 0; level <= 2; ++level)
        for (auto [x, y] : { std::pair { 0, 0 }, { 299, 69 }, { 130, 17 } }) {
            SCOPED_TRACE(testing::Message() << level << " " << x << " " << y);
            int32_t got[4] = {};
            ASSERT_TRUE(layer.GetPixelValues(x, y, got, level, 3));
            const int sx = x >> level << level, sy = y >> level << level;
            EXPECT_EQ(got[0], (sx + sy) & 255);
            EXPECT_EQ(got[1], sy);
            EXPECT_EQ(got[2], sx & 255);
            EXPECT_EQ(got[3], 200 + (sx & 7));
        }
    // The raw block samples by mode: three of blue, green, red; two of the
    // input channels; one of blue otherwise.
    const struct {
        int mode;
        std::vector<int> want;
    } modes[] = { { 2, { 49, 9, 40 } }, { 4, { 49, 9, 40 } }, { 5, { 40, 9 } }, { 7, { 40, 9 } },
                  { 1, { 49 } }, { 9, { 49 } } };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        layer.ColorMode.SetInt(m.mode);
        layer.InputChannel1.SetReal(1);
        layer.InputChannel2.SetReal(2);
        layer.ReleaseBlocks();
        RasterBlock* block = layer.FindBlock(40, 9, 0);
        ASSERT_NE(block, nullptr);
        const uint8_t* at = block->data.GetData() + size_t(9 - block->originY) * block->stride
            + size_t(40 - block->originX) * m.want.size();
        EXPECT_EQ(std::vector<int>(at, at + m.want.size()), m.want);
    }
}

TEST(RasterPng, WorldFilesPgwBeforePngw)
{
    TempFolder folder;
    const std::string path = folder.Path("w.png");
    Save(path, PngTest::Write(Gradient(10, 10)));
    JpegTest::WriteFile(folder.Path("w.pngw"), "2\n0\n0\n-2\n501\n999\n");
    RasterPng second;
    second.Source.SetText(path.c_str());
    ASSERT_TRUE(second.Open());
    EXPECT_EQ(second.geoX[2], 500);
    JpegTest::WriteFile(folder.Path("w.pgw"), "1\n0\n0\n-1\n100.5\n199.5\n");
    RasterPng first;
    first.Source.SetText(path.c_str());
    ASSERT_TRUE(first.Open());
    EXPECT_EQ(first.geoX[2], 100);
    EXPECT_EQ(first.geoY[2], 200);
}

TEST(RasterPng, RefusalsAndTheSizeLimit)
{
    TempFolder folder;
    RasterPng layer;
    layer.Source.SetText(folder.Path("none.png").c_str());
    EXPECT_FALSE(layer.Open());

    // A broken image: Open fails, the header's size stays, blocks are refused.
    std::vector<uint8_t> bad = PngTest::Write(Gradient(8, 6));
    bad[25] = 6;
    bad[24] = 8;
    bad[23] = 60; // taller than the data
    Save(folder.Path("bad.png"), bad);
    layer.Source.SetText(folder.Path("bad.png").c_str());
    EXPECT_FALSE(layer.Open());
    EXPECT_EQ(layer.height, 60);
    EXPECT_TRUE(layer.GetImage().empty());
    Save(folder.Path("text.png"), { 'n', 'o', 't', ' ', 'p', 'n', 'g', '!', '!' });
    layer.Source.SetText(folder.Path("text.png").c_str());
    EXPECT_FALSE(layer.Open());

    // Exactly the limit decodes: the padding is an ancillary chunk.
    PngTest::Image im = Gradient(4, 4);
    const size_t plain = PngTest::Write(im).size();
    im.extraChunks = { { "zzZz", std::vector<uint8_t>(size_t(RasterPng::kMaxFileSize) - plain - 12, 0) } };
    std::vector<uint8_t> big = PngTest::Write(im);
    ASSERT_EQ(big.size(), size_t(RasterPng::kMaxFileSize));
    Save(folder.Path("limit.png"), big);
    layer.Source.SetText(folder.Path("limit.png").c_str());
    EXPECT_TRUE(layer.Open());
    EXPECT_EQ(layer.GetImage().size(), 4u * 4 * 4);

    // One byte more is refused, and the message follows half a second later.
    big.push_back(0);
    Save(folder.Path("over.png"), big);
    layer.Source.SetText(folder.Path("over.png").c_str());
    EXPECT_FALSE(layer.Open());
    bool shown = false;
    for (int i = 0; i < 100 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = HasMessage("PNG Error");
    }
    EXPECT_TRUE(shown);
}

TEST(RasterPng, TilesRefuseLargeImagesAndHugeHeadersGiveAMessage)
{
    TempFolder folder;
    RasterPng tile;
    tile.maxSide = RasterPng::kMaxTileSide;
    for (uint32_t side : { RasterPng::kMaxTileSide, RasterPng::kMaxTileSide + 1 }) {
        const std::string path = folder.Path("tile" + std::to_string(side) + ".png");
        Save(path, PngTest::Write(Gradient(side, 1)));
        tile.Source.SetText(path.c_str());
        EXPECT_EQ(tile.Open(), side <= RasterPng::kMaxTileSide) << side;
        // The same file as a layer of its own is no tile.
        RasterPng layer;
        layer.Source.SetText(path.c_str());
        EXPECT_TRUE(layer.Open()) << side;
    }

    std::vector<uint8_t> huge = PngTest::Write(Gradient(4, 4));
    huge[18] = huge[22] = 0x75; // 30000 x 30000 (hex 7530)
    huge[19] = huge[23] = 0x30;
    Save(folder.Path("huge.png"), huge);
    RasterPng layer;
    layer.Source.SetText(folder.Path("huge.png").c_str());
    EXPECT_FALSE(layer.Open());
    EXPECT_TRUE(HasMessage("PNG image too large"));
}

TEST(RasterPng, Factory)
{
    RegisterRasterClasses();
    std::unique_ptr<Layer> layer(CreateLayer("RasterPng", nullptr));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->type, TypeRasterPng);
    EXPECT_NE(dynamic_cast<RasterPng*>(layer.get()), nullptr);
}
