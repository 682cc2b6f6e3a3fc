// The oblique projections: the oblique stereographic on the conformal
// sphere, the Hotine oblique Mercator (variants A and B) and the Krovak
// conic, after the methods of EPSG Guidance Note 7-2; variable names follow
// that note.
#include "coords/Grid.h"
#include "coords/ProjectionMath.h"

#include <algorithm>
#include <cmath>

using namespace ProjectionMath;

namespace {

double Sign(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// sin(chi) of the conformal sphere, written as 1 - 2/(w + 1) so that the
// pole (w infinite) gives 1 and not inf/inf.
double SinChi(double w)
{
    return 1 - 2 / (w + 1);
}

} // namespace

// ---- oblique stereographic ----

void Grid::PrepareStereographic()
{
    GridConstants& c = derived;
    double s0 = std::sin(lat0);
    double c0 = std::cos(lat0);
    double w = 1 - e2 * s0 * s0;
    double rho0 = a * (1 - e2) / (w * std::sqrt(w));
    double nu0 = a / std::sqrt(w);
    double r = std::sqrt(rho0 * nu0);
    double n = std::sqrt(1 + e2 * c0 * c0 * c0 * c0 / (1 - e2));
    double s1 = (1 + s0) / (1 - s0);
    double s2 = (1 - e * s0) / (1 + e * s0);
    double w1 = std::pow(s1 * std::pow(s2, e), n);
    double sinChi0 = (w1 - 1) / (w1 + 1);
    double cc = (n + s0) * (1 - sinChi0) / ((n - s0) * (1 + sinChi0));
    double w2 = cc * w1;
    double chi0 = std::asin((w2 - 1) / (w2 + 1));
    c.stR2k = 2 * r * k0;
    c.stN = n;
    c.stC = cc;
    c.stSinChi0 = std::sin(chi0);
    c.stCosChi0 = std::cos(chi0);
    c.stG = c.stR2k * std::tan(QuarterPi - chi0 / 2);
    c.stH = 2 * c.stR2k * std::tan(chi0) + c.stG;
    stale = false;
}

bool Grid::TranStereographic(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareStereographic();
    const GridConstants& c = derived;
    double u = unitScale;
    if (!inverse) {
        double s = std::sin(p.y);
        double dLam = c.stN * (p.x - lon0);
        double w = c.stC * std::pow((1 + s) / (1 - s) * std::pow((1 - e * s) / (1 + e * s), e), c.stN);
        double sinChi = SinChi(w);
        double cosChi = std::sqrt(std::max(0.0, 1 - sinChi * sinChi));
        double cd = std::cos(dLam);
        double bb = 1 + sinChi * c.stSinChi0 + cosChi * c.stCosChi0 * cd;
        if (!(bb > 1e-12)) // the antipode of the origin lies at infinity
            return false;
        double x = c.stR2k * cosChi * std::sin(dLam) / bb;
        double y = c.stR2k * (sinChi * c.stCosChi0 - cosChi * c.stSinChi0 * cd) / bb;
        return Store(p, x * u + falseEasting, y * u + falseNorthing, p.z * vertScale);
    }
    double xx = (p.x - falseEasting) / u;
    double yy = (p.y - falseNorthing) / u;
    double chi0 = std::atan2(c.stSinChi0, c.stCosChi0);
    double i = std::atan(xx / (c.stH + yy));
    double j = std::atan(xx / (c.stG - yy)) - i;
    double chi = chi0 + 2 * std::atan((yy - xx * std::tan(j / 2)) / c.stR2k);
    double lon = (j + 2 * i) / c.stN + lon0;
    double sinChi = std::sin(chi);
    double psi = std::log((1 + sinChi) / (c.stC * (1 - sinChi))) / (2 * c.stN);
    double phi = 2 * std::atan(std::exp(psi)) - HalfPi;
    for (int k = 0; k < 8; ++k) {
        double s = std::sin(phi);
        double psiI = std::log(std::tan(phi / 2 + QuarterPi) * EccentricTerm(e, s));
        // Newton's step of the guidance note: d(psi)/d(phi) is
        // (1 - e^2) / ((1 - e^2 sin^2 phi) cos phi).
        double delta = (psiI - psi) * std::cos(phi) * (1 - e2 * s * s) / (1 - e2);
        phi -= delta;
        if (std::fabs(delta) < 1e-8)
            break;
    }
    return StoreGeodetic(p, lon, phi, p.z / vertScale);
}

// ---- Hotine oblique Mercator ----

void Grid::PrepareObliqueMercator()
{
    GridConstants& c = derived;
    double phiC = lat0;
    double sinPhi = std::sin(phiC);
    double cosPhi = std::cos(phiC);
    double w = 1 - e2 * sinPhi * sinPhi;
    double bb = std::sqrt(1 + e2 * cosPhi * cosPhi * cosPhi * cosPhi / (1 - e2));
    double aa = a * bb * k0 * std::sqrt(1 - e2) / w;
    double t0 = ConformalT(e, phiC);
    double d = bb * std::sqrt(1 - e2) / (cosPhi * std::sqrt(w));
    double d2m1 = d < 1 ? 0 : d * d - 1;
    double f = d < 1 ? d : d + std::sqrt(d2m1) * Sign(phiC);
    double h = f * std::pow(t0, bb);
    double g = (f - 1 / f) / 2;
    double gamma0 = std::asin(std::clamp(std::sin(lat1) / d, -1.0, 1.0));
    double lam0 = lon0 - std::asin(std::clamp(g * std::tan(gamma0), -1.0, 1.0)) / bb;
    double uc = lat1 == HalfPi ? aa * HalfPi / bb * Sign(phiC)
                               : aa / bb * std::atan(std::sqrt(d2m1) / std::cos(lat1)) * Sign(phiC);
    c.omA = aa;
    c.omB = bb;
    c.omH = h;
    c.omSinG0 = std::sin(gamma0);
    c.omCosG0 = std::cos(gamma0);
    c.omLam0 = lam0;
    c.omUc = std::fabs(uc) * Sign(phiC);
    c.omSinGc = std::sin(lat2);
    c.omCosGc = std::cos(lat2);
    c.chiSeries[0] = e2 / 2 + 5 * e4 / 24 + e6 / 12 + 13 * e8 / 360;
    c.chiSeries[1] = 7 * e4 / 48 + 29 * e6 / 240 + 811 * e8 / 11520;
    c.chiSeries[2] = 7 * e6 / 120 + 81 * e8 / 1120;
    c.chiSeries[3] = 4279 * e8 / 161280;
    stale = false;
}

bool Grid::TranObliqueMercator(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareObliqueMercator();
    const GridConstants& c = derived;
    double u = unitScale;
    bool fromCentre = projectionType == ProjObliqueMercator;
    if (!inverse) {
        double q = c.omH / std::pow(ConformalT(e, p.y), c.omB);
        double s = (q - 1 / q) / 2;
        double t = (q + 1 / q) / 2;
        double bl = c.omB * (p.x - c.omLam0);
        double v = std::sin(bl);
        double uu = (s * c.omSinG0 - v * c.omCosG0) / t;
        double vs = c.omA * std::log((1 - uu) / (1 + uu)) / (2 * c.omB);
        double us = c.omA * std::atan2(s * c.omCosG0 + v * c.omSinG0, std::cos(bl)) / c.omB;
        if (fromCentre)
            us -= c.omUc;
        double x = (vs * c.omCosGc + us * c.omSinGc) * u + falseEasting;
        double y = (us * c.omCosGc - vs * c.omSinGc) * u + falseNorthing;
        return Store(p, x, y, p.z * vertScale);
    }
    double xx = (p.x - falseEasting) / u;
    double yy = (p.y - falseNorthing) / u;
    double vp = xx * c.omCosGc - yy * c.omSinGc;
    double up = yy * c.omCosGc + xx * c.omSinGc;
    if (fromCentre)
        up += c.omUc;
    double q = std::exp(-c.omB * vp / c.omA);
    double s = (q - 1 / q) / 2;
    double t = (q + 1 / q) / 2;
    double bu = c.omB * up / c.omA;
    double v = std::sin(bu);
    double uu = (v * c.omCosG0 + s * c.omSinG0) / t;
    double tp = std::pow(c.omH / std::sqrt((1 + uu) / (1 - uu)), 1 / c.omB);
    double chi = HalfPi - 2 * std::atan(tp);
    double s2 = std::sin(2 * chi);
    double c2 = std::cos(2 * chi);
    double s4 = 2 * s2 * c2;
    double c4 = c2 * c2 - s2 * s2;
    double s6 = s2 * c4 + c2 * s4;
    double s8 = 2 * s4 * c4;
    double phi = chi + s2 * c.chiSeries[0] + s4 * c.chiSeries[1] + s6 * c.chiSeries[2] + s8 * c.chiSeries[3];
    double lon = c.omLam0 - std::atan2(s * c.omCosG0 - v * c.omSinG0, std::cos(bu)) / c.omB;
    return StoreGeodetic(p, lon, phi, p.z / vertScale);
}

// ---- Krovak conic ----

void Grid::PrepareKrovak()
{
    GridConstants& c = derived;
    double phiC = lat0;
    double sinPhi = std::sin(phiC);
    double cosPhi = std::cos(phiC);
    double aa = a * std::sqrt(1 - e2) / (1 - e2 * sinPhi * sinPhi);
    double bb = std::sqrt(1 + e2 * cosPhi * cosPhi * cosPhi * cosPhi / (1 - e2));
    double gamma0 = std::asin(sinPhi / bb);
    double es = e * sinPhi;
    double t0 = std::tan(QuarterPi + gamma0 / 2) * std::pow((1 + es) / (1 - es), e * bb / 2)
        / std::pow(std::tan(QuarterPi + phiC / 2), bb);
    double n = std::sin(lat2);
    double r0 = k0 * aa / std::tan(lat2);
    c.krB = bb;
    c.krT0 = t0;
    c.krN = n;
    c.krR0Term = r0 * std::pow(std::tan(QuarterPi + lat2 / 2), n);
    c.krSinAlpha = std::sin(lat1);
    c.krCosAlpha = std::cos(lat1);
    c.krInvT0 = std::pow(t0, -1 / bb);
    stale = false;
}

bool Grid::TranKrovak(Point& p, bool inverse, bool corrected)
{
    // No correction grid is loaded here: an unloaded grid gives zero shifts.
    (void)corrected;
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareKrovak();
    const GridConstants& c = derived;
    double bb = c.krB;
    if (!inverse) {
        double phi = p.y;
        double es = e * std::sin(phi);
        double uu = 2 * (std::atan(c.krT0 * std::pow(std::tan(phi / 2 + QuarterPi), bb)
                                 / std::pow((1 + es) / (1 - es), e * bb / 2))
                            - QuarterPi);
        double vv = bb * (lon0 - p.x);
        double cosU = std::cos(uu);
        double tt = std::asin(c.krCosAlpha * std::sin(uu) + c.krSinAlpha * cosU * std::cos(vv));
        double dd = std::asin(cosU * std::sin(vv) / std::cos(tt));
        double theta = c.krN * dd;
        double r = c.krR0Term / std::pow(std::tan(tt / 2 + QuarterPi), c.krN);
        return Store(p, falseEasting - r * std::sin(theta), falseNorthing - r * std::cos(theta), p.z);
    }
    double xp = falseNorthing - p.y;
    double yp = falseEasting - p.x;
    double r = std::sqrt(xp * xp + yp * yp);
    double theta = std::atan2(yp, xp);
    double dd = theta / c.krN;
    double tt = 2 * (std::atan(std::pow(c.krR0Term / r, 1 / c.krN)) - QuarterPi);
    double cosT = std::cos(tt);
    double uu = std::asin(c.krCosAlpha * std::sin(tt) - c.krSinAlpha * cosT * std::cos(dd));
    double vv = std::asin(cosT * std::sin(dd) / std::cos(uu));
    double base = c.krInvT0 * std::pow(std::tan(uu / 2 + QuarterPi), 1 / bb);
    double phi = uu;
    for (int i = 0; i < 8; ++i) {
        double es = e * std::sin(phi);
        double next = 2 * (std::atan(base * std::pow((1 + es) / (1 - es), e / 2)) - QuarterPi);
        if (next == phi)
            break;
        phi = next;
    }
    return StoreGeodetic(p, lon0 - vv / bb, phi, p.z);
}
