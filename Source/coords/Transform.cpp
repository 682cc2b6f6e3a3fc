// Conversions between two systems: each system's own projection, and between
// them the geocentric datum step towards WGS84 (seven-parameter Helmert in
// the position-vector convention, or the HARN/NADCON grids around a plain
// geocentric step).
#include "coords/Grid.h"
#include "foundation/CallTrace.h"
#include "foundation/Point.h"

#include <cmath>

namespace {

constexpr double WgsA = 6378137;
constexpr double WgsF = 1 / 298.257223563;

// The ellipsoid and shift that a geocentric step works with.
struct Datum {
    double a, b, e2, ep2;
    bool helmert;
    double dx, dy, dz, rx, ry, rz, ds;
};

Datum DatumOf(const Grid& g)
{
    // A datum-shift grid system is already on WGS84 once its grid shift is
    // applied, whatever ellipsoid its own projection uses.
    if (g.projectionType == ProjTransverseMercatorShift) {
        double b = WgsA - WgsF * WgsA;
        return {WgsA, b, 2 * WgsF - WgsF * WgsF, (WgsA * WgsA - b * b) / (b * b), false, 0, 0, 0, 0, 0, 0, 0};
    }
    return {g.a, g.b, g.e2, g.ep2, g.shiftKind == ShiftSevenParameter, g.dx, g.dy, g.dz, g.rx, g.ry, g.rz, g.ds};
}

void GeodeticToGeocentric(const Datum& d, Point& p)
{
    double sinLat = std::sin(p.y);
    double cosLat = std::cos(p.y);
    double n = d.a / std::sqrt(1 - d.e2 * sinLat * sinLat);
    double h = p.z;
    double x = (n + h) * cosLat * std::cos(p.x);
    double y = (n + h) * cosLat * std::sin(p.x);
    double z = ((1 - d.e2) * n + h) * sinLat;
    if (d.helmert) {
        double k = 1 + d.ds;
        double tx = k * (x - d.rz * y + d.ry * z) + d.dx;
        double ty = k * (d.rz * x + y - d.rx * z) + d.dy;
        double tz = k * (-d.ry * x + d.rx * y + z) + d.dz;
        x = tx;
        y = ty;
        z = tz;
    }
    p.x = x;
    p.y = y;
    p.z = z;
}

void GeocentricToGeodetic(const Datum& d, Point& p)
{
    double x = p.x;
    double y = p.y;
    double z = p.z;
    if (d.helmert) {
        // First-order inverse of the forward step.
        double k = 1 - d.ds;
        double tx = k * (x + d.rz * y - d.ry * z) - d.dx;
        double ty = k * (-d.rz * x + y + d.rx * z) - d.dy;
        double tz = k * (d.ry * x - d.rx * y + z) - d.dz;
        x = tx;
        y = ty;
        z = tz;
    }
    // One step of Bowring's formula. The parametric latitude comes as sine
    // and cosine straight from its tangent, and the height from the form
    // that stays finite at the poles (equal to P / cos phi - N elsewhere).
    double pr = std::hypot(x, y);
    double u = z * d.a;
    double v = pr * d.b;
    double r = std::hypot(u, v);
    double sinTheta = r > 0 ? u / r : 0;
    double cosTheta = r > 0 ? v / r : 1;
    double lat = std::atan2(z + d.ep2 * d.b * sinTheta * sinTheta * sinTheta,
        pr - d.e2 * d.a * cosTheta * cosTheta * cosTheta);
    double sinLat = std::sin(lat);
    double cosLat = std::cos(lat);
    double n = d.a / std::sqrt(1 - d.e2 * sinLat * sinLat);
    p.x = std::atan2(y, x);
    p.y = lat;
    p.z = pr * cosLat + (z + d.e2 * n * sinLat) * sinLat - n;
}

bool NearlyEqual(double x, double y)
{
    return x == y || std::fabs((x - y) / (x + y)) < 1e-8;
}

bool DatumStepNeeded(const Grid& from, const Grid& to)
{
    return from.shiftKind != ShiftNone || to.shiftKind != ShiftNone
        || from.projectionType == ProjTransverseMercatorShift || to.projectionType == ProjTransverseMercatorShift;
}

bool IsFinitePoint(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The middle of a conversion between two systems: from geodetic on the datum
// of one system to geodetic on the datum of the other. False when the
// result is not a number; the point is then left as it was.
bool DatumStep(Grid& from, Grid& to, Point& p)
{
    Point q = p;
    from.ToGeocentric(q);
    to.FromGeocentric(q);
    if (!IsFinitePoint(q))
        return false;
    p = q;
    return true;
}

} // namespace

void Grid::ToGeocentric(Point& p)
{
    // The HARN/NADCON shift is removed first; outside every grid the point
    // stays as it is.
    if (shiftKind == ShiftHarn || shiftKind == ShiftNadcon)
        nadCon.Tran(p, true, shiftKind == ShiftHarn);
    GeodeticToGeocentric(DatumOf(*this), p);
}

void Grid::FromGeocentric(Point& p)
{
    GeocentricToGeodetic(DatumOf(*this), p);
    if (shiftKind == ShiftHarn || shiftKind == ShiftNadcon)
        nadCon.Tran(p, false, shiftKind == ShiftHarn);
}

bool Grid::CompareDatum(const Grid& other) const
{
    CallTrace trace("Grid::CompareDatum");
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    return NearlyEqual(a, other.a) && NearlyEqual(f, other.f) && NearlyEqual(dx, other.dx)
        && NearlyEqual(dy, other.dy) && NearlyEqual(dz, other.dz) && NearlyEqual(rx, other.rx)
        && NearlyEqual(ry, other.ry) && NearlyEqual(rz, other.rz) && NearlyEqual(ds, other.ds);
}

bool Grid::CompareGrid(const Grid& other) const
{
    CallTrace trace("Grid::CompareGrid");
    if (IsEmpty() || other.IsEmpty())
        return IsEmpty() && other.IsEmpty();
    return projectionType == other.projectionType && NearlyEqual(lon0, other.lon0) && NearlyEqual(lat0, other.lat0)
        && NearlyEqual(lat1, other.lat1) && NearlyEqual(lat2, other.lat2) && NearlyEqual(k0, other.k0)
        && NearlyEqual(falseEasting, other.falseEasting) && NearlyEqual(falseNorthing, other.falseNorthing)
        && NearlyEqual(unitScale, other.unitScale) && NearlyEqual(vertScale, other.vertScale);
}

int Grid::Tran(Grid& source, Grid& target, Point& p, bool reverse)
{
    CallTrace trace("Grid::Tran(target)");
    if (source.CompareDatum(target) && source.CompareGrid(target))
        return 1;
    Grid& from = reverse ? target : source;
    Grid& to = reverse ? source : target;
    int first = from.Tran(p, true);
    if (first == 0)
        return 0;
    if (DatumStepNeeded(from, to) && !DatumStep(from, to, p))
        return 0;
    int last = to.Tran(p, false);
    if (last == 0)
        return 0;
    return first != 1 ? first : last;
}

bool Grid::NeedsDatumStep(const Grid& target) const
{
    return DatumStepNeeded(*this, target);
}

bool Grid::TranEachStep(Grid& target, Point& p, bool datumStep)
{
    bool done = Tran(p, true) != 0;
    if (datumStep)
        done = DatumStep(*this, target, p) && done;
    return target.Tran(p, false) != 0 && done;
}

bool Grid::TranEachStep(Grid& target, Point* points, size_t count, bool datumStep)
{
    bool done = TranPoints(points, count, true) == count;
    if (datumStep) {
        for (size_t i = 0; i < count; ++i)
            done = DatumStep(*this, target, points[i]) && done;
    }
    return target.TranPoints(points, count, false) == count && done;
}
