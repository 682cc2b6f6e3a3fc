// The map view's three hot paths at 1340 x 860:
// - Render: the cached image of a map of 100,000 parcels, 1,000,000 points
//   and 50,000 lines at 1:1,000, 1:25,000 and 1:200,000 (budget 125 ms).
//   The reference fills and strokes the same screen paths with cairo, in
//   the same layer order, and draws each point as the symbol's own filled
//   and outlined circle. Ours leaves out the points whose symbol would
//   overlap one already drawn; the reference draws the same points, picked
//   with the same squares before the timing. The reference draws no scale
//   bar, so the pair renders without it; "ours_with_scale_bar" lists the
//   render as the view shows it, the bar's cost being the difference.
// - VertexRender: the cached image at 1:200,000 of a map whose lines and
//   areas alone bring 1,000,000 vertices into view (10,000 tracks of 50
//   vertices, 100,000 parcels of 5), within the same 125 ms budget. The
//   reference fills and strokes the same screen paths with cairo in the
//   same order; both sides count the paths they were given.
// Ours draws a layer's paths in horizontal bands of rows on the CPUs the
// process may use (as many threads as its affinity allows, up to 8), so the
// render pairs are timed by the wall clock on both sides; "cpu_ms" is the
// process's CPU time per render and "threads" the threads drawing bands.
// The reference draws on one thread, as its own users would.
// - Frame: one Draw with every overlay of the view (the cached image
//   copied, tool geometry, selection, division parts and line, sampling
//   plots, buffer, buttons); target 60 frames a second. Listed beside it
//   without a ratio: cairo painting the same image and the overlays' main
//   paths only (no buttons, labels, snap marks or vertex grips).
// - ScaledZoom: the cached image shown scaled while the wheel turns
//   (target under 8 ms). The reference paints it scaled, nearest neighbour.
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "foundation/AppGlobals.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "gfx/canvas/LabelMask.h"

#include <algorithm>
#include <cmath>
#include <ctime>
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
constexpr double kSpread = 50000.0;
const double kScales[] = { 1000, 25000, 200000 };

// The scaled copies are checked by their count of non-white pixels: both
// sides sample nearest neighbours, but may round a row or column apart.
constexpr double kInkTolerance = 0.01;

double InkPixels(const void* pixels, int stride)
{
    double ink = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(stride));
        for (int x = 0; x < kWidth; ++x)
            ink += (row[x] & 0xFFFFFFu) != 0xFFFFFFu;
    }
    return ink;
}

std::unique_ptr<LayerVector> MakeLayer(int kind, int count, uint32_t colour)
{
    auto layer = std::make_unique<LayerVector>();
    layer->geomType = kind;
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    LayerClass* c = layer->AddClass(colour, 0, 0, nullptr, 0);
    c->Symbol.SetInt(1006);
    std::mt19937 rng(kind);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Record record;
    layer->table.Populate(record);
    for (int k = 0; k < count; ++k) {
        double x = kCentre + (u(rng) - 0.5) * kSpread, y = kCentre + (u(rng) - 0.5) * kSpread;
        record.geometry.Init(kind);
        if (kind == GeometryArea) {
            double w = 10 + u(rng) * 40, h = 10 + u(rng) * 40;
            for (const auto& p : { Point { x, y, 0 }, Point { x + w, y, 0 }, Point { x + w, y + h, 0 },
                     Point { x + w / 2, y + h * 1.2, 0 }, Point { x, y + h, 0 } })
                record.geometry.AddPoint(p);
        } else if (kind == GeometryPoint) {
            record.geometry.AddPoint(Point { x, y, 0 });
        } else {
            for (int i = 0; i < 50; ++i) {
                record.geometry.AddPoint(Point { x, y, 0 });
                x += (u(rng) - 0.5) * 40;
                y += (u(rng) - 0.5) * 40;
            }
        }
        layer->table.AddRecord(record, WriteLoad);
    }
    return layer;
}

