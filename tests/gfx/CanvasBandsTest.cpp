// Paths recorded in a batch and drawn in bands of rows against the same
// drawing done path by path: the pixels must be the same, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "CanvasTestUtil.h"
#include "FontTestUtil.h"

namespace {

constexpr int kBandsWidth = 300;
constexpr int kBandsHeight = 200;

// A small deterministic generator, so both canvases get the same scene.
struct BandsRandom {
    uint32_t state;
    int Below(int n)
    {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % uint32_t(n));
    }
    // A 24.8 coordinate from a little outside the canvas to a little beyond.
    int Coord(int side) { return (Below(side + 120) - 60) * 256 + Below(256); }
    // One near a centre: most paths are small, and many cross a band's edge.
    int Near(int centre) { return centre + (Below(60) - 30) * 256 + Below(256); }
};

// Fills and strokes of every kind, some reaching beyond the canvas or
// crossing many rows, mixed with rectangles, text and clips (each of which
// draws what is recorded first), and fills after strokes (which leave the
// even-odd rule behind).
void DrawBandsScene(Canvas& c)
{
    FillAll(c, 0xFFF4F0E8);
    BandsRandom r{12345};
    const int lineTypes[] = {1, 3, 9, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
    const int halfWidths[] = {40, 128, 300, 600, 1400, 4000};
    const int fillTypes[] = {1, 1, 2, 7, 30, 63};
    int clips = 0;
    for (int i = 0; i < 400; ++i) {
        const uint32_t colour = (uint32_t(64 + r.Below(192)) << 24) | uint32_t(r.Below(0x1000000));
        const int kind = r.Below(10);
        // One path in four spans the canvas.
        const bool big = r.Below(4) == 0;
        const int cx = r.Coord(kBandsWidth), cy = r.Coord(kBandsHeight);
        auto point = [&](int k) {
            c.AddPathPoint(big ? r.Coord(kBandsWidth) : r.Near(cx), big ? r.Coord(kBandsHeight) : r.Near(cy),
                k == 0 ? PathMove : PathLine);
        };
        if (kind < 4) {
            const int corners = 3 + r.Below(6);
            for (int k = 0; k < corners; ++k)
                point(k);
            c.subpathX = c.path[0].x;
            c.subpathY = c.path[0].y;
            c.FillPath(colour, fillTypes[r.Below(6)], 0x80FFFFFFu | uint32_t(r.Below(0x1000000)));
        } else if (kind < 8) {
            const int points = 2 + r.Below(7);
            for (int k = 0; k < points; ++k)
                point(k);
            c.StrokePath(colour, halfWidths[r.Below(6)], lineTypes[r.Below(14)]);
        } else if (kind == 8) {
            const int x = r.Coord(kBandsWidth), y = r.Coord(kBandsHeight);
            if (r.Below(2) == 0)
                c.PathEllipse(x, y, x + r.Below(120 * 256), y + r.Below(160 * 256));
            else
                c.PathRect(x, y, x + r.Below(100 * 256), y + r.Below(100 * 256), r.Below(20 * 256));
            c.FillPath(colour, 1, 0);
            c.PathRect(x, y, x + 40 * 256, y + 30 * 256, 0);
            c.StrokePath(colour ^ 0x00FFFFFF, 200, 1);
        } else {
            switch (r.Below(5)) {
            case 0:
                c.FillRect(r.Below(kBandsWidth), r.Below(kBandsHeight), 30, 20, colour);
                break;
            case 1:
                c.FillText(r.Coord(kBandsWidth), r.Coord(kBandsHeight), 14 * 256, "Band 17", 0, colour);
                break;
            case 2:
                if (clips < 3 && c.PushClip(r.Below(100), r.Below(80), 120 + r.Below(150), 60 + r.Below(100)))
                    ++clips;
                break;
            case 3:
                if (clips > 0) {
                    c.PopClip();
                    --clips;
                }
                break;
            default:
                c.DrawTriangle(r.Below(4), r.Below(kBandsWidth), r.Below(kBandsHeight), 40, 30, colour, 0xFF000000, 6);
                break;
            }
        }
    }
    while (clips-- > 0)
        c.PopClip();
}

// Enough long translucent paths for several full batches, each wandering
// over many bands so that a batch takes longer to draw than the next one to
// record, and heaped so that every pixel blends many of them: a band drawn
// out of turn, or two threads on one band, changes the pixels. A rectangle
// now and then draws what is recorded while earlier batches may be drawing.
void DrawManyBatchesScene(Canvas& c)
{
    FillAll(c, 0xFFF4F0E8);
    BandsRandom r{777};
    for (int i = 0; i < 300; ++i) {
        const uint32_t colour = (uint32_t(32 + r.Below(160)) << 24) | uint32_t(r.Below(0x1000000));
        const int points = 200 + r.Below(1000);
        int x = r.Coord(kBandsWidth), y = r.Coord(kBandsHeight);
        for (int k = 0; k < points; ++k) {
            c.AddPathPoint(x, y, k == 0 ? PathMove : PathLine);
            // A walk that stays about the canvas.
            x = std::clamp(r.Near(x), -40 * 256, (kBandsWidth + 40) * 256);
            y = std::clamp(r.Near(y), -40 * 256, (kBandsHeight + 40) * 256);
        }
        if (r.Below(2) == 0) {
            c.subpathX = c.path[0].x;
            c.subpathY = c.path[0].y;
            c.FillPath(colour, 1, 0);
        } else {
            c.StrokePath(colour, 128 + r.Below(400), 1);
        }
        if (i % 151 == 150)
            c.FillRect(r.Below(kBandsWidth), r.Below(kBandsHeight), 40, 30, colour);
    }
}

class CanvasBands : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        ASSERT_TRUE(serial.SetSize(kBandsWidth, kBandsHeight));
        ASSERT_TRUE(serial.SetFont(5));
        Canvas::SetBandCount(-1);
        EXPECT_FALSE(serial.BeginBatch());
        DrawBandsScene(serial);
    }
    void TearDown() override { Canvas::SetBandCount(0); }

    // The first pixel where a canvas differs from the serial one, or "".
    std::string FirstDifference(const Canvas& c) const
    {
        for (int y = 0; y < kBandsHeight; ++y) {
            if (std::memcmp(c.RowPixels(y), serial.RowPixels(y), kBandsWidth * 4) == 0)
                continue;
            for (int x = 0; x < kBandsWidth; ++x) {
                if (PixelAt(c, x, y) != PixelAt(serial, x, y))
                    return "row " + std::to_string(y) + " column " + std::to_string(x);
            }
        }
        return "";
    }

    Canvas serial;
};

