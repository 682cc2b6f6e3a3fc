// BIL and LAN rasters against what GDAL reads from the same fixtures.
#include "raster/RasterRaw.h"

#include "../layers/LayerTestSupport.h"
#include "layers/LayerFactory.h"
#include "layers/LayerType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(RAVOLIN_TEST_DATA) + "/raster/raw/" + name;
}

std::unique_ptr<LayerRaster> OpenFixture(const std::string& name)
{
    std::unique_ptr<LayerRaster> layer;
    const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (ext == ".lan")
        layer = std::make_unique<RasterLan>();
    else if (ext == ".hdr")
        layer = std::make_unique<RasterENVI>();
    else if (ext == ".ers")
        layer = std::make_unique<RasterErs>();
    else
        layer = std::make_unique<RasterBil>();
    layer->Source.SetText(Fixture(name).c_str());
    return layer->Open() ? std::move(layer) : nullptr;
}

class RasterRawTest : public LayerFolderTest {};

} // namespace

TEST(RasterRaw, SamplesAtEveryLevelMatchGdal)
{
    std::ifstream expected(Fixture("expected.txt"));
    ASSERT_TRUE(expected.good());
    std::string line;
    int checked = 0;
    std::string openName;
    std::unique_ptr<LayerRaster> layer;
    while (std::getline(expected, line)) {
        std::istringstream in(line);
        std::string name;
        int level = 0, x = 0, y = 0;
        in >> name >> level >> x >> y;
        std::vector<double> values;
        for (double v; in >> v;)
            values.push_back(v);
        if (name != openName) {
            layer = OpenFixture(name);
            ASSERT_NE(layer, nullptr) << name;
            openName = name;
        }
        SCOPED_TRACE(line);
        int32_t got[4] = {0, 0, 0, 0};
        const int mode = layer->ColorMode.GetInt();
        ASSERT_TRUE(layer->GetPixelValues(x, y, got, level, mode));
        const size_t compared = mode == 2 ? 3 : 1;
        for (size_t k = 0; k < compared && k < values.size(); ++k) {
            if (layer->dataType >= RasterTypeFloat32) {
                float f = 0;
                std::memcpy(&f, &got[k], sizeof f);
                EXPECT_FLOAT_EQ(f, static_cast<float>(values[k])) << k;
            } else {
                EXPECT_EQ(got[k], values[k]) << k;
            }
        }
        ++checked;
    }
    EXPECT_GT(checked, 250);
}

TEST(RasterRaw, PlacementMatchesGdal)
{
    std::ifstream corners(Fixture("corners.txt"));
    std::string name, which;
    double x = 0, y = 0;
    int checked = 0;
    while (corners >> name >> which >> x >> y) {
        SCOPED_TRACE(name + " " + which);
        auto layer = OpenFixture(name);
        ASSERT_NE(layer, nullptr);
        EXPECT_DOUBLE_EQ(layer->bound[0 + (which == "Lower" ? 2 : 0)], x);
        EXPECT_DOUBLE_EQ(layer->bound[which == "Lower" ? 1 : 3], y);
        ++checked;
    }
    EXPECT_EQ(checked, 16);
    auto rgb = OpenFixture("rgb.bil");
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->pixelWidth, 30);
    EXPECT_EQ(rgb->World_C.GetReal(), 500015);
    EXPECT_EQ(rgb->World_F.GetReal(), 6200985);
}

TEST(RasterRaw, FactoryMakesTheFormats)
{
    RegisterRasterClasses();
    std::unique_ptr<Layer> bil(CreateLayer("rasterbil", nullptr));
    ASSERT_NE(bil, nullptr);
    EXPECT_EQ(bil->type, TypeRasterBil);
    EXPECT_EQ(bil->geomType, kLayerGeomRaster);
    EXPECT_NE(dynamic_cast<RasterBil*>(bil.get()), nullptr);
    std::unique_ptr<Layer> lan(CreateLayer("RasterLan", nullptr));
    ASSERT_NE(lan, nullptr);
    EXPECT_EQ(lan->type, TypeRasterLan);
    UnregisterLayerClass("RasterBil");
    UnregisterLayerClass("RasterLan");
    UnregisterLayerClass("RasterErs");
}

