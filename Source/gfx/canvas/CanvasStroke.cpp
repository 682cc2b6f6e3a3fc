// Fills and strokes of the canvas path: patterns, line types, triangles and
// the centroid of a drawn polygon.
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t kCoordLimit = int64_t(1) << 28;
// Half-widths beyond 4096 pixels are clamped; they only come from bad input.
constexpr int64_t kMaxHalfWidth = int64_t(1) << 20;

inline int64_t ClampCoord(int64_t v)
{
    return v < -kCoordLimit ? -kCoordLimit : (v > kCoordLimit ? kCoordLimit : v);
}

inline int64_t ClampHalfWidth(int64_t e)
{
    return e < 0 ? 0 : (e > kMaxHalfWidth ? kMaxHalfWidth : e);
}

// True when a segment whose drawing reaches pad beyond its end points and
// sides cannot touch a canvas of w x h (24.8). Without the pad a thick line
// just off the edge would lose the part that shows.
inline bool OffCanvas(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t w, int64_t h, int64_t pad)
{
    return (x0 < -pad && x1 < -pad) || (x0 > w + pad && x1 > w + pad) || (y0 < -pad && y1 < -pad)
        || (y0 > h + pad && y1 > h + pad);
}

// The cheap distance of the stroker: max + min / 4.
inline int64_t OctagonalLength(int64_t dx, int64_t dy)
{
    dx = std::llabs(dx);
    dy = std::llabs(dy);
    return dx > dy ? dx + dy / 4 : dy + dx / 4;
}

// The stretch [enter, exit] of a segment, in its own length units, that comes
// within pad of the canvas; enter > exit when none does. Dash and decoration
// walks jump over whole periods outside it, so a huge segment stays cheap.
void VisibleStretch(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t len, int64_t w, int64_t h,
    int64_t pad, int64_t& enter, int64_t& exit)
{
    double u0 = 0.0, u1 = 1.0;
    double p[4] = {-double(x1 - x0), double(x1 - x0), -double(y1 - y0), double(y1 - y0)};
    double q[4] = {double(x0 + pad), double(w + pad - x0), double(y0 + pad), double(h + pad - y0)};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                u1 = -1.0;
            continue;
        }
        double r = q[k] / p[k];
        if (p[k] < 0.0)
            u0 = std::max(u0, r);
        else
            u1 = std::min(u1, r);
    }
    if (u0 > u1) {
        enter = len + 1;
        exit = -1;
        return;
    }
    enter = int64_t(std::floor(u0 * double(len)));
    exit = int64_t(std::ceil(u1 * double(len)));
}

uint32_t CasingColour(uint32_t colour)
{
    uint32_t out = colour & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int c = int((colour >> shift) & 0xFF) - 96;
        out |= uint32_t(c < 0 ? 0 : c) << shift;
    }
    return out;
}

} // namespace

// A small shape somewhere on a large canvas blends into pixels that are
// seldom in the cache: those under the path's points are asked for before
// its edges are walked, so the waits overlap the walk instead of the blend.
void Canvas::PrefetchPathPixels(const PathPoint* points, int n) const
{
    if (!pixels || n > 64)
        return;
    // Rows outside the clip are not drawn here (nor another band's rows).
    const int top = std::max(clipYMin, 0), bottom = std::min(clipYMax, height - 1);
    for (int i = 0; i < n; ++i) {
        const int64_t x = (int64_t(points[i].x) >> 8) + originX, y = (int64_t(points[i].y) >> 8) + originY;
        if (x >= 0 && x < width && y >= top && y <= bottom)
            __builtin_prefetch(RowPixels(int(y)) + x, 1);
    }
}

