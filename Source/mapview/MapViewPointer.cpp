// Press, drag and release on the map: panning, turning, rubber band, query
// shapes, tile offsets, vertex and construction-point grips, freehand.
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Property.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Tools that insert a vertex when pressed on the middle of a segment.
bool InsertsVertex(int t)
{
    switch (t) {
    case ToolInfoLine:
    case ToolInfoArea:
    case ToolMeasure:
    case ToolDrawLine:
    case ToolDrawArea:
    case ToolCoGoAvg:
    case ToolGisSplit:
    case ToolGisVertexEdit:
    case ToolGisAppendArea:
    case ToolRasterInfoLine:
    case ToolRasterInfoArea:
        return true;
    default:
        return false;
    }
}

bool NeedsNoGrip(int t)
{
    return t == ToolInfo || t == ToolInfoPoint || t == ToolStakeoutLine || t == ToolGisSampling
        || t == ToolGisGeneralize || t == ToolRasterInfoPoint;
}

bool DragsVertex(int t)
{
    switch (t) {
    case ToolInfoLine:
    case ToolInfoArea:
    case ToolMeasure:
    case ToolDrawPoint:
    case ToolDrawLine:
    case ToolDrawArea:
    case ToolAuxPoint:
    case ToolAuxLine:
    case ToolCoGoAvg:
    case ToolGisMerge:
    case ToolGisSplit:
    case ToolGisVertexEdit:
    case ToolGisAppendArea:
    case ToolRasterInfoLine:
    case ToolRasterInfoArea:
        return true;
    default:
        return false;
    }
}

bool Geographic(const Map* map)
{
    return map && map->projection.grid.projectionType == ProjGeographic;
}

Property* FindProperty(Layer* layer, const char* name)
{
    for (Property* p = layer ? layer->GetProperties() : nullptr; p; p = p->next) {
        if (strcasecmp(p->name.GetText(), name) == 0)
            return p;
    }
    return nullptr;
}


// The tile-service layer the offset tool moves.
Layer* TileLayer(Map* map)
{
    return map ? map->FindLayer(false) : nullptr;
}

// Prepares an engine for one query around a map point.
void Aim(SnapEngine& s, const Point& at, double tolerance)
{
    s.tolerance = tolerance * tolerance;
    s.searchBox.minX = at.x - tolerance;
    s.searchBox.minY = at.y - tolerance;
    s.searchBox.maxX = at.x + tolerance;
    s.searchBox.maxY = at.y + tolerance;
    s.cursor = at;
    s.reference = at;
    s.snapped = at;
    s.hitKind = SnapNone;
    s.bestDistance = 0.0;
    s.partIndex = 0;
    s.pointIndex = 0;
    s.layer = nullptr;
    s.recordIndex = -1;
}

bool HasFirstPoint(const Geometry* g)
{
    return g && g->parts.GetCount() > 0 && g->parts[0].GetCount() > 0;
}

} // namespace

namespace mapinput {

void StoreReal(Property* p, double v)
{
    if (!p)
        return;
    switch (p->GetKind()) {
    case ValueKind::Integer:
        p->SetInt(TruncateToInt(v));
        break;
    case ValueKind::Real:
        p->SetReal(v);
        break;
    case ValueKind::Text: {
        char text[40];
        std::snprintf(text, sizeof text, "%.12g", v);
        p->SetText(text);
        break;
    }
    }
}


// n typographic points on screen in map units of the view.
double Tolerance(const ViewTransform& v, double points)
{
    double k = v.unitsPerMapUnit;
    if (!(k > 0) || !(v.pixelSizeMm > 0))
        return 0.0;
    return points * 256.0 * 25.4 / 72.0 / (v.pixelSizeMm * k);
}

Point MapOf(const ViewTransform& v, double x, double y)
{
    Point p;
    v.ScreenToMap(x, y, p.x, p.y);
    return p;
}

// The vertex of g within the tolerance of a map point, by part and index.
bool FindVertex(const Geometry& g, const Point& at, double tolerance, int& part, int& index)
{
    SnapEngine s;
    s.enabled = true;
    s.modes = SnapVertex;
    Aim(s, at, tolerance);
    if (s.Snap(g) != SnapVertex || s.partIndex < 0 || s.partIndex >= g.parts.GetCount())
        return false;
    part = s.partIndex;
    index = s.pointIndex;
    return index >= 0 && index < g.parts[part].GetCount();
}

} // namespace mapinput

