// The raster layer model: defaults chosen at opening, stretch tables, world
// values, reopening and the project block.
#include "raster/LayerRaster.h"

#include "../layers/LayerTestSupport.h"
#include "foundation/LogWriter.h"
#include "layers/LayerClass.h"
#include "layers/LayerType.h"
#include "raster/RasterJpeg.h"
#include "raster/RasterPng.h"
#include "raster/RasterTif.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

// A format whose header is whatever the test puts in its fields.
class FakeRaster : public LayerRaster {
public:
    explicit FakeRaster(int bands = 1, int layerType = TypeRasterBil)
    {
        type = layerType;
        geomType = kLayerGeomRaster;
        fileBands = bands;
    }

    bool Open() override
    {
        ++opens;
        width = fileWidth;
        height = 50;
        bandCount = fileBands;
        bitsPerSample = 8;
        dataType = RasterTypeByte;
        if (bound[0] == 0 && bound[1] == 0 && bound[2] == 0 && bound[3] == 0)
            SetWorld(1, 0, -0.5, 0, -1, 0.5);
        return FinishOpen();
    }

    int fileBands = 1;
    int fileWidth = 100;
    int opens = 0;
};

} // namespace

TEST(LayerRaster, DefaultsFollowTheBandCount)
{
    const struct {
        int bands, layerType;
        int mode, blue, green, red, input1, input2;
    } cases[] = {
        {1, TypeRasterBil, 1, 1, 2, 3, 3, 3},
        {2, TypeRasterBil, 1, 1, 2, 3, 1, 2},
        {3, TypeRasterBil, 2, 1, 2, 3, 1, 2},
        {4, TypeRasterBil, 2, 3, 2, 1, 1, 2},
        {3, TypeRasterPng, 3, 3, 2, 1, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bands * 100 + c.layerType);
        FakeRaster layer(c.bands, c.layerType);
        ASSERT_TRUE(layer.Open());
        EXPECT_EQ(layer.ColorMode.GetInt(), c.mode);
        EXPECT_EQ(layer.Blue.GetInt(), c.blue);
        EXPECT_EQ(layer.Green.GetInt(), c.green);
        EXPECT_EQ(layer.Red.GetInt(), c.red);
        EXPECT_EQ(layer.InputChannel1.GetInt(), c.input1);
        EXPECT_EQ(layer.InputChannel2.GetInt(), c.input2);
        EXPECT_EQ(layer.Blue.maximum, c.bands);
        EXPECT_EQ(layer.InputChannel2.maximum, c.bands);
    }
    FakeRaster closed;
    EXPECT_EQ(closed.Blue.maximum, 3);
    EXPECT_EQ(ChainLength(&closed.Source), 31);
}

