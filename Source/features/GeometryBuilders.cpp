#include "features/Geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kEllipseSteps = 64;

inline bool SameXY(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// Drops each point equal in x and y to the last one kept (std::unique's
// rule) in one pass and answers how many stay. Equality holds through a
// run of equal doubles and NaN equals nothing, so a point repeats the last
// kept one exactly when it repeats the point before it as given: each point
// is judged against its neighbour, with no wait on the point last written.
// Writes go only where the kept ones end, never past the point being read.
int DropRepeats(Point* points, int count)
{
    if (count < 2)
        return count;
    int kept = 0;
    int i = 1;
#if defined(__SSE2__)
    // Four points a time: a block with no repeat, before the first one,
    // moves nothing; a block wholly of repeats writes nothing; any other
    // writes each point where the next kept one goes and keeps it only
    // when it differs.
    __m128d before = _mm_loadu_pd(&points[0].x);
    for (; i + 4 <= count; i += 4) {
        const __m128d a = _mm_loadu_pd(&points[i].x), b = _mm_loadu_pd(&points[i + 1].x);
        const __m128d c = _mm_loadu_pd(&points[i + 2].x), d = _mm_loadu_pd(&points[i + 3].x);
        // All four equal to the point before them: a run goes on, and that
        // point still stands for it.
        const __m128d ea = _mm_cmpeq_pd(a, before);
        const __m128d run = _mm_and_pd(_mm_and_pd(ea, _mm_cmpeq_pd(b, before)),
            _mm_and_pd(_mm_cmpeq_pd(c, before), _mm_cmpeq_pd(d, before)));
        if (_mm_movemask_pd(run) == 3)
            continue;
        const __m128d eb = _mm_cmpeq_pd(b, a), ec = _mm_cmpeq_pd(c, b), ed = _mm_cmpeq_pd(d, c);
        before = d;
        const int same[4] = { _mm_movemask_pd(ea) == 3, _mm_movemask_pd(eb) == 3, _mm_movemask_pd(ec) == 3,
            _mm_movemask_pd(ed) == 3 };
        // Until the first repeat the last kept point is the one before.
        if (kept == i - 1 && !(same[0] | same[1] | same[2] | same[3])) {
            kept = i + 3;
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            points[kept + 1] = points[i + k];
            kept += 1 - same[k];
        }
    }
#endif
    double x = points[i - 1].x, y = points[i - 1].y;
    for (; i < count; ++i) {
        const double px = points[i].x, py = points[i].y;
        if (!(px == x && py == y))
            points[++kept] = points[i];
        x = px;
        y = py;
    }
    return kept + 1;
}

// Reverses a ring but keeps its first point first.
void ReverseRing(GeometryPart& ring)
{
    int n = ring.GetCount();
    for (int i = 1, j = n - 1; i < j; ++i, --j)
        std::swap(ring[i], ring[j]);
}

// Starts this geometry over as an area with one empty ring.
GeometryPart* StartArea(Geometry& g)
{
    g.Init(GeometryArea);
    GeometryPart* ring = g.parts.AddEmpty();
    if (ring)
        ring->SetCount(0);
    return ring;
}

// Validate's work; with keepRepeats a part keeps every point it has and a
// ring only loses the one point that closes it, while a part too short
// to draw still goes.
int BuilderValidate(Geometry& g, bool keepRepeats)
{
    const int type = g.type;
    Array<GeometryPart>& parts = g.parts;
    int changes = 0;
    for (int k = 0; k < parts.GetCount();) {
        GeometryPart& part = parts[k];
        // The points that differ from the one before them.
        int distinct = part.GetCount() > 0 ? 1 : 0;
        if (keepRepeats) {
            for (int i = 1; i < part.GetCount(); ++i)
                distinct += SameXY(part[i], part[i - 1]) ? 0 : 1;
        } else {
            const int count = part.GetCount();
            distinct = DropRepeats(part.begin(), count);
            changes += count - distinct;
            part.SetCount(distinct);
        }
        int n = part.GetCount();
        if (type == GeometryArea && n >= 2 && SameXY(part[n - 1], part[0])) {
            part.SetCount(n - 1);
            ++changes;
            --n;
            --distinct;
        }
        if ((type == GeometryLine && distinct < 2) || (type == GeometryArea && distinct < 3)) {
            parts.Remove(k, 1);
            ++changes;
            continue;
        }
        ++k;
    }

    if (parts.GetCount() == 0) {
        if (type != GeometryNone) {
            g.Init(GeometryNone);
            ++changes;
        }
        return changes;
    }

    if (type == GeometryArea) {
        for (int k = 0; k < parts.GetCount(); ++k) {
            GeometryPart& ring = parts[k];
            double area = ring.GetSignedArea(false);
            int containing = 0;
            for (int o = 0; o < parts.GetCount(); ++o) {
                if (o != k && parts[o].ContainsPoint(ring[0]))
                    ++containing;
            }
            bool hole = (containing & 1) != 0;
            if ((!hole && area <= 0.0) || (hole && area > 0.0)) {
                ReverseRing(ring);
                ++changes;
            }
        }
    }
    return changes;
}

} // namespace

