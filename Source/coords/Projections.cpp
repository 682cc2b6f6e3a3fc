// The general projections: geographic, sinusoid, Mollweide, Mercator, Web
// Mercator, transverse Mercator (the series of Snyder, "Map Projections: A
// Working Manual", USGS 1987) and the Lambert conic; and the dispatch of a
// single system's conversion.
#include "coords/Grid.h"
#include "coords/ProjectionMath.h"
#include "foundation/CallTrace.h"

#include <cmath>

using namespace ProjectionMath;

namespace {

constexpr double Sqrt2 = 1.4142135623730951;
constexpr double Inv6 = 1.0 / 6;
constexpr double Inv24 = 1.0 / 24;
constexpr double Inv120 = 1.0 / 120;
constexpr double Inv720 = 1.0 / 720;
constexpr double Inv5040 = 1.0 / 5040;
constexpr double Inv40320 = 1.0 / 40320;

// The meridian arc from the equator by its series in sin 2phi .. sin 6phi,
// the multiple angles from sin and cos of phi.
inline double MeridianArc(const double* k, double phi, double s, double c)
{
    double s2 = 2 * s * c;
    double c2 = (c - s) * (c + s);
    double s4 = 2 * s2 * c2;
    double s6 = s2 * (3 - 4 * s2 * s2);
    return k[0] * phi + k[1] * s2 + k[2] * s4 + k[3] * s6;
}

// sin and cos of angle from those of a nearby base. Below NearAngle the
// Taylor terms left out are under 1e-21 of the difference (below
// CloseAngle fewer terms reach that); beyond it the library works them out.
constexpr double CloseAngle = 4e-3;
constexpr double NearAngle = 0.05;

inline void SinCosNear(double angle, double base, double sBase, double cBase, double& s, double& c)
{
    const double d = angle - base;
    const double d2 = d * d;
    double sinD;
    double cosDm1; // cos d - 1, kept apart so the small terms are not rounded away against 1
    if (std::fabs(d) < CloseAngle) {
        sinD = d * (1 - d2 * Inv6 * (1 - d2 * (1.0 / 20)));
        cosDm1 = -d2 * 0.5 * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30)));
    } else if (std::fabs(d) < NearAngle) {
        sinD = d * (1 - d2 * Inv6 * (1 - d2 * (1.0 / 20) * (1 - d2 * (1.0 / 42) * (1 - d2 * (1.0 / 72)))));
        cosDm1 = -d2 * 0.5
            * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30) * (1 - d2 * (1.0 / 56) * (1 - d2 * (1.0 / 90)))));
    } else {
        s = std::sin(angle);
        c = std::cos(angle);
        return;
    }
    s = sBase + (sBase * cosDm1 + cBase * sinD);
    c = cBase + (cBase * cosDm1 - sBase * sinD);
}

// The transverse Mercator inverse series: grid metres from the false origin
// (xx, yy), the footprint latitude phi1 with its sine and cosine, and the
// series' answer.
struct TmStart {
    double xx, yy, phi1, s, co, lat, lon;
    // Whether Newton rounds can start from the answer.
    bool Refinable() const { return std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) < HalfPi; }
};

// One sine and cosine per point: the footprint latitude and the answer lie a
// small correction away from the rectifying latitude, and their sines and
// cosines follow from its by the addition theorem.
inline void TransverseMercatorStart(const Grid& g, double x, double y, TmStart& r)
{
    const GridConstants& c = g.derived;
    const double ep2 = g.ep2;
    const double invU = 1 / g.unitScale;
    r.xx = (x - g.falseEasting) * invU;
    r.yy = (y - g.falseNorthing) * invU;
    double mu = r.yy * c.tmMuScale + c.tmMuOffset;
    double sMu = std::sin(mu);
    double cMu = std::cos(mu);
    double s2 = 2 * sMu * cMu;
    double c2 = (cMu - sMu) * (cMu + sMu);
    double s4 = 2 * s2 * c2;
    double c4 = c2 * c2 - s2 * s2;
    double s6 = s2 * c4 + c2 * s4;
    double s8 = 2 * s4 * c4;
    r.phi1 = mu + c.tmFoot[0] * s2 + c.tmFoot[1] * s4 + c.tmFoot[2] * s6 + c.tmFoot[3] * s8;
    SinCosNear(r.phi1, mu, sMu, cMu, r.s, r.co);
    const double s = r.s, co = r.co;
    double invCo = 1 / co;
    double tanPhi = s * invCo;
    double cc = ep2 * co * co;
    double t = tanPhi * tanPhi;
    double w = 1 - g.e2 * s * s;
    double d = r.xx * std::sqrt(w) * c.tmInvAk0;
    double d2 = d * d;
    // n1 / r1, the ratio of the radii of curvature, is w / (1 - e2).
    r.lat = r.phi1
        - (tanPhi * w * c.tmInvOneMinusE2) * d2
            * (0.5
                - d2
                    * ((5 + 3 * t + 10 * cc - 4 * cc * cc - 9 * ep2) * Inv24
                        - d2 * (61 + 90 * t + 298 * cc + 45 * t * t - 252 * ep2 - 3 * cc * cc) * Inv720));
    r.lon = g.lon0
        + d
            * (1
                - d2
                    * ((1 + 2 * t + cc) * Inv6
                        - d2 * (5 - 2 * cc + 28 * t - 3 * cc * cc + 8 * ep2 + 24 * t * t) * Inv120))
            * invCo;
}

