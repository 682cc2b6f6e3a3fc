#include "features/PreparedArea.h"

#include "features/GeometryEdges.h"

#include <algorithm>
#include <cmath>

using GeometryEdges::EdgeCrosses;
using GeometryEdges::SameXY;
using GeometryEdges::SegmentsMeet;

// Why one vertex can speak for its neighbours: when no edge of the other
// geometry has a box overlapping the box of the segment between two vertices,
// both vertices lie in as many of the other's rings. Within that box no point
// lies in an edge's box, so every edge's crossing test there is decided by
// comparisons alone (both ends right of the point, both left, or not spanning
// its height), never by the computed crossing; moving across the box changes
// those answers only in pairs, at the vertices both of whose edges lie to the
// right; and no vertex of the other can equal a point there. So only the
// first vertex of each part, and the vertices after a segment that came near
// the other, need their own test.

namespace {

bool ByY(const Point& a, const Point& b)
{
    return a.y < b.y;
}

// The cell of v on an axis starting at origin, clamped to 0..cells-1; monotone
// in v, so a point inside a box falls in a cell the box spans.
int CellOf(double v, double origin, double scale, int cells)
{
    double k = (v - origin) * scale;
    if (!(k >= 0))
        return 0;
    if (k >= cells)
        return cells - 1;
    return int(k);
}

bool BoxesOverlap(const Point& p, const Point& q, double minX, double minY, double maxX, double maxY)
{
    return std::min(p.x, q.x) <= maxX && minX <= std::max(p.x, q.x) && std::min(p.y, q.y) <= maxY &&
           minY <= std::max(p.y, q.y);
}

} // namespace

bool PreparedArea::Prepare(const Geometry& area)
{
    m_indexed = false;
    m_any = false;
    m_points = 0;
    m_strips.Clear();
    m_cellStart.SetCount(0);
    m_cellEdges.SetCount(0);
    m_area.CopyFrom(area);
    bool copied = m_area.parts.GetCount() == area.parts.GetCount();
    for (int k = 0; copied && k < area.parts.GetCount(); ++k)
        copied = m_area.parts[k].GetCount() == area.parts[k].GetCount();
    if (!copied) {
        m_area.Init(GeometryNone);
        return false;
    }
    if (m_area.type != GeometryArea)
        return true;

    int segments = 0;
    for (const GeometryPart& part : m_area.parts) {
        for (const Point& p : part) {
            // The strips, the grid and the box tests assume finite coordinates.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return true;
            if (!m_any) {
                m_box = {p.x, p.y, p.x, p.y};
                m_any = true;
            }
            m_box.minX = std::min(m_box.minX, p.x);
            m_box.minY = std::min(m_box.minY, p.y);
            m_box.maxX = std::max(m_box.maxX, p.x);
            m_box.maxY = std::max(m_box.maxY, p.y);
        }
        m_points += part.GetCount();
        segments += part.GetCount() >= 2 ? part.GetCount() : 0;
    }
    m_indexed = m_strips.Build(m_area) && BuildGrid(segments);
    return true;
}

bool PreparedArea::BuildGrid(int segments)
{
    if (segments == 0)
        return true;
    double width = m_box.maxX - m_box.minX, height = m_box.maxY - m_box.minY;
    // About one edge a cell; coarser while long edges would fill too many cells.
    int side = std::max(1, int(std::sqrt(double(segments))));
    auto forEachSegment = [this](auto visit) {
        int id = 0;
        for (const GeometryPart& part : m_area.parts) {
            int n = part.GetCount();
            if (n >= 2) {
                const Point* prev = &part[n - 1];
                for (int i = 0; i < n; ++i) {
                    visit(*prev, part[i], id + i);
                    prev = &part[i];
                }
            }
            id += n;
        }
    };
    for (;;) {
        m_cellsX = width > 0 ? side : 1;
        m_cellsY = height > 0 ? side : 1;
        m_cellScaleX = width > 0 ? m_cellsX / width : 0;
        m_cellScaleY = height > 0 ? m_cellsY / height : 0;
        if (!std::isfinite(m_cellScaleX) || !std::isfinite(m_cellScaleY))
            return false;
        long long total = 0;
        forEachSegment([&](const Point& a, const Point& b, int) {
            total += (long long)(CellX(std::max(a.x, b.x)) - CellX(std::min(a.x, b.x)) + 1) *
                     (CellY(std::max(a.y, b.y)) - CellY(std::min(a.y, b.y)) + 1);
        });
        if (total > 4LL * segments && side > 1) {
            side /= 2;
            continue;
        }
        if (total > 8LL * segments + 64)
            return false;
        int cells = m_cellsX * m_cellsY;
        if (!m_cellStart.SetCount(cells + 1) || !m_cellEdges.SetCount(int(total)))
            return false;
        break;
    }
    std::fill(m_cellStart.begin(), m_cellStart.end(), 0);
    auto forEachCell = [this](const Point& a, const Point& b, auto visit) {
        int x0 = CellX(std::min(a.x, b.x)), x1 = CellX(std::max(a.x, b.x));
        int y0 = CellY(std::min(a.y, b.y)), y1 = CellY(std::max(a.y, b.y));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x)
                visit(y * m_cellsX + x);
        }
    };
    forEachSegment([&](const Point& a, const Point& b, int) {
        forEachCell(a, b, [&](int c) { ++m_cellStart[c + 1]; });
    });
    int cells = m_cellsX * m_cellsY;
    for (int c = 0; c < cells; ++c)
        m_cellStart[c + 1] += m_cellStart[c];
    Array<int> fill;
    if (!fill.SetCount(cells))
        return false;
    std::copy(m_cellStart.begin(), m_cellStart.begin() + cells, fill.begin());
    forEachSegment([&](const Point& a, const Point& b, int id) {
        forEachCell(a, b, [&](int c) { m_cellEdges[fill[c]++] = Edge{&a, &b, id}; });
    });
    return true;
}

