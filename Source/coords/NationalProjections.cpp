// National grids that run through a fixed intermediate sphere (the
// Hungarian stereo, cylinder and EOV, the Swiss oblique cylinder) and the
// polynomial transformations from WGS84 straight to a national grid.
#include "coords/Grid.h"
#include "coords/PolynomialTables.h"
#include "coords/ProjectionMath.h"

#include <cmath>

using namespace ProjectionMath;

namespace {

struct GaussSphere {
    double r, n, k;
};

// The published sphere constants of the Hungarian grids; they are fixed and
// do not follow the Grid's ellipsoid.
constexpr GaussSphere HungarianSphere = {6378512.966, 1.000751489594, 1.003016135133};
constexpr GaussSphere EovSphere = {6379743.001, 1.000719704936, 1.0031100083};

// Swiss oblique cylinder on the Bessel ellipsoid.
constexpr double SwissR = 6378815.90365;
constexpr double SwissAlpha = 1.00072913843038;
constexpr double SwissB0 = 0.81869435858177;
constexpr double SwissK = 0.0030667323772751;

constexpr double RadToDeg = 57.29577951308232;

// Forward and inverse tables of the Hungarian EOV polynomial.
const double PolyEovForward[] = {
    667937.835923, 196217.758114,        // 0 0
    -334.753365408, 111165.249296,       // 0 1
    -0.0312212521859, 9.19628783226,     // 0 2
    -0.211710840326, 5.68725160432,      // 0 3
    -0.0913093953698, 0.0179440099222,   // 0 4
    0.071615465124, -0.00638716299551,   // 0 5
    75894.6612895, 228.678745145,        // 1 0
    -1422.25743384, -4.07953268215,      // 1 1
    0.0654100542549, -0.0160639520295,   // 1 2
    -0.101107473696, -0.0803890220302,   // 1 3
    -0.0379394610545, -0.0108516884678,  // 1 4
    -1.41797304478, 485.499406509,       // 2 0
    0.0239021070007, -9.15098806777,     // 2 1
    -0.0100822027789, 0.101049976621,    // 2 2
    0.029249163268, 0.00287266818931,    // 2 3
    -2.08266179249, -0.0282794730634,    // 3 0
    0.0798267588436, -0.0232804008004,   // 3 1
    -0.0270793242134, 0.0155098401618,   // 3 2
    -0.00195235930174, -0.0121397055873, // 4 0
    0.00333360981569, 0.00015703087191,  // 4 1
    0.000901585159014, 0.00155647261907, // 5 0
};

const double PolyEovInverse[] = {
    19.2758528258, 47.1207010103,                // 0 0
    3.83443583646e-08, 8.99552165668e-06,        // 0 1
    6.47792394045e-15, -6.83676295601e-15,       // 0 2
    2.98044555781e-21, -3.72037529645e-20,       // 0 3
    7.68883142228e-27, -7.62231837625e-28,       // 0 4
    -5.38232239572e-32, 2.01075764211e-33,       // 0 5
    1.31787188881e-05, -2.61894281665e-08,       // 1 0
    2.22203114411e-12, -4.59056667753e-15,       // 1 1
    3.72108867987e-19, -2.55253308324e-22,       // 1 2
    6.70171549715e-26, 6.42923712386e-27,        // 1 3
    5.39451065426e-32, 9.66713809561e-33,        // 1 4
    -6.56682544246e-15, -7.58363064108e-13,      // 2 0
    -3.2738087405e-21, -1.25976488029e-19,       // 2 1
    -2.01168434171e-28, -2.44230861441e-26,      // 2 2
    -4.78787325037e-32, -1.17515214247e-32,      // 2 3
    -1.24483781256e-19, 8.40823989583e-22,       // 3 0
    -7.35845975857e-26, 4.59392555312e-27,       // 3 1
    3.20270666716e-32, -2.54029228056e-32,       // 3 2
    9.64704233712e-28, 6.79499001994e-27,        // 4 0
    -9.90142943155e-33, 5.26020323167e-33,       // 4 1
    -2.27531826916e-33, -5.69572451688e-33,      // 5 0
};

const PolyTable PolyEovForwardTable = {19.2838053253, 47.1098600091, PolyEovForward};
const PolyTable PolyEovInverseTable = {667330.777776, 197421.113959, PolyEovInverse};

constexpr int MaxPolyDegree = 5;

void EvaluatePolynomial(int degree, const PolyTable& table, double x, double y, double& outX, double& outY)
{
    double px[MaxPolyDegree + 1];
    double py[MaxPolyDegree + 1];
    double dx = x - table.x0;
    double dy = y - table.y0;
    px[0] = py[0] = 1;
    for (int i = 1; i <= degree; ++i) {
        px[i] = px[i - 1] * dx;
        py[i] = py[i - 1] * dy;
    }
    double sx = 0;
    double sy = 0;
    const double* c = table.coef;
    for (int i = 0; i <= degree; ++i) {
        for (int j = 0; j <= degree - i; ++j, c += 2) {
            double w = px[i] * py[j];
            sx += c[0] * w;
            sy += c[1] * w;
        }
    }
    outX = sx;
    outY = sy;
}

} // namespace