TEST(LayerRaster, StretchTables)
{
    RasterChannel flat;
    flat.displayMin = flat.displayMax = 100;
    flat.BuildLinearStretch();
    EXPECT_EQ(flat.displayMax, 101);
    EXPECT_EQ(flat.lo, 100);
    EXPECT_EQ(flat.hi, 102);
    EXPECT_EQ(flat.lut[100], 0);
    EXPECT_EQ(flat.lut[101], 255);
    EXPECT_EQ(flat.lut[0], 0);

    RasterChannel half;
    half.displayMin = 0;
    half.displayMax = 127.5;
    half.BuildLinearStretch();
    EXPECT_EQ(half.lut[64], 128);
    EXPECT_EQ(half.lut[200], 255);

    RasterChannel empty;
    empty.BuildEqualizeStretch(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(empty.lut[i], 255) << i;

    // All samples in one bin: up to it the first target bin, above it the
    // top of the target.
    RasterChannel single;
    single.histogram[10] = 500;
    single.BuildEqualizeStretch(0);
    EXPECT_EQ(single.lut[0], 1);
    EXPECT_EQ(single.lut[10], 1);
    EXPECT_EQ(single.lut[11], 255);

    RasterChannel uniform;
    for (int& bin : uniform.histogram)
        bin = 4;
    uniform.BuildEqualizeStretch(0);
    RasterChannel gamma;
    for (int& bin : gamma.histogram)
        bin = 4;
    gamma.BuildEqualizeStretch(115);
    EXPECT_LE(gamma.lut[128], uniform.lut[128] + 20);
    EXPECT_GT(gamma.lut[128], uniform.lut[128]);
}

TEST(LayerRaster, WorldValuesOfTheFirstOpening)
{
    FakeRaster layer(1);
    ASSERT_TRUE(layer.Open());
    EXPECT_EQ(layer.World_C.GetReal(), 0);
    EXPECT_EQ(layer.World_F.GetReal(), 0);
    EXPECT_STREQ(layer.WorldOrig.GetText(), "1;0;0;-1;0;0");

    LayerRaster world;
    world.width = 100;
    world.height = 50;
    world.SetWorld(2, 0, 100, 0, -2, 200);
    EXPECT_EQ(world.bound[0], 100);
    EXPECT_EQ(world.bound[1], 100);
    EXPECT_EQ(world.bound[2], 300);
    EXPECT_EQ(world.bound[3], 200);
    EXPECT_EQ(world.pixelWidth, 2);
    EXPECT_EQ(world.pixelHeight, 2);
    EXPECT_EQ(world.reliefGain, 64);
    double p[2] = {37.25, 11.5};
    world.TransformPoint(p, false);
    world.TransformPoint(p, true);
    EXPECT_NEAR(p[0], 37.25, 1e-9);
    EXPECT_NEAR(p[1], 11.5, 1e-9);
}

TEST(LayerRaster, ReopenKeepsDisplayButSizesTheLineBuffer)
{
    FakeRaster layer(3);
    ASSERT_TRUE(layer.Open());
    EXPECT_EQ(layer.lineBytes, 100);
    layer.ColorMode.SetInt(5);
    layer.BlueMax.SetReal(10);
    layer.World_C.SetReal(7);
    layer.fileWidth = 4000;
    layer.fileBands = 1;
    EXPECT_TRUE(layer.Reopen());
    EXPECT_EQ(layer.opens, 2);
    EXPECT_EQ(layer.ColorMode.GetInt(), 5);
    EXPECT_EQ(layer.World_C.GetReal(), 7);
    EXPECT_EQ(layer.channels[SlotBlue].displayMax, 255);
    EXPECT_EQ(layer.lineBytes, 4000);
    EXPECT_EQ(layer.lineBuffer.GetCount(), 4000);
}

class LayerRasterBlock : public LayerFolderTest {};

TEST_F(LayerRasterBlock, ProjectValuesWinAndClassesRoundTrip)
{
    WriteTextFile(Path("p.rvp"),
        "\tColorMode=2\n\tWorld_A=2\n\tWorld_E=-2\n\tWorld_C=101\n\tWorld_F=199\n"
        "\tBegin Class\n\t\tValue=1\n\tEnd Class\n"
        "\tBegin Class\n\t\tValue=2\n\tEnd Class\n"
        "End Raster\n");
    FakeRaster layer(3);
    String line;
    {
        File file;
        ASSERT_TRUE(OpenText(file, Path("p.rvp")));
        ASSERT_TRUE(layer.LoadProject(&file, &line, 0));
    }
    EXPECT_EQ(layer.opens, 1);
    EXPECT_EQ(layer.classes.GetCount(), 2);
    EXPECT_EQ(layer.geoX[2], 100);
    EXPECT_EQ(layer.geoY[2], 200);
    EXPECT_EQ(layer.bound[2], 300);
    EXPECT_STREQ(layer.WorldOrig.GetText(), "2;0;0;-2;101;199");

    {
        File out;
        ASSERT_TRUE(CreateText(out, Path("s.rvp")));
        EXPECT_TRUE(layer.SaveProject(&out, 1, 0));
        ASSERT_TRUE(out.Close());
    }
    const std::string saved = ReadTextFile(Path("s.rvp"));
    const size_t props = saved.find("\tStretchMode=");
    const size_t first = saved.find("\tBegin Class\r\n\t\t");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(props, first);
    EXPECT_NE(saved.find("\tEnd Class\r\n\tBegin Class\r\n", first), std::string::npos);
    EXPECT_EQ(saved.rfind("\tEnd Class\r\n"), saved.size() - 12);

    WriteTextFile(Path("bad.rvp"), "\tBegin Class\n\t\tValue=1\n\tBegin Other\n");
    FakeRaster broken;
    File file;
    ASSERT_TRUE(OpenText(file, Path("bad.rvp")));
    EXPECT_FALSE(broken.LoadProject(&file, &line, 0));
    EXPECT_EQ(broken.classes.GetCount(), 0);
}

// A file that is there but refused keeps its layer, unshown, and the
// message the user sees (the newest, as yet unread) says why, with the path;
// a missing file is left to the group to report.
TEST_F(LayerRasterBlock, RefusedFilesStayWithTheirReasonAsTheLastMessage)
{
    const std::string data = std::string(RAVOLIN_TEST_DATA) + "/raster/";
    WriteTextFile(Path("junk.png"), "not a picture at all");
    const struct {
        std::function<LayerRaster*()> make;
        std::string file;
        const char* message;
    } cases[] = {
        {[] { return new RasterTif; }, data + "tif/bad_deflate.tif", "Unsupported TIFF compression"},
        {[] { return new RasterTif; }, data + "tif/bad_tiled.tif", "Unsupported Tile Layout"},
        {[] { return new RasterTif; }, data + "tif/bad_predictor3.tif", "Unsupported TIFF predictor"},
        {[] { return new RasterJpeg; }, data + "gdal_12bit.jpg",
            "Only JPEG pictures of 8-bit samples can be read, not 12-bit ones"},
        {[] { return new RasterJpeg; }, data + "gdal_arithmetic.jpg",
            "Only baseline JPEG pictures can be read, not arithmetic-coded ones"},
        {[] { return new RasterPng; }, Path("junk.png"), "Layer's loading failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteTextFile(Path("p.rvp"), "\tSource=" + c.file + "\nEnd Raster\n");
        std::unique_ptr<LayerRaster> layer(c.make());
        String line;
        File file;
        ASSERT_TRUE(OpenText(file, Path("p.rvp")));
        EXPECT_TRUE(layer->LoadProject(&file, &line, 0));
        EXPECT_EQ(layer->width, 0);
        std::lock_guard<std::mutex> lock(GetLogLock());
        const Array<LogBaseEntry*>& log = GetLogEntries();
        ASSERT_GT(log.GetCount(), 0);
        const LogBaseEntry& newest = *log[log.GetCount() - 1];
        EXPECT_STREQ(newest.title.GetText(), c.message);
        EXPECT_STREQ(newest.detail.GetText(), c.file.c_str());
        EXPECT_TRUE(newest.unread);
    }

    WriteTextFile(Path("p.rvp"), "\tSource=" + Path("gone.tif") + "\nEnd Raster\n");
    RasterTif gone;
    String line;
    File file;
    ASSERT_TRUE(OpenText(file, Path("p.rvp")));
    EXPECT_FALSE(gone.LoadProject(&file, &line, 0));
}

class WorldFileTest : public LayerFolderTest {};

TEST_F(WorldFileTest, ReadWriteAndRefuse)
{
    LayerRaster layer;
    layer.width = 100;
    layer.height = 50;
    layer.Source.SetText(Path("image.bil").c_str());
    EXPECT_FALSE(layer.LoadWorldFile(".blw"));
    // Found ignoring case when the exact name is missing.
    WriteTextFile(Path("image.BLW"), "2\n0\n0\n-2\n101 trailing words\n199\n");
    ASSERT_TRUE(layer.LoadWorldFile(".blw"));
    EXPECT_EQ(layer.geoX[0], 2);
    EXPECT_EQ(layer.geoY[1], -2);
    EXPECT_EQ(layer.geoX[2], 100);
    EXPECT_EQ(layer.geoY[2], 200);
    EXPECT_EQ(layer.bound[0], 100);
    EXPECT_EQ(layer.bound[3], 200);

    ASSERT_TRUE(layer.SaveWorldFile("", false));
    EXPECT_EQ(ReadTextFile(Path("image.wld")), "2\r\n0\r\n0\r\n-2\r\n101\r\n199\r\n");
    EXPECT_EQ(layer.World_C.GetReal(), 0);
    ASSERT_TRUE(layer.SaveWorldFile("x.tfw", true));
    EXPECT_TRUE(std::filesystem::exists(Path("image.tfw")));
    EXPECT_FALSE(std::filesystem::exists(Path("image.tfw.tmp")));
    EXPECT_EQ(layer.World_C.GetReal(), 101);
    EXPECT_EQ(layer.World_F.GetReal(), 199);

    const char* bad[] = {"1\n0\n0\n-1\n5\n", "1e999\n0\n0\n-1\n5\n6\n", "nan\n0\n0\n-1\n5\n6\n", "1\n0\nx\n-1\n5\n6\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        WriteTextFile(Path("image.bad"), text);
        EXPECT_FALSE(layer.LoadWorldFile("bad"));
        EXPECT_EQ(layer.geoX[0], 2);
        EXPECT_EQ(layer.geoY[2], 200);
    }

    layer.SetWorld(0, 0, 5, 0, 0, 6);
    double p[2] = {3, 4};
    layer.TransformPoint(p, true);
    EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
}
