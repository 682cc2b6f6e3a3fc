#include "features/GnssStat.h"

void GnssQuantity::Add(double v)
{
    if (count == 0) {
        minimum = maximum = v;
    } else if (v < minimum) {
        minimum = v;
    } else if (v > maximum) {
        maximum = v;
    }
    sum += v;
    sumSquares += v * v;
    ++count;
}

void GnssStat::NewPos(const GnssFix& fix)
{
    hrms.Add(fix.hrms);
    vrms.Add(fix.vrms);
    pdop.Add(fix.pdop);
    speed.Add(fix.speed);
    height.Add(fix.height);
    satellitesUsed.Add(fix.satellitesUsed);
    course = fix.course;
    gnssTime = fix.gnssTime;
    switch (fix.quality) {
    case 1:
        ++autonomousCount;
        break;
    case 2:
        ++differentialCount;
        break;
    case 4:
        ++rtkFixedCount;
        break;
    case 5:
        ++rtkFloatCount;
        break;
    default:
        break;
    }
}

void GnssStat::Reset()
{
    *this = GnssStat();
}

int GnssStat::Ratio(int32_t n) const
{
    // In 64 bits: a day of 10 Hz positions times 100 still fits.
    const int64_t total = int64_t(autonomousCount) + differentialCount + rtkFloatCount + rtkFixedCount;
    if (total <= 0)
        return 0;
    return int(int64_t(n) * 100 / total);
}
