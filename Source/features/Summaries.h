#pragma once

#include <cstdint>

// Aggregations of a summary column; the texts are what the summary panel
// shows. Any other code sums.
enum SummaryAggregation : int32_t {
    SummaryCount = 0, // "Count"
    SummaryMin = 1, // "Min"
    SummaryMax = 2, // "Max"
    SummarySum = 3, // "Sum"
    SummaryAverage = 4, // "Average"
    SummaryDeviation = 5, // "Deviation"
};

// One requested column of Table::Summarize.
struct SummaryColumn {
    int32_t field = 0;
    int32_t aggregation = SummaryCount;
    int32_t decimals = 0;
};

// The accumulator of one output cell over one group. Null numbers are
// skipped.
struct SummaryCell {
    int32_t count = 0;
    double minimum = 0;
    double maximum = 0;
    double sum = 0;
    double sumSquares = 0;

    void Add(double v);
    double Aggregate(int aggregation) const;
};
