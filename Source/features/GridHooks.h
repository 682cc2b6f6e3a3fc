#pragma once

class Geometry;
class Grid; // a coordinate reference system of the coordinate subsystem
struct Point;

// What the feature model needs of coordinate systems, which live in a higher
// subsystem. Features holds Grid only by pointer; the coordinate subsystem
// fills the hooks once at start, before any table is read. A null Grid
// pointer stands for the default system, WGS84 geographic.

// Projection type of geographic coordinates (longitude and latitude in
// degrees), for which lengths and areas are measured in metres on the
// sphere.
inline constexpr int GeographicProjectionType = 100;

struct GridHooks {
    // The projection type code of a grid.
    int (*getProjectionType)(const Grid& grid) = nullptr;
    // Moves x, y and z of p from the source system to the target system
    // through WGS84; null stands for WGS84 geographic. False when the point
    // could not be transformed (it is then unchanged).
    bool (*transformPoint)(Grid* source, Grid* target, Point& p) = nullptr;
    // Every point of every part from the source system to the target; does
    // nothing when both have the same datum and grid.
    bool (*transformGeometry)(Grid& source, Grid& target, Geometry& geometry) = nullptr;
};

GridHooks& GetGridHooks();

// Through the hooks. Without them (tests that leave them empty) a grid is
// geographic and transforms leave the coordinates as they are and say so.
int GetProjectionType(const Grid* grid);
bool IsGeographic(const Grid* grid);
bool TransformPoint(Grid* source, Grid* target, Point& p);
bool TransformGeometry(Grid& source, Grid& target, Geometry& geometry);
