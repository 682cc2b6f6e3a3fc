#include "tables/ColumnMenu.h"

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <cstdio>
#include <string>

namespace {

bool IsUnsetFunction(const String& text)
{
    const char* t = text.GetText();
    return !t || !*t || CompareText(t, "null", false) == 0;
}

// Compares the cell with value directly, for values an expression cannot
// quote; flag is set on the records that do not match (filter) or that do
// (selection); count is the number of matches. False when no record can be
// read.
bool MarkByValue(Table& table, int field, const char* value, uint16_t flag, bool setOnMatch, int& count)
{
    count = 0;
    Record work;
    if (!table.Populate(work))
        return false;
    for (int i = 0; i < table.slots.GetCount(); ++i) {
        if (!table.GetRecord(i, work, false, nullptr))
            continue;
        const char* cell = work.values[field].GetText();
        const bool match = CompareText(cell ? cell : "", value, false) == 0;
        count += match;
        if (match == setOnMatch)
            table.slots[i].flags |= flag;
    }
    table.MarkRowsChanged();
    return true;
}

// The interval's expression, or false when the field's name would break it.
bool IntervalExpression(const Table& table, int field, double from, double to, String& out)
{
    const char* name = table.fields[field]->Name.GetText();
    if (std::string(name ? name : "").find(']') != std::string::npos)
        return false;
    out = DateIntervalExpression(name, from, to);
    return true;
}

// Sets flag on the records whose value is inside the interval (selection)
// or outside it (filter).
int MarkByInterval(Table& table, int field, double from, double to, uint16_t flag, bool setInside)
{
    Record work;
    if (!table.Populate(work))
        return -1;
    int count = 0;
    for (int i = 0; i < table.slots.GetCount(); ++i) {
        if (!table.GetRecord(i, work, false, nullptr))
            continue;
        const double t = work.values[field].GetReal();
        const bool inside = t > from && t < to;
        count += inside;
        if (inside == setInside)
            table.slots[i].flags |= flag;
    }
    table.MarkRowsChanged();
    return count;
}

} // namespace

std::vector<ColumnMenuEntry> ColumnMenuEntries(const Table& table, const LayerVector* layer, int field)
{
    std::vector<ColumnMenuEntry> out;
    if (field < 0 || field >= table.GetFieldCount() || !table.fields[field])
        return out;
    const bool sorted = table.sortField >= 0;
    const bool descending = sorted && table.sortDescending;
    if (!sorted || descending)
        out.push_back(MenuAscending);
    if (!sorted || !descending)
        out.push_back(MenuDescending);
    if (sorted)
        out.push_back(MenuOriginal);
    out.push_back(MenuSelection);
    out.push_back(MenuFilter);
    const Field& f = *table.fields[field];
    if (layer && layer->Edit.GetInt() && !f.ReadOnly && IsUnsetFunction(f.Default) && IsUnsetFunction(f.Calculate)
        && f.Aggregate.IsEmpty())
        out.push_back(MenuFieldCalculator);
    out.push_back(MenuStatistics);
    out.push_back(MenuChart);
    return out;
}

bool MenuValues(Table& table, int field, Array<String>& out)
{
    return table.GetFieldUniqueValues(field, out, false, false, kMenuValueLimit);
}

bool PickedValueExpression(const Table& table, int field, const char* value, String& out)
{
    out.Set("");
    if (field < 0 || field >= table.GetFieldCount() || !value || std::string(value).find('"') != std::string::npos)
        return false;
    const Field& f = *table.fields[field];
    // A bracket would end the field name early.
    if (std::string(f.Name.GetText() ? f.Name.GetText() : "").find(']') != std::string::npos)
        return false;
    std::string text = "[" + std::string(f.Name.GetText()) + "] = ";
    if (f.Type >= 16)
        text += "\"" + std::string(value) + "\"";
    else
        text += value;
    out.Set(text.c_str());
    return true;
}

bool FilterByValue(Table& table, int field, const char* value, int policy, int& count)
{
    count = 0;
    if (field < 0 || field >= table.GetFieldCount())
        return false;
    String expression;
    if (!value || (*value && PickedValueExpression(table, field, value, expression)))
        return table.FilterExpr(expression.GetText(), count, policy);
    // The owner rule first, then the value among what it shows.
    if (!table.FilterExpr("", count, policy))
        return false;
    if (!MarkByValue(table, field, value, RecordFiltered, false, count))
        return false;
    table.shownCount = count;
    return true;
}

bool SelectByValue(Table& table, int field, const char* value, int& count)
{
    count = 0;
    if (field < 0 || field >= table.GetFieldCount())
        return false;
    String expression;
    if (!value || (*value && PickedValueExpression(table, field, value, expression)))
        return table.SelectExpr(expression.GetText(), count);
    for (RecordSlot& slot : table.slots)
        slot.flags &= uint16_t(~RecordSelected);
    return MarkByValue(table, field, value, RecordSelected, true, count);
}

bool EditHoldsRecord(const LayerVector& layer, int vertexRecord)
{
    if (layer.recaptureRecord >= 0 || layer.editMode >= 2 || vertexRecord >= 0) {
        LogMessage(LogWarning, "Finish the edit first!", layer.Name.GetText());
        return true;
    }
    return false;
}

bool SortLayerTable(LayerVector& layer, int field, bool descending, int vertexRecord, Map* map)
{
    if (EditHoldsRecord(layer, vertexRecord))
        return false;
    Table& table = layer.table;
    bool anySelected = false;
    for (const RecordSlot& slot : table.slots)
        anySelected = anySelected || (slot.flags & RecordSelected);
    if (!table.Sort(field, anySelected && field >= 0, descending && field >= 0, false))
        return false;
    if (map) {
        for (int k = map->infoHits.GetCount() - 1; k >= 0; --k) {
            if (map->infoHits[k].layer == &layer) {
                map->infoHits[k] = InfoHit();
                map->infoHits.Remove(k, 1);
            }
        }
    }
    return true;
}

String DateIntervalExpression(const char* name, double from, double to)
{
    char bounds[2][40];
    std::snprintf(bounds[0], sizeof bounds[0], "%.12g", from);
    std::snprintf(bounds[1], sizeof bounds[1], "%.12g", to);
    std::string field = "[" + std::string(name ? name : "") + "]";
    std::string text = field + " > " + bounds[0] + " and " + field + " < " + bounds[1];
    return String(text.c_str());
}

bool FilterByInterval(Table& table, int field, double from, double to, int policy, int& count)
{
    count = 0;
    if (field < 0 || field >= table.GetFieldCount() || !table.fields[field])
        return false;
    String expression;
    if (IntervalExpression(table, field, from, to, expression))
        return table.FilterExpr(expression.GetText(), count, policy);
    if (!table.FilterExpr("", count, policy))
        return false;
    count = MarkByInterval(table, field, from, to, RecordFiltered, false);
    table.shownCount = count;
    return count >= 0;
}

bool SelectByInterval(Table& table, int field, double from, double to, int& count)
{
    count = 0;
    if (field < 0 || field >= table.GetFieldCount() || !table.fields[field])
        return false;
    String expression;
    if (IntervalExpression(table, field, from, to, expression))
        return table.SelectExpr(expression.GetText(), count);
    for (RecordSlot& slot : table.slots)
        slot.flags &= uint16_t(~RecordSelected);
    count = MarkByInterval(table, field, from, to, RecordSelected, true);
    return count >= 0;
}
