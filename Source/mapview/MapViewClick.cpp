// A click on the map: the north-arrow corner, on-map buttons, snapping, and
// the tools that collect points (info, measure, drawing, auxiliary, raster
// info). The object-picking and construction tools have their own file.
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"

#include <cmath>
#include <cstdio>

namespace {

// "MapView::Click|<tool>" for the call trace, which keeps names by pointer.
const char* TraceName(int tool)
{
    struct Names {
        char text[ToolCount][32];
        Names()
        {
            for (int t = 0; t < ToolCount; ++t)
                std::snprintf(text[t], sizeof text[t], "MapView::Click|%d", t);
        }
    };
    static const Names names;
    return tool >= 0 && tool < ToolCount ? names.text[tool] : "MapView::Click|?";
}

bool IsRaster(const Layer* layer)
{
    return layer && layer->type >= 13 && layer->type <= 22;
}

void LayerHint(MapView& v, const char* label, Layer* layer)
{
    String text;
    text.Set(Translation::Lookup(label));
    text.Append(" ");
    if (layer)
        text.Append(layer->Name.GetText());
    v.SetHint(text.GetText());
}

Point ViewCentre(const MapView& v)
{
    return Point { v.Transform().mapCentreX, v.Transform().mapCentreY, v.Transform().mapCentreZ };
}

// The context every handler reads, worked out once per click.
struct ClickContext {
    Point at;
    double tolerance = 0;
    LayerVector* vectorLayer = nullptr;
    Layer* rasterLayer = nullptr;
    Geometry* geometry = nullptr;
};

bool SinglePoint(MapView& v, ClickContext& c)
{
    bool draw = v.ActiveTool() == ToolDrawPoint;
    if (draw && !c.vectorLayer)
        return v.ClickCommonEnding();
    if (c.geometry) {
        c.geometry->Init(GeometryPoint);
        c.geometry->AddPoint(draw && v.CrosshairMode() ? ViewCentre(v) : c.at);
    }
    GetCore().ExecToolCommand(draw ? 126 : 115, 0, nullptr);
    return v.ClickCommonEnding();
}

bool InfoPoint(MapView& v, ClickContext& c)
{
    if (!c.vectorLayer || !c.geometry)
        return v.ClickCommonEnding();
    if (c.geometry->type != GeometryPoint || v.QueryDone()) {
        c.geometry->Init(GeometryPoint);
        v.SetQueryDone(false);
    } else {
        v.SetQueryDone(true);
    }
    c.geometry->AddPoint(c.at);
    GetCore().ExecToolCommand(CommandInfoQuery, 0, nullptr);
    return v.ClickCommonEnding();
}

// Lines and areas of the info and drawing tools.
bool Collect(MapView& v, ClickContext& c, int type)
{
    int t = v.ActiveTool();
    if (v.ClickDeleteVertex(c.geometry, c.at, true))
        return v.ClickCommonEnding();
    if (!c.geometry || !c.vectorLayer)
        return v.ClickCommonEnding();
    bool info = t == ToolInfoLine || t == ToolInfoArea;
    if (c.geometry->type != type || (info && v.QueryDone())) {
        c.geometry->Init(type);
        if (info)
            v.SetQueryDone(false);
    }
    c.geometry->AddPoint(!info && v.CrosshairMode() ? ViewCentre(v) : c.at);
    if (info && c.geometry->GetPointCount() < 2)
        LayerHint(v, "Selection layer:", c.vectorLayer);
    return v.ClickCommonEnding();
}

bool Measure(MapView& v, ClickContext& c)
{
    if (v.ClickDeleteVertex(c.geometry, c.at, true) || !c.geometry)
        return v.ClickCommonEnding();
    if (c.geometry->type != GeometryArea)
        c.geometry->Init(GeometryArea);
    c.geometry->AddPoint(c.at);
    return v.ClickCommonEnding();
}

// A click on an auxiliary point or line removes it; elsewhere it adds one.
bool Auxiliary(MapView& v, ClickContext& c)
{
    Geometry* g = c.geometry;
    if (!g)
        return v.ClickCommonEnding();
    SnapEngine s;
    s.enabled = true;
    s.modes = v.ActiveTool() == ToolAuxPoint ? SnapVertex : SnapVertex | SnapNearest;
    double t = c.tolerance;
    s.tolerance = t * t;
    s.searchBox = BoundingBox { c.at.x - t, c.at.y - t, c.at.x + t, c.at.y + t };
    s.cursor = s.reference = s.snapped = c.at;
    int kind = s.Snap(*g);
    if (kind == SnapVertex)
        g->RemovePoint(s.partIndex, s.pointIndex);
    else if (kind == SnapNearest && s.partIndex >= 0 && s.partIndex < g->parts.GetCount())
        g->parts.Remove(s.partIndex, 1);
    else
        g->AddPoint(c.at);
    return v.ClickCommonEnding();
}

bool RasterInfo(MapView& v, ClickContext& c)
{
    int t = v.ActiveTool();
    if (t != ToolRasterInfoPoint && v.ClickDeleteVertex(c.geometry, c.at, true))
        return v.ClickCommonEnding();
    Geometry* g = c.geometry;
    if (!g || !c.rasterLayer)
        return v.ClickCommonEnding();
    if (t == ToolRasterInfoPoint) {
        if (g->type != GeometryPoint || v.QueryDone()) {
            g->Init(GeometryPoint);
            v.SetQueryDone(false);
        }
    } else {
        int type = t == ToolRasterInfoLine ? GeometryLine : GeometryArea;
        if (g->type != type)
            g->Init(type);
    }
    g->AddPoint(c.at);
    if (g->GetPointCount() < 2)
        LayerHint(v, "Raster layer:", c.rasterLayer);
    else if (t == ToolRasterInfoArea)
        GetCore().ExecToolCommand(ToolCommandRasterInfoQuery, 0, nullptr);
    return v.ClickCommonEnding();
}

bool IsEditTool(int t)
{
    switch (t) {
    case ToolTmsOffset:
    case ToolDrawDeleteObject:
    case ToolGisDeleteObject:
    case ToolStakeoutTarget:
    case ToolStakeoutLine:
    case ToolCoGoIntersect:
    case ToolCoGoBaseLine:
    case ToolCoGoDivide:
    case ToolCoGoAvg:
    case ToolGisSampling:
    case ToolGisBuffer:
    case ToolGisMerge:
    case ToolGisSplit:
    case ToolGisGeneralize:
    case ToolGisAreaDivide:
    case ToolGisVertexEdit:
    case ToolGisAppendArea:
    case ToolGisFlipLine:
    case ToolRasterOrient:
    case ToolRasterProfile:
        return true;
    default:
        return false;
    }
}

} // namespace

