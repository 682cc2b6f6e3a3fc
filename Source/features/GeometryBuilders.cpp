#include "features/Geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kEllipseSteps = 64;

inline bool SameXY(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y;
}

// Drops each point equal in x and y to the last one kept (std::unique's
// rule) in one pass and answers how many stay. The last kept x and y live
// in locals: compared through memory, every step waits on a reload of the
// point just written.
int DropRepeats(Point* points, int count)
{
    if (count < 2)
        return count;
    int kept = 0;
    double x = points[0].x, y = points[0].y;
    int i = 1;
    // Until the first repeat nothing moves.
    while (i < count && !(points[i].x == x && points[i].y == y)) {
        x = points[i].x;
        y = points[i].y;
        kept = i++;
    }
    for (; i < count; ++i) {
        const double px = points[i].x, py = points[i].y;
        if (px == x && py == y)
            continue;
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
