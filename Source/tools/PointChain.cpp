#include "tools/PointChain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The finite points bucketed in square cells kept sparse (only cells that
// hold points), sorted by cell; points at one position share an entry whose
// indices are sorted, so many equal points cost one look. The cell is the
// limit or the spacing of the bulk of the points, whichever is smaller, so a
// stray point far away neither makes the cells coarse nor costs memory.
class ChainGrid {
public:
    ChainGrid(int count, const Point* pts, double maxDistance)
        : points(pts)
        , limit(maxDistance)
    {
        std::vector<int> finite;
        finite.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            if (ChainFinite(pts[i]))
                finite.push_back(i);
        if (finite.empty() || !(limit > 0))
            return;
        last = finite.back();
        cell = BulkSpacing(finite);
        if (limit < cell)
            cell = limit;
        if (!(cell > 0) || !std::isfinite(cell))
            cell = std::isfinite(limit) ? limit : 1;
        struct Item {
            int64_t key;
            double x, y;
            int index;
        };
        std::vector<Item> items;
        items.reserve(finite.size());
        for (int i : finite) {
            int64_t cx, cy;
            if (!CellOf(pts[i], cx, cy)) {
                far.push_back(i); // beyond the cell numbers: looked at by every search
                continue;
            }
            items.push_back({Key(cx, cy), pts[i].x, pts[i].y, i});
        }
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.key != b.key)
                return a.key < b.key;
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.index < b.index;
        });
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            if (i == 0 || item.key != items[i - 1].key) {
                keys.push_back(item.key);
                starts.push_back(int(clusters.size()));
            }
            if (i == 0 || item.key != items[i - 1].key || item.x != items[i - 1].x || item.y != items[i - 1].y)
                clusters.push_back({item.x, item.y, int(members.size()), 0});
            members.push_back(item.index);
            ++clusters.back().count;
        }
        starts.push_back(int(clusters.size()));
        for (int64_t key : keys) {
            const int64_t cx = key >> 32, cy = (key & 0xFFFFFFFF) - kCellBias;
            minCX = std::min(minCX, cx - kCellBias);
            maxCX = std::max(maxCX, cx - kCellBias);
            minCY = std::min(minCY, cy);
            maxCY = std::max(maxCY, cy);
        }
        // Without stray points the occupied box is small: a cell is then
        // found by its number instead of a search.
        const double boxCells
            = keys.empty() ? 0 : (double(maxCX) - double(minCX) + 1) * (double(maxCY) - double(minCY) + 1);
        if (!keys.empty() && boxCells <= 4.0 * double(keys.size()) + 64) {
            spanX = maxCX - minCX + 1;
            dense.assign(size_t(boxCells), -1);
            for (size_t c = 0; c < keys.size(); ++c) {
                const int64_t x = (keys[c] >> 32) - kCellBias, y = (keys[c] & 0xFFFFFFFF) - kCellBias;
                dense[size_t((y - minCY) * spanX + (x - minCX))] = int(c);
            }
        }
    }

    void Search(int m, ChainNeighbours& near) const
    {
        near = ChainNeighbours();
        if ((clusters.empty() && far.empty()) || !ChainFinite(points[m]) || !(limit > 0))
            return;
        const bool wantAhead = m < last;
        ChainKeeper keep;
        for (int k : far)
            Consider(m, wantAhead, points[k].x, points[k].y, &k, &k + 1, keep);
        int64_t cx, cy;
        if (clusters.empty() || !CellOf(points[m], cx, cy)) {
            ScanAll(m, wantAhead, keep);
            keep.Give(near);
            return;
        }
        // Beyond this ring no cell holds a point.
        const int64_t rings = std::max({cx - minCX, maxCX - cx, cy - minCY, maxCY - cy});
        // Looking up more cells than there are positions: one pass over all is cheaper.
        const int64_t budget = 4 * int64_t(clusters.size()) + 64;
        int64_t looked = 0;
        for (int64_t r = 0; r <= rings; ++r) {
            if (r > 0) {
                // Everything in ring r lies at least this far away.
                const double lower = double(r - 1) * cell;
                if (lower >= limit)
                    break;
                const bool topDone = keep.kept == 3 && keep.d[2] < lower;
                const bool aheadDone = !wantAhead || (keep.ahead >= 0 && keep.aheadD < lower);
                if (topDone && aheadDone)
                    break;
            }
            looked += r == 0 ? 1 : 8 * r;
            if (looked > budget) {
                keep = ChainKeeper();
                for (int k : far)
                    Consider(m, wantAhead, points[k].x, points[k].y, &k, &k + 1, keep);
                ScanAll(m, wantAhead, keep);
                break;
            }
            if (r == 0) {
                ScanCell(cx, cy, m, wantAhead, keep);
                continue;
            }
            for (int64_t x = cx - r; x <= cx + r; ++x) {
                ScanCell(x, cy - r, m, wantAhead, keep);
                ScanCell(x, cy + r, m, wantAhead, keep);
            }
            for (int64_t y = cy - r + 1; y <= cy + r - 1; ++y) {
                ScanCell(cx - r, y, m, wantAhead, keep);
                ScanCell(cx + r, y, m, wantAhead, keep);
            }
        }
        keep.Give(near);
    }

