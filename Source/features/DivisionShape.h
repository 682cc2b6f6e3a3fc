#pragma once

#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Point.h"

// The two ends of one cut line on the ring being divided.
struct DivisionCut {
    int32_t index1 = 0;
    Point point1;
    int32_t index2 = 0;
    Point point2;
};

// Working polygon of the area division: a copy of the ring, the cutting
// direction and the vertex where the first cut line starts.
class DivisionShape {
public:
    Array<Point> points;
    Point start;
    Point second; // a second point on the first cut line
    double dx = 0;
    double dy = 0;
    int32_t startIndex = 0;
    int32_t spareIndex = -1;
    Array<int> indexes;
    Array<DivisionCut> cuts;

    // Chooses the start vertex for cut lines parallel to a-b: the farthest
    // vertex on the side that reaches less far from the line through a and b.
    bool FindFarthestPoints(const Point& a, const Point& b);
    void Free();
};
