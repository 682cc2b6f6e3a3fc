#pragma once

#include "features/Geometry.h"
#include "foundation/Array.h"
#include "foundation/Point.h"

// Horizontal strips of an area's edges, so that testing many points costs
// the edges near each point's height instead of every edge. Gives exactly
// the answers of Geometry::CountContainingRings. Holds pointers into the
// area, which must outlive it unchanged.
class AreaStrips {
public:
    // False when the strips cannot serve the area (no ring of three points,
    // non-finite or flat coordinates, edges so tall that the strips would
    // hold them many times) or memory runs out; then use the plain test.
    bool Build(const Geometry& area);
    void Clear();
    int CountContainingRings(const Point& p) const;

private:
    struct Entry {
        const Point* prev;
        const Point* cur;
        int ring; // edges stay ring by ring within a strip
    };

    int StripOf(double y) const;

    double m_minY = 0, m_maxY = 0, m_scale = 0;
    int m_strips = 0;
    Array<int> m_start;
    Array<Entry> m_entries;
};
