// Coverage of filled paths against outside rasterisers: FreeType's gray
// rasteriser and cairo's image backend, fed the very same polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "CanvasTestUtil.h"

#if RAVOLIN_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif
#if RAVOLIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kSize = 96;

// Contours in 24.8 pixels, y downwards.
using Contour = std::vector<std::pair<int, int>>;
using Shape = std::vector<Contour>;

// Coordinates on a 1/64 pixel grid so that 26.6 outlines hold them exactly.
int Snap(double px)
{
    return int(std::lround(px * 64)) * 4;
}

// Random 20-vertex polygons of about 50 pixels; they cross themselves.
std::vector<Shape> CrossingShapes()
{
    std::vector<Shape> shapes;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 12; ++k) {
        double cx = 20 + 56 * u(rng), cy = 20 + 56 * u(rng);
        Contour c;
        for (int i = 0; i < 20; ++i)
            c.push_back({Snap(cx - 25 + 50 * u(rng)), Snap(cy - 25 + 50 * u(rng))});
        shapes.push_back({c});
    }
    return shapes;
}

// Circles, thin slivers at every angle and a quadrilateral with a hole.
std::vector<Shape> SimpleShapes()
{
    std::vector<Shape> shapes;
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 6; ++k) { // circles, flattened by our own builder
        Canvas tmp;
        double r = 2 + 40 * u(rng), cx = 48 + 4 * u(rng), cy = 48 + 4 * u(rng);
        tmp.PathEllipse(Snap(cx - r), Snap(cy - r), Snap(cx + r), Snap(cy + r));
        Contour c;
        for (const PathPoint& p : tmp.path)
            c.push_back({p.x & ~3, p.y & ~3});
        shapes.push_back({c});
    }
    for (int k = 0; k < 12; ++k) { // thin slivers at every angle
        double a = k * M_PI / 12 + 0.05, w = 0.05 + 0.4 * u(rng);
        double dx = std::cos(a) * 45, dy = std::sin(a) * 45, nx = -std::sin(a) * w, ny = std::cos(a) * w;
        Contour c = {{Snap(48 - dx), Snap(48 - dy)}, {Snap(48 + dx + nx), Snap(48 + dy + ny)},
            {Snap(48 + dx - nx), Snap(48 + dy - ny)}};
        shapes.push_back({c});
    }
    Contour outer = {{Snap(10), Snap(10)}, {Snap(80.3), Snap(12.7)}, {Snap(85), Snap(85)}, {Snap(12), Snap(70)}};
    Contour inner = {{Snap(30), Snap(30)}, {Snap(30), Snap(55.25)}, {Snap(60.5), Snap(55.25)}, {Snap(60.5), Snap(30)}};
    shapes.push_back({outer, inner}); // a hole
    return shapes;
}

// Our coverage as the blue channel of opaque white swept over black.
std::vector<int> Ours(const Shape& s, bool evenOdd)
{
    Canvas c;
    c.SetSize(kSize, kSize);
    FillAll(c, 0xFF000000);
    c.strokeRule = !evenOdd;
    for (const Contour& contour : s) {
        c.subpathX = contour[0].first;
        c.subpathY = contour[0].second;
        c.AddPathPoint(contour[0].first, contour[0].second, PathMove);
        for (size_t i = 1; i < contour.size(); ++i)
            c.AddPathPoint(contour[i].first, contour[i].second, PathLine);
        c.AddPathPoint(contour[0].first, contour[0].second, PathLine);
    }
    c.FillPath(0xFFFFFFFF, 1, 0);
    std::vector<int> out(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            out[y * kSize + x] = int(PixelAt(c, x, y) & 0xFF);
    return out;
}

// Exact coverage of simple contours (holes wind the other way), by clipping
// each contour to every pixel square.
using Poly = std::vector<std::pair<double, double>>;

Poly ClipHalf(const Poly& poly, int axis, double limit, bool keepBelow)
{
    Poly out;
    for (size_t i = 0; i < poly.size(); ++i) {
        auto a = poly[i], b = poly[(i + 1) % poly.size()];
        double av = axis ? a.second : a.first, bv = axis ? b.second : b.first;
        bool ain = keepBelow ? av <= limit : av >= limit, bin = keepBelow ? bv <= limit : bv >= limit;
        if (ain)
            out.push_back(a);
        if (ain != bin) {
            double t = (limit - av) / (bv - av);
            out.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
        }
    }
    return out;
}

double SignedArea(const Poly& p)
{
    double s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        auto a = p[i], b = p[(i + 1) % p.size()];
        s += a.first * b.second - b.first * a.second;
    }
    return s / 2;
}

