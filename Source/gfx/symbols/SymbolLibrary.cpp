// Lookups in the four symbol tables.
#include "gfx/symbols/SymbolLibrary.h"

#include "foundation/String.h"

const uint32_t IconPalette[28] = {
    0xFF000000,
    0xFFFF0000, 0xFFFF8000, 0xFFFFFF00, 0xFF00C000, 0xFF00D0D0, 0xFF0000FF, 0xFFD000D0,
    0xFFFFFFFF, 0xFF000000, 0xFF808080,
    0xFFFF8080, 0xFFFFC080, 0xFFFFFF80, 0xFF80FF80, 0xFF80FFFF, 0xFF8080FF, 0xFFFF80FF,
    0xFFE0E0E0, 0xFF404040, 0xFFC0C0C0,
    0xFF800000, 0xFF804000, 0xFF808000, 0xFF008000, 0xFF008080, 0xFF000080, 0xFF800080,
};

namespace {

bool CopyName(const SymbolEntry* table, int first, int last, int id, String& out)
{
    if (id < first || id > last)
        return false;
    out.Set(table[id - first].name);
    out.SetCursor(0);
    return true;
}

} // namespace

namespace SymbolLibrary {

const SymbolEntry* DrawableEntry(int id)
{
    if (id >= 1 && id <= 179)
        return &IconTable[id - kIconFirst];
    if (id >= 1001 && id <= 1191)
        return &PointSymbolTable[id - kPointSymbolFirst];
    if (id >= 2001 && id <= 2029)
        return &LineSymbolTable[id - kLineSymbolFirst];
    if (id >= 3001 && id <= 3062)
        return &FillSymbolTable[id - kFillSymbolFirst];
    return nullptr;
}

bool PointSymbolName(int id, String& out)
{
    return CopyName(PointSymbolTable, kPointSymbolFirst, 1192, id, out);
}

bool LineTypeName(int id, String& out)
{
    return CopyName(LineSymbolTable, kLineSymbolFirst, 2030, id, out);
}

bool FillPatternName(int id, String& out)
{
    return CopyName(FillSymbolTable, kFillSymbolFirst, 3063, id, out);
}

} // namespace SymbolLibrary