int PreparedArea::CellX(double x) const
{
    return CellOf(x, m_box.minX, m_cellScaleX, m_cellsX);
}

int PreparedArea::CellY(double y) const
{
    return CellOf(y, m_box.minY, m_cellScaleY, m_cellsY);
}

bool PreparedArea::InBox(const Point& p) const
{
    return p.x >= m_box.minX && p.x <= m_box.maxX && p.y >= m_box.minY && p.y <= m_box.maxY;
}

int PreparedArea::CountIndexed(const Point& p) const
{
    // Beside the rings no edge toggles the count an odd number of times.
    if (!(p.x >= m_box.minX && p.x <= m_box.maxX))
        return 0;
    return m_strips.CountContainingRings(p);
}

int PreparedArea::CountContainingRings(const Point& p) const
{
    return m_indexed ? CountIndexed(p) : m_area.CountContainingRings(p);
}

// The relations compare two segments when their boxes overlap, ends
// included; so does this, against the edges of the cells the segment's box
// spans. near tells whether any edge's box overlapped; marks, when given,
// flag those edges.
bool PreparedArea::SegmentMeetsEdges(const Point& a, const Point& b, bool& near, Array<uint8_t>* marks) const
{
    near = false;
    double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    if (maxX < m_box.minX || minX > m_box.maxX || maxY < m_box.minY || minY > m_box.maxY ||
        m_cellEdges.GetCount() == 0)
        return false;
    int x0 = CellX(minX), x1 = CellX(maxX), y0 = CellY(minY), y1 = CellY(maxY);
    for (int y = y0; y <= y1; ++y) {
        int end = m_cellStart[y * m_cellsX + x1 + 1];
        for (int i = m_cellStart[y * m_cellsX + x0]; i < end; ++i) {
            const Edge& e = m_cellEdges[i];
            if (!BoxesOverlap(*e.prev, *e.cur, minX, minY, maxX, maxY))
                continue;
            near = true;
            if (marks)
                (*marks)[e.ring] = 1;
            if (SegmentsMeet(*e.prev, *e.cur, a, b))
                return true;
        }
    }
    return false;
}

