// The marks of the construction and raster tools: base line, computed and
// averaged points, segment intersection, raster control points and the
// terrain profile.
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace overlay;

namespace {

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Red = 0xFF800000;

int Half(int width)
{
    return std::max(1, width / 2);
}

// A circle of radius r with a white casing, and its letter to the right.
void LabelledCircle(Canvas& c, double x, double y, double p, const char* letter)
{
    int w = Sub(0.5, p);
    Cased(c, [&] { Circle(c, x, y, Sub(4, p)); }, White, 3 * w, Red, w);
    int size = Sub(10, p);
    if (c.AddTextPath(Fix(x) + size, Fix(y), size, letter, 1))
        c.FillPath(Red, 1, 0);
}

// The map length of n pixels along a meridian: on a geographic map the
// ground length in metres turned into degrees of latitude.
double MapLength(const ViewTransform& v, bool geographic, double sub)
{
    if (!(v.unitsPerMapUnit > 0))
        return 0;
    double length = sub / v.unitsPerMapUnit;
    if (geographic)
        length = length * v.metresPerUnit / MetresPerDegree;
    return length;
}

void NumberBox(Canvas& c, int x, int y, int box, int number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    if (c.DrawTextBox(x * 256, y * 256, box * 256, box * 256, AlignCentre, box * 256, text))
        c.FillPath(c.colorSlots[3], 1, 0);
}

void ValueText(String& out, const char* prefix, double value)
{
    out.Set(prefix);
    out.AppendGroupedReal(value, 2, true);
}

bool QueueAt(Canvas& c, const char* text, double x, double y, int size)
{
    int w = c.TextWidth(text, size, 0);
    return c.QueueLabel(text, Fix(x), Fix(y), w, size, c.colorSlots[3], 0, 0);
}

} // namespace

bool MapView::DrawBaseLine(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || activeTool != ToolCoGoBaseLine || drawing.baseA.x == 0.0)
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int w = Sub(0.5, p);
    bool geographic = map && map->projection.grid.projectionType == ProjGeographic;
    Point n = drawing.baseB;
    if (drawing.azimuthMode) {
        n = drawing.baseA;
        n.y += MapLength(view, geographic, 3.0 * c.baseSize * 256.0);
    }
    double ax, ay, nx, ny;
    if (!ToScreen(view, drawing.baseA.x, drawing.baseA.y, ax, ay) || !ToScreen(view, n.x, n.y, nx, ny))
        return false;
    if (drawing.baseB.x != 0.0 || drawing.azimuthMode)
        Cased(c, [&] { Segment(c, ax, ay, nx, ny); }, White, 3 * w, Red, w);
    LabelledCircle(c, ax, ay, p, "A");
    if (!drawing.azimuthMode) {
        if (drawing.baseB.x != 0.0)
            LabelledCircle(c, nx, ny, p, "B");
        return true;
    }
    double g = MapLength(view, geographic, Sub(8, p));
    double lx, ly, rx, ry;
    if (!ToScreen(view, drawing.baseA.x - g, n.y - g, lx, ly)
        || !ToScreen(view, drawing.baseA.x + g, n.y - g, rx, ry))
        return true;
    auto arrow = [&] {
        c.AddPathPoint(Fix(lx), Fix(ly), PathMove);
        c.AddPathPoint(Fix(nx), Fix(ny), PathLine);
        c.AddPathPoint(Fix(rx), Fix(ry), PathLine);
    };
    Cased(c, arrow, White, 3 * w, Red, w);
    return true;
}

