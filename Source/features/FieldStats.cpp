#include "features/CellRead.h"
#include "features/SampleStats.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"

#include <cmath>

namespace {


int CompareTextsNoCase(String* a, String* b)
{
    return CompareTextPtrNoCase(a, b);
}

bool AppendPair(Array<StringPair>& out, const char* label, const String& value)
{
    StringPair* pair = out.AddEmpty();
    if (!pair)
        return false;
    pair->first.Set(label);
    pair->second.Set(value.GetText());
    return true;
}

double Entropy(const Array<ValueCount>& runs, int total)
{
    double h = 0.0;
    if (total <= 0)
        return h;
    for (const ValueCount& run : runs) {
        double p = double(run.count) / total;
        h -= p * std::log2(p);
    }
    return h;
}

bool AppendTextList(TextStats& texts, Array<StringPair>& out)
{
    texts.ComputeFrequencies();
    const int p = texts.count;
    String value;
    value.SetInt(p);
    if (!AppendPair(out, "Num", value))
        return false;
    value.Set(texts.texts[0]);
    if (!AppendPair(out, "Minimum", value))
        return false;
    value.Set(texts.texts[p - 1]);
    if (!AppendPair(out, "Maximum", value))
        return false;
    value.Set(texts.texts[(50 * p - 50) / 100]);
    if (!AppendPair(out, "Median", value))
        return false;
    value.Set(texts.frequencies.GetCount() > 0 ? texts.frequencies[0].value.text : "");
    if (!AppendPair(out, "Frequent", value))
        return false;
    value.Clear();
    value.AppendGroupedReal(Entropy(texts.runs, p), 8, false);
    return AppendPair(out, "Entropy", value);
}

bool AppendNumberList(NumberStats& numbers, Array<StringPair>& out)
{
    const int n = numbers.count;
    const bool any = n > 0 && numbers.ComputeFrequencies();
    const double average = n >= 1 ? numbers.sum / n : 0.0;
    double deviation = 0.0;
    if (n >= 2) {
        double variance = (numbers.sumSquares - numbers.sum * numbers.sum / n) / (n - 1);
        deviation = variance > 0 ? std::sqrt(variance) : 0.0;
    }
    const double median = any ? numbers.samples[(50 * n - 50) / 100].first : 0.0;
    const double frequent = any && numbers.frequencies.GetCount() > 0 ? numbers.frequencies[0].value.real : 0.0;
    const double entropy = any ? Entropy(numbers.runs, n) : 0.0;

    String value;
    value.SetInt(n);
    if (!AppendPair(out, "Num", value))
        return false;
    struct Row {
        const char* label;
        double v;
        int digits;
    };
    const Row rows[] = {
        {"Minimum", numbers.minimum, 12},
        {"Maximum", numbers.maximum, 12},
        {"Sum", numbers.sum, 12},
        {"Average", average, 8},
        {"Dev", deviation, 8},
        {"Median", median, 12},
        {"Frequent", frequent, 12},
        {"Entropy", entropy, 8},
    };
    for (const Row& row : rows) {
        value.Clear();
        value.AppendGroupedReal(row.v, row.digits, false);
        if (!AppendPair(out, row.label, value))
            return false;
    }
    return true;
}

} // namespace

bool Table::GetFieldUniqueValues(int field, Array<String>& out, bool selectedOnly, bool shownOnly, int limit)
{
    CallTrace trace("Table::GetFieldUniqueValues");
    out.Clear();
    if (field < 0 || field >= fields.GetCount())
        return false;
    Record work;
    if (!Populate(work))
        return false;
    const int type = fields[field]->Type;
    const bool numeric = type < ValueString;
    NumberStats numbers;
    TextStats texts;
    for (int i = 0; i < slots.GetCount(); ++i) {
        const uint16_t flags = slots[i].flags;
        bool read;
        if (selectedOnly)
            read = (flags & RecordSelected) && GetRecord(i, work, false, nullptr);
        else if (shownOnly)
            read = GetRecord(i, work, false, nullptr);
        else
            read = GetRecord(i, work, (flags & RecordFiltered) != 0, nullptr);
        if (!read)
            continue;
        if (numeric)
            numbers.Add(ReadCellNumber(work, field), 1.0);
        else
            texts.Add(ReadCellText(work, field));
    }

    const Array<ValueCount>& frequencies = numeric ? numbers.frequencies : texts.frequencies;
    if (numeric ? numbers.ComputeFrequencies() : texts.ComputeFrequencies()) {
        const int k = limit < frequencies.GetCount() ? limit : frequencies.GetCount();
        for (int i = 0; i < k; ++i) {
            String* entry = out.AddEmpty();
            if (!entry)
                break;
            if (numeric)
                entry->AppendReal(frequencies[i].value.real, 12, false);
            else
                entry->Set(frequencies[i].value.text ? frequencies[i].value.text : "");
        }
    }
    if (out.GetCount() > 1) {
        if (type == ValueEnumByValue || type == ValueString || type == ValueEnumByName)
            out.Sort(0, out.GetCount() - 1, CompareTextsNoCase);
        else
            out.Sort(0, out.GetCount() - 1, CompareTextAsReal);
    }
    return true;
}

bool Table::GetFieldStatistics(int field, Array<StringPair>& out, int& emptyCount)
{
    CallTrace trace("Table::GetFieldStatistics");
    out.Clear();
    emptyCount = 0;
    if (field < 0 || field >= fields.GetCount())
        return false;
    Record work;
    if (!Populate(work))
        return false;
    const bool selectedOnly = HasSelection();
    const Property& cell = work.values[field];
    const bool coded = cell.type == ValueEnumByValue && cell.GetEnumCount() > 0;
    const bool textual = cell.type >= ValueString;
    NumberStats numbers;
    TextStats texts;
    String name;
    for (int i = 0; i < slots.GetCount(); ++i) {
        if (selectedOnly && !(slots[i].flags & RecordSelected))
            continue;
        if (!GetRecord(i, work, false, nullptr))
            continue;
        if (coded) {
            cell.GetEnumNameByValue(cell.GetInt(), name);
            texts.Add(name.GetText());
        } else if (textual) {
            texts.Add(cell.GetText());
        } else {
            double v = cell.GetReal();
            if (v == NoRealValue)
                ++emptyCount;
            else
                numbers.Add(v, 1.0);
        }
    }
    if (texts.count > 0)
        return AppendTextList(texts, out);
    return AppendNumberList(numbers, out);
}