// Whether a vertex of this area lies inside the other area, testing only
// the vertices that cannot take their neighbour's answer (see the top). Those
// within the other's box are taken by height and run through the other's
// edges at once, each edge visiting the vertices within its own height range;
// this counts rings exactly as other.CountContainingRings would.
bool PreparedArea::AnyOwnVertexInside(const Geometry& other, const BoundingBox& otherBox,
                                      const Array<uint8_t>& marks) const
{
    auto inBox = [&](const Point& p) {
        return p.x >= otherBox.minX && p.x <= otherBox.maxX && p.y >= otherBox.minY && p.y <= otherBox.maxY;
    };
    auto needsTest = [&](int id, int i) { return i == 0 || marks[id + i]; };
    // Without memory for the batch, one point at a time.
    auto plain = [&] {
        int id = 0;
        for (const GeometryPart& part : m_area.parts) {
            for (int i = 0; i < part.GetCount(); ++i) {
                if (needsTest(id, i) && inBox(part[i]) && (other.CountContainingRings(part[i]) & 1))
                    return true;
            }
            id += part.GetCount();
        }
        return false;
    };
    Array<Point> pts;
    int id = 0;
    for (const GeometryPart& part : m_area.parts) {
        for (int i = 0; i < part.GetCount(); ++i) {
            if (needsTest(id, i) && inBox(part[i]) && !pts.Add(part[i]))
                return plain();
        }
        id += part.GetCount();
    }
    int n = pts.GetCount();
    if (n == 0)
        return false;
    std::sort(pts.begin(), pts.end(), ByY);
    struct State {
        int vertexRing = -1;  // last ring with a vertex on the point
        int flipRing = -1;    // last ring whose edges crossed the point's ray
        bool flip = false;    // parity of that ring's crossings
        bool odd = false;     // parity of the rings containing the point
    };
    Array<State> state;
    Array<int> touched;
    if (!state.SetCount(n))
        return plain();
    std::fill(state.begin(), state.end(), State{});
    const double lowest = pts[0].y, highest = pts[n - 1].y;
    for (int r = 0; r < other.parts.GetCount(); ++r) {
        const GeometryPart& ring = other.parts[r];
        int count = ring.GetCount();
        if (count < 3)
            continue;
        touched.SetCount(0);
        const Point* prev = &ring[count - 1];
        for (const Point& cur : ring) {
            double lo = std::min(prev->y, cur.y), hi = std::max(prev->y, cur.y);
            if (hi >= lowest && lo <= highest) {
                int j = n == 1 ? 0 : int(std::lower_bound(pts.begin(), pts.end(), Point{0, lo, 0}, ByY) - pts.begin());
                for (; j < n && pts[j].y <= hi; ++j) {
                    State& s = state[j];
                    if (SameXY(cur, pts[j]))
                        s.vertexRing = r;
                    if (EdgeCrosses(*prev, cur, pts[j])) {
                        if (s.flipRing != r) {
                            s.flipRing = r;
                            s.flip = false;
                            if (!touched.Add(j))
                                return plain();
                        }
                        s.flip = !s.flip;
                    }
                }
            }
            prev = &cur;
        }
        for (int j : touched) {
            State& s = state[j];
            if (s.flip && s.vertexRing != r)
                s.odd = !s.odd;
        }
    }
    for (const State& s : state) {
        if (s.odd)
            return true;
    }
    return false;
}

bool PreparedArea::Intersects(const Geometry& other) const
{
    if (!m_indexed)
        return m_area.Intersects(other);
    BoundingBox box;
    bool any = false;
    for (const GeometryPart& part : other.parts) {
        for (const Point& p : part) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return m_area.Intersects(other);
            if (!any) {
                box = {p.x, p.y, p.x, p.y};
                any = true;
            }
            box.minX = std::min(box.minX, p.x);
            box.minY = std::min(box.minY, p.y);
            box.maxX = std::max(box.maxX, p.x);
            box.maxY = std::max(box.maxY, p.y);
        }
    }
    if (!any)
        return false;
    if (m_box.maxX < box.minX || box.maxX < m_box.minX || m_box.maxY < box.minY || box.maxY < m_box.minY)
        return false;

    auto inside = [this](const Point& p) { return InBox(p) && (CountIndexed(p) & 1); };
    if (other.type == GeometryPoint) {
        for (const GeometryPart& part : other.parts) {
            for (const Point& p : part) {
                if (inside(p))
                    return true;
            }
        }
        return false;
    }

    // Every segment of the other against the edges near it; on the way, the
    // other's vertices that cannot take their neighbour's answer are tested
    // against this area, and this area's edges that came near are marked.
    bool otherIsArea = other.type == GeometryArea;
    Array<uint8_t> marks;
    if (otherIsArea) {
        if (!marks.SetCount(m_points))
            return m_area.Intersects(other);
        std::fill(marks.begin(), marks.end(), uint8_t(0));
    }
    bool closed = other.type != GeometryLine;
    for (const GeometryPart& part : other.parts) {
        int n = part.GetCount();
        if (n == 0)
            continue;
        if (inside(part[0]))
            return true;
        bool near = false;
        for (int i = 1; i < n; ++i) {
            if (SegmentMeetsEdges(part[i - 1], part[i], near, otherIsArea ? &marks : nullptr))
                return true;
            if (near && inside(part[i]))
                return true;
        }
        if (closed && n >= 2 && SegmentMeetsEdges(part[n - 1], part[0], near, otherIsArea ? &marks : nullptr))
            return true;
    }
    return otherIsArea && AnyOwnVertexInside(other, box, marks);
}

bool PreparedArea::HasInside(const Geometry& other) const
{
    if (!m_indexed)
        return other.IsInside(m_area);
    for (const GeometryPart& part : other.parts) {
        for (const Point& p : part) {
            if (!(CountIndexed(p) & 1))
                return false;
        }
    }
    return true;
}
