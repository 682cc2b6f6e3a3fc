#include "features/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__FMA__)
#include <immintrin.h>
#define RAVOLIN_WIDE_SEGMENTS 1
#endif

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kSquareMetresPerSquareDegree = 12392028853.860102;

// Length of a-b; in lon/lat mode a degree of longitude shrinks with the
// cosine of b's latitude.
double SegmentLength(const Point& a, const Point& b, bool lonLat)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    if (lonLat) {
        dy *= MetresPerDegree;
        dx *= MetresPerDegree * std::cos(b.y * kRadiansPerDegree);
    }
    return std::sqrt(dx * dx + dy * dy);
}

// Slope value of a rise over a run: degrees or percent.
double SlopeValue(double rise, double run, bool degrees)
{
    double v = std::fabs(rise) / run;
    return degrees ? std::atan(v) / kRadiansPerDegree : v * 100.0;
}

void SkipBlanksAndTabs(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
}

const char* TypeKeyword(int32_t type)
{
    switch (type) {
    case GeometryPoint: return "point";
    case GeometryLine: return "line";
    case GeometryArea: return "area";
    default: return nullptr;
    }
}

} // namespace

void BoundingBox::Merge(const BoundingBox& other, bool widen)
{
    if (!widen) {
        *this = other;
        return;
    }
    minX = std::min(minX, other.minX);
    minY = std::min(minY, other.minY);
    maxX = std::max(maxX, other.maxX);
    maxY = std::max(maxY, other.maxY);
}

void GeometryPart::GetAverage(Point& out) const
{
    out = Point();
    int n = GetCount();
    if (n == 0)
        return;
    for (int i = 0; i < n; i++) {
        out.x += (*this)[i].x;
        out.y += (*this)[i].y;
        out.z += (*this)[i].z;
    }
    out.x /= n;
    out.y /= n;
    out.z /= n;
}

double GeometryPart::GetLength(bool lonLat) const
{
    double sum = 0.0;
    for (int i = 1; i < m_count; ++i)
        sum += SegmentLength(m_items[i - 1], m_items[i], lonLat);
    return sum;
}

double GeometryPart::GetPerimeter(bool lonLat) const
{
    if (m_count == 0)
        return 0.0;
    return GetLength(lonLat) + SegmentLength(m_items[m_count - 1], m_items[0], lonLat);
}

double GeometryPart::GetSignedArea(bool lonLat) const
{
    if (m_count < 3)
        return 0.0;
    double sum = 0.0;
    const Point* prev = &m_items[m_count - 1];
    for (int i = 0; i < m_count; ++i) {
        const Point& cur = m_items[i];
        sum += (cur.x - prev->x) * (cur.y + prev->y);
        prev = &cur;
    }
    double area = sum * 0.5;
    if (lonLat)
        area *= kSquareMetresPerSquareDegree * std::cos(m_items[0].y * kRadiansPerDegree);
    return area;
}

