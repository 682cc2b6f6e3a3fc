#pragma once

// The units in which lengths, areas and speeds are shown. Codes 0 to 19 are
// lengths, 20 to 35 areas and 36 to 40 speeds. For a length the factor is one
// unit in metres, for an area one unit in square metres (shown = value /
// factor); for a speed it is the number of units in one metre per second
// (shown = value * factor).
struct UnitDef {
    int code;
    const char* name;
    const char* symbol;
    double factor;
};

inline constexpr int kUnitCount = 41;
inline constexpr int kFirstLengthUnit = 0;
inline constexpr int kLastLengthUnit = 19;
inline constexpr int kFirstAreaUnit = 20;
inline constexpr int kLastAreaUnit = 35;
inline constexpr int kFirstSpeedUnit = 36;
inline constexpr int kLastSpeedUnit = 40;

// The units by code: UnitTable[c].code == c.
extern const UnitDef UnitTable[kUnitCount];

// The row of a code; null outside the table.
const UnitDef* FindUnit(int code);

// The three chosen unit codes.
struct UnitCodes {
    int length = kFirstLengthUnit;
    int area = kFirstAreaUnit;
    int speed = kFirstSpeedUnit;
};
