#pragma once

#include "foundation/String.h"

#include <cstdint>

// The unit codes in which measures are stored (the settings' length, area
// and speed units).
struct CalculationUnits {
    int32_t length = 0;
    int32_t area = 20;
    int32_t speed = 36;
};

// The factor of a unit of the settings' unit table: metres per unit for a
// length, square metres per unit for an area, units per metre per second
// for a speed. 1 for a code outside the table or without a usable factor.
double GetUnitFactor(int code);

// The identifier shared by every record of one inspection survey; empty
// while there is none. Loading a project empties it, starting a survey in a
// project with an inspection log sets it.
String& SurveyGuid();

// The text with its trailing run of digits increased by one (a text
// without one gets 1 appended). Leading zeros go; an empty text, one longer
// than 62 bytes or a run beyond 18 digits stays as it is.
void IncrementTrailingNumber(String& text);
