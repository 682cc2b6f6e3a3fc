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
};

// Half the sum of (x[i] - x[i-1]) (y[i] + y[i-1]) over the ring: positive
// for a clockwise ring.
double DivisionRingArea(const GeometryPart& ring);

// The part areas of a method in square map units, from the method's text;
// factor is the square metres of the area unit. total is the ring's area.
DivisionTargetResult BuildDivisionTargets(int method, const char* text, double factor, double total,
    Array<double>& targets);

struct DivisionChord {
    int forwardIndex = 0;
    Point forward;
    int backwardIndex = 0;
    Point backward;
};

struct DivisionOutcome {
    // A sweep step found no crossing (a concave vertex seen from the start
    // line): that step's area was not counted.
    bool concave = false;
    // The division ended on a geometric dead end before every target.
    bool stoppedEarly = false;
};

// Cuts the ring into parts of the target areas, swept from the ring's vertex
// on the side of the line p1-p2 that extends less far. The parts are
// appended to parts; false when an append failed or the input cannot be
// divided (fewer than 3 points, equal or non-finite line ends).
bool DivideRing(const GeometryPart& ring, const Point& p1, const Point& p2, const Array<double>& targets,
    Array<Geometry>& parts, DivisionOutcome& outcome);

// The start vertex: the farthest vertex of the side of the line that
// extends less far from it; -1 for an empty ring.
int DivisionStartVertex(const GeometryPart& ring, const Point& p1, const Point& p2);
