#include "features/BufferBuilder.h"

#include <algorithm>
#include <cmath>

namespace {

inline bool SameXY(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// Unit normal to the right of the direction a -> b, scaled by d.
inline bool RightNormal(const Point& a, const Point& b, double d, double& nx, double& ny)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::sqrt(dx * dx + dy * dy);
    if (len == 0)
        return false;
    nx = d * dy / len;
    ny = -d * dx / len;
    return true;
}

inline double SegmentPointDist2(const Point& a, const Point& b, const Point& p)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return ex * ex + ey * ey;
}

inline double Orient(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether segments ab and cd come closer than the clearance (squared).
bool SegmentsNear(const Point& a, const Point& b, const Point& c, const Point& d, double clearance2)
{
    double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
        return true;
    return SegmentPointDist2(a, b, c) < clearance2 || SegmentPointDist2(a, b, d) < clearance2
        || SegmentPointDist2(c, d, a) < clearance2 || SegmentPointDist2(c, d, b) < clearance2;
}

// Whether the ring is simple with room to spare: no edge comes within the
// clearance of another, except where neighbours share their vertex. The
// edges are swept in order of their least x (or y, along the longer side).
bool RingIsClear(const Point* pts, int n, double clearance, Array<RingEdgeBox>& boxes)
{
    if (n < 3 || !boxes.SetCount(n))
        return false;
    const double c2 = clearance * clearance;
    double spanX = 0, spanY = 0;
    for (int i = 0; i < n; i++) {
        const Point& a = pts[i];
        const Point& b = pts[i + 1 < n ? i + 1 : 0];
        double dx = b.x - a.x, dy = b.y - a.y;
        if (!(dx * dx + dy * dy >= c2))
            return false;
        RingEdgeBox& e = boxes[i];
        e.minX = std::min(a.x, b.x) - clearance;
        e.maxX = std::max(a.x, b.x) + clearance;
        e.minY = std::min(a.y, b.y) - clearance;
        e.maxY = std::max(a.y, b.y) + clearance;
        e.edge = i;
        spanX = std::max(spanX, std::fabs(a.x - pts[0].x));
        spanY = std::max(spanY, std::fabs(a.y - pts[0].y));
    }
    if (spanX < spanY) {
        for (RingEdgeBox& e : boxes) {
            std::swap(e.minX, e.minY);
            std::swap(e.maxX, e.maxY);
        }
    }
    std::sort(boxes.begin(), boxes.end(), [](const RingEdgeBox& u, const RingEdgeBox& v) { return u.minX < v.minX; });
    for (int oi = 0; oi < n; oi++) {
        const RingEdgeBox& u = boxes[oi];
        const int i = u.edge;
        const Point& a = pts[i];
        const Point& b = pts[i + 1 < n ? i + 1 : 0];
        for (int oj = oi + 1; oj < n; oj++) {
            const RingEdgeBox& v = boxes[oj];
            if (v.minX > u.maxX)
                break;
            if (v.maxY < u.minY || v.minY > u.maxY)
                continue;
            const int j = v.edge;
            const Point& c = pts[j];
            const Point& d = pts[j + 1 < n ? j + 1 : 0];
            // Neighbours meet at a shared vertex: only a fold back along the
            // other counts.
            if (j == (i + 1) % n) {
                if (SegmentPointDist2(a, b, d) < c2 || SegmentPointDist2(c, d, a) < c2)
                    return false;
            } else if (i == (j + 1) % n) {
                if (SegmentPointDist2(c, d, b) < c2 || SegmentPointDist2(a, b, c) < c2)
                    return false;
            } else if (SegmentsNear(a, b, c, d, c2)) {
                return false;
            }
        }
    }
    return true;
}

// A grid over a w x h box of about target cells, none finer than minCell:
// false when the box or the cells are not finite or have no size.
bool GridCells(double w, double h, double target, double minCell, double& cell, double& cols, double& rows)
{
    cell = std::max(std::sqrt(w * h / target), minCell);
    for (;;) {
        if (!std::isfinite(cell) || !(cell > 0))
            return false;
        cols = std::floor(w / cell) + 1;
        rows = std::floor(h / cell) + 1;
        if (cols * rows <= 2 * target + 16)
            return true;
        cell *= 1.5;
    }
}

// For every point of the pieces, whether the segment from it to the next
// point of its ring comes within margin of no segment of another ring. Such
// segments need no noding when the pieces are united, and most of a long
// line's outline is of them. A ring read out of a graph never passes a point
// twice and keeps the tolerance from itself, so only other rings count; a grid
// tells which ring's widened segments reach each cell.
bool MarkClearPieceSegments(const Array<Geometry>& pieces, double margin, Array<char>& clear, Array<int>& firstPoint)
{
    int total = 0;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    if (!firstPoint.SetCount(pieces.GetCount()))
        return false;
    for (int i = 0; i < pieces.GetCount(); i++) {
        firstPoint[i] = total;
        for (const GeometryPart& ring : pieces[i].parts) {
            total += ring.GetCount();
            for (const Point& p : ring) {
                minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
            }
        }
    }
    if (!clear.SetCount(total))
        return false;
    std::fill(clear.begin(), clear.end(), char(0));
    if (total == 0)
        return true;
    minX -= margin, minY -= margin, maxX += margin, maxY += margin;
    // About four cells a point, within a few million cells. Without a grid
    // (a box that is not finite) no segment is marked: all are noded.
    double cell = 0, cols = 0, rows = 0;
    if (!GridCells(maxX - minX, maxY - minY, std::min(4.0 * total, double(1 << 22)), 8 * margin, cell, cols, rows))
        return true;
    const int nx = int(cols), ny = int(rows);
    Array<int32_t> owner; // ring reaching the cell, -1 none, -2 several
    if (!owner.SetCount(nx * ny))
        return false;
    std::fill(owner.begin(), owner.end(), int32_t(-1));
    const double inv = 1 / cell;
    auto cellsOf = [&](const Point& a, const Point& b, int& x0, int& x1, int& y0, int& y1) {
        x0 = int((std::min(a.x, b.x) - margin - minX) * inv), x1 = int((std::max(a.x, b.x) + margin - minX) * inv);
        y0 = int((std::min(a.y, b.y) - margin - minY) * inv), y1 = int((std::max(a.y, b.y) + margin - minY) * inv);
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, nx - 1), y1 = std::min(y1, ny - 1);
    };
    for (int pass = 0; pass < 2; pass++) {
        int32_t id = 0, at = 0;
        for (const Geometry& piece : pieces) {
            for (const GeometryPart& ring : piece.parts) {
                const int n = ring.GetCount();
                for (int k = 0; k < n; k++) {
                    int x0, x1, y0, y1;
                    cellsOf(ring[k], ring[k + 1 < n ? k + 1 : 0], x0, x1, y0, y1);
                    bool alone = true;
                    for (int y = y0; y <= y1; y++) {
                        int32_t* row = owner.GetData() + y * nx;
                        for (int x = x0; x <= x1; x++) {
                            if (pass == 0)
                                row[x] = row[x] == -1 || row[x] == id ? id : -2;
                            else
                                alone = alone && row[x] == id;
                        }
                    }
                    if (pass == 1)
                        clear[at + k] = alone;
                }
                id++;
                at += n;
            }
        }
    }
    return true;
}

} // namespace

