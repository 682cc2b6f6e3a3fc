#pragma once

#include "features/Geometry.h"
#include "foundation/Array.h"

// The sampling nets laid over one area: point nets, random points, a line
// net and cells, all anchored to an origin and optionally turned about it.
enum SamplingMethod {
    SampleRectangleNet = 1,
    SampleTriangleNet = 2,
    SampleRandom = 3,
    SampleLineNet = 4,
    SampleRectangles = 5,
    SampleTriangles = 6,
    SampleHexagons = 7,
    SampleStrips = 8,
};

// Beyond this many estimated features a pattern makes nothing.
inline constexpr int SamplingMaxFeatures = 100000;

struct SamplingPattern {
    int method = SampleRectangleNet;
    // Geometry type of the layer that will take the features.
    int targetType = GeometryPoint;
    bool geographic = false;
    // Random: the wanted points; otherwise written back as the features made.
    int count = 0;
    // Random writes its point spacing back into both sizes.
    double width = 0;
    double height = 0;
    double originX = 0;
    double originY = 0;
    double direction = 0; // degrees, clockwise
    bool insideOnly = true;
    double sideDistance = 0;
    // Out: the area's surface per feature.
    double surface = 0;
    // Out: the method does not fit the target layer.
    bool mismatch = false;
};

// True when at least one feature was made (Random: when it ran). The
// features replace the content of out, except on a mismatch or a refusal
// before the area is looked at, which leave out as it was.
bool GenerateSamplingPattern(const Geometry& area, SamplingPattern& pattern, Array<Geometry>& out);

// Start(m, o, s): the first position at or above m a whole number of steps s
// from o (one step below m when o lies below m).
double PatternStart(double m, double o, double s);
