#include "features/OverlayGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

inline int32_t IdOf(const OverlayVertex& v)
{
    return v.id < 0 ? ~v.id : v.id;
}

inline void MarkNode(OverlayVertex& v)
{
    if (v.id >= 0)
        v.id = ~v.id;
}

inline bool IsNode(const OverlayVertex& v)
{
    return v.id < 0;
}

inline bool Same(const OverlayVertex& a, const OverlayVertex& b)
{
    return a.x == b.x && a.y == b.y;
}

// std::fmin and std::fmax (a NaN gives way to the other value), inline: the
// library calls cost more than the loops they sit in.
inline double LeastOf(double a, double b)
{
    return (b < a || a != a) ? b : a;
}

inline double GreatestOf(double a, double b)
{
    return (b > a || a != a) ? b : a;
}

inline double Dist2(double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    return dx * dx + dy * dy;
}

// A key whose unsigned order is the order of the (finite) values, with -0
// and +0 as one: integer comparisons sort the edge ends much faster.
inline uint64_t OrderKey(double v)
{
    v += 0.0; // -0 becomes +0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
}

// A key that orders directions as atan2(dy, dx) does, from just above -pi
// to pi, at the cost of one division. Keys closer than PseudoAngleTie may
// be out of order by rounding; OrderNearTies settles those by atan2.
inline double PseudoAngle(double dy, double dx)
{
    double p = dy / (std::fabs(dx) + std::fabs(dy));
    if (dx >= 0)
        return p;
    return dy >= 0 ? 2 - p : -2 - p;
}

constexpr double PseudoAngleTie = 1e-12;

inline double KeyValue(uint64_t key)
{
    uint64_t bits = (key >> 63) ? key & ~(uint64_t(1) << 63) : ~key;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Whether a point lies within the tolerance of the interior of the segment
// from s along (dx, dy): 0 no, 1 yes, 2 yes but its foot lies within the
// tolerance of an end. The foot goes to out.
inline int NearSegment(const OverlayVertex& s, const OverlayVertex& t, double dx, double dy, double len2, double vx,
    double vy, double tolerance2, Point& out)
{
    if (tolerance2 == 0 || len2 == 0)
        return 0;
    double h = ((vx - s.x) * dx + (vy - s.y) * dy) / len2;
    if (!(h > 0 && h < 1))
        return 0;
    double cross = (vx - s.x) * dy - (vy - s.y) * dx;
    if (cross * cross / len2 >= tolerance2)
        return 0;
    out = Point { s.x + h * dx, s.y + h * dy, 0 };
    if (Dist2(out.x, out.y, s.x, s.y) < tolerance2) {
        out = Point { s.x, s.y, 0 };
        return 2;
    }
    if (Dist2(out.x, out.y, t.x, t.y) < tolerance2) {
        out = Point { t.x, t.y, 0 };
        return 2;
    }
    return 1;
}

// Crossing-number test of one ring; a point on a vertex counts as inside so
// that a label point on a shared corner still finds its source. bands holds
// the least and greatest y of each run of RingBand points (with the point
// before the run): a run that the line y misses entirely neither crosses it
// nor holds the point, and is skipped.
constexpr int RingBand = 16;

bool RingContains(const Point* pts, int n, const double* bands, double x, double y)
{
    if (n < 3)
        return false;
    bool inside = false;
    for (int start = 0; start < n; start += RingBand, bands += 2) {
        if (y < bands[0] || y > bands[1])
            continue;
        int end = start + RingBand < n ? start + RingBand : n;
        const Point* prev = &pts[start == 0 ? n - 1 : start - 1];
        for (int i = start; i < end; i++) {
            const Point* cur = &pts[i];
            if (cur->x == x && cur->y == y)
                return true;
            if ((cur->y >= y) != (prev->y >= y)) {
                bool crossing;
                if ((cur->x >= x) == (prev->x >= x))
                    crossing = prev->x >= x;
                else
                    crossing = x <= cur->x - (cur->y - y) * (prev->x - cur->x) / (prev->y - cur->y);
                if (crossing)
                    inside = !inside;
            }
            prev = cur;
        }
    }
    return inside;
}

// The y ranges RingContains skips by, appended for a ring of n points.
bool AddRingBands(const Point* pts, int n, Array<double>& bands)
{
    for (int start = 0; start < n; start += RingBand) {
        int end = start + RingBand < n ? start + RingBand : n;
        double lo = pts[start == 0 ? n - 1 : start - 1].y, hi = lo;
        bool finite = std::isfinite(lo);
        for (int i = start; i < end; i++) {
            lo = LeastOf(lo, pts[i].y);
            hi = GreatestOf(hi, pts[i].y);
            finite = finite && std::isfinite(pts[i].y);
        }
        if (!finite) {
            lo = -INFINITY; // never skipped: the test must see such points
            hi = INFINITY;
        }
        if (!bands.Add(lo) || !bands.Add(hi))
            return false;
    }
    return true;
}

// Middle of the widest inside interval of the rings along the line y; the
// half-open rule (one end at or below, the other above) keeps the crossings
// paired at vertices that lie exactly on the line.
bool WidestInterval(const Point* pts, const Array<int>& ringCounts, double y, Array<double>& xs, double& mid)
{
    xs.SetCount(0);
    int start = 0;
    for (int r = 0; r < ringCounts.GetCount(); r++) {
        int n = ringCounts[r];
        for (int i = 0; i < n; i++) {
            const Point& c = pts[start + i];
            const Point& p = pts[start + (i == 0 ? n - 1 : i - 1)];
            if ((c.y <= y && y < p.y) || (p.y <= y && y < c.y)) {
                double x = p.x + (c.x - p.x) * (y - p.y) / (c.y - p.y);
                if (!xs.Add(x))
                    return false;
            }
        }
        start += n;
    }
    if (xs.GetCount() < 2)
        return false;
    std::sort(xs.begin(), xs.end());
    double best = -1;
    for (int i = 0; i + 1 < xs.GetCount(); i += 2) {
        double w = xs[i + 1] - xs[i];
        if (w > best) {
            best = w;
            mid = (xs[i] + xs[i + 1]) * 0.5;
        }
    }
    return true;
}

} // namespace

OverlayGraph::OverlayGraph(double tolerance)
    : m_tolerance(tolerance)
    , m_tolerance2(tolerance * tolerance)
{
    // The noding takes the segments near a spot in vertex order, so the
    // index may keep them in any.
    m_segmentIndex.SetGathering(true);
}

OverlayGraph::~OverlayGraph()
{
    Clear();
}

// ---------------------------------------------------------------------------
// Adding chains

bool OverlayGraph::AddPolyline(int32_t id, Geometry& geometry)
{
    for (int k = 0; k < geometry.parts.GetCount(); k++) {
        if (!AddChain(id, geometry.parts[k], false))
            return false;
    }
    return true;
}

bool OverlayGraph::AddArea(int32_t id, Geometry& geometry)
{
    // An area whose rings cross themselves or each other has no one answer:
    // refused rather than given a wrong one.
    if (!IsValidArea(geometry, m_tolerance)) {
        m_invalidInput = true;
        return false;
    }
    return AddBuiltArea(id, geometry);
}

bool OverlayGraph::AddBuiltArea(int32_t id, Geometry& geometry, const char* clear)
{
    if (!AddSourceArea(id, geometry, false))
        return false;
    for (int k = 0; k < geometry.parts.GetCount(); k++) {
        if (!AddChain(id, geometry.parts[k], true, clear))
            return false;
        if (clear)
            clear += geometry.parts[k].GetCount();
    }
    return true;
}