bool MapView::ClickCommonEnding()
{
    UpdateToolButtons(false, true);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return true;
}

bool MapView::ClickWarning(const char* title)
{
    LogMessage(2, title, "");
    return false;
}

bool MapView::Click(int x, int y)
{
    CallTrace trace("MapView::Click");
    double p = view.pixelSizeMm;
    int corner = p > 0 ? static_cast<int>(11.288888888888888 / p) : 0;
    if (view.rotationDeg != 0.0 && x > width - corner && y < corner) {
        lastPressTime = clock();
        if (!pressed || activeTool == ToolRotateView)
            view.SetRotation(0.0);
        Render(false);
        return true;
    }
    ClickContext c;
    view.ScreenToMap(x, y, c.at.x, c.at.y);
    if (c.at.x == 0.0 || !std::isfinite(c.at.x))
        return ClickWarning("Bad X coordinate clicked!");
    if (c.at.y == 0.0 || !std::isfinite(c.at.y))
        return ClickWarning("Bad Y coordinate clicked!");
    ClearHint();
    for (MapToolButton& b : toolButtons) {
        if (!b.pressed)
            continue;
        if (!GetCore().ExecToolCommand(b.command, 0, b.text.GetText()))
            b.pressed = false;
        return true;
    }
    int t = activeTool;
    Layer* toolLayer = GetToolLayer();
    c.vectorLayer = dynamic_cast<LayerVector*>(toolLayer);
    c.rasterLayer = IsRaster(toolLayer) ? toolLayer : nullptr;
    c.geometry = ToolGeometryInPlace();
    c.tolerance = mapinput::Tolerance(view, 8);

    if (t == ToolMeasure || t >= ToolDrawPoint) {
        double tol = c.tolerance;
        snap.tolerance = tol * tol;
        snap.searchBox = BoundingBox { c.at.x - tol, c.at.y - tol, c.at.x + tol, c.at.y + tol };
        snap.cursor = c.at;
        snap.hitKind = SnapNone;
        snap.bestDistance = 0.0;
        snap.partIndex = 0;
        snap.pointIndex = 0;
        snap.snapped = c.at;
        snap.layer = nullptr;
        snap.recordIndex = -1;
        int kind = 0;
        const Geometry* g = c.geometry;
        const GeometryPart* lastPart = g && g->parts.GetCount() > 0 ? &g->parts[g->parts.GetCount() - 1] : nullptr;
        if (t == ToolDrawDeleteObject || t == ToolGisVertexEdit || t == ToolGisDeleteObject) {
            snap.reference = c.at;
            if (c.vectorLayer)
                kind = c.vectorLayer->Snap(&snap);
            else if (map)
                kind = map->Snap(&snap);
        } else if (lastPart && lastPart->GetCount() > 0) {
            snap.reference = (*lastPart)[lastPart->GetCount() - 1];
            kind = map ? map->Snap(&snap) : 0;
        } else {
            snap.reference = c.at;
            int32_t modes = snap.modes;
            if (t == ToolCoGoIntersect)
                snap.modes = SnapNearest;
            kind = map ? map->Snap(&snap) : 0;
            snap.modes = modes;
        }
        if (kind > 0 && std::isfinite(snap.snapped.x) && std::isfinite(snap.snapped.y))
            c.at = snap.snapped;
    }

    CallTrace toolTrace(TraceName(t));
    switch (t) {
    case ToolInfo:
    case ToolDrawPoint:
        return SinglePoint(*this, c);
    case ToolInfoPoint:
        return InfoPoint(*this, c);
    case ToolInfoLine:
    case ToolDrawLine:
        return Collect(*this, c, GeometryLine);
    case ToolInfoArea:
    case ToolDrawArea:
        return Collect(*this, c, GeometryArea);
    case ToolMeasure:
        return Measure(*this, c);
    case ToolAuxPoint:
    case ToolAuxLine:
        return Auxiliary(*this, c);
    case ToolRasterInfoPoint:
    case ToolRasterInfoLine:
    case ToolRasterInfoArea:
        return RasterInfo(*this, c);
    default:
        break;
    }
    if (IsEditTool(t)) {
        if (ClickEditTool(t, c.at))
            return true;
        return ClickCommonEnding();
    }
    Draw(nullptr);
    return ClickCommonEnding();
}
