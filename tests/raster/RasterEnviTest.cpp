// ENVI headers, band-sequential blocks and the header metadata texts.
#include "raster/RasterRaw.h"

#include "../layers/LayerTestSupport.h"
#include "../support/NewestLog.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RasterEnviTest : public LayerFolderTest {
protected:
    // Three columns, two lines, two bands of bytes: band b, line r, column c
    // holds 10 b + 3 r + c + 1.
    void WriteData(const std::string& name)
    {
        std::string data;
        for (int b = 0; b < 2; ++b)
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c)
                    data += char(10 * b + 3 * r + c + 1);
        WriteTextFile(Path(name), data);
    }
    bool OpenHeader(RasterENVI& layer, const std::string& header)
    {
        WriteTextFile(Path("a.hdr"), header);
        layer.Source.SetText(Path("a.hdr").c_str());
        return layer.Open();
    }
};

const char* kSizes = "ENVI\nsamples = 3\nlines = 2\nbands = 2\ndata type = 1\n";

} // namespace

TEST_F(RasterEnviTest, HeaderCases)
{
    WriteData("a");
    const struct {
        std::string extra;
        bool opens;
        const char* warning;
    } cases[] = {
        {"", true, nullptr},
        {"interleave = bsq\nbyte order = 0\n", true, nullptr},
        {"INTERLEAVE = BIL\n", true, nullptr},
        {"interleave = bip\n", false, "Unsupported ENVI raster byte order"},
        {"file compression = 0\n", false, "Unsupported ENVI compressed file"},
        {"data type = 6\n", false, "Unsupported ENVI data type"},
        {"data type = 7\n", false, "Unsupported ENVI data type"},
        {"data type =\n", false, "Unsupported ENVI data type"},
        {"byte order = 2\n", false, nullptr},
        {"byte order =\n", false, nullptr},
        {"lines = 3\n", false, nullptr},           // more lines than the data holds
        {"samples = -3\n", false, nullptr},
        {"samples = 2000000000\nlines = 2000000000\n", false, nullptr},
        {"header offset = 99\n", false, nullptr},
        {"description = {\n never closed\n", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        RasterENVI layer;
        const auto before = NewestLog();
        EXPECT_EQ(OpenHeader(layer, kSizes + c.extra), c.opens);
        if (c.warning) {
            EXPECT_EQ(NewestLog().first, c.warning);
        } else if (!c.opens) {
            EXPECT_EQ(NewestLog(), before);
        }
    }
    // Lines of a megabyte are no header line, in any of the text headers.
    const std::string huge(1 << 20, 'x');
    RasterENVI longLine;
    EXPECT_FALSE(OpenHeader(longLine, kSizes + ("description = " + huge + "\n")));
    WriteTextFile(Path("a.bil"), std::string(12, '\x01'));
    WriteTextFile(Path("a.hdr"), "NROWS 2\nNCOLS 3\nNBANDS 2\nNBITS 8\n# " + huge + "\n");
    RasterBil bil;
    bil.Source.SetText(Path("a.bil").c_str());
    EXPECT_FALSE(bil.Open());
    WriteTextFile(Path("a.hdr"), "NROWS 2\nNCOLS 3\nNBANDS 2\nNBITS 8\n");
    EXPECT_TRUE(bil.Open());

    RasterENVI notEnvi;
    EXPECT_FALSE(OpenHeader(notEnvi, std::string("EHDR\n") + (kSizes + 5)));
}

TEST_F(RasterEnviTest, BracesPlacementAndNoData)
{
    WriteData("a");
    RasterENVI layer;
    ASSERT_TRUE(OpenHeader(layer, std::string(kSizes)
        + "description = {\n  first line\n  second line}\n"
          "map info = {UTM, 1, 1, 100, 900, 2, 2, 34, North}\n"
          "data ignore value = NaN\n"
          "band names = {Band 1, Band 2}\n"));
    ASSERT_EQ(layer.headerEntries.GetCount(), 8);
    EXPECT_EQ(layer.headerEntries[4].key, "description");
    EXPECT_EQ(layer.headerEntries[4].value, "first line\nsecond line");
    EXPECT_EQ(layer.headerEntries[7].value, "Band 1, Band 2");
    EXPECT_EQ(layer.geoX[0], 2);
    EXPECT_EQ(layer.geoY[1], -2);
    EXPECT_EQ(layer.geoX[2], 100);
    EXPECT_EQ(layer.geoY[2], 900);
    EXPECT_EQ(layer.noData, 0);
    EXPECT_EQ(layer.interleave, 0);

    // A reference pixel inside the image, and a pixel size alone.
    RasterENVI inner;
    ASSERT_TRUE(OpenHeader(inner, std::string(kSizes) + "map info = {x, 2.5, 3, 1000, 3000, 10, 10}\n"));
    EXPECT_EQ(inner.geoX[2], 985);
    EXPECT_EQ(inner.geoY[2], 3020);
    RasterENVI sized;
    ASSERT_TRUE(OpenHeader(sized, std::string(kSizes) + "pixel size = {4, 5, units=Meters}\n"));
    EXPECT_EQ(sized.pixelWidth, 4);
    EXPECT_EQ(sized.pixelHeight, 5);
}

TEST_F(RasterEnviTest, DataFileBesideTheHeader)
{
    // a.bsq serves when there is no file "a"; a.img alone does not.
    WriteData("a.bsq");
    RasterENVI bsq;
    ASSERT_TRUE(OpenHeader(bsq, kSizes));
    EXPECT_EQ(bsq.GetPixelValue(2, 1), 6);
    std::filesystem::remove(Path("a.bsq"));
    WriteData("a.img");
    RasterENVI img;
    EXPECT_FALSE(OpenHeader(img, kSizes));
    EXPECT_EQ(NewestLog().first, "Unknown ENVI raster file");
    EXPECT_EQ(NewestLog().second, Path("a.hdr"));
}

TEST_F(RasterEnviTest, BandSequentialBlocksInEveryMode)
{
    WriteData("a");
    RasterENVI layer;
    ASSERT_TRUE(OpenHeader(layer, kSizes));
    const struct {
        int mode;
        int samples;
        int first[4];
    } modes[] = {
        {1, 1, {1}}, {2, 3, {1, 11, 11}}, {3, 4, {1, 11, 11, 11}}, {4, 3, {1, 11, 11}}, {5, 2, {1, 11}},
        {8, 1, {1}}, {11, 1, {1}},
    };
    // Two bands: Blue 1, Green 2, Red kept at 2 so every slot has a band.
    layer.Blue.SetReal(1);
    layer.Green.SetReal(2);
    layer.Red.SetReal(2);
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        layer.ColorMode.SetInt(m.mode);
        layer.ReleaseBlocks();
        RasterBlock* block = layer.FindBlock(1, 1, 0);
        ASSERT_NE(block, nullptr);
        const uint8_t* line1 = block->data.GetData() + block->stride;
        for (int k = 0; k < m.samples; ++k) {
            EXPECT_EQ(block->data[k], m.first[k]) << k;
            // Pixel (2, 1): 3 r + c + 1 = 6 plus 10 for band 2.
            EXPECT_EQ(line1[2 * m.samples + k], m.first[k] + 5) << k;
        }
    }
    // A file shortened after opening fails every time.
    WriteTextFile(Path("a"), "\x01\x02");
    layer.ReleaseBlocks();
    EXPECT_EQ(layer.GetPixelValue(0, 1), 0);
    EXPECT_EQ(layer.FindBlock(0, 1, 0), nullptr);
}