std::vector<int> Exact(const Shape& s)
{
    std::vector<int> out(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            double area = 0;
            for (const Contour& c : s) {
                Poly p;
                for (auto [px, py] : c)
                    p.push_back({px / 256.0, py / 256.0});
                p = ClipHalf(ClipHalf(ClipHalf(ClipHalf(p, 0, x, false), 0, x + 1, true), 1, y, false), 1, y + 1, true);
                if (p.size() > 2)
                    area += SignedArea(p);
            }
            int c = std::min(255, int(std::lround(std::fabs(area) * 256)));
            out[y * kSize + x] = WhiteOverBlack(c);
        }
    return out;
}

int MaxDifference(const std::vector<int>& a, const std::vector<int>& b)
{
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}

TEST(ReferenceRaster, CoverageMatchesTheExactArea)
{
    int n = 0;
    for (const Shape& s : SimpleShapes()) {
        EXPECT_LE(MaxDifference(Ours(s, false), Exact(s)), 2) << "shape " << n;
        ++n;
    }
}

#if RAVOLIN_HAVE_FREETYPE
struct SpanTarget {
    std::vector<int>* cover;
};

void CollectSpans(int y, int count, const FT_Span* spans, void* user)
{
    auto* t = static_cast<SpanTarget*>(user);
    int row = -y - 1; // outline y was negated
    if (row < 0 || row >= kSize)
        return;
    for (int i = 0; i < count; ++i)
        for (int x = spans[i].x; x < spans[i].x + spans[i].len; ++x)
            if (x >= 0 && x < kSize)
                (*t->cover)[row * kSize + x] = WhiteOverBlack(spans[i].coverage);
}

std::vector<int> FreeTypeCoverage(FT_Library lib, const Shape& s, bool evenOdd)
{
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const Contour& c : s) {
        for (auto [x, y] : c) {
            points.push_back({x / 4, -y / 4});
            tags.push_back(FT_CURVE_TAG_ON);
        }
        ends.push_back(short(points.size() - 1));
    }
    FT_Outline outline = {};
    outline.n_contours = short(ends.size());
    outline.n_points = short(points.size());
    outline.points = points.data();
    outline.tags = tags.data();
    outline.contours = ends.data();
    outline.flags = evenOdd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    std::vector<int> cover(kSize * kSize, 0);
    SpanTarget target{&cover};
    FT_Raster_Params params = {};
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = CollectSpans;
    params.user = &target;
    params.clip_box = {0, -kSize, kSize, 0};
    EXPECT_EQ(FT_Outline_Render(lib, &outline, &params), 0);
    return cover;
}

// The same cell algorithm: equal up to rounding. Both stay within 2 levels
// of the exact area, ours rounding the area term down and FreeType's up, so
// the two may lie 3 apart; where contours cross inside a pixel both give the
// same (signed-area) answer.
TEST(ReferenceRaster, CoverageMatchesFreeType)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    std::vector<Shape> shapes = SimpleShapes();
    for (const Shape& s : CrossingShapes())
        shapes.push_back(s);
    int n = 0;
    for (const Shape& s : shapes) {
        for (bool evenOdd : {false, true}) {
            std::vector<int> ours = Ours(s, evenOdd);
            std::vector<int> ref = FreeTypeCoverage(lib, s, evenOdd);
            EXPECT_LE(MaxDifference(ours, ref), 3) << "shape " << n << (evenOdd ? " even-odd" : " non-zero");
        }
        ++n;
    }
    FT_Done_FreeType(lib);
}
#else
TEST(ReferenceRaster, CoverageMatchesFreeType)
{
    GTEST_FAIL() << "built without FreeType (install libfreetype-dev)";
}
#endif

#if RAVOLIN_HAVE_CAIRO
std::vector<int> CairoCoverage(const Shape& s, bool evenOdd)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    for (const Contour& c : s) {
        cairo_move_to(cr, c[0].first / 256.0, c[0].second / 256.0);
        for (size_t i = 1; i < c.size(); ++i)
            cairo_line_to(cr, c[i].first / 256.0, c[i].second / 256.0);
        cairo_close_path(cr);
    }
    cairo_fill(cr);
    cairo_surface_flush(surface);
    std::vector<int> out(kSize * kSize);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            out[y * kSize + x] = data[y * stride + x * 4];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

// cairo samples 15 sub-rows a pixel where an edge starts or ends inside a
// row, so it strays further from the exact area than we do; the bound is its
// error, not ours. Self-crossing shapes are left out: there cairo applies
// the fill rule per sub-row while cell rasterisers sum signed areas.
TEST(ReferenceRaster, CoverageMatchesCairo)
{
    int n = 0;
    for (const Shape& s : SimpleShapes()) {
        for (bool evenOdd : {false, true}) {
            std::vector<int> ref = CairoCoverage(s, evenOdd);
            EXPECT_LE(MaxDifference(Ours(s, evenOdd), ref), 20) << "shape " << n;
        }
        ++n;
    }
    cairo_debug_reset_static_data();
}
#else
TEST(ReferenceRaster, CoverageMatchesCairo)
{
    GTEST_FAIL() << "built without cairo (install libcairo2-dev)";
}
#endif

} // namespace
