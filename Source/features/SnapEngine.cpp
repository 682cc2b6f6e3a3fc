#include "features/SnapEngine.h"

#include <cmath>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

inline double Squared(double v)
{
    return v * v;
}

inline double SquaredDistance(const Point& a, double x, double y)
{
    return Squared(a.x - x) + Squared(a.y - y);
}

// Calls visit(part, first point index, a, b) for every segment of a line or
// area; an area ring's closing segment comes first and carries the index of
// the ring's last point.
template <typename Visit>
void ForEachSegment(const Geometry& g, Visit visit)
{
    bool closed = g.type == GeometryArea;
    for (int k = 0; k < g.parts.GetCount(); ++k) {
        const GeometryPart& part = g.parts[k];
        int n = part.GetCount();
        if (n == 0)
            continue;
        if (closed)
            visit(k, n - 1, part[n - 1], part[0]);
        for (int i = 1; i < n; ++i)
            visit(k, i - 1, part[i - 1], part[i]);
    }
}

} // namespace

bool SnapEngine::Take(int32_t kind, double distance)
{
    if (!(distance < Bound(kind)))
        return false;
    hitKind = kind;
    bestDistance = distance;
    return true;
}

void SnapEngine::SetSegmentHit(int part, int first, const Point& a, const Point& b)
{
    partIndex = part;
    pointIndex = first;
    segmentStart = a;
    segmentEnd = b;
}

int32_t SnapEngine::Snap(const Geometry& g)
{
    if (!enabled)
        return SnapNone;
    int32_t hit = SnapNone;

    if (modes & SnapVertex) {
        for (int k = 0; k < g.parts.GetCount(); ++k) {
            const GeometryPart& part = g.parts[k];
            for (int i = 0; i < part.GetCount(); ++i) {
                if (Take(SnapVertex, SquaredDistance(part[i], cursor.x, cursor.y))) {
                    hit = SnapVertex;
                    snapped = part[i];
                    partIndex = k;
                    pointIndex = i;
                }
            }
        }
        if (hitKind == SnapVertex)
            return hit;
    }

    if (g.type == GeometryLine || g.type == GeometryArea) {
        if (modes & SnapMiddle) {
            ForEachSegment(g, [&](int k, int i, const Point& a, const Point& b) {
                double mx = (a.x + b.x) * 0.5, my = (a.y + b.y) * 0.5;
                if (Take(SnapMiddle, Squared(cursor.x - mx) + Squared(cursor.y - my))) {
                    hit = SnapMiddle;
                    snapped.x = mx;
                    snapped.y = my;
                    SetSegmentHit(k, i, a, b);
                }
            });
            if (hitKind == SnapMiddle)
                return hit;
        }

        if ((modes & SnapPerpendicular) && (cursor.x != reference.x || cursor.y != reference.y)) {
            ForEachSegment(g, [&](int k, int i, const Point& a, const Point& b) {
                double dx = b.x - a.x, dy = b.y - a.y;
                double h = dx * dx + dy * dy;
                if (h == 0.0)
                    return;
                double t = ((reference.x - a.x) * dx + (reference.y - a.y) * dy) / h;
                if (!(t >= 0.0 && t <= 1.0))
                    return;
                double fx = a.x + t * dx, fy = a.y + t * dy;
                if (Take(SnapPerpendicular, Squared(cursor.x - fx) + Squared(cursor.y - fy))) {
                    hit = SnapPerpendicular;
                    snapped = Point{fx, fy, 0.0};
                    SetSegmentHit(k, i, a, b);
                }
            });
            if (hitKind == SnapPerpendicular)
                return hit;
        }

        if (modes & SnapNearest) {
            ForEachSegment(g, [&](int k, int i, const Point& a, const Point& b) {
                double dx = b.x - a.x, dy = b.y - a.y;
                double h = dx * dx + dy * dy;
                if (h == 0.0)
                    return;
                double cx = cursor.x - a.x, cy = cursor.y - a.y;
                double t = (cx * dx + cy * dy) / h;
                if (!(t >= 0.0 && t <= 1.0))
                    return;
                if (Take(SnapNearest, Squared(cx * dy - cy * dx) / h)) {
                    hit = SnapNearest;
                    snapped = Point{a.x + t * dx, a.y + t * dy, 0.0};
                    SetSegmentHit(k, i, a, b);
                }
            });
            if (hitKind == SnapNearest)
                return hit;
        }
    }

    if (modes & SnapAxis) {
        for (int k = 0; k < g.parts.GetCount(); ++k) {
            const GeometryPart& part = g.parts[k];
            for (int i = 0; i < part.GetCount(); ++i) {
                const Point& p = part[i];
                if (Take(SnapAxis, Squared(p.x - cursor.x))) {
                    snapped.x = p.x;
                } else if (Take(SnapAxis, Squared(p.y - cursor.y))) {
                    snapped.y = p.y;
                } else {
                    continue;
                }
                hit = SnapAxis;
                partIndex = k;
                pointIndex = i;
            }
        }
        if (hitKind == SnapAxis)
            return hit;
    }

    if ((modes & SnapAngle) && angleStep > 0.0 &&
        (cursor.x != reference.x || cursor.y != reference.y)) {
        double dx = cursor.x - reference.x, dy = cursor.y - reference.y;
        double angle = std::atan2(dy, dx) / kRadiansPerDegree;
        double rounded = std::floor(angle / angleStep + 0.5) * angleStep * kRadiansPerDegree;
        double r = std::sqrt(dx * dx + dy * dy);
        double x = reference.x + r * std::cos(rounded);
        double y = reference.y + r * std::sin(rounded);
        if (Take(SnapAngle, Squared(cursor.x - x) + Squared(cursor.y - y))) {
            snapped.x = x;
            snapped.y = y;
            return SnapAngle;
        }
    }

    if ((modes & SnapGrid) && gridStep > 0.0) {
        double x = std::floor(cursor.x / gridStep + 0.5) * gridStep;
        double y = std::floor(cursor.y / gridStep + 0.5) * gridStep;
        if (Take(SnapGrid, Squared(cursor.x - x) + Squared(cursor.y - y))) {
            snapped.x = x;
            snapped.y = y;
            return SnapGrid;
        }
    }

    if ((modes & SnapInside) && g.type == GeometryArea && (g.CountContainingRings(cursor) & 1)) {
        hitKind = SnapInside;
        bestDistance = 0.0;
        snapped = cursor;
        return SnapInside;
    }
    return SnapNone;
}
