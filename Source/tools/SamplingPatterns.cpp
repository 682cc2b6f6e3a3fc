#include "tools/SamplingPatterns.h"

#include "features/PreparedArea.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"

#include <climits>
#include <cstdint>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kCos30 = std::cos(kPi / 6.0);
// Loops run over the turned box, which can hold far more positions than the
// unturned estimate (a long thin area turned by 45 degrees); this caps them.
constexpr double kMaxPositions = 4.0e6;

// The pattern turned clockwise by the direction about the origin.
struct Frame {
    double x0, y0, c, s;
    Point ToMap(double u, double v) const
    {
        return Point{x0 + (u - x0) * c + (v - y0) * s, y0 + (v - y0) * c - (u - x0) * s, 0.0};
    }
    void ToPattern(double x, double y, double& u, double& v) const
    {
        u = x0 + (x - x0) * c - (y - y0) * s;
        v = y0 + (y - y0) * c + (x - x0) * s;
    }
};

// How many positions start + i * step reach while position + offset stays at
// or below limit; -1 when the answer is not a sane number.
double Steps(double start, double step, double offset, double limit)
{
    double n = std::floor((limit - (start + offset)) / step) + 1.0;
    if (!std::isfinite(n) || n > kMaxPositions)
        return -1.0;
    return n < 0.0 ? 0.0 : n;
}

// A feature slot at the end of the list; the list's old slots are reused
// without new allocations from one generation to the next.
Geometry* NewFeature(Array<Geometry>& out, int type)
{
    Geometry* g = out.AddEmpty();
    if (g) {
        g->Init(type);
        g->box = BoundingBox();
        g->labelPoint = Point();
    }
    return g;
}

void Drop(Array<Geometry>& out)
{
    out.SetCount(out.GetCount() - 1);
}

bool Fits(int method, int target)
{
    switch (target) {
    case GeometryPoint:
        return method >= SampleRectangleNet && method <= SampleRandom;
    case GeometryLine:
        return method == SampleLineNet;
    case GeometryArea:
        return method >= SampleRectangles && method <= SampleStrips;
    default:
        return false;
    }
}

struct Layout {
    const Geometry& area;
    const PreparedArea& prepared;
    const SamplingPattern& p;
    Frame frame;
    double umin, umax, vmin, vmax;
    Array<Geometry>& out;
    int count = 0;

    bool Inside(const Point& q) const { return prepared.Contains(q); }

    void AddPoint(double u, double v)
    {
        Point q = frame.ToMap(u, v);
        if (!Inside(q))
            return;
        if (p.sideDistance != 0.0 && area.IsPointNear(q, p.sideDistance))
            return;
        Geometry* g = NewFeature(out, GeometryPoint);
        if (g && g->AddPoint(q))
            ++count;
        else if (g)
            Drop(out);
    }

    // A cell given in pattern coordinates; tested unless every band counts.
    void AddCell(const double* us, const double* vs, int n, bool test)
    {
        Geometry* g = NewFeature(out, GeometryArea);
        if (!g)
            return;
        int inside = 0;
        for (int i = 0; i < n; ++i) {
            Point q = frame.ToMap(us[i], vs[i]);
            if (Inside(q))
                ++inside;
            if (!g->AddPoint(q))
                return Drop(out);
        }
        if (test && (p.insideOnly ? inside != n : inside == 0))
            return Drop(out);
        ++count;
        g->Validate();
        if (g->IsEmpty())
            Drop(out);
    }

    // A cell whose pattern box misses the turned box of the area is skipped.
    bool MeetsBox(const double* us, const double* vs, int n) const
    {
        double lu = us[0], hu = us[0], lv = vs[0], hv = vs[0];
        for (int i = 1; i < n; ++i) {
            lu = std::fmin(lu, us[i]);
            hu = std::fmax(hu, us[i]);
            lv = std::fmin(lv, vs[i]);
            hv = std::fmax(hv, vs[i]);
        }
        return !(hu < umin || lu > umax || hv < vmin || lv > vmax);
    }