TEST_F(CanvasBands, BandedDrawingEqualsSerialDrawing)
{
    ASSERT_GT(CountNot(serial, 0xFFF4F0E8), kBandsWidth * kBandsHeight / 2);
    for (int bands : {1, 2, 3, 7, 64}) {
        SCOPED_TRACE("bands " + std::to_string(bands));
        Canvas::SetBandCount(bands);
        Canvas banded;
        ASSERT_TRUE(banded.SetSize(kBandsWidth, kBandsHeight));
        ASSERT_TRUE(banded.SetFont(5));
        ASSERT_TRUE(banded.BeginBatch());
        // Only one canvas batches at a time, and not twice.
        EXPECT_FALSE(banded.BeginBatch());
        Canvas other;
        ASSERT_TRUE(other.SetSize(64, 64));
        EXPECT_FALSE(other.BeginBatch());
        DrawBandsScene(banded);
        banded.EndBatch();
        EXPECT_EQ(FirstDifference(banded), "");
        EXPECT_TRUE(other.BeginBatch());
        other.EndBatch();
    }
}

// Small fills and thin lines are summed in the rasteriser's dense box, the
// rest in cell lists; the scene drawn with cell lists alone, serially and in
// bands, must give the same bytes.
TEST_F(CanvasBands, TheDenseBoxDrawsWhatCellListsDraw)
{
    const struct Restore {
        ~Restore() { Rasteriser::boxesUsed = true; }
    } restore;
    for (int bands : {-1, 3}) {
        SCOPED_TRACE("bands " + std::to_string(bands));
        Canvas::SetBandCount(bands);
        Rasteriser::boxesUsed = false;
        Canvas plain;
        ASSERT_TRUE(plain.SetSize(kBandsWidth, kBandsHeight));
        ASSERT_TRUE(plain.SetFont(5));
        EXPECT_EQ(plain.BeginBatch(), bands > 0);
        DrawBandsScene(plain);
        plain.EndBatch();
        Rasteriser::boxesUsed = true;
        EXPECT_EQ(FirstDifference(plain), "");
    }
}

TEST_F(CanvasBands, BatchesDrawingBehindOneAnotherEqualSerialDrawing)
{
    Canvas::SetBandCount(-1);
    DrawManyBatchesScene(serial);
    for (int bands : {0, 2, 3, 5}) {
        SCOPED_TRACE("bands " + std::to_string(bands));
        Canvas::SetBandCount(bands);
        Canvas banded;
        ASSERT_TRUE(banded.SetSize(kBandsWidth, kBandsHeight));
        if (!banded.BeginBatch()) {
            // The automatic count draws serially on one CPU.
            ASSERT_EQ(bands, 0);
            ASSERT_EQ(Canvas::BandThreads(), 1);
        }
        DrawManyBatchesScene(banded);
        banded.EndBatch();
        EXPECT_EQ(FirstDifference(banded), "");
    }
}

TEST_F(CanvasBands, ResizingWhileBatchingDrawsIntoTheNewPixels)
{
    Canvas::SetBandCount(3);
    Canvas banded;
    ASSERT_TRUE(banded.SetSize(64, 64));
    ASSERT_TRUE(banded.SetFont(5));
    ASSERT_TRUE(banded.BeginBatch());
    banded.PathRect(0, 0, 64 * 256, 64 * 256, 0);
    banded.FillPath(0xFF0000FF, 1, 0);
    // The recorded square is drawn before the old pixels go.
    ASSERT_TRUE(banded.SetSize(kBandsWidth, kBandsHeight));
    DrawBandsScene(banded);
    banded.EndBatch();
    EXPECT_EQ(FirstDifference(banded), "");
}

} // namespace