BufferBuilder::BufferBuilder() = default;

BufferBuilder::~BufferBuilder() = default;

bool BufferBuilder::AddSegment(const Point& a, const Point& b, int kind)
{
    double nx, ny;
    if (SameXY(a, b) || !RightNormal(a, b, m_distance, nx, ny))
        return false;
    Point ra { a.x + nx, a.y + ny, 0 }, rb { b.x + nx, b.y + ny, 0 };
    Point la { a.x - nx, a.y - ny, 0 }, lb { b.x - nx, b.y - ny, 0 };
    Point pa { a.x, a.y, 0 }, pb { b.x, b.y, 0 };
    m_shape.Init(GeometryArea);
    const Point* ring[4];
    switch (kind) {
    case 1:
        ring[0] = &pa, ring[1] = &ra, ring[2] = &rb, ring[3] = &pb;
        break;
    case 2:
        ring[0] = &pa, ring[1] = &pb, ring[2] = &lb, ring[3] = &la;
        break;
    default:
        ring[0] = &ra, ring[1] = &rb, ring[2] = &lb, ring[3] = &la;
        break;
    }
    for (const Point* p : ring) {
        if (!m_shape.AddPoint(*p))
            return false;
    }
    return AddShape();
}

// The outside arc of the turn p -> q -> r into m_fan: its start, the steps
// between and its end, about q. Returns 0 when the turn needs no arc, 1 with
// the arc in m_fan, -1 on failure; right is set when the arc lies on the
// right of the path (a left turn).
int BufferBuilder::JoinFan(const Point& p, const Point& q, const Point& r, int kind, bool& right)
{
    double v = (p.x - r.x) * (q.y - r.y) - (q.x - r.x) * (p.y - r.y);
    bool reversal = SameXY(p, r);
    if (v == 0 && !reversal)
        return 0; // straight on
    if (!reversal && ((kind == 1 && v < 0) || (kind == 2 && v > 0)))
        return 0;

    double n1x, n1y, n2x, n2y;
    if (!RightNormal(p, q, m_distance, n1x, n1y) || !RightNormal(q, r, m_distance, n2x, n2y))
        return -1;
    Point start, end;
    right = !(reversal || v < 0);
    if (!right) {
        start = Point { q.x - n1x, q.y - n1y, 0 }; // left offsets
        end = Point { q.x - n2x, q.y - n2y, 0 };
    } else {
        start = Point { q.x + n2x, q.y + n2y, 0 }; // right offsets
        end = Point { q.x + n1x, q.y + n1y, 0 };
    }

    m_fan.SetCount(0);
    if (!m_fan.Add(start))
        return -1;
    // Clockwise steps of atan(0.1) keep a full circle at 62 vertices whatever
    // the distance; with q the fan stays under 256 points.
    const double c = std::sqrt(1 / 1.01);
    const double minGap2 = (m_distance * 0.1) * (m_distance * 0.1);
    double x = start.x - q.x, y = start.y - q.y;
    const double ex = end.x - q.x, ey = end.y - q.y;
    while (m_fan.GetCount() + 1 < 256) {
        double nx = c * (x + 0.1 * y), ny = c * (y - 0.1 * x);
        double gx = nx - ex, gy = ny - ey;
        if (gx * gx + gy * gy < minGap2)
            break;
        x = nx;
        y = ny;
        if (!m_fan.Add(Point { q.x + x, q.y + y, 0 }))
            return -1;
    }
    if (!m_fan.Add(end))
        return -1;
    return 1;
}

