#pragma once

#include <cstdint>

#include "features/AreaStrips.h"
#include "features/Geometry.h"
#include "foundation/Array.h"
#include "foundation/Point.h"

// One area made ready for many queries: its edges are bucketed into
// horizontal strips, so a point costs the few edges near its own height and a
// segment the edges of the strips it spans. Every answer is the one the
// Geometry relations give, boundary rules included: a point on a vertex is
// outside, edges follow the half-open rule on y, holes and parts count by
// the number of rings around the point.
//
// The area is copied, so the original may change or go afterwards. Areas the
// strips cannot serve (not an area, non-finite or flat coordinates, edges so
// tall that the strips would hold them many times) still give the same
// answers through the plain relations.
class PreparedArea {
public:
    PreparedArea() = default;
    PreparedArea(const PreparedArea&) = delete;
    PreparedArea& operator=(const PreparedArea&) = delete;

    // False only when memory runs out (the object then answers nothing).
    bool Prepare(const Geometry& area);
    const Geometry& GetArea() const { return m_area; }
    bool IsIndexed() const { return m_indexed; }

    // area.CountContainingRings(p); odd means inside.
    int CountContainingRings(const Point& p) const;
    bool Contains(const Point& p) const { return (CountContainingRings(p) & 1) != 0; }
    // area.Intersects(other), which equals other.Intersects(area).
    bool Intersects(const Geometry& other) const;
    // other.IsInside(area): every vertex of other inside the area.
    bool HasInside(const Geometry& other) const;

private:
    struct Edge {
        const Point* prev;
        const Point* cur;
        int ring;  // the number of cur among all vertices
    };

    bool BuildGrid(int segments);
    int CellX(double x) const;
    int CellY(double y) const;
    int CountIndexed(const Point& p) const;
    bool InBox(const Point& p) const;
    bool SegmentMeetsEdges(const Point& a, const Point& b, bool& near, Array<uint8_t>* marks) const;
    bool AnyOwnVertexInside(const Geometry& other, const BoundingBox& otherBox,
                            const Array<uint8_t>& marks) const;

    Geometry m_area;
    bool m_indexed = false;
    bool m_any = false;       // the area has at least one point
    BoundingBox m_box;        // of every point of every part
    int m_points = 0;
    // Point location: edges of rings of 3 or more points.
    AreaStrips m_strips;
    // Segment queries: every edge, two-point parts included, in the cells of
    // a grid over the box that its own box overlaps.
    int m_cellsX = 0, m_cellsY = 0;
    double m_cellScaleX = 0, m_cellScaleY = 0;
    Array<int> m_cellStart;
    Array<Edge> m_cellEdges;
};
