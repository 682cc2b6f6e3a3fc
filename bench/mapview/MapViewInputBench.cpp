// The map view's per-frame and per-click work at 1340 x 860: a pan frame
// that shows the cached image shifted (blit, white strips, crosshair)
// against cairo's image backend doing the same blit and fills; one frame
// with every overlay and construction mark; a click of the line tool with
// snapping on a map of 1,000,000 points.
#include <benchmark/benchmark.h>

#include "Answer.h"

#include "foundation/AppGlobals.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "ui/controls/Control.h"

#include <cstring>
#include <memory>
#include <random>

#if RAVOLIN_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

constexpr int kWidth = 1340;
constexpr int kHeight = 860;
constexpr int kShiftX = 37;
constexpr int kShiftY = -23;
constexpr uint32_t kCached = 0xFF808080;

struct Host final : Control {
    Canvas screen;
    Canvas* GetCanvas(Canvas* given) override { return given ? given : &screen; }
};

struct Scene {
    Map map;
    GnssMotion gnss;
    Host host;
    MapView view { &map, &gnss };
    Scene()
    {
        if (AppFolder().GetLength() == 0)
            SetAppFolder(GetDefaultAppFolder());
        map.projection.grid.projectionType = ProjNone;
        host.screen.SetSize(kWidth, kHeight);
        host.screen.SetUiMetrics(0.2);
        host.screen.SetTheme(0);
        host.screen.SetFont(kDefaultFontFamily);
        view.parent = &host;
        view.SetViewSize(kWidth, kHeight);
        view.SetView(1000, 2000, 1000, false);
        view.Render(false);
        view.SetRenderPending(false);
    }
    ~Scene() { view.parent = nullptr; }
};

// Pure white pixels: the uncovered strips and the white of the crosshair.
double WhitePixels(const uint8_t* pixels, int stride)
{
    double n = 0;
    for (int y = 0; y < kHeight; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels + size_t(y) * stride);
        for (int x = 0; x < kWidth; ++x)
            n += row[x] == 0xFFFFFFFFu;
    }
    return n;
}

void PanFrameOurs(benchmark::State& state)
{
    Scene s;
    s.view.FillCachedImage(0, 0, kWidth, kHeight, kCached);
    s.view.SetActiveTool(ToolDrawLine);
    s.view.SetCrosshairMode(true);
    s.view.Press(kWidth / 2, kHeight / 2);
    for (auto _ : state) {
        s.view.DrawShiftedCache(nullptr, kWidth / 2 + kShiftX, kHeight / 2 + kShiftY);
        benchmark::DoNotOptimize(s.host.screen.pixels);
    }
    SetAnswer(state, WhitePixels(s.host.screen.pixels, s.host.screen.stride), 0.02);
}
BENCHMARK(PanFrameOurs)->Name("PanFrame/ours")->Unit(benchmark::kMicrosecond);

#if RAVOLIN_HAVE_CAIRO
void PanFrameRef(benchmark::State& state)
{
    cairo_surface_t* cached = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_surface_t* screen = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    {
        cairo_t* c = cairo_create(cached);
        cairo_set_source_rgb(c, 0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0);
        cairo_paint(c);
        cairo_destroy(c);
    }
    // The crosshair of the view at 0.2 mm pixels: centre square and four
    // framed bars (1 pt = 1 px, 32 pt = 56 px, 6 pt = 10 px).
    const int g = 1, m = 56, o = 10, l = 2 * g + 1, cx = kWidth / 2, cy = kHeight / 2;
    const int boxes[5][4] = { { cx - g, cy - g, l, l }, { cx - m, cy - g, m - o, l }, { cx + o, cy - g, m - o, l },
        { cx - g, cy - m, l, m - o }, { cx - g, cy + o, l, m - o } };
    cairo_t* c = cairo_create(screen);
    cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
    for (auto _ : state) {
        cairo_set_source_rgb(c, 1, 1, 1);
        cairo_rectangle(c, 0, 0, kWidth, kHeight);
        cairo_fill(c);
        cairo_set_source_surface(c, cached, kShiftX, kShiftY);
        cairo_paint(c);
        for (const auto& b : boxes) {
            cairo_set_source_rgb(c, 1, 1, 1);
            cairo_rectangle(c, b[0], b[1], b[2], b[3]);
            cairo_fill(c);
            cairo_set_source_rgb(c, 0, 0, 0x80 / 255.0);
            cairo_rectangle(c, b[0] + 1, b[1] + 1, b[2] - 2, b[3] - 2);
            cairo_fill(c);
        }
        cairo_surface_flush(screen);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(screen));
    }
    SetAnswer(state, WhitePixels(cairo_image_surface_get_data(screen), cairo_image_surface_get_stride(screen)), 0.02);
    cairo_destroy(c);
    cairo_surface_destroy(screen);
    cairo_surface_destroy(cached);
}
BENCHMARK(PanFrameRef)->Name("PanFrame/ref")->Unit(benchmark::kMicrosecond);
#endif

