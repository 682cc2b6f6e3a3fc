// The map view transform of the canvas: scale, rotation and tilt, map to
// screen and back, and the two-stage clipping of map polylines.
#include "ui/canvas/Canvas.h"

#include <climits>
#include <cmath>

namespace {

// Pixels a clipped polyline may reach beyond the canvas edges.
constexpr double kMargin = 16.0;
// Screen positions are kept within this many pixels so that interpolation on
// absurd map coordinates stays finite.
constexpr double kScreenLimit = 1e12;

inline double Radians(double degrees)
{
    return degrees * M_PI / 180.0;
}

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

} // namespace

bool Canvas::SetScale(double s, bool relative)
{
    if (!(s > 0.0))
        s = 0.1;
    if (relative)
        s *= scale;
    bool clamped = false;
    if (!(s >= 10.0)) {
        s = 10.0;
        clamped = true;
    } else if (s >= 1e9) {
        s = 1e9;
        clamped = true;
    }
    scale = s;
    unitsPerMapUnit = (geographic ? metresPerUnit * 256000.0 : 256000.0) / (scale * pixelSizeMm);
    SetRotation(rotationDeg);
    return clamped;
}

void Canvas::SetRotation(double degrees)
{
    rotationDeg = degrees;
    double t = Radians(degrees);
    double c = std::cos(t);
    double s = std::sin(t);
    double k = unitsPerMapUnit;
    mapToScreen[0] = k * c;
    mapToScreen[1] = -k * s;
    mapToScreen[2] = k * s;
    mapToScreen[3] = k * c;
    screenToMap[0] = c / k;
    screenToMap[1] = s / k;
    screenToMap[2] = -s / k;
    screenToMap[3] = c / k;
}

void Canvas::UpdateViewMatrix()
{
    double tau = Radians(tiltDeg);
    double theta = Radians(rotationDeg);
    double d = eyeDistance;
    if (tiltDeg == 0.0) {
        flatView = true;
        if (rotationDeg != 0.0) {
            double c = std::cos(theta), s = std::sin(theta);
            double m[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
            for (int k = 0; k < 9; ++k)
                view3d[k] = m[k];
        }
        eyeX = mapCentreX;
        eyeY = mapCentreY;
        eyeZ = mapCentreZ + d;
        return;
    }
    flatView = false;
    double ct = std::cos(tau), st = std::sin(tau);
    double c = std::cos(theta), s = std::sin(theta);
    double m[9] = {c, -s, 0, ct * s, ct * c, -st, st * s, st * c, ct};
    for (int k = 0; k < 9; ++k)
        view3d[k] = m[k];
    eyeX = mapCentreX + d * st * s;
    eyeY = mapCentreY + d * st * c;
    eyeZ = mapCentreZ + d * ct;
}

void Canvas::MapToScreen(double x, double y, double& sx, double& sy) const
{
    double dX = x - mapCentreX;
    double dY = y - mapCentreY;
    sx = centreX + (dX * mapToScreen[0] + dY * mapToScreen[1]) / 256.0;
    sy = centreY - (dX * mapToScreen[2] + dY * mapToScreen[3]) / 256.0;
}

void Canvas::ScreenToMap(double px, double py, double& x, double& y) const
{
    double u = px - centreX;
    double v = centreY - py;
    x = mapCentreX + 256.0 * (u * screenToMap[0] + v * screenToMap[1]);
    y = mapCentreY + 256.0 * (u * screenToMap[2] + v * screenToMap[3]);
}

void Canvas::GetViewExtent(double out[4])
{
    double corners[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (int k = 0; k < 4; ++k) {
        double x, y;
        ScreenToMap(corners[k][0], corners[k][1], x, y);
        if (k == 0 || x < extent[0])
            extent[0] = x;
        if (k == 0 || y < extent[1])
            extent[1] = y;
        if (k == 0 || x > extent[2])
            extent[2] = x;
        if (k == 0 || y > extent[3])
            extent[3] = y;
    }
    for (int k = 0; k < 4; ++k)
        out[k] = extent[k];
}

namespace {

// Screen position of a map point; false when it is not a finite number.
bool ScreenOf(const Canvas& canvas, const Point& p, double& sx, double& sy)
{
    canvas.MapToScreen(p.x, p.y, sx, sy);
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    sx = std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sx));
    sy = std::fmax(-kScreenLimit, std::fmin(kScreenLimit, sy));
    return true;
}

} // namespace

void Canvas::MapMoveTo(const Point& p)
{
    if (pathConsumed) {
        path.SetCount(0);
        pathConsumed = false;
    }
    mapStart = p;
    firstPending = true;
    stage2StartPending = false;
    double sx, sy;
    if (!ScreenOf(*this, p, sx, sy))
        sx = sy = NAN; // the next valid point starts the polyline instead
    stage1PrevX = sx;
    stage1PrevY = sy;
}

void Canvas::MapLineTo(const Point& p)
{
    double sx, sy;
    if (!ScreenOf(*this, p, sx, sy))
        return;
    double px = stage1PrevX, py = stage1PrevY;
    if (!std::isfinite(px) || !std::isfinite(py)) {
        stage1PrevX = sx;
        stage1PrevY = sy;
        return;
    }
    BandCut cut;
    if (!CutToBand(px, py, sx, sy, width + kMargin, cut)) {
        stage1PrevX = sx;
        stage1PrevY = sy;
        return;
    }
    const double ax = cut.au, ay = cut.av, bx = cut.bu, by = cut.bv;
    const bool startMoved = cut.startMoved;
    if (firstPending) {
        stage2PrevX = ax;
        stage2PrevY = ay;
        stage2StartPending = true;
        firstPending = false;
    } else if (startMoved) {
        ClipLineTo(ax, ay);
    }
    ClipLineTo(bx, by);
    stage1PrevX = sx;
    stage1PrevY = sy;
}

void Canvas::ClipLineTo(double qx, double qy)
{
    double px = stage2PrevX, py = stage2PrevY;
    BandCut cut;
    if (!CutToBand(py, px, qy, qx, height + kMargin, cut)) {
        stage2PrevX = qx;
        stage2PrevY = qy;
        return;
    }
    const double ax = cut.av, ay = cut.au, bx = cut.bv, by = cut.bu;
    const bool startMoved = cut.startMoved;
    if (stage2StartPending) {
        subpathX = FixedFromPixels(ax);
        subpathY = FixedFromPixels(ay);
        AddPathPoint(subpathX, subpathY, PathMove);
        stage2StartPending = false;
    } else if (startMoved) {
        AddPathPoint(FixedFromPixels(ax), FixedFromPixels(ay), PathLine);
    }
    AddPathPoint(FixedFromPixels(bx), FixedFromPixels(by), PathLine);
    stage2PrevX = qx;
    stage2PrevY = qy;
}
