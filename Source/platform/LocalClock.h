#pragma once

// The local wall clock, split into calendar fields.
namespace Platform {

struct LocalClockTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0; // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The current local time in the user's time zone.
LocalClockTime ReadLocalClock();

} // namespace Platform
