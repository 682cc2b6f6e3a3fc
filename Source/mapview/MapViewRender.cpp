// The cached map image and the composition of one frame.
#include "foundation/Core.h"
#include "foundation/Property.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// All map views share one lock: two renders never run at the same time.
std::mutex& RenderLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// n typographic points in 1/256 pixel at pixel size p (mm).
int Points(double n, double p)
{
    return static_cast<int>(n * 25.4 / 72.0 / p * 256.0);
}

void HaloText(Canvas& c, int x, int y, int size, const char* text)
{
    if (!c.AddTextPath(x, y, size, text, static_cast<int>(std::strlen(text))))
        return;
    c.StrokePath(0xFFFFFFFF, 0xC0, 1);
    c.FillPath(0xFF000000, 1, 0);
}

void WriteViewProperty(Property* chain, const char* name, double v)
{
    for (Property* p = chain; p; p = p->next) {
        if (std::strcmp(p->name.GetText(), name) == 0) {
            mapinput::StoreReal(p, v);
            return;
        }
    }
}

} // namespace

double MapView::ScaleBarMetres(const ViewTransform& v)
{
    double k = v.unitsPerMapUnit;
    double limit = 20.0 / v.pixelSizeMm;
    double steps[3] = { 1, 2, 5 };
    for (double decade = 1; decade < 1e7; decade *= 10) {
        for (double step : steps) {
            double metres = step * decade;
            double units = v.geographic && v.metresPerUnit > 0 ? metres / v.metresPerUnit : metres;
            double px = units * k / 256.0;
            if (std::isfinite(px) && px < 2e9 && static_cast<int>(px) > limit)
                return metres;
        }
    }
    return 1e7;
}

String MapView::ScaleText(double scale)
{
    char text[64];
    std::snprintf(text, sizeof text, scale > 100 ? "1 : %.0f" : "1 : %.1f", scale);
    String out;
    out.Set(text);
    return out;
}

String MapView::FrameTimeText(int objects, int ms)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d %dms %dfps", objects, ms, ms > 0 ? 1000 / ms : 99);
    String out;
    out.Set(text);
    return out;
}

bool MapView::Render(bool onlyIfDirty)
{
    std::lock_guard<std::mutex> hold(RenderLock());
    bool rendered = RenderImage(onlyIfDirty);
    // While the pointer is held the reload waits for the render after the
    // release.
    if (!pressed && map) {
        double extent[4];
        view.GetViewExtent(extent);
        extentReload.Start(map, extent);
    }
    return rendered;
}

