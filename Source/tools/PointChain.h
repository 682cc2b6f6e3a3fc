#pragma once

// Chains the points of one group into polylines: each point in list order
// adds one neighbour to the line being built, skipping a neighbour that lies
// on a parallel feature, and a point with nothing to add closes the line.

#include "foundation/Point.h"

#include <functional>
#include <vector>

// The neighbours of one point within the distance limit: the three nearest
// (i1 nearest) and the nearest with a higher index. Equal distances rank the
// lower index first. -1 where there is none.
struct ChainNeighbours {
    int i1 = -1;
    int i2 = -1;
    int i3 = -1;
    int ahead = -1;
};

// The angle at the point between the directions to a and b, in degrees;
// 0 when either direction has no length.
double ChainAngle(const Point& at, const Point& a, const Point& b);

// The point that follows point m on its line, or -1 when the line ends at m.
// tolerance is the allowed distance of a perpendicular angle from 90 degrees.
int ChainNextPoint(const Point* points, int m, const ChainNeighbours& near, int tolerance);

// Lines as point indices, each started by its first point. search fills the
// neighbours of a point.
void ChainPointsBy(int count, const Point* points, int tolerance,
    const std::function<void(int m, ChainNeighbours& near)>& search, std::vector<std::vector<int>>& lines);

// The same with the built-in grid search. Points that are no numbers are
// never anybody's neighbour.
void ChainPoints(int count, const Point* points, double maxDistance, int tolerance,
    std::vector<std::vector<int>>& lines);

// The neighbour search by looking at every point; the reference the grid
// search must agree with.
void ChainNeighboursByScan(int count, const Point* points, double maxDistance, int m, ChainNeighbours& near);