bool BufferBuilder::AddJoin(const Point& p, const Point& q, const Point& r, int kind)
{
    bool right = false;
    int fan = JoinFan(p, q, r, kind, right);
    if (fan <= 0)
        return fan == 0;
    m_shape.Init(GeometryArea);
    if (!m_shape.AddPoint(Point { q.x, q.y, 0 }))
        return false;
    for (const Point& f : m_fan) {
        if (!m_shape.AddPoint(f))
            return false;
    }
    return AddShape();
}

// The join at q and the full rectangle of q -> r as one shape: the arc lies
// behind the rectangle's first side, so their union is one simple ring and
// the graph has half the shapes to unite.
bool BufferBuilder::AddJoinAndSegment(const Point& p, const Point& q, const Point& r)
{
    bool right = false;
    int fan = JoinFan(p, q, r, 0, right);
    if (fan < 0)
        return false;
    if (fan == 0)
        return AddSegment(q, r, 0);
    double nx, ny;
    if (SameXY(q, r) || !RightNormal(q, r, m_distance, nx, ny))
        return false;
    Point ra { q.x + nx, q.y + ny, 0 }, rb { r.x + nx, r.y + ny, 0 };
    Point la { q.x - nx, q.y - ny, 0 }, lb { r.x - nx, r.y - ny, 0 };
    Point pq { q.x, q.y, 0 };
    const int n = m_fan.GetCount();
    m_shape.Init(GeometryArea);
    bool ok = true;
    if (right) {
        // The arc runs from ra back to q's other right offset.
        ok = m_shape.AddPoint(la) && m_shape.AddPoint(pq);
        for (int i = n - 1; ok && i >= 0; i--)
            ok = m_shape.AddPoint(m_fan[i]);
        ok = ok && m_shape.AddPoint(rb) && m_shape.AddPoint(lb);
    } else {
        // The arc ends at la; after a reversal it starts at ra, and q lies
        // between them on the rectangle's side.
        bool reversal = SameXY(m_fan[0], ra);
        ok = m_shape.AddPoint(ra) && m_shape.AddPoint(rb) && m_shape.AddPoint(lb);
        for (int i = n - 1; ok && i >= (reversal ? 1 : 0); i--)
            ok = m_shape.AddPoint(m_fan[i]);
        if (!reversal)
            ok = ok && m_shape.AddPoint(pq);
    }
    return ok && AddShape();
}

