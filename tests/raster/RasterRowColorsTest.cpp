// The row reader gives the colours of the pixel reader, a block at a time.
#include "raster/LayerRaster.h"
#include "raster/RasterJpeg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RasterRowColors, SameColoursAsThePixelReader)
{
    struct Case {
        const char* file;
        int mode;
        int level;
    } cases[] = {
        {"long420.jpg", 2, 0}, // a row across several blocks
        {"long420.jpg", 3, 0},
        {"long420.jpg", 2, 1},
        {"gray.jpg", 2, 0}, // one sample a pixel: read for each channel
        {"rgb420.jpg", 1, 0}, // other modes go pixel by pixel
        {"rgb444.jpg", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mode " + std::to_string(c.mode) + " level " + std::to_string(c.level));
        RasterJpeg layer;
        layer.Source.SetText((std::string(RAVOLIN_TEST_DATA "/raster/") + c.file).c_str());
        ASSERT_TRUE(layer.Open());
        const int w = layer.width;
        for (int y : {0, layer.height / 2, layer.height - 1}) {
            // From 3 columns before the image to 3 after: those keep their slot.
            std::vector<uint32_t> row(size_t(w) + 6, 0x12345678u);
            EXPECT_FALSE(layer.GetRowColors(-3, y, w + 6, row.data(), c.level, c.mode));
            for (int x = -3; x < w + 3; ++x) {
                uint32_t one = 0x12345678u;
                if (x >= 0 && x < w) {
                    EXPECT_TRUE(layer.GetPixelColor(x, y, &one, c.level, c.mode));
                }
                ASSERT_EQ(row[size_t(x + 3)], one) << "column " << x << " row " << y;
            }
            // Inside the image the whole row reads.
            std::vector<uint32_t> inside(size_t(w), 0xFF000000u);
            EXPECT_TRUE(layer.GetRowColors(0, y, w, inside.data(), c.level, c.mode));
        }
        uint32_t untouched = 7;
        EXPECT_FALSE(layer.GetRowColors(0, layer.height, 1, &untouched, 0, c.mode));
        EXPECT_EQ(untouched, 7u);
        EXPECT_TRUE(layer.GetRowColors(0, 0, 0, nullptr, 0, c.mode));
    }
}