bool Grid::GetPolyTables(int type, int& degree, const PolyTable*& forwardTable, const PolyTable*& inverseTable)
{
    struct Tables {
        int type, degree;
        const PolyTable* forward;
        const PolyTable* inverse;
    };
    static const Tables All[] = {
        {ProjPolyEov, 5, &PolyEovForwardTable, &PolyEovInverseTable},
        {ProjPolyRomania, 5, &Poly601ForwardTable, &Poly601InverseTable},
        {ProjPolyUk, 5, &Poly602ForwardTable, &Poly602InverseTable},
        {ProjPolyIreland, 5, &Poly603ForwardTable, &Poly603InverseTable},
        {ProjPolyNorthIreland, 2, &Poly604ForwardTable, &Poly604InverseTable},
    };
    for (const Tables& t : All) {
        if (t.type == type) {
            degree = t.degree;
            forwardTable = t.forward;
            inverseTable = t.inverse;
            return true;
        }
    }
    degree = 0;
    forwardTable = inverseTable = nullptr;
    return false;
}

bool Grid::TranPolynomial(int degree, const PolyTable& forwardTable, const PolyTable& inverseTable, Point& p,
    bool inverse)
{
    if (degree < 0 || degree > MaxPolyDegree || !InputOk(p, inverse))
        return false;
    double x;
    double y;
    if (!inverse) {
        EvaluatePolynomial(degree, forwardTable, p.x * RadToDeg, p.y * RadToDeg, x, y);
        return Store(p, x, y, p.z);
    }
    EvaluatePolynomial(degree, inverseTable, p.x, p.y, x, y);
    return StoreGeodetic(p, x * DegToRad, y * DegToRad, p.z);
}

// ---- Gauss sphere ----
//
// The formulas below work with sines and cosines of the sphere latitudes
// rather than the angles: with psi the isometric latitude,
// tan(phi/2 + pi/4) = exp(atanh(sin phi)) and phi = 2 atan(w) - pi/2 gives
// sin phi = (w^2 - 1)/(w^2 + 1), cos phi = 2w/(w^2 + 1). That saves most of
// the trigonometry of the textbook form on this hot path.

void Grid::PrepareGaussSphere(bool eov)
{
    const GaussSphere& s = eov ? EovSphere : HungarianSphere;
    derived.gsR = s.r;
    derived.gsN = s.n;
    derived.gsK = s.k;
    derived.gsLogK = std::log(s.k);
    derived.gsSinPhi0 = std::sin(lat0);
    derived.gsCosPhi0 = std::cos(lat0);
    stale = false;
}

// phi' = 2 atan(k tan(phi/2 + pi/4)^n ((1 - e sin phi)/(1 + e sin phi))^(n e/2)) - pi/2
void Grid::GaussLatitude(double phi, double& sinSphere, double& cosSphere) const
{
    const GridConstants& c = derived;
    double s = std::sin(phi);
    double psi = std::atanh(s) - e * std::atanh(e * s);
    double w = c.gsK * std::exp(c.gsN * psi);
    sinSphere = 1 - 2 / (w * w + 1);
    cosSphere = 2 / (w + 1 / w);
}

// phi = LatitudeFromIsometric((tan(phi'/2 + pi/4) / k)^(1/n))
double Grid::LatitudeFromGauss(double sinSphere) const
{
    const GridConstants& c = derived;
    return LatitudeFromIsometric(std::exp((std::atanh(sinSphere) - c.gsLogK) / c.gsN));
}

bool Grid::TranHungarianStereo(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareGaussSphere(false);
    const GridConstants& c = derived;
    double r = c.gsR;
    if (!inverse) {
        double sp;
        double cp;
        GaussLatitude(p.y, sp, cp);
        double delta = c.gsN * (lon0 - p.x);
        double cd = std::cos(delta);
        double aa = 1 + sp * c.gsSinPhi0 + cp * c.gsCosPhi0 * cd;
        double x = 2 * r * cp * std::sin(delta) / aa + falseEasting;
        double y = 2 * r * (cp * c.gsSinPhi0 * cd - sp * c.gsCosPhi0) / aa + falseNorthing;
        return Store(p, x, y, p.z);
    }
    double xx = p.x - falseEasting;
    double yy = p.y - falseNorthing;
    double q = (xx * xx + yy * yy) / (4 * r);
    double sinS = ((r - q) * c.gsSinPhi0 - yy * c.gsCosPhi0) / (r + q);
    double delta = std::atan2(xx, yy * c.gsSinPhi0 + (r - q) * c.gsCosPhi0);
    return StoreGeodetic(p, lon0 - delta / c.gsN, LatitudeFromGauss(sinS), p.z);
}

