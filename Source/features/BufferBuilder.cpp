#include "features/BufferBuilder.h"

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
    int v = m_graph.NewVertex(m_shapeId, ring[0], true);
    if (v < 0)
        return false;
    m_graph.SetCurrentVertex(v);
    for (int i = 1; i < ring.GetCount(); i++) {
        if (!m_graph.AddVertex(m_shapeId, ring[i], 1))
            return false;
    }
    Point first = ring[0];
    if (!m_graph.AddVertex(m_shapeId, first, 1))
        return false;
    OverlaySource* source = m_graph.AddSourceArea(m_shapeId, m_shape, false);
    if (!source)
        return false;
    source->value = 1;
    // Uniting as we go keeps long lines and large rings from piling up
    // thousands of overlapping shapes in one graph.
    if (m_shapeCounter == 127) {
        m_shapeCounter = 0;
        return CompactOrSetAside();
    }
    m_shapeCounter++;
    return true;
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
            for (int i = 0; i < part.GetCount(); i++) {
                if (!AddPathPoint(part[i], 0))
                    return false;
            }
            if (m_state == 1) {
                if (!AddDisk(m_first))
                    return false;
            } else if (m_state == 2) {
                if (!AddJoin(m_beforeLast, m_last, m_beforeLast, 0))
                    return false;
            }
            m_state = 0;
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
        || !m_graph.AssignFaceSources(OverlayDissolveKeep))
        return false;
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
    if (!m_graph.LinkEdges() || !m_graph.BuildFaces() || !m_graph.ComputeFaceCentroids()
        || !m_graph.AssignFaceSources(OverlayDissolve) || !CollectFaces(*piece))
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
    for (Geometry& piece : m_pieces) {
        if (piece.parts.GetCount() == 0)
            continue;
        if (!m_graph.AddArea(1, piece))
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
