// Buffer, clip and direct drawing of the canvas.
#include <gtest/gtest.h>

#include "CanvasTestUtil.h"

#include <algorithm>
#include <vector>

namespace {

TEST(Canvas, SetSizeRefusesBadSizesAndKeepsGivenBuffers)
{
    struct Case {
        int w, h;
        bool ok;
    } cases[] = {{15, 100, false}, {16385, 100, false}, {100, 15, false}, {100, 16385, false}, {16, 16, true},
        {16384, 16, true}};
    for (const Case& c : cases) {
        Canvas canvas;
        EXPECT_EQ(canvas.SetSize(c.w, c.h), c.ok) << c.w << "x" << c.h;
    }
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(16, 16));
    EXPECT_EQ(canvas.stride, 64);
    EXPECT_TRUE(canvas.ownsPixels);
    EXPECT_FALSE(canvas.SetSize(15, 100));
    EXPECT_EQ(canvas.width, 16); // a refused size changes nothing

    // A buffer of its own starts cleared: what nothing draws over reads
    // the same whatever the heap held before.
    for (int n = 0; n < 4; ++n) {
        Canvas fresh;
        ASSERT_TRUE(fresh.SetSize(32, 32));
        EXPECT_EQ(CountNot(fresh, 0), 0);
        FillAll(fresh, kWhite);
    }

    uint32_t given[20 * 16] = {};
    ASSERT_TRUE(canvas.SetSize(20, 16, given));
    EXPECT_FALSE(canvas.ownsPixels);
    canvas.FillRect(0, 0, 1, 1, 0xFF123456);
    // Row 0 is the top row, stored last.
    EXPECT_EQ(given[15 * 20], 0xFF123456u);
}

TEST(Canvas, UnsizedCanvasDrawsNothing)
{
    Canvas c;
    EXPECT_TRUE(c.FillRect(0, 0, 10, 10, kBlack));
    EXPECT_TRUE(c.FrameRect(0, 0, 10, 10, kBlack, kWhite));
    c.PathEllipse(0, 0, 5000, 5000);
    c.FillPath(kBlack, 1, 0);
    c.StrokePath(kBlack, 600, 22);
    c.BlendSpan(0, 0, 10, 255, kBlack);
    uint32_t px = 0;
    EXPECT_TRUE(c.DrawImage(0, 0, 4, 4, &px, 1, 1));
    Canvas other;
    ASSERT_TRUE(other.SetSize(16, 16));
    EXPECT_FALSE(other.Blit(0, 0, c));
    EXPECT_TRUE(c.Blit(0, 0, other));
}

TEST(Canvas, FillRectBlendsByAlphaAndClips)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kWhite);
    EXPECT_FALSE(c.FillRect(0, 0, 0, 5, kBlack));
    EXPECT_TRUE(c.FillRect(-4, -4, 6, 6, 0x80FF0000));
    EXPECT_EQ(PixelAt(c, 0, 0), 0xFFFF7F7Fu);
    EXPECT_EQ(PixelAt(c, 1, 1), 0xFFFF7F7Fu);
    EXPECT_EQ(PixelAt(c, 2, 2), kWhite);
    EXPECT_TRUE(c.FillRect(14, 14, 100, 100, kBlack));
    EXPECT_EQ(CountNot(c, kWhite), 4 + 4);
}

TEST(Canvas, ClipStackMovesOriginAndRestores)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    FillAll(c, kWhite);
    ASSERT_TRUE(c.PushClip(4, 4, 8, 8));
    EXPECT_EQ(c.centreX, 4);
    c.FillRect(-100, -100, 1000, 1000, kBlack);
    EXPECT_EQ(CountNot(c, kWhite), 64);
    EXPECT_EQ(PixelAt(c, 4, 4), kBlack);
    EXPECT_EQ(PixelAt(c, 12, 12), kWhite);

    // Wholly outside: refused, yet pushed, so the pop restores the state above.
    EXPECT_FALSE(c.PushClip(100, 100, 10, 10));
    EXPECT_EQ(c.clipValid, 0u);
    c.FillRect(-200, -200, 1000, 1000, 0xFFFF0000);
    EXPECT_EQ(CountNot(c, kWhite), 64);
    c.PopClip();
    EXPECT_EQ(c.clipValid, 1u);
    EXPECT_EQ(c.originX, 4);
    c.PopClip();
    c.PopClip(); // empty stack: nothing happens
    EXPECT_EQ(c.originX, 0);
    EXPECT_EQ(c.clipXMax, 31);
    c.FillRect(0, 0, 1, 1, 0xFF00FF00);
    EXPECT_EQ(PixelAt(c, 0, 0), 0xFF00FF00u);
}

TEST(Canvas, FrameRectFollowsTheVisiblePart)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kWhite);
    const uint32_t fill = 0xFF00FF00, border = 0xFFFF0000;
    EXPECT_TRUE(c.FrameRect(-5, 4, 10, 6, fill, border));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t want = kWhite;
            if (y >= 4 && y <= 9 && x <= 4)
                want = (y == 4 || y == 9 || x == 0 || x == 4) ? border : fill;
            ASSERT_EQ(PixelAt(c, x, y), want) << x << "," << y;
        }
    }
}

