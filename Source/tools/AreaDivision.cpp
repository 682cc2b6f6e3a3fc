#include "tools/AreaDivision.h"

#include "foundation/CallTrace.h"

#include <cmath>
#include <cstdlib>
#include <string>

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

double Distance(const Point& a, const Point& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

struct Sweep {
    const GeometryPart& ring;
    int n;
    Point A;
    double dx, dy, len;

    int Next(int i) const { return i + 1 < n ? i + 1 : 0; }
    int Prev(int i) const { return i > 0 ? i - 1 : n - 1; }
    // Distance from the start line through A along d.
    double FromStart(const Point& p) const
    {
        return len == 0 ? 0.0 : std::fabs((p.y - A.y) * dx - (p.x - A.x) * dy) / len;
    }
    // Where the line through p along d crosses the edge a-b strictly inside
    // (1); 0 when the line passes through a itself, which leaves the chord's
    // point where it is without a concave turn; -1 when it misses.
    int Cross(const Point& p, const Point& a, const Point& b, Point& out) const
    {
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double den = ex * dy - ey * dx;
        if (den == 0)
            return -1;
        const double t = ((p.x - a.x) * dy - (p.y - a.y) * dx) / den;
        if (std::fabs(t) <= 1e-12)
            return 0;
        if (!(t > 0 && t < 1))
            return -1;
        out = Point{a.x + t * ex, a.y + t * ey, 0.0};
        return 1;
    }
    // Nothing of the ring is left between the chord's two chains.
    bool UsedUp(const DivisionChord& c, int start) const
    {
        if (c.forwardIndex == c.backwardIndex)
            return c.forwardIndex != start;
        return Next(c.forwardIndex) == c.backwardIndex;
    }
};

double SliceArea(const Point& p1, const Point& p2, const Point& p3, const Point& p4)
{
    return std::fabs(0.5
        * ((p1.x - p4.x) * (p4.y + p1.y) + (p2.x - p1.x) * (p2.y + p1.y) + (p3.x - p2.x) * (p3.y + p2.y)
            + (p4.x - p3.x) * (p3.y + p4.y)));
}

bool AppendPart(const Array<DivisionChord>& chords, Array<Geometry>& parts)
{
    Geometry g;
    g.Init(GeometryArea);
    const int m = chords.GetCount();
    for (int i = 0; i < m; ++i) {
        if (i == 0 || i == m - 1 || chords[i].forwardIndex != chords[i - 1].forwardIndex)
            if (!g.AddPoint(chords[i].forward))
                return false;
    }
    for (int i = m - 1; i >= 0; --i) {
        if (i == 0 || i == m - 1 || chords[i].backwardIndex != chords[i - 1].backwardIndex)
            if (!g.AddPoint(chords[i].backward))
                return false;
    }
    return parts.Add(g);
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

bool DivideRing(const GeometryPart& ring, const Point& p1, const Point& p2, const Array<double>& targets,
    Array<Geometry>& parts, DivisionOutcome& outcome)
{
    const int n = ring.GetCount();
    if (n < 3 || (p1.x == p2.x && p1.y == p2.y))
        return false;
    for (const Point& p : ring)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    if (!std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x) || !std::isfinite(p2.y))
        return false;
    const int start = DivisionStartVertex(ring, p1, p2);
    Sweep sw{ring, n, ring[start], p2.x - p1.x, p2.y - p1.y, std::hypot(p2.x - p1.x, p2.y - p1.y)};
    Array<DivisionChord> chords;
    DivisionChord first;
    first.forwardIndex = first.backwardIndex = start;
    first.forward = first.backward = ring[start];
    first.forward.z = first.backward.z = 0;
    chords.Add(first);

    for (int k = 0; k < targets.GetCount(); ++k) {
        const double T = targets[k];
        double S = 0, a = 0;
        if (!sw.UsedUp(chords[0], start)) {
            // Every step moves at least one chain by a vertex: n steps bound it.
            for (int step = 0; step <= n + 1; ++step) {
                const DivisionChord c = chords[chords.GetCount() - 1];
                const int F = sw.Next(c.forwardIndex), K = sw.Prev(c.backwardIndex);
                const double dF = sw.FromStart(ring[F]), dK = sw.FromStart(ring[K]);
                DivisionChord next;
                int crossed = 1;
                if (dF == dK) {
                    next = DivisionChord{F, ring[F], K, ring[K]};
                } else if (dK < dF) {
                    next = DivisionChord{c.forwardIndex, c.forward, K, ring[K]};
                    crossed = sw.Cross(ring[K], c.forward, ring[F], next.forward);
                } else {
                    next = DivisionChord{F, ring[F], c.backwardIndex, c.backward};
                    crossed = sw.Cross(ring[F], c.backward, ring[K], next.backward);
                }
                next.forward.z = next.backward.z = 0;
                if (!chords.Add(next))
                    return false;
                if (crossed <= 0) {
                    a = 0;
                    if (crossed < 0)
                        outcome.concave = true;
                    if (sw.UsedUp(next, start))
                        break;
                    continue;
                }
                a = SliceArea(c.forward, next.forward, next.backward, c.backward);
                if (S + a >= T)
                    break;
                if (F == K || sw.UsedUp(next, start)) {
                    a = 0;
                    S += SliceArea(c.forward, next.forward, next.backward, c.backward);
                    break;
                }
                S += a;
            }
        }
        // The cut: the last chord moves back so that the part gets T.
        const int m = chords.GetCount();
        if (m < 2)
            return true;
        if (S + a - T >= 1e-8 && a > 0) {
            const DivisionChord& P = chords[m - 2];
            DivisionChord& Q = chords[m - 1];
            const double w1 = Distance(P.forward, P.backward), w2 = Distance(Q.forward, Q.backward);
            const Sweep at{ring, n, P.forward, sw.dx, sw.dy, sw.len};
            const double h = at.FromStart(Q.forward);
            if (sw.len == 0 || h == 0) {
                outcome.stoppedEarly = true;
                return true;
            }
            const double slope = (w2 - w1) / h, r = T - S;
            double x;
            if (slope == 0) {
                x = r / a * h;
            } else {
                const double D = 2 * r * slope + w1 * w1;
                if (D < 0) {
                    outcome.stoppedEarly = true;
                    return true;
                }
                x = (std::sqrt(D) - w1) / slope;
            }
            if (!(x >= 0 && x <= h)) {
                outcome.stoppedEarly = true;
                return true;
            }
            const double f = x / h;
            Q.forward.x = P.forward.x + (Q.forward.x - P.forward.x) * f;
            Q.forward.y = P.forward.y + (Q.forward.y - P.forward.y) * f;
            Q.backward.x = P.backward.x + (Q.backward.x - P.backward.x) * f;
            Q.backward.y = P.backward.y + (Q.backward.y - P.backward.y) * f;
            Q.forwardIndex = P.forwardIndex;
            Q.backwardIndex = P.backwardIndex;
        }
        if (!AppendPart(chords, parts))
            return false;
        const DivisionChord last = chords[m - 1];
        chords.Clear();
        chords.Add(last);
    }
    return true;
}
