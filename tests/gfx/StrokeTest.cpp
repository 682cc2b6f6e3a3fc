// Fills with patterns, line types, triangles and the path centroid.
#include <gtest/gtest.h>

#include <string>

#include "CanvasTestUtil.h"

namespace {

void Line(Canvas& c, int x0, int y0, int x1, int y1)
{
    c.subpathX = x0;
    c.subpathY = y0;
    c.AddPathPoint(x0, y0, PathMove);
    c.AddPathPoint(x1, y1, PathLine);
}

// Columns of one row that are not white, as a string of '#' and '.'.
std::string RowMask(const Canvas& c, int y, int x0, int x1)
{
    std::string s;
    for (int x = x0; x < x1; ++x)
        s += PixelAt(c, x, y) == kWhite ? '.' : '#';
    return s;
}

TEST(Stroke, OnePointPathDrawsNothing)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    FillAll(c, kWhite);
    c.subpathX = c.subpathY = 2560;
    c.AddPathPoint(2560, 2560, PathMove);
    c.FillPath(kBlack, 1, 0);
    c.StrokePath(kBlack, 1024, 1);
    c.StrokePath(kBlack, 1024, 22);
    EXPECT_EQ(CountNot(c, kWhite), 0);
}

TEST(Stroke, DashesAndGapsFollowTheHalfWidth)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(128, 32));
    FillAll(c, kWhite);
    Line(c, 10 * 256, 10 * 256, 110 * 256, 10 * 256);
    c.StrokePath(kBlack, 256, 2);
    DumpPng(c, "dashes");
    // Butt-ended 5-pixel dashes, 7-pixel gaps (5 half-widths plus both ends).
    std::string want;
    for (int x = 10; x < 110; ++x)
        want += (x - 10) % 12 < 5 ? '#' : '.';
    EXPECT_EQ(RowMask(c, 9, 10, 110), want);
    EXPECT_EQ(RowMask(c, 10, 10, 110), want);
    EXPECT_EQ(RowMask(c, 8, 0, 128), std::string(128, '.'));
    EXPECT_EQ(PixelAt(c, 10, 9), kBlack);

    // The phase runs on across the points of a sub-path.
    FillAll(c, kWhite);
    c.subpathX = 10 * 256;
    c.AddPathPoint(10 * 256, 10 * 256, PathMove);
    c.AddPathPoint(13 * 256, 10 * 256, PathLine);
    c.AddPathPoint(110 * 256, 10 * 256, PathLine);
    c.StrokePath(kBlack, 256, 2);
    EXPECT_EQ(RowMask(c, 9, 10, 110), want);
}

TEST(Stroke, DotsStayOnePixelLong)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 32));
    FillAll(c, kWhite);
    Line(c, 4 * 256, 8 * 256, 60 * 256, 8 * 256);
    c.StrokePath(kBlack, 256, 17);
    // Dot1: a one-pixel dash, then a gap of 2 half-widths plus both ends.
    EXPECT_EQ(RowMask(c, 7, 4, 24), "#....#....#....#....");

    // Thick dots are round. The first dash of a sub-path lasts one
    // half-width (4 pixels here), the next ones one pixel; each gap is
    // 2 half-widths plus both ends, 16 pixels.
    FillAll(c, kWhite);
    Line(c, 4 * 256, 16 * 256, 60 * 256, 16 * 256);
    c.StrokePath(kBlack, 1024, 17);
    DumpPng(c, "round_dots");
    EXPECT_EQ(PixelAt(c, 24, 16), kBlack);
    EXPECT_EQ(PixelAt(c, 24, 13), kBlack);
    EXPECT_EQ(PixelAt(c, 24, 11), kWhite);
    EXPECT_EQ(PixelAt(c, 20, 12), kWhite); // round, not square: the corner stays clear
    EXPECT_EQ(PixelAt(c, 16, 16), kWhite); // the gap
    EXPECT_EQ(PixelAt(c, 41, 16), kBlack); // the next dot, 17 pixels on
}

TEST(Stroke, HugeDashedSegmentsKeepTheirPhase)
{
    // A dotted line from a million pixels left to a million right; only the
    // stretch over the canvas is walked dash by dash.
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 32));
    FillAll(c, kWhite);
    const int far = 1000000 * 256;
    Line(c, -far, 8 * 256, far, 8 * 256);
    c.StrokePath(kBlack, 256, 17);
    std::string row = RowMask(c, 7, 0, 64);
    size_t first = row.find('#');
    ASSERT_NE(first, std::string::npos);
    std::string want;
    for (int x = 0; x < 64; ++x)
        want += (x >= int(first) && (x - int(first)) % 5 == 0) ? '#' : '.';
    EXPECT_EQ(row, want);
    EXPECT_LT(int(first), 5);
    // Decorations too.
    FillAll(c, kWhite);
    Line(c, -far, 8 * 256, far, 8 * 256);
    c.StrokePath(kBlack, 128, 24);
    int ticks = 0;
    for (int x = 0; x < 64; ++x)
        ticks += PixelAt(c, x, 12) != kWhite;
    EXPECT_GE(ticks, 6);
}