int Geometry::Validate()
{
    return BuilderValidate(*this, false);
}

int Geometry::ValidateKeepingVertices()
{
    return BuilderValidate(*this, true);
}

bool Geometry::Generalize(double tolerance)
{
    if (tolerance * tolerance == 0.0)
        return false;
    if (type == GeometryPoint) {
        for (GeometryPart& part : parts) {
            for (int i = 1; i < part.GetCount();) {
                if (Distance(part[i], part[i - 1], false) < tolerance)
                    part.Remove(i, 1);
                else
                    ++i;
            }
        }
        return true;
    }

    int minPoints = type == GeometryArea ? 3 : 2;
    for (GeometryPart& part : parts) {
        if (part.GetCount() <= 2)
            continue;
        bool removed = true;
        while (removed) {
            removed = false;
            for (int j = 1; j + 1 < part.GetCount(); ++j) {
                if (part.GetCount() <= minPoints)
                    break;
                const Point& a = part[j - 1];
                const Point& b = part[j + 1];
                if (SameXY(a, b))
                    continue;
                const Point& p = part[j];
                double dx = b.x - a.x, dy = b.y - a.y;
                double off = std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) /
                             std::sqrt(dx * dx + dy * dy);
                if (off < tolerance) {
                    part.Remove(j, 1);
                    removed = true;
                }
            }
        }
    }
    return true;
}

bool Geometry::Reverse()
{
    if (type != GeometryLine)
        return false;
    for (GeometryPart& part : parts)
        part.Reverse();
    return true;
}

bool Geometry::MakeRectangle(double x, double y, double width, double height, double shift)
{
    GeometryPart* ring = StartArea(*this);
    if (!ring)
        return false;
    return ring->Add(Point{x, y, 0.0}) && ring->Add(Point{x + shift, y + height, 0.0}) &&
           ring->Add(Point{x + width + shift, y + height, 0.0}) &&
           ring->Add(Point{x + width, y, 0.0});
}

bool Geometry::MakeEllipse(double cx, double cy, double rx, double ry, double startAngle,
                           double sweepAngle)
{
    GeometryPart* ring = StartArea(*this);
    if (!ring)
        return false;
    bool full = sweepAngle == 360.0;
    if (!full && !ring->Add(Point{cx, cy, 0.0}))
        return false;
    int first = ring->GetCount();
    for (int k = 0; k <= kEllipseSteps; ++k) {
        Point p;
        if (full && k == kEllipseSteps) {
            // Exactly the first point again, so Validate drops it.
            p = (*ring)[first];
        } else {
            // Clockwise from north.
            double q = (startAngle + k * sweepAngle / kEllipseSteps) * kRadiansPerDegree;
            p = Point{cx + rx * std::sin(q), cy + ry * std::cos(q), 0.0};
        }
        if (!ring->Add(p))
            return false;
    }
    return true;
}
