#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"

class Geometry;

// Walks the first part of a line once and gives the points at growing
// distances along it. A fresh walker (all zeros) is used for one line.
class DynamicSegment {
public:
    // Appends the point at the distance along the line, with z 0. False,
    // appending nothing, for a point geometry, a distance past the end (and
    // every call after that), and a distance that is not a number or lies
    // behind the segment the walker stands on.
    bool MeasurePoints(const Geometry& geometry, double distance, Array<Point>& points);

    int nextSegment = 0;
    double startDistance = 0;
    double segmentLength = 0;
    double startX = 0;
    double startY = 0;
    double directionX = 0;
    double directionY = 0;
    double lastX = 0;
    double lastY = 0;
    bool usedUp = false;

private:
    bool EnterNextSegment(const Geometry& geometry);
};