int Canvas::FillPath(uint32_t colour, int fillType, uint32_t second)
{
    if (!pathConsumed) {
        if (path.GetCount() > 0)
            path.Add(PathPoint{subpathX, subpathY, PathLine});
        pathConsumed = true;
    }
    if (fillType == 0)
        return 0;
    const bool solid = fillType == 1 || fillType < 0 || fillType >= kFillTypeCount;
    if (solid && !pattern && pathGlyphs.GetCount() > 0) {
        uint32_t c = colour;
        if (nightMode)
            NightModeColor(c);
        FlushBatch();
        if (FillTextFromCache(c))
            return 0;
    }
    if (fillType >= 2 && fillType < kFillTypeCount) {
        pattern = PatternTable[fillType];
        patternBackground = second;
    }
    if (nightMode)
        NightModeColor(colour);
    if (!batch || !RecordPath(colour, 0, 0)) {
        PrefetchPathPixels(path.GetData(), path.GetCount());
        FillPoints(path.GetData(), path.GetCount(), colour);
    }
    pattern = nullptr;
    return 0;
}

void Canvas::FillPoints(const PathPoint* points, int n, uint32_t colour)
{
    raster.AddPath(points, n, int64_t(originX) * 256, int64_t(originY) * 256, Clip(), true);
    raster.Sweep(*this, colour);
}

int Canvas::StrokePath(uint32_t colour, int halfWidth, int lineType)
{
    pathConsumed = true;
    if (lineType <= 0)
        return 0;
    if (nightMode)
        NightModeColor(colour);
    if (batch && RecordPath(colour, halfWidth, lineType)) {
        strokeRule = false; // as the stroke's sweeps leave it
        return 0;
    }
    PrefetchPathPixels(path.GetData(), path.GetCount());
    StrokePoints(path.GetData(), path.GetCount(), colour, halfWidth, lineType);
    return 0;
}

void Canvas::StrokePoints(const PathPoint* points, int n, uint32_t colour, int halfWidth, int lineType)
{
    int64_t ox = int64_t(originX) * 256;
    int64_t oy = int64_t(originY) * 256;
    int passes = lineType == 20 ? 2 : 1;
    // A plain line of a pixel or less: its pieces' quads go to the
    // rasteriser in runs.
    const int64_t thinWidth = ClampHalfWidth(halfWidth);
    const bool thin = lineType == 1 && thinWidth <= 256;
    constexpr int kQuadRun = 32;
    int quads[8 * kQuadRun];
    int quadCount = 0;
    if (thin && n > 1) {
        // A small line's quads, which reach at most thinWidth beside its
        // points, are summed in the rasteriser's dense box.
        int64_t xMin = INT64_MAX, yMin = INT64_MAX, xMax = INT64_MIN, yMax = INT64_MIN;
        for (int i = 0; i < n; ++i) {
            const int64_t x = ClampCoord(points[i].x + ox), y = ClampCoord(points[i].y + oy);
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            yMin = std::min(yMin, y);
            yMax = std::max(yMax, y);
        }
        const int64_t reach = thinWidth + 1;
        raster.BeginBox(int((xMin - reach) >> 8), int((yMin - reach) >> 8), int((xMax + reach) >> 8),
            int((yMax + reach) >> 8), Clip());
    }
    for (int pass = 0; pass < passes; ++pass) {
        bool casing = passes == 2 && pass == 0;
        dashIndex = 0;
        dashRemaining = 0;
        int p = 0;
        bool subpathStart = true;
        for (int i = 1; i < n; ++i) {
            const PathPoint& q = points[i];
            if (q.kind == PathMove) {
                dashIndex = 0;
                dashRemaining = 0;
                p = i;
                subpathStart = true;
                continue;
            }
            bool endsSubpath = i == n - 1 || points[i + 1].kind == PathMove;
            int64_t qx = q.x, qy = q.y;
            int64_t px = points[p].x, py = points[p].y;
            if (!endsSubpath && StrokeMerges(qx - px, qy - py))
                continue;
            int x0 = int(ClampCoord(px + ox)), y0 = int(ClampCoord(py + oy));
            int x1 = int(ClampCoord(qx + ox)), y1 = int(ClampCoord(qy + oy));
            if (thin) {
                if (ThinQuad(x0, y0, x1, y1, thinWidth, quads + 8 * quadCount) && ++quadCount == kQuadRun) {
                    raster.AddQuads(quads, quadCount, Clip());
                    quadCount = 0;
                }
            } else if (lineType == 1) {
                StrokeSegment(x0, y0, x1, y1, halfWidth);
            } else if (lineType < 20) {
                StrokeDashedSegment(x0, y0, x1, y1, halfWidth, lineType);
            } else if (lineType == 20) {
                StrokeSegment(x0, y0, x1, y1, casing ? int(std::min<int64_t>(int64_t(halfWidth) * 2, INT_MAX)) : halfWidth);
            } else if (lineType <= 22) {
                StrokeSegment(x0, y0, x1, y1, halfWidth);
                if (lineType == 22 && subpathStart)
                    StrokeArrowHead(x0, y0, x1, y1, halfWidth);
                if (endsSubpath)
                    StrokeArrowHead(x1, y1, x0, y0, halfWidth);
            } else {
                StrokeDecoratedSegment(x0, y0, x1, y1, halfWidth, lineType);
            }
            p = i;
            subpathStart = false;
        }
        if (quadCount > 0) {
            raster.AddQuads(quads, quadCount, Clip());
            quadCount = 0;
        }
        strokeRule = true;
        raster.Sweep(*this, casing ? CasingColour(colour) : colour);
        strokeRule = false;
    }
}