Map& TheMap()
{
    static Map* map = [] {
        auto* m = new Map;
        m->projection.grid.projectionType = ProjNone;
        m->Append(MakeLayer(GeometryPoint, 1000000, 0xFF3070C0u).release());
        m->Append(MakeLayer(GeometryLine, 50000, 0xFF2080E0u).release());
        m->Append(MakeLayer(GeometryArea, 100000, 0xFF60C060u).release());
        return m;
    }();
    return *map;
}

// Tracks of 50 vertices a few pixels apart and parcels of 5, all within
// 15 km of the centre: at 1:200,000 every vertex is in view.
constexpr int kVertexTracks = 10000, kTrackVertices = 50, kVertexParcels = 100000;

std::unique_ptr<LayerVector> MakeVertexLayer(int kind)
{
    auto layer = std::make_unique<LayerVector>();
    layer->geomType = kind;
    layer->table.AddField("Name", ValueString, 20, 0, 0, nullptr, false);
    layer->AddClass(kind == GeometryArea ? 0xFF60C060u : 0xFF2080E0u, 0, 0, nullptr, 0);
    std::mt19937 rng(kind + 40);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Record record;
    layer->table.Populate(record);
    const int count = kind == GeometryArea ? kVertexParcels : kVertexTracks;
    for (int k = 0; k < count; ++k) {
        double x = kCentre + (u(rng) - 0.5) * 30000, y = kCentre + (u(rng) - 0.5) * 30000;
        record.geometry.Init(kind);
        if (kind == GeometryArea) {
            double w = 100 + u(rng) * 400, h = 100 + u(rng) * 400;
            for (const auto& p : { Point { x, y, 0 }, Point { x + w, y, 0 }, Point { x + w, y + h, 0 },
                     Point { x + w / 2, y + h * 1.2, 0 }, Point { x, y + h, 0 } })
                record.geometry.AddPoint(p);
        } else {
            for (int i = 0; i < kTrackVertices; ++i) {
                record.geometry.AddPoint(Point { x, y, 0 });
                x = std::clamp(x + (u(rng) - 0.5) * 400, kCentre - 15000, kCentre + 15000);
                y = std::clamp(y + (u(rng) - 0.5) * 400, kCentre - 15000, kCentre + 15000);
            }
        }
        layer->table.AddRecord(record, WriteLoad);
    }
    return layer;
}

Map& TheVertexMap()
{
    static Map* map = [] {
        auto* m = new Map;
        m->projection.grid.projectionType = ProjNone;
        m->Append(MakeVertexLayer(GeometryLine).release());
        m->Append(MakeVertexLayer(GeometryArea).release());
        return m;
    }();
    return *map;
}

std::unique_ptr<MapView> MakeView(double scale, Map& map = TheMap())
{
    SetAppFolder(GetDefaultAppFolder().GetText());
    auto view = std::make_unique<MapView>(&map, nullptr);
    view->SetViewSize(kWidth, kHeight);
    view->SetView(kCentre, kCentre, scale, false);
    return view;
}

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Renders the view once per iteration, counting the process's CPU time.
void TimeRenders(benchmark::State& state, MapView& view)
{
    const double cpu0 = ProcessCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(view.RenderImage(false));
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / iterations;
    state.counters["threads"] = Canvas::BandThreads();
}

void RenderView(benchmark::State& state, bool scaleBar)
{
    auto view = MakeView(kScales[state.range(0)]);
    view->SetShowScaleBar(scaleBar);
    // The first render of a large layer builds its spatial index; the timed
    // renders are those that follow, as when the user pans and zooms.
    view->RenderImage(false);
    TimeRenders(state, *view);
    int drawn = view->DrawLayersIntoCache(TheMap());
    state.counters["records"] = drawn;
    state.counters["render_ms"] = view->LastRenderMs();
    SetAnswer(state, drawn);
}

void RenderOurs(benchmark::State& state) { RenderView(state, false); }

