#pragma once

// Small helpers shared by the projection formulas of this folder.

#include "foundation/Point.h"

#include <cmath>

namespace ProjectionMath {

constexpr double Pi = 3.14159265358979323846;
constexpr double HalfPi = Pi / 2;
constexpr double QuarterPi = Pi / 4;
constexpr double DegToRad = 0.017453292519943295;

// Rounding of degree conversions may put a pole a hair beyond pi/2.
constexpr double PoleSlack = 1e-12;

inline bool IsFinite3(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// A forward formula takes longitude and latitude in radians: both finite and
// the latitude not beyond a pole.
inline bool GeodeticInputOk(const Point& p)
{
    return IsFinite3(p.x, p.y, p.z) && std::fabs(p.y) <= HalfPi + PoleSlack;
}

inline bool GridInputOk(const Point& p)
{
    return IsFinite3(p.x, p.y, p.z);
}

inline bool InputOk(const Point& p, bool inverse)
{
    return inverse ? GridInputOk(p) : GeodeticInputOk(p);
}

// Writes a result only when all of it is finite, so a failed conversion
// never leaves NaN or infinity in the caller's point.
inline bool Store(Point& p, double x, double y, double z)
{
    if (!IsFinite3(x, y, z))
        return false;
    p.x = x;
    p.y = y;
    p.z = z;
    return true;
}

// A geodetic result must also lie on the ellipsoid's latitude range.
inline bool StoreGeodetic(Point& p, double lon, double lat, double z)
{
    if (!(std::fabs(lat) <= HalfPi + PoleSlack))
        return false;
    return Store(p, lon, lat, z);
}

// ((1 - e sin phi) / (1 + e sin phi))^(e/2)
inline double EccentricTerm(double e, double sinPhi)
{
    if (e == 0)
        return 1;
    double es = e * sinPhi;
    return std::pow((1 - es) / (1 + es), e / 2);
}

// t(phi) = tan(pi/4 - phi/2) / ((1 - e s)/(1 + e s))^(e/2)
inline double ConformalT(double e, double phi)
{
    return std::tan(QuarterPi - phi / 2) / EccentricTerm(e, std::sin(phi));
}

// m(phi) = cos phi / sqrt(1 - e^2 sin^2 phi)
inline double ConformalM(double e2, double phi)
{
    double s = std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - e2 * s * s);
}

} // namespace ProjectionMath