void Canvas::StrokePolygon(const int* xy, int count)
{
    raster.AddPolygon(xy, count, Clip());
}

bool Canvas::SegmentOffsets(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t e, int64_t& m, int64_t& n) const
{
    int64_t w = int64_t(width) * 256, h = int64_t(height) * 256;
    if (OffCanvas(x0, y0, x1, y1, w, h, e))
        return false;
    // Wholly above or below the clip's rows the outline leaves no cell the
    // sweep keeps (round ends reach 7/3 of the half-width out); a band of
    // rows drawn apart skips most of a long line this way.
    const int64_t reach = 3 * e + 512;
    const int64_t top = int64_t(clipYMin) * 256 - reach, bottom = (int64_t(clipYMax) + 1) * 256 + reach;
    if ((y0 < top && y1 < top) || (y0 > bottom && y1 > bottom))
        return false;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t len = OctagonalLength(dx, dy);
    if (len == 0)
        len = 1;
    // Map-sized segments fit 32 bits, where the division is much cheaper
    // and truncates the same way.
    const int64_t mx = dx * e, ny = dy * e;
    if (mx == int32_t(mx) && ny == int32_t(ny) && len == int32_t(len)) {
        m = int32_t(mx) / int32_t(len);
        n = int32_t(ny) / int32_t(len);
    } else {
        m = mx / len;
        n = ny / len;
    }
    return true;
}

bool Canvas::ThinQuad(int x0, int y0, int x1, int y1, int64_t e, int* quad) const
{
    int64_t m, n;
    if (!SegmentOffsets(x0, y0, x1, y1, e, m, n))
        return false;
    // The offsets are at most a pixel: ends clear of the clamp need none.
    constexpr int kInner = int(kCoordLimit - 256);
    if (std::abs(x0) < kInner && std::abs(y0) < kInner && std::abs(x1) < kInner && std::abs(y1) < kInner) {
        const int mi = int(m), ni = int(n);
        quad[0] = x0 - ni, quad[1] = y0 + mi, quad[2] = x0 + ni, quad[3] = y0 - mi;
        quad[4] = x1 + ni, quad[5] = y1 - mi, quad[6] = x1 - ni, quad[7] = y1 + mi;
        return true;
    }
    auto C = [](int64_t v) { return int(ClampCoord(v)); };
    const int corners[8] = {C(x0 - n), C(y0 + m), C(x0 + n), C(y0 - m), C(x1 + n), C(y1 - m), C(x1 - n), C(y1 + m)};
    std::copy(corners, corners + 8, quad);
    return true;
}

