#include "tools/PointChain.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kChainDegrees = 57.29577951308232;

bool ChainFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

double ChainDistance(const Point& a, const Point& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool ChainPerpendicular(double angle, int tolerance)
{
    return std::fabs(std::fabs(angle) - 90.0) < tolerance;
}

// Keeps the three nearest offers and the nearest one ahead of the point;
// an offer wins on a shorter distance, or on the lower index at the same.
struct ChainKeeper {
    double d[3] = {0, 0, 0};
    int k[3] = {-1, -1, -1};
    int kept = 0;
    double aheadD = 0;
    int ahead = -1;

    static bool Before(double d1, int k1, double d2, int k2) { return d1 < d2 || (d1 == d2 && k1 < k2); }

    bool Offer(double dist, int index)
    {
        if (kept == 3 && !Before(dist, index, d[2], k[2]))
            return false;
        int at = kept < 3 ? kept++ : 2;
        while (at > 0 && Before(dist, index, d[at - 1], k[at - 1])) {
            d[at] = d[at - 1];
            k[at] = k[at - 1];
            --at;
        }
        d[at] = dist;
        k[at] = index;
        return true;
    }

    void OfferAhead(double dist, int index)
    {
        if (ahead < 0 || Before(dist, index, aheadD, ahead)) {
            aheadD = dist;
            ahead = index;
        }
    }

    void Give(ChainNeighbours& near) const
    {
        near.i1 = kept > 0 ? k[0] : -1;
        near.i2 = kept > 1 ? k[1] : -1;
        near.i3 = kept > 2 ? k[2] : -1;
        near.ahead = ahead;
    }
};

// The finite points bucketed in square cells; points at one position share
// an entry whose indices are sorted, so many equal points cost one look.
class ChainGrid {
public:
    ChainGrid(int count, const Point* pts, double maxDistance)
        : points(pts)
        , limit(maxDistance)
    {
        struct Item {
            long cell;
            double x, y;
            int index;
        };
        std::vector<Item> items;
        items.reserve(size_t(count));
        double maxX = 0, maxY = 0;
        for (int i = 0; i < count; ++i) {
            if (!ChainFinite(pts[i]))
                continue;
            if (items.empty()) {
                minX = maxX = pts[i].x;
                minY = maxY = pts[i].y;
            }
            minX = std::min(minX, pts[i].x);
            maxX = std::max(maxX, pts[i].x);
            minY = std::min(minY, pts[i].y);
            maxY = std::max(maxY, pts[i].y);
            items.push_back({0, pts[i].x, pts[i].y, i});
            last = i;
        }
        if (items.empty())
            return;
        const double n = double(items.size());
        const double w = maxX - minX, h = maxY - minY;
        // About one position a cell, and never more cells than three a point.
        cell = std::max(std::sqrt(w * h / n), std::max(w, h) / n);
        if (!(cell > 0) || !std::isfinite(cell))
            cell = 1;
        nx = int(std::min(w / cell, n)) + 1;
        ny = int(std::min(h / cell, n)) + 1;
        for (Item& item : items)
            item.cell = long(CellY(item.y)) * nx + CellX(item.x);
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.cell != b.cell)
                return a.cell < b.cell;
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.index < b.index;
        });
        starts.assign(size_t(nx) * size_t(ny) + 1, 0);
        members.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (i == 0 || item.cell != items[i - 1].cell || item.x != items[i - 1].x || item.y != items[i - 1].y) {
                clusters.push_back({item.x, item.y, int(members.size()), 0});
                ++starts[size_t(item.cell) + 1];
            }
            members.push_back(item.index);
            ++clusters.back().count;
        }
        for (size_t c = 1; c < starts.size(); ++c)
            starts[c] += starts[c - 1];
    }

    void Search(int m, ChainNeighbours& near) const
    {
        near = ChainNeighbours();
        if (clusters.empty() || !ChainFinite(points[m]) || !(limit > 0))
            return;
        const Point& p = points[m];
        const bool wantAhead = m < last;
        const int cx = CellX(p.x), cy = CellY(p.y);
        const int rings = std::max(nx, ny);
        ChainKeeper keep;
        for (int r = 0; r <= rings; ++r) {
            if (r > 0) {
                // Everything in ring r lies at least this far away.
                const double lower = (r - 1) * cell;
                if (lower >= limit)
                    break;
                const bool topDone = keep.kept == 3 && keep.d[2] < lower;
                const bool aheadDone = !wantAhead || (keep.ahead >= 0 && keep.aheadD < lower);
                if (topDone && aheadDone)
                    break;
            }
            const int x0 = cx - r, x1 = cx + r, y0 = cy - r, y1 = cy + r;
            if (r == 0) {
                ScanCell(cx, cy, m, wantAhead, keep);
                continue;
            }
            for (int x = std::max(x0, 0); x <= std::min(x1, nx - 1); ++x) {
                if (y0 >= 0)
                    ScanCell(x, y0, m, wantAhead, keep);
                if (y1 < ny)
                    ScanCell(x, y1, m, wantAhead, keep);
            }
            for (int y = std::max(y0 + 1, 0); y <= std::min(y1 - 1, ny - 1); ++y) {
                if (x0 >= 0)
                    ScanCell(x0, y, m, wantAhead, keep);
                if (x1 < nx)
                    ScanCell(x1, y, m, wantAhead, keep);
            }
        }
        keep.Give(near);
    }

