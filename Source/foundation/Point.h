#pragma once

// A position: x easting or longitude, y northing or latitude, z height
// (0 when unknown). Plain data; a new point is all zero.
struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
