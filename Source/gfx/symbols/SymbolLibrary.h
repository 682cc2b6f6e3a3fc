#pragma once

#include <cstdint>

class String;

// One row of a symbol table: a name and a path text in the icon language,
// or no path.
struct SymbolEntry {
    const char* name;
    const char* path;
};

// First ids of the four tables; every table starts with "None" and ends with
// "End", both without a path.
constexpr int kIconFirst = 0;
constexpr int kPointSymbolFirst = 1000;
constexpr int kLineSymbolFirst = 2000;
constexpr int kFillSymbolFirst = 3000;
constexpr int kIconRows = 181;
constexpr int kPointSymbolRows = 193;
constexpr int kLineSymbolRows = 31;
constexpr int kFillSymbolRows = 65;

extern const SymbolEntry IconTable[kIconRows];
extern const SymbolEntry PointSymbolTable[kPointSymbolRows];
extern const SymbolEntry LineSymbolTable[kLineSymbolRows];
extern const SymbolEntry FillSymbolTable[kFillSymbolRows];

// Colours 1..27 of the icon language (ARGB); index 0 is unused.
extern const uint32_t IconPalette[28];

namespace SymbolLibrary {

// The entry a drawing id selects: icons 1..179, point symbols 1001..1191,
// line types 2001..2029, fills 3001..3062; null for any other id.
const SymbolEntry* DrawableEntry(int id);

// The name of a symbol, copied into out with its cursor reset; false (out
// untouched) outside 1000..1192, 2000..2030 and 3000..3063.
bool PointSymbolName(int id, String& out);
bool LineTypeName(int id, String& out);
bool FillPatternName(int id, String& out);

} // namespace SymbolLibrary