bool Grid::HungarianCylinder(Point& p, bool inverse, bool eov)
{
    if (!InputOk(p, inverse))
        return false;
    if (stale)
        PrepareGaussSphere(eov);
    const GridConstants& c = derived;
    double kr = k0 * c.gsR;
    // The older cylinder counts its axes the other way round.
    double axis = eov ? 1 : -1;
    if (!inverse) {
        double sp;
        double cp;
        GaussLatitude(p.y, sp, cp);
        double l = c.gsN * (p.x - lon0);
        // phi'' = asin(sin phi' cos phi0 - cos l cos phi' sin phi0), used
        // through its sine: ln tan(phi''/2 + pi/4) = atanh(sin phi'').
        double sin2 = sp * c.gsCosPhi0 - std::cos(l) * cp * c.gsSinPhi0;
        double lam2 = std::asin(std::sin(l) * cp / std::sqrt(1 - sin2 * sin2));
        double x = falseEasting + axis * lam2 * kr;
        double y = falseNorthing + axis * std::atanh(sin2) * kr;
        return Store(p, x, y, p.z);
    }
    // phi'' = 2 atan(exp(Y)) - pi/2: sin phi'' = tanh Y, cos phi'' = 1/cosh Y.
    double yn = axis * (p.y - falseNorthing) / kr;
    double sin2 = std::tanh(yn);
    double cos2 = 1 / std::cosh(yn);
    double lam2 = axis * (p.x - falseEasting) / kr;
    double sinS = sin2 * c.gsCosPhi0 + std::cos(lam2) * cos2 * c.gsSinPhi0;
    double lon = (std::asin(std::sin(lam2) * cos2 / std::sqrt(1 - sinS * sinS)) + c.gsN * lon0) / c.gsN;
    return StoreGeodetic(p, lon, LatitudeFromGauss(sinS), p.z);
}

bool Grid::TranHungarianCylinder(Point& p, bool inverse)
{
    return HungarianCylinder(p, inverse, false);
}

bool Grid::TranEov(Point& p, bool inverse)
{
    return HungarianCylinder(p, inverse, true);
}

// ---- Swiss oblique cylinder ----

bool Grid::TranSwiss(Point& p, bool inverse)
{
    if (!InputOk(p, inverse))
        return false;
    stale = false; // its constants are fixed
    double sinB0 = std::sin(SwissB0);
    double cosB0 = std::cos(SwissB0);
    if (!inverse) {
        double phi = p.y;
        double es = e * std::sin(phi);
        double s = SwissAlpha * std::log(std::tan(QuarterPi + phi / 2))
            - SwissAlpha * e / 2 * std::log((1 + es) / (1 - es)) + SwissK;
        double b = 2 * std::atan(std::exp(s)) - HalfPi;
        double l = SwissAlpha * (p.x - lon0);
        double lBar = std::atan(std::sin(l) / (sinB0 * std::tan(b) + cosB0 * std::cos(l)));
        double bBar = std::asin(cosB0 * std::sin(b) - sinB0 * std::cos(b) * std::cos(l));
        double x = SwissR * lBar + falseEasting;
        double y = SwissR * std::log(std::tan(bBar / 2 + QuarterPi)) + falseNorthing;
        return Store(p, x, y, p.z);
    }
    double bBar = 2 * std::atan(std::exp((p.y - falseNorthing) / SwissR)) - HalfPi;
    double lBar = (p.x - falseEasting) / SwissR;
    double b = std::asin(cosB0 * std::sin(bBar) + sinB0 * std::cos(bBar) * std::cos(lBar));
    double l = std::atan(std::sin(lBar) / (cosB0 * std::cos(lBar) - sinB0 * std::tan(bBar)));
    double lon = lon0 + l / SwissAlpha;
    double s = (std::log(std::tan(QuarterPi + b / 2)) - SwissK) / SwissAlpha;
    double phi = b;
    for (int i = 0; i < 5; ++i)
        phi = 2 * std::atan(std::exp(s + e * std::log(std::tan(QuarterPi + std::asin(e * std::sin(phi)) / 2))))
            - HalfPi;
    return StoreGeodetic(p, lon, phi, p.z);
}
