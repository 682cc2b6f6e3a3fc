#pragma once

#include <cstdint>

#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/String.h"

// Geometry types as stored in records and files.
enum GeometryType : int32_t {
    GeometryNone = 0,
    GeometryPoint = 1,
    GeometryLine = 2,
    GeometryArea = 3,
};

// Min x, min y, max x, max y.
struct BoundingBox {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    // widen false copies other; widen true grows this box to take it in.
    // Neither box is tested for emptiness.
    void Merge(const BoundingBox& other, bool widen);
};

// All zero: a table's extent not worked out yet, or a row's box to be
// worked out from its points.
inline bool IsZeroBox(const BoundingBox& b)
{
    return b.minX == 0 && b.minY == 0 && b.maxX == 0 && b.maxY == 0;
}

// One part: an open path of a line, a ring of an area (its first point not
// repeated at the end), or a run of points. The lon/lat flag of the measures
// turns degrees into metres (111319.49 m a degree).
class GeometryPart : public Array<Point> {
public:
    double GetLength(bool lonLat) const;      // as an open path
    double GetPerimeter(bool lonLat) const;   // as a closed ring
    double GetSignedArea(bool lonLat) const;  // clockwise (y up) is positive
    void GetAverage(Point& out) const;        // mean of the points; 0,0,0 when empty
    // The three measures above in one pass, each added to its sum: equal to
    // adding GetLength, GetPerimeter and GetSignedArea.
    void AddMeasures(bool lonLat, double& length, double& perimeter, double& area) const;
    // AddMeasures of two parts, planar, each added to its three measures
    // (length, perimeter, area): the same doubles, the work of the two side
    // by side.
    static void AddPlanarMeasuresPair(
        const GeometryPart& a, double* measuresA, const GeometryPart& b, double* measuresB);

    // Crossing-number test with a half-open rule on y; a point equal to a
    // vertex is outside. Rings of fewer than 3 points contain nothing.
    bool ContainsPoint(const Point& p) const;

private:
    // The ring's sum begun with its closing term.
    double StartRingSum() const;
    // AddMeasures from segment from on (at least 1; segment i ends at point
    // i), the segments before it summed into open and ring.
    void AddMeasuresFrom(bool lonLat, int from, double open, double ring, double& length, double& perimeter,
        double& area) const;
};

class Geometry {
public:
    int32_t type = GeometryNone;
    Array<GeometryPart> parts;
    BoundingBox box;      // valid after UpdateBox
    Point labelPoint;     // valid after UpdateLabelPoint

    // Copies are deep: a geometry owns its parts and their points.
    // Sets the type and drops the parts (their storage is kept for reuse).
    void Init(int32_t newType);
    Geometry& CopyFrom(const Geometry& other);

    bool IsEmpty() const;
    bool AddPoint(const Point& p);  // to the last part; makes one if none
    bool RemovePoint(int partIndex, int pointIndex);
    int GetPointCount() const;
    Point GetPoint(int index) const;  // running index over all parts
    bool GetLastSegment(Point& previous, Point& last) const;

    double GetLength(bool lonLat) const;
    double GetPerimeter(bool lonLat) const;
    double GetArea(bool lonLat) const;  // signed sum over all rings
    double GetSlope(bool lonLat, bool degrees) const;

    const BoundingBox& UpdateBox();
    void UpdateLabelPoint();
    bool ComputeAreaLabelPoint();

    // Text form: line:[0,0 10.5,3],[20,0 20,10,112.25]
    bool ToText(String& out) const;
    bool FromText(const char* text);

    // Relations; planar, on x and y only. None of them changes either side.
    bool IsPointNear(const Point& p, double distance) const;
    bool IsNear(const Geometry& other, double distance) const;
    bool Intersects(const Geometry& other) const;
    bool IsInside(const Geometry& other) const;
    // Number of rings of this geometry containing p (odd means inside an area).
    int CountContainingRings(const Point& p) const;

    // Makes this a point geometry of the crossings of segment s-e with the
    // rings of area, ordered along the segment, z holding the parameter.
    bool IntersectSegment(const Point& s, const Point& e, const Geometry& area);

    // Clean-up and builders; none of them updates box or label point.
    int Validate();
    // Validate for a geometry as a file gave it: repeated points stay, a
    // ring loses only the one point that closes it.
    int ValidateKeepingVertices();
    bool Generalize(double tolerance);
    bool Reverse();
    bool MakeRectangle(double x, double y, double width, double height, double shift);
    bool MakeEllipse(double cx, double cy, double rx, double ry, double startAngle,
                     double sweepAngle);
};

// Intersection of the infinite lines a1-a2 and b1-b2 (x and y of out);
// false when they are parallel or the segments share an end point.
bool IntersectLines(const Point& a1, const Point& a2, const Point& b1, const Point& b2,
                    Point& out);