// Whether the turn at q can join the shapes before and after it in one ring:
// the inner offsets must cross within both segments, and the wedge between
// them lie in both rectangles, so that the ring's inner corner is exactly
// where the union of the two would have it.
bool BufferBuilder::CanMitre(const Point& p, const Point& q, const Point& r) const
{
    if (SameXY(p, r))
        return false;
    double ax = q.x - p.x, ay = q.y - p.y, bx = r.x - q.x, by = r.y - q.y;
    double la = std::sqrt(ax * ax + ay * ay), lb = std::sqrt(bx * bx + by * by);
    if (la == 0 || lb == 0)
        return false;
    double cross = (ax * by - ay * bx) / (la * lb), dot = (ax * bx + ay * by) / (la * lb);
    if (cross == 0 || dot <= 0)
        return false;
    double reach = m_distance * std::fabs(cross) + 4 * m_graph.GetTolerance();
    return reach < la && reach < lb;
}

// The shapes of the turns first..last of pts (turn j at pts[j], joining the
// segment before it with pts[j] -> pts[j + 1]; turn 0 is the start cap) as
// one ring in m_shape: the first join's arc, then the right offsets with
// their arcs or inner corners, the last rectangle's end and the left
// offsets back. False when some part cannot be built.
bool BufferBuilder::BuildRun(const Point* pts, int first, int last)
{
    const double d = m_distance;
    m_shape.Init(GeometryArea);
    m_left.SetCount(0);
    const Point& q0 = pts[first];
    const Point& prev0 = first == 0 ? pts[1] : pts[first - 1];
    bool right = false;
    int fan = JoinFan(prev0, q0, pts[first + 1], 0, right);
    if (fan < 0)
        return false;
    double nx, ny;
    if (!RightNormal(q0, pts[first + 1], d, nx, ny))
        return false;
    Point ra { q0.x + nx, q0.y + ny, 0 }, la { q0.x - nx, q0.y - ny, 0 };
    Point pq { q0.x, q0.y, 0 };
    bool ok = true;
    // Closing points of the start, after the left side comes back.
    if (fan == 0) {
        ok = m_shape.AddPoint(ra) && m_left.Add(la);
    } else if (right) {
        ok = m_shape.AddPoint(la) && m_shape.AddPoint(pq);
        for (int i = m_fan.GetCount() - 1; ok && i >= 0; i--)
            ok = m_shape.AddPoint(m_fan[i]);
    } else {
        bool reversal = SameXY(m_fan[0], ra);
        ok = m_shape.AddPoint(ra);
        if (!reversal)
            ok = ok && m_left.Add(pq);
        for (int i = reversal ? 1 : 0; ok && i < m_fan.GetCount(); i++)
            ok = m_left.Add(m_fan[i]);
    }
    for (int j = first + 1; ok && j <= last; j++) {
        const Point& p = pts[j - 1];
        const Point& q = pts[j];
        const Point& r = pts[j + 1];
        double n1x, n1y, n2x, n2y;
        if (!RightNormal(p, q, d, n1x, n1y) || !RightNormal(q, r, d, n2x, n2y))
            return false;
        // The offsets' crossing on the inner side: q + s (n1 + n2) / (1 + cos).
        double k = d * d / (d * d + n1x * n2x + n1y * n2y);
        double mx = (n1x + n2x) * k, my = (n1y + n2y) * k;
        if (JoinFan(p, q, r, 0, right) != 1)
            return false;
        Point inner;
        if (right) {
            inner = Point { q.x - mx, q.y - my, 0 };
            for (int i = m_fan.GetCount() - 1; ok && i >= 0; i--)
                ok = m_shape.AddPoint(m_fan[i]);
            ok = ok && m_left.Add(inner);
        } else {
            inner = Point { q.x + mx, q.y + my, 0 };
            ok = m_shape.AddPoint(inner);
            for (int i = 0; ok && i < m_fan.GetCount(); i++)
                ok = m_left.Add(m_fan[i]);
        }
    }
    const Point& e0 = pts[last];
    const Point& e1 = pts[last + 1];
    if (!ok || !RightNormal(e0, e1, d, nx, ny))
        return false;
    ok = m_shape.AddPoint(Point { e1.x + nx, e1.y + ny, 0 }) && m_shape.AddPoint(Point { e1.x - nx, e1.y - ny, 0 });
    for (int i = m_left.GetCount() - 1; ok && i >= 0; i--)
        ok = m_shape.AddPoint(m_left[i]);
    return ok;
}

