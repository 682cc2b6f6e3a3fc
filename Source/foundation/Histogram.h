#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

// Value counts over a range split into bins of a round step, with the running
// statistics of the values that fill it.
class Histogram {
public:
    // Rounds the range to a step giving about binsWanted bins, then sizes and
    // clears the counts. False (nothing changed) when min > max, when the
    // input is not finite or binsWanted below 1, or when the counts cannot be
    // allocated. min equal to max gives no bins and keeps the range.
    bool Init(double min, double max, int binsWanted);

    int32_t count = 0; // values added
    double statMin = 0;
    double statMax = 0;
    double sum = 0;
    double sumSquares = 0;
    String name;
    int32_t paletteId = 100;
    int32_t binCount = 0;
    Array<int32_t> bins;
    double rangeStart = 0;
    double rangeEnd = 0;
    double step = 0;
    double binsPerUnit = 0;
};