void VertexRenderOurs(benchmark::State& state)
{
    auto view = MakeView(200000, TheVertexMap());
    view->SetShowScaleBar(false);
    view->RenderImage(false);
    TimeRenders(state, *view);
    int drawn = view->DrawLayersIntoCache(TheVertexMap());
    state.counters["records"] = drawn;
    state.counters["render_ms"] = view->LastRenderMs();
    SetAnswer(state, drawn);
}
void RenderOursWithScaleBar(benchmark::State& state) { RenderView(state, true); }

// The overlays of one busy frame: a 200-vertex drawn area, a selection, a
// buffer, division parts and line, twenty sampling plots, two buttons.
void AddOverlays(MapView& view)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double r = 30.0;
    view.StartDrawing(GeometryArea);
    for (int i = 0; i < 200; ++i) {
        double a = i * 6.283185307179586 / 200;
        view.AddDrawnVertex(Point { kCentre + r * std::cos(a), kCentre + r * std::sin(a), 0 });
    }
    Geometry selection;
    selection.Init(GeometryArea);
    selection.AddPoint(Point { kCentre - 60, kCentre - 40, 0 });
    selection.AddPoint(Point { kCentre - 20, kCentre - 40, 0 });
    selection.AddPoint(Point { kCentre - 20, kCentre - 10, 0 });
    view.ShowSelection(selection);
    Array<Geometry> plots;
    for (int i = 0; i < 20; ++i) {
        Geometry plot;
        plot.Init(GeometryPoint);
        plot.AddPoint(Point { kCentre + 50 * u(rng), kCentre + 30 * u(rng), 0 });
        plots.Add(plot);
    }
    view.SetSamplingPlots(std::move(plots));
    view.SetPlotLabel("P1");
    view.SetDivisionLine(Point { kCentre - 50, kCentre + 30, 0 }, Point { kCentre + 50, kCentre - 30, 0 });
    Array<Geometry> parts;
    for (int i = 0; i < 2; ++i) {
        Geometry part;
        part.Init(GeometryArea);
        part.AddPoint(Point { kCentre + i * 20.0, kCentre, 0 });
        part.AddPoint(Point { kCentre + i * 20.0 + 15, kCentre, 0 });
        part.AddPoint(Point { kCentre + i * 20.0 + 15, kCentre + 15, 0 });
        parts.Add(part);
    }
    view.SetDivisionParts(std::move(parts));
}

