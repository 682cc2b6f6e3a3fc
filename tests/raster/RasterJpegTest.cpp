// The JPEG raster layer: the decoder behind the block cache, placement and
// the factory keyword.
#include "raster/RasterJpeg.h"

#include "JpegTestTools.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"
#include "raster/RasterRaw.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using JpegTest::TempFolder;

namespace {

// The samples of pixel (x, y) at level as the decoder alone gives them for
// the layer's block of that pixel.
std::vector<int> DirectSamples(const std::string& path, const RasterJpeg& layer, int x, int y, int level, int mode)
{
    JpegDecoder decoder;
    EXPECT_TRUE(decoder.Open(path.c_str()));
    const int shiftX = layer.blockShiftX + level, shiftY = layer.blockShiftY + level;
    JpegBlockRequest q;
    q.level = level;
    q.originX = x >> shiftX << shiftX;
    q.originY = y >> shiftY << shiftY;
    q.endX = std::min(layer.width, q.originX + (layer.blockWidth << level));
    q.endY = std::min(layer.height, q.originY + (layer.blockHeight << level));
    const int spp = JpegSamplesPerPixel(mode);
    std::vector<uint8_t> data(size_t(layer.blockWidth) * layer.blockHeight * spp);
    q.data = data.data();
    q.dataSize = data.size();
    q.stride = layer.blockWidth * spp;
    q.colorMode = mode;
    q.blue = 1;
    q.green = 2;
    q.red = 3;
    q.input1 = 1;
    q.input2 = 2;
    EXPECT_TRUE(decoder.LoadBlock(q));
    std::vector<int> out;
    const size_t at = size_t((y - q.originY) >> level) * q.stride + size_t((x - q.originX) >> level) * spp;
    for (int k = 0; k < spp; ++k)
        out.push_back(data[at + k]);
    return out;
}

} // namespace

TEST(RasterJpeg, BlocksComeFromTheDecoderAtEveryLevel)
{
    TempFolder folder;
    for (const char* name : {"rgb420.jpg", "rgb444_restart.jpg", "gray.jpg", "long420.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Copy(name);
        RasterJpeg layer;
        layer.Source.SetText(path.c_str());
        ASSERT_TRUE(layer.Open());
        const bool grey = layer.bandCount == 1;
        EXPECT_EQ(layer.ColorMode.GetInt(), grey ? 1 : 2);
        EXPECT_EQ(layer.bitsPerSample, 8);
        EXPECT_EQ(layer.dataType, RasterTypeByte);
        const int mode = layer.ColorMode.GetInt();
        for (int level = 0; level <= 3; ++level) {
            for (int y : {0, 7, layer.height - 1}) {
                for (int x : {0, 13, layer.width / 2, layer.width - 1}) {
                    SCOPED_TRACE(testing::Message() << level << " " << x << " " << y);
                    int32_t got[4] = {};
                    ASSERT_TRUE(layer.GetPixelValues(x, y, got, level, mode));
                    const std::vector<int> want = DirectSamples(path, layer, x, y, level, mode);
                    for (size_t k = 0; k < want.size(); ++k)
                        EXPECT_EQ(got[k], want[k]) << k;
                }
            }
        }
        // Two-sample modes take the input channels; a grey file repeats its band.
        layer.ColorMode.SetInt(5);
        layer.InputChannel1.SetReal(grey ? 1 : 3);
        layer.InputChannel2.SetReal(1);
        layer.ReleaseBlocks(); // as the display does after a change of mode
        float diff = 0;
        ASSERT_TRUE(layer.GetPixelValues(5, 5, &diff, 0, 5));
        const std::vector<int> rgb = DirectSamples(path, layer, 5, 5, 0, grey ? 1 : 2);
        EXPECT_EQ(diff, grey ? 0.0f : float(rgb[2] - rgb[0]));
    }
}

TEST(RasterJpeg, PlacementByWorldFileOrOneUnitPerPixel)
{
    TempFolder folder;
    const std::string path = folder.Copy("rgb422.jpg");
    RasterJpeg plain;
    plain.Source.SetText(path.c_str());
    ASSERT_TRUE(plain.Open());
    EXPECT_EQ(plain.bound[0], 0);
    EXPECT_EQ(plain.bound[1], 0);
    EXPECT_EQ(plain.bound[2], plain.width);
    EXPECT_EQ(plain.bound[3], plain.height);

    JpegTest::WriteFile(folder.Path("rgb422.jgw"), "0.5\n0\n0\n-0.5\n1000.25\n1999.75\n");
    RasterJpeg placed;
    placed.Source.SetText(path.c_str());
    ASSERT_TRUE(placed.Open());
    EXPECT_EQ(placed.geoX[2], 1000);
    EXPECT_EQ(placed.geoY[2], 2000);
    EXPECT_EQ(placed.World_C.GetReal(), 1000.25);
    EXPECT_EQ(placed.SaveWorldFile(nullptr, false), true);
    EXPECT_TRUE(std::filesystem::exists(folder.Path("rgb422.jgw")));

    // A second open (as the tile layer does for every tile) takes the new
    // file's size and drops the blocks of the first.
    placed.Source.SetText(folder.Copy("gray.jpg").c_str());
    ASSERT_TRUE(placed.Open());
    EXPECT_EQ(placed.bandCount, 1);
    EXPECT_GT(placed.GetPixelValue(placed.width - 1, placed.height - 1), -1);
}

TEST(RasterJpeg, RefusedFilesAndTheFactory)
{
    TempFolder folder;
    for (const char* name : {"progressive.jpg", "arithmetic.jpg"}) {
        RasterJpeg layer;
        layer.Source.SetText(folder.Copy(name).c_str());
        EXPECT_FALSE(layer.Open()) << name;
        EXPECT_EQ(layer.GetPixelValue(0, 0), 0);
    }
    RasterJpeg missing;
    missing.Source.SetText(folder.Path("none.jpg").c_str());
    EXPECT_FALSE(missing.Open());

    RegisterRasterClasses();
    std::unique_ptr<Layer> layer(CreateLayer("RasterJpg", nullptr));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->type, TypeRasterJpg);
    EXPECT_EQ(layer->geomType, kLayerGeomRaster);
    EXPECT_NE(dynamic_cast<RasterJpeg*>(layer.get()), nullptr);
    for (const char* keyword : {"RasterBil", "RasterLan", "RasterErs", "RasterENVI", "RasterJpg"})
        UnregisterLayerClass(keyword);
}
