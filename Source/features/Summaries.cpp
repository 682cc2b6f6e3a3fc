#include "features/Summaries.h"

#include "features/CellRead.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Translation.h"

#include <cmath>

void SummaryCell::Add(double v)
{
    if (v == NoRealValue)
        return;
    if (count == 0) {
        minimum = maximum = v;
    } else if (v < minimum) {
        minimum = v;
    } else if (v > maximum) {
        maximum = v;
    }
    ++count;
    sum += v;
    sumSquares += v * v;
}

double SummaryCell::Aggregate(int aggregation) const
{
    switch (aggregation) {
    case SummaryCount:
        return count;
    case SummaryMin:
        return minimum;
    case SummaryMax:
        return maximum;
    case SummaryAverage:
        return count ? sum / count : 0.0;
    case SummaryDeviation: {
        if (count < 2)
            return 0.0;
        double variance = (sumSquares - sum * sum / count) / (count - 1);
        return variance > 0 ? std::sqrt(variance) : 0.0;
    }
    default:
        return sum;
    }
}

namespace {

// A row counts when it is selected (while any is) or else neither deleted
// nor filtered out, and GetRecord reads it.
bool IsQualifying(const RecordSlot& slot, bool selectedOnly)
{
    if (selectedOnly)
        return (slot.flags & RecordSelected) != 0;
    return (slot.flags & (RecordDeleted | RecordFiltered)) == 0;
}

const char* GroupName(const Field& field)
{
    return field.Alias.IsEmpty() ? field.Name.GetText() : field.Alias.GetText();
}

// Walks the rows of a table sorted by keyField: rows with keys equal after
// case folding form one group; accumulate(row) takes each row, writeRow(key)
// ends a group with the key of its latest row. False without qualifying
// rows or when writeRow fails.
template <typename Accumulate, typename WriteRow>
bool WalkGroups(Table& table, int keyField, Record& work, Accumulate accumulate, WriteRow writeRow)
{
    const bool selectedOnly = table.HasSelection();
    int last = table.GetRecordCount() - 1;
    while (last >= 0 && !(IsQualifying(table.slots[last], selectedOnly) && table.GetRecord(last, work, false, nullptr)))
        --last;
    if (last < 0)
        return false;
    String latest;
    bool open = false;
    for (int i = 0; i <= last; ++i) {
        if (!IsQualifying(table.slots[i], selectedOnly) || !table.GetRecord(i, work, false, nullptr))
            continue;
        const char* key = ReadCellText(work, keyField);
        if (!key)
            key = "";
        if (open && CompareText(key, latest.GetText(), false) != 0) {
            if (!writeRow(latest.GetText()))
                return false;
        }
        open = true;
        accumulate(work);
        latest.Set(key);
    }
    return writeRow(latest.GetText());
}

bool EmptyOutput(Table& out, const Field& group)
{
    out.FreeRecords();
    out.FreeFields();
    return out.AddField("#", ValueInt, 8, 0, WriteUser, "", false)
        && out.AddField(GroupName(group), group.Type, group.Width, group.Decimals, WriteUser, "", false);
}

// The integer a text begins with: blanks, an optional sign, digits.
int LeadingInteger(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long n = 0;
    while (*text >= '0' && *text <= '9' && n < 10000000000LL)
        n = n * 10 + (*text++ - '0');
    if (negative)
        n = -n;
    return n > 2147483647LL ? 2147483647 : (n < -2147483647LL - 1 ? int(-2147483647 - 1) : int(n));
}


int CompareTextsNoCase(String* a, String* b)
{
    return CompareTextPtrNoCase(a, b);
}

} // namespace

