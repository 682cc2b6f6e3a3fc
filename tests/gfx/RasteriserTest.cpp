// Paths and the exact-area rasteriser.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "CanvasTestUtil.h"
#include "gfx/canvas/Rasteriser.h"

namespace {

// A closed square sub-path; like every caller that fills, it sets the
// sub-path start, which a move alone does not.
void Square(Canvas& c, int x0, int y0, int x1, int y1)
{
    c.subpathX = x0;
    c.subpathY = y0;
    c.AddPathPoint(x0, y0, PathMove);
    c.AddPathPoint(x1, y0, PathLine);
    c.AddPathPoint(x1, y1, PathLine);
    c.AddPathPoint(x0, y1, PathLine);
    c.AddPathPoint(x0, y0, PathLine);
}

int Blue(const Canvas& c, int x, int y)
{
    return int(PixelAt(c, x, y) & 0xFF);
}

TEST(Rasteriser, WholePixelSquareFillsExactlyItsPixels)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kWhite);
    Square(c, 0, 0, 2560, 2560);
    c.FillPath(kBlack, 1, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(PixelAt(c, x, y), (x < 10 && y < 10) ? kBlack : kWhite) << x << "," << y;
}

TEST(Rasteriser, HalfPixelOffsetGivesHalfAndQuarterCoverage)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    FillAll(c, kBlack);
    Square(c, 128 + 256, 128 + 256, 128 + 2816, 128 + 2816);
    c.FillPath(kWhite, 1, 0);
    DumpPng(c, "half_pixel_square");
    EXPECT_EQ(Blue(c, 1, 1), WhiteOverBlack(64));
    EXPECT_EQ(Blue(c, 11, 11), WhiteOverBlack(64));
    EXPECT_EQ(Blue(c, 1, 5), WhiteOverBlack(128));
    EXPECT_EQ(Blue(c, 6, 11), WhiteOverBlack(128));
    EXPECT_EQ(Blue(c, 5, 5), 255);
    EXPECT_EQ(Blue(c, 0, 5), 0);
    EXPECT_EQ(Blue(c, 12, 5), 0);
    EXPECT_EQ(CountNot(c, kBlack), 11 * 11);
}

TEST(Rasteriser, FillRulesDecideOverlaps)
{
    for (bool nonZero : {true, false}) {
        Canvas c;
        ASSERT_TRUE(c.SetSize(32, 32));
        FillAll(c, kWhite);
        c.strokeRule = nonZero;
        Square(c, 0, 0, 20 * 256, 20 * 256);
        Square(c, 10 * 256, 10 * 256, 30 * 256, 30 * 256);
        c.FillPath(kBlack, 1, 0);
        EXPECT_EQ(PixelAt(c, 5, 5), kBlack);
        EXPECT_EQ(PixelAt(c, 25, 25), kBlack);
        EXPECT_EQ(PixelAt(c, 15, 15), nonZero ? kBlack : kWhite);
    }
    // A fill after a stroke sweeps even-odd.
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    EXPECT_TRUE(c.strokeRule);
    c.StrokePath(kBlack, 256, 1);
    EXPECT_FALSE(c.strokeRule);
}

TEST(Rasteriser, CurvesAndShapesAddTheirPoints)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(16, 16));
    c.AddPathPoint(0, 0, PathMove);
    ASSERT_TRUE(c.PathQuadTo(256, 256, 512, 0));
    EXPECT_EQ(c.path.GetCount(), 3);
    EXPECT_EQ(c.path[2].x, 512);
    EXPECT_EQ(c.path[2].kind, PathCurve);
    EXPECT_EQ(c.path[1].x, 256);
    EXPECT_EQ(c.path[1].y, 128);

    c.pathConsumed = true;
    ASSERT_TRUE(c.PathArc(5000, 5000, 0.0, 90.0, 25600));
    ASSERT_EQ(c.path.GetCount(), 22);
    EXPECT_EQ(c.path[0].kind, PathMove);
    EXPECT_EQ(c.path[1].x, 5000 + 25600);
    EXPECT_EQ(c.path[1].y, 5000);
    EXPECT_NEAR(c.path[20].x, 5000, 1);
    EXPECT_NEAR(c.path[20].y, 5000 - 25600, 1);
    EXPECT_EQ(c.path[21].x, 5000);

    c.pathConsumed = true;
    EXPECT_FALSE(c.PathArc(0, 0, 90.0, 90.0, 100));
    EXPECT_EQ(c.path.GetCount(), 1); // the centre was added first
    c.pathConsumed = true;
    EXPECT_FALSE(c.PathArc(0, 0, std::nan(""), 90.0, 100));

    // Corners in the order passed for a plain rectangle; sorted when rounded.
    c.pathConsumed = true;
    ASSERT_TRUE(c.PathRect(512, 512, 0, 0, 0));
    EXPECT_EQ(c.path[1].x, 0);
    EXPECT_EQ(c.path[1].y, 512);
    EXPECT_EQ(c.path.GetCount(), 5);
    c.pathConsumed = true;
    ASSERT_TRUE(c.PathRect(2560, 2560, 0, 0, 512));
    EXPECT_EQ(c.path[0].x, 512);
    EXPECT_EQ(c.path[0].y, 0);
    const PathPoint& last = c.path[c.path.GetCount() - 1];
    EXPECT_EQ(last.x, 512);
    EXPECT_EQ(last.y, 0);
}

