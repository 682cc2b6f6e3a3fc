#pragma once

#include "foundation/Point.h"

// Edge tests shared by the geometry relations and the prepared area, so that
// both give the same answers to the last bit.
namespace GeometryEdges {

inline double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

inline bool SameXY(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// One edge of the crossing-number test: does the edge prev-cur cross the ray
// from p towards +x under the half-open rule on y?
inline bool EdgeCrosses(const Point& prev, const Point& cur, const Point& p)
{
    if ((prev.y >= p.y) == (cur.y >= p.y))
        return false;
    bool prevRight = prev.x >= p.x;
    if (prevRight == (cur.x >= p.x))
        return prevRight;
    return p.x <= cur.x - (cur.y - p.y) * (prev.x - cur.x) / (prev.y - cur.y);
}

// Segments meet when they are not parallel and both parameters lie within
// 0 and 1; collinear overlaps do not count. Swapping the two segments gives
// the same answer exactly (the sums only change sign).
inline bool SegmentsMeet(const Point& a1, const Point& a2, const Point& b1, const Point& b2)
{
    double dax = a2.x - a1.x, day = a2.y - a1.y;
    double dbx = b2.x - b1.x, dby = b2.y - b1.y;
    double den = Cross(dax, day, dbx, dby);
    if (den == 0.0)
        return false;
    double sx = b1.x - a1.x, sy = b1.y - a1.y;
    double t = Cross(sx, sy, dbx, dby) / den;
    double u = Cross(sx, sy, dax, day) / den;
    return t >= 0.0 && t <= 1.0 && u >= 0.0 && u <= 1.0;
}

// How many rings hold p, given the edges of one strip grouped by ring (each
// entry has prev, cur and ring): a ring holds p when an odd number of its
// edges cross the ray and p is none of its vertices.
template <typename EdgeEntry>
int CountRingsAround(const EdgeEntry* begin, const EdgeEntry* end, const Point& p)
{
    int count = 0;
    int ring = -1;
    bool inside = false, onVertex = false;
    for (const EdgeEntry* e = begin; e != end; ++e) {
        if (e->ring != ring) {
            count += inside && !onVertex;
            ring = e->ring;
            inside = onVertex = false;
        }
        if (SameXY(*e->cur, p))
            onVertex = true;
        if (EdgeCrosses(*e->prev, *e->cur, p))
            inside = !inside;
    }
    return count + (inside && !onVertex);
}

} // namespace GeometryEdges