private:
    struct Cluster {
        double x, y;
        int first, count;
    };

    // Cell numbers stay within 31 bits a side so that two make one key.
    static constexpr int64_t kCellBias = int64_t(1) << 30;

    static int64_t Key(int64_t cx, int64_t cy) { return ((cx + kCellBias) << 32) | (cy + kCellBias); }

    bool CellOf(const Point& p, int64_t& cx, int64_t& cy) const
    {
        const double fx = std::floor((p.x - originX) / cell), fy = std::floor((p.y - originY) / cell);
        const double bound = double(kCellBias - 1);
        if (!(std::fabs(fx) < bound) || !(std::fabs(fy) < bound))
            return false;
        cx = int64_t(fx);
        cy = int64_t(fy);
        return true;
    }

    // The spacing of the points inside the central 98 % of each axis: about
    // one position a cell there. The origin is the middle of that range.
    double BulkSpacing(const std::vector<int>& finite)
    {
        std::vector<double> xs, ys;
        xs.reserve(finite.size());
        ys.reserve(finite.size());
        for (int i : finite) {
            xs.push_back(points[i].x);
            ys.push_back(points[i].y);
        }
        const size_t n = xs.size(), lo = n / 100, hi = n - 1 - n / 100;
        const auto at = [](std::vector<double>& v, size_t k) {
            std::nth_element(v.begin(), v.begin() + long(k), v.end());
            return v[k];
        };
        const double x0 = at(xs, lo), x1 = at(xs, hi), y0 = at(ys, lo), y1 = at(ys, hi);
        originX = x0 * 0.5 + x1 * 0.5;
        originY = y0 * 0.5 + y1 * 0.5;
        const double w = x1 * 0.5 - x0 * 0.5, h = y1 * 0.5 - y0 * 0.5; // half spans: no overflow
        const double bulk = double(hi - lo + 1);
        return 2 * std::max(std::sqrt(w) * std::sqrt(h / bulk), std::max(w, h) / bulk);
    }

    void Consider(int m, bool wantAhead, double x, double y, const int* first, const int* end, ChainKeeper& keep) const
    {
        const Point& p = points[m];
        const double dx = x - p.x, dy = y - p.y;
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!(d < limit))
            return;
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

    void ScanClusters(size_t from, size_t to, int m, bool wantAhead, ChainKeeper& keep) const
    {
        for (size_t i = from; i < to; ++i) {
            const Cluster& cl = clusters[i];
            const int* first = members.data() + cl.first;
            Consider(m, wantAhead, cl.x, cl.y, first, first + cl.count, keep);
        }
    }

    void ScanAll(int m, bool wantAhead, ChainKeeper& keep) const { ScanClusters(0, clusters.size(), m, wantAhead, keep); }

    void ScanCell(int64_t x, int64_t y, int m, bool wantAhead, ChainKeeper& keep) const
    {
        if (x < minCX || x > maxCX || y < minCY || y > maxCY)
            return;
        size_t c;
        if (!dense.empty()) {
            const int at = dense[size_t((y - minCY) * spanX + (x - minCX))];
            if (at < 0)
                return;
            c = size_t(at);
        } else {
            const auto found = std::lower_bound(keys.begin(), keys.end(), Key(x, y));
            if (found == keys.end() || *found != Key(x, y))
                return;
            c = size_t(found - keys.begin());
        }
        ScanClusters(size_t(starts[c]), size_t(starts[c + 1]), m, wantAhead, keep);
    }

    const Point* points;
    double limit;
    double originX = 0, originY = 0, cell = 1;
    int64_t minCX = INT64_MAX, maxCX = INT64_MIN, minCY = INT64_MAX, maxCY = INT64_MIN;
    int last = -1;
    std::vector<int64_t> keys; // occupied cells, ascending
    std::vector<int> dense; // the box of cells: the index into keys, or -1
    int64_t spanX = 0;
    std::vector<int> starts; // their first cluster, and one past the last
    std::vector<Cluster> clusters;
    std::vector<int> members;
    std::vector<int> far;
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
