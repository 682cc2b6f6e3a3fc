#pragma once

#include "foundation/Point.h"

#include <cmath>

// The east and north differences from the position to the stake-out target
// (x east, y north, z zero), as the readout shows them and the overlay draws
// its line, distance and turn. On a geographic map the points are degrees
// and the differences metres, longitude scaled by the cosine of the
// position's latitude, as Distance does.
inline Point StakeoutOffset(const Point& position, const Point& target, bool geographic)
{
    Point d { target.x - position.x, target.y - position.y, 0.0 };
    if (geographic) {
        d.y *= MetresPerDegree;
        d.x *= MetresPerDegree * std::cos(position.y * 0.017453292519943295);
    }
    return d;
}
