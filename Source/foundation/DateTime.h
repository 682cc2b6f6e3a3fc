#pragma once

#include "foundation/String.h"
#include "platform/LocalClock.h"

// Time values are seconds on the system's own day count, in local time:
// 2000-01-01 00:00 is 63113731200 and a day adds 86400. The count equals
// Unix seconds plus 62167046400 for the same wall-clock reading.

// The no-time value, shared with the null of numbers.
constexpr double NoTime = -9999.0;

// The configured date order: 0 year-month-day, 1 month-day-year,
// 2 day-month-year. Texts the system writes for itself use order 0.
int DateOrder();
void SetDateOrder(int order);
// The configured date separator.
char DateSeparator();
void SetDateSeparator(char separator);

// Builds a time value. Two-digit years get 2000 (below 50) or 1900 added;
// month and day are clamped to 1..12 and 1..31 (a day past the month's end
// runs into the next month), hour and minute limited to 23 and 59, and
// seconds of 60 or more count as 0.
double MakeTime(int year, int month, int day, int hour, int minute, double seconds);
void MakeTime(double& out, int year, int month, int day, int hour, int minute, double seconds);

// Splits a time value into its calendar fields; seconds keep their fraction.
void SplitTime(double t, int& year, int& month, int& day, int& hour, int& minute, double& seconds);

// The current local time as a time value, milliseconds as the fraction.
double GetNowTime();

// The current local time as text in layout 4 with the configured order and
// separator. The text belongs to the calling thread and stays valid until
// its next call.
const char* GetNowText();

// Writes t in one of five layouts (1 short date, 2 date, 3 date and time,
// 4 with milliseconds, 5 compact) in the given date order. Any other layout
// or order leaves out untouched.
bool FormatDateTime(double t, String& out, int layout, int order, char separator);

// Parses a date and/or time text. An absent or empty text gives the current
// local time; unreadable parts keep their defaults (2000-01-01 00:00:00).
// Always returns true.
bool ParseDateTime(double& out, const char* text, int order);
// The same reading for a text that must be a date and/or time: false, out
// untouched, for an absent or empty text, one with parts ParseDateTime
// skips or leaves out (letters, a lone number but a compact date) or a part
// outside its calendar range (a 13th month, February 30, an hour of 24).
bool ReadDateTimeText(double& out, const char* text, int order);

// Where the current local time comes from; tests put a fixed clock here.
// Passing null restores the platform clock.
using LocalClockSource = Platform::LocalClockTime (*)();
void SetLocalClockSource(LocalClockSource source);
