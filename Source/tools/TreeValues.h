#pragma once

// Tree values and environmental values of the tree register: the fixed
// replacement tables, the health and diameter classes and the per-tree
// formulas, kept apart from the layers so they can be checked on their own.

#include "foundation/Array.h"

class Record;

// A row of the replacement tables: zone code, diameter category 'A'-'E',
// c1-c3 (replacement) and c4-c6 (base), each by health class 1 to 3.
struct TreeRegisterItem {
    int zone = 0;
    char category = 'A';
    int c[6] = {};
};

namespace TreeValues {

// Fills the two 30-row tables once per run; false only when a row cannot be
// appended.
bool LoadValueTables();
const Array<TreeRegisterItem>& ReplacementCountTable();
const Array<TreeRegisterItem>& ReplacementValueTable();

// 1 from 4 up, 2 from 2.5 below 4, 3 otherwise (NaN too).
int HealthClass(double score);
// 'A' 0-29, 'B' 30-79, 'C' 80-119, 'D' 120-199, 'E' 200 and above and every
// negative diameter (the missing value -9999 among them).
char DiameterCategory(int diameter);

struct TreeValue {
    int pdbe0 = 0, pdbe1 = 0, pfte0 = 0, pfte1 = 0;
};
// Zone 7 gives zeros; a zone without a row gives counts 99999 and values 1.
TreeValue ComputeTreeValue(int zone, double health, int diameter);

struct EnvValues {
    double co2 = 0, o2 = 0, leaf = 0;
};
// Kilograms of CO2 and O2 a year and the leaf-area figure; the constants are
// single-precision values used at double precision.
EnvValues ComputeEnvValues(int diameter, double height, double health, const char* species);

// Whole text, letters compared case-insensitively; false for none.
bool IsInSpeciesList(const char* species);

// A cell read by its kind: integers as they are, reals as doubles, texts
// parsed (0 when they hold no number). Outside the record: fallback.
double ReadCell(const Record& record, int index, double fallback);
// A cell written by its kind: integers truncated, reals as they are, texts
// with 12 significant digits. False outside the record.
bool WriteCell(Record& record, int index, double v);

} // namespace TreeValues

// The working record of the value steps: the single-tree table's output
// field indexes and the chosen input fields (-1 for none).
struct TreeValueCalc {
    int out[4] = {-1, -1, -1, -1}; // pdbe0 pdbe1 pfte0 pfte1, or EVI_CO2_KG EVI_O2_KG LEVELF LATIN_NEV
    int diamField = -1;
    int healthField = -1;
    int heightField = -1;

    // Writes pdbe0, pdbe1, pfte0, pfte1 in that order; false as soon as a
    // field lies outside the record.
    bool CalcTreeValue(int zone, Record& tree) const;
    // Writes EVI_CO2_KG, EVI_O2_KG, LEVELF in that order.
    bool CalcEnvValues(Record& tree) const;
};
