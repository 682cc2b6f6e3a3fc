#pragma once

#include <cmath>

// A position: x easting or longitude, y northing or latitude, z height
// (0 when unknown). Plain data; a new point is all zero.
struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    // Degrees from 0 to under 360, clockwise from north (the y axis).
    double AzimuthTo(const Point& other) const
    {
        double a = std::atan2(other.x - x, other.y - y) * 57.29577951308232;
        if (a < 0) {
            a += 360;
            if (a >= 360) // a tiny negative angle rounds up to a full turn
                a = 0;
        }
        return a;
    }
};

// Metres per degree of latitude; longitude degrees shrink by the cosine.
inline constexpr double MetresPerDegree = 111319.49;

// Planar distance of two points, z ignored. With geographic set the points are
// longitude/latitude in degrees and the result is in metres, longitude scaled
// by the cosine of a's latitude.
inline double Distance(const Point& a, const Point& b, bool geographic)
{
    double dy = a.y - b.y;
    double dx = a.x - b.x;
    if (geographic) {
        dy *= MetresPerDegree;
        dx *= MetresPerDegree * std::cos(a.y * 0.017453292519943295);
    }
    return std::sqrt(dx * dx + dy * dy);
}