void Canvas::StrokeSegment(int ix0, int iy0, int ix1, int iy1, int halfWidth)
{
    int64_t x0 = ClampCoord(ix0), y0 = ClampCoord(iy0);
    int64_t x1 = ClampCoord(ix1), y1 = ClampCoord(iy1);
    int64_t e = ClampHalfWidth(halfWidth);
    if (e <= 256) {
        int quad[8];
        if (ThinQuad(int(x0), int(y0), int(x1), int(y1), e, quad))
            StrokePolygon(quad, 4);
        return;
    }
    int64_t m, n;
    if (!SegmentOffsets(x0, y0, x1, y1, e, m, n))
        return;
    auto C = [](int64_t v) { return int(ClampCoord(v)); };
    if (e <= 512) {
        int hex[12] = {C(x0 - n), C(y0 + m), C(x0 - m), C(y0 - n), C(x0 + n), C(y0 - m),
            C(x1 + n), C(y1 - m), C(x1 + m), C(y1 + n), C(x1 - n), C(y1 + m)};
        StrokePolygon(hex, 6);
        return;
    }
    // Round ends: a cubic half circle at each end.
    int64_t a = 4 * m / 3;
    int64_t b = 4 * n / 3;
    const CellClip clip = Clip();
    raster.MoveTo(C(x0 - n), C(y0 + m), clip);
    raster.CubicTo(C(x0 - n - a), C(y0 + m - b), C(x0 + n - a), C(y0 - m - b), C(x0 + n), C(y0 - m), clip);
    raster.LineTo(C(x1 + n), C(y1 - m), clip);
    raster.CubicTo(C(x1 + n + a), C(y1 - m + b), C(x1 - n + a), C(y1 + m + b), C(x1 - n), C(y1 + m), clip);
    raster.LineTo(C(x0 - n), C(y0 + m), clip);
}

void Canvas::StrokeArrowHead(int ix0, int iy0, int ix1, int iy1, int halfWidth)
{
    int64_t x0 = ClampCoord(ix0), y0 = ClampCoord(iy0);
    int64_t dx = ClampCoord(ix1) - x0, dy = ClampCoord(iy1) - y0;
    int64_t len = OctagonalLength(dx, dy);
    if (len == 0)
        return;
    int64_t g = std::max<int64_t>(ClampHalfWidth(halfWidth), 256);
    int64_t vx = 16 * g * dx / len;
    int64_t vy = 16 * g * dy / len;
    auto C = [](int64_t v) { return int(ClampCoord(v)); };
    StrokeSegment(C(x0), C(y0), C(x0 + vx - vy / 2), C(y0 + vy + vx / 2), halfWidth);
    StrokeSegment(C(x0), C(y0), C(x0 + vx + vy / 2), C(y0 + vy - vx / 2), halfWidth);
}

void Canvas::StrokeDashedSegment(int ix0, int iy0, int ix1, int iy1, int halfWidth, int lineType)
{
    if (lineType < 2 || lineType >= 20) {
        StrokeSegment(ix0, iy0, ix1, iy1, halfWidth);
        return;
    }
    int64_t x0 = ClampCoord(ix0), y0 = ClampCoord(iy0);
    int64_t x1 = ClampCoord(ix1), y1 = ClampCoord(iy1);
    int64_t w = int64_t(width) * 256, h = int64_t(height) * 256;
    if (OffCanvas(x0, y0, x1, y1, w, h, ClampHalfWidth(halfWidth)))
        return;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t len = OctagonalLength(dx, dy);
    if (len == 0)
        return;
    int64_t e = ClampHalfWidth(halfWidth);
    int64_t unit = std::max<int64_t>(e, 256);
    const int16_t* dashes = DashTable[lineType];
    if (dashIndex < 0 || dashIndex >= 9 || dashes[dashIndex] == 0)
        dashIndex = 0;
    // Length of an entry once the walk is under way; the first dash of a
    // sub-path lasts |v| half-widths even when v is 1.
    auto entryLength = [&](int v) { return v == 1 ? 256 : (v > 0 ? v * unit : -v * unit + 2 * e); };
    int64_t period = 0;
    for (int k = 0; k < 9 && dashes[k] != 0; ++k)
        period += entryLength(dashes[k]);
    int64_t enter, exit;
    VisibleStretch(x0, y0, x1, y1, len, w, h, e + 1024, enter, exit);

    int64_t o = dashRemaining > 0 ? dashRemaining : std::abs(dashes[dashIndex]) * unit;
    int64_t cx = x0, cy = y0;
    while (len >= o) {
        int64_t ex = x0 + dx * o / len;
        int64_t ey = y0 + dy * o / len;
        if (dashes[dashIndex] > 0)
            StrokeSegment(int(cx), int(cy), int(ex), int(ey), int(e));
        ++dashIndex;
        if (dashIndex >= 9 || dashes[dashIndex] == 0)
            dashIndex = 0;
        int64_t start = o;
        o += entryLength(dashes[dashIndex]);
        // Whole periods before or after the visible stretch draw nothing.
        int64_t target = start > exit ? len : (o < enter ? enter : 0);
        if (target - o >= period) {
            o += (target - o) / period * period;
            start = o - entryLength(dashes[dashIndex]);
            ex = x0 + dx * start / len;
            ey = y0 + dy * start / len;
        }
        cx = ex;
        cy = ey;
    }
    dashRemaining = int(o - len);
    if (dashes[dashIndex] > 0)
        StrokeSegment(int(cx), int(cy), int(x1), int(y1), int(e));
}

