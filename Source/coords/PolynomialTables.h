#pragma once

#include "coords/Grid.h"

// The fitted tables of the polynomial types 601..604 (PolynomialTables.cpp,
// written by scripts/coords/fit-polynomials.py): degree 5, and 2 for 604.
extern const PolyTable Poly601ForwardTable;
extern const PolyTable Poly601InverseTable;
extern const PolyTable Poly602ForwardTable;
extern const PolyTable Poly602InverseTable;
extern const PolyTable Poly603ForwardTable;
extern const PolyTable Poly603InverseTable;
extern const PolyTable Poly604ForwardTable;
extern const PolyTable Poly604InverseTable;