#if defined(RAVOLIN_WIDE_SEGMENTS)
namespace {

// Four planar segments a step from i on, as AddMeasures takes two: the
// square roots, which bound the work, four at a time where the processor has
// the wide registers; each lane the very operations of the plain loop (no
// fused multiply-add), the sums added one at a time in order. Answers where
// it stopped.
[[gnu::target("avx"), gnu::always_inline]] inline void AddPlanarStepWide(
    const Point* items, int i, double& open, double& ring)
{
    const __m128d a = _mm_loadu_pd(&items[i - 1].x);
    const __m128d b = _mm_loadu_pd(&items[i].x);
    const __m128d c = _mm_loadu_pd(&items[i + 1].x);
    const __m128d d = _mm_loadu_pd(&items[i + 2].x);
    const __m128d e = _mm_loadu_pd(&items[i + 3].x);
    const __m256d ab = _mm256_set_m128d(b, a), bc = _mm256_set_m128d(c, b);
    const __m256d cd = _mm256_set_m128d(d, c), de = _mm256_set_m128d(e, d);
    const __m256d d12 = _mm256_sub_pd(bc, ab), d34 = _mm256_sub_pd(de, cd);
    const __m256d s12 = _mm256_add_pd(bc, ab), s34 = _mm256_add_pd(de, cd);
    // Lanes in the order of segments 1, 3, 2, 4; the squares paired by
    // unpacking, cheaper than a horizontal add.
    const __m256d q12 = _mm256_mul_pd(d12, d12), q34 = _mm256_mul_pd(d34, d34);
    const __m256d roots
        = _mm256_sqrt_pd(_mm256_add_pd(_mm256_unpacklo_pd(q12, q34), _mm256_unpackhi_pd(q12, q34)));
    const __m256d terms = _mm256_mul_pd(_mm256_unpacklo_pd(d12, d34), _mm256_unpackhi_pd(s12, s34));
    const __m128d rootsLow = _mm256_castpd256_pd128(roots), rootsHigh = _mm256_extractf128_pd(roots, 1);
    const __m128d termsLow = _mm256_castpd256_pd128(terms), termsHigh = _mm256_extractf128_pd(terms, 1);
    open += _mm_cvtsd_f64(rootsLow);
    open += _mm_cvtsd_f64(rootsHigh);
    open += _mm_cvtsd_f64(_mm_unpackhi_pd(rootsLow, rootsLow));
    open += _mm_cvtsd_f64(_mm_unpackhi_pd(rootsHigh, rootsHigh));
    ring += _mm_cvtsd_f64(termsLow);
    ring += _mm_cvtsd_f64(termsHigh);
    ring += _mm_cvtsd_f64(_mm_unpackhi_pd(termsLow, termsLow));
    ring += _mm_cvtsd_f64(_mm_unpackhi_pd(termsHigh, termsHigh));
}

[[gnu::target("avx")]] int AddPlanarSegmentsWide(const Point* items, int count, int i, double& open, double& ring)
{
    for (; i + 3 < count; i += 4)
        AddPlanarStepWide(items, i, open, ring);
    return i;
}

// Two rings side by side, a step of each in turn: the sums of each are
// added one at a time and in order, so each chain waits on its own adds
// only while the other's run beside it.
[[gnu::target("avx")]] void AddPlanarSegmentsWidePair(const Point* itemsA, int countA, int& iA, double& openA,
    double& ringA, const Point* itemsB, int countB, int& iB, double& openB, double& ringB)
{
    int a = iA, b = iB;
    for (; a + 3 < countA && b + 3 < countB; a += 4, b += 4) {
        AddPlanarStepWide(itemsA, a, openA, ringA);
        AddPlanarStepWide(itemsB, b, openB, ringB);
    }
    iA = a;
    iB = b;
}

bool HasWideSegments()
{
    __builtin_cpu_init(); // static objects may be made before the library's own
    return __builtin_cpu_supports("avx");
}

const bool kWideSegments = HasWideSegments();

} // namespace
#endif

double GeometryPart::StartRingSum() const
{
    double ring = 0.0;
    if (m_count >= 3) {
        const Point& last = m_items[m_count - 1];
        ring += (m_items[0].x - last.x) * (m_items[0].y + last.y);
    }
    return ring;
}

void GeometryPart::AddMeasures(bool lonLat, double& length, double& perimeter, double& area) const
{
    // The sums in the order of the three functions, so that each result is
    // the same double (a zero's sign included); only the loads are shared.
    AddMeasuresFrom(lonLat, 1, 0.0, StartRingSum(), length, perimeter, area);
}

void GeometryPart::AddPlanarMeasuresPair(
    const GeometryPart& a, double* measuresA, const GeometryPart& b, double* measuresB)
{
    double openA = 0.0, openB = 0.0;
    double ringA = a.StartRingSum(), ringB = b.StartRingSum();
    int iA = 1, iB = 1;
#if defined(RAVOLIN_WIDE_SEGMENTS) && defined(__SSE2__)
    if (kWideSegments)
        AddPlanarSegmentsWidePair(a.m_items, a.m_count, iA, openA, ringA, b.m_items, b.m_count, iB, openB, ringB);
#endif
    a.AddMeasuresFrom(false, iA, openA, ringA, measuresA[0], measuresA[1], measuresA[2]);
    b.AddMeasuresFrom(false, iB, openB, ringB, measuresB[0], measuresB[1], measuresB[2]);
}