    void AddSegment(double u1, double v1, double u2, double v2)
    {
        Point s = frame.ToMap(u1, v1), e = frame.ToMap(u2, v2);
        Geometry cuts;
        if (!cuts.IntersectSegment(s, e, area) || cuts.parts.GetCount() == 0) {
            Geometry* g = NewFeature(out, GeometryLine);
            if (g && g->AddPoint(s) && g->AddPoint(e))
                ++count;
            else if (g)
                Drop(out);
            return;
        }
        const GeometryPart& c = cuts.parts[0];
        int k = c.GetCount();
        count += k / 2;
        for (int i = 0; i + 1 < k; i += 2) {
            Geometry* g = NewFeature(out, GeometryLine);
            if (!g)
                continue;
            Point a = c[i], b = c[i + 1];
            a.z = 0;
            b.z = 0;
            if (!g->AddPoint(a) || !g->AddPoint(b)) {
                Drop(out);
                continue;
            }
            g->Validate();
            if (g->IsEmpty())
                Drop(out);
        }
    }
};

bool RandomPoints(const Geometry& area, const PreparedArea& prepared, SamplingPattern& p, Array<Geometry>& out)
{
    const int n = p.count;
    if (n <= 0 || n > SamplingMaxFeatures)
        return false;
    const BoundingBox& b = area.box;
    const double W = b.maxX - b.minX, H = b.maxY - b.minY;
    // Candidates lie on whole units from the box corner: a box narrower than
    // one unit has none, and one too wide for the draw cannot be served.
    if (!(W >= 1.0 && H >= 1.0) || W >= INT_MAX || H >= INT_MAX)
        return false;
    p.surface = p.surface / n;
    p.width = p.height = std::sqrt(std::fabs(p.surface));
    const int iw = static_cast<int>(W), ih = static_cast<int>(H);
    int taken = 0;
    // The shared generator takes a lock a call: it seeds a local one for the
    // many draws of one generation.
    uint64_t state = (uint64_t(uint32_t(Random(1 << 30))) << 32) ^ uint32_t(Random(1 << 30)) ^ 0x9E3779B97F4A7C15ULL;
    auto draw = [&state](int bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return int((state >> 11) % uint64_t(bound));
    };
    // At most 100 draws a wanted point: an area with no whole-unit candidate
    // inside ends instead of drawing for ever.
    for (long long draws = 0; taken < n && draws < 100LL * n; ++draws) {
        Point q{b.minX + draw(iw), b.minY + draw(ih), 0.0};
        if (!prepared.Contains(q))
            continue;
        Geometry* g = NewFeature(out, GeometryPoint);
        if (g && g->AddPoint(q))
            ++taken;
        else if (g)
            Drop(out);
    }
    p.count = taken;
    return true;
}

} // namespace

double PatternStart(double m, double o, double s)
{
    return m + std::fmod(o - m, s);
}