bool Table::Summarize(int field, const Array<SummaryColumn>& columns, Table& out)
{
    CallTrace trace("Table::Summarize-1d");
    if (field < 0 || field >= fields.GetCount())
        return false;
    Record work;
    if (!Populate(work))
        return false;
    KeptOrder order;
    KeepOrder(order);
    Sort(field, false, false, false);
    struct Restore {
        Table& table;
        const KeptOrder& order;
        ~Restore() { table.RestoreOrder(order); }
    } restore {*this, order};

    // Columns on fields that do not exist get no output field and no
    // accumulator, so the others stay lined up with their fields.
    Array<SummaryColumn> valid;
    for (const SummaryColumn& column : columns) {
        if (column.field >= 0 && column.field < fields.GetCount() && !valid.Add(column))
            return false;
    }
    Array<SummaryCell> cells;
    if (!cells.SetCount(valid.GetCount()))
        return false;
    for (SummaryCell& cell : cells)
        cell = SummaryCell();

    if (!EmptyOutput(out, *fields[field]))
        return false;
    for (const SummaryColumn& column : valid) {
        const Field& source = *fields[column.field];
        int type = ValueReal;
        int width = 12;
        if (column.aggregation == SummaryCount) {
            type = ValueInt;
        } else if (column.aggregation == SummaryMin || column.aggregation == SummaryMax
            || column.aggregation == SummarySum) {
            type = source.Type;
            width = source.Width;
        }
        int decimals = column.aggregation == SummaryCount ? 0 : column.decimals;
        // A field summarised twice keeps its own name in both columns, the
        // second one with its aggregation ("POP8_Dev", never "POP9", which
        // reads as another field).
        String name(GroupName(source));
        if (out.FindField(name.GetText()) >= 0 && column.aggregation >= 0 && column.aggregation <= 5) {
            static const char* const kShort[] = {"Count", "Min", "Max", "Sum", "Avg", "Dev"};
            name.Append("_");
            name.Append(kShort[column.aggregation]);
        }
        if (!out.AddField(name.GetText(), type, width, decimals, WriteUser, "", false))
            return false;
    }

    Record row;
    if (!out.Populate(row))
        return false;
    int rowNumber = 1;
    auto accumulate = [&](const Record& record) {
        for (int k = 0; k < valid.GetCount(); ++k)
            cells[k].Add(ReadCellNumber(record, valid[k].field));
    };
    auto writeRow = [&](const char* group) {
        row.recordNumber = rowNumber;
        row.values[0].SetInt(rowNumber);
        row.values[1].SetText(group);
        for (int k = 0; k < valid.GetCount(); ++k)
            row.values[2 + k].SetReal(cells[k].Aggregate(valid[k].aggregation));
        if (!out.AddRecord(row, WriteUser))
            return false;
        for (SummaryCell& cell : cells)
            cell = SummaryCell();
        ++rowNumber;
        return true;
    };
    return WalkGroups(*this, field, work, accumulate, writeRow);
}

bool Table::Summarize2d(int rowField, int columnField, int measureField, int aggregation, int decimals, Table& out)
{
    CallTrace trace("Table::Summarize-2d");
    const int fieldCount = fields.GetCount();
    if (rowField < 0 || rowField >= fieldCount || columnField < 0 || columnField >= fieldCount)
        return false;
    const bool numericColumn = fields[columnField]->Type < ValueString;
    Array<String> categories;
    GetFieldUniqueValues(columnField, categories, HasSelection(), true, 128);
    if (categories.GetCount() > 1)
        categories.Sort(0, categories.GetCount() - 1, numericColumn ? CompareTextAsReal : CompareTextsNoCase);

    Record work;
    if (!Populate(work))
        return false;
    KeptOrder order;
    KeepOrder(order);
    Sort(rowField, false, false, false);
    struct Restore {
        Table& table;
        const KeptOrder& order;
        ~Restore() { table.RestoreOrder(order); }
    } restore {*this, order};
    Array<SummaryCell> cells;
    if (!cells.SetCount(categories.GetCount()))
        return false;
    for (SummaryCell& cell : cells)
        cell = SummaryCell();

    if (!EmptyOutput(out, *fields[rowField]))
        return false;
    const bool hasMeasure = measureField >= 0 && measureField < fieldCount;
    int type = ValueReal;
    int width = 12;
    int columnDecimals = decimals;
    if (hasMeasure) {
        const int measureType = fields[measureField]->Type;
        if (measureType == ValueInt) {
            if (aggregation != SummaryAverage && aggregation != SummaryDeviation) {
                type = ValueInt;
                width = 8;
                columnDecimals = 0;
            }
        } else {
            type = measureType;
        }
    }
    const Property& columnCell = work.values[columnField];
    const bool coded = numericColumn && columnCell.GetEnumCount() > 0;
    String name;
    for (const String& category : categories) {
        if (category.IsEmpty() || category == "-9999") {
            name.Set(Translation::Lookup("Empty"));
        } else if (coded) {
            const int code = LeadingInteger(category.GetText());
            columnCell.GetEnumNameByValue(code, name);
            if (columnCell.FindEnumValue(code) < 0) {
                name.Clear();
                name.AppendInt(code);
            }
        } else {
            name.Set(category.GetText());
        }
        if (!out.AddField(name.GetText(), type, width, columnDecimals, WriteUser, "", false))
            return false;
    }

    Record row;
    if (!out.Populate(row))
        return false;
    int rowNumber = 1;
    auto accumulate = [&](const Record& record) {
        const double v = hasMeasure ? ReadCellNumber(record, measureField) : 0.0;
        // A numeric null is listed among the categories as -9999.
        const char* key = ReadCellText(record, columnField);
        if (!key)
            key = numericColumn ? "-9999" : "";
        for (int k = 0; k < categories.GetCount(); ++k) {
            if (CompareText(key, categories[k].GetText(), false) == 0)
                cells[k].Add(v);
        }
    };
    auto writeRow = [&](const char* group) {
        row.recordNumber = rowNumber;
        row.values[0].SetInt(rowNumber);
        row.values[1].SetText(group);
        for (int k = 0; k < cells.GetCount(); ++k)
            row.values[2 + k].SetReal(cells[k].Aggregate(aggregation));
        if (!out.AddRecord(row, WriteUser))
            return false;
        for (SummaryCell& cell : cells)
            cell = SummaryCell();
        ++rowNumber;
        return true;
    };
    return WalkGroups(*this, rowField, work, accumulate, writeRow);
}