void GeometryPart::AddMeasuresFrom(
    bool lonLat, int from, double open, double ring, double& length, double& perimeter, double& area) const
{
    int i = from;
#if defined(__SSE2__) && !defined(__FMA__)
    // Two segments a step: their squares and roots side by side, each lane
    // the very operations of the plain loop (no fused multiply-add where
    // this applies), the sums still added one at a time.
    if (!lonLat) {
#if defined(RAVOLIN_WIDE_SEGMENTS)
        if (kWideSegments)
            i = AddPlanarSegmentsWide(m_items, m_count, i, open, ring);
#endif
        for (; i + 1 < m_count; i += 2) {
            const __m128d a = _mm_loadu_pd(&m_items[i - 1].x);
            const __m128d b = _mm_loadu_pd(&m_items[i].x);
            const __m128d c = _mm_loadu_pd(&m_items[i + 1].x);
            const __m128d d1 = _mm_sub_pd(b, a), d2 = _mm_sub_pd(c, b);
            const __m128d s1 = _mm_add_pd(b, a), s2 = _mm_add_pd(c, b);
            const __m128d q1 = _mm_mul_pd(d1, d1), q2 = _mm_mul_pd(d2, d2);
            const __m128d roots
                = _mm_sqrt_pd(_mm_add_pd(_mm_unpacklo_pd(q1, q2), _mm_unpackhi_pd(q1, q2)));
            const __m128d terms = _mm_mul_pd(_mm_unpacklo_pd(d1, d2), _mm_unpackhi_pd(s1, s2));
            open += _mm_cvtsd_f64(roots);
            open += _mm_cvtsd_f64(_mm_unpackhi_pd(roots, roots));
            ring += _mm_cvtsd_f64(terms);
            ring += _mm_cvtsd_f64(_mm_unpackhi_pd(terms, terms));
        }
    }
#endif
    for (; i < m_count; ++i) {
        const Point& prev = m_items[i - 1];
        const Point& cur = m_items[i];
        open += SegmentLength(prev, cur, lonLat);
        ring += (cur.x - prev.x) * (cur.y + prev.y);
    }
    length += open;
    perimeter += m_count == 0 ? 0.0 : open + SegmentLength(m_items[m_count - 1], m_items[0], lonLat);
    double signedArea = 0.0;
    if (m_count >= 3) {
        signedArea = ring * 0.5;
        if (lonLat)
            signedArea *= kSquareMetresPerSquareDegree * std::cos(m_items[0].y * kRadiansPerDegree);
    }
    area += signedArea;
}

Geometry& Geometry::CopyFrom(const Geometry& other)
{
    if (this != &other) {
        type = other.type;
        parts.Assign(other.parts);
        box = other.box;
        labelPoint = other.labelPoint;
    }
    return *this;
}

void Geometry::Init(int32_t newType)
{
    type = newType;
    parts.SetCount(0);
    box = BoundingBox();
    labelPoint = Point();
}

bool Geometry::IsEmpty() const
{
    return parts.GetCount() == 0 || parts[0].GetCount() == 0;
}

bool Geometry::AddPoint(const Point& p)
{
    if (parts.GetCount() == 0) {
        GeometryPart* part = parts.AddEmpty();
        if (!part)
            return false;
        part->SetCount(0); // a reused slot may hold old points
    }
    return parts[parts.GetCount() - 1].Add(p);
}

bool Geometry::RemovePoint(int partIndex, int pointIndex)
{
    if (partIndex < 0 || partIndex >= parts.GetCount())
        return false;
    GeometryPart& part = parts[partIndex];
    if (pointIndex < 0 || pointIndex >= part.GetCount())
        return false;
    return part.Remove(pointIndex, 1);
}

int Geometry::GetPointCount() const
{
    int n = 0;
    for (const GeometryPart& part : parts)
        n += part.GetCount();
    return n;
}

Point Geometry::GetPoint(int index) const
{
    if (index < 0)
        return Point();
    for (const GeometryPart& part : parts) {
        if (index < part.GetCount())
            return part[index];
        index -= part.GetCount();
    }
    return Point();
}

bool Geometry::GetLastSegment(Point& previous, Point& last) const
{
    previous = Point();
    last = Point();
    if (type == GeometryNone || type == GeometryPoint || GetPointCount() == 0)
        return false;
    const GeometryPart& part = parts[parts.GetCount() - 1];
    int n = part.GetCount();
    if (n < 2)
        return false;
    previous = part[n - 2];
    last = part[n - 1];
    return true;
}

double Geometry::GetLength(bool lonLat) const
{
    double sum = 0.0;
    for (const GeometryPart& part : parts)
        sum += part.GetLength(lonLat);
    return sum;
}

double Geometry::GetPerimeter(bool lonLat) const
{
    double sum = 0.0;
    for (const GeometryPart& part : parts)
        sum += part.GetPerimeter(lonLat);
    return sum;
}

