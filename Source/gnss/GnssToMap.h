#pragma once

#include "foundation/Point.h"

class Grid;
class TranGrid;

// A receiver position in map coordinates.
struct GnssMapFix {
    Point position; // after the antenna offset
    Point antenna; // before the offset; all zero without one
    int geoid = 0; // the geoid model's answer, 1 when it held the point
};

// The receiver's WGS84 position (longitude, latitude, height) in the map's
// system: the geoid height, then the antenna offset of the settings along the
// course (degrees). A null target leaves the WGS84 coordinates. False when
// there is no position (longitude and latitude both zero).
bool GnssToMap(
    const Point& wgs84, double course, Grid& wgs84Grid, Grid* target, TranGrid& geoid, GnssMapFix& out);

// Moves q by the antenna offset of the settings, forward along the course and
// to its right; on a geographic map q is in degrees. Gives back q as it was
// before the move, or the zero point when there is no offset.
Point ApplyAntennaOffset(Point& q, double course, bool geographic);
