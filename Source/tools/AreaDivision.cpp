#include "tools/AreaDivision.h"

#include "features/OverlayGraph.h"
#include "foundation/CallTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kMaxParts = 100;

const char* SkipBlanks(const char* s)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    return s;
}

// Reads an optional sign, digits, decimals and an exponent; a text that
// starts no number reads as 0 and consumes nothing.
double ReadReal(const char*& s)
{
    s = SkipBlanks(s);
    const char* start = s;
    const char* q = s;
    if (*q == '+' || *q == '-')
        ++q;
    bool digits = false;
    while (*q >= '0' && *q <= '9') {
        ++q;
        digits = true;
    }
    if (*q == '.') {
        ++q;
        while (*q >= '0' && *q <= '9') {
            ++q;
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            q = e;
        }
    }
    s = q;
    return std::strtod(std::string(start, q).c_str(), nullptr);
}

// Values one after another up to the end or the first value not above 0.
bool ReadValues(const char* text, Array<double>& values, double& sum)
{
    sum = 0;
    const char* s = text;
    while (*SkipBlanks(s) != 0) {
        double v = ReadReal(s);
        if (!(v > 0))
            break;
        if (!values.Add(v))
            return false;
        sum += v;
        if (values.GetCount() > kMaxParts)
            break;
    }
    return true;
}

// The strip sweep: u(p) is the distance of p from the start line, counted
// into the area. A(t), the area of the parcel where u <= t, grows steadily
// with t, so every cut is the t at which it reaches the part's cumulative
// target; holes and notches are simply area that A does not gain.
struct SweepFrame {
    Point origin; // the start vertex
    double nx = 0, ny = 0; // unit normal of the cutting line, into the area
    double dx = 0, dy = 0; // unit direction of the cutting line

    double U(const Point& p) const { return (p.x - origin.x) * nx + (p.y - origin.y) * ny; }
};

// Rings without the closing repeat of their first point.
int OpenCount(const GeometryPart& ring)
{
    int n = ring.GetCount();
    if (n > 1 && ring[0].x == ring[n - 1].x && ring[0].y == ring[n - 1].y)
        --n;
    return n;
}

// The area of the ring's region where u <= t: the ring clipped by the half
// plane, its shoelace taken on the way (relative to the origin, so large
// map coordinates keep their digits).
double ClippedRingArea(const GeometryPart& ring, const SweepFrame& f, double t)
{
    const int n = OpenCount(ring);
    if (n < 3)
        return 0;
    double sum = 0, fx = 0, fy = 0, px = 0, py = 0;
    bool started = false;
    auto emit = [&](double x, double y) {
        if (!started) {
            fx = x;
            fy = y;
            started = true;
        } else {
            sum += px * y - x * py;
        }
        px = x;
        py = y;
    };
    for (int i = 0; i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[i + 1 < n ? i + 1 : 0];
        const double ua = f.U(a) - t, ub = f.U(b) - t;
        const double ax = a.x - f.origin.x, ay = a.y - f.origin.y;
        if (ua <= 0)
            emit(ax, ay);
        if ((ua <= 0) != (ub <= 0)) {
            const double k = ua / (ua - ub);
            emit(ax + (b.x - a.x) * k, ay + (b.y - a.y) * k);
        }
    }
    if (started)
        sum += px * fy - fx * py;
    return std::fabs(0.5 * sum);
}

