#include "features/PreparedArea.h"

#include "features/GeometryEdges.h"

#include <algorithm>
#include <cmath>

using GeometryEdges::EdgeCrosses;
using GeometryEdges::SameXY;
using GeometryEdges::SegmentsMeet;

namespace {

bool ByY(const Point& a, const Point& b)
{
    return a.y < b.y;
}

} // namespace

bool PreparedArea::Prepare(const Geometry& area)
{
    m_indexed = false;
    m_any = false;
    m_start.SetCount(0);
    m_entries.SetCount(0);
    m_pairEdges.SetCount(0);
    m_byY.SetCount(0);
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

    int points = 0;
    for (const GeometryPart& part : m_area.parts) {
        for (const Point& p : part) {
            // The strips and the box tests below assume finite coordinates.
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
        points += part.GetCount();
    }
    if (!BuildStrips() || !m_byY.Reserve(points))
        return true;
    for (const GeometryPart& part : m_area.parts) {
        for (const Point& p : part)
            m_byY.Add(p);
        // A two-point part is two edges, one each way, as the relations see it.
        if (part.GetCount() == 2 &&
            (!m_pairEdges.Add(Edge{&part[1], &part[0], -1}) || !m_pairEdges.Add(Edge{&part[0], &part[1], -1})))
            return true;
    }
    std::sort(m_byY.begin(), m_byY.end(), ByY);
    m_indexed = true;
    return true;
}

bool PreparedArea::BuildStrips()
{
    bool first = true;
    int edges = 0;
    double rise = 0;
    for (const GeometryPart& ring : m_area.parts) {
        int n = ring.GetCount();
        if (n < 3)
            continue;
        const Point* prev = &ring[n - 1];
        for (const Point& p : ring) {
            if (first) {
                m_minY = m_maxY = p.y;
                first = false;
            }
            m_minY = std::min(m_minY, p.y);
            m_maxY = std::max(m_maxY, p.y);
            rise += std::fabs(p.y - prev->y);
            prev = &p;
        }
        edges += n;
    }
    if (edges == 0 || !(m_maxY > m_minY))
        return false;
    // About four edges a strip, but no more strips than keep an edge in about
    // two of them on average: tall jagged edges get taller strips.
    double height = m_maxY - m_minY;
    double strips = std::min(edges / 4.0, 2.0 * edges * height / rise);
    m_strips = std::max(1, int(strips));
    m_scale = m_strips / height;
    if (!std::isfinite(m_scale) || !m_start.SetCount(m_strips + 1))
        return false;
    std::fill(m_start.begin(), m_start.end(), 0);

    auto forEachEdge = [this](auto visit) {
        for (int r = 0; r < m_area.parts.GetCount(); ++r) {
            const GeometryPart& ring = m_area.parts[r];
            int n = ring.GetCount();
            if (n < 3)
                continue;
            const Point* prev = &ring[n - 1];
            for (const Point& cur : ring) {
                visit(r, *prev, cur);
                prev = &cur;
            }
        }
    };
    // Count, then place; give up when long edges would fill too many strips.
    long long total = 0;
    forEachEdge([&](int, const Point& a, const Point& b) {
        int s0 = StripOf(std::min(a.y, b.y)), s1 = StripOf(std::max(a.y, b.y));
        for (int k = s0; k <= s1; ++k)
            ++m_start[k + 1];
        total += s1 - s0 + 1;
    });
    if (total > 8LL * edges || !m_entries.SetCount(int(total)))
        return false;
    for (int k = 0; k < m_strips; ++k)
        m_start[k + 1] += m_start[k];
    Array<int> fill;
    if (!fill.SetCount(m_strips))
        return false;
    std::copy(m_start.begin(), m_start.begin() + m_strips, fill.begin());
    // Within a strip the edges stay ring by ring, which the point count needs.
    forEachEdge([&](int ring, const Point& a, const Point& b) {
        int s0 = StripOf(std::min(a.y, b.y)), s1 = StripOf(std::max(a.y, b.y));
        for (int k = s0; k <= s1; ++k)
            m_entries[fill[k]++] = Edge{&a, &b, ring};
    });
    return true;
}

// Never decreases with y, so an edge is found in every strip that any height
// within its own range falls in.
int PreparedArea::StripOf(double y) const
{
    int k = int((y - m_minY) * m_scale);
    return std::clamp(k, 0, m_strips - 1);
}

bool PreparedArea::InBox(const Point& p) const
{
    return p.x >= m_box.minX && p.x <= m_box.maxX && p.y >= m_box.minY && p.y <= m_box.maxY;
}

int PreparedArea::CountIndexed(const Point& p) const
{
    // Beside the rings no edge toggles the count an odd number of times, and
    // above or below them none crosses at all; neither has a matching vertex.
    if (!(p.y >= m_minY && p.y <= m_maxY && p.x >= m_box.minX && p.x <= m_box.maxX))
        return 0;
    int k = StripOf(p.y);
    int count = 0;
    int ring = -1;
    bool inside = false, onVertex = false;
    for (int i = m_start[k]; i < m_start[k + 1]; ++i) {
        const Edge& e = m_entries[i];
        if (e.ring != ring) {
            count += inside && !onVertex;
            ring = e.ring;
            inside = onVertex = false;
        }
        if (SameXY(*e.cur, p))
            onVertex = true;
        if (EdgeCrosses(*e.prev, *e.cur, p))
            inside = !inside;
    }
    return count + (inside && !onVertex);
}

int PreparedArea::CountContainingRings(const Point& p) const
{
    return m_indexed ? CountIndexed(p) : m_area.CountContainingRings(p);
}

// The relations compare two segments when their boxes overlap, ends
// included; so does this, against the edges of the strips the segment spans.
bool PreparedArea::SegmentMeetsEdges(const Point& a, const Point& b) const
{
    double minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    double minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    if (maxX < m_box.minX || minX > m_box.maxX || maxY < m_box.minY || minY > m_box.maxY)
        return false;
    auto meets = [&](const Edge& e) {
        const Point& p = *e.prev;
        const Point& q = *e.cur;
        return std::min(p.x, q.x) <= maxX && minX <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= maxY && minY <= std::max(p.y, q.y) && SegmentsMeet(p, q, a, b);
    };
    for (const Edge& e : m_pairEdges) {
        if (meets(e))
            return true;
    }
    if (maxY < m_minY || minY > m_maxY)
        return false;
    int end = m_start[StripOf(maxY) + 1];
    for (int i = m_start[StripOf(minY)]; i < end; ++i) {
        if (meets(m_entries[i]))
            return true;
    }
    return false;
}

// Whether a vertex of this area lies inside the other area: the vertices in
// the other's box, taken by height, are run through the other's edges at
// once, each edge visiting only the vertices within its own height range.
// Counts rings exactly as other.CountContainingRings would for each vertex.
bool PreparedArea::AnyOwnVertexInside(const Geometry& other, const BoundingBox& otherBox) const
{
    const Point* from = std::lower_bound(m_byY.begin(), m_byY.end(), Point{0, otherBox.minY, 0}, ByY);
    auto inBox = [&](const Point& p) { return p.x >= otherBox.minX && p.x <= otherBox.maxX; };
    // Without memory for the batch, one point at a time.
    auto plain = [&] {
        for (const Point* p = from; p != m_byY.end() && p->y <= otherBox.maxY; ++p) {
            if (inBox(*p) && (other.CountContainingRings(*p) & 1))
                return true;
        }
        return false;
    };
    Array<Point> pts;
    for (const Point* p = from; p != m_byY.end() && p->y <= otherBox.maxY; ++p) {
        if (inBox(*p) && !pts.Add(*p))
            return plain();
    }
    int n = pts.GetCount();
    if (n == 0)
        return false;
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
                int j = int(std::lower_bound(pts.begin(), pts.end(), Point{0, lo, 0}, ByY) - pts.begin());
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

    for (const GeometryPart& part : other.parts) {
        for (const Point& p : part) {
            if (InBox(p) && (CountIndexed(p) & 1))
                return true;
        }
    }
    if (other.type == GeometryPoint)
        return false;
    bool closed = other.type != GeometryLine;
    for (const GeometryPart& part : other.parts) {
        int n = part.GetCount();
        if (n < 2)
            continue;
        for (int i = closed ? 0 : 1; i < n; ++i) {
            if (SegmentMeetsEdges(part[i == 0 ? n - 1 : i - 1], part[i]))
                return true;
        }
    }
    return other.type == GeometryArea && AnyOwnVertexInside(other, box);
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