// The turns first..last of pts as one ring where it is clear of itself;
// otherwise split at the sharpest turn between, down to single joins.
bool BufferBuilder::AddRun(const Point* pts, int first, int last)
{
    if (last == first)
        return AddJoinAndSegment(first == 0 ? pts[1] : pts[first - 1], pts[first], pts[first + 1]);
    if (BuildRun(pts, first, last)) {
        const GeometryPart& ring = m_shape.parts[0];
        if (RingIsClear(ring.GetData(), ring.GetCount(), 2 * m_graph.GetTolerance(), m_boxes)) {
            m_shapeWeight = last - first + 1;
            m_shapeClear = true;
            bool ok = AddShape();
            m_shapeClear = false;
            m_shapeWeight = 1;
            return ok;
        }
    }
    // A sharp turn leaves a wide inner corner to the union.
    int split = first + 1;
    double sharpest = -1;
    for (int t = first + 1; t <= last; t++) {
        const Point& p = pts[t - 1];
        const Point& q = pts[t];
        const Point& r = pts[t + 1];
        double ax = q.x - p.x, ay = q.y - p.y, bx = r.x - q.x, by = r.y - q.y;
        double sine = std::fabs(ax * by - ay * bx) / std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
        if (sine > sharpest) {
            sharpest = sine;
            split = t;
        }
    }
    return AddRun(pts, first, split - 1) && AddRun(pts, split, last);
}

// A line part without repeated points, turn by turn: runs of turns that
// mitre cleanly go in as one ring each, the other turns join by join.
bool BufferBuilder::AddLinePart(const Point* pts, int n)
{
    if (n == 1)
        return AddDisk(pts[0]);
    int j = 0;
    while (j <= n - 2) {
        int last = j;
        // Distances near the tolerance leave the snapping to decide.
        if (m_distance > 100 * m_graph.GetTolerance()) {
            while (last + 1 <= n - 2 && last - j + 1 < MaxRunSegments && CanMitre(pts[last], pts[last + 1], pts[last + 2]))
                last++;
        }
        if (!AddRun(pts, j, last))
            return false;
        j = last + 1;
    }
    return AddJoin(pts[n - 2], pts[n - 1], pts[n - 2], 0);
}

bool BufferBuilder::AddDisk(const Point& p)
{
    Point west { p.x - 1, p.y, 0 }, east { p.x + 1, p.y, 0 };
    return AddJoin(west, p, west, 0) && AddJoin(east, p, east, 0);
}

bool BufferBuilder::AddShape()
{
    if (m_shape.parts.GetCount() != 1)
        return false;
    GeometryPart& ring = m_shape.parts[0];
    if (ring.GetCount() < 3)
        return true;
    // An empty graph holds nothing the stamps must know of.
    if (m_cellsReady && m_graph.GetVertexCount() == 0) {
        if (m_stamp == INT32_MAX) {
            std::fill(m_cells.begin(), m_cells.end(), int32_t(0));
            m_stamp = 0;
        }
        m_stamp++;
        m_cellsLive = true;
    }
    const bool skipSearch = m_cellsLive && m_shapeClear;
    int v = m_graph.NewVertex(m_shapeId, ring[0], true);
    if (v < 0)
        return false;
    m_graph.SetCurrentVertex(v);
    for (int i = 1; i < ring.GetCount(); i++) {
        const int mode = skipSearch && !SegmentMeetsCells(ring[i - 1], ring[i]) ? 3 : 1;
        if (!m_graph.AddVertex(m_shapeId, ring[i], mode))
            return false;
    }
    Point first = ring[0];
    if (!m_graph.AddVertex(m_shapeId, first, 1))
        return false;
    if (m_cellsLive)
        StampCells(ring);
    OverlaySource* source = m_graph.AddSourceArea(m_shapeId, m_shape, false);
    if (!source)
        return false;
    source->value = 1;
    // Shapes pile up on every point: checking each against its faces would
    // cost more than the union. What the compactions and the pieces hold is
    // checked instead.
    source->unchecked = true;
    // Uniting as we go keeps long lines and large rings from piling up
    // thousands of overlapping shapes in one graph.
    m_shapeCounter += m_shapeWeight;
    if (m_shapeCounter >= CompactSegments) {
        m_shapeCounter = 0;
        return CompactOrSetAside();
    }
    return true;
}

