#pragma once

#include "foundation/String.h"

// Small list entries kept in Arrays all over the system.

// A text with an integer key, in most lists a record index.
struct KeyedText {
    int key;
    String text;
};

// The same shape with the names the callers use.
struct IdName {
    int id;
    String name;
};

// Usually a key and its value.
struct StringPair {
    String first;
    String second;
};

struct NamedInt {
    String text;
    int value = 0;
};

// A sample value with its frequency; the statistics that fill it decide
// whether the value is a real or a text.
struct ValueCount {
    union {
        double real;
        const char* text;
    } value;
    int count;
};

// Keyed entries by their leading integer, ascending.
int CompareKeyedText(const KeyedText* a, const KeyedText* b);
int CompareIdName(const IdName* a, const IdName* b);
// NamedInt entries by their text, case-insensitively.
int CompareNamedInt(const NamedInt* a, const NamedInt* b);
// ValueCount entries by count, largest first.
int CompareValueCountDescending(const ValueCount* a, const ValueCount* b);