namespace {

struct SweepSegment {
    double minX, maxX;
    int ring, index; // segment from point index to the next point of the ring
};

inline double Orient(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether two segments cross at a point inside both (collinear overlaps
// count as crossing).
bool SegmentsCross(const Point& a, const Point& b, const Point& c, const Point& d)
{
    double d1 = Orient(a, b, c), d2 = Orient(a, b, d), d3 = Orient(c, d, a), d4 = Orient(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0) {
        // Collinear: they overlap when their projections share more than a point.
        bool alongX = std::fabs(b.x - a.x) >= std::fabs(b.y - a.y);
        double a0 = alongX ? a.x : a.y, a1 = alongX ? b.x : b.y;
        double c0 = alongX ? c.x : c.y, c1 = alongX ? d.x : d.y;
        return std::fmin(std::fmax(a0, a1), std::fmax(c0, c1)) > std::fmax(std::fmin(a0, a1), std::fmin(c0, c1));
    }
    return false;
}

// Squared distance from p to the segment ab.
double SegmentDistance2(const Point& p, const Point& a, const Point& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

// A crossing the noding turns into a touch: not collinear, and an end of
// one segment within tolerance of the other.
bool CrossingWithin(const Point& a, const Point& b, const Point& c, const Point& d, double tolerance2)
{
    if (Orient(a, b, c) == 0 && Orient(a, b, d) == 0)
        return false;
    return SegmentDistance2(a, c, d) <= tolerance2 || SegmentDistance2(b, c, d) <= tolerance2
        || SegmentDistance2(c, a, b) <= tolerance2 || SegmentDistance2(d, a, b) <= tolerance2;
}

// The sweep's order by minX. Long rings (a surveyed boundary of thousands
// of points) sort by their keys' bytes: coordinates of one area share their
// high bits, so most passes are skipped. False when memory runs out.
bool SortByMinX(SweepSegment* all, int count)
{
    const auto byMinX = [](const SweepSegment& a, const SweepSegment& b) { return a.minX < b.minX; };
    if (count < 512) {
        std::sort(all, all + count, byMinX);
        return true;
    }
    // A ring runs in long stretches of growing or shrinking x, each a sorted
    // run already (the shrinking ones reversed): merging a few runs is far
    // less work than sorting from scratch.
    Array<int> runs;
    for (int i = 0; i < count && runs.GetCount() * 16 <= count;) {
        int j = i + 1;
        if (j < count && all[j].minX < all[i].minX) {
            while (j < count && all[j].minX < all[j - 1].minX)
                j++;
            std::reverse(all + i, all + j);
        } else {
            while (j < count && !(all[j].minX < all[j - 1].minX))
                j++;
        }
        if (!runs.Add(i))
            return false;
        i = j;
    }
    if (runs.GetCount() * 16 <= count) {
        Array<SweepSegment> spare;
        Array<int> merged;
        if (!spare.SetCount(count) || !runs.Add(count))
            return false;
        SweepSegment* from = all;
        SweepSegment* to = spare.GetData();
        while (runs.GetCount() > 2) {
            merged.SetCount(0);
            int r = 0;
            for (; r + 2 < runs.GetCount(); r += 2) {
                std::merge(from + runs[r], from + runs[r + 1], from + runs[r + 1], from + runs[r + 2], to + runs[r], byMinX);
                if (!merged.Add(runs[r]))
                    return false;
            }
            if (r + 1 < runs.GetCount()) {
                std::copy(from + runs[r], from + runs[r + 1], to + runs[r]);
                if (!merged.Add(runs[r]))
                    return false;
            }
            if (!merged.Add(count))
                return false;
            std::swap(runs, merged);
            std::swap(from, to);
        }
        if (from != all)
            std::copy(from, from + count, all);
        return true;
    }
    // Many short runs: by the keys' bytes.
    struct Keyed {
        uint64_t key;
        int index;
    };
    Array<Keyed> from, to;
    Array<SweepSegment> copy;
    if (!from.SetCount(count) || !to.SetCount(count) || !copy.SetCount(count))
        return false;
    for (int i = 0; i < count; i++) {
        uint64_t bits;
        std::memcpy(&bits, &all[i].minX, sizeof bits);
        // Ordered as unsigned: negatives flipped whole, positives above them.
        bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
        from[i] = Keyed { bits, i };
        copy[i] = all[i];
    }
    constexpr int Bits = 11, Bins = 1 << Bits;
    Keyed* source = from.GetData();
    Keyed* target = to.GetData();
    for (int shift = 0; shift < 64; shift += Bits) {
        int counts[Bins] = {};
        for (int i = 0; i < count; i++)
            counts[(source[i].key >> shift) & (Bins - 1)]++;
        if (counts[(source[0].key >> shift) & (Bins - 1)] == count)
            continue; // one digit for all: the order stands
        int at = 0;
        for (int& c : counts) {
            const int n = c;
            c = at;
            at += n;
        }
        for (int i = 0; i < count; i++)
            target[counts[(source[i].key >> shift) & (Bins - 1)]++] = source[i];
        std::swap(source, target);
    }
    for (int i = 0; i < count; i++)
        all[i] = copy[source[i].index];
    return true;
}

} // namespace

// Rings of at least three points with finite coordinates that do not cross
// themselves or one another (touching at points is allowed).
bool OverlayGraph::IsValidArea(const Geometry& geometry, double tolerance)
{
    const double tolerance2 = tolerance > 0 ? tolerance * tolerance : -1.0;
    // Small areas (most parcels) are sorted in place on the stack.
    SweepSegment local[64];
    Array<SweepSegment> segments;
    int total = 0;
    for (const GeometryPart& ring : geometry.parts)
        total += ring.GetCount();
    SweepSegment* all = total <= 64 ? local : nullptr;
    if (!all && !segments.Reserve(total))
        return false;
    int used = 0;
    for (int r = 0; r < geometry.parts.GetCount(); r++) {
        const GeometryPart& ring = geometry.parts[r];
        int n = ring.GetCount();
        if (n == 0)
            continue;
        if (n < 3)
            return false;
        for (int i = 0; i < n; i++) {
            const Point& a = ring[i];
            const Point& b = ring[i + 1 < n ? i + 1 : 0];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || std::fabs(a.x) > MaxCoordinate
                || std::fabs(a.y) > MaxCoordinate)
                return false;
            // Plain comparisons: a non-finite b fails at its own turn.
            SweepSegment seg { a.x < b.x ? a.x : b.x, a.x < b.x ? b.x : a.x, r, i };
            if (all)
                all[used++] = seg;
            else if (!segments.Add(seg))
                return false;
        }
    }
    if (!all) {
        all = segments.GetData();
        used = segments.GetCount();
    }
    if (!SortByMinX(all, used))
        return false;
    const SweepSegment* sorted = all;
    const int count = used;
    for (int i = 0; i < count; i++) {
        const SweepSegment& s = sorted[i];
        const GeometryPart& rs = geometry.parts[s.ring];
        const int ns = rs.GetCount();
        const Point& a = rs[s.index];
        const Point& b = rs[s.index + 1 < ns ? s.index + 1 : 0];
        for (int j = i + 1; j < count && sorted[j].minX <= s.maxX; j++) {
            const SweepSegment& t = sorted[j];
            if (t.ring == s.ring) {
                int gap = std::abs(t.index - s.index);
                if (gap == 1 || gap == ns - 1) {
                    // Neighbours share a point; they only fail by folding back.
                    const Point& c = rs[t.index];
                    const Point& d = rs[t.index + 1 < ns ? t.index + 1 : 0];
                    if (Orient(a, b, c) == 0 && Orient(a, b, d) == 0 && SegmentsCross(a, b, c, d) && ns > 3) {
                        double dot = (b.x - a.x) * (d.x - c.x) + (b.y - a.y) * (d.y - c.y);
                        if (dot < 0)
                            return false;
                    }
                    continue;
                }
            }
            const GeometryPart& rt = geometry.parts[t.ring];
            const Point& c = rt[t.index];
            const Point& d = rt[t.index + 1 < rt.GetCount() ? t.index + 1 : 0];
            if (SegmentsCross(a, b, c, d) && !CrossingWithin(a, b, c, d, tolerance2))
                return false;
        }
    }
    return true;
}

bool OverlayGraph::AddChain(int32_t id, GeometryPart& part, bool closed, const char* clear)
{
    int n = part.GetCount();
    if (n == 0)
        return true;
    // Room for the chain at once rather than by doubling as it grows.
    const int room = m_vertices.GetCount() + n + 1;
    if (!m_vertices.Reserve(room) || !m_touched.Reserve(room))
        return false;
    int first = NewVertex(id, part[0], true);
    if (first < 0)
        return false;
    m_current = first;
    for (int k = 1; k < n; k++) {
        if (!AddVertex(id, part[k], clear && clear[k - 1] ? 3 : 2))
            return false;
    }
    // The closing segment is always noded: its end meets the first point.
    if (closed) {
        Point p = part[0];
        if (!AddVertex(id, p, 2))
            return false;
    }
    return true;
}

OverlaySource* OverlayGraph::AddSourceArea(int32_t id, const Geometry& geometry, bool firstRingOnly)
{
    int rings = geometry.parts.GetCount();
    if (firstRingOnly && rings > 1)
        rings = 1;
    int index = m_sources.GetCount();
    OverlaySource* s = m_sources.AddEmpty();
    if (!s)
        return nullptr;
    s->id = id;
    s->ringCount = 0;
    s->ringCounts.SetCount(0);
    s->pointCount = 0;
    s->points.SetCount(0);
    s->text.Clear();
    s->value = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const int bandCount = m_sourceBands.GetCount();
    if (!m_sourceBandStart.SetCount(index + 1)) {
        m_sources.SetCount(index);
        return nullptr;
    }
    m_sourceBandStart[index] = bandCount;
    for (int r = 0; r < rings; r++) {
        const GeometryPart& part = geometry.parts[r];
        if (!s->ringCounts.Add(part.GetCount()) || !s->points.Append(part)
            || !AddRingBands(part.GetData(), part.GetCount(), m_sourceBands)) {
            m_sources.SetCount(index);
            m_sourceBandStart.SetCount(index);
            m_sourceBands.SetCount(bandCount);
            return nullptr;
        }
        for (const Point& p : part) {
            if (s->pointCount == 0) {
                minX = maxX = p.x;
                minY = maxY = p.y;
            } else {
                minX = LeastOf(minX, p.x);
                maxX = GreatestOf(maxX, p.x);
                minY = LeastOf(minY, p.y);
                maxY = GreatestOf(maxY, p.y);
            }
            s->pointCount++;
        }
        s->ringCount++;
    }
    if (s->pointCount > 0)
        m_sourceIndex.Insert(index, minX, minY, maxX, maxY);
    return s;
}

int OverlayGraph::NewVertex(int32_t id, Point& p, bool snap)
{
    // Non-finite coordinates would poison every comparison and sort below.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return -1;
    if (snap)
        SnapPoint(p);
    if (!m_touched.Add(0))
        return -1;
    OverlayVertex* v = m_vertices.AddEmpty();
    if (!v) {
        m_touched.SetCount(m_touched.GetCount() - 1);
        return -1;
    }
    *v = OverlayVertex { id, -1, p.x, p.y };
    return m_vertices.GetCount() - 1;
}

bool OverlayGraph::AddVertex(int32_t id, Point& p, int mode)
{
    int c = m_current;
    if (c < 0 || c >= m_vertices.GetCount())
        return false;
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    // One search serves the snap, the look for the segment already there and
    // the first step of the noding: the snap moves p by less than 1.5
    // tolerances, so its window holds each of theirs, and each takes the
    // items that meet its own window, as its own search would find them.
    // A snap that changed the index leaves the others to search afresh.
    bool nearHolds = false, snapHolds = false;
    if (mode == 1 || mode == 2) {
        const OverlayVertex cv = m_vertices[c];
        m_near.SetCount(0);
        if (!m_segmentIndex.SearchEntries(cv.x, cv.y, p.x, p.y, 3 * m_tolerance, m_near))
            return false;
        std::sort(m_near.begin(), m_near.end(), [](const RTreeEntry& a, const RTreeEntry& b) { return a.id < b.id; });
        const uint32_t changes = m_segmentIndex.GetChangeCount();
        if (!NearSegments(p.x, p.y, p.x, p.y, m_tolerance, m_candidates))
            return false;
        const Point before = p;
        SnapToCandidates(p);
        if (Dist2(m_vertices[c].x, m_vertices[c].y, p.x, p.y) < m_tolerance2)
            return true; // absorbed by the current vertex
        nearHolds = changes == m_segmentIndex.GetChangeCount();
        // A segment from c to p meets the snap's window: where p stayed,
        // the snap's candidates hold every copy of it.
        snapHolds = nearHolds && p.x == before.x && p.y == before.y;
    }
    if (mode == 2) {
        const OverlayVertex cv = m_vertices[c];
        if (!snapHolds
            && !(nearHolds ? NearSegments(cv.x, cv.y, p.x, p.y, 0, m_candidates)
                           : FindSegments(cv.x, cv.y, p.x, p.y, 0, m_candidates)))
            return false;
        for (int u : m_candidates) {
            int w = m_vertices[u].next;
            if (w < 1)
                continue;
            const OverlayVertex& uv = m_vertices[u];
            const OverlayVertex& wv = m_vertices[w];
            bool forward = uv.x == cv.x && uv.y == cv.y && wv.x == p.x && wv.y == p.y;
            bool backward = wv.x == cv.x && wv.y == cv.y && uv.x == p.x && uv.y == p.y;
            if (forward || backward) {
                // Already there: the chain restarts at p, and both ends of
                // the existing segment must end edges.
                MarkNode(m_vertices[u]);
                MarkNode(m_vertices[w]);
                int n = NewVertex(id, p, false);
                if (n < 0)
                    return false;
                m_current = n;
                return true;
            }
        }
    }
    int n = NewVertex(id, p, false);
    if (n < 0)
        return false;
    m_vertices[c].next = n;
    m_current = n;
    if (!m_segmentIndex.Insert(c, m_vertices[c].x, m_vertices[c].y, p.x, p.y))
        return false;
    if (mode == 0) {
        m_touched[c] = 1; // not noded yet
        return true;
    }
    if (mode == 3)
        return true;
    // The one item added since the search is c itself, which the noding of
    // c passes by.
    return NodePieces(c, nearHolds);
}

// Makes the pieces from start onwards consistent with the graph: shared ends
// become nodes, vertices near a piece split it, crossings split both.
bool OverlayGraph::NodePieces(int start, bool nearFirst)
{
    int s = start;
    int passes = 0;
    while (s >= 0 && m_vertices[s].next >= 1) {
        int t = m_vertices[s].next;
        if (++passes > 1000) {
            m_allTouched = true; // left for SettleNodes
            return true;
        }
        if (Same(m_vertices[s], m_vertices[t])) {
            m_vertices[s].next = -1;
            s = t;
            nearFirst = false;
            continue;
        }
        const OverlayVertex sv = m_vertices[s];
        const OverlayVertex tv = m_vertices[t];
        const double pdx = tv.x - sv.x, pdy = tv.y - sv.y, plen2 = pdx * pdx + pdy * pdy;
        if (!(nearFirst ? NearSegments(sv.x, sv.y, tv.x, tv.y, m_tolerance, m_candidates)
                        : FindSegments(sv.x, sv.y, tv.x, tv.y, m_tolerance, m_candidates)))
            return false;
        nearFirst = false;

        bool split = false;
        bool duplicate = false;
        for (int k = 0; k < m_candidates.GetCount() && !split && !duplicate; k++) {
            int u = m_candidates[k];
            if (u == s)
                continue;
            int w = m_vertices[u].next;
            if (w < 1)
                continue;
            if (Same(m_vertices[u], m_vertices[w])) {
                m_vertices[u].next = -1;
                continue;
            }
            const OverlayVertex& uv = m_vertices[u];
            const OverlayVertex& wv = m_vertices[w];
            bool sU = Same(sv, uv), sW = Same(sv, wv), tU = Same(tv, uv), tW = Same(tv, wv);
            if ((sU && tW) || (sW && tU)) {
                if (IdOf(uv) == 0) {
                    int32_t sid = IdOf(sv);
                    m_vertices[u].id = uv.id < 0 ? ~sid : sid;
                }
                MarkNode(m_vertices[u]);
                MarkNode(m_vertices[w]);
                m_vertices[s].next = -1;
                duplicate = true;
                break;
            }
            int kind = sU ? 1 : sW ? 2 : tU ? 3 : tW ? 4 : 0;
            switch (kind) {
            case 1:
                MarkNode(m_vertices[s]);
                MarkNode(m_vertices[u]);
                break;
            case 2:
                // w == s is the chain simply continuing; any other vertex on
                // the same spot must end an edge whatever its chain id.
                if (w != s) {
                    MarkNode(m_vertices[s]);
                    MarkNode(m_vertices[w]);
                }
                break;
            case 3:
                MarkNode(m_vertices[t]);
                MarkNode(m_vertices[u]);
                break;
            case 4:
                MarkNode(m_vertices[t]);
                MarkNode(m_vertices[w]);
                break;
            }

            // A vertex whose foot falls within the tolerance of an end of
            // the piece (flag 2) splits nothing, but it may lie up to
            // 1.4 tolerances from that end and stay a node of its own: where
            // the segments share no end, they are still tested for a
            // crossing, which can lie far from the near miss when the two
            // run almost parallel.
            Point land;
            int flag = 0;
            if (kind == 0 || kind == 2 || kind == 4) {
                flag = NearSegment(sv, tv, pdx, pdy, plen2, uv.x, uv.y, m_tolerance2, land);
                if (flag == 1) {
                    Point at { m_vertices[u].x, m_vertices[u].y, 0 };
                    if (SplitSegment(s, at) < 0)
                        return false;
                    split = true;
                }
                if (flag == 1 || (flag == 2 && kind != 0))
                    continue;
            }
            if (kind == 1 || kind == 3 || kind == 0) {
                flag = NearSegment(sv, tv, pdx, pdy, plen2, wv.x, wv.y, m_tolerance2, land);
                if (flag == 1) {
                    Point at { m_vertices[w].x, m_vertices[w].y, 0 };
                    if (SplitSegment(s, at) < 0)
                        return false;
                    split = true;
                }
                if (flag == 1 || (flag == 2 && kind != 0))
                    continue;
            }
            if (kind == 0) {
                double rx = tv.x - sv.x, ry = tv.y - sv.y;
                double qx = wv.x - uv.x, qy = wv.y - uv.y;
                double d = rx * qy - ry * qx;
                if (d != 0) {
                    double ex = uv.x - sv.x, ey = uv.y - sv.y;
                    double a = (ex * qy - ey * qx) / d;
                    double b = (ex * ry - ey * rx) / d;
                    if (a > 0 && a < 1 && b > 0 && b < 1) {
                        Point x { sv.x + a * rx, sv.y + a * ry, 0 };
                        // A crossing within the tolerance of an end of the
                        // segment already there is that end: two crossings a
                        // rounding apart would leave a face of no area
                        // between them. The new piece bends; the older
                        // segment stays.
                        const OverlayVertex* ends[4] = { &sv, &tv, &uv, &wv };
                        int near = -1;
                        double nearD = m_tolerance2;
                        for (int k2 = 2; k2 < 4; k2++) {
                            double d = Dist2(ends[k2]->x, ends[k2]->y, x.x, x.y);
                            if (d < nearD) {
                                nearD = d;
                                near = k2;
                            }
                        }
                        if (near >= 0)
                            x = Point { ends[near]->x, ends[near]->y, 0 };
                        if ((near < 0 || near >= 2) && SplitSegment(s, x) < 0)
                            return false;
                        if (near < 2 && SplitSegment(u, x) < 0)
                            return false;
                        split = true;
                    }
                }
            }
        }
        if (duplicate)
            s = t;
        else if (!split)
            s = t;
    }
    return true;
}

// The segments whose boxes meet the window, by first vertex in ascending
// order: the noding then never depends on how the index keeps them.
bool OverlayGraph::FindSegments(double x1, double y1, double x2, double y2, double margin, Array<int>& out)
{
    out.SetCount(0);
    if (!m_segmentIndex.SearchAll(x1, y1, x2, y2, margin, out))
        return false;
    if (out.GetCount() > 1)
        std::sort(out.begin(), out.end());
    return true;
}

int OverlayGraph::SnapPoint(Point& p)
{
    if (m_vertices.GetCount() == 0)
        return 0;
    if (!FindSegments(p.x, p.y, p.x, p.y, m_tolerance, m_candidates))
        return 0;
    return SnapToCandidates(p);
}

// The items of the last SearchEntries (in m_near, by id) that meet this
// window.
bool OverlayGraph::NearSegments(double x1, double y1, double x2, double y2, double margin, Array<int>& out)
{
    out.SetCount(0);
    const RTreeBox w = RTree::Window(x1, y1, x2, y2, margin);
    for (const RTreeEntry& e : m_near) {
        if (e.box.Meets(w) && !out.Add(e.id))
            return false;
    }
    return true;
}

// SnapPoint among m_candidates, every segment near p.
int OverlayGraph::SnapToCandidates(Point& p)
{
    int bestVertex = -1;
    double bestVertexD = 0;
    int segTarget = -1; // a vertex chosen from a segment test
    int footSegment = -1;
    double bestSegD = 0;
    bool haveSeg = false;
    Point foot;
    for (int a : m_candidates) {
        const OverlayVertex& av = m_vertices[a];
        int b = av.next;
        if (av.x == p.x && av.y == p.y)
            return 1;
        if (b >= 1 && m_vertices[b].x == p.x && m_vertices[b].y == p.y)
            return 1;
        int ends[2] = { a, b };
        for (int e = 0; e < 2; e++) {
            if (ends[e] < 1 && e == 1)
                continue;
            const OverlayVertex& v = m_vertices[ends[e]];
            double d = Dist2(v.x, v.y, p.x, p.y);
            if (d < m_tolerance2 && (bestVertex < 0 || d < bestVertexD)) {
                bestVertex = ends[e];
                bestVertexD = d;
            }
        }
        if (bestVertex >= 0 || b < 1)
            continue;
        const OverlayVertex& bv = m_vertices[b];
        double dx = bv.x - av.x, dy = bv.y - av.y;
        double len2 = dx * dx + dy * dy;
        if (len2 == 0)
            continue;
        double f = ((p.x - av.x) * dx + (p.y - av.y) * dy) / len2;
        if (!(f > 0 && f < 1))
            continue;
        double cross = (p.x - av.x) * dy - (p.y - av.y) * dx;
        double perp2 = cross * cross / len2;
        if (perp2 >= m_tolerance2 || (haveSeg && perp2 >= bestSegD))
            continue;
        haveSeg = true;
        bestSegD = perp2;
        double len = std::sqrt(len2);
        if (f * len < m_tolerance) {
            segTarget = a;
            footSegment = -1;
        } else if ((1 - f) * len < m_tolerance) {
            segTarget = b;
            footSegment = -1;
        } else {
            segTarget = -1;
            footSegment = a;
            foot = Point { av.x + f * dx, av.y + f * dy, 0 };
        }
    }

    int target = bestVertex >= 0 ? bestVertex : segTarget;
    if (target >= 0) {
        p.x = m_vertices[target].x;
        p.y = m_vertices[target].y;
        return 1;
    }
    if (footSegment >= 0) {
        int n = SplitSegment(footSegment, foot);
        if (n < 0)
            return 0;
        p.x = m_vertices[n].x;
        p.y = m_vertices[n].y;
        return 1;
    }
    return 0;
}

bool OverlayGraph::SegmentNearPoint(int s, int t, int v, Point& out, int& flag) const
{
    const OverlayVertex& sv = m_vertices[s];
    const OverlayVertex& tv = m_vertices[t];
    double dx = tv.x - sv.x, dy = tv.y - sv.y;
    flag = NearSegment(sv, tv, dx, dy, dx * dx + dy * dy, m_vertices[v].x, m_vertices[v].y, m_tolerance2, out);
    return flag != 0;
}

int OverlayGraph::SplitSegment(int a, const Point& x)
{
    int b = m_vertices[a].next;
    if (b < 1)
        return -1;
    if (!m_touched.Add(1))
        return -1;
    OverlayVertex* nv = m_vertices.AddEmpty();
    if (!nv) {
        m_touched.SetCount(m_touched.GetCount() - 1);
        return -1;
    }
    int n = m_vertices.GetCount() - 1;
    m_touched[a] = 1;
    *nv = OverlayVertex { ~IdOf(m_vertices[a]), b, x.x, x.y };
    m_vertices[a].next = n;

    const OverlayVertex av = m_vertices[a];
    const OverlayVertex bv = m_vertices[b];
    m_segmentIndex.Remove(a, av.x, av.y, bv.x, bv.y);
    if (!m_segmentIndex.Insert(a, av.x, av.y, x.x, x.y) || !m_segmentIndex.Insert(n, x.x, x.y, bv.x, bv.y))
        return -1;
    return n;
}

// Moves every vertex at p (and the index entries of the segments at them)
// to q. The segments at p are marked for another look.
bool OverlayGraph::MoveVertices(double px, double py, double qx, double qy)
{
    Array<int>& found = m_moveScratch;
    if (!FindSegments(px, py, px, py, m_tolerance, found))
        return false;
    Array<int>& keys = m_moveKeys;
    keys.SetCount(0);
    for (int c : found) {
        int n = m_vertices[c].next;
        bool atStart = m_vertices[c].x == px && m_vertices[c].y == py;
        bool atEnd = n >= 1 && m_vertices[n].x == px && m_vertices[n].y == py;
        if ((atStart || atEnd) && n >= 1) {
            if (!keys.Add(c))
                return false;
            m_segmentIndex.Remove(c, m_vertices[c].x, m_vertices[c].y, m_vertices[n].x, m_vertices[n].y);
        }
    }
    for (int c : keys) {
        for (int v : { c, m_vertices[c].next }) {
            OverlayVertex& ov = m_vertices[v];
            if (ov.x == px && ov.y == py) {
                ov.x = qx;
                ov.y = qy;
                MarkNode(ov);
            }
        }
    }
    for (int c : keys) {
        const OverlayVertex& a = m_vertices[c];
        const OverlayVertex& b = m_vertices[a.next];
        if (!m_segmentIndex.Insert(c, a.x, a.y, b.x, b.y))
            return false;
        m_dirty[c] = 1;
    }
    return true;
}

// Noding that holds by construction, whatever order the chains came in:
// until a round changes nothing, every two vertices closer than the
// tolerance become one (the later moves onto the earlier), every vertex
// within the tolerance of a segment's interior splits it, crossings split
// both segments and duplicate segments go. Only segments that changed in a
// round are looked at again in the next. A graph that does not settle is a
// failure, never a result.
bool OverlayGraph::SettleNodes()
{
    // Segments the noding while adding left alone are consistent with
    // everything added before and after them; the others are looked at.
    m_dirty.SetCount(0);
    if (!m_allTouched && m_touched.GetCount() == m_vertices.GetCount() && !m_dirty.Append(m_touched))
        return false;
    if (!GrowDirty())
        return false;
    // The age of a vertex is where its chain starts: what was added first
    // stays where it is and later chains give way.
    const int count = m_vertices.GetCount();
    if (!m_age.SetCount(count))
        return false;
    Array<char>& follows = m_follows;
    if (!follows.SetCount(count))
        return false;
    std::memset(follows.GetData(), 0, size_t(count));
    for (int v = 0; v < count; v++) {
        m_age[v] = -1;
        if (m_vertices[v].next >= 1)
            follows[m_vertices[v].next] = 1;
    }
    for (int v = 0; v < count; v++) {
        if (follows[v])
            continue;
        for (int k = v, steps = 0; k >= 1 || (k == v && steps == 0); k = m_vertices[k].next, steps++) {
            if (m_age[k] >= 0 || steps > count)
                break;
            m_age[k] = v;
        }
    }
    for (int v = 0; v < count; v++) {
        if (m_age[v] < 0)
            m_age[v] = v;
    }
    const int maxRounds = 64;
    for (int round = 0; round < maxRounds; round++) {
        bool any = false;
        for (int s = 0; s < m_vertices.GetCount(); s++) {
            if (!m_dirty[s])
                continue;
            m_dirty[s] = 0;
            any = true;
            int verdict = SettleSegment(s);
            if (verdict < 0)
                return false;
        }
        if (!any)
            return true;
    }
    return false;
}

// One segment against its neighbours (see SettleNodes): -1 on failure.
int OverlayGraph::SettleSegment(int s)
{
    for (int restarts = 0; restarts < 10000; restarts++) {
        int t = m_vertices[s].next;
        if (t < 1)
            return 0;
        if (Same(m_vertices[s], m_vertices[t])) {
            // A segment of no length: its ends are one node.
            MarkNode(m_vertices[s]);
            MarkNode(m_vertices[t]);
            m_segmentIndex.Remove(s, m_vertices[s].x, m_vertices[s].y, m_vertices[t].x, m_vertices[t].y);
            m_vertices[s].next = -1;
            return 0;
        }
        const OverlayVertex sv = m_vertices[s];
        const OverlayVertex tv = m_vertices[t];
        const double pdx = tv.x - sv.x, pdy = tv.y - sv.y, plen2 = pdx * pdx + pdy * pdy;
        Array<int>& candidates = m_settleCandidates;
        if (!FindSegments(sv.x, sv.y, tv.x, tv.y, m_tolerance, candidates))
            return -1;
        bool again = false;
        for (int k = 0; k < candidates.GetCount() && !again; k++) {
            int u = candidates[k];
            if (u == s)
                continue;
            int w = m_vertices[u].next;
            if (w < 1 || Same(m_vertices[u], m_vertices[w]))
                continue;
            const OverlayVertex uv = m_vertices[u];
            const OverlayVertex wv = m_vertices[w];
            // Two distinct vertices within the tolerance: the later joins
            // the earlier.
            const int mine[2] = { s, t };
            const int theirs[2] = { u, w };
            for (int i = 0; i < 2 && !again; i++) {
                for (int j = 0; j < 2 && !again; j++) {
                    const OverlayVertex& a = m_vertices[mine[i]];
                    const OverlayVertex& b = m_vertices[theirs[j]];
                    if (Same(a, b) || Dist2(a.x, a.y, b.x, b.y) >= m_tolerance2)
                        continue;
                    int ai = SpotAge(a.x, a.y), aj = SpotAge(b.x, b.y);
                    if (ai < 0 || aj < 0)
                        return -1;
                    bool keepMine = ai != aj ? ai < aj : mine[i] < theirs[j];
                    const OverlayVertex from = keepMine ? b : a;
                    const OverlayVertex to = keepMine ? a : b;
                    if (!MoveVertices(from.x, from.y, to.x, to.y))
                        return -1;
                    again = true;
                }
            }
            if (again)
                break;
            bool sU = Same(sv, uv), sW = Same(sv, wv), tU = Same(tv, uv), tW = Same(tv, wv);
            if ((sU && tW) || (sW && tU)) {
                MarkNode(m_vertices[s]);
                MarkNode(m_vertices[t]);
                MarkNode(m_vertices[u]);
                MarkNode(m_vertices[w]);
                // The younger copy goes.
                if (m_age[u] > m_age[s]) {
                    m_segmentIndex.Remove(u, uv.x, uv.y, wv.x, wv.y);
                    m_vertices[u].next = -1;
                    continue;
                }
                m_segmentIndex.Remove(s, sv.x, sv.y, tv.x, tv.y);
                m_vertices[s].next = -1;
                return 0;
            }
            if (sU || sW)
                MarkNode(m_vertices[s]), MarkNode(m_vertices[sU ? u : w]);
            if (tU || tW)
                MarkNode(m_vertices[t]), MarkNode(m_vertices[tU ? u : w]);
            Point land;
            // Their ends near my interior bend me through them.
            for (int j = 0; j < 2 && !again; j++) {
                const OverlayVertex& v = j == 0 ? uv : wv;
                if (Same(v, sv) || Same(v, tv))
                    continue;
                if (NearSegment(sv, tv, pdx, pdy, plen2, v.x, v.y, m_tolerance2, land) == 1) {
                    if (!JoinVertexToSegment(theirs[j], s, land))
                        return -1;
                    again = true;
                }
            }
            if (again)
                break;
            // My ends near their interior bend them through mine.
            const double qdx = wv.x - uv.x, qdy = wv.y - uv.y, qlen2 = qdx * qdx + qdy * qdy;
            bool bent = false;
            for (int i = 0; i < 2 && !bent; i++) {
                const OverlayVertex& v = i == 0 ? sv : tv;
                if (Same(v, uv) || Same(v, wv))
                    continue;
                if (NearSegment(uv, wv, qdx, qdy, qlen2, v.x, v.y, m_tolerance2, land) == 1) {
                    if (!JoinVertexToSegment(mine[i], u, land))
                        return -1;
                    m_dirty[u] = 1;
                    bent = true;
                }
            }
            if (bent || sU || sW || tU || tW)
                continue;
            double d = pdx * qdy - pdy * qdx;
            if (d == 0)
                continue;
            double ex = uv.x - sv.x, ey = uv.y - sv.y;
            double a = (ex * qdy - ey * qdx) / d;
            double b = (ex * pdy - ey * pdx) / d;
            if (!(a > 0 && a < 1 && b > 0 && b < 1))
                continue;
            Point x { sv.x + a * pdx, sv.y + a * pdy, 0 };
            if (SettleSplit(s, x) < 0 || SettleSplit(u, x) < 0)
                return -1;
            m_dirty[u] = 1;
            again = true;
        }
        if (!again)
            return 0;
    }
    return -1;
}

// A split while settling: the new vertex has its segment's age and its
// segment takes part in the current round.
int OverlayGraph::SettleSplit(int a, const Point& x)
{
    int n = SplitSegment(a, x);
    if (n < 0 || !m_age.Add(m_age[a]) || !GrowDirty())
        return -1;
    return n;
}

// The age of the oldest vertex at a spot, -1 on failure.
int OverlayGraph::SpotAge(double x, double y)
{
    Array<int>& found = m_moveScratch;
    if (!FindSegments(x, y, x, y, 0, found))
        return -1;
    int age = -1;
    for (int c : found) {
        for (int v : { c, m_vertices[c].next }) {
            if (v >= 0 && m_vertices[v].x == x && m_vertices[v].y == y && (age < 0 || m_age[v] < age))
                age = m_age[v];
        }
    }
    return age < 0 ? INT32_MAX : age;
}

// Vertex v lies within the tolerance of the interior of segment a, its foot
// there. The younger gives way: a vertex younger than the segment moves onto
// it (with every vertex on its spot), otherwise the segment bends through
// the vertex. Either way they share a node.
bool OverlayGraph::JoinVertexToSegment(int v, int a, const Point& foot)
{
    const OverlayVertex vv = m_vertices[v];
    int age = SpotAge(vv.x, vv.y);
    if (age < 0)
        return false;
    if (age > m_age[a]) {
        if (SettleSplit(a, foot) < 0)
            return false;
        return MoveVertices(vv.x, vv.y, foot.x, foot.y);
    }
    if (SettleSplit(a, Point { vv.x, vv.y, 0 }) < 0)
        return false;
    MarkNode(m_vertices[v]);
    return true;
}

// New vertices start segments that take part in the current round.
bool OverlayGraph::GrowDirty()
{
    int old = m_dirty.GetCount();
    if (!m_dirty.SetCount(m_vertices.GetCount()))
        return false;
    for (int v = old; v < m_dirty.GetCount(); v++)
        m_dirty[v] = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Building

bool OverlayGraph::Build(int mode)
{
    m_lostArea = false;
    if (!BuildEdges())
        return false;
    ClearVertices();
    if (!MeasureEdges() || !LinkEdges() || !BuildFaces())
        return false;
    if (m_sources.GetCount() == 0)
        return true;
    if (!ComputeFaceCentroids() || !AssignFaceSources(mode) || !CoveredAreasHold())
        return false;
    if (mode == OverlayDissolve || mode == OverlayDissolveKeep) {
        const double before = m_keptArea;
        DissolveEqualFaces();
        if (!RebuildDissolvedFaces(mode) || !KeptAreaHolds(before))
            return false;
    }
    return true;
}

bool OverlayGraph::BuildEdges()
{
    if (m_vertices.GetCount() > 0 && !SettleNodes())
        return false;
    m_segmentIndex.Clear();
    ClearEdges();
    int count = m_vertices.GetCount();
    if (count == 0)
        return false;
    for (int i = 0; i < count; i++) {
        int v = i;
        while (m_vertices[v].next >= 1) {
            OverlayEdge* e = m_edges.AddEmpty();
            if (!e)
                return false;
            e->id = IdOf(m_vertices[v]);
            e->pointCount = 0;
            e->points.SetCount(0);
            // Size the points once: growing them point by point costs an
            // allocation every few points.
            int length = 2;
            for (int k = m_vertices[v].next; !IsNode(m_vertices[k]) && m_vertices[k].next >= 1 && length <= count;
                 k = m_vertices[k].next)
                length++;
            if (!e->points.Reserve(length))
                return false;
            e->faceLeft = e->faceRight = -1;
            e->linkStart = e->linkEnd = 0;
            if (!e->points.Add(Point { m_vertices[v].x, m_vertices[v].y, 0 }))
                return false;
            int cur = v;
            for (;;) {
                int next = m_vertices[cur].next;
                m_vertices[cur].next = -1; // consumed
                cur = next;
                const OverlayVertex& cv = m_vertices[cur];
                const Point& last = e->points[e->points.GetCount() - 1];
                if ((cv.x != last.x || cv.y != last.y) && !e->points.Add(Point { cv.x, cv.y, 0 }))
                    return false;
                if (IsNode(cv) || cv.next < 1)
                    break;
            }
            e->pointCount = e->points.GetCount();
            if (e->pointCount < 2)
                m_edges.SetCount(m_edges.GetCount() - 1);
            v = cur;
        }
    }
    return m_edges.GetCount() > 0;
}

bool OverlayGraph::MeasureEdges()
{
    m_endsValid = false;
    // Area terms are taken about a common height: over a closed walk the
    // offset cancels, and at map coordinates the terms stay small enough that
    // a walk that bounds nothing sums to (nearly) zero.
    m_refY = 0;
    for (const OverlayEdge& e : m_edges) {
        if (e.points.GetCount() > 0) {
            m_refY = e.points[0].y;
            break;
        }
    }
    for (OverlayEdge& e : m_edges) {
        int n = e.points.GetCount();
        if (e.pointCount == 0 || n < 2) {
            e.pointCount = 0;
            continue;
        }
        const Point* p = e.points.GetData();
        double length = 0, term = 0;
        int top = 0, bottom = 0, left = 0, right = 0;
        for (int i = 0; i < n; i++) {
            if (p[i].y > p[top].y)
                top = i;
            if (p[i].y < p[bottom].y)
                bottom = i;
            if (p[i].x < p[left].x)
                left = i;
            if (p[i].x > p[right].x)
                right = i;
            if (i > 0) {
                length += std::sqrt(Dist2(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y));
                term += (p[i - 1].y + p[i].y - 2 * m_refY) * (p[i].x - p[i - 1].x);
            }
        }
        e.length = length;
        e.areaTerm = term * 0.5;
        e.top = top;
        e.bottom = bottom;
        e.left = left;
        e.right = right;
        e.pointCount = length > 0 ? n : 0;
    }
    return true;
}

// The ends around each node are in pseudo-angle order; where two keys at a
// node lie closer than the rounding of either, the run is sorted again by
// the exact angle, so that the order is the one atan2 gives.
bool OverlayGraph::OrderNearTies()
{
    Array<OverlayEdgeEnd>& ends = m_ends;
    const int n = ends.GetCount();
    for (int i = 0; i + 1 < n;) {
        const OverlayEdgeEnd& a = ends[i];
        const OverlayEdgeEnd& b = ends[i + 1];
        // (A node of two ends is left in either order: hence the magnitude.)
        if (a.y != b.y || a.x != b.x || std::fabs(KeyValue(b.angle) - KeyValue(a.angle)) >= PseudoAngleTie) {
            i++;
            continue;
        }
        int last = i + 1;
        while (last + 1 < n && ends[last + 1].y == a.y && ends[last + 1].x == a.x
            && std::fabs(KeyValue(ends[last + 1].angle) - KeyValue(ends[last].angle)) < PseudoAngleTie)
            last++;
        for (int k = i; k <= last; k++) {
            int32_t code = ends[k].code;
            const OverlayEdge& e = m_edges[code >= 0 ? code : ~code];
            const Point* p = e.points.GetData();
            int m = e.points.GetCount();
            ends[k].angle = code >= 0 ? OrderKey(std::atan2(p[1].y - p[0].y, p[1].x - p[0].x))
                                      : OrderKey(std::atan2(p[m - 2].y - p[m - 1].y, p[m - 2].x - p[m - 1].x));
        }
        std::sort(ends.begin() + i, ends.begin() + last + 1, [](const OverlayEdgeEnd& x, const OverlayEdgeEnd& y) {
            return x.angle != y.angle ? x.angle < y.angle : x.code < y.code;
        });
        i = last + 1;
    }
    return true;
}

bool OverlayGraph::LinkEdges()
{
    int count = m_edges.GetCount();
    if (count == 0)
        return false;

    // Highest edges first; face numbering follows this order. Edges without
    // points take no part, so where the others are in order already (the
    // relinking after a dissolve) nothing moves.
    bool ordered = true;
    double previous = INFINITY;
    for (int i = 0; i < count && ordered; i++) {
        const OverlayEdge& e = m_edges[i];
        if (e.pointCount == 0)
            continue;
        double key = e.points[e.top].y;
        ordered = key <= previous;
        previous = key;
    }
    if (!ordered) {
        m_endsValid = false;
        // A stable radix sort on the complemented order key of the top y:
        // greatest y first, equal heights in edge order, without the
        // mispredicted branches of a comparison sort.
        struct Keyed {
            uint64_t key;
            int edge;
        };
        Array<Keyed> keyedA, keyedB;
        Array<int> order;
        if (!keyedA.SetCount(count) || !keyedB.SetCount(count) || !order.SetCount(count))
            return false;
        Keyed* keyed = keyedA.GetData();
        Keyed* spare = keyedB.GetData();
        for (int i = 0; i < count; i++) {
            const OverlayEdge& e = m_edges[i];
            keyed[i] = Keyed { ~OrderKey(e.pointCount > 0 ? e.points[e.top].y : -INFINITY), i };
        }
        for (int shift = 0; shift < 64; shift += 8) {
            int at[256] = {};
            for (int i = 0; i < count; i++)
                at[(keyed[i].key >> shift) & 255]++;
            if (at[(keyed[0].key >> shift) & 255] == count)
                continue; // one digit for all: nothing moves
            for (int d = 0, sum = 0; d < 256; d++) {
                int c = at[d];
                at[d] = sum;
                sum += c;
            }
            for (int i = 0; i < count; i++)
                spare[at[(keyed[i].key >> shift) & 255]++] = keyed[i];
            std::swap(keyed, spare);
        }
        for (int i = 0; i < count; i++)
            order[i] = keyed[i].edge;
        // Permuted in place, cycle by cycle, so that the edges keep their
        // point storage for the next build of the graph.
        Array<char> placed;
        if (!placed.SetCount(count))
            return false;
        std::fill(placed.begin(), placed.end(), 0);
        for (int i = 0; i < count; i++) {
            if (placed[i] || order[i] == i)
                continue;
            OverlayEdge held = std::move(m_edges[i]);
            for (int j = i;;) {
                placed[j] = 1;
                int from = order[j];
                if (from == i) {
                    m_edges[j] = std::move(held);
                    break;
                }
                m_edges[j] = std::move(m_edges[from]);
                j = from;
            }
        }
    }

    Array<OverlayEdgeEnd>& ends = m_ends;
    if (m_endsValid) {
        // The same edges, some of them dissolved since: the ends sorted last
        // time, less those of the dissolved edges, are still in order.
        int kept = 0;
        for (int i = 0; i < ends.GetCount(); i++) {
            int32_t code = ends[i].code;
            if (m_edges[code >= 0 ? code : ~code].pointCount > 0)
                ends[kept++] = ends[i];
        }
        ends.SetCount(kept);
    } else {
        // Only the order of the ends around each node matters to the links:
        // the ends are grouped by node through a hash of their coordinates
        // (no comparison sort over all of them), and each node's ends are
        // put in angle order.
        Array<OverlayEdgeEnd>& raw = m_rawEnds;
        raw.SetCount(0);
        if (!raw.Reserve(count * 2))
            return false;
        for (int j = 0; j < count; j++) {
            const OverlayEdge& e = m_edges[j];
            if (e.pointCount == 0)
                continue;
            const Point* p = e.points.GetData();
            int n = e.points.GetCount();
            raw.Add(OverlayEdgeEnd { OrderKey(p[0].y), OrderKey(p[0].x),
                OrderKey(PseudoAngle(p[1].y - p[0].y, p[1].x - p[0].x)), j });
            raw.Add(OverlayEdgeEnd { OrderKey(p[n - 1].y), OrderKey(p[n - 1].x),
                OrderKey(PseudoAngle(p[n - 2].y - p[n - 1].y, p[n - 2].x - p[n - 1].x)), ~j });
        }
        const int total = raw.GetCount();
        int slots = 16;
        while (slots < total * 2)
            slots *= 2;
        Array<int32_t>& table = m_endTable;
        Array<int32_t>& groupOf = m_endGroupOf;
        Array<int32_t>& groupFirst = m_endGroupFirst; // an end of the group, then where it starts
        Array<int32_t>& groupSize = m_endGroupSize;
        if (!table.SetCount(slots) || !groupOf.SetCount(total) || !groupFirst.SetCount(0)
            || !groupFirst.Reserve(total) || !groupSize.SetCount(0) || !groupSize.Reserve(total)
            || !ends.SetCount(total))
            return false;
        std::fill(table.begin(), table.end(), -1);
        const uint64_t mask = uint64_t(slots - 1);
        for (int i = 0; i < total; i++) {
            const OverlayEdgeEnd& r = raw[i];
            uint64_t h = (r.x * 0x9E3779B97F4A7C15ull) ^ (r.y * 0xC2B2AE3D27D4EB4Full);
            h ^= h >> 31;
            for (uint64_t at = h & mask;; at = (at + 1) & mask) {
                int32_t g = table[int(at)];
                if (g < 0) {
                    g = groupFirst.GetCount();
                    table[int(at)] = g;
                    groupFirst.Add(i);
                    groupSize.Add(0);
                } else if (raw[groupFirst[g]].x != r.x || raw[groupFirst[g]].y != r.y) {
                    continue;
                }
                groupOf[i] = g;
                groupSize[g]++;
                break;
            }
        }
        const int groups = groupFirst.GetCount();
        for (int g = 0, at = 0; g < groups; g++) {
            groupFirst[g] = at;
            at += groupSize[g];
        }
        for (int i = 0; i < total; i++)
            ends[groupFirst[groupOf[i]]++] = raw[i];
        OverlayEdgeEnd* all = ends.GetData();
        for (int g = 0, at = 0; g < groups; g++) {
            const int size = groupSize[g];
            // Two ends link to each other in either order.
            for (int k = at + 1; size > 2 && k < at + size; k++) {
                const OverlayEdgeEnd e = all[k];
                int m = k;
                for (; m > at && (all[m - 1].angle > e.angle || (all[m - 1].angle == e.angle && all[m - 1].code > e.code)); m--)
                    all[m] = all[m - 1];
                all[m] = e;
            }
            at += size;
        }
        if (!OrderNearTies())
            return false;
        m_endsValid = true;
    }
    if (ends.GetCount() == 0)
        return false;

    int n = ends.GetCount();
    for (int i = 0; i < n;) {
        int last = i;
        while (last + 1 < n && ends[last + 1].x == ends[i].x && ends[last + 1].y == ends[i].y)
            last++;
        for (int k = i; k <= last; k++) {
            int32_t next = ends[k == last ? i : k + 1].code;
            int32_t code = ends[k].code;
            if (code >= 0)
                m_edges[code].linkStart = next;
            else
                m_edges[~code].linkEnd = next;
        }
        i = last + 1;
    }
    return true;
}

namespace {

// The end the walk continues with after walking an edge from end e.
inline int32_t WalkNext(const Array<OverlayEdge>& edges, int32_t e)
{
    return e >= 0 ? edges[e].linkEnd : edges[~e].linkStart;
}

// The next end counter-clockwise around the node that e leaves from.
inline int32_t AroundNode(const Array<OverlayEdge>& edges, int32_t e)
{
    return e >= 0 ? edges[e].linkStart : edges[~e].linkEnd;
}

inline int32_t& Side(Array<OverlayEdge>& edges, int32_t e)
{
    return e >= 0 ? edges[e].faceRight : edges[~e].faceLeft;
}

} // namespace

bool OverlayGraph::WalkSum(int end, double& sum, int& steps)
{
    sum = 0;
    steps = 0;
    int limit = m_edges.GetCount() * 2 + 2;
    int32_t cur = end;
    do {
        if (Side(m_edges, cur) != -1)
            return false;
        const OverlayEdge& e = m_edges[cur >= 0 ? cur : ~cur];
        if (e.pointCount == 0)
            return false;
        sum += cur >= 0 ? e.areaTerm : -e.areaTerm;
        cur = WalkNext(m_edges, cur);
        if (++steps > limit)
            return false;
    } while (cur != end);
    return true;
}

bool OverlayGraph::RebuildDissolvedFaces(int mode, bool anySource)
{
    if (!LinkEdges())
        return false;
    const int oldCount = m_faces.GetCount();
    const int count = m_edges.GetCount();
    bool usable = oldCount > 0;
    // Each face the dissolve joined points at the lowest numbered one of its
    // group; a group is one new face.
    Array<int32_t> root, oldSide, newOf;
    if (!root.SetCount(oldCount) || !newOf.SetCount(oldCount) || !oldSide.SetCount(2 * count))
        return false;
    for (int k = 0; k < oldCount; k++) {
        root[k] = k;
        newOf[k] = -1;
    }
    auto find = [&root](int32_t k) {
        while (root[k] != k) {
            root[k] = root[root[k]];
            k = root[k];
        }
        return k;
    };
    for (int j = 0; j < count && usable; j++) {
        const OverlayEdge& e = m_edges[j];
        oldSide[2 * j] = e.faceRight;
        oldSide[2 * j + 1] = e.faceLeft;
        if (e.pointCount > 0 || e.faceLeft <= 0 || e.faceRight <= 0)
            continue;
        if (e.faceLeft >= oldCount || e.faceRight >= oldCount) {
            usable = false;
            break;
        }
        const OverlayFace& l = m_faces[e.faceLeft];
        const OverlayFace& r = m_faces[e.faceRight];
        // Faces of different sources keep the answer of the source test.
        if (!anySource && (l.slotA != r.slotA || l.slotB != r.slotB)) {
            usable = false;
            break;
        }
        const int32_t a = find(e.faceLeft), b = find(e.faceRight);
        if (a != b)
            root[std::max(a, b)] = std::min(a, b);
    }
    if (usable) {
        m_topY = -INFINITY;
        for (OverlayEdge& e : m_edges) {
            e.faceLeft = e.faceRight = -1;
            if (e.pointCount > 0 && e.points[e.top].y > m_topY)
                m_topY = e.points[e.top].y;
        }
    }
    // The faces again, walk by walk as BuildFaces numbers them, each ring
    // given the group of the face it bounded before: no look upward from
    // the holes.
    int faceCount = 1;
    for (int j = 0; j < count && usable; j++) {
        if (m_edges[j].pointCount == 0)
            continue;
        for (int32_t start : { j, ~j }) {
            if (Side(m_edges, start) != -1)
                continue;
            double sum;
            int steps;
            if (!WalkSum(start, sum, steps))
                return false;
            const int32_t before = oldSide[start >= 0 ? 2 * j : 2 * j + 1];
            if (before < 0 || before >= oldCount) {
                usable = false;
                break;
            }
            const int32_t group = find(before);
            int face;
            if (sum > 1e-10) {
                if (group == 0 || newOf[group] != -1) {
                    usable = false;
                    break;
                }
                face = newOf[group] = faceCount++;
            } else {
                face = group == 0 ? 0 : newOf[group];
                if (face < 0) {
                    usable = false;
                    break;
                }
            }
            int32_t cur = start;
            do {
                Side(m_edges, cur) = face;
                cur = WalkNext(m_edges, cur);
            } while (cur != start);
        }
    }
    if (!usable) {
        // Something the shortcut does not know: the full build and source test.
        return BuildFaces() && ComputeFaceCentroids() && AssignFaceSources(mode);
    }

    // What each group's face held, before the faces are reused in place
    // (their point arrays keep their room).
    struct Held {
        int32_t slotA, slotB;
        double value;
        bool kept;
    };
    Array<Held> held;
    Array<String> texts;
    Array<char> kept;
    if (!held.SetCount(faceCount) || !kept.SetCount(faceCount))
        return false;
    bool anyText = false;
    for (int k = 1; k < oldCount; k++) {
        if (newOf[k] <= 0)
            continue;
        const OverlayFace& from = m_faces[k];
        held[newOf[k]] = Held { from.slotA, from.slotB, from.value, from.points.GetCount() > 0 };
        anyText = anyText || !from.text.IsEmpty();
    }
    if (anyText) {
        if (!texts.SetCount(faceCount))
            return false;
        for (int k = 1; k < oldCount; k++) {
            if (newOf[k] > 0)
                texts[newOf[k]] = m_faces[k].text;
        }
    }
    if (!m_faces.SetCount(faceCount))
        return false;
    for (int k = 0; k < faceCount; k++) {
        OverlayFace& f = m_faces[k];
        const Held h = k == 0 ? Held { -1, -1, 0, false } : held[k];
        kept[k] = h.kept;
        f.slotA = h.slotA;
        f.slotB = h.slotB;
        f.ringCounts.SetCount(0);
        if (h.kept && !f.ringCounts.Add(0))
            return false;
        f.points.SetCount(0);
        if (anyText)
            f.text = texts[k];
        else
            f.text.Clear();
        f.value = h.value;
        f.area = f.perimeter = f.labelX = f.labelY = 0;
    }
    m_keptArea = 0;
    for (int j = 0; j < count; j++) {
        OverlayEdge& e = m_edges[j];
        if (e.pointCount == 0)
            continue;
        if (e.faceRight > 0 && kept[e.faceRight] && !TraceFace(j, e.faceRight))
            return false;
        if (e.faceLeft > 0 && kept[e.faceLeft] && !TraceFace(~j, e.faceLeft))
            return false;
        // Faces left out: their area and boundary only.
        if (e.faceRight > 0 && !kept[e.faceRight] && e.faceRight != e.faceLeft) {
            m_faces[e.faceRight].area += e.areaTerm;
            m_faces[e.faceRight].perimeter += e.length;
        }
        if (e.faceLeft > 0 && !kept[e.faceLeft] && e.faceRight != e.faceLeft) {
            m_faces[e.faceLeft].area -= e.areaTerm;
            m_faces[e.faceLeft].perimeter += e.length;
        }
    }
    for (OverlayEdge& e : m_edges) {
        e.faceLeft = std::abs(e.faceLeft);
        e.faceRight = std::abs(e.faceRight);
    }
    for (int k = 1; k < faceCount; k++) {
        if (kept[k])
            m_keptArea += m_faces[k].area;
    }
    return true;
}

bool OverlayGraph::BuildFaces()
{
    ClearFaces();
    m_edgeIndex.Clear();
    m_edgeIndexBuilt = false;
    m_topY = -INFINITY;
    int count = m_edges.GetCount();
    for (int j = 0; j < count; j++) {
        OverlayEdge& e = m_edges[j];
        e.faceLeft = e.faceRight = -1;
        if (e.pointCount > 0 && e.points[e.top].y > m_topY)
            m_topY = e.points[e.top].y;
    }

    int faceCount = 1;
    for (int j = 0; j < count; j++) {
        if (m_edges[j].pointCount == 0)
            continue;
        for (int32_t start : { j, ~j }) {
            if (Side(m_edges, start) != -1)
                continue;
            double sum;
            int steps;
            if (!WalkSum(start, sum, steps))
                return false;
            int face = sum > 1e-10 ? faceCount++ : FindContainingFace(j);
            if (face < 0)
                return false;
            int32_t cur = start;
            do {
                Side(m_edges, cur) = face;
                cur = WalkNext(m_edges, cur);
            } while (cur != start);
        }
    }
    m_edgeIndex.Clear();

    if (!m_faces.SetCount(faceCount))
        return false;
    for (OverlayFace& f : m_faces) {
        f.slotA = f.slotB = -1;
        f.ringCounts.SetCount(0);
        f.ringCounts.Add(0);
        f.points.SetCount(0);
        f.text.Clear();
        f.value = f.area = f.perimeter = f.labelX = f.labelY = 0;
    }
    m_faces[0].ringCounts.SetCount(0);
    for (int j = 0; j < count; j++) {
        if (m_edges[j].pointCount == 0)
            continue;
        if (m_edges[j].faceRight > 0 && !TraceFace(j, m_edges[j].faceRight))
            return false;
        if (m_edges[j].faceLeft > 0 && !TraceFace(~j, m_edges[j].faceLeft))
            return false;
    }
    for (OverlayEdge& e : m_edges) {
        e.faceLeft = std::abs(e.faceLeft);
        e.faceRight = std::abs(e.faceRight);
    }
    return true;
}

namespace {

double SignedRingArea(const Point* p, int n)
{
    double sum = 0;
    for (int i = 0; i < n; i++) {
        const Point& a = p[i == 0 ? n - 1 : i - 1];
        const Point& b = p[i];
        sum += (b.x - a.x) * ((b.y - p[0].y) + (a.y - p[0].y));
    }
    return sum * 0.5;
}

inline uint64_t PointBits(double v)
{
    v += 0.0; // -0 and 0 are one coordinate
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

} // namespace

// Flags the points met twice within their ring (the same x and y), in one
// hashed pass: faces of long buffers hold a few hundred thousand points and
// are read at every compaction.
bool OverlayGraph::MarkRepeatedPoints(const OverlayFace& f, Array<char>& repeated, bool& any)
{
    any = false;
    const int total = f.points.GetCount();
    if (!repeated.SetCount(total))
        return false;
    if (total == 0)
        return true;
    std::memset(repeated.GetData(), 0, size_t(total));
    size_t size = 16;
    while (size < size_t(total) * 2)
        size <<= 1;
    const size_t mask = size - 1;
    Array<int> slots; // point index + 1, 0 empty
    if (!slots.SetCount(int(size)))
        return false;
    std::memset(slots.GetData(), 0, size * sizeof(int));
    const Point* p = f.points.GetData();
    int start = 0;
    for (int r = 0; r < f.ringCounts.GetCount(); r++) {
        const int end = start + f.ringCounts[r];
        for (int i = start; i < end && i < total; i++) {
            uint64_t h = PointBits(p[i].x) * 0x9E3779B97F4A7C15ull ^ PointBits(p[i].y) * 0xC2B2AE3D27D4EB4Full
                ^ uint64_t(r) * 0x165667B19E3779F9ull;
            h ^= h >> 29;
            for (size_t at = size_t(h) & mask;; at = (at + 1) & mask) {
                const int j = slots[int(at)] - 1;
                if (j < 0) {
                    slots[int(at)] = i + 1;
                    break;
                }
                // Slots of earlier rings are never equal: points repeat only within one.
                if (j >= start && p[j].x == p[i].x && p[j].y == p[i].y) {
                    repeated[i] = repeated[j] = 1;
                    any = true;
                    break;
                }
            }
        }
        start = end;
    }
    return true;
}

// A walk that passes a node twice (a hole touching its shell, two lobes
// meeting at a point) is cut there into rings that touch but never pass
// through one point twice; the outermost piece of the first ring stays first.
bool OverlayGraph::SplitPinchedRings(OverlayFace& f)
{
    Array<char> repeated;
    bool any = false;
    if (!MarkRepeatedPoints(f, repeated, any))
        return false;
    if (!any)
        return true;
    int start = 0;
    Array<int> counts;
    Array<Point> points;
    Array<Point> stack;
    Array<int> marks; // stack positions of repeated points
    start = 0;
    for (int r = 0; r < f.ringCounts.GetCount(); r++) {
        int n = f.ringCounts[r];
        const Point* p = f.points.GetData() + start;
        stack.SetCount(0);
        marks.SetCount(0);
        const int firstRing = counts.GetCount();
        int firstOffset = points.GetCount();
        for (int i = 0; i < n; i++) {
            int at = -1;
            if (repeated[start + i]) {
                for (int k = marks.GetCount() - 1; k >= 0 && at < 0; k--) {
                    const Point& q = stack[marks[k]];
                    if (q.x == p[i].x && q.y == p[i].y)
                        at = marks[k];
                }
            }
            if (at < 0) {
                if ((repeated[start + i] && !marks.Add(stack.GetCount())) || !stack.Add(p[i]))
                    return false;
                continue;
            }
            // The loop from the earlier visit closes here.
            int loop = stack.GetCount() - at;
            if (loop >= 3) {
                if (!counts.Add(loop))
                    return false;
                for (int k = at; k < stack.GetCount(); k++) {
                    if (!points.Add(stack[k]))
                        return false;
                }
            }
            stack.SetCount(at + 1);
            while (marks.GetCount() > 0 && marks[marks.GetCount() - 1] > at)
                marks.SetCount(marks.GetCount() - 1);
        }
        if (stack.GetCount() >= 3) {
            if (!counts.Add(stack.GetCount()) || !points.Append(stack))
                return false;
        }
        if (r == 0 && counts.GetCount() > firstRing + 1) {
            // The largest clockwise piece leads.
            int best = firstRing, offset = firstOffset, bestOffset = firstOffset;
            double bestArea = -INFINITY;
            for (int k = firstRing; k < counts.GetCount(); k++) {
                double a = SignedRingArea(points.GetData() + offset, counts[k]);
                if (a > bestArea) {
                    bestArea = a;
                    best = k;
                    bestOffset = offset;
                }
                offset += counts[k];
            }
            if (best != firstRing) {
                int c = counts[best];
                std::rotate(points.begin() + firstOffset, points.begin() + bestOffset, points.begin() + bestOffset + c);
                for (int k = best; k > firstRing; k--)
                    counts[k] = counts[k - 1];
                counts[firstRing] = c;
            }
        }
        start += n;
    }
    f.ringCounts.SetCount(0);
    f.points.SetCount(0);
    return f.ringCounts.Append(counts) && f.points.Append(points);
}

// The face holding edge j's ring: 0 for the outside, -1 when out of memory.
int OverlayGraph::FindContainingFace(int j)
{
    const OverlayEdge& edge = m_edges[j];
    const double x0 = edge.points[edge.top].x;
    const double y0 = edge.points[edge.top].y;
    if (y0 >= m_topY)
        return 0; // nothing lies above the highest edge
    // The edge index is only needed for parts that lie below others, such
    // as holes; most graphs never build it.
    if (!m_edgeIndexBuilt) {
        if (!m_edgeBlockStart.SetCount(m_edges.GetCount()))
            return -1;
        m_edgeBlocks.SetCount(0);
        for (int k = 0; k < m_edges.GetCount(); k++) {
            const OverlayEdge& e = m_edges[k];
            m_edgeBlockStart[k] = m_edgeBlocks.GetCount();
            if (e.pointCount <= 0)
                continue;
            m_edgeIndex.Insert(k, e.points[e.left].x, e.points[e.bottom].y, e.points[e.right].x, e.points[e.top].y);
            const Point* p = e.points.GetData();
            for (int i0 = 0; i0 + 1 < e.pointCount; i0 += EdgeBlockSegments) {
                const int i1 = std::min(i0 + EdgeBlockSegments, e.pointCount - 1);
                EdgeBlock b { p[i0].x, p[i0].x, p[i0].y };
                for (int i = i0 + 1; i <= i1; i++) {
                    b.minX = std::min(b.minX, p[i].x);
                    b.maxX = std::max(b.maxX, p[i].x);
                    b.minY = std::min(b.minY, p[i].y);
                }
                if (!m_edgeBlocks.Add(b))
                    return -1;
            }
        }
        m_edgeIndexBuilt = true;
    }
    const double topY = m_edgeIndex.GetBounds().maxY;
    m_candidates.SetCount(0);
    m_edgeIndex.Search(x0, y0, x0, topY > y0 ? topY : y0, 0.1);
    for (int k = m_edgeIndex.Next(); k != -1; k = m_edgeIndex.Next())
        m_candidates.Add(k);

    // Segments that leave the vertex the line was stepped off meet it at
    // heights that rounding cannot tell apart; of those, the lowest has the
    // smallest slope. Apart from such a vertex, edges of the noded graph lie
    // much further apart than this.
    const double tie = (std::fabs(y0) + std::fabs(topY)) * 1e-14;
    double qx = x0;
    int answer = 0;
    // A step off a vertex moves the line, so the crossings met before it are
    // looked at again; a line clear of every vertex comes within a few steps.
    bool stepped = true;
    for (int pass = 0; stepped && pass < 8; pass++) {
        stepped = false;
        answer = 0;
        double best = 1e99, bestSlope = 0;
        for (int k : m_candidates) {
            if (k == j)
                continue;
            const OverlayEdge& e = m_edges[k];
            if (e.points[e.left].x > qx || e.points[e.right].x < qx)
                continue;
            const Point* p = e.points.GetData();
            const EdgeBlock* blocks = m_edgeBlocks.GetData() + m_edgeBlockStart[k];
            for (int i = 0; i + 1 < e.pointCount; i++) {
                // A run that no upward line at qx meets below the best
                // crossing has no segment the tests below would take.
                if (i % EdgeBlockSegments == 0) {
                    const EdgeBlock& run = blocks[i / EdgeBlockSegments];
                    if (run.minX > qx || run.maxX < qx || run.minY > best + tie) {
                        i += EdgeBlockSegments - 1;
                        continue;
                    }
                }
                const Point& a = p[i];
                const Point& b = p[i + 1];
                if (a.x == b.x || (a.y > best + tie && b.y > best + tie))
                    continue;
                if (qx == a.x || qx == b.x) {
                    // Step off the vertex so that exactly one segment at it is
                    // crossed; a small absolute step stays inside the search margin.
                    double step = std::fabs(qx) * 1.2345678e-7;
                    qx += step > 0 && step < 0.05 ? step : 1e-9;
                    stepped = true;
                }
                bool forward = a.x < qx && qx < b.x;
                bool backward = b.x < qx && qx < a.x;
                if (!forward && !backward)
                    continue;
                double slope = (b.y - a.y) / (b.x - a.x);
                double h = a.y + (b.y - a.y) * (qx - a.x) / (b.x - a.x);
                if (h > y0 && (h < best - tie || (h <= best + tie && slope < bestSlope))) {
                    best = h;
                    bestSlope = slope;
                    answer = forward ? e.faceRight : e.faceLeft;
                }
            }
        }
    }
    return answer > 0 ? answer : 0;
}

bool OverlayGraph::TraceFace(int end, int face)
{
    OverlayFace& f = m_faces[face];
    int32_t cur = end;
    {
        OverlayEdge& e = m_edges[cur >= 0 ? cur : ~cur];
        if (std::abs(e.faceLeft) == std::abs(e.faceRight)) {
            e.faceLeft = -std::abs(e.faceLeft);
            e.faceRight = -std::abs(e.faceRight);
            return true;
        }
    }
    if (f.points.GetCount() > 0 && !f.ringCounts.Add(0))
        return false;
    int limit = m_edges.GetCount() * 4 + 4;
    int steps = 0;
    do {
        if (++steps > limit)
            return false;
        OverlayEdge& e = m_edges[cur >= 0 ? cur : ~cur];
        if (std::abs(e.faceLeft) == std::abs(e.faceRight)) {
            // A bridge or a dangling edge inside the face: not part of a ring.
            e.faceLeft = -std::abs(e.faceLeft);
            e.faceRight = -std::abs(e.faceRight);
            cur = AroundNode(m_edges, cur);
            continue;
        }
        int n = e.points.GetCount();
        int& ring = f.ringCounts[f.ringCounts.GetCount() - 1];
        int at = f.points.GetCount();
        if (!f.points.SetCount(at + n - 1))
            return false;
        Point* out = f.points.GetData() + at;
        const Point* in = e.points.GetData();
        if (cur >= 0) {
            for (int i = 0; i < n - 1; i++)
                out[i] = Point { in[i].x, in[i].y, 0 };
            f.area += e.areaTerm;
            e.faceRight = -std::abs(e.faceRight);
        } else {
            for (int i = n - 1; i > 0; i--)
                out[n - 1 - i] = Point { in[i].x, in[i].y, 0 };
            f.area -= e.areaTerm;
            e.faceLeft = -std::abs(e.faceLeft);
        }
        ring += n - 1;
        f.perimeter += e.length;
        cur = WalkNext(m_edges, cur);
    } while (cur != end);
    return true;
}

bool OverlayGraph::ComputeFaceCentroids()
{
    Array<double> xs;
    for (OverlayFace& f : m_faces) {
        if (f.points.GetCount() == 0 || f.ringCounts.GetCount() == 0)
            continue;
        const Point* p = f.points.GetData();
        int n = f.ringCounts[0];
        // The sums are taken about the ring's first point: at map coordinates
        // the squares would otherwise swamp the centroid of a small face.
        const double ox = p[0].x, oy = p[0].y;
        double sx = 0, sy = 0, t = 0;
        for (int i = 0; i < n; i++) {
            const Point& c = p[i];
            const Point& q = p[i == 0 ? n - 1 : i - 1];
            double cx = c.x - ox, cy = c.y - oy, qx = q.x - ox, qy = q.y - oy;
            sy += (cy * cy + cy * qy + qy * qy) * (cx - qx);
            sx += (cx * cx + cx * qx + qx * qx) * (qy - cy);
            t += (cy + qy) * (cx - qx);
        }
        double cx, cy;
        if (t != 0) {
            cx = ox + sx / (3 * t);
            cy = oy + sy / (3 * t);
        } else {
            cx = p[0].x;
            cy = p[0].y;
        }
        f.labelY = cy;
        f.labelX = cx;
        double mid = cx;
        if (WidestInterval(p, f.ringCounts, cy, xs, mid))
            f.labelX = mid;
    }
    return true;
}

int OverlayGraph::SourceRingHits(int source, double x, double y) const
{
    const OverlaySource& s = m_sources[source];
    const double* bands = m_sourceBands.GetData() + m_sourceBandStart[source];
    int hits = 0;
    int start = 0;
    for (int r = 0; r < s.ringCounts.GetCount(); r++) {
        int n = s.ringCounts[r];
        if (RingContains(s.points.GetData() + start, n, bands, x, y))
            hits++;
        start += n;
        bands += 2 * ((n + RingBand - 1) / RingBand);
    }
    return hits;
}

bool OverlayGraph::AssignFaceSources(int mode)
{
    if (m_faces.GetCount() == 0 || m_sources.GetCount() == 0)
        return false;
    const bool copyAttributes = mode == OverlayDissolve || mode == OverlayDissolveKeep;
    bool firstOnly = true;
    for (const OverlaySource& src : m_sources)
        firstOnly = firstOnly && src.id < OverlaySecondOperand;
    // Every face is credited to every source that holds it, so that each
    // source's faces can be summed and checked against its area.
    if (!m_covered.SetCount(m_sources.GetCount()))
        return false;
    for (double& covered : m_covered)
        covered = 0;
    m_keptArea = 0;
    for (int k = 1; k < m_faces.GetCount(); k++) {
        OverlayFace& f = m_faces[k];
        if (f.points.GetCount() == 0)
            continue;
        f.slotA = f.slotB = -1;
        m_candidates.SetCount(0);
        m_sourceIndex.SearchAll(f.labelX, f.labelY, f.labelX, f.labelY, 0, m_candidates);
        // The last containing source wins. Without second-operand sources
        // the last one is all that counts, so the scan runs backwards and
        // stops at the first hit: overlapping shapes of a buffer pile many
        // sources on every label point.
        const int last = m_candidates.GetCount() - 1;
        const int step = firstOnly ? -1 : 1;
        bool settled = false;
        for (int c = firstOnly ? last : 0; c >= 0 && c <= last; c += step) {
            const OverlaySource& src = m_sources[m_candidates[c]];
            if (settled && src.unchecked)
                continue;
            if (SourceRingHits(m_candidates[c], f.labelX, f.labelY) % 2 == 0)
                continue;
            m_covered[m_candidates[c]] += f.area;
            if (settled)
                continue; // only counted for the area check
            if (src.id >= OverlaySecondOperand)
                f.slotB = src.id;
            else
                f.slotA = src.id;
            if (copyAttributes) {
                if (!src.text.IsEmpty()) {
                    f.text = src.text;
                } else {
                    f.text.Clear();
                    f.value = src.value;
                }
            }
            settled = firstOnly;
        }
        bool keep;
        switch (mode) {
        case OverlayAll:
            keep = true;
            break;
        case OverlayIntersection:
            keep = f.slotA != -1 && f.slotB != -1;
            break;
        case OverlayDifference:
            keep = f.slotB == -1 && f.slotA != -1;
            break;
        default:
            keep = f.slotA != -1 || f.slotB != -1;
            break;
        }
        if (!keep) {
            f.points.SetCount(0);
            f.ringCounts.SetCount(0);
        } else {
            m_keptArea += f.area;
        }
    }
    return true;
}

namespace {

// Whether p lies on the segment a-b.
bool OnSegment(const Point& a, const Point& b, const Point& p)
{
    if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) != 0)
        return false;
    return std::fmin(a.x, b.x) <= p.x && p.x <= std::fmax(a.x, b.x) && std::fmin(a.y, b.y) <= p.y
        && p.y <= std::fmax(a.y, b.y);
}

bool OnRing(const Point* p, int n, const Point& q)
{
    for (int i = 0; i < n; i++) {
        if (OnSegment(p[i == 0 ? n - 1 : i - 1], p[i], q))
            return true;
    }
    return false;
}

// Whether the ring passes one of its points twice.
bool RingRepeatsPoint(const Point* p, int n, Array<Point>& scratch)
{
    if (!scratch.SetCount(n))
        return true; // unknown: the caller treats it as pinched
    std::copy(p, p + n, scratch.begin());
    std::sort(scratch.begin(), scratch.end(),
        [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    for (int i = 1; i < n; i++) {
        if (scratch[i].x == scratch[i - 1].x && scratch[i].y == scratch[i - 1].y)
            return true;
    }
    return false;
}

} // namespace

// The source's area by the even-odd rule the faces are labelled with: a ring
// inside an odd number of the others is a hole. Rings do not cross, so one
// point of a ring off the others tells its depth. A ring that touches itself
// may hold lobes of either turn, whose signed areas cancel: for a shell that
// only makes the bound lower, for a hole it would make it higher, so a source
// with such a hole gives no bound (-1).
double OverlayGraph::SourceAreaBound(int source, double& perimeter)
{
    const OverlaySource& s = m_sources[source];
    const Point* all = s.points.GetData();
    const int rings = s.ringCounts.GetCount();
    double area = 0;
    perimeter = 0;
    int start = 0;
    for (int r = 0; r < rings; r++) {
        const int n = s.ringCounts[r];
        const Point* p = all + start;
        start += n;
        if (n < 3)
            continue;
        for (int i = 0; i < n; i++)
            perimeter += std::hypot(p[i].x - p[i == 0 ? n - 1 : i - 1].x, p[i].y - p[i == 0 ? n - 1 : i - 1].y);
        int depth = 0;
        if (rings > 1) {
            // A point of this ring on none of the others.
            Point q = p[0];
            bool found = false;
            for (int i = 0; i < n && !found; i++) {
                const Point& a = p[i == 0 ? n - 1 : i - 1];
                q = Point { (a.x + p[i].x) * 0.5, (a.y + p[i].y) * 0.5, 0 };
                found = true;
                int other = 0;
                for (int t = 0; t < rings && found; t++) {
                    const int m = s.ringCounts[t];
                    if (t != r && OnRing(all + other, m, q))
                        found = false;
                    other += m;
                }
            }
            if (!found)
                return -1;
            const double* bands = m_sourceBands.GetData() + m_sourceBandStart[source];
            int other = 0;
            for (int t = 0; t < rings; t++) {
                const int m = s.ringCounts[t];
                if (t != r && RingContains(all + other, m, bands, q.x, q.y))
                    depth++;
                other += m;
                bands += 2 * ((m + RingBand - 1) / RingBand);
            }
        }
        const double ringArea = std::fabs(SignedRingArea(p, n));
        if (depth % 2 == 0) {
            area += ringArea;
        } else {
            if (RingRepeatsPoint(p, n, m_pointScratch))
                return -1;
            area -= ringArea;
        }
    }
    return area;
}

// Each source against the faces found inside it: the snapping moves its
// boundary by at most the tolerance (twice, where snaps chain), so more than
// that missing means a face was lost or mislabelled.
bool OverlayGraph::CoveredAreasHold()
{
    if (m_covered.GetCount() != m_sources.GetCount())
        return true; // faces not assigned yet
    // Sources stay while graphs are compacted and built again: each bound is
    // worked out once.
    const int known = m_sourceBounds.GetCount() / 2;
    if (!m_sourceBounds.SetCount(2 * m_sources.GetCount()))
        return false;
    for (int s = known; s < m_sources.GetCount(); s++) {
        m_sourceBounds[2 * s + 1] = 0;
        m_sourceBounds[2 * s] = m_sources[s].unchecked ? -1 : SourceAreaBound(s, m_sourceBounds[2 * s + 1]);
    }
    // Sources a compaction took in are only its outline now: the faces
    // inside that outline must still hold what it held.
    if (m_absorbedSources > 0
        && m_keptArea < m_absorbedArea - 2 * m_tolerance * m_absorbedPerimeter - 1e-9 * m_absorbedArea - 1e-9) {
        m_lostArea = true;
        return false;
    }
    for (int s = m_absorbedSources; s < m_sources.GetCount(); s++) {
        const double area = m_sourceBounds[2 * s], perimeter = m_sourceBounds[2 * s + 1];
        if (area <= 0 || m_sources[s].unchecked)
            continue;
        if (m_covered[s] < area - 2 * m_tolerance * perimeter - 1e-9 * area - 1e-9) {
            m_lostArea = true;
            return false;
        }
    }
    return true;
}

bool OverlayGraph::KeptAreaHolds(double before)
{
    // Dissolving only takes edges away between kept faces: their area stays.
    if (m_keptArea < before - 1e-9 * before - 1e-9) {
        m_lostArea = true;
        return false;
    }
    return true;
}

int OverlayGraph::DissolveEqualFaces()
{
    int dissolved = 0;
    for (OverlayEdge& e : m_edges) {
        if (e.pointCount == 0 || e.faceLeft <= 0 || e.faceRight <= 0)
            continue;
        const OverlayFace& l = m_faces[e.faceLeft];
        const OverlayFace& r = m_faces[e.faceRight];
        if (l.points.GetCount() == 0 || r.points.GetCount() == 0)
            continue;
        bool equal;
        if (!l.text.IsEmpty())
            equal = !r.text.IsEmpty() && CompareText(l.text.GetText(), r.text.GetText(), false) == 0;
        else
            equal = l.value == r.value;
        if (equal) {
            e.pointCount = 0;
            dissolved++;
        }
    }
    return dissolved;
}

bool OverlayGraph::Compact(int32_t id)
{
    if (!BuildEdges())
        return false;
    ClearVertices();
    if (!MeasureEdges() || !LinkEdges() || !BuildFaces() || !ComputeFaceCentroids()
        || !AssignFaceSources(OverlayDissolveKeep) || !CoveredAreasHold())
        return false;
    DissolveEqualFaces();
    return RestartChains(id);
}

bool OverlayGraph::RestartChains(int32_t id)
{
    const int first = m_touched.GetCount();
    // What the faces were labelled with before the dissolve.
    m_absorbedSources = m_sources.GetCount();
    m_absorbedArea = m_keptArea;
    m_absorbedPerimeter = 0;
    for (const OverlayEdge& e : m_edges) {
        if (e.pointCount > 0)
            m_absorbedPerimeter += e.length;
    }
    for (OverlayEdge& e : m_edges) {
        if (e.pointCount == 0)
            continue;
        int v = NewVertex(id, e.points[0], false);
        if (v < 0)
            return false;
        m_current = v;
        for (int i = 1; i < e.points.GetCount(); i++) {
            if (!AddVertex(id, e.points[i], 0))
                return false;
        }
    }
    // The edges of a built graph are noded: nothing for SettleNodes.
    for (int v = first; v < m_touched.GetCount(); v++)
        m_touched[v] = 0;
    ClearFaces();
    ClearEdges();
    return true;
}

// ---------------------------------------------------------------------------
// Reading

bool OverlayGraph::GetArea(int face, int32_t& sourceId, Geometry& area, bool append) const
{
    if (face < 0 || face >= m_faces.GetCount())
        return false;
    if (m_faces[face].points.GetCount() == 0)
        return false;
    // Read out as rings that touch but never pass a point twice; most faces
    // have none to cut and are read where they stand.
    Array<char> repeated;
    bool pinched = false;
    if (!MarkRepeatedPoints(m_faces[face], repeated, pinched))
        return false;
    OverlayFace split;
    if (pinched
        && (!split.ringCounts.Append(m_faces[face].ringCounts) || !split.points.Append(m_faces[face].points)
            || !SplitPinchedRings(split)))
        return false;
    const OverlayFace& f = pinched ? split : m_faces[face];
    if (!append || area.type != GeometryArea)
        area.Init(GeometryArea);
    sourceId = m_faces[face].slotA;
    int start = 0;
    for (int r = 0; r < f.ringCounts.GetCount(); r++) {
        int n = f.ringCounts[r];
        GeometryPart* part = area.parts.AddEmpty();
        if (!part)
            return false;
        part->SetCount(0);
        if (!part->Reserve(n))
            return false;
        for (int i = 0; i < n; i++)
            part->Add(f.points[start + i]);
        start += n;
    }
    return true;
}

bool OverlayGraph::GetPolyline(int edge, Geometry& line) const
{
    if (edge < 0 || edge >= m_edges.GetCount() || m_edges[edge].pointCount == 0)
        return false;
    line.Init(GeometryLine);
    GeometryPart* part = line.parts.AddEmpty();
    if (!part)
        return false;
    part->SetCount(0);
    return part->Append(m_edges[edge].points);
}

// The clears keep the storage (and the point storage of edges, faces and
// sources) for the next problem: graphs are filled and cleared many times in
// a row by the buffer and the grid union. The destructor frees it.
void OverlayGraph::ClearVertices()
{
    m_vertices.SetCount(0);
    m_touched.SetCount(0);
    m_allTouched = false;
    m_segmentIndex.Clear();
    m_current = -1;
}

void OverlayGraph::ClearEdges()
{
    m_edges.SetCount(0);
    m_edgeIndex.Clear();
    m_ends.SetCount(0);
    m_endsValid = false;
}

void OverlayGraph::ClearFaces()
{
    m_faces.SetCount(0);
}

void OverlayGraph::Clear()
{
    ClearVertices();
    ClearEdges();
    ClearFaces();
    m_sources.SetCount(0);
    m_sourceBandStart.SetCount(0);
    m_sourceBands.SetCount(0);
    m_sourceBounds.SetCount(0);
    m_absorbedSources = 0;
    m_absorbedArea = m_absorbedPerimeter = 0;
    m_sourceIndex.Clear();
    m_invalidInput = false;
}