double Geometry::GetArea(bool lonLat) const
{
    double sum = 0.0;
    for (const GeometryPart& part : parts)
        sum += part.GetSignedArea(lonLat);
    return sum;
}

double Geometry::GetSlope(bool lonLat, bool degrees) const
{
    int partCount = parts.GetCount();
    if ((type != GeometryLine && type != GeometryArea) || partCount == 0)
        return 0.0;
    double total = 0.0;
    for (const GeometryPart& part : parts) {
        int n = part.GetCount();
        if (type == GeometryLine) {
            double weighted = 0.0;
            double run = 0.0;
            for (int i = 1; i < n; ++i) {
                double d = Distance(part[i], part[i - 1], lonLat);
                if (d == 0.0)
                    continue;
                weighted += SlopeValue(part[i].z - part[i - 1].z, d, degrees) * d;
                run += d;
            }
            // A part without any pair of distinct points is flat.
            if (run > 0.0)
                total += weighted / run;
        } else if (n > 0) {
            int low = 0;
            int high = 0;
            for (int i = 1; i < n; ++i) {
                if (part[i].z < part[low].z)
                    low = i;
                if (part[i].z > part[high].z)
                    high = i;
            }
            double d = Distance(part[low], part[high], lonLat);
            if (d != 0.0)
                total += SlopeValue(part[high].z - part[low].z, d, degrees);
        }
    }
    return total / partCount;
}

const BoundingBox& Geometry::UpdateBox()
{
    bool first = true;
    for (const GeometryPart& part : parts) {
        for (const Point& p : part) {
            if (first) {
                box.minX = box.maxX = p.x;
                box.minY = box.maxY = p.y;
                first = false;
                continue;
            }
            if (p.x < box.minX)
                box.minX = p.x;
            if (p.x > box.maxX)
                box.maxX = p.x;
            if (p.y < box.minY)
                box.minY = p.y;
            if (p.y > box.maxY)
                box.maxY = p.y;
        }
    }
    return box;
}

void Geometry::UpdateLabelPoint()
{
    labelPoint = Point();
    if (parts.GetCount() == 0)
        return;
    const GeometryPart& first = parts[0];
    int n = first.GetCount();
    switch (type) {
    case GeometryPoint:
        if (n > 0)
            labelPoint = first[0];
        break;
    case GeometryLine:
        if (n >= 2) {
            const Point& a = first[n / 2 - 1];
            const Point& b = first[n / 2];
            labelPoint.x = (a.x + b.x) * 0.5;
            labelPoint.y = (a.y + b.y) * 0.5;
            labelPoint.z = (a.z + b.z) * 0.5;
        }
        break;
    case GeometryArea:
        ComputeAreaLabelPoint();
        break;
    default:
        break;
    }
}

bool Geometry::ComputeAreaLabelPoint()
{
    if (parts.GetCount() == 0 || parts[0].GetCount() < 3)
        return false;
    const GeometryPart& ring = parts[0];
    int n = ring.GetCount();

    // Centroid of the first ring.
    double sx = 0.0, sy = 0.0, t = 0.0;
    const Point* p = &ring[n - 1];
    for (int i = 0; i < n; ++i) {
        const Point& c = ring[i];
        sy += (c.y * c.y + c.y * p->y + p->y * p->y) * (c.x - p->x);
        sx += (c.x * c.x + c.x * p->x + p->x * p->x) * (p->y - c.y);
        t += (c.y + p->y) * (c.x - p->x);
        p = &c;
    }
    double cx, cy;
    if (t != 0.0) {
        cx = sx / (3.0 * t);
        cy = sy / (3.0 * t);
    } else {
        // A ring without area has no centroid: start from its mean point.
        cx = cy = 0.0;
        for (const Point& q : ring) {
            cx += q.x;
            cy += q.y;
        }
        cx /= n;
        cy /= n;
    }

    // Where the horizontal through cy crosses the rings. The same half-open
    // rule as the point-in-ring test, so a vertex lying exactly on cy gives
    // the right number of crossings and the pairs stay inside the area.
    // Most areas cross it a few times: those crossings stay on the stack
    // (every loaded area comes here), the rest go to the heap.
    constexpr int kNearCrossings = 32;
    double near[kNearCrossings];
    int count = 0;
    Array<double> far;
    for (const GeometryPart& part : parts) {
        int m = part.GetCount();
        if (m < 2)
            continue;
        const Point* a = &part[m - 1];
        for (const Point& b : part) {
            if ((a->y >= cy) != (b.y >= cy)) {
                double x = a->x + (b.x - a->x) * (cy - a->y) / (b.y - a->y);
                // A NaN would break the sort; such a ring has no usable label.
                if (!std::isnan(x)) {
                    if (count < kNearCrossings && far.GetCount() == 0)
                        near[count++] = x;
                    else {
                        for (int k = 0; k < count; ++k)
                            if (!far.Add(near[k]))
                                return false;
                        count = 0;
                        if (!far.Add(x))
                            return false;
                    }
                }
            }
            a = &b;
        }
    }
    double* const crossings = far.GetCount() ? far.begin() : near;
    const int crossingCount = far.GetCount() ? far.GetCount() : count;
    std::sort(crossings, crossings + crossingCount);

    double x = cx;
    double widest = -1.0;
    for (int i = 0; i + 1 < crossingCount; i += 2) {
        double width = crossings[i + 1] - crossings[i];
        if (width > widest) {
            widest = width;
            x = (crossings[i] + crossings[i + 1]) * 0.5;
        }
    }
    labelPoint.x = x;
    labelPoint.y = cy;
    labelPoint.z = 0.0;
    return true;
}

