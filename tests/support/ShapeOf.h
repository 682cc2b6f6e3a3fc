#pragma once

#include "features/Geometry.h"

#include <gtest/gtest.h>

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

// The geometry of a text form such as "line:[0,0 10,5]"; a text that does
// not read fails the test.
inline Geometry ShapeOf(const char* text)
{
    Geometry g;
    EXPECT_TRUE(g.FromText(text)) << text;
    return g;
}