bool BufferBuilder::SetUpCells(const Point* pts, int n)
{
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < n; i++) {
        minX = std::min(minX, pts[i].x), maxX = std::max(maxX, pts[i].x);
        minY = std::min(minY, pts[i].y), maxY = std::max(maxY, pts[i].y);
    }
    // Beyond the search window of the graph's noding, with room for snaps.
    m_cellMargin = 4 * m_graph.GetTolerance();
    const double reach = m_distance * 1.5 + 2 * m_cellMargin;
    minX -= reach, minY -= reach, maxX += reach, maxY += reach;
    // About a dozen cells a vertex of the line, within a few million cells.
    double cell = 0, cols = 0, rows = 0;
    if (!GridCells(maxX - minX, maxY - minY, std::min(12.0 * n, double(1 << 22)), 8 * m_cellMargin, cell, cols, rows))
        return false;
    const int count = int(cols * rows);
    if (count != m_cells.GetCount()) {
        if (!m_cells.SetCount(count))
            return false;
        std::fill(m_cells.begin(), m_cells.end(), int32_t(0));
        m_stamp = 0;
    }
    m_cellsX = int(cols), m_cellsY = int(rows);
    m_cellX0 = minX, m_cellY0 = minY, m_cellInverse = 1 / cell;
    // Stamps of an earlier line mean nothing now.
    if (m_stamp == INT32_MAX) {
        std::fill(m_cells.begin(), m_cells.end(), int32_t(0));
        m_stamp = 0;
    }
    m_stamp++;
    return true;
}

// Whether the segment's box, widened by the margin, meets a cell that a
// shape in the graph reached (or lies outside the cells).
bool BufferBuilder::SegmentMeetsCells(const Point& a, const Point& b) const
{
    const double m = m_cellMargin;
    const double fx0 = (std::min(a.x, b.x) - m - m_cellX0) * m_cellInverse, fx1 = (std::max(a.x, b.x) + m - m_cellX0) * m_cellInverse;
    const double fy0 = (std::min(a.y, b.y) - m - m_cellY0) * m_cellInverse, fy1 = (std::max(a.y, b.y) + m - m_cellY0) * m_cellInverse;
    if (!(fx0 >= 0 && fy0 >= 0 && fx1 < m_cellsX && fy1 < m_cellsY))
        return true;
    for (int y = int(fy0); y <= int(fy1); y++) {
        const int32_t* row = m_cells.GetData() + size_t(y) * size_t(m_cellsX);
        for (int x = int(fx0); x <= int(fx1); x++) {
            if (row[x] == m_stamp)
                return true;
        }
    }
    return false;
}

void BufferBuilder::StampCells(const GeometryPart& ring)
{
    const double m = m_cellMargin;
    const int n = ring.GetCount();
    for (int i = 0; i < n; i++) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1 < n ? i + 1 : 0];
        int x0 = int(std::max(0.0, (std::min(a.x, b.x) - m - m_cellX0) * m_cellInverse));
        int y0 = int(std::max(0.0, (std::min(a.y, b.y) - m - m_cellY0) * m_cellInverse));
        int x1 = int(std::min(double(m_cellsX - 1), (std::max(a.x, b.x) + m - m_cellX0) * m_cellInverse));
        int y1 = int(std::min(double(m_cellsY - 1), (std::max(a.y, b.y) + m - m_cellY0) * m_cellInverse));
        for (int y = y0; y <= y1; y++) {
            int32_t* row = m_cells.GetData() + size_t(y) * size_t(m_cellsX);
            for (int x = x0; x <= x1; x++)
                row[x] = m_stamp;
        }
    }
}

