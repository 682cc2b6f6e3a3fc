#include "tools/DynamicSegment.h"

#include "features/Geometry.h"
#include "foundation/CallTrace.h"

#include <cmath>

bool DynamicSegment::EnterNextSegment(const Geometry& geometry)
{
    if (nextSegment > 0)
        startDistance += segmentLength;
    int i = nextSegment++;
    if (geometry.parts.GetCount() == 0 || i + 1 >= geometry.parts[0].GetCount()) {
        usedUp = true;
        return false;
    }
    const Point& a = geometry.parts[0][i];
    const Point& b = geometry.parts[0][i + 1];
    startX = a.x;
    startY = a.y;
    directionX = b.x - a.x;
    directionY = b.y - a.y;
    segmentLength = std::sqrt(directionX * directionX + directionY * directionY);
    if (segmentLength > 0) {
        directionX /= segmentLength;
        directionY /= segmentLength;
    }
    return true;
}

bool DynamicSegment::MeasurePoints(const Geometry& geometry, double distance, Array<Point>& points)
{
    CallTrace trace("DynamicSegment::MeasurePoints");
    if (geometry.type == GeometryPoint || usedUp)
        return false;
    // Behind the current segment the formula would extrapolate off the line.
    if (!std::isfinite(distance) || distance < 0 || (nextSegment > 0 && distance < startDistance))
        return false;
    if (nextSegment == 0 && !EnterNextSegment(geometry))
        return false;
    while (!(distance <= startDistance + segmentLength)) {
        if (!EnterNextSegment(geometry))
            return false;
    }
    double along = distance - startDistance;
    lastX = startX + along * directionX;
    lastY = startY + along * directionY;
    if (!std::isfinite(lastX) || !std::isfinite(lastY))
        return false;
    return points.Add(Point {lastX, lastY, 0});
}
