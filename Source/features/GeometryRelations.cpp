#include "features/AreaStrips.h"
#include "features/Geometry.h"
#include "features/GeometryEdges.h"

#include <algorithm>
#include <cmath>

namespace {

using GeometryEdges::Cross;
using GeometryEdges::EdgeCrosses;
using GeometryEdges::SameXY;
using GeometryEdges::SegmentsMeet;

// Below this many point-edge tests a plain scan is cheaper than an index.
constexpr long long kIndexWorthIt = 20000;

// One segment of a geometry with its x range, for the sweep in Intersects.
struct SweepSegment {
    const Point* a;
    const Point* b;
    double minX;
    double maxX;
};

bool CollectSegments(const Geometry& g, Array<SweepSegment>& out)
{
    bool closed = g.type != GeometryLine;
    for (const GeometryPart& part : g.parts) {
        int n = part.GetCount();
        if (n < 2)
            continue;
        for (int i = closed ? 0 : 1; i < n; ++i) {
            const Point* a = &part[i == 0 ? n - 1 : i - 1];
            const Point* b = &part[i];
            SweepSegment s{a, b, std::min(a->x, b->x), std::max(a->x, b->x)};
            // NaN ends can never meet anything; keep them out of the sort.
            if (std::isnan(s.minX) || std::isnan(s.maxX))
                continue;
            if (!out.Add(s))
                return false;
        }
    }
    std::sort(out.begin(), out.end(),
              [](const SweepSegment& l, const SweepSegment& r) { return l.minX < r.minX; });
    return true;
}

bool BoxesOverlapInY(const SweepSegment& s, const SweepSegment& r)
{
    return std::min(s.a->y, s.b->y) <= std::max(r.a->y, r.b->y) &&
           std::min(r.a->y, r.b->y) <= std::max(s.a->y, s.b->y);
}

// Sweep over x so that only segments whose x ranges overlap are compared.
bool AnySegmentsMeet(const Array<SweepSegment>& a, const Array<SweepSegment>& b)
{
    Array<const SweepSegment*> activeA, activeB;
    int i = 0, j = 0;
    while (i < a.GetCount() || j < b.GetCount()) {
        bool takeA = j >= b.GetCount() || (i < a.GetCount() && a[i].minX <= b[j].minX);
        const SweepSegment& s = takeA ? a[i++] : b[j++];
        Array<const SweepSegment*>& others = takeA ? activeB : activeA;
        int kept = 0;
        for (int k = 0; k < others.GetCount(); ++k) {
            const SweepSegment* r = others[k];
            if (r->maxX < s.minX)
                continue; // left behind for good
            others[kept++] = r;
            if (BoxesOverlapInY(s, *r) && SegmentsMeet(*s.a, *s.b, *r->a, *r->b))
                return true;
        }
        others.SetCount(kept);
        if (!(takeA ? activeA : activeB).Add(&s))
            return false;
    }
    return false;
}

BoundingBox BoxOf(const Geometry& g, bool& any)
{
    BoundingBox box;
    any = false;
    for (const GeometryPart& part : g.parts) {
        for (const Point& p : part) {
            if (!any) {
                box = {p.x, p.y, p.x, p.y};
                any = true;
                continue;
            }
            box.minX = std::min(box.minX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxX = std::max(box.maxX, p.x);
            box.maxY = std::max(box.maxY, p.y);
        }
    }
    return box;
}

// Vertex-in-area test of every vertex of g against the area; a vertex outside
// the area's box cannot lie inside any of its rings.
bool AnyVertexInArea(const Geometry& area, const Geometry& g)
{
    bool any;
    BoundingBox box = BoxOf(area, any);
    if (!any)
        return false;
    AreaStrips index;
    bool indexed = (long long)area.GetPointCount() * g.GetPointCount() > kIndexWorthIt &&
                   index.Build(area);
    for (const GeometryPart& part : g.parts) {
        for (const Point& p : part) {
            if (!(p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY))
                continue;
            int rings = indexed ? index.CountContainingRings(p) : area.CountContainingRings(p);
            if (rings & 1)
                return true;
        }
    }
    return false;
}

} // namespace

bool GeometryPart::ContainsPoint(const Point& p) const
{
    int n = m_count;
    if (n < 3)
        return false;
    bool inside = false;
    const Point* prev = &m_items[n - 1];
    for (int i = 0; i < n; ++i) {
        const Point* cur = &m_items[i];
        if (SameXY(*cur, p))
            return false;
        if (EdgeCrosses(*prev, *cur, p))
            inside = !inside;
        prev = cur;
    }
    return inside;
}

int Geometry::CountContainingRings(const Point& p) const
{
    int n = 0;
    for (const GeometryPart& ring : parts)
        n += ring.ContainsPoint(p) ? 1 : 0;
    return n;
}

bool Geometry::IsPointNear(const Point& p, double distance) const
{
    double d2 = distance * distance;
    for (const GeometryPart& part : parts) {
        int n = part.GetCount();
        for (int i = 0; i < n; ++i) {
            const Point& c = part[i];
            double cx = c.x - p.x, cy = c.y - p.y;
            if (cx * cx + cy * cy < d2)
                return true;
            if (type == GeometryPoint || (i == 0 && type != GeometryArea))
                continue;
            const Point& prev = part[i == 0 ? n - 1 : i - 1];
            double sx = c.x - prev.x, sy = c.y - prev.y;
            double h = sx * sx + sy * sy;
            if (h == 0.0)
                continue;
            double px = p.x - prev.x, py = p.y - prev.y;
            double l = (px * sx + py * sy) / h;
            if (!(l > 0.0 && l < 1.0))
                continue;
            double cross = Cross(px, py, sx, sy);
            if (cross * cross / h < d2)
                return true;
        }
    }
    return false;
}

bool Geometry::IsNear(const Geometry& other, double distance) const
{
    for (const GeometryPart& part : other.parts) {
        for (const Point& p : part) {
            if (IsPointNear(p, distance))
                return true;
        }
    }
    return false;
}

bool Geometry::Intersects(const Geometry& other) const
{
    bool anyA, anyB;
    BoundingBox boxA = BoxOf(*this, anyA);
    BoundingBox boxB = BoxOf(other, anyB);
    if (!anyA || !anyB)
        return false;
    // Every test below needs a point or a segment of one inside the other's box.
    if (boxA.maxX < boxB.minX || boxB.maxX < boxA.minX || boxA.maxY < boxB.minY ||
        boxB.maxY < boxA.minY)
        return false;

    if (type == GeometryArea && AnyVertexInArea(*this, other))
        return true;
    if (other.type == GeometryArea && AnyVertexInArea(other, *this))
        return true;
    if (type == GeometryPoint || other.type == GeometryPoint)
        return false;

    Array<SweepSegment> segA, segB;
    if (!CollectSegments(*this, segA) || !CollectSegments(other, segB))
        return false;
    return AnySegmentsMeet(segA, segB);
}

bool Geometry::IsInside(const Geometry& other) const
{
    if (other.type != GeometryArea)
        return Intersects(other);
    AreaStrips index;
    bool indexed = (long long)other.GetPointCount() * GetPointCount() > kIndexWorthIt &&
                   index.Build(other);
    for (const GeometryPart& part : parts) {
        for (const Point& p : part) {
            int rings = indexed ? index.CountContainingRings(p) : other.CountContainingRings(p);
            if (!(rings & 1))
                return false;
        }
    }
    return true;
}

bool Geometry::IntersectSegment(const Point& s, const Point& e, const Geometry& area)
{
    if (area.type != GeometryArea)
        return false;
    if (&area == this) {
        Geometry copy(area);
        return IntersectSegment(s, e, copy);
    }
    Init(GeometryPoint);
    GeometryPart* crossings = parts.AddEmpty();
    if (!crossings)
        return false;
    crossings->SetCount(0);

    double dx = e.x - s.x, dy = e.y - s.y;
    for (const GeometryPart& ring : area.parts) {
        int n = ring.GetCount();
        if (n < 2)
            continue;
        const Point* prev = &ring[n - 1];
        for (const Point& cur : ring) {
            double ex = cur.x - prev->x, ey = cur.y - prev->y;
            double den = Cross(dx, dy, ex, ey);
            if (den != 0.0) {
                double qx = prev->x - s.x, qy = prev->y - s.y;
                double t = Cross(qx, qy, ex, ey) / den;
                double u = Cross(qx, qy, dx, dy) / den;
                if (t >= 0.0 && t < 1.0 && u >= 0.0 && u < 1.0) {
                    Point hit{s.x + t * dx, s.y + t * dy, t};
                    int at = crossings->GetCount();
                    while (at > 0 && (*crossings)[at - 1].z > t)
                        --at;
                    if (!crossings->Insert(hit, at))
                        return false;
                }
            }
            prev = &cur;
        }
    }
    return true;
}

bool IntersectLines(const Point& a1, const Point& a2, const Point& b1, const Point& b2,
                    Point& out)
{
    if (SameXY(a1, b1) || SameXY(a1, b2) || SameXY(a2, b1) || SameXY(a2, b2))
        return false;
    double dax = a2.x - a1.x, day = a2.y - a1.y;
    double dbx = b2.x - b1.x, dby = b2.y - b1.y;
    double den = Cross(dax, day, dbx, dby);
    if (den == 0.0)
        return false;
    double t = Cross(b1.x - a1.x, b1.y - a1.y, dbx, dby) / den;
    out.x = a1.x + t * dax;
    out.y = a1.y + t * day;
    return true;
}
