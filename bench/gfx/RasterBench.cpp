// One 1920 x 1080 frame of filled polygons and stroked polylines, drawn by our
// canvas and by cairo's image backend from the same coordinates. The two must
// draw the same thing: our stroke has round ends and joins from two pixels of
// width up (butt ends below), and merges segments of at most two pixels
// (octagonal length) into the next, so cairo gets those caps and joins and
// the same merged vertices. Each side also draws the first few hundred shapes
// once on white; the pixels they cover are the answer, which must agree
// within a few percent (antialiasing and our octagonal widths differ a little).
#include "Answer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "gfx/canvas/Canvas.h"

#if RAVOLIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Shape {
    std::vector<std::pair<int, int>> points; // 24.8
    uint32_t colour;
};

// 10,000 random 20-vertex polygons of about 50 pixels.
const std::vector<Shape>& Polygons()
{
    static std::vector<Shape> shapes = [] {
        std::vector<Shape> out;
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int k = 0; k < 10000; ++k) {
            Shape s;
            double cx = u(rng) * kWidth, cy = u(rng) * kHeight;
            for (int i = 0; i < 20; ++i)
                s.points.push_back({int((cx + (u(rng) - 0.5) * 50) * 256), int((cy + (u(rng) - 0.5) * 50) * 256)});
            s.colour = 0xFF000000u | uint32_t(rng() & 0xFFFFFF);
            out.push_back(s);
        }
        return out;
    }();
    return shapes;
}

// 10,000 random walks of 100 vertices, steps of up to 8 pixels.
const std::vector<Shape>& Polylines()
{
    static std::vector<Shape> shapes = [] {
        std::vector<Shape> out;
        std::mt19937 rng(2);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int k = 0; k < 10000; ++k) {
            Shape s;
            double x = u(rng) * kWidth, y = u(rng) * kHeight;
            for (int i = 0; i < 100; ++i) {
                s.points.push_back({int(x * 256), int(y * 256)});
                x += (u(rng) - 0.5) * 16;
                y += (u(rng) - 0.5) * 16;
            }
            s.colour = 0xFF000000u | uint32_t(rng() & 0xFFFFFF);
            out.push_back(s);
        }
        return out;
    }();
    return shapes;
}

constexpr int kCheckShapes = 300;
constexpr double kFillTolerance = 0.01;
constexpr double kStrokeTolerance = 0.03;
// A line of one pixel takes its width across from an octagonal length, up to
// 13% wider than cairo's on diagonals: about 7% more ink over random walks.
constexpr double kThinStrokeTolerance = 0.08;

// The check draws every shape in black on white: how far a pixel's green
// moved from white is how much of it is covered, antialiasing included.
int Ink(uint32_t argb)
{
    return 255 - int((argb >> 8) & 0xFF);
}

int64_t Octagonal(int64_t dx, int64_t dy)
{
    dx = std::llabs(dx);
    dy = std::llabs(dy);
    return dx > dy ? dx + dy / 4 : dy + dx / 4;
}

double CoveredOurs(const std::vector<Shape>& shapes, bool fill, int halfWidth)
{
    Canvas canvas;
    canvas.SetSize(kWidth, kHeight);
    canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    for (int k = 0; k < kCheckShapes; ++k) {
        const Shape& s = shapes[size_t(k)];
        canvas.subpathX = s.points[0].first;
        canvas.subpathY = s.points[0].second;
        canvas.AddPathPoint(s.points[0].first, s.points[0].second, PathMove);
        for (size_t i = 1; i < s.points.size(); ++i)
            canvas.AddPathPoint(s.points[i].first, s.points[i].second, PathLine);
        if (fill)
            canvas.FillPath(0xFF000000, 1, 0);
        else
            canvas.StrokePath(0xFF000000, halfWidth, 1);
    }
    double covered = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint32_t* row = canvas.RowPixels(y);
        for (int x = 0; x < kWidth; ++x)
            covered += Ink(row[x]);
    }
    return covered / 255;
}

