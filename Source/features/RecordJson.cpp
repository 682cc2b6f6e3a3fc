#include "features/Field.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/JsonEscapes.h"
#include "foundation/JsonReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>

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

void Table::GetSystemCells(Array<char>& out) const
{
    out.SetCount(0);
    for (const Field* field : fields)
        out.Add(IsCloudSystemField(field->Name.GetText()) ? 1 : 0);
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

namespace {

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Writes a row's text straight into the output's buffer: room is made once
// per item, not per byte, and the terminator is written at the end.
class JsonWriter {
public:
    explicit JsonWriter(String& out)
        : m_out(out)
    {
        m_out.Clear();
        m_ok = m_out.Reserve(256);
        Bind(0);
    }

    bool Room(int n) { return m_limit - m_at >= n || Grow(n); }

    void Put(char c) { *m_at++ = c; }
    void Put(const char* bytes, size_t n)
    {
        std::memcpy(m_at, bytes, n);
        m_at += n;
    }

    // Room for 12 bytes first.
    void PutInt(int n)
    {
        char digits[12];
        char* end = digits + sizeof digits;
        char* start = end;
        uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
        while (m >= 100) {
            start -= 2;
            std::memcpy(start, kDigitPairs + 2 * (m % 100), 2);
            m /= 100;
        }
        if (m >= 10) {
            start -= 2;
            std::memcpy(start, kDigitPairs + 2 * m, 2);
        } else {
            *--start = char('0' + m);
        }
        if (n < 0)
            *--start = '-';
        Put(start, size_t(end - start));
    }

    // Room for 64 bytes first.
    void PutReal(double x) { m_at += FormatRealInto(x, 12, false, m_at); }

    // The n bytes of text quoted, room made once for every byte escaped.
    bool PutText(const char* text, int n)
    {
        if (n > (String::kMaxSlots - 3) / 2 || !Room(2 * n + 2))
            return false;
        Put('"');
        m_at = PutJsonEscaped(m_at, text, size_t(n));
        Put('"');
        return true;
    }

    // Terminates the text; false when some room could not be made.
    bool Finish()
    {
        if (!m_ok) {
            m_out.Clear(); // no half-written text
            return false;
        }
        *m_at = 0;
        return m_out.SetLength(int(m_at - m_out.GetData()) + 1);
    }

private:
    void Bind(int used)
    {
        char* base = m_out.GetData();
        m_at = base + used;
        // One byte stays free for the terminator.
        m_limit = base + (m_ok ? m_out.GetCapacity() - 1 : 0);
    }

    bool Grow(int n)
    {
        if (!m_ok)
            return false;
        const int used = int(m_at - m_out.GetData());
        // Reserve keeps the counted bytes only.
        if (n > String::kMaxSlots - 1 - used || !m_out.SetLength(used) || !m_out.Reserve(used + n + 1)) {
            m_ok = false;
            m_at = m_limit = m_out.GetData();
            return false;
        }
        Bind(used);
        return true;
    }

    String& m_out;
    char* m_at = nullptr;
    char* m_limit = nullptr;
    bool m_ok = false;
};

} // namespace

bool Record::ToJson(String& valuesOut, String& geometryOut, const Array<char>* systemCells) const
{
    JsonWriter out(valuesOut);
    bool written = out.Room(1);
    if (written)
        out.Put('[');
    bool first = true;
    // The flags of the table spare a look at every cell's own name.
    const char* system = systemCells && systemCells->GetCount() == values.GetCount() ? systemCells->GetData() : nullptr;
    // Records held in memory by the thousand have their cells and texts
    // apart: ask for all of them at once rather than one miss after another.
    // A number's text store is scratch the writer never reads.
    for (int k = 0; k < values.GetCount(); ++k) {
        if (values[k].type >= ValueString || values[k].type < ValueBool)
            __builtin_prefetch(values[k].text.GetData());
    }
    if (geometry.parts.GetCount() > 0)
        __builtin_prefetch(geometry.parts[0].GetData());
    for (int k = 0; k < values.GetCount(); ++k) {
        const Property& cell = values[k];
        if (!written)
            break;
        if (system ? system[k] != 0 : IsCloudSystemField(cell.name.GetText()))
            continue;
        // A comma and the longest number or "null".
        if (!out.Room(1 + 64)) {
            written = false;
            break;
        }
        if (!first)
            out.Put(',');
        first = false;
        if (cell.type >= ValueBool && cell.type < ValueReal) {
            if (cell.integer == NoIntValue)
                out.Put("null", 4);
            else
                out.PutInt(cell.integer);
        } else if (cell.type >= ValueReal && cell.type < ValueString) {
            // JSON has no form for values that are not finite.
            if (cell.real == NoRealValue || !std::isfinite(cell.real))
                out.Put("null", 4);
            else
                out.PutReal(cell.real);
        } else if (cell.text.IsEmpty()) {
            out.Put("null", 4);
        } else {
            written = out.PutText(cell.text.GetText(), cell.text.GetLength());
        }
    }
    if (written && out.Room(1))
        out.Put(']');
    written = out.Finish() && written;
    // A row without a geometry leaves its text empty.
    geometryOut.Clear();
    geometry.ToText(geometryOut);
    return written;
}

namespace {

inline bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Bytes that end a bare token, as the general reader has them.
struct BareStopTable {
    bool stop[256] = {};
    constexpr BareStopTable()
    {
        for (int c = 0; c <= 32; ++c)
            stop[c] = true;
        for (unsigned char c : { '"', ',', ':', '[', ']', '{', '}', '\\' })
            stop[c] = true;
    }
};
constexpr BareStopTable kBare;

// The plain byte of a two-character escape; 0 for "\u" and the rest, which
// the general reader handles.
inline char ShortEscape(unsigned char c)
{
    switch (c) {
    case '"': case '/': case '\\': return char(c);
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
    }
}

// A token of n bytes (no escapes) stored into its cell as the general reader
// stores it; the byte after the token is no part of any number.
void StoreToken(Property& cell, const char* token, int n)
{
    if (n == 4 && (token[0] | 0x20) == 'n' && (token[1] | 0x20) == 'u' && (token[2] | 0x20) == 'l'
        && (token[3] | 0x20) == 'l') {
        SetCellNull(cell);
        return;
    }
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        cell.integer = n == 0 ? NoIntValue : TextToInt(token);
        break;
    case ValueKind::Real:
        cell.real = n == 0 ? NoRealValue : TextToReal(token);
        break;
    case ValueKind::Text:
        if (n == 0) {
            cell.text.Clear();
            break;
        }
        cell.text.SetCursor(0);
        if (cell.text.Reserve(n + 1)) {
            std::memcpy(cell.text.GetData(), token, size_t(n));
            cell.text.GetData()[n] = 0;
            cell.text.SetLength(n + 1);
        }
        break;
    }
}

// The usual values text, a flat array of numbers, nulls and texts with short
// escapes, read in one pass without the general reader. False as soon as
// anything else appears: the cells set until then are set as the general
// reader sets them, and it starts over from the beginning.
bool ReadFlatArray(Record& record, const Array<int>& columnMap, const char* text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (!p)
        return false;
    while (IsBlank(*p))
        ++p;
    if (*p != '[')
        return false;
    ++p;
    const int mapped = columnMap.GetCount(), cells = record.values.GetCount();
    for (int column = 0;; ++column) {
        while (IsBlank(*p))
            ++p;
        if (*p == ']')
            break;
        const int target = column < mapped ? columnMap[column] : -1;
        Property* cell = target >= 0 && target < cells ? &record.values[target] : nullptr;
        const unsigned char* token;
        const unsigned char* tokenEnd;
        bool escaped = false;
        if (*p == '"') {
            token = ++p;
            while (*p != '"' && *p != '\\' && *p != 0)
                ++p;
            while (*p == '\\') {
                // Only texts take escapes here, and only the short ones.
                if (cell && (cell->GetKind() != ValueKind::Text || !ShortEscape(p[1])))
                    return false;
                if (p[1] == 0)
                    return false;
                escaped = true;
                p += 2;
                while (*p != '"' && *p != '\\' && *p != 0)
                    ++p;
            }
            if (*p != '"')
                return false;
            tokenEnd = p++;
        } else {
            token = p;
            while (!kBare.stop[*p])
                ++p;
            tokenEnd = p;
            if (p == token || *p == '"' || *p == '\\')
                return false;
        }
        while (IsBlank(*p))
            ++p;
        if (*p != ',' && *p != ']')
            return false;
        if (*p == ',')
            ++p;
        if (!cell)
            continue;
        const int n = int(tokenEnd - token);
        if (!escaped) {
            StoreToken(*cell, reinterpret_cast<const char*>(token), n);
            continue;
        }
        // An escaped text never reads as null nor empty: it is decoded
        // straight into the cell, at most as long as it was written.
        String& out = cell->text;
        out.SetCursor(0);
        if (!out.Reserve(n + 1))
            continue;
        char* to = out.GetData();
        for (const unsigned char* q = token; q < tokenEnd; ++q) {
            if (*q == '\\')
                *to++ = ShortEscape(*++q);
            else
                *to++ = char(*q);
        }
        *to = 0;
        out.SetLength(int(to - out.GetData()) + 1);
    }
    // The closing bracket; a comma may follow it, then nothing.
    ++p;
    while (IsBlank(*p))
        ++p;
    if (*p == ',')
        ++p;
    while (IsBlank(*p))
        ++p;
    return *p == 0;
}

} // namespace

bool Record::FromJson(const Array<int>& columnMap, const char* valuesText, const char* geometryText)
{
    if (ReadFlatArray(*this, columnMap, valuesText)) {
        geometry.FromText(geometryText ? geometryText : "");
        cachedBox = BoundingBox();
        return true;
    }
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
