#pragma once

// Post-processed corrections of a CHC receiver: a text file of recorded
// positions with their corrected WGS84 positions, applied to every matching
// vertex of a vector layer.

#include "foundation/Array.h"

#include <string>

class LayerVector;

struct ChcCorrection {
    double x = 0; // the recorded position, in layer coordinates
    double y = 0;
    double third = 0; // kept, not used
    double correctedX = 0; // WGS84 longitude
    double correctedY = 0; // WGS84 latitude
    double correctedZ = 0;
};

class ChcCorrectionSet {
public:
    explicit ChcCorrectionSet(LayerVector* target)
        : layer(target)
    {
    }

    // Appends the corrections of the file; false without a layer, an
    // unreadable file (silently), a file without the header (with a message)
    // or without one valid line.
    bool Read(const std::string& path);
    // The number of vertices moved.
    int Apply();

    // The match tolerance of a coordinate: degrees below 190, metres above.
    static double Tolerance(double a, double b);

    LayerVector* layer = nullptr; // not owned
    Array<ChcCorrection> corrections;
};