using namespace mapinput;

bool MapView::Press(int x, int y)
{
    lastPressTime = clock();
    editing.gripPoint = nullptr;
    pressX = x;
    pressY = y;
    pressed = true;
    if (toolButtons[0].icon != 0) {
        for (MapToolButton& b : toolButtons) {
            if (b.icon != 0 && x >= b.box[0] && x <= b.box[2] && y >= b.box[1] && y <= b.box[3]) {
                b.pressed = true;
                return true;
            }
        }
    }
    int t = activeTool;
    if (t == ToolTmsOffset) {
        Layer* tiles = TileLayer(map);
        Property* dx = FindProperty(tiles, "Dx");
        Property* dy = FindProperty(tiles, "Dy");
        pressShiftEast = dx ? dx->GetReal() : 0.0;
        pressShiftNorth = dy ? dy->GetReal() : 0.0;
    }
    pressRotation = view.rotationDeg;
    Geometry* g = ToolGeometryInPlace();
    if (InsertsVertex(t)) {
        // The insertion aims the view's engine at middles only for itself.
        int32_t modes = snap.modes;
        bool placed = InsertVertex(g, &snap, x, y);
        snap.modes = modes;
        if (!placed)
            return false;
    }
    if (NeedsNoGrip(t))
        return true;
    if (!HasFirstPoint(g))
        return false;
    int part, index;
    if (FindVertex(*g, MapOf(view, x, y), Tolerance(view, 10), part, index)) {
        editing.gripPoint = g->parts[part].Get(index);
        Draw(nullptr);
    }
    return true;
}

bool MapView::DrawShiftedCache(Canvas* target, int x, int y)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || target == &canvas || canvas.width <= 0 || canvas.height <= 0)
        return false;
    int w = target->width, h = target->height;
    int ox = std::clamp(x - pressX, -w, w);
    int oy = std::clamp(y - pressY, -h, h);
    uint32_t white = 0xFFFFFFFF;
    if (SettingsData::Get().map.DarkStyle.GetInt() == 1 && !target->nightMode)
        NightModeColor(white);
    if (ox > 0)
        target->FillRect(0, 0, ox, h, white);
    else if (ox < 0)
        target->FillRect(w + ox, 0, -ox, h, white);
    if (oy > 0)
        target->FillRect(0, 0, w, oy, white);
    else if (oy < 0)
        target->FillRect(0, h + oy, w, -oy, white);
    target->Blit(ox, oy, canvas);
    DrawCrosshair(target);
    return true;
}

namespace {

// Grips the first of the points near the pointer's previous position and
// moves it to the pointer; false when none is near.
bool DragPoint(MapView& v, Point* const* points, int count, int x, int y, int dx, int dy)
{
    Point before = MapOf(v.Transform(), x - dx, y - dy);
    Point now = MapOf(v.Transform(), x, y);
    double t = Tolerance(v.Transform(), 10);
    for (int i = 0; i < count; ++i) {
        Point* p = points[i];
        if (!p)
            continue;
        double de = p->x - before.x, dn = p->y - before.y;
        if (de * de + dn * dn < t * t) {
            MapViewToolState::Editing(v).gripPoint = p;
            p->x = now.x;
            p->y = now.y;
            v.Draw(nullptr);
            v.SetLastPressTime(v.Now());
            return true;
        }
    }
    return false;
}

} // namespace