// Even-odd: a point inside an odd number of rings lies in the area.
bool InsideRing(const GeometryPart& ring, double x, double y)
{
    const int n = OpenCount(ring);
    bool inside = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// +1 for a ring that bounds area from outside, -1 for a hole.
std::vector<int> RingSigns(const Geometry& area)
{
    const int m = area.parts.GetCount();
    std::vector<int> signs(size_t(m), 1);
    for (int i = 0; i < m; ++i) {
        const GeometryPart& r = area.parts[i];
        if (OpenCount(r) < 2)
            continue;
        // The middle of the first edge: never a vertex another ring shares.
        const double x = 0.5 * (r[0].x + r[1].x), y = 0.5 * (r[0].y + r[1].y);
        int depth = 0;
        for (int j = 0; j < m; ++j)
            depth += j != i && InsideRing(area.parts[j], x, y);
        signs[size_t(i)] = depth % 2 == 0 ? 1 : -1;
    }
    return signs;
}

double SweptArea(const Geometry& area, const std::vector<int>& signs, const SweepFrame& f, double t)
{
    double sum = 0;
    for (int i = 0; i < area.parts.GetCount(); ++i)
        sum += signs[size_t(i)] * ClippedRingArea(area.parts[i], f, t);
    return sum;
}

// The part of the area between the two cuts, by the overlay.
bool CutStrip(const Geometry& area, const SweepFrame& f, double from, double to, double reach, Geometry& out)
{
    Geometry strip;
    strip.Init(GeometryArea);
    const double us[4] = {from, from, to, to};
    const double vs[4] = {-reach, reach, reach, -reach};
    for (int k = 0; k < 4; ++k) {
        Point p{f.origin.x + f.nx * us[k] + f.dx * vs[k], f.origin.y + f.ny * us[k] + f.dy * vs[k], 0.0};
        if (!strip.AddPoint(p))
            return false;
    }
    // A fine tolerance: a cut that passes near a corner must not be moved
    // onto it, or the part would lose the sliver between them.
    OverlayGraph graph(1e-7);
    Geometry copy(area);
    if (!graph.AddArea(1, copy) || !graph.AddArea(OverlaySecondOperand | 1, strip)
        || !graph.Build(OverlayIntersection))
        return false;
    out.Init(GeometryArea);
    for (int face = 1; face < graph.GetAreaNum(); ++face) {
        int32_t id = 0;
        if (graph.GetFace(face).points.GetCount() == 0)
            continue;
        if (!graph.GetArea(face, id, out, true))
            return false;
    }
    // Rings closed as the layers store them.
    for (GeometryPart& ring : out.parts) {
        const int n = ring.GetCount();
        const Point first = n > 0 ? ring[0] : Point {};
        if (n > 0 && (first.x != ring[n - 1].x || first.y != ring[n - 1].y) && !ring.Add(first))
            return false;
    }
    return out.parts.GetCount() > 0;
}

} // namespace

double DivisionRingArea(const GeometryPart& ring)
{
    const int n = ring.GetCount();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const Point& a = ring[i == 0 ? n - 1 : i - 1];
        const Point& b = ring[i];
        sum += (b.x - a.x) * (b.y + a.y);
    }
    return 0.5 * sum;
}

double DivisionAreaOf(const Geometry& g)
{
    const std::vector<int> signs = RingSigns(g);
    double sum = 0;
    for (int i = 0; i < g.parts.GetCount(); ++i)
        sum += signs[size_t(i)] * std::fabs(DivisionRingArea(g.parts[i]));
    return sum;
}

DivisionTargetResult BuildDivisionTargets(int method, const char* text, double factor, double total,
    Array<double>& targets)
{
    targets.Clear();
    if (!text || method < DivideGivenNumber || method > DivideByRatios || !std::isfinite(total) || total <= 0)
        return DivisionNoArea;
    if (!(factor > 0) || !std::isfinite(factor))
        factor = 1;
    long long count = 0;
    switch (method) {
    case DivideGivenNumber: {
        const char* s = SkipBlanks(text);
        bool negative = *s == '-';
        if (*s == '+' || *s == '-')
            ++s;
        long long v = 0;
        while (*s >= '0' && *s <= '9' && v < 1000000000LL)
            v = v * 10 + (*s++ - '0');
        count = negative ? -v : v;
        if (count < 2)
            count = 2;
        if (count > kMaxParts)
            return DivisionTooMany;
        for (long long i = 0; i < count; ++i)
            targets.Add(total / static_cast<double>(count));
        return DivisionTargetsOk;
    }
    case DivideSameSize: {
        const char* s = text;
        double u = ReadReal(s) * factor;
        if (!(u > 0))
            u = 1;
        const double parts = std::ceil(total / u);
        if (!std::isfinite(parts) || parts > kMaxParts)
            return DivisionTooMany;
        if (parts < 2)
            return DivisionNoArea;
        for (int i = 0; i < static_cast<int>(parts); ++i)
            targets.Add(u);
        return DivisionTargetsOk;
    }
    default: {
        Array<double> values;
        double sum = 0;
        if (!ReadValues(text, values, sum) || sum == 0 || !std::isfinite(sum))
            return DivisionNoArea;
        if (values.GetCount() < 2)
            return DivisionNoArea;
        if (values.GetCount() > kMaxParts)
            return DivisionTooMany;
        for (double v : values)
            targets.Add(method == DivideGivenAreas ? v * factor : total * v / sum);
        // Given areas beyond the parcel cannot all be cut from it; short of
        // it, what is left becomes one more part.
        if (method == DivideGivenAreas && sum * factor > total * (1 + 1e-9)) {
            targets.Clear();
            return DivisionMoreThanTheArea;
        }
        for (double t : targets)
            if (!std::isfinite(t)) {
                targets.Clear();
                return DivisionNoArea;
            }
        return DivisionTargetsOk;
    }
    }
}