bool GenerateSamplingPattern(const Geometry& area, SamplingPattern& p, Array<Geometry>& out)
{
    CallTrace trace("Sampling::GeneratePoints");
    p.mismatch = false;
    if (p.targetType == GeometryNone || p.method < SampleRectangleNet || p.method > SampleStrips)
        return false;
    if (!Fits(p.method, p.targetType)) {
        p.mismatch = true;
        return false;
    }
    Geometry work;
    work.CopyFrom(area);
    const BoundingBox& box = work.UpdateBox();
    p.surface = work.GetArea(p.geographic);
    const double W = box.maxX - box.minX, H = box.maxY - box.minY;
    out.SetCount(0);
    if (work.type != GeometryArea || !std::isfinite(W) || !std::isfinite(H) || !std::isfinite(p.surface))
        return false;
    PreparedArea prepared;
    if (!prepared.Prepare(work))
        return false;
    if (p.method == SampleRandom)
        return RandomPoints(work, prepared, p, out);

    p.count = 0;
    const double w = p.width, h = p.height;
    // Sizes that are not positive would step the loops backwards or not at
    // all; the line net takes one of them as 0.
    if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(p.direction) || !std::isfinite(p.originX)
        || !std::isfinite(p.originY))
        return false;
    if (p.method == SampleLineNet) {
        if (w < 0 || h < 0 || w + h <= 0)
            return false;
    } else if (p.method == SampleHexagons || p.method == SampleStrips) {
        if (w <= 0)
            return false;
    } else if (w <= 0 || h <= 0) {
        return false;
    }

    const double t = p.direction * kPi / 180.0;
    Layout L{work, prepared, p, Frame{p.originX, p.originY, std::cos(t), std::sin(t)}, 0, 0, 0, 0, out};
    {
        const double xs[4] = {box.minX, box.maxX, box.maxX, box.minX};
        const double ys[4] = {box.minY, box.minY, box.maxY, box.maxY};
        for (int i = 0; i < 4; ++i) {
            double u, v;
            L.frame.ToPattern(xs[i], ys[i], u, v);
            if (i == 0 || u < L.umin)
                L.umin = u;
            if (i == 0 || u > L.umax)
                L.umax = u;
            if (i == 0 || v < L.vmin)
                L.vmin = v;
            if (i == 0 || v > L.vmax)
                L.vmax = v;
        }
    }
    const double x0 = p.originX, y0 = p.originY;
    const double umin = L.umin, umax = L.umax, vmin = L.vmin, vmax = L.vmax;

    auto tooMany = [](double estimate) { return !(estimate <= SamplingMaxFeatures + 1.0) || std::trunc(estimate) > SamplingMaxFeatures; };
    // Rows times positions of the turned box, checked before any loop.
    auto bounded = [](double rows, double cols) { return rows >= 0 && cols >= 0 && rows * cols <= kMaxPositions; };

    switch (p.method) {
    case SampleRectangleNet: {
        if (tooMany(W / w * (H / h)))
            return false;
        const double v0 = PatternStart(vmin, y0, h), u0 = PatternStart(umin, x0, w);
        const double rows = Steps(v0, h, 0, vmax), cols = Steps(u0, w, 0, umax);
        if (!bounded(rows, cols))
            return false;
        for (double j = 0; j < rows; ++j)
            for (double i = 0; i < cols; ++i)
                L.AddPoint(u0 + i * w, v0 + j * h);
        break;
    }
    case SampleTriangleNet: {
        const double r = h * kCos30;
        if (tooMany(W / w * (H / r)))
            return false;
        double c = PatternStart(umin, x0, w);
        if (std::fmod((y0 - vmin) / r, 2.0) >= 1.0)
            c -= w / 2;
        const double v0 = PatternStart(vmin, y0, r);
        const double rows = Steps(v0, r, 0, vmax);
        const double cols = Steps(c, w, 0, umax) + 1;
        if (!bounded(rows, cols))
            return false;
        for (double j = 0; j < rows; ++j) {
            const double start = std::fmod(j, 2.0) == 1.0 ? c + w / 2 : c;
            const double n = Steps(start, w, 0, umax);
            for (double i = 0; i < n; ++i)
                L.AddPoint(start + i * w, v0 + j * r);
        }
        break;
    }
    case SampleLineNet: {
        const double a = w > 0 ? w : h, b = h > 0 ? h : w;
        if (tooMany(W / a * (H / b)))
            return false;
        const double us = PatternStart(umin - a, x0, a), ue = PatternStart(umax + a, x0, a);
        const double vs = PatternStart(vmin - b, y0, b), ve = PatternStart(vmax + b, y0, b);
        const double rows = h > 0 ? Steps(vs, h, 0, ve) : 0, cols = w > 0 ? Steps(us, w, 0, ue) : 0;
        if (rows < 0 || cols < 0 || rows + cols > kMaxPositions)
            return false;
        if (h > 0 && vs <= ve)
            for (double j = 0; j < rows; ++j)
                L.AddSegment(us, vs + j * h, ue, vs + j * h);
        if (w > 0 && us <= ue)
            for (double i = 0; i < cols; ++i)
                L.AddSegment(us + i * w, vs, us + i * w, ve);
        break;
    }
    case SampleRectangles: {
        if (tooMany(W / w * (H / h)))
            return false;
        const double v0 = PatternStart(vmin, y0, h) - h / 2, u0 = PatternStart(umin, x0, w) - w / 2;
        const double rows = Steps(v0, h, -h / 2, vmax), cols = Steps(u0, w, -w / 2, umax);
        if (!bounded(rows, cols))
            return false;
        for (double j = 0; j < rows; ++j) {
            for (double i = 0; i < cols; ++i) {
                const double u = u0 + i * w, v = v0 + j * h;
                const double us[4] = {u - w / 2, u + w / 2, u + w / 2, u - w / 2};
                const double vs[4] = {v - h / 2, v - h / 2, v + h / 2, v + h / 2};
                L.AddCell(us, vs, 4, true);
            }
        }
        break;
    }
    case SampleTriangles: {
        const double g = h * kCos30, s = w / 2;
        if (tooMany(W / s * (H / g)))
            return false;
        const double c0 = PatternStart(vmin, y0, g) - g / 2;
        double p0 = PatternStart(umin, x0, w) - w;
        if (std::fmod((y0 - c0) / g, 2.0) >= 1.0)
            p0 -= s;
        if (umin >= p0 + w)
            p0 += w;
        const double rows = Steps(c0, g, -g / 2, vmax), cols = Steps(p0, s, -w / 2, umax);
        if (!bounded(rows, cols))
            return false;
        for (double j = 0; j < rows; ++j) {
            const double bottom = c0 + j * g - g / 2, top = bottom + g;
            for (double i = 0; i < cols; ++i) {
                const double q = p0 + i * s;
                const bool up = std::fmod(i + j, 2.0) == 0.0;
                const double us[3] = {up ? q - s : q, q + s, up ? q : q - s};
                const double vs[3] = {bottom, up ? bottom : top, top};
                if (L.MeetsBox(us, vs, 3))
                    L.AddCell(us, vs, 3, true);
            }
        }
        break;
    }
    case SampleHexagons: {
        const double e = w / kCos30, step = 0.75 * e;
        if (tooMany(W / w * (H / step)))
            return false;
        const double y00 = vmin + std::fmod(y0 - vmin, e) - step;
        double q = PatternStart(umin, x0, w) - 1.5 * w;
        if (std::fmod((y0 - y00) / step, 2.0) >= 1.0)
            q -= w / 2;
        if (umin >= q + w)
            q += w;
        const double rows = Steps(y00, step, -e / 2, vmax), cols = Steps(q, w, -w / 2, umax) + 1;
        if (!bounded(rows, cols))
            return false;
        for (double j = 0; j < rows; ++j) {
            const double y = y00 + j * step;
            const double start = std::fmod(j, 2.0) == 1.0 ? q + w / 2 : q;
            const double n = Steps(start, w, -w / 2, umax);
            for (double i = 0; i < n; ++i) {
                const double u = start + i * w;
                const double us[6] = {u, u + w / 2, u + w / 2, u, u - w / 2, u - w / 2};
                const double vs[6] = {y - e / 2, y - e / 4, y + e / 4, y + e / 2, y + e / 4, y - e / 4};
                if (L.MeetsBox(us, vs, 6))
                    L.AddCell(us, vs, 6, true);
            }
        }
        break;
    }
    case SampleStrips: {
        if (tooMany(H / w))
            return false;
        const double v0 = PatternStart(vmin, y0, w) - w / 2;
        const double rows = Steps(v0, w, -w / 2, vmax);
        if (rows < 0)
            return false;
        for (double j = 0; j < rows; ++j) {
            const double v = v0 + j * w;
            const double us[4] = {umin, umax, umax, umin};
            const double vs[4] = {v - w / 2, v - w / 2, v + w / 2, v + w / 2};
            L.AddCell(us, vs, 4, false);
        }
        break;
    }
    default:
        return false;
    }
    p.count = L.count;
    if (L.count == 0)
        return false;
    p.surface = p.surface / L.count;
    return true;
}