bool MapView::Drag(int x, int y, int dx, int dy)
{
    int t = activeTool;
    if (t == ToolRotateView) {
        if (width > 0)
            view.SetRotation((pressX - x) * 360.0 / width + pressRotation);
        Render(false);
        Draw(nullptr);
        lastPressTime = clock();
        return true;
    }
    if (t == ToolZoomWindow || t == ToolInfoWindow) {
        Draw(nullptr);
        OverlayCanvas use(*this, nullptr);
        if (Canvas* c = use.Target()) {
            int x0 = std::clamp(std::min(pressX, x), -100000, 100000) * 256;
            int x1 = std::clamp(std::max(pressX, x), -100000, 100000) * 256;
            int y0 = std::clamp(std::min(pressY, y), -100000, 100000) * 256;
            int y1 = std::clamp(std::max(pressY, y), -100000, 100000) * 256;
            c->PathRect(x0, y0, x1, y1, 0);
            c->FillPath(0x40000080, 1, 0);
            c->PathRect(x0, y0, x1, y1, 0);
            c->StrokePath(0xFF000080, std::max(1, overlay::Sub(0.5, view.pixelSizeMm) / 2), 1);
        }
        lastPressTime = clock();
        return true;
    }
    bool rect = t == ToolInfoRect || t == ToolRasterInfoRect;
    bool circle = t == ToolInfoCircle || t == ToolRasterInfoCircle;
    bool ellipse = t == ToolInfoEllipse || t == ToolRasterInfoEllipse;
    if (rect || circle || ellipse) {
        Draw(nullptr);
        editing.query.Init(GeometryArea);
        Point p = MapOf(view, pressX, pressY), c = MapOf(view, x, y);
        if (rect)
            editing.query.MakeRectangle(
                std::min(p.x, c.x), std::min(p.y, c.y), std::fabs(p.x - c.x), std::fabs(p.y - c.y), 0.0);
        else if (circle) {
            double r = std::hypot(p.x - c.x, p.y - c.y);
            editing.query.MakeEllipse(p.x, p.y, r, r, 0.0, 360.0);
        } else
            editing.query.MakeEllipse(p.x, p.y, std::fabs(c.x - p.x), std::fabs(c.y - p.y), 0.0, 360.0);
        lastPressTime = clock();
        return true;
    }
    if (editing.gripPoint && DragsVertex(t)) {
        Point at = MapOf(view, x - editing.gripOffset, y - editing.gripOffset);
        editing.gripPoint->x = at.x;
        editing.gripPoint->y = at.y;
        if (t == ToolGisVertexEdit)
            ClearHint();
        Draw(nullptr);
        lastPressTime = clock();
        return true;
    }
    if (freehandMode && !editing.gripPoint && (t == ToolDrawLine || t == ToolDrawArea)) {
        Point at = MapOf(view, x, y);
        if (!HasFirstPoint(&drawing.geometry)) {
            drawing.geometry.Init(t == ToolDrawLine ? GeometryLine : GeometryArea);
            drawing.geometry.AddPoint(at);
            Draw(nullptr);
        }
        const GeometryPart& last = drawing.geometry.parts[drawing.geometry.parts.GetCount() - 1];
        bool geographic = Geographic(map);
        double limit = Tolerance(view, 10) * (geographic ? MetresPerDegree : 1.0);
        if (last.GetCount() == 0 || Distance(last[last.GetCount() - 1], at, geographic) > limit) {
            drawing.geometry.AddPoint(at);
            Draw(nullptr);
            lastPressTime = clock();
        }
        return true;
    }
    if (t == ToolTmsOffset) {
        Layer* tiles = TileLayer(map);
        if (tiles) {
            double step = Geographic(map) ? 1000000.0 : 100.0;
            Point p = MapOf(view, pressX, pressY), c = MapOf(view, x, y);
            double east = std::round((c.x - p.x) / 10.0 * step) / step + pressShiftEast;
            double north = std::round((c.y - p.y) / 10.0 * step) / step + pressShiftNorth;
            if (std::isfinite(east) && std::isfinite(north)) {
                StoreReal(FindProperty(tiles, "Dx"), east);
                StoreReal(FindProperty(tiles, "Dy"), north);
            }
            Render(false);
            Draw(nullptr);
        }
        lastPressTime = clock();
        return true;
    }
    if (t == ToolCoGoBaseLine || t == ToolRasterProfile) {
        Point* pair[2] = { t == ToolCoGoBaseLine ? &drawing.baseA : &raster.profile.start,
            t == ToolCoGoBaseLine ? &drawing.baseB : &raster.profile.end };
        if (DragPoint(*this, pair, 2, x, y, dx, dy))
            return true;
    } else if (t == ToolGisAreaDivide) {
        if (sampling.divisionA.x == 0.0 || sampling.divisionB.x == 0.0) {
            editing.gripPoint = nullptr;
        } else {
            Point* pair[2] = { &sampling.divisionA, &sampling.divisionB };
            if (DragPoint(*this, pair, 2, x, y, dx, dy))
                return true;
        }
    } else if (RasterGeoreference* raster = EditRaster(); t == ToolRasterOrient && raster) {
        Point* points[3];
        RasterControlPoint* control = raster->GetControlPoints();
        for (int slot = 0; slot < 3; ++slot)
            points[slot] = control[slot].valid ? &control[slot].map : nullptr;
        if (DragPoint(*this, points, 3, x, y, dx, dy))
            return true;
    }

    // Pan: the map follows the pointer.
    Point origin = MapOf(view, 0, 0), moved = MapOf(view, dx, dy);
    double ce = view.mapCentreX - (moved.x - origin.x);
    double cn = view.mapCentreY - (moved.y - origin.y);
    if (std::isfinite(ce) && std::isfinite(cn)) {
        view.mapCentreX = ce;
        view.mapCentreY = cn;
        view.UpdateViewMatrix();
    }
    if (lastRenderMs <= 125) {
        Render(false);
        Draw(nullptr);
        pressX = x;
        pressY = y;
        lastPressTime = clock();
    } else {
        DrawShiftedCache(nullptr, x, y);
        dirty = true;
    }
    return true;
}