// The same line seen through a narrow canvas and a wide one gives the same
// pixels: what happens off the canvas (culling, skipped dash periods, folded
// columns) never changes what shows.
TEST(Stroke, OffCanvasWorkNeverChangesVisiblePixels)
{
    for (int type : {1, 2, 17, 24}) {
        for (int halfWidth : {128, 700}) {
            Canvas wide, narrow;
            ASSERT_TRUE(wide.SetSize(16384, 24));
            ASSERT_TRUE(narrow.SetSize(64, 24));
            FillAll(wide, kWhite);
            FillAll(narrow, kWhite);
            auto draw = [&](Canvas& c, int shift) {
                c.AddPathPoint((100 - shift) * 256, 8 * 256 + 37, PathMove);
                c.AddPathPoint((16000 - shift) * 256, 12 * 256 + 99, PathLine);
                c.StrokePath(kBlack, halfWidth, type);
            };
            draw(wide, 0);
            draw(narrow, 8000);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 64; ++x)
                    ASSERT_EQ(PixelAt(wide, 8000 + x, y), PixelAt(narrow, x, y))
                        << "type " << type << " half-width " << halfWidth << " at " << x << "," << y;
        }
    }
    // A thick segment just off the left edge still shows its round end.
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kWhite);
    Line(c, -3 * 256, 8 * 256, -1 * 256, 8 * 256);
    c.StrokePath(kBlack, 1024, 1);
    EXPECT_EQ(PixelAt(c, 0, 8), kBlack);
    EXPECT_NE(PixelAt(c, 2, 8), kWhite);
}

TEST(Stroke, DensePolylineDrawsLikeOneSegment)
{
    Canvas a, b;
    ASSERT_TRUE(a.SetSize(64, 32));
    ASSERT_TRUE(b.SetSize(64, 32));
    FillAll(a, kWhite);
    FillAll(b, kWhite);
    a.subpathX = 4 * 256;
    a.AddPathPoint(4 * 256, 10 * 256 + 100, PathMove);
    for (int x = 5; x <= 60; ++x)
        a.AddPathPoint(x * 256, 10 * 256 + 100, PathLine);
    a.StrokePath(kBlack, 256, 1);
    Line(b, 4 * 256, 10 * 256 + 100, 60 * 256, 10 * 256 + 100);
    b.StrokePath(kBlack, 256, 1);
    // Equal up to the rounding of the pieces' corners.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            int da = int(PixelAt(a, x, y) & 0xFF), db = int(PixelAt(b, x, y) & 0xFF);
            ASSERT_NEAR(da, db, 2) << x << "," << y;
        }
}

TEST(Stroke, ArrowHeadsAtTheEnds)
{
    struct Case {
        int type;
        bool atStart, atEnd;
    } cases[] = {{1, false, false}, {21, false, true}, {22, true, true}};
    for (const Case& k : cases) {
        Canvas c;
        ASSERT_TRUE(c.SetSize(128, 64));
        FillAll(c, kWhite);
        Line(c, 30 * 256, 32 * 256 + 128, 100 * 256, 32 * 256 + 128);
        c.StrokePath(kBlack, 128, k.type);
        // Barbs reach 16 pixels back from the tip and open sideways.
        EXPECT_EQ(PixelAt(c, 38, 28) != kWhite, k.atStart) << k.type;
        EXPECT_EQ(PixelAt(c, 92, 36) != kWhite, k.atEnd) << k.type;
        EXPECT_EQ(PixelAt(c, 60, 32), kBlack);
    }
}

TEST(Stroke, CasingIsDarkerAndTwiceAsWide)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 32));
    FillAll(c, kWhite);
    Line(c, 4 * 256, 16 * 256, 60 * 256, 16 * 256);
    c.StrokePath(0xFF4080C0, 512, 20);
    EXPECT_EQ(PixelAt(c, 30, 15), 0xFF4080C0u);  // the line, half-width 2 px
    EXPECT_EQ(PixelAt(c, 30, 13), 0xFF002060u);  // the casing, half-width 4 px
    EXPECT_EQ(PixelAt(c, 30, 19), 0xFF002060u);
    EXPECT_EQ(PixelAt(c, 30, 11), kWhite);
}

