#include "foundation/Histogram.h"

#include <cmath>

bool Histogram::Init(double min, double max, int binsWanted)
{
    if (!(min <= max) || !std::isfinite(min) || !std::isfinite(max) || binsWanted < 1)
        return false;
    double d = (max - min) / binsWanted;
    if (d == 0) {
        if (!bins.SetCount(0))
            return false;
        binCount = 0;
        rangeStart = min;
        rangeEnd = max;
        step = 0;
        binsPerUnit = 0;
        return true;
    }
    double p = std::pow(10.0, std::floor(std::log10(std::fabs(d))) - 1);
    double base = p;
    if (std::fabs(d) / p > 50)
        base = 5 * p;
    else if (std::fabs(d) / p > 20)
        base = 2 * p;
    double newStep = std::floor(d / base + 0.5) * base;
    double start = std::floor(min / newStep) * newStep;
    double end = std::ceil(max / newStep) * newStep;
    double n = (end - start) / newStep + 0.5;
    // A range far too wide for its step (an overflow of the doubles) has no
    // countable bins.
    if (!std::isfinite(n) || n >= 1 << 30)
        return false;
    int newCount = static_cast<int>(n);
    if (!bins.SetCount(newCount))
        return false;
    for (int i = 0; i < newCount; ++i)
        bins[i] = 0;
    binCount = newCount;
    rangeStart = start;
    rangeEnd = end;
    step = newStep;
    binsPerUnit = end > start ? newCount / (end - start) : 0;
    return true;
}