void FillPolygonsOurs(benchmark::State& state)
{
    Canvas canvas;
    canvas.SetSize(kWidth, kHeight);
    canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    const auto& shapes = Polygons();
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            canvas.subpathX = s.points[0].first;
            canvas.subpathY = s.points[0].second;
            canvas.AddPathPoint(s.points[0].first, s.points[0].second, PathMove);
            for (size_t i = 1; i < s.points.size(); ++i)
                canvas.AddPathPoint(s.points[i].first, s.points[i].second, PathLine);
            canvas.FillPath(s.colour, 1, 0);
        }
        benchmark::DoNotOptimize(canvas.pixels);
    }
    SetAnswer(state, CoveredOurs(shapes, true, 0), kFillTolerance);
}
BENCHMARK(FillPolygonsOurs)->Name("FillPolygons/ours")->Unit(benchmark::kMillisecond);

void StrokePolylinesOurs(benchmark::State& state)
{
    Canvas canvas;
    canvas.SetSize(kWidth, kHeight);
    canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFF);
    const auto& shapes = Polylines();
    int halfWidth = int(state.range(0)) * 128;
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            canvas.AddPathPoint(s.points[0].first, s.points[0].second, PathMove);
            for (size_t i = 1; i < s.points.size(); ++i)
                canvas.AddPathPoint(s.points[i].first, s.points[i].second, PathLine);
            canvas.StrokePath(s.colour, halfWidth, 1);
        }
        benchmark::DoNotOptimize(canvas.pixels);
    }
    SetAnswer(state, CoveredOurs(shapes, false, halfWidth),
        state.range(0) > 1 ? kStrokeTolerance : kThinStrokeTolerance);
}
BENCHMARK(StrokePolylinesOurs)->Name("StrokePolylines/ours")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_CAIRO
void SetColour(cairo_t* cr, uint32_t c)
{
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

void FillShape(cairo_t* cr, const Shape& s, bool black = false)
{
    cairo_move_to(cr, s.points[0].first / 256.0, s.points[0].second / 256.0);
    for (size_t i = 1; i < s.points.size(); ++i)
        cairo_line_to(cr, s.points[i].first / 256.0, s.points[i].second / 256.0);
    cairo_close_path(cr);
    SetColour(cr, black ? 0xFF000000 : s.colour);
    cairo_fill(cr);
}

// The same vertices our stroker keeps: a point within two pixels of the last
// one kept is passed over, unless it ends the line.
void StrokeShape(cairo_t* cr, const Shape& s, bool black = false)
{
    size_t kept = 0;
    cairo_move_to(cr, s.points[0].first / 256.0, s.points[0].second / 256.0);
    for (size_t i = 1; i < s.points.size(); ++i) {
        bool last = i + 1 == s.points.size();
        int64_t dx = s.points[i].first - s.points[kept].first;
        int64_t dy = s.points[i].second - s.points[kept].second;
        if (!last && Octagonal(dx, dy) <= 512)
            continue;
        cairo_line_to(cr, s.points[i].first / 256.0, s.points[i].second / 256.0);
        kept = i;
    }
    SetColour(cr, black ? 0xFF000000 : s.colour);
    cairo_stroke(cr);
}

// Our caps and joins for a line of this width.
void SetStrokeStyle(cairo_t* cr, int pixels)
{
    cairo_set_line_width(cr, double(pixels));
    bool round = pixels * 128 > 256;
    cairo_set_line_cap(cr, round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_BEVEL);
}

double CoveredRef(const std::vector<Shape>& shapes, bool fill, int pixels)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    SetStrokeStyle(cr, pixels);
    for (int k = 0; k < kCheckShapes; ++k) {
        if (fill)
            FillShape(cr, shapes[size_t(k)], true);
        else
            StrokeShape(cr, shapes[size_t(k)], true);
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    double covered = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < kWidth; ++x)
            covered += Ink(row[x]);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return covered / 255;
}

void FillPolygonsRef(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const auto& shapes = Polygons();
    for (auto _ : state) {
        for (const Shape& s : shapes)
            FillShape(cr, s);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SetAnswer(state, CoveredRef(shapes, true, 1), kFillTolerance);
}
BENCHMARK(FillPolygonsRef)->Name("FillPolygons/ref")->Unit(benchmark::kMillisecond);

void StrokePolylinesRef(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    SetStrokeStyle(cr, int(state.range(0)));
    const auto& shapes = Polylines();
    for (auto _ : state) {
        for (const Shape& s : shapes)
            StrokeShape(cr, s);
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SetAnswer(state, CoveredRef(shapes, false, int(state.range(0))),
        state.range(0) > 1 ? kStrokeTolerance : kThinStrokeTolerance);
}
BENCHMARK(StrokePolylinesRef)->Name("StrokePolylines/ref")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
#endif

} // namespace
