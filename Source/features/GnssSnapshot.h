#pragma once

#include "features/GnssStat.h"

#include <cmath>
#include <cstdint>

// A copy of the receiver state taken under the receiver's lock, for the
// layers that record positions: they lie below the GNSS subsystem and read
// nothing else of it. The application fills one per position.
struct GnssSnapshot {
    double longitude = 0; // WGS84 degrees; 0 (either one): no position
    double latitude = 0;
    double utcTime = 0; // of the last fix, hhmmss.ss
    int32_t utcDate = 0; // of the last RMC sentence, ddmmyy; 0 before any
    int32_t fixType = 2; // 1 none, 2 two-dimensional, 3 three-dimensional
    bool mock = false; // a simulated position
    GnssFix fix; // fix.gnssTime is the time stamp of the position

    bool HasPosition() const
    {
        return longitude != 0 && latitude != 0 && std::isfinite(longitude) && std::isfinite(latitude);
    }
    // Every number a record could take from the snapshot is finite.
    bool IsFinite() const
    {
        return std::isfinite(utcTime) && std::isfinite(fix.hrms) && std::isfinite(fix.vrms)
            && std::isfinite(fix.pdop) && std::isfinite(fix.speed) && std::isfinite(fix.height)
            && std::isfinite(fix.course) && std::isfinite(fix.gnssTime);
    }
};
