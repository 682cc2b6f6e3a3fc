#include "features/CodeList.h"

#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"

#include <cstring>
#include <utility>

namespace {

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The column starting at p, up to the next tab or the end.
const char* ColumnEnd(const char* p)
{
    while (*p && *p != '\t')
        ++p;
    return p;
}

void SetRange(String& out, const char* begin, const char* end)
{
    out.Set("");
    if (end > begin) {
        out.SetCount(int(end - begin) + 1);
        std::memcpy(out.GetData(), begin, size_t(end - begin));
        out.GetData()[end - begin] = 0;
    }
}

int ReadIntOf(String& text)
{
    int v = 0;
    text.SetCursor(0);
    text.ReadInt(v);
    return v;
}

// A value column of a numeric list must hold one whole 32-bit number (decimal
// with an optional sign, or 0x and hexadecimal digits), blanks around it.
bool IsWholeNumber(const char* text)
{
    const char* p = text;
    while (*p == ' ')
        ++p;
    uint64_t v = 0;
    int digits = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        for (;; ++p, ++digits) {
            char c = *p;
            int d = IsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0)
                break;
            v = v * 16 + uint64_t(d);
            if (v > 0xFFFFFFFFu)
                return false;
        }
    } else {
        bool negative = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;
        for (; IsDigit(*p); ++p, ++digits) {
            v = v * 10 + uint64_t(*p - '0');
            if (v > (negative ? 2147483648u : 2147483647u))
                return false;
        }
    }
    while (*p == ' ')
        ++p;
    return digits > 0 && *p == 0;
}

} // namespace

int CodeItem::CompareValue(const CodeItem* a, const CodeItem* b)
{
    return a->value < b->value ? -1 : (a->value > b->value ? 1 : 0);
}

int CodeItem::CompareText(const CodeItem* a, const CodeItem* b)
{
    return CompareStringText(&a->valueText, &b->valueText, false);
}

bool CodeList::ParseItemLine(const char* line)
{
    const char* p = line ? line : "";
    while (IsBlank(*p))
        ++p;
    if (!IsDigit(*p))
        return false;
    CodeItem item;
    const char* end = ColumnEnd(p);
    SetRange(item.valueText, p, end);
    item.value = ReadIntOf(item.valueText);
    p = end;
    while (IsBlank(*p))
        ++p;
    end = ColumnEnd(p);
    SetRange(item.name, p, end);
    p = end;
    String column;
    for (int k = 0; k < 4 && *p; ++k) {
        while (*p == '\t')
            ++p;
        end = ColumnEnd(p);
        if (end == p)
            continue;
        SetRange(column, p, end);
        const char first = p[0];
        const char second = p[1]; // the NUL or tab after a one-byte column at worst
        p = end;
        if (first == '[') {
            item.group = column;
        } else if (first == '0' && second == 'x') {
            uint32_t argb = uint32_t(ReadIntOf(column));
            item.alpha = uint8_t(argb >> 24);
            item.red = uint8_t(argb >> 16);
            item.green = uint8_t(argb >> 8);
            item.blue = uint8_t(argb);
        } else if (IsDigit(first)) {
            item.extra = ReadIntOf(column);
        } else {
            item.label = column;
        }
    }
    if (!codes.Add(std::move(item)))
        return false;
    changed = true;
    return true;
}

std::mutex& GlobalEnums::GetLock()
{
    static std::mutex lock;
    return lock;
}

GlobalEnums& GetGlobalEnums()
{
    static GlobalEnums enums;
    return enums;
}

void GlobalEnums::Clear()
{
    lists.Clear();
    names.Clear();
}

bool GlobalEnums::AddHeader(const char* line)
{
    if (!line || (line[0] != '#' && line[0] != '$'))
        return false;
    CodeList* list = lists.AddEmpty();
    if (!list)
        return false;
    // A reused slot may hold an earlier list.
    list->kind = line[0] == '$' ? 1 : 0;
    list->changed = false;
    list->codes.Clear();
    building = true;
    const int number = lists.GetCount() - 1;
    const char* p = line + 1;
    if (!*p)
        return true; // a list no field can reach
    for (;;) {
        while (IsBlank(*p))
            ++p;
        const char* end = p;
        while (*end && *end != ',')
            ++end;
        CodeNameEntry entry;
        SetRange(entry.name, p, end);
        entry.list = number;
        if (!names.Add(std::move(entry)))
            return false;
        if (!*end)
            return true;
        p = end + 1;
    }
}