TEST(Canvas, FillGradientStepsEveryChannel)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kWhite);
    c.FillGradient(0, 0, 4, 5, 0xFF102030, 0xFF506010, 0);
    const uint32_t rows[5] = {0xFF102030, 0xFF203028, 0xFF304020, 0xFF405018, 0xFF506010};
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(PixelAt(c, 3, y), rows[y]) << y;
    EXPECT_EQ(PixelAt(c, 4, 0), kWhite);

    // A black bottom means a plain fill; one row takes the top colour.
    c.FillGradient(8, 0, 2, 3, 0xFF0000FF, kBlack, 0);
    c.FillGradient(8, 4, 2, 1, 0xFF00FF00, 0xFFFF0000, 0);
    EXPECT_EQ(PixelAt(c, 9, 2), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(c, 9, 4), 0xFF00FF00u);

    // An inset draws only the frame.
    FillAll(c, kWhite);
    c.FillGradient(0, 0, 8, 8, kBlack, 0xFF010101, 2);
    EXPECT_NE(PixelAt(c, 1, 4), kWhite);
    EXPECT_EQ(PixelAt(c, 2, 4), kWhite);
    EXPECT_EQ(PixelAt(c, 5, 4), kWhite);
    EXPECT_NE(PixelAt(c, 6, 4), kWhite);
    EXPECT_NE(PixelAt(c, 4, 7), kWhite);
}

TEST(Canvas, NightModeColorKeepsHues)
{
    struct Case {
        uint32_t in, out;
    } cases[] = {
        {0xFFFFFFFF, 0xFF202020},
        {0xFF000000, 0xFFDFDFDF},
        {0x80FF0000, 0x80DF2020}, // red stays red, alpha untouched
        {0xFF0000FF, 0xFF2020DF},
    };
    for (const Case& c : cases) {
        uint32_t v = c.in;
        NightModeColor(v);
        EXPECT_EQ(v, c.out) << std::hex << c.in;
    }
    Canvas canvas;
    ASSERT_TRUE(canvas.SetSize(16, 16));
    canvas.nightMode = true;
    canvas.FillRect(0, 0, 1, 1, kWhite);
    EXPECT_EQ(PixelAt(canvas, 0, 0), 0xFF202020u);
}

TEST(Canvas, HsvToRgbSectors)
{
    struct Case {
        int h, s, v;
        uint8_t r, g, b;
    } cases[] = {
        {0, 255, 255, 255, 0, 0},
        {60, 255, 255, 255, 255, 0},
        {120, 255, 255, 0, 255, 0},
        {180, 255, 255, 0, 255, 255},
        {240, 255, 255, 0, 0, 255},
        {300, 255, 255, 255, 0, 255},
        {30, 255, 255, 255, 127, 0},
        {400, 0, 77, 77, 77, 77},   // hue clamped, no saturation: grey
        {90, 128, 200, 150, 200, 100},
    };
    for (const Case& c : cases) {
        uint8_t px[4] = {1, 2, 3, 99};
        HsvToRgb(px, c.h, c.s, c.v);
        EXPECT_EQ(px[2], c.r) << c.h;
        EXPECT_EQ(px[1], c.g) << c.h;
        EXPECT_EQ(px[0], c.b) << c.h;
        EXPECT_EQ(px[3], 99);
    }
}

TEST(Canvas, BlitCopiesRowsTopToTop)
{
    Canvas src, dst;
    ASSERT_TRUE(src.SetSize(16, 16));
    ASSERT_TRUE(dst.SetSize(32, 32));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            src.RowPixels(y)[x] = uint32_t(0x10000000u * (x & 3) | (y << 8) | x);
    FillAll(dst, kWhite);
    EXPECT_TRUE(dst.Blit(20, -3, src));
    EXPECT_EQ(PixelAt(dst, 20, 0), PixelAt(src, 0, 3)); // alpha copied as it is
    EXPECT_EQ(PixelAt(dst, 31, 12), PixelAt(src, 11, 15));
    EXPECT_EQ(PixelAt(dst, 19, 0), kWhite);
    EXPECT_EQ(PixelAt(dst, 25, 13), kWhite);
    Canvas empty;
    EXPECT_FALSE(dst.Blit(0, 0, empty));
}