// Coverage of a circle drawn through the ellipse builder against the exact
// area of the disc. Curves are flattened at one chord per four pixels of
// extent, so the chords cut up to 0.1 pixel inside the circle here.
TEST(Rasteriser, EllipseCoverageMatchesTheDisc)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    FillAll(c, kBlack);
    const double cx = 31.3, cy = 30.6, r = 20.0;
    c.PathEllipse(int((cx - r) * 256), int((cy - r) * 256), int((cx + r) * 256), int((cy + r) * 256));
    c.FillPath(kWhite, 1, 0);
    DumpPng(c, "disc");
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 16; ++sy)
                for (int sx = 0; sx < 16; ++sx) {
                    double px = x + (sx + 0.5) / 16, py = y + (sy + 0.5) / 16;
                    inside += (px - cx) * (px - cx) + (py - cy) * (py - cy) < r * r;
                }
            int want = inside * 255 / 256;
            worst = std::max(worst, std::abs(Blue(c, x, y) - want));
        }
    }
    EXPECT_LE(worst, 32);
}

TEST(Rasteriser, EdgesOutsideTheClip)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    FillAll(c, kWhite);
    ASSERT_TRUE(c.PushClip(8, 8, 16, 16));
    // Left edge far left of the clip: the cover still fills the visible part.
    Square(c, -40 * 256, 2 * 256, 4 * 256, 4 * 256);
    c.FillPath(kBlack, 1, 0);
    EXPECT_EQ(PixelAt(c, 8, 10), kBlack);
    EXPECT_EQ(PixelAt(c, 11, 11), kBlack);
    EXPECT_EQ(PixelAt(c, 12, 11), kWhite);
    EXPECT_EQ(PixelAt(c, 7, 10), kWhite);
    EXPECT_EQ(CountNot(c, kWhite), 4 * 2);
    // Wholly above the clip: nothing.
    Square(c, 0, -30 * 256, 10 * 256, -2 * 256);
    c.FillPath(kBlack, 1, 0);
    EXPECT_EQ(CountNot(c, kWhite), 4 * 2);
    c.PopClip();
}

// Round joins and caps far beside or above the clip go in as their chords:
// the stroke still draws inside the clip and nothing outside it, and a stroke
// of a box a million pixels wide no longer walks every step of every far curve.
TEST(Rasteriser, StrokesFarOffTheClipDrawOnlyInsideIt)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 32));
    FillAll(c, kWhite);
    ASSERT_TRUE(c.PushClip(24, 4, 16, 24));
    const int pts[][2] = {{2, 3}, {14, 30}, {30, 2}, {50, 29}, {62, 6}, {58, -20}, {6, -20}, {2, 3}};
    c.AddPathPoint(pts[0][0] * 256, pts[0][1] * 256, PathMove);
    for (int i = 1; i < 8; ++i)
        c.AddPathPoint(pts[i][0] * 256, pts[i][1] * 256, PathLine);
    c.StrokePath(kBlack, 3 * 256, 1);
    c.PopClip();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = x >= 24 && x < 40 && y >= 4 && y < 28;
            (in ? inside : outside) += PixelAt(c, x, y) != kWhite;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    // The fuzzer's slow input: many smooth curves stroked at a huge box.
    const char* slow = "M1SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS0SSSSSSSSL12 1 0 108 68 S4ME16 240 241692 100 L128 204 16";
    Canvas small;
    ASSERT_TRUE(small.SetSize(48, 48));
    for (int box : {48, 64, 1 << 20})
        small.DrawIconPath(0, 0, box * 256, 0xFFFF0000, slow, 0xFF00FF00);
}

