#pragma once

// The column menu of the table grid: which entries a field offers, and the
// filter and selection by one of its values or by a date interval.

#include "foundation/Array.h"
#include "foundation/String.h"

#include <vector>

class LayerVector;
class Map;
class Table;

enum ColumnMenuEntry {
    MenuAscending,
    MenuDescending,
    MenuOriginal,
    MenuSelection,
    MenuFilter,
    MenuFieldCalculator,
    MenuStatistics,
    MenuChart,
};

// The most distinct values the value list offers.
inline constexpr int kMenuValueLimit = 1024;

// The entries offered for the field, in menu order; empty when the field
// does not exist. layer may be null (no calculator then).
std::vector<ColumnMenuEntry> ColumnMenuEntries(const Table& table, const LayerVector* layer, int field);

// The field's distinct values, at most kMenuValueLimit.
bool MenuValues(Table& table, int field, Array<String>& out);

// "[name] = value", the value quoted for text fields. False, out empty,
// when the value holds a double quote or the name a "]": the expression
// could not carry them.
bool PickedValueExpression(const Table& table, int field, const char* value, String& out);

// Shows only the records whose field equals value (folded, as the
// expression compares texts) under the record policy; an empty value
// matches empty cells, a null one shows every record again. The count of
// shown records.
bool FilterByValue(Table& table, int field, const char* value, int policy, int& count);
// Selects the records whose field equals value; null selects none.
bool SelectByValue(Table& table, int field, const char* value, int& count);

// Sorts the layer's table by field (-1: the stored order), the selected
// records first when any is selected. A sort moves records under record
// indexes: refused with a warning while the layer is resurveyed, redrawn or
// has a vertex edit (vertexRecord, -1 none), and the map's info hits of the
// layer are dropped.
bool SortLayerTable(LayerVector& layer, int field, bool descending, int vertexRecord, Map* map);
// Whether an edit holds one of the layer's records by its index (see
// SortLayerTable); warns when it does. What moves records waits for it.
bool EditHoldsRecord(const LayerVector& layer, int vertexRecord);

// "[name] > from and [name] < to": the bounds are left out.
String DateIntervalExpression(const char* name, double from, double to);

// Shows (under the record policy) or selects the records whose date field
// lies strictly between from and to; a field name an expression cannot
// carry is compared directly. The count of shown or selected records.
bool FilterByInterval(Table& table, int field, double from, double to, int policy, int& count);
bool SelectByInterval(Table& table, int field, double from, double to, int& count);
