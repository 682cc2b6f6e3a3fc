#pragma once

#include "features/Geometry.h"
#include "foundation/Array.h"
#include "foundation/Point.h"

// The division of one ring into parts by cuts parallel to a cutting line.
enum AreaDivideMethod { DivideGivenNumber = 0, DivideSameSize = 1, DivideGivenAreas = 2, DivideByRatios = 3 };

enum DivisionTargetResult {
    DivisionTargetsOk = 0,
    DivisionNoArea, // "Can not create any area!"
    DivisionTooMany, // "Too many areas!"
    DivisionMoreThanTheArea, // given areas that add up to more than the parcel
};

// Half the sum of (x[i] - x[i-1]) (y[i] + y[i-1]) over the ring: positive
// for a clockwise ring.
double DivisionRingArea(const GeometryPart& ring);
// The area of an area geometry: its shells less its holes (rings told apart
// by how deep they nest), whichever way each ring runs.
double DivisionAreaOf(const Geometry& area);

// The part areas of a method in square map units, from the method's text;
// factor is the square metres of the area unit. total is the ring's area.
DivisionTargetResult BuildDivisionTargets(int method, const char* text, double factor, double total,
    Array<double>& targets);

struct DivisionOutcome {
    // The area crosses itself, or a ring is too short: it cannot be divided.
    bool invalid = false;
    // A part came out other than its target (a shape the cuts cannot part
    // as asked): nothing was divided.
    bool stoppedEarly = false;
};

// Cuts the area (its rings: shells and holes, by nesting) into parts by cuts
// parallel to the line p1-p2, swept from the area's vertex on the side of
// the line that extends less far. Each part but the last has its target
// area, the last holds what is left; a part may be several pieces where a
// notch or a hole parts a strip. The parts cover the area exactly and never
// overlap. They are appended to parts; false, with nothing appended, when
// the area cannot be divided so.
bool DivideArea(const Geometry& area, const Point& p1, const Point& p2, const Array<double>& targets,
    Array<Geometry>& parts, DivisionOutcome& outcome);
// The same for one ring.
bool DivideRing(const GeometryPart& ring, const Point& p1, const Point& p2, const Array<double>& targets,
    Array<Geometry>& parts, DivisionOutcome& outcome);

// The start vertex: the farthest vertex of the side of the line that
// extends less far from it; -1 for an empty ring.
int DivisionStartVertex(const GeometryPart& ring, const Point& p1, const Point& p2);