private:
    struct Cluster {
        double x, y;
        int first, count;
    };

    int CellX(double x) const { return std::clamp(int((x - minX) / cell), 0, nx - 1); }
    int CellY(double y) const { return std::clamp(int((y - minY) / cell), 0, ny - 1); }

    void ScanCell(int x, int y, int m, bool wantAhead, ChainKeeper& keep) const
    {
        const size_t c = size_t(y) * size_t(nx) + size_t(x);
        const Point& p = points[m];
        for (int i = starts[c]; i < starts[c + 1]; ++i) {
            const Cluster& cl = clusters[size_t(i)];
            const double dx = cl.x - p.x, dy = cl.y - p.y;
            const double d = std::sqrt(dx * dx + dy * dy);
            if (!(d < limit))
                continue;
            const int* first = members.data() + cl.first;
            const int* end = first + cl.count;
            // The indices come in ascending order: once one is refused, the
            // rest at the same distance are too.
            for (const int* k = first; k != end; ++k) {
                if (*k != m && !keep.Offer(d, *k))
                    break;
            }
            if (wantAhead) {
                const int* k = std::upper_bound(first, end, m);
                if (k != end)
                    keep.OfferAhead(d, *k);
            }
        }
    }

    const Point* points;
    double limit;
    double minX = 0, minY = 0, cell = 1;
    int nx = 1, ny = 1;
    int last = -1;
    std::vector<int> starts;
    std::vector<Cluster> clusters;
    std::vector<int> members;
};

} // namespace

double ChainAngle(const Point& at, const Point& a, const Point& b)
{
    const double ax = a.x - at.x, ay = a.y - at.y, bx = b.x - at.x, by = b.y - at.y;
    const double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la == 0 || lb == 0)
        return 0;
    // Rounding can put the cosine a hair outside [-1, 1].
    const double c = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
    return std::acos(c) * kChainDegrees;
}

int ChainNextPoint(const Point* points, int m, const ChainNeighbours& near, int tolerance)
{
    if (near.i1 >= 0 && near.i2 >= 0 && near.i3 >= 0) {
        const Point& at = points[m];
        // Each point is judged on its own angle, never on one carried over
        // from the point before.
        if (ChainPerpendicular(ChainAngle(at, points[near.i1], points[near.i3]), tolerance)) {
            if (near.i2 > m)
                return near.i2;
            if (near.i3 > m)
                return near.i3;
        } else if (near.i2 > m && ChainPerpendicular(ChainAngle(at, points[near.i1], points[near.i2]), tolerance)) {
            return near.i2;
        }
    }
    return near.ahead;
}

void ChainPointsBy(int count, const Point* points, int tolerance,
    const std::function<void(int m, ChainNeighbours& near)>& search, std::vector<std::vector<int>>& lines)
{
    if (count <= 0)
        return;
    std::vector<int> line {0};
    ChainNeighbours near;
    for (int m = 0; m < count; ++m) {
        search(m, near);
        const int next = ChainNextPoint(points, m, near, tolerance);
        if (next >= 0) {
            line.push_back(next);
            continue;
        }
        lines.push_back(std::move(line));
        line.clear();
        if (m + 1 < count)
            line.push_back(m + 1);
    }
    if (!line.empty())
        lines.push_back(std::move(line));
}

void ChainPoints(int count, const Point* points, double maxDistance, int tolerance,
    std::vector<std::vector<int>>& lines)
{
    const ChainGrid grid(count, points, maxDistance);
    ChainPointsBy(count, points, tolerance, [&grid](int m, ChainNeighbours& near) { grid.Search(m, near); }, lines);
}

void ChainNeighboursByScan(int count, const Point* points, double maxDistance, int m, ChainNeighbours& near)
{
    ChainKeeper keep;
    for (int k = 0; k < count; ++k) {
        if (k == m)
            continue;
        const double d = ChainDistance(points[m], points[k]);
        if (!(d < maxDistance))
            continue;
        keep.Offer(d, k);
        if (k > m)
            keep.OfferAhead(d, k);
    }
    keep.Give(near);
}
