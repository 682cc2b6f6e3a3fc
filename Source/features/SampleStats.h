#pragma once

#include "foundation/AppGlobals.h"
#include "foundation/Array.h"
#include "foundation/ListEntries.h"

#include <cstdint>

// Collectors of one series of values (usually the cells of one field). They
// keep counts, extremes and running sums while values come in and build the
// runs of equal values and the frequency list on demand; callers read the
// fields directly and derive their own statistics from them.

enum NumberSortState : int32_t {
    NumbersUnsorted = 0,
    NumbersByValue = 1,
    NumbersByProductDesc = 2, // set by the aggregation code that sorts so
};

class NumberStats {
public:
    NumberStats() = default;
    NumberStats(const NumberStats&) = delete;
    NumberStats& operator=(const NumberStats&) = delete;

    // False when memory runs out; the collector is then unchanged.
    bool Add(double value, double weight);
    // Builds runs and frequencies when stale. False without samples or memory.
    bool ComputeFrequencies();
    // Count of the k-th frequency entry (1-based) in percent of all samples.
    double GetFrequencyPercent(int k) const;
    void Clear();

    int32_t count = 0;
    int32_t sortState = NumbersUnsorted;
    Array<RealPair> samples; // (value, weight)
    bool frequenciesValid = false;
    Array<ValueCount> runs; // distinct values ascending, value.real
    Array<ValueCount> frequencies; // the runs, largest count first
    double minimum = 0;
    double maximum = 0;
    double sum = 0;
    double sumSquares = 0;
    double sumWeights = 0;
    double sumProducts = 0; // value times weight
    double sumProductSquares = 0; // (value times weight) squared
};

class TextStats {
public:
    TextStats() = default;
    ~TextStats() { Free(); }
    TextStats(const TextStats&) = delete;
    TextStats& operator=(const TextStats&) = delete;

    // Keeps a copy; a null text stays null. False when the copy fails.
    bool Add(const char* text);
    // Texts in case-insensitive order, nulls last; texts equal after case
    // folding form one run, named by its last text in that order.
    bool ComputeFrequencies();
    void ClearSamples();
    void Free();

    int32_t count = 0;
    bool sorted = false;
    Array<char*> texts; // owned
    bool frequenciesValid = false;
    Array<ValueCount> runs; // value.text points into texts
    Array<ValueCount> frequencies;
};