namespace {

// The common raster text comes first, the header after it.
void ExpectCommonThen(const String& text, const std::string& header)
{
    const std::string all = text.GetText() ? text.GetText() : "";
    EXPECT_EQ(all.rfind("LAYER NAME:\n\t", 0), 0u) << all;
    ASSERT_GE(all.size(), header.size());
    EXPECT_EQ(all.substr(all.size() - header.size()), header);
    EXPECT_NE(all.find("NO DATA VALUE:\n\t"), std::string::npos);
}

} // namespace

TEST_F(RasterEnviTest, MetadataTextsAppendTheHeaders)
{
    WriteData("a");
    RasterENVI envi;
    ASSERT_TRUE(OpenHeader(envi, std::string(kSizes) + "\nwavelength units = Unknown\n"));
    ASSERT_TRUE(envi.BuildMetadata());
    ExpectCommonThen(envi.metadataText, "\n______________\nENVI HEADER FILE:\n\nsamples = 3\nlines = 2\nbands = 2\n"
                                 "data type = 1\nwavelength units = Unknown\n");
    WriteTextFile(Path("a.hdr"), "EHDR\n");
    EXPECT_FALSE(envi.BuildMetadata());
    ExpectCommonThen(envi.metadataText, "\n______________\nENVI HEADER FILE:\n\n");

    WriteTextFile(Path("b.ers"), "DatasetHeader Begin\n\tNrOfLines\t= 400\n\tName = \"b.ers\"\n\n# note\n"
                                 "DatasetHeader End\n");
    RasterErs ers;
    ers.Source.SetText(Path("b.ers").c_str());
    ASSERT_TRUE(ers.BuildMetadata());
    ExpectCommonThen(ers.metadataText, "\n_____________\nERS HEADER FILE:\n\nDatasetHeader= Begin\nNrOfLines= 400\n"
                                "Name= b.ers\n#= note\nDatasetHeader= End\n");
    ers.Source.SetText(Path("missing.ers").c_str());
    EXPECT_FALSE(ers.BuildMetadata());
}

TEST(RasterEnvi, FactoryMakesIt)
{
    RegisterRasterClasses();
    std::unique_ptr<Layer> envi(CreateLayer("RasterENVI", nullptr));
    ASSERT_NE(envi, nullptr);
    EXPECT_EQ(envi->type, TypeRasterENVI);
    EXPECT_EQ(envi->geomType, kLayerGeomRaster);
    EXPECT_NE(dynamic_cast<RasterENVI*>(envi.get()), nullptr);
    for (const char* keyword : {"RasterBil", "RasterLan", "RasterErs", "RasterENVI", "RasterJpg"})
        UnregisterLayerClass(keyword);
}