// Points converted a block at a time, each step over the whole block, so
// that the long chains of neighbouring points overlap.
constexpr int TmBlock = 4;

bool TranGeographic(Point& p, bool inverse)
{
    if (inverse) {
        if (!GridInputOk(p) || !(std::fabs(p.y) <= 90 + PoleSlack))
            return false;
        return Store(p, p.x * DegToRad, p.y * DegToRad, p.z);
    }
    if (!GeodeticInputOk(p))
        return false;
    return Store(p, p.x / DegToRad, p.y / DegToRad, p.z);
}

bool TranSinusoid(const Grid& g, Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    double r = g.a * g.k0;
    if (inverse) {
        double phi = p.y / r;
        return StoreGeodetic(p, p.x / r / std::cos(phi) + g.lon0, phi, p.z);
    }
    return Store(p, std::cos(p.y) * (p.x - g.lon0) * r, r * p.y, p.z);
}

bool TranMollweide(const Grid& g, Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    double r = g.a * g.k0;
    if (inverse) {
        double theta = std::asin(p.y / r / Sqrt2);
        double lon = Pi * p.x / r / (2 * Sqrt2 * std::cos(theta)) + g.lon0;
        double lat = std::asin((2 * theta + std::sin(2 * theta)) / Pi);
        return StoreGeodetic(p, lon, lat, p.z);
    }
    double phi = p.y;
    double theta;
    if (std::fabs(phi) >= HalfPi) {
        theta = phi > 0 ? HalfPi : -HalfPi;
    } else {
        // Newton on 2t + sin 2t = pi sin phi, with t2 standing for 2t.
        // Near the poles the slope 1 + cos 2t vanishes and the steps shrink
        // slowly, so they run until they stop changing (capped).
        double target = Pi * std::sin(phi);
        double t2 = 2 * std::asin(2 * phi / Pi);
        for (int i = 0; i < 100; ++i) {
            const double step = (t2 + std::sin(t2) - target) / (1 + std::cos(t2));
            if (!std::isfinite(step))
                break;
            t2 -= step;
            if (std::fabs(step) < 1e-15)
                break;
        }
        theta = t2 / 2;
    }
    double x = 0.9003163161571061 * r * (p.x - g.lon0) * std::cos(theta);
    double y = Sqrt2 * r * std::sin(theta);
    return Store(p, x, y, p.z);
}

bool TranMercator(const Grid& g, Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    double ak = g.a * g.k0;
    double u = g.unitScale;
    if (inverse) {
        double lon = (p.x - g.falseEasting) / (ak * u) + g.lon0;
        double lat = g.LatitudeFromIsometric(std::exp((p.y - g.falseNorthing) / (ak * u)));
        return StoreGeodetic(p, lon, lat, p.z / g.vertScale);
    }
    double phi = p.y;
    if (std::fabs(phi) >= HalfPi) // the poles lie at infinity
        return false;
    double s = std::sin(phi);
    double iso = std::log(std::tan(QuarterPi + phi / 2) * EccentricTerm(g.e, s));
    return Store(p, ak * (p.x - g.lon0) * u + g.falseEasting, ak * iso * u + g.falseNorthing, p.z * g.vertScale);
}

bool TranWebMercator(const Grid& g, Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    double au = g.a * g.unitScale;
    if (inverse) {
        double lon = (p.x - g.falseEasting) / au;
        double lat = HalfPi - 2 * std::atan(std::exp(-(p.y - g.falseNorthing) / au));
        return StoreGeodetic(p, lon, lat, p.z / g.vertScale);
    }
    double s = std::sin(p.y);
    double y = g.a / 2 * std::log((1 + s) / (1 - s));
    return Store(p, p.x * au + g.falseEasting, y * g.unitScale + g.falseNorthing, p.z * g.vertScale);
}

} // namespace