void Canvas::StrokeDecoratedSegment(int ix0, int iy0, int ix1, int iy1, int halfWidth, int lineType)
{
    int64_t x0 = ClampCoord(ix0), y0 = ClampCoord(iy0);
    int64_t x1 = ClampCoord(ix1), y1 = ClampCoord(iy1);
    int64_t w = int64_t(width) * 256, h = int64_t(height) * 256;
    if (OffCanvas(x0, y0, x1, y1, w, h, 12 * std::max<int64_t>(ClampHalfWidth(halfWidth), 256)))
        return;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t len = OctagonalLength(dx, dy);
    if (len == 0)
        return;
    StrokeSegment(int(x0), int(y0), int(x1), int(y1), halfWidth);
    if (lineType < 23 || lineType > 29)
        return;
    int64_t e = ClampHalfWidth(halfWidth);
    int64_t unit = std::max<int64_t>(e, 256);
    int64_t ax = unit * dx * 5 / len, ay = unit * dy * 5 / len;
    int64_t nx = -ay, ny = ax;
    int64_t spacing = (lineType == 24 || lineType == 25) ? 16 * unit : 48 * unit;
    int64_t t = dashRemaining > 0 ? dashRemaining : spacing;
    auto C = [](int64_t v) { return int(ClampCoord(v)); };
    auto Seg = [&](int64_t sx, int64_t sy, int64_t tx, int64_t ty) {
        StrokeSegment(C(sx), C(sy), C(tx), C(ty), int(e));
    };
    int64_t enter, exit;
    VisibleStretch(x0, y0, x1, y1, len, w, h, 12 * unit, enter, exit);
    for (; t <= len; t += spacing) {
        // Decorations wholly off the canvas are stepped over in one go.
        int64_t target = t > exit ? len : (t < enter ? enter : 0);
        if (target - t >= spacing) {
            t += (target - t) / spacing * spacing;
            if (t > len)
                break;
        }
        int64_t px = x0 + dx * t / len;
        int64_t py = y0 + dy * t / len;
        switch (lineType) {
        case 23: // chevron along the line
            Seg(px - ax - nx, py - ay - ny, px, py);
            Seg(px - ax + nx, py - ay + ny, px, py);
            break;
        case 24: // cross tick
            Seg(px - nx, py - ny, px + nx, py + ny);
            break;
        case 25: // one-sided tick
            Seg(px, py, px + nx, py + ny);
            break;
        case 26: // X
            Seg(px - ax - nx, py - ay - ny, px + ax + nx, py + ay + ny);
            Seg(px - ax + nx, py - ay + ny, px + ax - nx, py + ay - ny);
            break;
        case 27: // square
            Seg(px - ax - nx, py - ay - ny, px + ax - nx, py + ay - ny);
            Seg(px + ax - nx, py + ay - ny, px + ax + nx, py + ay + ny);
            Seg(px + ax + nx, py + ay + ny, px - ax + nx, py - ay + ny);
            Seg(px - ax + nx, py - ay + ny, px - ax - nx, py - ay - ny);
            break;
        case 28: // roof on the N side
            Seg(px - ax, py - ay, px + nx, py + ny);
            Seg(px + nx, py + ny, px + ax, py + ay);
            break;
        default: // 29: V on the N side, its point on the line
            Seg(px - ax + nx, py - ay + ny, px, py);
            Seg(px, py, px + ax + nx, py + ay + ny);
            break;
        }
    }
    dashRemaining = int(std::min<int64_t>(t - len, INT_MAX));
}

