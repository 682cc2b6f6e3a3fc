#include "tables/FieldChart.h"

#include "features/Record.h"
#include "features/SampleStats.h"
#include "features/Table.h"

FieldChartKind FillFieldChart(Table& table, int field, NumberStats& numbers, TextStats& texts)
{
    Record work;
    if (field < 0 || field >= table.GetFieldCount() || !table.Populate(work))
        return ChartNone;
    const int type = work.values[field].type;
    const FieldChartKind kind = type == ValueEnumByValue || type > ValueReal ? ChartTexts : ChartNumbers;
    const bool selectedOnly = table.HasSelection();
    String text;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        if (selectedOnly && !(table.slots[i].flags & RecordSelected))
            continue;
        if (!table.GetRecord(i, work, false, nullptr))
            continue;
        const Property& cell = work.values[field];
        if (kind == ChartTexts) {
            work.FormatValue(field, text, true);
            texts.Add(text.GetText());
            continue;
        }
        const double value = cell.GetReal();
        if (value == NoRealValue)
            continue;
        numbers.Add(value, 1);
    }
    return kind;
}