// Round caps of a stroke thousands of pixels wide whose steps mostly lie on
// one side of the clip go in as one chord per run of such steps. The pixels
// must stay those of every step: the fingerprints (FNV-1a over the pixels'
// bytes) were taken from the drawing that walked each step, on a white
// 48 x 48 canvas, whole or clipped to 30 x 36 pixels at (8, 6).
TEST(Rasteriser, HugeRoundCapsBesideTheClipKeepEveryPixel)
{
    struct Case {
        const char* path;
        bool clipped;
        int painted;
        uint64_t fingerprint;
    };
    const Case cases[] = {
        {"E22000 0 22400 2000 S30000 0", false, 682, 0x5be078567ed74bdfull},
        {"E128 87 228 22414 S190159666 207414182", false, 2304, 0xeed83fac28782583ull},
        {"E128 87 228 22414 S190159666 207414182", true, 1080, 0x9cc4d78917949473ull},
        {"M10 10 C300 900 800 20 250 250 S3000 0", true, 1080, 0xa8eb2b0bda913ca3ull},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.path << (k.clipped ? " clipped" : ""));
        Canvas c;
        ASSERT_TRUE(c.SetSize(48, 48));
        FillAll(c, kWhite);
        if (k.clipped) {
            ASSERT_TRUE(c.PushClip(8, 6, 30, 36));
        }
        c.DrawIconPath(0, 0, 48 * 256, 0xFFFF0000, k.path, 0xFF00FF00);
        uint64_t hash = 1469598103934665603ull;
        int painted = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                const uint32_t p = PixelAt(c, x, y);
                painted += p != kWhite;
                for (int b = 0; b < 32; b += 8) {
                    hash ^= (p >> b) & 0xFF;
                    hash *= 1099511628211ull;
                }
            }
        EXPECT_EQ(painted, k.painted);
        EXPECT_EQ(hash, k.fingerprint);
    }
}

// Exact area under a straight edge crossing a pixel, by fine sampling.
double SliverCoverage(double x, double y, double ax, double ay, double bx, double by, double halfHeight)
{
    int in = 0;
    for (int sy = 0; sy < 32; ++sy)
        for (int sx = 0; sx < 32; ++sx) {
            double px = x + (sx + 0.5) / 32, py = y + (sy + 0.5) / 32;
            double t = (px - ax) / (bx - ax);
            double cyl = ay + t * (by - ay);
            in += std::fabs(py - cyl) < halfHeight;
        }
    return in / 1024.0;
}

TEST(Rasteriser, HugeCoordinatesStayExactInView)
{
    // A thin band from a million pixels left to a million right.
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 32));
    FillAll(c, kBlack);
    const double ax = -1e6, ay = 0.0, bx = 1e6, by = 32.0, hh = 3.0;
    c.AddPathPoint(int(ax * 256), int((ay - hh) * 256), PathMove);
    c.AddPathPoint(int(bx * 256), int((by - hh) * 256), PathLine);
    c.AddPathPoint(int(bx * 256), int((by + hh) * 256), PathLine);
    c.AddPathPoint(int(ax * 256), int((ay + hh) * 256), PathLine);
    c.FillPath(kWhite, 1, 0);
    int worst = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            int want = int(SliverCoverage(x, y, ax, ay, bx, by, hh) * 255);
            worst = std::max(worst, std::abs(Blue(c, x, y) - want));
        }
    EXPECT_LE(worst, 10);
    EXPECT_EQ(Blue(c, 32, 16), 255);
    EXPECT_EQ(Blue(c, 32, 2), 0);
}

TEST(Rasteriser, BadPathsDrawNothingOutsideTheClip)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    FillAll(c, kWhite);
    c.PushClip(4, 4, 8, 8);
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    const int paths[][8] = {
        {small, small, big, small, big, big, small, big},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {small, 0, big, 256, small, 512, big, 768},
        {100, 100, big, 100, 100, big, 100, 100},
        {0, small, 256, big, 512, small, 768, big},
    };
    for (const auto& p : paths) {
        c.AddPathPoint(p[0], p[1], PathMove);
        for (int k = 1; k < 4; ++k)
            c.AddPathPoint(p[2 * k], p[2 * k + 1], PathLine);
        c.FillPath(kBlack, 1, 0);
        c.StrokePath(kBlack, 300, 1);
        c.StrokePath(kBlack, big, 3);
        c.StrokePath(kBlack, 2000, 22);
        c.StrokePath(kBlack, 700, 27);
        c.PathEllipse(small, small, big, big);
        c.FillPath(kBlack, 5, 0);
        c.PathArc(0, 0, -1e300, 1e300, big);
        c.FillPath(kBlack, 1, 0);
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (x < 4 || y < 4 || x >= 12 || y >= 12) {
                ASSERT_EQ(PixelAt(c, x, y), kWhite) << x << "," << y;
            }
    c.PopClip();

    // A clip wholly outside the canvas draws nothing at all.
    FillAll(c, kWhite);
    EXPECT_FALSE(c.PushClip(40, 40, 100, 100));
    Square(c, -1000, -1000, 100000, 100000);
    c.FillPath(kBlack, 1, 0);
    c.StrokePath(kBlack, 600, 1);
    EXPECT_EQ(CountNot(c, kWhite), 0);
}