bool MapView::RenderImage(bool onlyIfDirty)
{
    if (!map || width <= 0 || height <= 0)
        return false;
    if (onlyIfDirty && !dirty)
        return true;
    int t0 = clock();
    double p = view.pixelSizeMm;
    int textSize = Points(10, p);
    if (canvas.width != width || canvas.height != height) {
        if (!canvas.SetSize(width, height))
            return false;
        view.SetScreenSize(width, height);
        view.SetScale(view.scale, false);
    }
    view.UpdateViewMatrix();
    // The layers cull their records against the view's extent.
    double extent[4];
    view.GetViewExtent(extent);
    canvas.SetView(&view);
    canvas.nightMode = SettingsData::Get().map.DarkStyle.GetInt() == 1;
    canvas.FillRect(0, 0, canvas.width, canvas.height, 0xFFFFFFFF);
    if (canvas.labelMask.Reset(canvas.width, canvas.height))
        canvas.labels.SetCount(0);
    overTexts.SetCount(0);
    openArea[0] = openArea[1] = 0;
    openArea[2] = canvas.width * 256;
    openArea[3] = canvas.height * 256;
    int objects = map->Draw(&canvas);
    canvas.DrawLabels();
    if (printLayout.shown != 0 && printLayout.scale >= 1)
        DrawPrintLayout();
    if (showScaleBar) {
        int h = canvas.height * 256;
        String text = ScaleText(view.scale);
        HaloText(canvas, 256, h - textSize, textSize, text.GetText());
        double metres = ScaleBarMetres(view);
        char label[32];
        std::snprintf(label, sizeof label, "%d m", static_cast<int>(metres));
        HaloText(canvas, 256, h - 2 * textSize - textSize / 4, textSize, label);
        double units = view.geographic && view.metresPerUnit > 0 ? metres / view.metresPerUnit : metres;
        int x0 = textSize / 16;
        int x1 = x0 + static_cast<int>(std::fmin(units * view.unitsPerMapUnit, 1e9));
        canvas.PathRect(x0, h - textSize / 4 - textSize, x1, h - textSize / 16 - textSize, 0);
        canvas.FillPath(0xFFFFFFFF, 1, 0);
        canvas.StrokePath(0xFF000000, 0x40, 1);
    }
    lastRenderTime = clock();
    lastRenderMs = lastRenderTime - t0;
    if (SettingsData::Get().ui.FPS.GetInt() != 0) {
        String text = FrameTimeText(objects, lastRenderMs);
        HaloText(canvas, 0, textSize, textSize, text.GetText());
    }
    canvas.textLog = &overTexts;
    DrawReportGeometry();
    canvas.textLog = nullptr;
    DrawHighlightGeometry();
    DrawNorthArrow();
    dirty = false;
    renderedEast = view.mapCentreX;
    renderedNorth = view.mapCentreY;
    renderedScale = view.scale;
    ++renderCount;
    return true;
}

void MapView::DrawNorthArrow()
{
    if (view.rotationDeg == 0.0)
        return;
    int e = static_cast<int>(12 * 25.4 / 72.0 / view.pixelSizeMm);
    int f = e / 4;
    int w = canvas.width;
    double cx = w - f - e;
    double cy = f + e;
    canvas.PathEllipse((w - f - 2 * e) * 256, f * 256, (w - f) * 256, (f + 2 * e) * 256);
    canvas.FillPath(0x80FFFFFF, 1, 0);
    canvas.StrokePath(0xFF000000, std::max(f * 256 / 20, 1), 0);
    // Map north on screen: the needle turns with the view.
    double r = view.rotationDeg * 0.017453292519943295;
    double nx = -std::sin(r) * e, ny = -std::cos(r) * e;
    double sx = -ny * 0.25, sy = nx * 0.25;
    auto at = [](double v) { return static_cast<int>(v * 256.0); };
    for (int half = 0; half < 2; ++half) {
        double tip = half == 0 ? 1.0 : -1.0;
        canvas.AddPathPoint(at(cx + nx * tip), at(cy + ny * tip), PathMove);
        canvas.AddPathPoint(at(cx + sx), at(cy + sy), PathLine);
        canvas.AddPathPoint(at(cx - sx), at(cy - sy), PathLine);
        canvas.FillPath(half == 0 ? 0x80FF0000 : 0x80FFFFFF, 1, 0);
        canvas.StrokePath(0xFF000000, 0x40, 0);
    }
}