int DivisionStartVertex(const GeometryPart& ring, const Point& p1, const Point& p2)
{
    const int n = ring.GetCount();
    if (n == 0)
        return -1;
    const double dx = p2.x - p1.x, dy = p2.y - p1.y;
    // The side value of each vertex; the farthest of each side, and of a
    // side without vertices the nearest of the other.
    int left = 0, right = 0;
    double most = 0, least = 0;
    for (int i = 0; i < n; ++i) {
        const double s = (ring[i].y - p1.y) * dx - (ring[i].x - p1.x) * dy;
        if (i == 0 || s > most) {
            most = s;
            left = i;
        }
        if (i == 0 || s < least) {
            least = s;
            right = i;
        }
    }
    return std::fabs(least) > std::fabs(most) ? left : right;
}

bool DivideArea(const Geometry& area, const Point& p1, const Point& p2, const Array<double>& targets,
    Array<Geometry>& parts, DivisionOutcome& outcome)
{
    CallTrace trace("DivideArea");
    outcome = DivisionOutcome {};
    if (area.parts.GetCount() == 0 || OpenCount(area.parts[0]) < 3 || targets.GetCount() == 0)
        return false;
    if ((p1.x == p2.x && p1.y == p2.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x)
        || !std::isfinite(p2.y))
        return false;
    for (const GeometryPart& ring : area.parts)
        for (const Point& p : ring)
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                return false;
    if (!OverlayGraph::IsValidArea(area)) {
        outcome.invalid = true;
        return false;
    }
    const GeometryPart& outer = area.parts[0];
    const int start = DivisionStartVertex(outer, p1, p2);
    const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
    SweepFrame f;
    f.origin = outer[start];
    f.dx = (p2.x - p1.x) / len;
    f.dy = (p2.y - p1.y) / len;
    f.nx = -f.dy;
    f.ny = f.dx;
    // The normal points from the start vertex into the area.
    double reachU = 0, lowU = 0;
    for (const GeometryPart& ring : area.parts)
        for (const Point& p : ring) {
            reachU = std::max(reachU, f.U(p));
            lowU = std::min(lowU, f.U(p));
        }
    if (-lowU > reachU) {
        f.nx = -f.nx;
        f.ny = -f.ny;
        std::swap(reachU, lowU);
        reachU = -reachU;
    }
    const std::vector<int> signs = RingSigns(area);
    const double total = SweptArea(area, signs, f, reachU);
    if (!(total > 0) || !(reachU > 0))
        return false;
    // Far enough along the line to hold the whole area.
    Geometry boxed(area);
    const BoundingBox& b = boxed.UpdateBox();
    const double reach = 2 * (std::hypot(b.maxX - b.minX, b.maxY - b.minY) + std::hypot(f.origin.x - b.minX,
        f.origin.y - b.minY)) + 1;

    // The cuts: each where the swept area reaches the cumulative target;
    // what is left after the last one is the last part.
    std::vector<double> cuts;
    double want = 0;
    for (int k = 0; k + 1 <= targets.GetCount(); ++k) {
        want += targets[k];
        if (want >= total * (1 - 1e-12))
            break;
        double lo = cuts.empty() ? 0 : cuts.back(), hi = reachU;
        for (int it = 0; it < 200 && hi - lo > reachU * 1e-15; ++it) {
            const double mid = 0.5 * (lo + hi);
            (SweptArea(area, signs, f, mid) < want ? lo : hi) = mid;
        }
        cuts.push_back(0.5 * (lo + hi));
    }
    const int first = parts.GetCount();
    double done = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const double from = k == 0 ? -reach : cuts[k - 1];
        const double to = k == cuts.size() ? reachU + reach : cuts[k];
        Geometry part;
        const double expected = k < cuts.size() ? targets[int(k)] : total - done;
        if (!CutStrip(area, f, from, to, reach, part) || std::fabs(DivisionAreaOf(part) - expected) > 1e-6 * total) {
            parts.SetCount(first);
            outcome.stoppedEarly = true;
            return false;
        }
        done += k < cuts.size() ? targets[int(k)] : 0;
        if (!parts.Add(part)) {
            parts.SetCount(first);
            return false;
        }
    }
    return true;
}

bool DivideRing(const GeometryPart& ring, const Point& p1, const Point& p2, const Array<double>& targets,
    Array<Geometry>& parts, DivisionOutcome& outcome)
{
    Geometry area;
    area.Init(GeometryArea);
    for (const Point& p : ring)
        if (!area.AddPoint(p))
            return false;
    return DivideArea(area, p1, p2, targets, parts, outcome);
}
