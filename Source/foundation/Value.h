#pragma once

#include "foundation/String.h"

#include <cstdint>

// Type codes of a Value. The code says how the value is edited and shown and,
// by its kind, which store holds it: below 12 the integer, 12 to 15 the real,
// 16 and above the text.
enum ValueType : int32_t {
    ValueNone = 0,
    ValuePage = 1,
    ValueHeader = 2,
    ValueBool = 3,
    ValueInt = 4,
    ValueEnumByValue = 5,
    ValueIcon = 6,
    ValueColor = 7,
    ValueSymbol = 8,
    ValueLine = 9,
    ValueFill = 10,
    ValuePalette = 11,
    ValueReal = 12,
    ValueRange = 13,
    ValueDate = 14,
    ValueTime = 15,
    ValueString = 16,
    ValueDocument = 17,
    ValueEnumByName = 18,
    ValueExpression = 19,
    ValuePassword = 20,
    ValuePassword2 = 21,
    // Codes beyond the named table; all of them are texts.
    ValueIntText = 22,
    ValueEncoded = 23,
    ValueFolderPath = 24,
    ValueRelativePath = 25,
    ValueFilePath = 26,
};

enum class ValueKind { Integer, Real, Text };

inline ValueKind KindOfType(int type)
{
    if (type < ValueReal)
        return ValueKind::Integer;
    if (type < ValueString)
        return ValueKind::Real;
    return ValueKind::Text;
}

// The null of numbers: no value.
inline constexpr int NoIntValue = -9999;
inline constexpr double NoRealValue = -9999.0;

// Rows of the named type table (codes 0 to 21): the name that project files
// write for a field's type and the description shown to the user. Codes 5
// and 18 have empty texts; codes outside the table give empty texts.
inline constexpr int ValueTypeTableSize = 22;
const char* GetValueTypeName(int type);
const char* GetValueTypeDescription(int type);

// A real truncated toward zero into the int range; out-of-range reals
// saturate and NaN gives 0.
int TruncateToInt(double v);

// The system's variant: a type code and three stores, of which the one of the
// type's kind carries the value. For numbers the text store is a scratch
// buffer holding their last text form, so even reading text may write it; a
// value shared between threads needs its owner's lock.
struct Value {
    int32_t type = ValueNone;
    int32_t integer = 0;
    double real = 0.0;
    mutable String text;

    int GetInt() const;
    double GetReal() const;
    // The text form: null for a null number (and for a text never stored).
    // Valid until the value is changed or read again.
    const char* GetText() const;

    // Changes the type code and converts the held value into the new store.
    void SetType(int newType);

    void SetInt(int v, bool setType = false);
    void SetReal(double v);
    void SetText(const char* t, bool setType = false);

    ValueKind GetKind() const { return KindOfType(type); }
};
