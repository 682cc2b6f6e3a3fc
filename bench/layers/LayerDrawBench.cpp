// One 1340 x 860 render of a vector layer at 1:1,000, 1:25,000 and
// 1:200,000: 100,000 five-vertex parcels, 1,000,000 points (symbol 1006,
// decluttered) or 50,000 fifty-vertex lines, labels off and on. The
// reference fills and strokes the same screen paths with cairo's image
// backend, both sides starting from a canvas cleared to white. Points are
// compared at 1:1,000 with "ref_circle", cairo drawing the symbol's own
// filled and outlined circle; cairo's squares (it does no declutter) are
// listed beside them without a ratio. Cairo
// draws no labels: the labelled cases (last argument 1) are listed
// beside cairo's time without a ratio.
// Each layer is drawn once before the timing: that first draw builds the
// table's spatial index, whose cost IndexBuild shows on its own.
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#if RAVOLIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 860;
constexpr double kCentre = 25000.0;
constexpr double kSpread = 50000.0; // the data covers 50 km square
const double kScales[] = { 1000, 25000, 200000 };

enum Kind { Parcels = 0, Points = 1, Lines = 2 };

std::unique_ptr<LayerVector> MakeLayer(int kind)
{
    auto layer = std::make_unique<LayerVector>();
    layer->geomType = kind == Parcels ? 3 : (kind == Points ? 1 : 2);
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    LayerClass* c = layer->AddClass(0xFF3070C0u, 0, 0, nullptr, 0);
    c->Symbol.SetInt(1006);
    std::mt19937 rng(kind + 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int count = kind == Parcels ? 100000 : (kind == Points ? 1000000 : 50000);
    Record record;
    layer->table.Populate(record);
    char name[32];
    for (int k = 0; k < count; ++k) {
        const double x = kCentre + (u(rng) - 0.5) * kSpread, y = kCentre + (u(rng) - 0.5) * kSpread;
        record.geometry.Init(
            kind == Parcels ? GeometryArea : (kind == Points ? GeometryPoint : GeometryLine));
        if (kind == Parcels) {
            const double w = 10 + u(rng) * 40, h = 10 + u(rng) * 40;
            for (const auto& p : { Point { x, y, 0 }, Point { x + w, y, 0 }, Point { x + w, y + h, 0 },
                     Point { x + w / 2, y + h * 1.2, 0 }, Point { x, y + h, 0 } })
                record.geometry.AddPoint(p);
        } else if (kind == Points) {
            record.geometry.AddPoint(Point { x, y, 0 });
        } else {
            double px = x, py = y;
            for (int i = 0; i < 50; ++i) {
                record.geometry.AddPoint(Point { px, py, 0 });
                px += (u(rng) - 0.5) * 40;
                py += (u(rng) - 0.5) * 40;
            }
        }
        std::snprintf(name, sizeof name, "R%d", k);
        record.values[0].SetText(name);
        layer->table.AddRecord(record, WriteLoad);
    }
    return layer;
}

LayerVector& Layer(int kind)
{
    static std::unique_ptr<LayerVector> layers[3];
    if (!layers[kind])
        layers[kind] = MakeLayer(kind);
    return *layers[kind];
}

struct View {
    explicit View(double scale)
    {
        canvas.SetSize(kWidth, kHeight);
        view.pixelSizeMm = 0.2;
        view.SetScreenSize(kWidth, kHeight);
        view.mapCentreX = kCentre;
        view.mapCentreY = kCentre;
        view.SetScale(scale, false);
        double extent[4];
        view.GetViewExtent(extent);
        canvas.SetView(&view);
        SetAppFolder(GetDefaultAppFolder().GetText());
        canvas.SetFont(0);
    }
    Canvas canvas;
    ViewTransform view;
};

void DrawOurs(benchmark::State& state)
{
    const int kind = int(state.range(0));
    const double scale = kScales[state.range(1)];
    LayerVector& layer = Layer(kind);
    layer.Label1.SetInt(state.range(2) ? 2 : 1);
    View v(scale);
    // The first draw of a large layer also builds its spatial index; the
    // timed draws are the ones that follow, as when a user pans or zooms.
    layer.Draw(&v.canvas);
    int drawn = 0;
    for (auto _ : state) {
        v.canvas.FillRect(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
        v.canvas.labels.Clear();
        v.canvas.labelMask.Reset(kWidth, kHeight);
        drawn = layer.Draw(&v.canvas);
        benchmark::DoNotOptimize(drawn);
    }
    state.counters["records"] = drawn;
    SetAnswer(state, drawn);
}

// The index a large table builds at its first window read.
void IndexBuild(benchmark::State& state)
{
    LayerVector& layer = Layer(int(state.range(0)));
    std::vector<int> rows;
    const BoundingBox window { kCentre, kCentre, kCentre + 100, kCentre + 100 };
    for (auto _ : state) {
        state.PauseTiming();
        layer.table.Sort(-1, false, false, false); // drops the index
        state.ResumeTiming();
        layer.table.GetWindowCandidates(window, rows);
    }
    state.counters["rows"] = double(rows.size());
}
BENCHMARK(IndexBuild)->Name("IndexBuild/ours")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_CAIRO
// The screen paths of the records in view, made once outside the timing.
std::vector<std::vector<std::pair<double, double>>> ScreenPaths(LayerVector& layer, View& v)
{
    std::vector<std::vector<std::pair<double, double>>> out;
    Record record;
    layer.table.Populate(record);
    const BoundingBox extent { v.view.extent[0], v.view.extent[1], v.view.extent[2], v.view.extent[3] };
    for (int i = 0; i < layer.table.GetRecordCount(); ++i) {
        if (!layer.table.GetRecord(i, record, false, &extent))
            continue;
        std::vector<std::pair<double, double>> path;
        for (const GeometryPart& part : record.geometry.parts)
            for (const Point& p : part) {
                double sx, sy;
                v.view.MapToScreen(p.x, p.y, sx, sy);
                path.push_back({ sx, sy });
            }
        out.push_back(std::move(path));
    }
    return out;
}

// circle: points as the symbol itself, a filled and outlined circle (an arc
// path per point, as ours rasterises the symbol's path per point).
void DrawCairo(benchmark::State& state, bool circle)
{
    const int kind = int(state.range(0));
    const double scale = kScales[state.range(1)];
    LayerVector& layer = Layer(kind);
    View v(scale);
    const auto paths = ScreenPaths(layer, v);
    // Both sides take the same records.
    layer.Label1.SetInt(1);
    if (layer.Draw(&v.canvas) != int(paths.size())) {
        state.SkipWithError("the two sides disagree on the records in view");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const double symbol = 10 * 25.4 / 72 / 0.2;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const auto& path : paths) {
            if (kind == Points && circle) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, path[0].first, path[0].second, symbol * 96 / 256, 0, 2 * M_PI);
                cairo_set_source_rgb(cr, 0.75, 0.44, 0.19);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_set_line_width(cr, symbol * 5 / 256);
                cairo_stroke(cr);
                continue;
            }
            if (kind == Points) {
                cairo_rectangle(cr, path[0].first - symbol / 2, path[0].second - symbol / 2, symbol, symbol);
                cairo_set_source_rgb(cr, 0.75, 0.44, 0.19);
                cairo_fill(cr);
                continue;
            }
            cairo_move_to(cr, path[0].first, path[0].second);
            for (size_t i = 1; i < path.size(); ++i)
                cairo_line_to(cr, path[i].first, path[i].second);
            if (kind == Parcels) {
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 0.75, 0.44, 0.19);
                cairo_fill_preserve(cr);
            }
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_set_line_width(cr, 0.2 * 25.4 / 72 / 0.2);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["records"] = double(paths.size());
    SetAnswer(state, double(paths.size()));
}

