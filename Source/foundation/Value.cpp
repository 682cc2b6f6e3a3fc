#include "foundation/Value.h"

#include <climits>
#include <cmath>

namespace {

struct TypeRow {
    const char* name;
    const char* description;
};

const TypeRow kTypeTable[ValueTypeTableSize] = {
    {"None", "None"},
    {"Page", "Page"},
    {"Header", "Header"},
    {"Bool", "True or false value"},
    {"Int", "Integer type"},
    {"", ""},
    {"Icon", "Icon"},
    {"Color", "Color"},
    {"Symbol", "Graphic Symbol type"},
    {"Line", "Graphic Line type"},
    {"Fill", "Graphic Fill type"},
    {"Palette", "Raster palette"},
    {"Real", "Real type"},
    {"Range", "Real or int in range input"},
    {"Date", "Date type"},
    {"Time", "Date and time"},
    {"String", "String type"},
    {"Document/Media", "Linked document type"},
    {"", ""},
    {"Expression", "Expression type"},
    {"Password", "Password type"},
    {"Password", "Password type"},
};

// Reads the integer or real a text begins with from its start.
int ReadIntFromStart(String& text)
{
    int v = 0;
    text.SetCursor(0);
    text.ReadInt(v);
    return v;
}

double ReadRealFromStart(String& text)
{
    double v = 0;
    text.SetCursor(0);
    text.ReadReal(v);
    return v;
}

} // namespace

const char* GetValueTypeName(int type)
{
    return type >= 0 && type < ValueTypeTableSize ? kTypeTable[type].name : "";
}

const char* GetValueTypeDescription(int type)
{
    return type >= 0 && type < ValueTypeTableSize ? kTypeTable[type].description : "";
}

int TruncateToInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

int Value::GetInt() const
{
    switch (GetKind()) {
    case ValueKind::Integer:
        return integer;
    case ValueKind::Real:
        return TruncateToInt(real);
    case ValueKind::Text:
        break;
    }
    return ReadIntFromStart(text);
}

double Value::GetReal() const
{
    switch (GetKind()) {
    case ValueKind::Integer:
        return integer;
    case ValueKind::Real:
        return real;
    case ValueKind::Text:
        break;
    }
    return ReadRealFromStart(text);
}

const char* Value::GetText() const
{
    switch (GetKind()) {
    case ValueKind::Integer:
        if (integer == NoIntValue)
            return nullptr;
        text.Clear();
        text.AppendInt(integer);
        return text.GetText();
    case ValueKind::Real:
        if (real == NoRealValue)
            return nullptr;
        text.Clear();
        text.AppendReal(real, 12, false);
        return text.GetText();
    case ValueKind::Text:
        break;
    }
    return text.IsAbsent() ? nullptr : text.GetText();
}

void Value::SetType(int newType)
{
    if (type == ValueNone) {
        type = newType;
        return;
    }
    if (newType == ValueBool || newType == ValueInt) {
        integer = GetInt();
        type = newType;
        return;
    }
    if (newType == ValueReal) {
        real = GetReal();
        type = newType;
        return;
    }
    // Everything else passes through the text form, which for numbers now sits
    // in the text store; a null number has none and converts as an absent text.
    bool fromText = GetKind() == ValueKind::Text;
    const char* form = GetText();
    type = newType;
    switch (GetKind()) {
    case ValueKind::Integer:
        integer = form ? TextToInt(form) : 0;
        break;
    case ValueKind::Real:
        real = form ? TextToReal(form) : 0.0;
        break;
    case ValueKind::Text:
        if (form)
            text.SetCursor(0);
        else if (!fromText)
            text.Set("");
        break;
    }
}

void Value::SetInt(int v, bool setType)
{
    if (setType) {
        type = ValueInt;
        integer = v;
        return;
    }
    switch (GetKind()) {
    case ValueKind::Integer:
        integer = v;
        break;
    case ValueKind::Real:
        real = v;
        break;
    case ValueKind::Text:
        text.SetInt(v);
        break;
    }
}

void Value::SetReal(double v)
{
    switch (GetKind()) {
    case ValueKind::Integer:
        integer = TruncateToInt(v);
        break;
    case ValueKind::Real:
        real = v;
        break;
    case ValueKind::Text:
        text.Clear();
        text.AppendReal(v, 12, false);
        break;
    }
}

void Value::SetText(const char* t, bool setType)
{
    // The argument may be this value's own text (v.SetText(v.GetText())).
    const char* own = text.GetData();
    if (t && own && t >= own && t < own + text.GetCapacity()) {
        String copy(t);
        SetText(copy.GetText(), setType);
        return;
    }
    if (setType) {
        type = ValueString;
        text.Set(t);
        return;
    }
    bool empty = !t || !*t;
    switch (GetKind()) {
    case ValueKind::Integer:
        integer = empty ? NoIntValue : TextToInt(t);
        break;
    case ValueKind::Real:
        real = empty ? NoRealValue : TextToReal(t);
        break;
    case ValueKind::Text:
        if (empty)
            text.Clear();
        else
            text.Set(t);
        break;
    }
}
