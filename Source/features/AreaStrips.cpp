#include "features/AreaStrips.h"

#include "features/GeometryEdges.h"

#include <algorithm>
#include <cmath>

namespace {

template <typename Visit>
void ForEachRingEdge(const Geometry& area, Visit visit)
{
    for (int r = 0; r < area.parts.GetCount(); ++r) {
        const GeometryPart& ring = area.parts[r];
        int n = ring.GetCount();
        if (n < 3)
            continue;
        const Point* prev = &ring[n - 1];
        for (const Point& cur : ring) {
            visit(r, *prev, cur);
            prev = &cur;
        }
    }
}

} // namespace

void AreaStrips::Clear()
{
    m_strips = 0;
    m_start.SetCount(0);
    m_entries.SetCount(0);
}

bool AreaStrips::Build(const Geometry& area)
{
    Clear();
    bool first = true;
    int edges = 0;
    for (const GeometryPart& ring : area.parts) {
        if (ring.GetCount() < 3)
            continue;
        for (const Point& p : ring) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
            if (first) {
                m_minY = m_maxY = p.y;
                first = false;
            }
            m_minY = std::min(m_minY, p.y);
            m_maxY = std::max(m_maxY, p.y);
        }
        edges += ring.GetCount();
    }
    if (edges == 0 || !(m_maxY > m_minY))
        return false;
    // About four edges a strip, but no more strips than keep an edge in about
    // two of them on average: tall jagged edges get taller strips.
    double rise = 0;
    ForEachRingEdge(area, [&](int, const Point& a, const Point& b) { rise += std::fabs(b.y - a.y); });
    double height = m_maxY - m_minY;
    double strips = std::min(edges / 4.0, 2.0 * edges * height / rise);
    m_strips = std::max(1, int(strips));
    m_scale = m_strips / height;
    if (!std::isfinite(m_scale) || !m_start.SetCount(m_strips + 1)) {
        Clear();
        return false;
    }
    std::fill(m_start.begin(), m_start.end(), 0);

    // Count, then place; give up when long edges would fill too many strips.
    long long total = 0;
    ForEachRingEdge(area, [&](int, const Point& a, const Point& b) {
        int s0 = StripOf(std::min(a.y, b.y)), s1 = StripOf(std::max(a.y, b.y));
        for (int k = s0; k <= s1; ++k)
            ++m_start[k + 1];
        total += s1 - s0 + 1;
    });
    Array<int> fill;
    if (total > 8LL * edges || !m_entries.SetCount(int(total)) || !fill.SetCount(m_strips)) {
        Clear();
        return false;
    }
    for (int k = 0; k < m_strips; ++k)
        m_start[k + 1] += m_start[k];
    std::copy(m_start.begin(), m_start.begin() + m_strips, fill.begin());
    ForEachRingEdge(area, [&](int ring, const Point& a, const Point& b) {
        int s0 = StripOf(std::min(a.y, b.y)), s1 = StripOf(std::max(a.y, b.y));
        for (int k = s0; k <= s1; ++k)
            m_entries[fill[k]++] = Entry{&a, &b, ring};
    });
    return true;
}

// Never decreases with y, so an edge is found in every strip that any height
// within its own range falls in.
int AreaStrips::StripOf(double y) const
{
    int k = int((y - m_minY) * m_scale);
    return std::clamp(k, 0, m_strips - 1);
}

int AreaStrips::CountContainingRings(const Point& p) const
{
    // Above or below the rings no edge crosses and no vertex matches.
    if (m_strips == 0 || !(p.y >= m_minY && p.y <= m_maxY))
        return 0;
    int k = StripOf(p.y);
    const Entry* strip = m_entries.GetData();
    return GeometryEdges::CountRingsAround(strip + m_start[k], strip + m_start[k + 1], p);
}