double Grid::LatitudeFromIsometric(double q) const
{
    // The textbook fixed-point rounds gain only a factor of about e^2 each.
    // Here the conformal latitude chi = 2 atan q - pi/2, corrected by its
    // series in e^2 .. e^8, is already within about 1e-11 rad, and one Newton
    // step on atanh(sin phi) - e atanh(e sin phi) = ln q takes it to the
    // rounding of the arithmetic.
    double chi = 2 * std::atan(q) - HalfPi;
    double sinChi = 1 - 2 / (q * q + 1);
    double cosChi = 2 / (q + 1 / q);
    double s2 = 2 * sinChi * cosChi;
    double c2 = cosChi * cosChi - sinChi * sinChi;
    double s4 = 2 * s2 * c2;
    double c4 = c2 * c2 - s2 * s2;
    double s6 = s2 * c4 + c2 * s4;
    double s8 = 2 * s4 * c4;
    double phi = chi + s2 * (e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360)
        + s4 * (7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520) + s6 * (7 * e6 / 120 + 81 * e8 / 1120)
        + s8 * (4279 * e8 / 161280);
    double s = std::sin(phi);
    double c = std::cos(phi);
    double residual = std::atanh(s) - e * std::atanh(e * s) - std::log(q);
    double step = residual * (1 - e2 * s * s) * c / (1 - e2);
    // At the poles the residual is infinite and the series value is exact.
    if (std::isfinite(step))
        phi -= step;
    return phi;
}

// ---- transverse Mercator ----

void Grid::PrepareTransverseMercator()
{
    GridConstants& c = derived;
    c.tmArc[0] = a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256);
    c.tmArc[1] = -a * (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024);
    c.tmArc[2] = a * (15 * e4 / 256 + 45 * e6 / 1024);
    c.tmArc[3] = -a * (35 * e6 / 3072);
    c.tmM0 = MeridianDistance(lat0);
    double r = std::sqrt(1 - e2);
    double e1 = (1 - r) / (1 + r);
    double e1sq = e1 * e1;
    c.tmFoot[0] = 3 * e1 / 2 - 27 * e1 * e1sq / 32;
    c.tmFoot[1] = 21 * e1sq / 16 - 55 * e1sq * e1sq / 32;
    c.tmFoot[2] = 151 * e1 * e1sq / 96;
    c.tmFoot[3] = 1097 * e1sq * e1sq / 512;
    c.tmMuScale = 1 / (k0 * c.tmArc[0]);
    c.tmMuOffset = c.tmM0 / c.tmArc[0];
    c.tmInvAk0 = 1 / (a * k0);
    c.tmInvOneMinusE2 = 1 / (1 - e2);
    stale = false;
}

double Grid::MeridianDistance(double phi) const
{
    return MeridianArc(derived.tmArc, phi, std::sin(phi), std::cos(phi));
}

void Grid::TransverseMercatorForward(double lon, double phi, double sinPhi, double cosPhi, double& x, double& y,
    double* jacobian) const
{
    const double s = sinPhi;
    const double co = cosPhi;
    double w = 1 - e2 * s * s;
    double n = a / std::sqrt(w);
    double invCo = 1 / co;
    double tanPhi = s * invCo;
    double t = tanPhi * tanPhi;
    double cc = ep2 * co * co;
    double aa = (lon - lon0) * co;
    double a2 = aa * aa;
    const double xA = 1 - t + cc, xB = 5 - 18 * t + t * t + 72 * cc - 58 * ep2;
    const double yC = 5 - t + 9 * cc + 4 * cc * cc, yD = 61 - 58 * t + t * t + 600 * cc - 330 * ep2;
    // The seventh and eighth powers: without them the series is a
    // millimetre off at five degrees from the central meridian.
    const double xC = 61 - t * (479 - t * (179 - t)), yE = 1385 - t * (3111 - t * (543 - t));
    x = k0 * n * aa * (1 + a2 * (xA * Inv6 + a2 * (xB * Inv120 + a2 * xC * Inv5040)));
    y = k0
        * (MeridianArc(derived.tmArc, phi, s, co) - derived.tmM0
            + n * tanPhi * a2 * (0.5 + a2 * (yC * Inv24 + a2 * (yD * Inv720 + a2 * yE * Inv40320))));
    if (!jacobian)
        return;
    // The series in aa differentiated term by term; a conformal map turns
    // the longitude derivatives into the latitude ones, scaled by the ratio
    // of the meridian radius to the parallel radius.
    const double xLon = k0 * n * co * (1 + a2 * (xA * 0.5 + a2 * (xB * Inv24 + a2 * xC * Inv720)));
    const double yLon = k0 * n * tanPhi * aa * co * (1 + a2 * (yC * Inv6 + a2 * (yD * Inv120 + a2 * yE * Inv5040)));
    const double ratio = (1 - e2) / w * invCo;
    jacobian[0] = xLon;
    jacobian[1] = -ratio * yLon;
    jacobian[2] = yLon;
    jacobian[3] = ratio * xLon;
}

