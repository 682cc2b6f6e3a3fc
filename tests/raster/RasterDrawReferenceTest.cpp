// Drawing, "Equalize" tables and aspect of GDAL-made files against numpy,
// gdalwarp and gdaldem (tests/data/raster/draw/make_draw_fixtures.sh).
#include "raster/RasterTif.h"

#include "foundation/AppGlobals.h"
#include "layers/LayerClass.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDir = std::string(RAVOLIN_TEST_DATA) + "/raster/draw/";

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A view where screen point (sx, sy) lies at map (v0 + sx v1 + sy v2,
// v3 + sx v4 + sy v5).
ViewTransform ViewOf(const double v[6])
{
    ViewTransform view;
    view.centreX = 0;
    view.centreY = 0;
    view.mapCentreX = v[0];
    view.mapCentreY = v[3];
    // Map offset = A (sx, -sy), A in map units per pixel.
    const double a = v[1], b = -v[2], c = v[4], d = -v[5];
    view.screenToMap[0] = a / 256;
    view.screenToMap[1] = b / 256;
    view.screenToMap[2] = c / 256;
    view.screenToMap[3] = d / 256;
    const double det = a * d - b * c;
    view.mapToScreen[0] = 256 * d / det;
    view.mapToScreen[1] = -256 * b / det;
    view.mapToScreen[2] = -256 * c / det;
    view.mapToScreen[3] = 256 * a / det;
    return view;
}

// rgb.tif opened in the RGB mode with fixed tables and no automatic stretch.
void OpenImage(RasterTif& layer, double blueLo, double blueHi, double greenLo, double greenHi, double redLo,
    double redHi)
{
    layer.Source.SetText((kDir + "rgb.tif").c_str());
    ASSERT_TRUE(layer.Open());
    ASSERT_EQ(layer.ColorMode.GetInt(), 2);
    layer.AutoStretch.SetInt(0);
    const double ranges[3][2] = {{blueLo, blueHi}, {greenLo, greenHi}, {redLo, redHi}};
    for (int k = 0; k < 3; ++k) {
        layer.channels[k].displayMin = ranges[k][0];
        layer.channels[k].displayMax = ranges[k][1];
        layer.channels[k].BuildLinearStretch();
    }
}

} // namespace