// A raster layer with its three control points set.
class QuietRaster final : public Layer, public RasterGeoreference {
public:
    QuietRaster()
    {
        type = 13;
        const Point at[3] = { { 990, 1990, 0 }, { 1010, 1990, 0 }, { 1000, 2010, 0 } };
        for (int k = 0; k < 3; ++k)
            points[k] = RasterControlPoint { true, at[k], at[k] };
    }
    void TransformPoint(double*, bool) const override { }
    RasterControlPoint* GetControlPoints() override { return points; }
    bool IsCheckPointMode() const override { return false; }
    void SetCheckPointMode(bool) override { }
    RasterControlPoint& GetCheckPoint() override { return check; }
    void SetWorld(double, double, double, double, double, double) override { }
    void FitWorldToPoints() override { }
    bool SaveWorldFile(const char*, bool) override { return true; }
    float GetPixelValue(int x, int) override { return static_cast<float>(x); }
    bool GetPixelSize(int& width, int& height) const override
    {
        width = height = 1 << 20;
        return true;
    }
    RasterControlPoint points[3];
    RasterControlPoint check;
};

// Every overlay and construction mark once; each mark draws under its tool.
void OverlayFrameOurs(benchmark::State& state)
{
    Scene s;
    QuietRaster raster;
    SetRasterLayer(&raster);
    MapView& v = s.view;
    v.SetGnssPosition(MapPoint { 1003, 2004, 0 }, MapPoint { 1002, 2004, 0 });
    s.gnss.course = 45;
    s.gnss.speed = 2;
    v.ConfirmStakeoutTarget(MapPoint { 1030, 2020, 0 });
    v.ProposeStakeoutTarget(MapPoint { 1040, 2020, 0 });
    v.SetSnapKind(SnapVertex);
    v.SetSnappedPoint(Point { 995, 1995, 0 });
    v.MarkExtentReloadRunning(true);
    v.SetHint("A hint of two lines\nat the default place");
    v.SetCrosshairMode(true);
    v.SetSurveyBase(Point { 980, 1980, 0 }, Point { 1020, 1985, 0 });
    for (int i = 0; i < 20; ++i)
        v.AddSurveyPoint(Point { 980.0 + 2 * i, 1990.0 + (i % 5), 0 });
    v.SetAverage(Point { 1000, 1992, 0 }, v.Drawing().cogoPoints, v.Drawing().averageGeometry);
    v.SetIntersection({ Point { 970, 1970, 0 }, Point { 1030, 2030, 0 } },
        { Point { 970, 2030, 0 }, Point { 1030, 1970, 0 } }, Point { 1000, 2000, 0 });
    v.SetProfileEnds(Point { 960, 1960, 0 }, Point { 1040, 1960, 0 });
    Array<Point> samples;
    for (int i = 0; i < 40; ++i)
        samples.Add(Point { 960.0 + 2 * i, 1960, double(i % 7) });
    v.SetProfileSamples(samples, 0, 6, 1, 0);
    Canvas& c = s.host.screen;
    double drawn = 0;
    for (auto _ : state) {
        c.Blit(0, 0, v.OwnCanvas());
        drawn = 0;
        v.SetActiveTool(ToolStakeoutTarget);
        v.SetAnnouncedDistance(0);
        drawn += v.DrawSnapMark(&c) + v.DrawStakeout(&c);
        v.SetActiveTool(ToolCoGoBaseLine);
        drawn += v.DrawBaseLine(&c) + v.DrawCogoPoints(&c);
        v.SetActiveTool(ToolCoGoAvg);
        drawn += v.DrawAveragePoints(&c);
        v.SetActiveTool(ToolCoGoIntersect);
        drawn += v.DrawIntersection(&c);
        v.SetActiveTool(ToolRasterOrient);
        drawn += v.DrawControlPoints(&c);
        v.SetActiveTool(ToolRasterProfile);
        drawn += v.DrawRasterProfile(&c);
        v.SetActiveTool(ToolDrawLine);
        drawn += v.DrawGnssPosition(&c) + v.DrawWfsProgress(&c) + v.DrawHint(&c) + v.DrawCrosshair(&c);
        benchmark::DoNotOptimize(c.pixels);
    }
    SetAnswer(state, drawn);
    ClearEditLayers();
}
BENCHMARK(OverlayFrameOurs)->Name("OverlayFrame/ours")->Unit(benchmark::kMillisecond);

// The line tool's click on a map of 1,000,000 points, snapping on.
void SnapClickOurs(benchmark::State& state)
{
    Scene s;
    auto* layer = new LayerVector;
    layer->geomType = 1;
    Record record;
    layer->table.Populate(record);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int k = 0; k < 1000000; ++k) {
        record.geometry.Init(GeometryPoint);
        record.geometry.AddPoint(Point { 500 + u(rng) * 1000, 1500 + u(rng) * 1000, 0 });
        layer->table.AddRecord(record, 0);
    }
    layer->CalcBound(0);
    layer->SnapSwitch.SetInt(1);
    s.map.Append(layer);
    auto* drawing = new LayerVector;
    s.map.Append(drawing);
    SetDrawLayer(drawing);
    s.view.SetActiveTool(ToolDrawLine);
    double snapped = 0;
    int k = 0;
    for (auto _ : state) {
        s.view.StartDrawing(GeometryPoint);
        s.view.Click(100 + (k * 37) % 1100, 100 + (k * 53) % 700);
        ++k;
        snapped += s.view.Snap().hitKind != 0;
    }
    SetAnswer(state, snapped > 0);
    ClearEditLayers();
}
BENCHMARK(SnapClickOurs)->Name("SnapClick/ours")->Unit(benchmark::kMillisecond);

} // namespace
