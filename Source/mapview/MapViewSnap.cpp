// Snapping a tool point to the layers and inserting a vertex into a
// collected geometry.
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"

#include <cmath>

namespace {

// 8 typographic points on screen in map units.
double Tolerance(const ViewTransform& v)
{
    double p = v.pixelSizeMm > 0 ? v.pixelSizeMm : 0.2;
    return 722.4888888888888 / (p * v.unitsPerMapUnit);
}

void Prepare(SnapEngine& e, const Point& cursor, const Point& best, double t)
{
    e.tolerance = t * t;
    e.cursor = cursor;
    e.snapped = best;
    e.searchBox.minX = best.x - t;
    e.searchBox.minY = best.y - t;
    e.searchBox.maxX = best.x + t;
    e.searchBox.maxY = best.y + t;
    e.hitKind = SnapNone;
    e.bestDistance = 0.0;
    e.layer = nullptr;
    e.recordIndex = -1;
}

} // namespace

int MapView::SnapPoint(Point& point, Point cursor, Layer* layer, int modes)
{
    double t = Tolerance(view);
    if (!std::isfinite(t) || !std::isfinite(point.x) || !std::isfinite(point.y))
        return SnapNone;
    Prepare(snap, cursor, point, t);
    snap.reference = point;
    int32_t savedModes = snap.modes;
    if (modes != 0)
        snap.modes = modes;
    Layer* target = layer ? layer : map;
    int kind = target ? target->Snap(&snap) : SnapNone;
    snap.modes = savedModes;
    if (kind != SnapNone && snap.hitKind != SnapNone)
        point = snap.snapped;
    return snap.hitKind;
}

bool MapView::InsertVertex(Geometry* g, SnapEngine* hit, int x, int y)
{
    if (!g || !hit || (g->type != GeometryLine && g->type != GeometryArea) || g->parts.GetCount() == 0
        || g->parts[0].GetCount() == 0)
        return true;
    double t = Tolerance(view);
    if (!std::isfinite(t))
        return true;
    Point cursor;
    view.ScreenToMap(x, y, cursor.x, cursor.y);
    hit->modes = SnapMiddle;
    Prepare(*hit, cursor, cursor, t);
    hit->reference = cursor;
    hit->Snap(*g);
    if (hit->hitKind != SnapMiddle)
        return true;
    int i = hit->partIndex;
    if (i < 0 || i >= g->parts.GetCount())
        return false;
    GeometryPart& part = g->parts[i];
    int j = hit->pointIndex;
    int n = part.GetCount();
    Point vertex { cursor.x, cursor.y, 0.0 };
    bool inserted;
    if (j >= 0 && j < n - 1)
        inserted = part.Insert(vertex, j + 1);
    else if (g->type == GeometryArea && j == n - 1)
        inserted = part.Insert(vertex, 0);
    else
        return false;
    if (!inserted)
        return false;
    if (activeTool == ToolGisVertexEdit)
        BuildGeomVertexPanel();
    return true;
}