// Random paths mixing sane and absurd coordinates, every fill and line type
// and random widths: nothing lands outside the clip (AddressSanitizer
// watches the buffer itself) and every call returns.
TEST(Rasteriser, RandomPathsStayInsideTheClip)
{
    std::mt19937 rng(99);
    auto coord = [&]() -> int {
        switch (rng() % 6) {
        case 0:
            return int(rng()); // anything at all
        case 1:
            return int(rng() % 2 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
        default:
            return int(rng() % (64 * 256)) - 16 * 256;
        }
    };
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    for (int round = 0; round < 400; ++round) {
        FillAll(c, kWhite);
        int cx = int(rng() % 20), cy = int(rng() % 20);
        c.PushClip(cx, cy, 1 + int(rng() % 16), 1 + int(rng() % 16));
        int points = 1 + int(rng() % 12);
        c.subpathX = coord();
        c.subpathY = coord();
        for (int k = 0; k < points; ++k) {
            int kind = int(rng() % 3);
            c.AddPathPoint(coord(), coord(), k == 0 ? PathMove : kind);
            if (rng() % 8 == 0)
                c.PathCubicTo(coord(), coord(), coord(), coord(), coord(), coord());
        }
        if (rng() % 2)
            c.FillPath(0x80000000u | (rng() & 0xFFFFFF), int(rng() % 70) - 2, rng());
        int halfWidths[] = {0, 1, 128, 300, 600, 5000, std::numeric_limits<int>::max(), -50};
        c.StrokePath(0xFF000000u | (rng() & 0xFFFFFF), halfWidths[rng() % 8], int(rng() % 34));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (x < c.clipXMin || x > c.clipXMax || y < c.clipYMin || y > c.clipYMax) {
                    ASSERT_EQ(PixelAt(c, x, y), kWhite) << "round " << round << " at " << x << "," << y;
                }
        c.PopClip();
    }
}

// Stroke quads go in as whole polygons: the cells must be those of a move
// and lines round the same corners, also where corners lie beyond the box
// (cells folded at its sides), beyond the coordinate limit or on cell
// boundaries.
TEST(Rasteriser, PolygonLeavesTheCellsOfItsEdges)
{
    constexpr int kSide = 24;
    const CellClip clip { 0, 0, kSide - 1, kSide - 1 };
    std::mt19937 rng(7);
    auto coord = [&]() -> int {
        switch (rng() % 8) {
        case 0:
            return int(rng() % 2 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
        case 1:
            return int(rng() % (kSide + 8)) * 256 - 4 * 256; // a cell boundary
        default:
            return int(rng() % ((kSide + 8) * 256)) - 4 * 256;
        }
    };
    Rasteriser whole, edges;
    ASSERT_TRUE(whole.Resize(kSide, kSide));
    ASSERT_TRUE(edges.Resize(kSide, kSide));
    std::vector<int32_t> a(kSide * kSide), b(kSide * kSide);
    for (int round = 0; round < 300; ++round) {
        const int count = 3 + int(rng() % 4);
        int xy[12];
        for (int k = 0; k < 2 * count; ++k)
            xy[k] = coord();
        whole.Reset(kSide);
        edges.Reset(kSide);
        whole.AddPolygon(xy, count, clip);
        edges.MoveTo(xy[0], xy[1], clip);
        for (int k = 1; k < count; ++k)
            edges.LineTo(xy[2 * k], xy[2 * k + 1], clip);
        edges.LineTo(xy[0], xy[1], clip);
        const bool wholeOk = whole.TakeCoverage(kSide, kSide, clip, a.data());
        const bool edgesOk = edges.TakeCoverage(kSide, kSide, clip, b.data());
        ASSERT_EQ(wholeOk, edgesOk) << "round " << round;
        if (wholeOk) {
            ASSERT_EQ(a, b) << "round " << round;
        }
    }
}

// The pieces of thin strokes, mostly inside the clip, take the walk that
// leaves out the clip's tests; those crossing the canvas's or the clip's
// edges take the checked one. Both must sweep to the same bytes as the
// polygons' edges added one by one, and so must the quads handed over in
// runs, as a thin line's are. Runs of pieces share one sweep, as a stroke's
// do, so a cell left open by one piece meets the next.
TEST(Rasteriser, ThinStrokePiecesSweepAsTheirEdges)
{
    struct Case {
        bool clipped;
        bool nonZero;
    };
    const Case cases[] = {{false, true}, {true, true}, {false, false}};
    constexpr int kW = 96, kH = 64;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.clipped ? "clipped" : "whole") << (k.nonZero ? " non-zero" : " even-odd"));
        Canvas pieces, edges, runs, boxed;
        for (Canvas* c : {&pieces, &edges, &runs, &boxed}) {
            ASSERT_TRUE(c->SetSize(kW, kH));
            FillAll(*c, kWhite);
            if (k.clipped) {
                ASSERT_TRUE(c->PushClip(13, 9, 61, 40));
            }
            c->strokeRule = k.nonZero;
        }
        Rasteriser whole, byEdge, inRuns, inBox;
        for (Rasteriser* r : {&whole, &byEdge, &inRuns, &inBox}) {
            ASSERT_TRUE(r->Resize(kW, kH));
            r->Reset(kH);
        }
        const CellClip clip = pieces.Clip();
        std::vector<int> run;
        auto handRun = [&] {
            inRuns.AddQuads(run.data(), int(run.size() / 8), clip);
            run.clear();
        };
        for (int stroke = 0; stroke < 60; ++stroke) {
            // The dense box of a stroke: the box of its pieces' cells, a cell
            // short of it now and then, so that a piece leaves it.
            std::vector<std::vector<int>> strokePieces;
            // A track of short pieces wandering over and past the canvas's
            // edges, 0.5 to 2 pixels wide, ends anywhere inside a pixel.
            double x = unit(rng) * (kW + 8) - 4, y = unit(rng) * (kH + 8) - 4;
            const double half = 0.25 + unit(rng) * 0.75;
            for (int piece = 0; piece < 40; ++piece) {
                const double angle = unit(rng) * 2 * M_PI, length = 0.3 + unit(rng) * 12;
                const double nx = x + length * std::cos(angle), ny = y + length * std::sin(angle);
                const double ox = -std::sin(angle) * half, oy = std::cos(angle) * half;
                auto at = [](double v) { return int(std::lround(v * 256)); };
                int xy[12];
                int count = 4;
                if (rng() % 4 == 0) {
                    // Bevelled ends, as wider strokes get.
                    const double ax = std::cos(angle) * half, ay = std::sin(angle) * half;
                    const double hex[12] = {x + ox, y + oy, x - ax, y - ay, x - ox, y - oy,
                        nx - ox, ny - oy, nx + ax, ny + ay, nx + ox, ny + oy};
                    for (int i = 0; i < 12; ++i)
                        xy[i] = at(hex[i]);
                    count = 6;
                } else {
                    const double quad[8] = {x + ox, y + oy, x - ox, y - oy, nx - ox, ny - oy, nx + ox, ny + oy};
                    for (int i = 0; i < 8; ++i)
                        xy[i] = at(quad[i]);
                }
                whole.AddPolygon(xy, count, clip);
                if (count == 4) {
                    run.insert(run.end(), xy, xy + 8);
                    if (rng() % 7 == 0)
                        handRun();
                } else {
                    handRun();
                    inRuns.AddPolygon(xy, count, clip);
                }
                byEdge.MoveTo(xy[0], xy[1], clip);
                for (int c = 1; c < count; ++c)
                    byEdge.LineTo(xy[2 * c], xy[2 * c + 1], clip);
                byEdge.LineTo(xy[0], xy[1], clip);
                strokePieces.emplace_back(xy, xy + 2 * count);
                x = std::clamp(nx, -6.0, kW + 6.0);
                y = std::clamp(ny, -6.0, kH + 6.0);
            }
            int xMin = INT_MAX, yMin = INT_MAX, xMax = INT_MIN, yMax = INT_MIN;
            for (const std::vector<int>& piece : strokePieces) {
                for (size_t i = 0; i < piece.size(); i += 2) {
                    xMin = std::min(xMin, piece[i] >> 8);
                    xMax = std::max(xMax, piece[i] >> 8);
                    yMin = std::min(yMin, piece[i + 1] >> 8);
                    yMax = std::max(yMax, piece[i + 1] >> 8);
                }
            }
            const int shrink = stroke % 3 == 2 ? 1 : 0;
            inBox.BeginBox(xMin, yMin, xMax - shrink, yMax, clip);
            for (const std::vector<int>& piece : strokePieces) {
                if (piece.size() == 8)
                    inBox.AddQuads(piece.data(), 1, clip);
                else
                    inBox.AddPolygon(piece.data(), 6, clip);
            }
            const uint32_t colour = 0xC0000000u | (rng() & 0xFFFFFFu);
            whole.Sweep(pieces, colour);
            byEdge.Sweep(edges, colour);
            handRun();
            inRuns.Sweep(runs, colour);
            inBox.Sweep(boxed, colour);
        }
        DumpPng(pieces, k.clipped ? "thin_pieces_clipped" : "thin_pieces");
        int marked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(PixelAt(pieces, x, y), PixelAt(edges, x, y)) << x << "," << y;
                ASSERT_EQ(PixelAt(runs, x, y), PixelAt(edges, x, y)) << "in runs at " << x << "," << y;
                ASSERT_EQ(PixelAt(boxed, x, y), PixelAt(edges, x, y)) << "in the box at " << x << "," << y;
                marked += PixelAt(pieces, x, y) != kWhite;
            }
        EXPECT_GT(marked, k.clipped ? 800 : 2000);
    }
}

