#pragma once

// Small drawing helpers shared by the overlay and construction-mark files.
#include "foundation/Point.h"
#include "mapview/MapView.h"
#include "gfx/canvas/Canvas.h"

#include <cmath>

namespace overlay {

// n typographic points in 1/256 pixel, and in whole pixels, at pixel size p
// (mm); both truncate toward zero.
inline int Sub(double n, double p)
{
    double v = n * 25.4 / 72.0 * 256.0 / p;
    return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
}
inline int Px(double n, double p)
{
    double v = n * 25.4 / 72.0 / p;
    return std::isfinite(v) && std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
}

// Screen pixels are kept within this range so that 1/256 units fit an int.
constexpr double kScreenLimit = 1e6;

// The screen position of a map point in pixels; false when not finite.
inline bool ToScreen(const ViewTransform& v, double east, double north, double& x, double& y)
{
    if (!std::isfinite(east) || !std::isfinite(north))
        return false;
    v.MapToScreen(east, north, x, y);
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    x = std::fmax(-kScreenLimit, std::fmin(kScreenLimit, x));
    y = std::fmax(-kScreenLimit, std::fmin(kScreenLimit, y));
    return true;
}

inline int Fix(double pixels)
{
    return static_cast<int>(std::lround(pixels * 256.0));
}

// A circle of radius r (1/256 px) around a pixel point, added to the path.
inline void Circle(Canvas& c, double x, double y, int r)
{
    int cx = Fix(x), cy = Fix(y);
    c.PathEllipse(cx - r, cy - r, cx + r, cy + r);
}

inline void Segment(Canvas& c, double x0, double y0, double x1, double y1)
{
    c.AddPathPoint(Fix(x0), Fix(y0), PathMove);
    c.AddPathPoint(Fix(x1), Fix(y1), PathLine);
}

// Strokes whatever add() puts into the path: first in the casing colour at
// the casing width, then in the colour at the width (full widths, 1/256 px).
template <typename Add>
void Cased(Canvas& c, Add add, uint32_t casing, int casingWidth, uint32_t colour, int width)
{
    add();
    c.StrokePath(casing, casingWidth / 2, 1);
    add();
    c.StrokePath(colour, width / 2, 1);
}

// The turn from the course to the target in degrees, -180..180; negative
// turns left.
double StakeoutTurn(const Point& position, const Point& target, double course, bool geographic);

} // namespace overlay

// The canvas an overlay draws on: the given one, else the parent's with the
// view's clip pushed, which comes off again at the end of the scope.
class OverlayCanvas {
public:
    OverlayCanvas(Control& view, Canvas* given)
        : canvas(given ? given : view.GetCanvas(nullptr))
        , pushed(!given && canvas)
    {
    }
    ~OverlayCanvas()
    {
        if (pushed)
            canvas->PopClip();
    }
    OverlayCanvas(const OverlayCanvas&) = delete;
    OverlayCanvas& operator=(const OverlayCanvas&) = delete;
    // Where the overlay draws; null when the view has no canvas.
    Canvas* Target() const { return canvas; }

private:
    Canvas* canvas;
    bool pushed;
};

// The tool state as the view's own click and pointer files change it; other
// code reads it through the view and changes it through the view's verbs.
struct MapViewToolState {
    static DrawingTools& Drawing(MapView& v) { return v.drawing; }
    static EditingTools& Editing(MapView& v) { return v.editing; }
    static RasterProfile& Profile(MapView& v) { return v.raster.profile; }
    static SamplingTools& Sampling(MapView& v) { return v.sampling; }
};

// Pointer helpers shared by the pointer and click files.
namespace mapinput {
// n typographic points on screen in map units of the view.
double Tolerance(const ViewTransform& v, double points);
Point MapOf(const ViewTransform& v, double x, double y);
// Writes a number into a property of whatever kind it holds.
void StoreReal(Property* p, double v);
} // namespace mapinput