bool MapView::DrawScaledCache(Canvas* target)
{
    target = DrawingCanvas(target);
    if (!target || target == &canvas || !canvas.pixels || canvas.stride != canvas.width * 4)
        return false;
    if (!(renderedScale > 0.0) || !(view.scale > 0.0))
        return false;
    double ratio = renderedScale / view.scale;
    double sx, sy;
    view.MapToScreen(renderedEast, renderedNorth, sx, sy);
    double w = canvas.width * ratio;
    double h = canvas.height * ratio;
    if (!std::isfinite(sx) || !std::isfinite(sy) || !(w >= 1.0) || !(h >= 1.0) || w > 1e6 || h > 1e6)
        return false;
    double x0 = sx - w / 2.0;
    double y0 = sy - h / 2.0;
    if (std::fabs(x0) > 1e6 || std::fabs(y0) > 1e6)
        return false;
    const int ix = static_cast<int>(std::lround(x0)), iy = static_cast<int>(std::lround(y0));
    const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
    if (ratio < 1.0) {
        // The image covers its own rectangle with opaque pixels: only the
        // frame around it is cleared.
        const uint32_t back = SettingsData::Get().map.DarkStyle.GetInt() == 1 ? 0xFF000000 : 0xFFFFFFFF;
        const int top = std::clamp(iy, 0, target->height);
        const int bottom = std::clamp(iy + ih, top, target->height);
        const int left = std::clamp(ix, 0, target->width);
        const int right = std::clamp(ix + iw, left, target->width);
        target->FillRect(0, 0, target->width, top, back);
        target->FillRect(0, bottom, target->width, target->height - bottom, back);
        target->FillRect(0, top, left, bottom - top, back);
        target->FillRect(right, top, target->width - right, bottom - top, back);
    }
    return target->DrawImage(ix, iy, iw, ih, reinterpret_cast<const uint32_t*>(canvas.pixels), canvas.width,
        canvas.height);
}

bool MapView::Draw(Canvas* target)
{
    if (GetCoreHost().MapDrawBlocked(this))
        return false;
    target = PresentRendered(target);
    if (!target)
        return false;
    int grip = SettingsData::Get().ui.VertexGrip.GetInt();
    if (grip == 0)
        editing.gripOffset = 0;
    else if (grip == 1 && editing.gripOffset == 0)
        editing.gripOffset = target->baseSize / 2;
    DrawFrameOverlays(target);
    return true;
}

Canvas* MapView::PresentRendered(Canvas* target)
{
    target = DrawingCanvas(target);
    if (!target || target == &canvas)
        return nullptr;
    if (reRender || canvas.width != width || canvas.height != height) {
        reRender = false;
        Render(false);
    }
    if (canvas.width > 0 && canvas.height > 0)
        target->Blit(0, 0, canvas);
    target->SetView(&view);
    if (map) {
        Property* chain = map->GetProperties();
        WriteViewProperty(chain, "Scale", view.scale);
        WriteViewProperty(chain, "East", view.mapCentreX);
        WriteViewProperty(chain, "North", view.mapCentreY);
    }
    return target;
}

void MapView::DrawFrameOverlays(Canvas* target)
{
    DrawToolGeometry(target);
    DrawSnapMark(target);
    DrawStakeout(target);
    DrawBaseLine(target);
    DrawCogoPoints(target);
    DrawAveragePoints(target);
    if (activeTool == ToolGisAreaDivide) {
        for (Geometry& part : sampling.divisionParts)
            DrawGeometry(0xFF000080, 0x40000080, 0x80FFFFFF, &part, target, false, false, true, nullptr);
    }
    DrawDivisionLine(target);
    if (activeTool == ToolInfo && !editing.selection.IsEmpty())
        DrawGeometry(
            0xFF800000, 0x40800000, 0x80FFFFFF, &editing.selection, target, false, false, false, nullptr);
    DrawSamplingPlots(target);
    DrawIntersection(target);
    if (!editing.geometry.IsEmpty()) {
        if (activeTool == ToolGisGeneralize && !editing.generalize.IsEmpty())
            DrawGeometry(
                0xFF000080, 0x40000080, 0x80FFFFFF, &editing.generalize, target, true, false, true, nullptr);
        if (activeTool == ToolGisBuffer && !editing.buffer.IsEmpty())
            DrawGeometry(
                0xFF000080, 0x40000080, 0x80FFFFFF, &editing.buffer, target, true, false, true, nullptr);
    }
    DrawControlPoints(target);
    DrawRasterProfile(target);
    DrawGnssPosition(target);
    DrawWfsProgress(target);
    DrawHint(target);
    DrawToolButtons(target);
    DrawCrosshair(target);
}