// Small fills, as a map's areas are, take the walk without the clip's tests
// when their points' box lies in the clip and the kept rows, the checked one
// when they cross the canvas's or the clip's edges (a band's rows among
// them). Either must sweep to the bytes their edges added one by one give,
// with the canvas origin's offset, sub-paths that open anywhere, and several
// fills sharing one sweep so that a cell left open meets the next.
TEST(Rasteriser, SmallFillsSweepAsTheirEdges)
{
    struct Case {
        bool clipped;
        bool nonZero;
    };
    const Case cases[] = {{false, false}, {true, false}, {true, true}, {false, true}};
    constexpr int kW = 96, kH = 64;
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.clipped ? "clipped" : "whole") << (k.nonZero ? " non-zero" : " even-odd"));
        Canvas paths, edges, boxed;
        for (Canvas* c : {&paths, &edges, &boxed}) {
            ASSERT_TRUE(c->SetSize(kW, kH));
            FillAll(*c, kWhite);
            if (k.clipped) {
                ASSERT_TRUE(c->PushClip(13, 9, 61, 40));
            }
            c->strokeRule = k.nonZero;
        }
        // The third takes the dense box where a sweep's first path lies in
        // it; the paths after it in the same sweep may not.
        Rasteriser whole, byEdge, dense;
        for (Rasteriser* r : {&whole, &byEdge, &dense}) {
            ASSERT_TRUE(r->Resize(kW, kH));
            r->Reset(kH);
        }
        const CellClip clip = paths.Clip();
        auto at = [](double v) { return int(std::lround(v * 256)); };
        for (int sweep = 0; sweep < 80; ++sweep) {
            const int64_t ox = int64_t(rng() % 9) * 256 - 4 * 256 + int64_t(rng() % 256);
            const int64_t oy = int64_t(rng() % 9) * 256 - 4 * 256 + int64_t(rng() % 256);
            const int fills = 1 + int(rng() % 6);
            for (int f = 0; f < fills; ++f) {
                // A parcel 1 to 14 pixels across, now and then on or past an edge.
                const double cx = unit(rng) * (kW + 8) - 4, cy = unit(rng) * (kH + 8) - 4;
                const double size = 1 + unit(rng) * 13;
                std::vector<PathPoint> pts;
                const int rings = 1 + int(rng() % 2);
                for (int r = 0; r < rings; ++r) {
                    const int corners = 3 + int(rng() % 5);
                    for (int c = 0; c <= corners; ++c) {
                        const int kind = c == 0 && (r > 0 || rng() % 4 != 0) ? PathMove : PathLine;
                        const int corner = c % corners;
                        const double angle = corner * 2 * M_PI / corners + unit(rng) * 0.5;
                        const double radius = size * (0.2 + 0.8 * unit(rng)) / (r + 1);
                        pts.push_back(PathPoint{at(cx + radius * std::cos(angle)), at(cy + radius * std::sin(angle)), kind});
                    }
                }
                whole.AddPath(pts.data(), int(pts.size()), ox, oy, clip);
                dense.AddPath(pts.data(), int(pts.size()), ox, oy, clip, true);
                for (size_t i = 0; i < pts.size(); ++i) {
                    const int x = int(pts[i].x + ox), y = int(pts[i].y + oy);
                    if (i == 0 || pts[i].kind == PathMove)
                        byEdge.MoveTo(x, y, clip);
                    else
                        byEdge.LineTo(x, y, clip);
                }
            }
            const uint32_t colour = 0xC0000000u | (rng() & 0xFFFFFFu);
            whole.Sweep(paths, colour);
            byEdge.Sweep(edges, colour);
            dense.Sweep(boxed, colour);
        }
        DumpPng(paths, k.clipped ? "small_fills_clipped" : "small_fills");
        int marked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(PixelAt(paths, x, y), PixelAt(edges, x, y)) << x << "," << y;
                ASSERT_EQ(PixelAt(boxed, x, y), PixelAt(edges, x, y)) << "in the box at " << x << "," << y;
                marked += PixelAt(paths, x, y) != kWhite;
            }
        EXPECT_GT(marked, k.clipped ? 600 : 2000);
    }
}

