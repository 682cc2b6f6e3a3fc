#include "features/Field.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/JsonReader.h"

#include <cmath>

bool IsCloudSystemField(const char* name)
{
    static const char* const kSystem[] = { "RVID", "RVCREATE", "RVTERM", "RVACTION", "RVUSER" };
    // All of them start with "RV": most names are out after two bytes.
    if (!name || (name[0] | 0x20) != 'r' || (name[1] | 0x20) != 'v')
        return false;
    for (const char* system : kSystem) {
        if (CompareText(name, system, false) == 0)
            return true;
    }
    return false;
}

bool Table::GetJsonHeader(String& out) const
{
    out.Set("");
    for (const Field* field : fields) {
        if (IsCloudSystemField(field->Name.GetText()))
            continue;
        if (!out.IsEmpty())
            out.AppendChar(',');
        out.Append(field->Name.GetText());
    }
    return true;
}

bool Table::MapFieldNames(const char* header, Array<int>& columnMap) const
{
    columnMap.SetCount(0);
    // The header arrives as JSON text: undo its two-character escapes.
    String names;
    names.Set("");
    for (const char* p = header ? header : ""; *p; ++p) {
        if (*p == '\\') {
            char plain = 0;
            switch (p[1]) {
            case '"': case '/': case '\\': plain = p[1]; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            default: break;
            }
            if (plain) {
                names.AppendChar(plain);
                ++p;
                continue;
            }
        }
        names.AppendChar(*p);
    }

    const char* text = names.GetText();
    for (const char* start = text;;) {
        const char* comma = start;
        while (*comma && *comma != ',')
            ++comma;
        if (!*comma && comma == start)
            break; // nothing after the last ","
        String piece(start);
        piece.Truncate(int(comma - start));
        int index = -1;
        for (int k = fields.GetCount() - 1; k >= 0; --k) {
            if (CompareText(fields[k]->Name.GetText(), piece.GetText(), false) == 0) {
                index = k;
                break;
            }
        }
        if (!columnMap.Add(index))
            return false;
        if (!*comma)
            break;
        start = comma + 1;
    }
    return true;
}

bool Record::ToJson(String& valuesOut, String& geometryOut) const
{
    valuesOut.Set("[");
    bool first = true;
    for (const Property& cell : values) {
        if (IsCloudSystemField(cell.name.GetText()))
            continue;
        if (!first)
            valuesOut.AppendChar(',');
        first = false;
        if (cell.type >= ValueBool && cell.type < ValueReal) {
            if (cell.integer == NoIntValue)
                valuesOut.Append("null");
            else
                valuesOut.AppendInt(cell.integer);
        } else if (cell.type >= ValueReal && cell.type < ValueString) {
            // JSON has no form for values that are not finite.
            if (cell.real == NoRealValue || !std::isfinite(cell.real))
                valuesOut.Append("null");
            else
                valuesOut.AppendReal(cell.real, 12, false);
        } else if (cell.text.IsEmpty()) {
            valuesOut.Append("null");
        } else {
            valuesOut.AppendJson(cell.text.GetText());
        }
    }
    valuesOut.AppendChar(']');
    // A row without a geometry leaves its text empty.
    geometryOut.Clear();
    geometry.ToText(geometryOut);
    return true;
}

bool Record::FromJson(const Array<int>& columnMap, const char* valuesText, const char* geometryText)
{
    JsonReader reader;
    reader.SetText(valuesText);
    String name, token;
    for (int column = 0;; ) {
        int kind = reader.Next(name, token);
        if (kind == JsonReader::kError)
            return false;
        if (kind == JsonReader::kEndOfInput) {
            geometry.FromText(geometryText ? geometryText : "");
            cachedBox = BoundingBox();
            return true;
        }
        if (kind != JsonReader::kValue)
            continue;
        int target = column < columnMap.GetCount() ? columnMap[column] : -1;
        ++column;
        if (target < 0 || target >= values.GetCount())
            continue;
        Property& cell = values[target];
        if (token == "null")
            SetCellNull(cell);
        else
            cell.Value::SetText(token.GetText());
    }
}