bool BufferBuilder::AddPathPoint(const Point& p, int kind)
{
    int c = kind == 0 ? 0 : kind - 1;
    switch (m_state) {
    case 0:
        m_beforeLast = m_first = p;
        m_state = 1;
        return true;
    case 1:
        if (SameXY(p, m_first))
            return true;
        if (kind == 0) {
            if (!AddJoinAndSegment(p, m_first, p))
                return false;
        } else if (!AddSegment(m_first, p, c)) {
            return false;
        }
        m_last = m_second = p;
        m_state = 2;
        return true;
    default:
        if (SameXY(p, m_last))
            return true;
        if (c == 0) {
            if (!AddJoinAndSegment(m_beforeLast, m_last, p))
                return false;
        } else if (!AddJoin(m_beforeLast, m_last, p, c) || !AddSegment(m_last, p, c)) {
            return false;
        }
        m_beforeLast = m_last;
        m_last = p;
        return true;
    }
}

bool BufferBuilder::ClosePath(int kind)
{
    if (m_state == 0)
        return false;
    if (m_state == 1) {
        m_state = 0;
        return AddDisk(m_first);
    }
    int c = kind - 1;
    m_state = 0;
    bool ok = (c == 0 ? AddJoinAndSegment(m_beforeLast, m_last, m_first)
                      : AddJoin(m_beforeLast, m_last, m_first, c) && AddSegment(m_last, m_first, c))
        && AddJoin(m_last, m_first, m_second, c);
    m_shapeCounter = 0;
    return ok;
}

bool BufferBuilder::AddShapes(const Geometry& g, double x, bool band, bool firstPart)
{
    m_shapeId = 1;
    m_distance = std::fabs(x);
    m_state = 0;
    if (g.GetPointCount() < g.type || (x < 0 && (g.type == GeometryPoint || g.type == GeometryLine)))
        return false;
    if (!std::isfinite(x))
        return false;
    int parts = g.parts.GetCount();
    if (firstPart && parts > 1)
        parts = 1;
    switch (g.type) {
    case GeometryPoint:
        for (int k = 0; k < parts; k++) {
            const GeometryPart& part = g.parts[k];
            for (int i = 0; i < part.GetCount(); i++) {
                if (!AddDisk(part[i]))
                    return false;
                if (firstPart)
                    return true;
            }
        }
        return true;
    case GeometryLine:
        for (int k = 0; k < parts; k++) {
            const GeometryPart& part = g.parts[k];
            m_line.SetCount(0);
            for (const Point& p : part) {
                if (m_line.GetCount() > 0 && SameXY(p, m_line[m_line.GetCount() - 1]))
                    continue;
                if (!m_line.Add(Point { p.x, p.y, 0 }))
                    return false;
            }
            m_cellsReady = m_line.GetCount() > 1 && SetUpCells(m_line.GetData(), m_line.GetCount());
            m_cellsLive = false;
            bool added = m_line.GetCount() == 0 || AddLinePart(m_line.GetData(), m_line.GetCount());
            m_cellsReady = m_cellsLive = false;
            if (!added)
                return false;
            m_shapeCounter = 0;
        }
        return true;
    case GeometryArea: {
        for (int k = 0; k < parts; k++) {
            const GeometryPart& ring = g.parts[k];
            int n = ring.GetCount();
            // A ring that repeats its first point at the end is walked
            // without it, so that the closing corner still gets its join.
            while (n > 1 && SameXY(ring[n - 1], ring[0]))
                n--;
            for (int i = 0; i < n; i++) {
                if (!AddPathPoint(ring[i], x < 0 ? 0 : 3))
                    return false;
            }
            ClosePath(x < 0 ? 1 : 3);
        }
        if (x > 0 && !band) {
            OverlaySource* source = m_graph.AddSourceArea(1, g, firstPart);
            if (!source)
                return false;
            source->value = 1;
            // Its outline lies inside the shapes along it, which may be set
            // aside before the faces inside it are built.
            source->unchecked = true;
        }
        return true;
    }
    default:
        return true;
    }
}

bool BufferBuilder::CollectFaces(Geometry& out)
{
    out.Init(GeometryArea);
    for (int k = 1; k < m_graph.GetAreaNum(); k++) {
        int32_t id;
        if (m_graph.GetFace(k).points.GetCount() == 0)
            continue;
        if (!m_graph.GetArea(k, id, out, true))
            return false;
    }
    return true;
}

bool BufferBuilder::SetPieceAside()
{
    Geometry* piece = m_pieces.AddEmpty();
    if (!piece)
        return false;
    if (!m_graph.Build(OverlayDissolve) || !CollectFaces(*piece))
        return false;
    m_graph.Clear();
    return true;
}