// A row's cells are summed per column when they lie close together and
// sorted when they lie far apart. Copies of a small self-crossing shape far
// apart on one row, swept together, must give the pixels each copy gives
// swept alone, under either rule.
TEST(Rasteriser, RowsSweepAlikeCloseTogetherAndFarApart)
{
    constexpr int kW = 640, kH = 40, kCopies = 3, kApart = 200 * 256;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto at = [](double v) { return int(std::lround(v * 256)); };
    for (const bool nonZero : {true, false}) {
        SCOPED_TRACE(nonZero ? "non-zero" : "even-odd");
        Canvas together, alone;
        for (Canvas* c : {&together, &alone}) {
            ASSERT_TRUE(c->SetSize(kW, kH));
            FillAll(*c, kWhite);
            c->strokeRule = nonZero;
        }
        Rasteriser joint, single;
        for (Rasteriser* r : {&joint, &single}) {
            ASSERT_TRUE(r->Resize(kW, kH));
            r->Reset(kH);
        }
        const CellClip clip = together.Clip();
        for (int shape = 0; shape < 40; ++shape) {
            // 3 to 10 corners in any order within 1 to 14 pixels: rows of
            // two to a dozen cells.
            const double cx = 8 + unit(rng) * 20, cy = 4 + unit(rng) * (kH - 8), size = 1 + unit(rng) * 13;
            const int corners = 3 + int(rng() % 8);
            std::vector<PathPoint> pts;
            for (int c = 0; c <= corners; ++c) {
                const double x = cx + (unit(rng) - 0.5) * size, y = cy + (unit(rng) - 0.5) * size;
                pts.push_back(PathPoint{at(x), at(y), c == 0 ? PathMove : PathLine});
            }
            pts.push_back(PathPoint{pts[0].x, pts[0].y, PathLine});
            const int n = int(pts.size());
            const int64_t shift = int64_t(shape % 3) * 256 * 50;
            const uint32_t colour = 0xA0000000u | (rng() & 0xFFFFFFu);
            for (int copy = 0; copy < kCopies; ++copy)
                joint.AddPath(pts.data(), n, shift + int64_t(copy) * kApart, 0, clip);
            joint.Sweep(together, colour);
            for (int copy = 0; copy < kCopies; ++copy) {
                single.AddPath(pts.data(), n, shift + int64_t(copy) * kApart, 0, clip);
                single.Sweep(alone, colour);
            }
        }
        int marked = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                ASSERT_EQ(PixelAt(together, x, y), PixelAt(alone, x, y)) << x << "," << y;
                marked += PixelAt(together, x, y) != kWhite;
            }
        EXPECT_GT(marked, 1500);
    }
}