bool Geometry::ToText(String& out) const
{
    const char* keyword = TypeKeyword(type);
    if (!keyword)
        return false;
    out.Clear();
    // Written in place, room made for a whole point at a time: the numbers
    // are formatted straight into the text.
    char* at = nullptr;
    char* limit = nullptr;
    auto room = [&](int n) {
        if (limit - at >= n)
            return true;
        const int used = at ? int(at - out.GetData()) : 0;
        if (n > String::kMaxSlots - 1 - used || !out.SetLength(used) || !out.Reserve(used + n + 1))
            return false;
        at = out.GetData() + used;
        limit = out.GetData() + out.GetCapacity() - 1; // the terminator's byte stays free
        return true;
    };
    const int keywordLength = int(std::strlen(keyword));
    // A comma and a bracket, or a blank, before each number's 64 bytes.
    constexpr int kPointRoom = 3 * 64 + 4;
    bool ok = room(keywordLength + 1 + kPointRoom);
    if (ok) {
        std::memcpy(at, keyword, size_t(keywordLength));
        at += keywordLength;
        *at++ = ':';
    }
    for (int i = 0; ok && i < parts.GetCount(); ++i) {
        const GeometryPart& part = parts[i];
        if (!(ok = room(kPointRoom)))
            break;
        if (i > 0)
            *at++ = ',';
        *at++ = '[';
        for (int k = 0; k < part.GetCount(); ++k) {
            if (!(ok = room(kPointRoom)))
                break;
            const Point& p = part[k];
            if (k > 0)
                *at++ = ' ';
            at += FormatRealInto(p.x, 12, false, at);
            *at++ = ',';
            at += FormatRealInto(p.y, 12, false, at);
            if (p.z != 0.0) {
                *at++ = ',';
                at += FormatRealInto(p.z, 12, false, at);
            }
        }
        if (ok)
            *at++ = ']';
    }
    if (!ok) {
        out.Clear();
        return false;
    }
    *at = 0;
    return out.SetLength(int(at - out.GetData()) + 1);
}

bool Geometry::FromText(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    SkipBlanksAndTabs(p);
    int32_t newType = GeometryNone;
    for (int32_t t = GeometryPoint; t <= GeometryArea; ++t) {
        const char* keyword = TypeKeyword(t);
        size_t len = std::strlen(keyword);
        if (std::strncmp(p, keyword, len) == 0) {
            newType = t;
            p += len;
            break;
        }
    }
    if (newType == GeometryNone)
        return false;
    Init(newType);
    if (*p++ != ':')
        return false;

    for (;;) {
        SkipBlanksAndTabs(p);
        if (*p != '[')
            return false;
        ++p;
        GeometryPart* part = parts.AddEmpty();
        if (!part)
            return false;
        part->SetCount(0);
        while (*p != ']') {
            if (*p == 0)
                return false;
            Point pt;
            pt.x = ReadRealAt(p);
            if (*p != ',')
                return false;
            ++p;
            pt.y = ReadRealAt(p);
            if (*p == ',') {
                ++p;
                pt.z = ReadRealAt(p);
            }
            SkipBlanksAndTabs(p);
            if (!part->Add(pt))
                return false;
        }
        ++p;
        if (*p != ',')
            return true;
        ++p;
    }
}
