// Interface metrics, themes and control boxes.
#include <gtest/gtest.h>

#include "CanvasTestUtil.h"

namespace {

TEST(Theme, UiMetricsFollowWindowAndPixelSize)
{
    struct Case {
        int w, h;
        double mm;
        int base, spacing;
    } cases[] = {
        {1920, 1080, 0.2, 70, 3},
        {300, 200, 0.1, 64, 3}, // smaller than 64: raised
        {2000, 2000, 0.5, 28, 1}, // below 64 but from the pixel size: kept
        {1920, 1080, 0.0, 70, 3}, // no pixel size means 0.2
        {1000, 1000, 0.2, 70, 3},
    };
    for (const Case& c : cases) {
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(c.w, c.h));
        canvas.SetUiMetrics(c.mm);
        EXPECT_EQ(canvas.baseSize, c.base) << c.w << "x" << c.h << " " << c.mm;
        EXPECT_EQ(canvas.spacing, c.spacing);
    }
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(100, 100));
    canvas.SetUiMetrics(-1);
    EXPECT_DOUBLE_EQ(canvas.pixelSizeMm, 0.2);
}

TEST(Theme, SetThemeFillsTwelveSlots)
{
    Canvas c;
    c.SetTheme(0);
    EXPECT_EQ(c.colorSlots[0], 0xff102030u);
    EXPECT_EQ(c.colorSlots[11], 0xffcc7a00u);
    EXPECT_EQ(c.colorSlots[12], 0u);
    c.SetTheme(10);
    EXPECT_EQ(c.colorSlots[8], 0xff66ccccu);
    EXPECT_EQ(c.colorSlots[11], 0xff773399u);
    for (int t = 0; t < kThemeCount; ++t) {
        c.SetTheme(t);
        EXPECT_EQ(c.colorSlots[4], 0xffff0000u) << t; // alert is always red
        EXPECT_EQ(c.colorSlots[9], 0xffbfbfbfu) << t;
    }
    c.SetTheme(3);
    uint32_t earth[12];
    std::copy(c.colorSlots, c.colorSlots + 12, earth);
    c.SetTheme(6); // the same as theme 3
    EXPECT_TRUE(std::equal(earth, earth + 12, c.colorSlots));
    c.SetTheme(11);
    EXPECT_EQ(c.theme, 11);
    EXPECT_TRUE(std::equal(earth, earth + 12, c.colorSlots)); // colours kept
}

struct BoxCanvas : Canvas {
    BoxCanvas(int style)
    {
        SetSize(40, 32);
        FillAll(*this, kWhite);
        SetTheme(1);
        boxStyle = style;
        spacing = 2;
    }
};

TEST(Theme, BoxColourComesFromFlags)
{
    struct Case {
        int flags;
        uint32_t colour;
        int slot;
    } cases[] = {{0, 0, 1}, {0x40, 0, 2}, {0x10, 0, 5}, {0x50, 0, 6}, {0x02, 0, 0}, {0x12, 0, 0},
        {0x10, 0xFF123456, -1}};
    for (const Case& c : cases) {
        BoxCanvas b(BoxFlat);
        b.DrawControlBox(40, 32, c.flags, c.colour);
        uint32_t want = c.slot < 0 ? c.colour : b.colorSlots[c.slot];
        EXPECT_EQ(PixelAt(b, 5, 5), want) << std::hex << c.flags;
    }
}

TEST(Theme, FlatAndBandStyles)
{
    BoxCanvas flat(BoxFlat);
    flat.DrawControlBox(40, 32, 0, 0xFFFFFFFF);
    // The half-grey shade on the bottom row (not its last pixel) and right column.
    EXPECT_EQ(PixelAt(flat, 0, 31), 0xFFBFBFBFu);
    EXPECT_EQ(PixelAt(flat, 39, 0), 0xFFBFBFBFu);
    EXPECT_EQ(PixelAt(flat, 38, 30), kWhite);

    BoxCanvas narrow(BoxFlat);
    narrow.DrawControlBox(1, 32, 0, 0xFF000000);
    EXPECT_EQ(PixelAt(narrow, 0, 31), 0xFF000000u + 0x404040u); // the column only, once
    EXPECT_EQ(PixelAt(narrow, 0, 0), 0xFF404040u);

    BoxCanvas bands(BoxBands);
    bands.DrawControlBox(40, 32, 0x20, 0xFF808080);
    EXPECT_EQ(PixelAt(bands, 5, 23), 0xFF808080u);
    // The selection band covers the lower quarter over the darker band.
    EXPECT_EQ(PixelAt(bands, 5, 24), bands.colorSlots[8]);
    BoxCanvas plainBands(BoxBands);
    plainBands.DrawControlBox(40, 32, 0, 0xFF808080);
    EXPECT_EQ(PixelAt(plainBands, 5, 24), 0xFF707070u);

    BoxCanvas gradient(BoxGradient);
    gradient.DrawControlBox(40, 32, 0, 0xFF808080);
    EXPECT_EQ(PixelAt(gradient, 5, 0), 0xFFA0A0A0u);
    EXPECT_EQ(PixelAt(gradient, 5, 31), 0xFF606060u);
}

TEST(Theme, SeparatedStyles)
{
    BoxCanvas block(BoxBlock);
    block.DrawControlBox(40, 32, 0x20, 0xFF808080);
    EXPECT_EQ(PixelAt(block, 0, 0), block.colorSlots[0]);
    EXPECT_EQ(PixelAt(block, 1, 10), block.colorSlots[0]);
    EXPECT_EQ(PixelAt(block, 2, 10), 0xFF808080u);
    // Band inside the margin: (32 - 4) / 4 = 7 rows ending at row 29.
    EXPECT_EQ(PixelAt(block, 2, 22), 0xFF808080u);
    EXPECT_EQ(PixelAt(block, 2, 23), block.colorSlots[8]);
    EXPECT_EQ(PixelAt(block, 2, 29), block.colorSlots[8]);
    EXPECT_EQ(PixelAt(block, 2, 30), block.colorSlots[0]);

    BoxCanvas outlined(BoxOutlined);
    outlined.DrawControlBox(40, 32, 0, 0xFF143250);
    EXPECT_EQ(PixelAt(outlined, 2, 10), 0xFF94B2D0u); // contrast outline
    EXPECT_EQ(PixelAt(outlined, 2, 2), 0xFF94B2D0u);
    EXPECT_EQ(PixelAt(outlined, 3, 10), 0xFF143250u); // the box leaves one pixel of it
    BoxCanvas light(BoxOutlined);
    light.DrawControlBox(40, 32, 0, 0xFFF0F0F0);
    EXPECT_EQ(PixelAt(light, 2, 10), 0xFF707070u);

    BoxCanvas rounded(BoxRounded);
    rounded.DrawControlBox(40, 32, 0, 0xFF000000);
    EXPECT_EQ(PixelAt(rounded, 20, 16), 0xFF000000u);
    EXPECT_EQ(PixelAt(rounded, 0, 0), rounded.colorSlots[0]);
    EXPECT_EQ(PixelAt(rounded, 2, 2), rounded.colorSlots[0]); // the frame behind the corner
    EXPECT_EQ(PixelAt(rounded, 1, 16), rounded.colorSlots[0]);
    EXPECT_EQ(PixelAt(rounded, 3, 16), 0xFF000000u); // the rounded box over the frame

    BoxCanvas none(7);
    none.DrawControlBox(40, 32, 0x20, 0xFF000000);
    EXPECT_EQ(CountNot(none, kWhite), 0);
}

} // namespace