// The sweep blends the short spans inside thin strokes and small fills
// itself, longer ones through BlendSpan; BlendSpan blends every pixel of a
// patterned fill. A pattern of all set bits must then give the bytes of no
// pattern, opaque or translucent, under either rule, clipped or not.
TEST(Rasteriser, ShortSpansBlendAsBlendSpanDoes)
{
    static const uint16_t kAllSet[16] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
        0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    constexpr int kW = 80, kH = 56;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto at = [](double v) { return int(std::lround(v * 256)); };
    for (int variant = 0; variant < 4; ++variant) {
        const bool clipped = variant & 1, nonZero = variant & 2;
        SCOPED_TRACE(testing::Message() << (clipped ? "clipped" : "whole") << (nonZero ? " non-zero" : " even-odd"));
        Canvas plain, patterned;
        ASSERT_TRUE(plain.SetSize(kW, kH));
        ASSERT_TRUE(patterned.SetSize(kW, kH));
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                plain.RowPixels(y)[x] = patterned.RowPixels(y)[x] = 0xFF000000u | (rng() & 0xFFFFFFu);
        if (clipped) {
            ASSERT_TRUE(plain.PushClip(7, 5, 50, 37));
            ASSERT_TRUE(patterned.PushClip(7, 5, 50, 37));
        }
        plain.strokeRule = patterned.strokeRule = nonZero;
        patterned.pattern = kAllSet;
        Rasteriser a, b;
        ASSERT_TRUE(a.Resize(kW, kH));
        ASSERT_TRUE(b.Resize(kW, kH));
        a.Reset(kH);
        b.Reset(kH);
        const CellClip clip = plain.Clip();
        for (int shape = 0; shape < 400; ++shape) {
            const double x = unit(rng) * (kW + 6) - 3, y = unit(rng) * (kH + 6) - 3;
            const double angle = unit(rng) * 2 * M_PI, length = 0.5 + unit(rng) * 10;
            const double half = 0.25 + unit(rng) * 10; // spans of 0 to 20 pixels between the sides
            const double ox = -std::sin(angle) * half, oy = std::cos(angle) * half;
            const double nx = x + length * std::cos(angle), ny = y + length * std::sin(angle);
            const int quad[8] = {at(x + ox), at(y + oy), at(x - ox), at(y - oy), at(nx - ox), at(ny - oy),
                at(nx + ox), at(ny + oy)};
            a.AddPolygon(quad, 4, clip);
            b.AddPolygon(quad, 4, clip);
            // Opaque and translucent colours, never white (a pattern's
            // set bits paint nothing in white).
            const uint32_t alpha = rng() % 3 == 0 ? 0xFF000000u : (uint32_t(rng() % 255) << 24);
            const uint32_t colour = alpha | (rng() & 0xFFFFFEu);
            if (rng() % 3 == 0) {
                a.Sweep(plain, colour);
                b.Sweep(patterned, colour);
            }
        }
        a.Sweep(plain, 0x80FF0000u);
        b.Sweep(patterned, 0x80FF0000u);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(PixelAt(plain, x, y), PixelAt(patterned, x, y)) << x << "," << y;
    }
}