bool GlobalEnums::AddItem(int list, int value, const char* valueText, const char* name, const char* label,
    uint32_t colour)
{
    if (list < 0 || list >= lists.GetCount())
        return false;
    CodeItem item;
    item.value = value;
    item.valueText.Set(valueText);
    item.name.Set(name);
    if (label)
        item.label.Set(label);
    item.alpha = uint8_t(colour >> 24);
    item.red = uint8_t(colour >> 16);
    item.green = uint8_t(colour >> 8);
    item.blue = uint8_t(colour);
    CodeList& target = lists[list];
    if (!target.codes.Add(std::move(item)))
        return false;
    target.changed = true;
    return true;
}

int GlobalEnums::CompareNames(const CodeNameEntry* a, const CodeNameEntry* b)
{
    return CompareStringText(&a->name, &b->name, false);
}

void GlobalEnums::Sort()
{
    if (names.GetCount() > 1)
        names.Sort(0, names.GetCount() - 1, CompareNames);
    for (CodeList& list : lists) {
        if (list.codes.GetCount() > 1)
            list.codes.Sort(0, list.codes.GetCount() - 1,
                list.kind == 1 ? CodeItem::CompareText : CodeItem::CompareValue);
    }
}

const CodeList* GlobalEnums::Find(const char* name) const
{
    if (names.GetCount() == 0)
        return nullptr;
    CodeNameEntry key;
    key.name.Set(name);
    int at = names.BinarySearch(key, CompareNames);
    if (at < 0)
        return nullptr;
    int list = names[at].list;
    return list >= 0 && list < lists.GetCount() ? &lists[list] : nullptr;
}

bool GlobalEnums::Load(const char* path)
{
    CallTrace trace("GlobalEnums::Load");
    File file;
    if (!file.Open(path, File::kRead | File::kText, 1209))
        return LogRefusedFile("Code list", path), false;
    GlobalEnums fresh;
    bool complete = true;
    String line;
    int number = 0;
    int skipped = 0;
    while (file.ReadLine(line)) {
        ++number;
        const char* text = line.GetText();
        bool ok = true;
        if (text[0] == '#' || text[0] == '$') {
            ok = fresh.AddHeader(text);
        } else if (IsDigit(text[0])) {
            if (fresh.lists.GetCount() == 0)
                continue; // codes before the first header belong to no list
            CodeList& list = fresh.lists[fresh.lists.GetCount() - 1];
            const char* valueEnd = ColumnEnd(text);
            String value;
            SetRange(value, text, valueEnd);
            ok = (list.kind == 1 || IsWholeNumber(value.GetText())) && list.ParseItemLine(text);
        }
        if (!ok) {
            // A file of garbage must not make an endless message.
            complete = false;
            if (++skipped > 20)
                continue;
            if (!fresh.loadMessage.IsEmpty())
                fresh.loadMessage.AppendChar('\n');
            fresh.loadMessage.Append("line ");
            fresh.loadMessage.AppendInt(number);
            fresh.loadMessage.Append(": ");
            fresh.loadMessage.Append(text);
        }
    }
    file.Close();
    if (!complete) {
        String detail;
        detail.Set(path);
        detail.Append("\n");
        detail.Append(fresh.loadMessage.GetText());
        LogMessage(LogWarning, "Code list lines skipped", detail.GetText());
    }
    fresh.Sort();
    fresh.building = false;
    std::lock_guard<std::mutex> hold(GetLock());
    lists.TakeOver(fresh.lists);
    names.TakeOver(fresh.names);
    loadMessage.TakeOver(fresh.loadMessage);
    building = false;
    return complete;
}
