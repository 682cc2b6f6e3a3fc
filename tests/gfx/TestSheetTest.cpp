// One sheet of every line type, a row of patterns and the shape builders.
// Run with RAVOLIN_DUMP_PNG=<folder> to look at it.
#include <gtest/gtest.h>

#include "CanvasTestUtil.h"

namespace {

int InkInRect(const Canvas& c, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += PixelAt(c, x, y) != kWhite;
    return n;
}

TEST(TestSheet, EveryLineTypeAndShapeDraws)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(480, 400));
    FillAll(c, kWhite);
    // Line types 0..29 in two columns, a gentle zigzag each.
    for (int type = 0; type < 30; ++type) {
        int x0 = (type / 15) * 240 + 10, y = (type % 15) * 16 + 10;
        c.subpathX = x0 * 256;
        c.subpathY = y * 256;
        c.AddPathPoint(x0 * 256, y * 256, PathMove);
        c.AddPathPoint((x0 + 100) * 256, (y + 4) * 256, PathLine);
        c.AddPathPoint((x0 + 220) * 256, y * 256, PathLine);
        c.StrokePath(0xFF204080, type == 20 ? 384 : 200, type);
        int ink = InkInRect(c, x0 - 8, y - 8, x0 + 228, y + 8);
        if (type == 0)
            EXPECT_EQ(ink, 0);
        else
            EXPECT_GT(ink, 60) << "line type " << type;
    }
    // Patterns 2..31 as small squares.
    for (int type = 2; type < 32; ++type) {
        int x = 10 + (type - 2) * 15, y = 260;
        c.PathRect(x * 256, y * 256, (x + 14) * 256, (y + 30) * 256, 0);
        c.FillPath(0xFF006000, type, 0xFFE0F0E0);
        EXPECT_GT(InkInRect(c, x, y, x + 14, y + 30), 100) << "pattern " << type;
    }
    // Shapes.
    c.PathRect(10 * 256, 300 * 256, 90 * 256, 390 * 256, 12 * 256);
    c.FillPath(0xFFFFC040, 1, 0);
    c.StrokePath(0xFF000000, 256, 1);
    c.PathEllipse(100 * 256, 300 * 256, 200 * 256, 390 * 256);
    c.FillPath(0x80FF0000, 1, 0);
    c.StrokePath(0xFF800000, 700, 3);
    c.PathArc(260 * 256, 350 * 256, 30.0, 300.0, 40 * 256);
    c.FillPath(0xFF4040FF, 1, 0);
    for (int shape = 0; shape < 4; ++shape)
        c.DrawTriangle(shape, 320 + shape * 40, 320, 30, 30, 0xFF00A0A0, 0xFF000000, shape % 2 ? 8 : 0);
    DumpPng(c, "test_sheet");
    EXPECT_EQ(PixelAt(c, 50, 345), 0xFFFFC040u);
    EXPECT_EQ(PixelAt(c, 11, 301), kWhite); // the rounded corner
    EXPECT_EQ(PixelAt(c, 150, 345), 0xFFFF7F7Fu);
    EXPECT_EQ(PixelAt(c, 245, 350), 0xFF4040FFu);
    EXPECT_EQ(PixelAt(c, 285, 351), kWhite); // the missing slice of the pie
}

} // namespace