bool MapView::Release(int x, int y)
{
    bool wasPressed = pressed;
    pressed = false;
    int t = activeTool;
    if (t == ToolZoomWindow || t == ToolInfoWindow) {
        double box[4] = { 0, 0, 0, 0 };
        int xs[2] = { pressX, x }, ys[2] = { pressY, y };
        for (int k = 0; k < 4; ++k) {
            Point p = MapOf(view, xs[k & 1], ys[k >> 1]);
            if (k == 0 || p.x < box[0])
                box[0] = p.x;
            if (k == 0 || p.y < box[1])
                box[1] = p.y;
            if (k == 0 || p.x > box[2])
                box[2] = p.x;
            if (k == 0 || p.y > box[3])
                box[3] = p.y;
        }
        if (t == ToolZoomWindow) {
            if (box[2] > box[0] && box[3] > box[1])
                ZoomToWindow(box, true);
            GetCore().SetTool(ToolPan);
            return true;
        }
        editing.query.Init(GeometryArea);
        editing.query.MakeRectangle(box[0], box[1], box[2] - box[0], box[3] - box[1], 0.0);
        editing.query.UpdateBox();
        GetCore().ExecToolCommand(CommandInfoQuery, 0, nullptr);
        editing.query.Init(GeometryPoint);
        queryDone = true;
        GetCore().SetTool(ToolInfo);
        if (wasPressed)
            GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        return true;
    }
    if (t == ToolInfoRect || t == ToolInfoCircle || t == ToolInfoEllipse) {
        GetCore().ExecToolCommand(CommandInfoQuery, 0, nullptr);
        queryDone = true;
        return true;
    }
    if (t == ToolRasterInfoRect || t == ToolRasterInfoCircle || t == ToolRasterInfoEllipse) {
        GetCore().ExecToolCommand(ToolCommandRasterInfoQuery, 0, "1");
        queryDone = true;
        return true;
    }
    if (editing.gripPoint) {
        Point g = *editing.gripPoint;
        SnapPoint(g, g, nullptr, 0);
        editing.gripPoint->x = g.x;
        editing.gripPoint->y = g.y;
        editing.gripPoint->z = g.z;
        switch (t) {
        case ToolCoGoBaseLine:
            if (drawing.cogoPoints.GetCount() > 0)
                GetCore().Invoke(ShellDrawSurveyPoints, 0, 0, nullptr);
            break;
        case ToolCoGoAvg:
            drawing.cogoPoints.SetCount(0);
            drawing.averagePoint = Point();
            if (map && map->SelectVerticesInArea(&drawing.averageGeometry, &drawing.cogoPoints, view.scale))
                drawing.cogoPoints.GetAverage(drawing.averagePoint);
            break;
        case ToolGisAreaDivide:
            if (EditLayers().gisLayer && sampling.divisionParts.GetCount() > 0)
                GetCore().Invoke(ShellDivideArea, 0, 0, nullptr);
            break;
        case ToolGisVertexEdit:
            if (editing.geometry.type == GeometryLine || editing.geometry.type == GeometryArea) {
                bool geographic = Geographic(map);
                double limit = Tolerance(view, 16) * (geographic ? MetresPerDegree : 1.0);
                for (GeometryPart& part : editing.geometry.parts) {
                    for (Point& v : part) {
                        if (&v != editing.gripPoint && Distance(v, *editing.gripPoint, geographic) < limit) {
                            v.x = editing.gripPoint->x;
                            v.y = editing.gripPoint->y;
                        }
                    }
                }
                // The grip points into the geometry; the clean-up may move it.
                editing.gripPoint = nullptr;
                // Dropping a vertex onto its neighbour deletes it: the list follows.
                if (editing.geometry.Validate() > 0)
                    BuildGeomVertexPanel();
            }
            break;
        case ToolGisAppendArea:
            AppendArea();
            break;
        case ToolRasterInfoPoint:
        case ToolRasterInfoLine:
        case ToolRasterInfoArea:
            GetCore().ExecToolCommand(ToolCommandRasterInfoQuery, 0, nullptr);
            break;
        case ToolRasterOrient:
            if (RasterGeoreference* raster = EditRaster())
                RefitRaster(*raster);
            break;
        case ToolRasterProfile:
            raster.profile.Update();
            break;
        default:
            break;
        }
        if (wasPressed)
            GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        editing.gripPoint = nullptr;
        Draw(nullptr);
        UpdateToolButtons(false, true);
        return true;
    }
    if (wasPressed) {
        // A render below starts the reload itself.
        if (!dirty && map) {
            double extent[4];
            view.GetViewExtent(extent);
            extentReload.Start(map, extent);
        }
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        UpdateToolButtons(false, false);
    }
    if (dirty)
        Render(false);
    return true;
}

bool MapView::ClickDeleteVertex(Geometry* g, Point& c, bool alsoPoints)
{
    if (!g || (g->type == GeometryPoint && !alsoPoints) || !HasFirstPoint(g))
        return false;
    double t = Tolerance(view, 8);
    int part, index;
    if (!FindVertex(*g, c, t, part, index))
        return false;
    if (g->type != GeometryLine)
        return g->RemovePoint(part, index);
    const GeometryPart& line = g->parts[part];
    const Point& first = line[0];
    const Point& last = line[line.GetCount() - 1];
    bool geographic = Geographic(map);
    if (Distance(c, first, geographic) < t * (geographic ? MetresPerDegree : 1.0)) {
        if (first.x != last.x || first.y != last.y) {
            c = first;
            return false;
        }
        return true;
    }
    return g->RemovePoint(part, index);
}

bool MapView::GetEditLayer(LayerVector*& out)
{
    Layer* layer = GetToolLayer();
    out = dynamic_cast<LayerVector*>(layer);
    if (!out) {
        LogMessage(2, "Please select a layer!", "Select a layer to store geometries!");
        return false;
    }
    if (out->Edit.GetReal() == 0.0) {
        LogMessage(2, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    return true;
}