TEST(Canvas, DrawImageScalesBottomUpImages)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kWhite);
    uint32_t one = 0x00123456;
    EXPECT_TRUE(c.DrawImage(2, 2, 10, 10, &one, 1, 1));
    EXPECT_EQ(PixelAt(c, 2, 2), 0xFF123456u);
    EXPECT_EQ(PixelAt(c, 11, 11), 0xFF123456u);
    EXPECT_EQ(CountNot(c, kWhite), 100);

    // Bottom-up 2 x 2: the first row in memory is the bottom one.
    const uint32_t img[4] = {0xFF0000AA, 0xFF0000BB, 0xFF0000CC, 0xFF0000DD};
    EXPECT_TRUE(c.DrawImage(-1, 0, 4, 4, img, 2, 2));
    EXPECT_EQ(PixelAt(c, 0, 0), 0xFF0000CCu); // column 1 of 4 still samples the left half
    EXPECT_EQ(PixelAt(c, 1, 1), 0xFF0000DDu);
    EXPECT_EQ(PixelAt(c, 0, 2), 0xFF0000AAu);
    EXPECT_EQ(PixelAt(c, 2, 3), 0xFF0000BBu);
    EXPECT_FALSE(c.DrawImage(0, 0, 4, 4, nullptr, 2, 2));
    EXPECT_FALSE(c.DrawImage(0, 0, 4, 4, img, 0, 2));
}

// Every pixel of a scaled image is the source pixel under its centre, made
// opaque: shrunk to a third (no eight sampled pixels within eight of the
// source), to 0.6 and 0.8 (each four within eight), kept, and grown. The
// image lies partly off the canvas on either side, so rows start and end
// mid-image, and its right edge is sampled where a wide load would pass it.
TEST(Canvas, DrawImageSamplesThePixelUnderEachCentre)
{
    struct Case {
        int srcW, srcH, x, y, w, h;
    };
    const Case cases[] = {
        {300, 40, 0, 0, 100, 14}, {250, 30, 5, 3, 150, 18}, {250, 30, -37, -4, 200, 24},
        {120, 20, 61, 2, 96, 16}, {98, 12, 3, 1, 98, 12}, {64, 10, -9, 0, 80, 13}, {30, 6, 17, -2, 90, 18},
        {18, 4, 0, 0, 200, 40},
    };
    for (const Case& k : cases) {
        std::vector<uint32_t> image(size_t(k.srcW) * size_t(k.srcH));
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu; // alpha left clear
        Canvas c;
        ASSERT_TRUE(c.SetSize(160, 48));
        FillAll(c, kWhite);
        ASSERT_TRUE(c.DrawImage(k.x, k.y, k.w, k.h, image.data(), k.srcW, k.srcH));
        int wrong = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 160; ++x) {
                uint32_t want = kWhite;
                if (x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h) {
                    // Even source widths: the centre's column is exact.
                    const int col = std::min(int((x - k.x + 0.5) * k.srcW / k.w), k.srcW - 1);
                    const int row = (y - k.y) * k.srcH / k.h; // from the top
                    want = image[size_t(k.srcH - 1 - row) * size_t(k.srcW) + size_t(col)] | 0xFF000000u;
                }
                wrong += PixelAt(c, x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << k.srcW << "x" << k.srcH << " at " << k.x << "," << k.y << " as " << k.w << "x" << k.h;
    }
}

} // namespace

namespace {

// Opaque fills on both sides of the length where the fill changes method
// (2,048 pixels), whole canvases and spans starting off any 16-byte
// boundary: the colour lands on the rectangle and on nothing else.
TEST(Canvas, OpaqueFillsCoverTheirRectangleAtEveryLength)
{
    struct Case {
        int canvasW, canvasH, x, y, w, h;
    } cases[] = {
        {2047, 16, 0, 0, 2047, 1}, // one short row
        {2048, 16, 0, 0, 2048, 1},
        {2049, 16, 0, 0, 2049, 1},
        {2100, 16, 1, 3, 2047, 2}, // rows starting on odd pixels
        {2100, 16, 1, 3, 2048, 2},
        {2100, 16, 3, 3, 2049, 5},
        {2100, 16, 2, 0, 2098, 16},
        {64, 32, 0, 0, 64, 32}, // whole canvas, 2,048 pixels
        {64, 33, 0, 0, 64, 33},
        {63, 32, 0, 0, 63, 32},
        {1340, 860, 0, 0, 1340, 860}, // the map window
        {1340, 860, 0, 100, 1340, 1}, // a lone whole row
        {1340, 860, -5, -7, 2000, 2000}, // cut to the canvas
    };
    for (const Case& c : cases) {
        Canvas canvas;
        ASSERT_TRUE(canvas.SetSize(c.canvasW, c.canvasH));
        FillAll(canvas, 0xFF0000AAu);
        ASSERT_TRUE(canvas.FillRect(c.x, c.y, c.w, c.h, 0xFF123456u));
        int wrong = 0;
        for (int y = 0; y < c.canvasH; ++y)
            for (int x = 0; x < c.canvasW; ++x) {
                const bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
                wrong += PixelAt(canvas, x, y) != (inside ? 0xFF123456u : 0xFF0000AAu);
            }
        EXPECT_EQ(wrong, 0) << c.canvasW << "x" << c.canvasH << " at " << c.x << "," << c.y << " size " << c.w
                            << "x" << c.h;
    }
}

} // namespace
