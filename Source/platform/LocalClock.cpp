#include "platform/LocalClock.h"

#include <time.h>

namespace Platform {

LocalClockTime ReadLocalClock()
{
    LocalClockTime out;
    timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm parts {};
    if (!localtime_r(&secs, &parts))
        return out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    // A leap second shows as 60; the day count has no room for it.
    out.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
    out.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return out;
}

} // namespace Platform