bool MapView::DrawCogoPoints(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || (activeTool != ToolCoGoBaseLine && activeTool != ToolCoGoDivide)
        || drawing.cogoPoints.GetCount() == 0)
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int box = c.baseSize / 4;
    for (int i = 0; i < drawing.cogoPoints.GetCount(); ++i) {
        double x, y;
        if (!ToScreen(view, drawing.cogoPoints[i].x, drawing.cogoPoints[i].y, x, y))
            continue;
        Cased(c, [&] { Circle(c, x, y, 8 * Sub(0.4, p)); }, White, 3 * Sub(0.4, p), Red, Sub(0.4, p));
        NumberBox(c, static_cast<int>(x) + c.spacing, static_cast<int>(y), box, i + 1);
    }
    return true;
}

bool MapView::DrawAveragePoints(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || activeTool != ToolCoGoAvg || drawing.cogoPoints.GetCount() == 0)
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int n = (Sub(5, p) >> 8) | 1;
    for (const Point& v : drawing.cogoPoints) {
        double x, y;
        if (ToScreen(view, v.x, v.y, x, y))
            c.FrameRect(static_cast<int>(x) - n / 2, static_cast<int>(y) - n / 2, n, n, 0xFFC0C0C0, 0xFF000000);
    }
    double x, y;
    if (drawing.averagePoint.x != 0.0
        && ToScreen(view, drawing.averagePoint.x, drawing.averagePoint.y, x, y)) {
        double arm = Sub(8, p) / 256.0;
        auto mark = [&] {
            Circle(c, x, y, Sub(6, p));
            Segment(c, x - arm, y - arm, x + arm, y + arm);
            Segment(c, x - arm, y + arm, x + arm, y - arm);
        };
        Cased(c, mark, White, 2 * Sub(0.4, p), Red, Sub(0.4, p));
        int t = Px(11, p);
        c.DrawBoxedText(static_cast<int>(x), static_cast<int>(y) + 2 * t, t,
            Translation::Lookup("Press: store Average"), c.colorSlots[7], Red);
    }
    return true;
}

bool MapView::DrawIntersection(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || activeTool != ToolCoGoIntersect)
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int w = Sub(0.5, p);
    for (const Point* s : { drawing.firstSegment, drawing.secondSegment }) {
        double x0, y0, x1, y1;
        if (s[0].x != 0.0 && ToScreen(view, s[0].x, s[0].y, x0, y0) && ToScreen(view, s[1].x, s[1].y, x1, y1))
            Cased(c, [&] { Segment(c, x0, y0, x1, y1); }, White, 3 * w, Red, w);
    }
    double ix, iy, ax, ay, bx, by;
    if (drawing.intersectionPoint.x != 0.0
        && ToScreen(view, drawing.intersectionPoint.x, drawing.intersectionPoint.y, ix, iy)
        && ToScreen(view, drawing.firstSegment[0].x, drawing.firstSegment[0].y, ax, ay)
        && ToScreen(view, drawing.secondSegment[0].x, drawing.secondSegment[0].y, bx, by)) {
        c.AddPathPoint(Fix(ax), Fix(ay), PathMove);
        c.AddPathPoint(Fix(ix), Fix(iy), PathLine);
        c.AddPathPoint(Fix(bx), Fix(by), PathLine);
        c.StrokePath(Red, Half(w), 2);
        Circle(c, ix, iy, Sub(4, p));
        c.StrokePath(Red, Half(w), 1);
    }
    return true;
}

bool MapView::DrawControlPoints(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    RasterGeoreference* raster = EditRaster();
    if (!target || activeTool != ToolRasterOrient || !raster)
        return false;
    const RasterControlPoint* points = raster->GetControlPoints();
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int box = c.baseSize / 4;
    for (int slot = 0; slot < 3; ++slot) {
        const RasterControlPoint& at = points[slot];
        double x, y;
        if (!at.valid || !ToScreen(view, at.map.x, at.map.y, x, y))
            continue;
        int r = 8 * Sub(0.4, p);
        Circle(c, x, y, r);
        c.FillPath(0xFFFFCC33, 1, 0);
        Cased(c, [&] { Circle(c, x, y, r); }, White, 3 * Sub(0.4, p), Red, Sub(0.4, p));
        int bx = static_cast<int>(x) + c.baseSize / 5, by = static_cast<int>(y);
        c.FillRect(bx, by, box, box, 0xFFFFCC33);
        NumberBox(c, bx, by, box, slot + 1);
    }
    return true;
}

