#pragma once

#include "foundation/String.h"

// One row of the built-in species table: the code range by which files
// store the species, its short code and name, and the coefficients of its
// volume function.
struct TreeSpecies {
    int firstCode = 0;
    int lastCode = 0;
    const char* code = nullptr;
    const char* name = nullptr;
    double c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    int k = 0;

    // Volume of one standing tree in cubic metres from its breast-height
    // diameter (cm) and its height (m). 0 for a diameter below 1, a height
    // of 1.3 m or less (the height factor is negative or undefined there)
    // or one that is not a finite number, and for the terminating row.
    static double Volume(const TreeSpecies& species, int diameter, double height);
};

inline constexpr int TreeSpeciesCount = 28;

// The 28 species in table order, then the terminating row (numbers 0,
// texts absent).
extern const TreeSpecies TreeSpeciesTable[TreeSpeciesCount + 1];

// The first row whose code or name equals text ignoring case; none for an
// absent or empty text or one that names no species.
const TreeSpecies* FindTreeSpecies(const char* text);
// The number a file stores for a species text: the first code of the row
// whose short code equals it ignoring case, 0 for no text, -1 for a text
// that names no species.
int TreeSpeciesFileCode(const char* text);
// The short code of a stored number; empty for 0 and for a number that
// names no species.
const char* TreeSpeciesTextOfCode(int fileCode);
// The short codes in table order, each followed by ";": the items of the
// species enumeration.
String TreeSpeciesCodeList();
