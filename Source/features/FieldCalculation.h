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

// The unit table lives in the settings; the application fills the hook at
// start. A length factor is metres per unit, an area factor square metres
// per unit, a speed factor units per metre per second.
struct UnitHooks {
    double (*getUnitFactor)(int code) = nullptr;
};

UnitHooks& GetUnitHooks();
// 1 without the hook or for a code without a usable factor.
double GetUnitFactor(int code);

// The identifier shared by every record of one inspection survey; empty
// while there is none. Loading a project empties it, starting a survey in a
// project with an inspection log sets it.
extern String SurveyGuid;

// The text with its trailing run of digits increased by one (a text
// without one gets 1 appended). Leading zeros go; an empty text, one longer
// than 62 bytes or a run beyond 18 digits stays as it is.
void IncrementTrailingNumber(String& text);