TEST(Stroke, DecorationsStandOnTheRightSide)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(128, 64));
    FillAll(c, kWhite);
    Line(c, 4 * 256, 20 * 256, 120 * 256, 20 * 256);
    c.StrokePath(kBlack, 128, 25);
    DumpPng(c, "ticks");
    // One-sided ticks every 16 pixels, 5 pixels long, to the right of travel
    // (downwards for a line drawn to the right).
    int below = 0, above = 0;
    for (int x = 0; x < 128; ++x) {
        below += PixelAt(c, x, 23) != kWhite;
        above += PixelAt(c, x, 17) != kWhite;
    }
    EXPECT_EQ(above, 0);
    EXPECT_GE(below, 7 * 2);
    EXPECT_NE(PixelAt(c, 20, 23), kWhite);
    EXPECT_EQ(PixelAt(c, 28, 23), kWhite);
}

TEST(Stroke, PatternFills)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    const uint32_t grey = 0xFF808080, blue = 0xFF0000FF;
    FillAll(c, grey);
    c.PathRect(0, 0, 32 * 256, 32 * 256, 0);
    c.FillPath(kWhite, 2, blue);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            bool line = (x & 15) == 4 || (x & 15) == 12 || (y & 15) == 4 || (y & 15) == 12;
            ASSERT_EQ(PixelAt(c, x, y), line ? blue : grey) << x << "," << y;
        }
    // Types outside the table fill solid; type 0 fills nothing.
    for (int type : {1, 64, -3}) {
        FillAll(c, grey);
        c.PathRect(0, 0, 32 * 256, 32 * 256, 0);
        c.FillPath(kBlack, type, blue);
        EXPECT_EQ(CountNot(c, kBlack), 0) << type;
    }
    FillAll(c, grey);
    c.PathRect(0, 0, 32 * 256, 32 * 256, 0);
    c.FillPath(kBlack, 0, blue);
    EXPECT_EQ(CountNot(c, grey), 0);
    // A fill and a stroke of the same points.
    c.StrokePath(kBlack, 256, 1);
    EXPECT_EQ(PixelAt(c, 0, 10), kBlack);
    EXPECT_EQ(PixelAt(c, 10, 10), grey);
}

TEST(Stroke, Triangles)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    FillAll(c, kWhite);
    EXPECT_TRUE(c.DrawTriangle(4, 2, 2, 20, 20, kBlack, kBlack, 0));
    EXPECT_EQ(CountNot(c, kWhite), 0);
    const uint32_t red = 0xFFFF0000;
    EXPECT_TRUE(c.DrawTriangle(0, 2, 2, 20, 20, red, 0, 0));
    EXPECT_EQ(PixelAt(c, 12, 19), red);  // near the base
    EXPECT_EQ(PixelAt(c, 3, 4), kWhite); // beside the apex
    EXPECT_EQ(PixelAt(c, 12, 23), kWhite);
    // A notched arrow pointing right leaves its notch open.
    FillAll(c, kWhite);
    c.DrawTriangle(1, 2, 2, 20, 20, red, kBlack, 8);
    DumpPng(c, "notched");
    EXPECT_EQ(PixelAt(c, 5, 12), kWhite);
    EXPECT_EQ(PixelAt(c, 16, 12), red);
}

TEST(Stroke, PathCentroid)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(100, 100));
    double out[2] = {0, 0};
    c.PathRect(0, 0, 2560, 2560, 0);
    EXPECT_FALSE(c.PathCentroid(out)); // no view lent
    c.pathConsumed = true;
    ViewTransform view;
    view.SetScreenSize(100, 100);
    view.mapCentreX = 500.0;
    view.mapCentreY = 800.0;
    view.SetScale(1000, false); // 5 pixels a metre
    c.SetView(&view);
    // Square of 20 x 10 pixels whose centre sits 10 pixels right of the view centre.
    c.PathRect(50 * 256, 45 * 256, 70 * 256, 55 * 256, 0);
    c.AddPathPoint(0, 0, PathMove); // later sub-paths are ignored
    c.AddPathPoint(99 * 256, 99 * 256, PathLine);
    ASSERT_TRUE(c.PathCentroid(out));
    EXPECT_NEAR(out[0], 502.0, 1e-9);
    EXPECT_NEAR(out[1], 800.0, 1e-9);

    c.pathConsumed = true;
    c.AddPathPoint(0, 0, PathMove);
    c.AddPathPoint(2560, 2560, PathLine);
    c.AddPathPoint(5120, 5120, PathLine);
    EXPECT_FALSE(c.PathCentroid(out)); // no area
    c.pathConsumed = true;
    c.AddPathPoint(0, 0, PathMove);
    EXPECT_FALSE(c.PathCentroid(out));
}

} // namespace
