// One 1920 x 1080 frame of filled polygons and stroked polylines, drawn by our
// canvas and by cairo's image backend from the same coordinates.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "ui/canvas/Canvas.h"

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
}
BENCHMARK(StrokePolylinesOurs)->Name("StrokePolylines/ours")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_CAIRO
void SetColour(cairo_t* cr, uint32_t c)
{
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
}

void FillPolygonsRef(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const auto& shapes = Polygons();
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            cairo_move_to(cr, s.points[0].first / 256.0, s.points[0].second / 256.0);
            for (size_t i = 1; i < s.points.size(); ++i)
                cairo_line_to(cr, s.points[i].first / 256.0, s.points[i].second / 256.0);
            cairo_close_path(cr);
            SetColour(cr, s.colour);
            cairo_fill(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(FillPolygonsRef)->Name("FillPolygons/ref")->Unit(benchmark::kMillisecond);

void StrokePolylinesRef(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_width(cr, double(state.range(0)));
    const auto& shapes = Polylines();
    for (auto _ : state) {
        for (const Shape& s : shapes) {
            cairo_move_to(cr, s.points[0].first / 256.0, s.points[0].second / 256.0);
            for (size_t i = 1; i < s.points.size(); ++i)
                cairo_line_to(cr, s.points[i].first / 256.0, s.points[i].second / 256.0);
            SetColour(cr, s.colour);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(StrokePolylinesRef)->Name("StrokePolylines/ref")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
#endif

} // namespace