// Fills whose edges run hundreds of thousands of pixels past the canvas,
// above, below and beside it, draw what the same shapes cut short draw on a
// canvas large enough to hold them whole, shifted to its middle, where
// nothing is skipped, folded or dropped. The long edges have slopes of 0,
// 1/2, 1, 2 and upright, with even ends, so every crossing of a pixel's side
// is exact either way and the two must agree byte for byte. Walking every
// row of the far edges would take minutes under the sanitizers; only the
// canvas's rows may be walked. The far ends stay inside the rasteriser's
// +-2^20 pixels, where nothing is clamped.
TEST(Rasteriser, FarOffEdgesDrawAsTheirPartsNearTheCanvas)
{
    constexpr int kW = 64, kH = 48;
    // Pixels from the canvas: the far reach, the cut one, and how far left
    // a cut wedge's long side stays clear of the canvas at the steepest slope.
    constexpr int kFar = 300000, kNear = 52, kNearWide = 180;
    constexpr int kMargin = 300; // of the large canvas, past the shapes cut short
    std::mt19937 rng(5);
    auto even = [&](int lo, int hi) { return (lo + int(rng() % unsigned(hi - lo))) * 256 + 2 * int(rng() % 128); };
    for (bool nonZero : {true, false}) {
        SCOPED_TRACE(nonZero ? "non-zero" : "even-odd");
        Canvas far, near;
        ASSERT_TRUE(far.SetSize(kW, kH));
        ASSERT_TRUE(near.SetSize(kW + 2 * kMargin, kH + 2 * kMargin));
        FillAll(far, kWhite);
        FillAll(near, kWhite);
        far.strokeRule = near.strokeRule = nonZero;
        auto corner = [&](Canvas& c, int x, int y, bool first) {
            if (&c == &near) {
                x += kMargin * 256;
                y += kMargin * 256;
            }
            if (first) {
                c.subpathX = x;
                c.subpathY = y;
            }
            c.AddPathPoint(x, y, first ? PathMove : PathLine);
        };
        for (int shape = 0; shape < 3000; ++shape) {
            // A band through a point of the canvas, along (1, s) or upright,
            // running reach pixels up and down from it; its ends are
            // horizontal, above and below the canvas.
            const int cx = even(0, kW), cy = even(0, kH), w = even(0, 3) + 64;
            const int slopes[][2] = {{1, 1}, {-1, 1}, {2, 1}, {-2, 1}, {1, 2}, {-1, 2}, {0, 1}};
            const auto& sl = slopes[rng() % 7];
            const bool leftward = rng() % 3 == 0;
            for (Canvas* c : {&far, &near}) {
                const int64_t reach = int64_t(c == &far ? kFar : kNear) * 256 * sl[1];
                const int64_t run = reach * sl[0] / sl[1];
                // Some reach far left instead: a wedge whose long side lies
                // left of the canvas over all its rows, giving only cover.
                const int64_t wide = leftward ? int64_t(c == &far ? kFar : kNearWide) * 256 : w;
                const int64_t pts[4][2] = {{cx - run - wide, cy - reach}, {cx - run + w, cy - reach},
                    {cx + run + w, cy + reach}, {cx + run - wide, cy + reach}};
                for (int k = 0; k < 4; ++k)
                    corner(*c, int(pts[k][0]), int(pts[k][1]), k == 0);
                corner(*c, int(pts[0][0]), int(pts[0][1]), false);
            }
            // Horizontal bands far wider than the canvas, too.
            if (shape % 8 == 0) {
                const int y0 = even(-2, kH), y1 = y0 + even(1, 6);
                for (Canvas* c : {&far, &near}) {
                    const int r = (c == &far ? kFar : kNearWide) * 256;
                    corner(*c, -r, y0, true);
                    corner(*c, r, y0, false);
                    corner(*c, r, y1, false);
                    corner(*c, -r, y1, false);
                    corner(*c, -r, y0, false);
                }
            }
            // Each fill is compared before the next covers it.
            if (shape % 50 == 49) {
                const uint32_t colour = 0x90000000u | (rng() & 0xFFFFFFu);
                far.FillPath(colour, 1, 0);
                near.FillPath(colour, 1, 0);
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        ASSERT_EQ(PixelAt(far, x, y), PixelAt(near, x + kMargin, y + kMargin))
                            << "shape " << shape << " at " << x << "," << y;
            }
        }
        DumpPng(far, nonZero ? "far_edges_non_zero" : "far_edges_even_odd");
        EXPECT_GT(CountNot(far, kWhite), kW * kH / 2);
    }
}

} // namespace