// The compaction's steps one by one. When the outline would be set aside
// anyway, the dissolved edges are linked into the union's faces at once
// (as Build does after dissolving) instead of being turned back into chains
// and built again.
bool BufferBuilder::CompactOrSetAside()
{
    if (!m_graph.BuildEdges())
        return false;
    m_graph.ClearVertices();
    if (!m_graph.MeasureEdges() || !m_graph.LinkEdges() || !m_graph.BuildFaces() || !m_graph.ComputeFaceCentroids()
        || !m_graph.AssignFaceSources(OverlayDissolveKeep) || !m_graph.CoveredAreasHold())
        return false;
    const double before = m_graph.KeptArea();
    m_graph.DissolveEqualFaces();
    int outline = 0;
    for (int k = 0; k < m_graph.GetPolylineNum(); k++) {
        const OverlayEdge& e = m_graph.GetEdge(k);
        if (e.pointCount > 0)
            outline += e.points.GetCount();
    }
    if (outline <= PieceVertices)
        return m_graph.RestartChains(m_shapeId);
    Geometry* piece = m_pieces.AddEmpty();
    if (!piece)
        return false;
    if (!m_graph.RebuildDissolvedFaces(OverlayDissolve, true) || !m_graph.KeptAreaHolds(before) || !CollectFaces(*piece))
        return false;
    m_graph.Clear();
    return true;
}

// Unites the pieces set aside, the last working graph and (when it belongs
// to the union) the area itself in one graph.
bool BufferBuilder::UnitePieces(const Geometry& source, double distance, bool band, bool firstPart)
{
    if (m_graph.GetVertexCount() > 0 && !SetPieceAside())
        return false;
    m_graph.Clear();
    if (!MarkClearPieceSegments(m_pieces, 4 * m_graph.GetTolerance(), m_clear, m_pieceFirst))
        return false;
    for (int i = 0; i < m_pieces.GetCount(); i++) {
        Geometry& piece = m_pieces[i];
        if (piece.parts.GetCount() == 0)
            continue;
        if (!m_graph.AddBuiltArea(1, piece, m_clear.GetData() + m_pieceFirst[i]))
            return false;
        m_graph.GetSource(m_graph.GetSourceCount() - 1).value = 1;
    }
    m_pieces.Clear();
    if (source.type == GeometryArea && distance > 0 && !band) {
        Geometry area(source);
        if (firstPart && area.parts.GetCount() > 1)
            area.parts.SetCount(1);
        if (!m_graph.AddArea(1, area))
            return false;
        m_graph.GetSource(m_graph.GetSourceCount() - 1).value = 1;
    }
    return m_graph.GetVertexCount() > 0 && m_graph.Build(OverlayDissolve);
}

bool BufferBuilder::UniteAdded()
{
    Geometry none;
    const bool built = m_pieces.GetCount() > 0 ? UnitePieces(none, 0, false, false)
                                               : m_graph.GetVertexCount() > 0 && m_graph.Build(OverlayDissolve);
    m_pieces.Clear();
    return built;
}

bool BufferBuilder::Build(const Geometry& source, Geometry& result, double distance, bool band, bool firstPart)
{
    m_graph.Clear();
    m_pieces.Clear();
    bool added = AddShapes(source, distance, band, firstPart);
    bool built;
    if (!added)
        built = false;
    else if (m_pieces.GetCount() > 0)
        built = UnitePieces(source, distance, band, firstPart);
    else
        built = m_graph.GetVertexCount() > 0 && m_graph.Build(OverlayDissolve);
    m_pieces.Clear();
    if (!built)
        return false;

    if (distance >= 0 && !band)
        return CollectFaces(result);

    Geometry united;
    if (!CollectFaces(united))
        return false;
    m_graph.Clear();
    // The overlay snaps the points it is given in place: work on a copy so
    // that the caller's geometry is never moved.
    Geometry area(source);
    if (firstPart && area.parts.GetCount() > 1)
        area.parts.SetCount(1);
    bool ok;
    if (distance >= 0) {
        ok = m_graph.AddArea(1, united) && m_graph.AddArea(OverlaySecondOperand | 1, area)
            && m_graph.Build(OverlayDifference);
    } else {
        ok = m_graph.AddArea(1, area) && m_graph.AddArea(OverlaySecondOperand | 1, united)
            && m_graph.Build(band ? OverlayIntersection : OverlayDifference);
    }
    return ok && CollectFaces(result);
}
