#pragma once

#include "foundation/Array.h"

class Geometry;
class GeometryPart;
class Grid;
struct Point;

// Coordinate systems applied to feature geometry. A null Grid pointer
// stands for the default system, WGS84 geographic.

// The projection type code of a grid (100 geographic for null).
int GetProjectionType(const Grid* grid);
// Longitude and latitude in degrees, for which lengths and areas are
// measured in metres on the sphere.
bool IsGeographic(const Grid* grid);
// Moves x, y and z of p from the source system to the target through WGS84.
// False when the point could not be transformed (it is then unchanged).
bool TransformPoint(Grid* source, Grid* target, Point& p);
// Every point of every part from the source system to the target; nothing
// to do when both have the same datum and grid. Each point is converted
// even when another failed; false when any step failed.
bool TransformGeometry(Grid& source, Grid& target, Array<GeometryPart>& parts);
bool TransformGeometry(Grid& source, Grid& target, Geometry& geometry);
