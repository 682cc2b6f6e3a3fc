// Map polylines through the lent view transform, with their two-stage
// clipping to the canvas.
#include "gfx/canvas/Canvas.h"

#include <climits>
#include <cmath>

namespace {

// Pixels a clipped polyline may reach beyond the canvas edges.
constexpr double kMargin = 16.0;
// Screen positions are kept within this many pixels so that interpolation on
// absurd map coordinates stays finite.
constexpr double kScreenLimit = 1e12;

inline int FixedFromPixels(double v)
{
    double f = v * 256.0;
    if (!(f == f))
        return 0;
    if (f <= double(INT_MIN))
        return INT_MIN;
    if (f >= double(INT_MAX))
        return INT_MAX;
    return int(f);
}

// 0 before the low limit, 2 beyond the high one, 1 between.
inline int Region(double v, double low, double high)
{
    return v < low ? 0 : (v > high ? 2 : 1);
}

// A segment p-q cut to the band -kMargin..high of its first coordinate u (v
// is the other): a and b are the kept ends, startMoved tells whether a was
// cut. Both stages of the clipping use it, one per axis.
struct BandCut {
    double au, av, bu, bv;
    bool startMoved;
};

// False when both ends lie beyond the same side of the band.
inline bool CutToBand(double pu, double pv, double qu, double qv, double high, BandCut& cut)
{
    int ra = Region(pu, -kMargin, high);
    int rb = Region(qu, -kMargin, high);
    if (ra == rb && ra != 1)
        return false;
    cut = {pu, pv, qu, qv, ra != 1};
    if (cut.startMoved) {
        double limit = ra == 0 ? -kMargin : high;
        cut.av = pv + (qv - pv) * (limit - pu) / (qu - pu);
        cut.au = limit;
    }
    if (rb != 1) {
        double limit = rb == 0 ? -kMargin : high;
        cut.bv = pv + (qv - pv) * (limit - pu) / (qu - pu);
        cut.bu = limit;
    }
    return true;
}

// Screen position of a map point; false when it is not a finite number.
bool ScreenOf(const ViewTransform& view, const Point& p, double& sx, double& sy)
{
    view.MapToScreen(p.x, p.y, sx, sy);
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    sx = std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sx));
    sy = std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sy));
    return true;
}

} // namespace

void Canvas::MapMoveTo(const Point& p)
{
    if (!view)
        return;
    if (pathConsumed) {
        path.SetCount(0);
        pathConsumed = false;
    }
    mapClip.start = p;
    mapClip.firstPending = true;
    mapClip.stage2StartPending = false;
    double sx, sy;
    if (!ScreenOf(*view, p, sx, sy))
        sx = sy = NAN; // the next valid point starts the polyline instead
    mapClip.stage1PrevX = sx;
    mapClip.stage1PrevY = sy;
}

void Canvas::MapLineTo(const Point& p)
{
    double sx, sy;
    if (!view || !ScreenOf(*view, p, sx, sy))
        return;
    double px = mapClip.stage1PrevX, py = mapClip.stage1PrevY;
    if (!std::isfinite(px) || !std::isfinite(py)) {
        mapClip.stage1PrevX = sx;
        mapClip.stage1PrevY = sy;
        return;
    }
    BandCut cut;
    if (!CutToBand(px, py, sx, sy, width + kMargin, cut)) {
        mapClip.stage1PrevX = sx;
        mapClip.stage1PrevY = sy;
        return;
    }
    const double ax = cut.au, ay = cut.av, bx = cut.bu, by = cut.bv;
    const bool startMoved = cut.startMoved;
    if (mapClip.firstPending) {
        mapClip.stage2PrevX = ax;
        mapClip.stage2PrevY = ay;
        mapClip.stage2StartPending = true;
        mapClip.firstPending = false;
    } else if (startMoved) {
        ClipLineTo(ax, ay);
    }
    ClipLineTo(bx, by);
    mapClip.stage1PrevX = sx;
    mapClip.stage1PrevY = sy;
}

void Canvas::ClipLineTo(double qx, double qy)
{
    double px = mapClip.stage2PrevX, py = mapClip.stage2PrevY;
    BandCut cut;
    if (!CutToBand(py, px, qy, qx, height + kMargin, cut)) {
        mapClip.stage2PrevX = qx;
        mapClip.stage2PrevY = qy;
        return;
    }
    const double ax = cut.av, ay = cut.au, bx = cut.bv, by = cut.bu;
    const bool startMoved = cut.startMoved;
    if (mapClip.stage2StartPending) {
        subpathX = FixedFromPixels(ax);
        subpathY = FixedFromPixels(ay);
        AddPathPoint(subpathX, subpathY, PathMove);
        mapClip.stage2StartPending = false;
    } else if (startMoved) {
        AddPathPoint(FixedFromPixels(ax), FixedFromPixels(ay), PathLine);
    }
    AddPathPoint(FixedFromPixels(bx), FixedFromPixels(by), PathLine);
    mapClip.stage2PrevX = qx;
    mapClip.stage2PrevY = qy;
}