bool Grid::TranTransverseMercator(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareTransverseMercator();
    double u = unitScale;

    if (!inverse) {
        double x, y;
        TransverseMercatorForward(p.x, p.y, std::sin(p.y), std::cos(p.y), x, y);
        return Store(p, x * u + falseEasting, y * u + falseNorthing, p.z * vertScale);
    }

    TmStart r;
    TransverseMercatorStart(*this, p.x, p.y, r);
    double lat = r.lat;
    double lon = r.lon;
    if (r.Refinable()) {
        double sLat, cLat;
        SinCosNear(lat, r.phi1, r.s, r.co, sLat, cLat);
        for (int i = 0; i < 6; ++i) {
            const double before = lat;
            if (TransverseMercatorRound(r.xx, r.yy, lon, lat, sLat, cLat) != TmStepAgain)
                break;
            const double sBefore = sLat, cBefore = cLat;
            SinCosNear(lat, before, sBefore, cBefore, sLat, cLat);
        }
    }
    return StoreGeodetic(p, lon, lat, p.z / vertScale);
}

// The two series are not exact inverses of each other: far from the central
// meridian a round trip moves a point by millimetres. Newton steps on the
// forward make the answer its true inverse. From an error of millimetres one
// step leaves nanometres, so no check follows it.
int Grid::TransverseMercatorRound(
    double xx, double yy, double& lon, double& lat, double sLat, double cLat) const
{
    constexpr double close = 1e-7; // metres
    constexpr double oneStep = 1e-2; // metres: one step is enough below
    double fx, fy, j[4];
    TransverseMercatorForward(lon, lat, sLat, cLat, fx, fy, j);
    const double ex = xx - fx, ey = yy - fy;
    if (std::fabs(ex) < close && std::fabs(ey) < close)
        return TmDone;
    const double det = j[0] * j[3] - j[1] * j[2];
    if (!(std::fabs(det) > 0))
        return TmDone;
    const double invDet = 1 / det;
    const double dLon = (j[3] * ex - j[1] * ey) * invDet;
    const double dLat = (j[0] * ey - j[2] * ex) * invDet;
    // A step larger than the series' own error means the forward folds
    // here: keep the series' answer.
    if (!(std::fabs(dLon) < 1e-3 && std::fabs(dLat) < 1e-3) || std::fabs(lat + dLat) >= HalfPi)
        return TmDone;
    lon += dLon;
    lat += dLat;
    return std::fabs(ex) < oneStep && std::fabs(ey) < oneStep ? TmDone : TmStepAgain;
}

size_t Grid::TranPoints(Point* points, size_t count, bool inverse)
{
    CallTrace trace("Grid::TranPoints");
    size_t done = 0;
    size_t i = 0;
    if (inverse && projectionType == ProjTransverseMercator) {
        if (stale)
            PrepareTransverseMercator();
        // The same steps as one point at a time. A point that needs more
        // than one Newton round or leaves the usual range goes alone.
        for (; i + TmBlock <= count; i += TmBlock) {
            Point* p = points + i;
            TmStart r[TmBlock];
            bool plain[TmBlock];
            for (int k = 0; k < TmBlock; ++k) {
                plain[k] = GridInputOk(p[k]);
                TransverseMercatorStart(*this, p[k].x, p[k].y, r[k]);
            }
            for (int k = 0; k < TmBlock; ++k) {
                if (!plain[k] || !r[k].Refinable()) {
                    plain[k] = false;
                    continue;
                }
                double sLat, cLat;
                SinCosNear(r[k].lat, r[k].phi1, r[k].s, r[k].co, sLat, cLat);
                plain[k]
                    = TransverseMercatorRound(r[k].xx, r[k].yy, r[k].lon, r[k].lat, sLat, cLat) == TmDone;
            }
            for (int k = 0; k < TmBlock; ++k) {
                if (plain[k])
                    done += StoreGeodetic(p[k], r[k].lon, r[k].lat, p[k].z / vertScale) ? 1 : 0;
                else
                    done += TranTransverseMercator(p[k], true) ? 1 : 0;
            }
        }
    }
    for (; i < count; ++i)
        done += Tran(points[i], inverse) != 0 ? 1 : 0;
    return done;
}

