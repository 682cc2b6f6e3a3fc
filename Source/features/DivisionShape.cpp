#include "features/DivisionShape.h"

#include <cmath>

bool DivisionShape::FindFarthestPoints(const Point& a, const Point& b)
{
    if (a.x == b.x && a.y == b.y)
        return false;
    double ux = b.x - a.x, uy = b.y - a.y;
    double length2 = ux * ux + uy * uy;
    double length = std::sqrt(length2);
    int left = 0, right = 0;
    double leftMax = -1, rightMax = -1;
    for (int i = 0; i < points.GetCount(); i++) {
        const Point& p = points[i];
        double r = (ux * (p.y - a.y) - uy * (p.x - a.x)) / length2; // > 0 left of a-b
        double distance = std::fabs(r) * length;
        if (r >= 0 && distance > leftMax) {
            leftMax = distance;
            left = i;
        }
        if (r <= 0 && distance > rightMax) {
            rightMax = distance;
            right = i;
        }
    }
    startIndex = rightMax > leftMax ? left : right;
    start = points.GetCount() > 0 ? points[startIndex] : Point();
    dx = ux;
    dy = uy;
    second = Point { start.x + dx, start.y + dy, 0 };
    cuts.SetCount(0);
    return cuts.Add(DivisionCut { startIndex, start, startIndex, start });
}

void DivisionShape::Free()
{
    spareIndex = -1;
    indexes.Clear();
    cuts.Clear();
    points.Clear();
}
