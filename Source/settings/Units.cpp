#include "settings/Units.h"

const UnitDef UnitTable[kUnitCount] = {
    {0, "meter", "m", 1},
    {1, "hectometer", "hm", 100},
    {2, "kilometer", "km", 1000},
    {3, "milimeter", "mm", 0.001},
    {4, "centimeter", "cm", 0.01},
    {5, "decimeter", "dm", 0.1},
    {6, "inch", "in", 0.0254},
    {7, "feet", "ft", 0.3048},
    {8, "feet (Clarke)", "ft(Clarke)", 0.3047972654},
    {9, "feet (Gold Coast)", "ft(Gold Coast)", 0.304799710181509},
    {10, "feet (Sears)", "ft(Sears)", 0.304799471538676},
    {11, "feet (US)", "ft(US)", 0.304800609601219},
    {12, "yard", "y", 0.9144},
    {13, "yard (indian 1937)", "y(indian 1937)", 0.91439523},
    {14, "yard (indian)", "y(indian)", 0.914398530744441},
    {15, "yard (Sears)", "y(sears)", 0.914398414616029},
    {16, "fathom", "fathom", 1.8288},
    {17, "fathom (Wien)", "fathom(Wien)", 1.89648384},
    {18, "mile", "mi", 1609.344},
    {19, "nautical mile", "naut.mi", 1852},
    {20, "square meter", "m\xC2\xB2", 1},
    {21, "acre", "ac", 4046.8564224},
    {22, "are", "ar", 100},
    {23, "hold", "hold", 5754.64152861},
    {24, "hectare", "ha", 10000},
    {25, "square milimeter", "mm\xC2\xB2", 0.000001},
    {26, "square centimeter", "cm\xC2\xB2", 0.0001},
    {27, "square decimeter", "dm\xC2\xB2", 0.01},
    // The exact square of the inch; a rounded 0.0006452 would be off in the
    // fifth digit.
    {28, "square inch", "sq inch", 0.00064516},
    {29, "square kilometer", "km\xC2\xB2", 1000000},
    {30, "square feet", "sq ft", 0.09290304},
    {31, "square yard", "sq y", 0.83612736},
    {32, "square fathom", "sq fathom", 3.34450944},
    {33, "square fathom (Wien)", "sq fathom(Wien)", 3.59665096},
    {34, "square mile", "sq mi", 2589988.110336},
    {35, "square nautical mile", "sq naut.mi", 3429904},
    {36, "meter/sec", "m/s", 1},
    {37, "kilometer/hour", "km/h", 3.6},
    {38, "feet/sec", "ft/s", 3.280839895},
    {39, "mile/hour", "mi/h", 2.236936292},
    {40, "nautical knot", "knot", 1.943844492},
};

const UnitDef* FindUnit(int code)
{
    if (code < 0 || code >= kUnitCount)
        return nullptr;
    return &UnitTable[code];
}