void DrawRef(benchmark::State& state) { DrawCairo(state, false); }
void DrawRefCircle(benchmark::State& state) { DrawCairo(state, true); }
#endif

void Args(benchmark::internal::Benchmark* b, bool labels)
{
    for (int kind = 0; kind < 3; ++kind)
        for (int scale = 0; scale < 3; ++scale)
            for (int label = 0; label <= (labels ? 1 : 0); ++label)
                b->Args({ kind, scale, label });
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(DrawOurs)->Name("Draw/ours")->Apply([](benchmark::internal::Benchmark* b) { Args(b, true); });
#if RAVOLIN_HAVE_CAIRO
BENCHMARK(DrawRef)->Name("Draw/ref")->Apply([](benchmark::internal::Benchmark* b) {
    for (int kind : { Parcels, Lines })
        for (int scale = 0; scale < 3; ++scale)
            b->Args({ kind, scale, 0 });
    b->Unit(benchmark::kMillisecond);
});
// Cairo's squares are not our circle symbol: listed without a ratio.
BENCHMARK(DrawRef)->Name("Draw/cairo_squares")->Apply([](benchmark::internal::Benchmark* b) {
    for (int scale = 0; scale < 3; ++scale)
        b->Args({ Points, scale, 0 });
    b->Unit(benchmark::kMillisecond);
});
// With labels on ours also places and draws the labels; cairo draws none,
// so those cases are listed beside ours without a ratio.
BENCHMARK(DrawRef)->Name("Draw/cairo_without_labels")->Apply([](benchmark::internal::Benchmark* b) {
    for (int kind = 0; kind < 3; ++kind)
        for (int scale = 0; scale < 3; ++scale)
            b->Args({ kind, scale, 1 });
    b->Unit(benchmark::kMillisecond);
});
// The point symbol drawn as the same circle, at 1:1,000 only: at smaller
// scales ours leaves out the points its declutter hides and cairo, which has
// none, would draw them all, so the two would not do the same work.
BENCHMARK(DrawRefCircle)->Name("Draw/ref_circle")->Args({ Points, 0, 0 })->Unit(benchmark::kMillisecond);
#endif

} // namespace