// ---- Lambert conic ----

void Grid::PrepareLambert(bool twoParallels)
{
    GridConstants& c = derived;
    double n;
    double m1 = ConformalM(e2, lat1);
    double t1 = ConformalT(e, lat1);
    if (twoParallels) {
        double m2 = ConformalM(e2, lat2);
        double t2 = ConformalT(e, lat2);
        n = (std::log(m1) - std::log(m2)) / (std::log(t1) - std::log(t2));
    } else {
        n = std::sin(lat0);
    }
    double bigF = m1 / (n * std::pow(t1, n));
    c.lccN = n;
    c.lccAFk = a * bigF * k0;
    c.lccRF = c.lccAFk * std::pow(ConformalT(e, lat0), n);
    stale = false;
}

namespace {

bool LambertConvert(const Grid& g, Point& p, bool inverse)
{
    const GridConstants& c = g.derived;
    double n = c.lccN;
    double u = g.unitScale;
    if (!inverse) {
        double r = c.lccAFk * std::pow(ConformalT(g.e, p.y), n);
        double theta = n * (p.x - g.lon0);
        double x = r * std::sin(theta) * u + g.falseEasting;
        double y = (c.lccRF - r * std::cos(theta)) * u + g.falseNorthing;
        return Store(p, x, y, p.z * g.vertScale);
    }
    double xx = (p.x - g.falseEasting) / u;
    double yy = (p.y - g.falseNorthing) / u;
    double dy = c.lccRF - yy;
    double r = std::sqrt(xx * xx + dy * dy);
    if (n < 0)
        r = -r;
    double t = std::pow(r / c.lccAFk, 1 / n);
    double theta = std::atan(xx / dy);
    double lon = theta / n + g.lon0;
    double phi = HalfPi - 2 * std::atan(t);
    for (int i = 1; i < 8; ++i) {
        double next = HalfPi - 2 * std::atan(t * EccentricTerm(g.e, std::sin(phi)));
        if (next == phi)
            break;
        phi = next;
    }
    return StoreGeodetic(p, lon, phi, p.z / g.vertScale);
}

} // namespace

bool Grid::TranLambert2(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareLambert(true);
    return LambertConvert(*this, p, inverse);
}

bool Grid::TranLambert1(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareLambert(false);
    return LambertConvert(*this, p, inverse);
}

// ---- dispatch ----

int Grid::Tran(Point& p, bool inverse)
{
    CallTrace trace("Grid::Tran");
    if (HasCorrectionGrid(projectionType))
        return TranCorrected(p, inverse);
    bool done = false;
    switch (projectionType) {
    case ProjGeographic:
        done = TranGeographic(p, inverse);
        break;
    case ProjSinusoid:
        done = TranSinusoid(*this, p, inverse);
        break;
    case ProjMollweide:
        done = TranMollweide(*this, p, inverse);
        break;
    case ProjMercator:
        done = TranMercator(*this, p, inverse);
        break;
    case ProjWebMercator:
        done = TranWebMercator(*this, p, inverse);
        break;
    case ProjStereographic:
        done = TranStereographic(p, inverse);
        break;
    case ProjTransverseMercator:
        done = TranTransverseMercator(p, inverse);
        break;
    case ProjObliqueMercator:
    case ProjHotineMercator:
        done = TranObliqueMercator(p, inverse);
        break;
    case ProjLambert:
        done = lat2 != 0 ? TranLambert2(p, inverse) : TranLambert1(p, inverse);
        break;
    case ProjKrovak:
        done = TranKrovak(p, inverse, false);
        break;
    case ProjHungarianStereo:
        done = TranHungarianStereo(p, inverse);
        break;
    case ProjHungarianCylinder:
        done = TranHungarianCylinder(p, inverse);
        break;
    case ProjEov:
        done = TranEov(p, inverse);
        break;
    case ProjSwiss:
        done = TranSwiss(p, inverse);
        break;
    case ProjPolyEov:
    case ProjPolyRomania:
    case ProjPolyUk:
    case ProjPolyIreland:
    case ProjPolyNorthIreland: {
        int degree;
        const PolyTable* forwardTable;
        const PolyTable* inverseTable;
        if (GetPolyTables(projectionType, degree, forwardTable, inverseTable))
            done = TranPolynomial(degree, *forwardTable, *inverseTable, p, inverse);
        break;
    }
    default:
        // The empty system and unknown codes fail.
        break;
    }
    return done ? 1 : 0;
}