TEST_F(RasterRawTest, BadHeadersAreRefused)
{
    const std::string data(3 * 4 * 2, '\x05');
    const struct {
        const char* header;
        bool opens;
    } cases[] = {
        {"NROWS 4\nNCOLS 3\nNBANDS 2\nNBITS 8\n", true},
        {"nrows 4\nncols 3\nnbands 2\nnbits 8\nskipbytes 0\n", true},
        {"NROWS 4\nNCOLS 3\nNBANDS 2\n", false},
        {"NROWS 4\nNCOLS 3\nNBANDS 2\nNBITS 12\n", false},
        {"NROWS -4\nNCOLS 3\nNBANDS 2\nNBITS 8\n", false},
        {"NROWS 5\nNCOLS 3\nNBANDS 2\nNBITS 8\n", false},
        {"NROWS 2000000000\nNCOLS 2000000000\nNBANDS 2\nNBITS 8\n", false},
        {"NROWS 4\nNCOLS 3\nNBANDS 2\nNBITS 8\nSKIPBYTES 1\n", false},
        {"NROWS 4\nNCOLS 3\nNBANDS 2\nNBITS 8\nSKIPBYTES 99999999999\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        WriteTextFile(Path("a.bil"), data);
        WriteTextFile(Path("a.hdr"), c.header);
        RasterBil layer;
        layer.Source.SetText(Path("a.bil").c_str());
        EXPECT_EQ(layer.Open(), c.opens);
    }

    // A world file beside the data wins over the header's placement.
    WriteTextFile(Path("a.hdr"), "NROWS 4\nNCOLS 3\nNBANDS 2\nNBITS 8\nXDIM 30\nYDIM 30\nULXMAP 1015\nULYMAP 2985\n");
    RasterBil placed;
    placed.Source.SetText(Path("a.bil").c_str());
    ASSERT_TRUE(placed.Open());
    EXPECT_EQ(placed.geoX[2], 1000);
    EXPECT_EQ(placed.geoY[2], 3000);
    WriteTextFile(Path("a.blw"), "2\n0\n0\n-2\n101\n199\n");
    RasterBil world;
    world.Source.SetText(Path("a.bil").c_str());
    ASSERT_TRUE(world.Open());
    EXPECT_EQ(world.geoX[2], 100);
    EXPECT_EQ(world.geoY[2], 200);

    WriteTextFile(Path("short.lan"), std::string(100, '\0'));
    RasterLan lan;
    lan.Source.SetText(Path("short.lan").c_str());
    EXPECT_FALSE(lan.Open());
}

// A block's line takes the pieces of its three bands in one read or in one
// read each, by how far apart they lie in the file; either way its samples
// are the file's, at every level and to the end of the widest line.
TEST_F(RasterRawTest, WideLinesKeepEachBandsSamples)
{
    constexpr int kRows = 8, kBands = 3;
    // Constant over aligned 4 x 4 squares: levels 1 and 2 pick the same.
    auto value = [](int x, int y, int b) { return ((x >> 2) * 7 + (y >> 2) * 13 + b * 101) & 255; };
    for (int columns : {100, 9000, 20000}) {
        SCOPED_TRACE(columns);
        std::string data;
        for (int y = 0; y < kRows; ++y)
            for (int b = 0; b < kBands; ++b)
                for (int x = 0; x < columns; ++x)
                    data.push_back(static_cast<char>(value(x, y, b)));
        const std::string name = "wide" + std::to_string(columns);
        WriteTextFile(Path(name + ".bil"), data);
        WriteTextFile(Path(name + ".hdr"), "NROWS 8\nNCOLS " + std::to_string(columns) + "\nNBANDS 3\nNBITS 8\n");
        RasterBil layer;
        layer.Source.SetText(Path(name + ".bil").c_str());
        ASSERT_TRUE(layer.Open());
        const int mode = layer.ColorMode.GetInt();
        ASSERT_EQ(mode, 2);
        for (int level = 0; level <= 2; ++level) {
            layer.ReleaseBlocks();
            for (int y = 0; y < kRows; y += 3) {
                for (int x : {0, 5, 1023, 1024, 4099, columns / 2, columns - 1}) {
                    if (x >= columns)
                        continue;
                    int32_t got[4] = {};
                    ASSERT_TRUE(layer.GetPixelValues(x, y, got, level, mode)) << x << "," << y << " level " << level;
                    for (int b = 0; b < kBands; ++b)
                        EXPECT_EQ(got[b], value(x, y, b)) << x << "," << y << " band " << b << " level " << level;
                }
            }
        }
    }
}

TEST_F(RasterRawTest, ErsHeaders)
{
    // Two lines of three big-endian 16-bit samples in b.raw.
    const std::string raw = std::string("\x01\x02\xFF\xFE\x00\x10\x00\x01\x00\x02\x00\x03", 12);
    WriteTextFile(Path("b.raw"), raw);
    const std::string common = "DatasetHeader Begin\n\tDataSetType = ERStorage\n\tDataType = Raster\n"
                               "\tRasterInfo Begin\n\t\tCellType = Signed16BitInteger\n\t\tNrOfLines = 2\n"
                               "\t\tNrOfCellsPerLine = 3\n\t\tNrOfBands = 1\n"
                               "\t\tRegistrationCellX = 0\n\t\tEastings = 1000\n\t\tXdimension = 10\n"
                               "\tRasterInfo End\nDatasetHeader End\n";
    const struct {
        std::string extra;
        bool opens;
    } cases[] = {
        {"\tByteOrder = MSBFirst\n\tDataFile = \"sub/b.raw\"\n", true},
        {"\tbyteorder = MSBFirst\n\tDataFile = sub/b.raw\n", true},
        {"\tByteOrder = Middle\n\tDataFile = b.raw\n", false},
        {"\tDataFile = b.raw\n", false},
        {"\tByteOrder = LSBFirst\n", false}, // a.ers has no data file "a"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        WriteTextFile(Path("a.ers"), c.extra + common);
        RasterErs layer;
        layer.Source.SetText(Path("a.ers").c_str());
        ASSERT_EQ(layer.Open(), c.opens);
        if (!c.opens)
            continue;
        EXPECT_TRUE(layer.bigEndian);
        EXPECT_EQ(layer.geoX[2], 1000); // the registration cell's corner, as GDAL places it
        EXPECT_EQ(layer.GetPixelValue(0, 0), 0x0102);
        EXPECT_EQ(layer.GetPixelValue(1, 0), -2);
        EXPECT_EQ(layer.GetPixelValue(2, 1), 3);
    }
}

TEST(RasterRaw, ColourModesMatchNumpy)
{
    std::ifstream table(Fixture("modes.txt"));
    ASSERT_TRUE(table.good());
    std::string line;
    int checked = 0;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string name;
        int mode = 0, level = 0, x = 0, y = 0;
        in >> name >> mode >> level >> x >> y;
        std::vector<double> want;
        for (double v; in >> v;)
            want.push_back(v);
        SCOPED_TRACE(line);
        auto layer = OpenFixture(name);
        ASSERT_NE(layer, nullptr);
        layer->ColorMode.SetInt(mode);
        union {
            int32_t i[4];
            float f[4];
        } got = {};
        ASSERT_TRUE(layer->GetPixelValues(x, y, got.i, level, mode));
        const bool ints = mode == 4 && layer->dataType < RasterTypeFloat32;
        for (size_t k = 0; k < want.size(); ++k) {
            if (ints)
                EXPECT_EQ(got.i[k], want[k]) << k;
            else
                EXPECT_NEAR(got.f[k], want[k], 1e-5 * std::max(1.0, std::fabs(want[k]))) << k;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 420);
}
