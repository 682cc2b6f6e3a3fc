#pragma once

#include <cstdint>

#include "features/Geometry.h"
#include "foundation/Point.h"

class Layer;

// What a snap hit is; the numbers are also the bits of the mode flags, and a
// larger number wins over a smaller one.
enum SnapKind : int32_t {
    SnapNone = 0,
    SnapInside = 1,
    SnapGrid = 2,
    SnapAngle = 4,
    SnapAxis = 8,
    SnapNearest = 16,
    SnapPerpendicular = 32,
    SnapMiddle = 64,
    SnapVertex = 128,
};

// Finds where a cursor snaps. The caller resets the hit fields, sets cursor,
// reference point, tolerance and modes, then feeds one geometry after another
// to Snap and reads the best hit at the end. Distances are squared.
class SnapEngine {
public:
    bool enabled = true;
    int32_t modes = SnapVertex | SnapPerpendicular | SnapNearest | SnapInside;
    BoundingBox searchBox;  // for the caller's candidate search only
    double tolerance = 25.0;  // squared, in map units
    double angleStep = 15.0;  // degrees
    double gridStep = 100.0;  // map units
    Point cursor;
    Point reference;  // previous vertex; equal to the cursor when there is none

    int32_t hitKind = SnapNone;
    double bestDistance = 0.0;
    int32_t partIndex = 0;
    int32_t pointIndex = 0;
    Point snapped;
    Point segmentStart;
    Point segmentEnd;
    Layer* layer = nullptr;  // written by the layer code
    int32_t recordIndex = -1;

    // The kind of a hit made by this call, or 0. Never changes g.
    int32_t Snap(const Geometry& g);

private:
    double Bound(int32_t kind) const { return hitKind >= kind ? bestDistance : tolerance; }
    bool Take(int32_t kind, double distance);
    void SetSegmentHit(int part, int first, const Point& a, const Point& b);
};
