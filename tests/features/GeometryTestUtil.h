#pragma once

#include <initializer_list>

#include "features/Geometry.h"

// Builds a geometry from parts written as {x, y} or {x, y, z} lists.
inline Geometry MakeGeometry(int32_t type, std::initializer_list<std::initializer_list<Point>> parts)
{
    Geometry g;
    g.Init(type);
    for (const auto& pts : parts) {
        GeometryPart* part = g.parts.AddEmpty();
        part->SetCount(0);
        for (const Point& p : pts)
            part->Add(p);
    }
    return g;
}

inline Geometry Square(double x0, double y0, double size)
{
    // Clockwise with y up.
    return MakeGeometry(GeometryArea,
                        {{{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}}});
}