// North-up at 1:1 and integer reductions: the pixels numpy slicing picks,
// through the display tables, on a pyramid level or on level 0.
TEST(RasterDrawReference, NorthUpEqualsNumpySlicing)
{
    struct Case {
        const char* file;
        int factor;
        bool noPyramid;
    };
    const Case cases[] = {{"north_f1.rgb", 1, false}, {"north_f2.rgb", 2, false}, {"north_f3.rgb", 3, false},
        {"north_f3_flat.rgb", 3, true}, {"north_f4.rgb", 4, false}, {"north_f5_flat.rgb", 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RasterTif layer;
        OpenImage(layer, 60, 180, 0, 255, 20, 230);
        layer.noPyramid = c.noPyramid;
        const int cols = (96 + c.factor - 1) / c.factor;
        const int rows = (72 + c.factor - 1) / c.factor;
        const std::vector<uint8_t> want = ReadBytes(kDir + c.file);
        ASSERT_EQ(want.size(), size_t(cols) * rows * 3);
        // The image's top-left corner at screen (5, 3).
        const int ox = 5, oy = 3;
        const double f2 = 2.0 * c.factor;
        const double v[6] = {1000 - f2 * ox, f2, 0, 2000 + f2 * oy, 0, -f2};
        const ViewTransform view = ViewOf(v);
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(ox + cols + 4, oy + rows + 4));
        canvas.FillRect(0, 0, canvas.width, canvas.height, 0xFF0A0B0Cu);
        canvas.SetView(&view);
        layer.Draw(&canvas);
        int wrong = 0;
        for (int sy = 0; sy < canvas.height; ++sy) {
            for (int sx = 0; sx < canvas.width; ++sx) {
                uint32_t expected = 0xFF0A0B0Cu;
                const int col = sx - ox, row = sy - oy;
                if (col >= 0 && row >= 0 && col < cols && row < rows) {
                    const uint8_t* p = &want[(size_t(row) * cols + col) * 3];
                    expected = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
                const uint32_t got = canvas.RowPixels(sy)[sx];
                if (got != expected && ++wrong <= 3)
                    ADD_FAILURE() << "at " << sx << "," << sy << std::hex << " got " << got << " want " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A view whose screen columns fall a thousandth of a pixel left of the image
// columns: screen column 0 lies outside, column k + 1 shows image column k.
// (Positions rounded towards zero showed column 0 at screen column 0 and
// shifted the whole row by a pixel.)
TEST(RasterDrawReference, RowStartingJustLeftOfTheImage)
{
    RasterTif layer;
    OpenImage(layer, 0, 255, 0, 255, 0, 255);
    const double v[6] = {1000 - 0.002, 2, 0, 2000, 0, -2};
    const ViewTransform view = ViewOf(v);
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(20, 16));
    for (int sy = 0; sy < 16; ++sy)
        std::fill_n(canvas.RowPixels(sy), 20, 0u);
    canvas.SetView(&view);
    layer.Draw(&canvas);
    for (int sy = 0; sy < 16; ++sy) {
        EXPECT_EQ(canvas.RowPixels(sy)[0], 0u) << sy;
        for (int sx = 1; sx < 20; ++sx) {
            uint32_t pixel = 0;
            ASSERT_TRUE(layer.GetPixelColor(sx - 1, sy, &pixel, 0, 2));
            EXPECT_EQ(canvas.RowPixels(sy)[sx], pixel | 0xFF000000u) << sx << "," << sy;
        }
    }
}

// Rotated and sheared images, a rotated view, an enlargement and a four-corner
// placement against gdalwarp -r near into the view's geotransform.
TEST(RasterDrawReference, PlacementsAgreeWithGdalwarp)
{
    std::ifstream in(kDir + "warp.txt");
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, kind;
        int cw = 0, ch = 0;
        double v[6], place[8];
        words >> name >> cw >> ch;
        for (double& x : v)
            words >> x;
        words >> kind;
        for (int k = 0; k < (kind == "gt" ? 6 : 8); ++k)
            words >> place[k];
        ASSERT_TRUE(words) << line;
        SCOPED_TRACE(name);
        ++cases;

        RasterTif layer;
        OpenImage(layer, 0, 255, 0, 255, 0, 255);
        if (kind == "gt") {
            layer.SetWorld(place[1], place[2], place[0], place[4], place[5], place[3]);
        } else {
            const double tl[2] = {place[0], place[1]}, tr[2] = {place[2], place[3]};
            const double br[2] = {place[4], place[5]}, bl[2] = {place[6], place[7]};
            ASSERT_TRUE(layer.SetCornerPoints(bl, br, tr, tl));
        }
        const std::vector<uint8_t> want = ReadBytes(kDir + "warp_" + name + ".rgba");
        ASSERT_EQ(want.size(), size_t(cw) * ch * 4);
        const ViewTransform view = ViewOf(v);
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(cw, ch));
        // FillRect blends, so a transparent colour would leave the buffer as it was.
        for (int sy = 0; sy < ch; ++sy)
            std::fill_n(canvas.RowPixels(sy), cw, 0u);
        canvas.SetView(&view);
        layer.Draw(&canvas);
        int covered = 0, agree = 0, outside = 0;
        for (int sy = 0; sy < ch; ++sy) {
            for (int sx = 0; sx < cw; ++sx) {
                const uint8_t* p = &want[(size_t(sy) * cw + sx) * 4];
                const uint32_t got = canvas.RowPixels(sy)[sx];
                const bool refIn = p[3] != 0, drawn = (got >> 24) != 0;
                if (!refIn && !drawn)
                    continue;
                ++covered;
                outside += drawn && !refIn;
                const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                agree += refIn && drawn && (got & 0xFFFFFFu) == rgb;
            }
        }
        EXPECT_GT(covered, cw * ch / 4);
        // The rest lie on sampling boundaries, where 24.8 stepping and GDAL's
        // exact positions may pick neighbours.
        EXPECT_GE(agree, covered * 0.99) << agree << " of " << covered;
        EXPECT_LE(outside, covered / 1000) << "drawn where the image does not reach";
    }
    EXPECT_EQ(cases, 4);
}

// "Equalize" and "Equalize+gamma" tables of every band against numpy's
// cumulative histogram (the 96 x 72 image is sampled in full).
TEST(RasterDrawReference, EqualizeTablesMatchCumulativeHistogram)
{
    std::ifstream in(kDir + "equalize.txt");
    std::string name;
    int checked = 0;
    RasterTif layer;
    OpenImage(layer, 0, 255, 0, 255, 0, 255);
    while (in >> name) {
        const bool gamma = name.find("+gamma") != std::string::npos;
        const int slot = name.rfind("blue", 0) == 0 ? 0 : name.rfind("green", 0) == 0 ? 1 : 2;
        layer.StretchMode.SetInt(gamma ? 6 : 5);
        layer.ComputeStretch();
        ASSERT_EQ(layer.channels[slot].count, 96 * 72);
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
            int v = -1;
            in >> v;
            if (layer.channels[slot].lut[i] != v && ++wrong <= 3)
                ADD_FAILURE() << name << " entry " << i << ": " << int(layer.channels[slot].lut[i]) << " want " << v;
        }
        EXPECT_EQ(wrong, 0) << name;
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}

// Aspect of tilted planes, square and oblong pixels, where gdaldem aspect
// points.
TEST(RasterDrawReference, AspectOfPlanesAgreesWithGdaldem)
{
    std::ifstream in(kDir + "aspect.txt");
    std::string name;
    int x = 0, y = 0, checked = 0;
    double want = 0;
    while (in >> name >> x >> y >> want) {
        RasterTif layer;
        layer.Source.SetText((kDir + name).c_str());
        ASSERT_TRUE(layer.Open()) << name;
        layer.ColorMode.SetInt(10);
        float aspect = -1;
        ASSERT_TRUE(layer.GetPixelValues(x, y, &aspect, 0, 10)) << name;
        double diff = std::fabs(aspect - want);
        diff = std::min(diff, 360 - diff);
        EXPECT_LT(diff, 0.01) << name << ": " << aspect << " want " << want;
        ++checked;
    }
    EXPECT_EQ(checked, 11);
}

// The legend of a layer with three classes (solid, patterned and unfilled,
// one label wrapping) against a stored image. To make it again after a
// deliberate change of the legend or the text renderer, run
//   RAVOLIN_WRITE_GOLDEN=1 build/tests/raster/test_raster --gtest_filter='*LegendGolden*'
// and look at tests/data/raster/draw/legend.ppm before committing it.
TEST(RasterDrawReference, LegendGoldenImage)
{
    RasterTif layer;
    layer.Source.SetText((kDir + "rgb.tif").c_str());
    ASSERT_TRUE(layer.Open());
    layer.Name.SetText("Land cover");
    struct Entry {
        const char* label;
        int fill, line;
        uint32_t fillColour, lineColour; // red in the lowest byte
        double lineSize;
    };
    const Entry entries[] = {
        {"Forest", 3001, 2001, 0xFF22AA33u, 0xFF115511u, 1},
        {"Wetland with open water and reeds", 3003, 2001, 0xFFCC6611u, 0xFF993300u, 0.5},
        {"Unmapped", 3000, 2002, 0xFF0000FFu, 0xFF0000FFu, 3},
    };
    for (const Entry& e : entries) {
        auto* c = new LayerClass();
        c->Label.SetText(e.label);
        c->Fill.SetInt(e.fill);
        c->Line.SetInt(e.line);
        c->FillColor.SetInt(static_cast<int>(e.fillColour));
        c->LineColor.SetInt(static_cast<int>(e.lineColour));
        c->LineSize.SetReal(e.lineSize);
        layer.classes.Add(c);
    }
    const int w = 120, h = 96;
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(w, h));
    SetAppFolder(GetDefaultAppFolder().GetText());
    ASSERT_TRUE(canvas.SetFont(0));
    canvas.FillRect(0, 0, w, h, 0xFFFFFFFFu);
    int y = 2 * 256;
    ASSERT_EQ(layer.DrawLegend(&canvas, 3 * 256, &y, (h - 2) * 256, 11 * 256, (w - 6) * 256), 1);

    // Binary PPM: "P6 w h 255", then R G B rows from the top.
    const std::string path = kDir + "legend.ppm";
    std::vector<uint8_t> image;
    for (int sy = 0; sy < h; ++sy) {
        for (int sx = 0; sx < w; ++sx) {
            const uint32_t p = canvas.RowPixels(sy)[sx];
            image.insert(image.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    }
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    if (std::getenv("RAVOLIN_WRITE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary);
        out << header;
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        GTEST_SKIP() << "wrote " << path;
    }
    const std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), header.size() + image.size());
    ASSERT_EQ(std::string(file.begin(), file.begin() + std::ptrdiff_t(header.size())), header);
    // Within 2 per channel: room for rounding in the text renderer's
    // floating point between compilers, none for a moved or missing stroke.
    int off = 0;
    for (size_t k = 0; k < image.size(); ++k) {
        const int d = std::abs(int(image[k]) - int(file[header.size() + k]));
        if (d > 2 && ++off <= 3)
            ADD_FAILURE() << "pixel " << (k / 3) % w << "," << (k / 3) / w << " channel " << k % 3 << " differs by " << d;
    }
    EXPECT_EQ(off, 0);
}

// Single-band files whose header names a No Data value, drawn 1:1 over a
// filled canvas: the pixels GDAL's mask marks as No Data leave the canvas
// as it was, every other pixel is painted (tests/data/raster/nodata).
TEST(RasterDrawReference, NoDataPixelsLeaveWhatIsUnder)
{
    const std::string dir = std::string(RAVOLIN_TEST_DATA) + "/raster/nodata/";
    const uint32_t under = 0xFF0A0B0Cu;
    for (const char* name : {"float32", "int16", "byte"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> mask;
        std::ifstream in(dir + name + ".mask");
        for (std::string line; std::getline(in, line);)
            mask.push_back(line);
        ASSERT_EQ(mask.size(), 9u);
        RasterTif layer;
        layer.Source.SetText((dir + name + ".tif").c_str());
        ASSERT_TRUE(layer.Open());
        const int ox = 3, oy = 2;
        const double v[6] = {1000 - 2.0 * ox, 2, 0, 2000 + 2.0 * oy, 0, -2};
        const ViewTransform view = ViewOf(v);
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(32, 32));
        canvas.FillRect(0, 0, canvas.width, canvas.height, under);
        canvas.SetView(&view);
        layer.Draw(&canvas);
        int holes = 0, wrong = 0;
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 12; ++col) {
                const bool noData = mask[size_t(row)][size_t(col)] == '0';
                holes += noData;
                const uint32_t got = canvas.RowPixels(oy + row)[ox + col];
                if ((got == under) != noData && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << col << "," << row << (noData ? " is No Data" : " holds a value")
                                  << std::hex << ", drawn " << got;
            }
        }
        EXPECT_GT(holes, 0);
        EXPECT_EQ(wrong, 0);
    }
}