// Every overlay of the view drawn in one frame: the tools take turns so
// each overlay appears, as it would over a working session.
void FrameOurs(benchmark::State& state)
{
    auto view = MakeView(1000);
    AddOverlays(*view);
    Geometry held;
    held.Init(GeometryArea);
    held.AddPoint(Point { kCentre, kCentre, 0 });
    view->SetEditGeometry(held);
    view->ShowBuffer(view->Editing().selection);
    view->RenderImage(false);
    Canvas screen;
    screen.SetSize(kWidth, kHeight);
    screen.SetFont(0);
    screen.baseSize = 48;
    screen.spacing = 4;
    const int tools[] = { ToolDrawArea, ToolInfo, ToolGisAreaDivide, ToolGisSampling, ToolGisBuffer };
    int frames = 0;
    for (auto _ : state) {
        view->SetActiveTool(tools[frames++ % 5]);
        view->UpdateToolButtons(false, false);
        benchmark::DoNotOptimize(view->Draw(&screen));
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void ScaledZoomOurs(benchmark::State& state)
{
    auto view = MakeView(1000);
    view->RenderImage(false);
    view->SetLastRenderMs(500); // slow renders: the wheel shows the scaled copy
    Canvas screen;
    screen.SetSize(kWidth, kHeight);
    view->ScaleBy(1.0 / 0.8);
    for (auto _ : state)
        benchmark::DoNotOptimize(view->DrawScaledCache(&screen));
    SetAnswer(state, InkPixels(screen.pixels, screen.stride), kInkTolerance);
}

#if RAVOLIN_HAVE_CAIRO
using ScreenPath = std::vector<std::pair<double, double>>;

// The records in view as screen paths, the layers in the order the map
// draws them (the last first).
std::vector<ScreenPath> ScreenPaths(Map& map, const ViewTransform& v)
{
    std::vector<ScreenPath> out;
    const BoundingBox extent { v.extent[0], v.extent[1], v.extent[2], v.extent[3] };
    for (int k = map.layers.GetCount() - 1; k >= 0; --k) {
        auto* layer = static_cast<LayerVector*>(map.layers[k]);
        Record record;
        layer->table.Populate(record);
        for (int i = 0; i < layer->table.GetRecordCount(); ++i) {
            if (!layer->table.GetRecord(i, record, false, &extent))
                continue;
            ScreenPath path;
            for (const GeometryPart& part : record.geometry.parts)
                for (const Point& p : part) {
                    double sx, sy;
                    v.MapToScreen(p.x, p.y, sx, sy);
                    path.push_back({ sx, sy });
                }
            out.push_back(std::move(path));
        }
    }
    return out;
}

void RenderRef(benchmark::State& state)
{
    auto view = MakeView(kScales[state.range(0)]);
    view->RenderImage(false);
    const auto paths = ScreenPaths(TheMap(), view->Transform());
    if (view->DrawLayersIntoCache(TheMap()) != int(paths.size())) {
        state.SkipWithError("the two sides disagree on the records in view");
        return;
    }
    // The points ours draws: in turn, those whose symbol square (as ours
    // reserves it, in whole pixels) overlaps none taken before.
    const int side = int(10 * 25.4 / 72.0 * 256.0 / 0.2) >> 8;
    LabelMask taken;
    taken.Reset(kWidth, kHeight);
    std::vector<const ScreenPath*> drawnPaths;
    for (const ScreenPath& path : paths) {
        if (path.size() == 1
            && !taken.Reserve(int(path[0].first) - side / 2, int(path[0].second) - side / 2, side, side))
            continue;
        drawnPaths.push_back(&path);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    const double symbol = 10 * 25.4 / 72 / 0.2;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const ScreenPath* drawn : drawnPaths) {
            const ScreenPath& path = *drawn;
            if (path.size() == 1) {
                cairo_new_sub_path(cr);
                cairo_arc(cr, path[0].first, path[0].second, symbol * 96 / 256, 0, 2 * M_PI);
                cairo_set_source_rgb(cr, 0.75, 0.44, 0.19);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0, 0, 0);
                cairo_set_line_width(cr, symbol * 5 / 256);
                cairo_stroke(cr);
                continue;
            }
            cairo_move_to(cr, path[0].first, path[0].second);
            for (size_t i = 1; i < path.size(); ++i)
                cairo_line_to(cr, path[i].first, path[i].second);
            if (path.size() == 5) {
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 0.38, 0.75, 0.38);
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
    state.counters["points_drawn"] = double(std::count_if(
        drawnPaths.begin(), drawnPaths.end(), [](const ScreenPath* p) { return p->size() == 1; }));
    SetAnswer(state, double(paths.size()));
}

void VertexRenderRef(benchmark::State& state)
{
    auto view = MakeView(200000, TheVertexMap());
    view->RenderImage(false);
    const auto paths = ScreenPaths(TheVertexMap(), view->Transform());
    size_t vertices = 0;
    for (const ScreenPath& path : paths)
        vertices += path.size();
    if (view->DrawLayersIntoCache(TheVertexMap()) != int(paths.size()) || vertices < 1000000) {
        state.SkipWithError("the two sides disagree on the paths in view");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const ScreenPath& path : paths) {
            cairo_move_to(cr, path[0].first, path[0].second);
            for (size_t i = 1; i < path.size(); ++i)
                cairo_line_to(cr, path[i].first, path[i].second);
            if (path.size() == 5) {
                cairo_close_path(cr);
                cairo_set_source_rgb(cr, 0.38, 0.75, 0.38);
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
    state.counters["vertices"] = double(vertices);
    SetAnswer(state, double(paths.size()));
}

void FrameRef(benchmark::State& state)
{
    auto view = MakeView(1000);
    AddOverlays(*view);
    view->RenderImage(false);
    cairo_surface_t* cache = cairo_image_surface_create_for_data(
        view->OwnCanvas().pixels, CAIRO_FORMAT_RGB24, kWidth, kHeight, view->OwnCanvas().stride);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    auto toScreen = [&](const Point& p) {
        double x, y;
        view->Transform().MapToScreen(p.x, p.y, x, y);
        return std::pair<double, double> { x, y };
    };
    auto area = [&](const Geometry& g) {
        for (const GeometryPart& part : g.parts) {
            for (int i = 0; i < part.GetCount(); ++i) {
                auto [x, y] = toScreen(part[i]);
                if (i == 0)
                    cairo_move_to(cr, x, y);
                else
                    cairo_line_to(cr, x, y);
            }
            cairo_close_path(cr);
        }
        cairo_set_source_rgba(cr, 0.5, 0, 0, 0.25);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.5, 0, 0);
        cairo_stroke(cr);
    };
    double m = 3 * 25.4 / 72 / 0.2;
    int frames = 0;
    for (auto _ : state) {
        cairo_set_source_surface(cr, cache, 0, 0);
        cairo_paint(cr);
        switch (frames++ % 5) {
        case 0:
            area(view->Drawing().geometry);
            for (const Point& p : view->Drawing().geometry.parts[0]) {
                auto [x, y] = toScreen(p);
                cairo_rectangle(cr, x - m, y - m, 2 * m, 2 * m);
            }
            cairo_stroke(cr);
            break;
        case 1:
            area(view->Editing().selection);
            break;
        case 2:
            for (const Geometry& g : view->Sampling().divisionParts)
                area(g);
            break;
        case 3:
            for (const Geometry& g : view->Sampling().plots) {
                auto [x, y] = toScreen(g.parts[0][0]);
                cairo_rectangle(cr, x - m, y - m, 2 * m, 2 * m);
                cairo_fill(cr);
            }
            break;
        default:
            area(view->Editing().selection);
            break;
        }
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(cache);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void ScaledZoomRef(benchmark::State& state)
{
    auto view = MakeView(1000);
    view->RenderImage(false);
    cairo_surface_t* cache = cairo_image_surface_create_for_data(
        view->OwnCanvas().pixels, CAIRO_FORMAT_RGB24, kWidth, kHeight, view->OwnCanvas().stride);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    double ratio = 0.8;
    for (auto _ : state) {
        cairo_identity_matrix(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_translate(cr, kWidth * (1 - ratio) / 2, kHeight * (1 - ratio) / 2);
        cairo_scale(cr, ratio, ratio);
        cairo_set_source_surface(cr, cache, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_surface_flush(surface);
    }
    SetAnswer(state, InkPixels(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface)),
        kInkTolerance);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_surface_destroy(cache);
}
#endif

void Scales(benchmark::internal::Benchmark* b)
{
    for (int s = 0; s < 3; ++s)
        b->Arg(s);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(RenderOurs)->Name("Render/ours")->Apply(Scales);
BENCHMARK(RenderOursWithScaleBar)->Name("Render/ours_with_scale_bar")->Apply(Scales);
BENCHMARK(VertexRenderOurs)->Name("VertexRender/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameOurs)->Name("Frame/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ScaledZoomOurs)->Name("ScaledZoom/ours")->Unit(benchmark::kMillisecond);
#if RAVOLIN_HAVE_CAIRO
BENCHMARK(RenderRef)->Name("Render/ref")->Apply(Scales);
BENCHMARK(VertexRenderRef)->Name("VertexRender/ref")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameRef)->Name("Frame/cairo_paths_only")->Unit(benchmark::kMillisecond);
BENCHMARK(ScaledZoomRef)->Name("ScaledZoom/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