bool Canvas::DrawTriangle(int shape, int x, int y, int w, int h, uint32_t fill, uint32_t outline, int notch)
{
    if (shape < 0 || shape > 3)
        return true;
    auto C = [](int64_t v) { return int(ClampCoord(v)); };
    int64_t l = int64_t(x) * 256, t = int64_t(y) * 256;
    int64_t r = l + int64_t(w & 0xFFFFFF) * 256, b = t + int64_t(h & 0xFFFFFF) * 256;
    int64_t cx = (l + r) / 2, cy = (t + b) / 2;
    int64_t n = int64_t(notch & 0xFFFFFF) * 256;
    int64_t pts[12];
    int count = 0;
    auto Put = [&](int64_t px, int64_t py) {
        pts[2 * count] = px;
        pts[2 * count + 1] = py;
        ++count;
    };
    switch (shape) {
    case 0:
        if (n == 0) {
            Put(l, b), Put(r, b), Put(cx, t);
        } else {
            Put(l, b), Put(l, b - n), Put(cx, t), Put(r, b - n), Put(r, b), Put(cx, t + n);
        }
        break;
    case 1:
        if (n == 0) {
            Put(l, t), Put(r, cy), Put(l, b);
        } else {
            Put(l, t), Put(l + n, t), Put(r, cy), Put(l + n, b), Put(l, b), Put(r - n, cy);
        }
        break;
    case 2:
        if (n == 0) {
            Put(l, t), Put(r, t), Put(cx, b);
        } else {
            Put(l, t), Put(cx, b - n), Put(r, t), Put(r, t + n), Put(cx, b), Put(l, t + n);
        }
        break;
    default:
        if (n == 0) {
            Put(r, t), Put(r, b), Put(l, cy);
        } else {
            Put(r, t), Put(l + n, cy), Put(r, b), Put(r - n, b), Put(l, cy), Put(r - n, t);
        }
        break;
    }
    subpathX = C(pts[0]);
    subpathY = C(pts[1]);
    AddPathPoint(subpathX, subpathY, PathMove);
    for (int k = 1; k < count; ++k)
        AddPathPoint(C(pts[2 * k]), C(pts[2 * k + 1]), PathLine);
    AddPathPoint(subpathX, subpathY, PathLine);
    if (fill != 0)
        FillPath(fill, 1, 0);
    if (outline != 0)
        StrokePath(outline, 128, 1);
    return true;
}

bool Canvas::PathCentroid(double out[2])
{
    int n = path.GetCount();
    if (n < 3 || !view)
        return false;
    int end = 1;
    while (end < n && path[end].kind != PathMove)
        ++end;
    double prevX, prevY;
    view->ScreenToMap(path[end - 1].x / 256, path[end - 1].y / 256, prevX, prevY);
    double s = 0.0, tx = 0.0, ty = 0.0;
    for (int i = 0; i < end; ++i) {
        double cx, cy;
        view->ScreenToMap(path[i].x / 256, path[i].y / 256, cx, cy);
        s += (prevY + cy) * (cx - prevX);
        tx += (cx * cx + cx * prevX + prevX * prevX) * (prevY - cy);
        ty += (cy * cy + cy * prevY + prevY * prevY) * (cx - prevX);
        prevX = cx;
        prevY = cy;
    }
    // A polygon without area has no centroid.
    if (s == 0.0 || !std::isfinite(s) || !std::isfinite(tx) || !std::isfinite(ty))
        return false;
    out[0] = tx / (3.0 * s);
    out[1] = ty / (3.0 * s);
    return true;
}