bool MapView::DrawRasterProfile(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    const RasterProfile& rp = raster.profile;
    if (!target || activeTool != ToolRasterProfile || rp.start.x == 0.0)
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int w = Sub(0.5, p);
    double ax, ay, bx, by;
    if (!ToScreen(view, rp.start.x, rp.start.y, ax, ay) || !ToScreen(view, rp.end.x, rp.end.y, bx, by))
        return false;
    if (rp.end.y != 0.0)
        Cased(c, [&] { Segment(c, ax, ay, bx, by); }, White, 3 * w, Red, w);
    LabelledCircle(c, ax, ay, p, "A");
    LabelledCircle(c, bx, by, p, "B");
    if (rp.samples.GetCount() == 0)
        return false;
    if (!c.labelMask.Reset(c.width, c.height))
        return false;
    c.labels.SetCount(0);
    c.labels.Reserve(1024);
    bool geographic = map && map->projection.grid.projectionType == ProjGeographic;
    double q = (c.height / 4) * 256.0;
    double qMap = view.unitsPerMapUnit > 0 ? q / view.unitsPerMapUnit : 0.0;
    if (geographic)
        qMap *= view.metresPerUnit;
    double range = rp.maximum - rp.minimum;
    int size = Sub(9, p);
    int last = rp.samples.GetCount() - 1;
    double px = 0, py = 0;
    String text;
    if (range != 0.0 && std::isfinite(range)) {
        for (int i = 0; i <= last; ++i) {
            const Point& s = rp.samples[i];
            double f = (s.z - rp.minimum) / range * qMap;
            double oe = s.x - f * rp.directionNorth, on = s.y + f * rp.directionEast;
            double sx, sy, ox, oy;
            if (!ToScreen(view, s.x, s.y, sx, sy) || !ToScreen(view, oe, on, ox, oy))
                continue;
            if (i == 0 || i % 4 == 0 || i == last) {
                Cased(c, [&] { Segment(c, sx, sy, ox, oy); }, White, Sub(0.75, p), Red, Sub(0.25, p));
                ValueText(text, "", s.z);
                QueueAt(c, text.GetText(), ox, oy, size);
            }
            if (i > 0)
                Cased(c, [&] { Segment(c, px, py, ox, oy); }, White, 3 * w, Red, w);
            px = ox;
            py = oy;
        }
    }
    double mx = (ax + bx) / 2, my = (ay + by) / 2;
    ValueText(text, "Min: ", rp.minimum);
    QueueAt(c, text.GetText(), mx, my + size / 256.0, size);
    ValueText(text, "Max: ", rp.maximum);
    QueueAt(c, text.GetText(), mx, my + 3.0 * size / 256.0, size);
    c.DrawLabels();
    return true;
}

void MapView::ResetMarks(bool all, int tool)
{
    if (all) {
        antennaPosition = MapPoint();
        drawing.baseA = drawing.baseB = Point();
        drawing.cogoPoints.SetCount(0);
        raster.profile.Clear();
        sampling.divisionA = sampling.divisionB = Point();
    }
    if (all || tool == ToolStakeoutTarget || tool == ToolStakeoutLine) {
        stakeout.pending = MapPoint();
        stakeout.lastDistance = 0.0;
    }
    if (all || (tool >= ToolCoGoIntersect && tool <= ToolCoGoDivide)) {
        drawing.cogoPoints.SetCount(0);
        drawing.averagePoint = Point();
    }
    if (all || tool == ToolGisAreaDivide) {
        sampling.divisionParts.Clear();
        sampling.divisionA = sampling.divisionB = Point();
    }
    if (all || tool == ToolRasterProfile)
        raster.profile.Clear();
}
