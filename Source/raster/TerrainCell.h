#pragma once

#include <cmath>

// The 3x3 neighbourhood of a height cell, row by row from the upper left
// (z[4] the centre), and what the terrain colour modes make of it. The
// display and the pixel readout both take it, so a colour and the number
// shown for the same pixel come from one formula.
struct TerrainCell {
    float z[9] = {};

    // The relief shade: the difference across the upper-left to lower-right
    // diagonal, lit from the upper left.
    float Shade() const { return -2 * z[0] - z[1] - z[3] + z[5] + z[7] + 2 * z[8]; }

    // Rise per unit east and per unit north over the cell's eight neighbours.
    double RiseEast(double pixelWidth) const
    {
        return double(z[2] + z[5] + z[8] - z[0] - z[3] - z[6]) / (6 * pixelWidth);
    }
    double RiseNorth(double pixelHeight) const
    {
        return double(z[0] + z[1] + z[2] - z[6] - z[7] - z[8]) / (6 * pixelHeight);
    }

    // Degrees clockwise from north of the downhill direction, 0..360.
    float Aspect(double pixelWidth, double pixelHeight) const
    {
        const double a = 90 - std::atan2(-RiseNorth(pixelHeight), -RiseEast(pixelWidth)) * 57.29577951308232;
        return static_cast<float>(a < 0 ? a + 360 : a);
    }

    // Percent grade.
    float Slope(double pixelWidth, double pixelHeight) const
    {
        const double dx = RiseEast(pixelWidth), dy = RiseNorth(pixelHeight);
        return static_cast<float>(100 * std::sqrt(dx * dx + dy * dy));
    }
};
