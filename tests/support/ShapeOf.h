#pragma once

#include "features/Geometry.h"

#include <initializer_list>

// A geometry of type with the points in one part, for setting a tool's
// shape up before a step.
inline Geometry ShapeOf(int type, std::initializer_list<Point> points)
{
    Geometry g;
    g.Init(type);
    for (const Point& p : points)
        g.AddPoint(p);
    return g;
}
