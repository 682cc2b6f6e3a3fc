#include "foundation/Property.h"

#include <cstring>

namespace {

void SetBytes(String& out, const char* from, const char* to)
{
    out.Clear();
    for (; from < to; ++from)
        out.AppendChar(*from);
}

// Whether needle occurs in hay under the case fold; each text's bytes are
// folded against their own predecessors. An empty needle matches.
bool ContainsNoCase(const char* hay, const char* needle)
{
    size_t hayLength = std::strlen(hay);
    size_t needleLength = std::strlen(needle);
    for (size_t p = 0; p + needleLength <= hayLength; ++p) {
        size_t k = 0;
        while (k < needleLength && Utf8UpperAt(hay, hay + p + k) == Utf8UpperAt(needle, needle + k))
            ++k;
        if (k == needleLength)
            return true;
    }
    return false;
}

bool NameMatches(const String& itemName, const char* wanted)
{
    if (!wanted)
        return itemName.IsEmpty();
    return CompareText(itemName.GetText(), wanted, false) == 0;
}

} // namespace

Property& Property::Assign(const Property& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    integer = other.integer;
    real = other.real;
    text = other.text;
    name = other.name;
    label = other.label;
    description = other.description;
    message = other.message;
    textLimit = other.textLimit;
    decimals = other.decimals;
    minimum = other.minimum;
    maximum = other.maximum;
    step = other.step;
    items.Assign(other.items);
    multiSelect = other.multiSelect;
    hidden = other.hidden;
    next = other.next;
    return *this;
}

void Property::DefineInt(int newType, int v, const char* newName, const char* newLabel,
    const char* newDescription, Property* newNext)
{
    type = newType;
    SetInt(v);
    name.Set(newName);
    label.Set(newLabel);
    description.Set(newDescription);
    next = newNext;
}

void Property::DefineReal(int newType, double v, const char* newName, const char* newLabel,
    const char* newDescription, Property* newNext)
{
    type = newType;
    real = v;
    name.Set(newName);
    label.Set(newLabel);
    description.Set(newDescription);
    next = newNext;
}

void Property::DefineText(int newType, const char* t, const char* newName, const char* newLabel,
    const char* newDescription, Property* newNext)
{
    type = newType;
    text.Set(t);
    name.Set(newName);
    label.Set(newLabel);
    description.Set(newDescription);
    next = newNext;
}

bool Property::AddEnumItem(int value, const char* itemName, const char* itemLabel, int extra,
    const char* extraText)
{
    EnumItem* item = items.AddEmpty();
    if (!item)
        return false;
    item->value = value;
    item->name.Set(itemName);
    item->label.Set(itemLabel);
    item->extra = extra;
    item->extraText.Set(extraText);
    return true;
}

bool Property::FillEnum(const char* list)
{
    if (!list || !*list)
        return false;
    items.SetCount(0);
    int running = 1;
    String pendingExtra;
    String itemName;
    const char* p = list;
    for (;;) {
        while (*p == ' ')
            ++p;
        if (*p == '[') {
            const char* start = ++p;
            while (*p && *p != ']' && *p != ';')
                ++p;
            for (const char* c = start; c < p; ++c)
                pendingExtra.AppendChar(*c);
            if (*p == ']') {
                ++p;
                while (*p == ' ')
                    ++p;
            }
        }
        const char* start = p;
        while (*p && *p != '=' && *p != ';')
            ++p;
        SetBytes(itemName, start, p);
        if (*p == '=') {
            if (!itemName.IsEmpty()) {
                int v = 0;
                itemName.SetCursor(0);
                itemName.ReadInt(v);
                running = v;
            }
            start = ++p;
            while (*p && *p != ';')
                ++p;
            SetBytes(itemName, start, p);
        }
        if (!itemName.IsEmpty()) {
            // Slots are reused, so every field is written.
            EnumItem* item = items.AddEmpty();
            if (!item)
                return false;
            item->value = running;
            item->name = itemName;
            item->label.Clear();
            item->label.AppendInt(running);
            item->label.AppendChar(' ');
            item->label.Append(itemName.GetText());
            item->extra = 0;
            item->extraText.Clear();
            if (!pendingExtra.IsEmpty()) {
                item->extraText = pendingExtra;
                item->label.Append(" [");
                item->label.Append(pendingExtra.GetText());
                item->label.Append("]");
                pendingExtra.Clear();
            }
        }
        if (*p == ';')
            ++p;
        ++running;
        if (!*p)
            return true;
    }
}

int Property::MatchEnumItem(const char* searchText, int index) const
{
    if (!searchText || index < 0 || index >= items.GetCount())
        return 0;
    const EnumItem& item = items[index];
    const String* fields[] = {&item.name, &item.label, &item.extraText};
    for (int i = 0; i < 3; ++i) {
        if (!fields[i]->IsAbsent() && ContainsNoCase(fields[i]->GetText(), searchText))
            return i + 1;
    }
    return 0;
}

int Property::CheckTextLength(const char* t) const
{
    if (textLimit == 0)
        return 0;
    if (type != ValueSymbol && type != ValueReal && type != ValueString && type != ValueEnumByName)
        return 0;
    int count = 0;
    if (t) {
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(t); *c; ++c)
            if (*c < 0x80 || *c > 0xBF)
                ++count;
    }
    if (count == textLimit)
        return 1;
    return count > textLimit ? 2 : 0;
}

bool Property::GetEnumByIndex(int index, int* value, String* itemName, String* itemLabel,
    int* extra, String* extraText) const
{
    if (index < 0 || index >= items.GetCount())
        return false;
    const EnumItem& item = items[index];
    if (value)
        *value = item.value;
    if (itemName)
        *itemName = item.name;
    if (itemLabel)
        *itemLabel = item.label;
    if (extra)
        *extra = item.extra;
    if (extraText)
        *extraText = item.extraText;
    return true;
}

bool Property::GetEnumItem(int index, EnumItem& out) const
{
    return GetEnumByIndex(index, &out.value, &out.name, &out.label, &out.extra, &out.extraText);
}

int Property::FindEnumName(const char* itemName) const
{
    for (int i = 0; i < items.GetCount(); ++i)
        if (NameMatches(items[i].name, itemName))
            return i;
    return -1;
}

int Property::FindEnumValue(int value) const
{
    for (int i = 0; i < items.GetCount(); ++i)
        if (items[i].value == value)
            return i;
    return -1;
}

int Property::GetEnumCount() const
{
    return items.GetCount();
}

int Property::GetEnumValueByName(const char* itemName) const
{
    int i = FindEnumName(itemName);
    return i < 0 ? -1 : items[i].value;
}

int Property::GetEnumIntByValue(int value) const
{
    int i = FindEnumValue(value);
    return i < 0 ? 0 : items[i].extra;
}

String& Property::GetEnumNameByValue(int value, String& out) const
{
    out.Clear();
    int i = FindEnumValue(value);
    if (i >= 0)
        out.Append(items[i].name.GetText());
    return out;
}

String& Property::GetEnumLabelByValue(int value, String& out) const
{
    out.Clear();
    int i = FindEnumValue(value);
    if (i >= 0)
        out.Append(items[i].label.GetText());
    return out;
}
