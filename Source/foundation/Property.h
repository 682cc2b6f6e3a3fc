#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/Value.h"

#include <cstdint>

// One choice of a property: an enumeration by value stores the value, an
// enumeration by name stores the name.
struct EnumItem {
    int32_t value = 0;
    String name;
    String label;
    int32_t extra = 0; // a number the owner attaches
    String extraText; // the bracket part of a list item
};

// A Value with a name, texts for the user, display limits and enumeration
// items: every setting, every layer/class/map property and every record cell.
// Properties are chained by next into the ordered lists that pages and files
// walk; next is not owned.
class Property : public Value {
public:
    Property() = default;
    Property(const Property& other) { Assign(other); }
    Property& operator=(const Property& other) { return Assign(other); }
    virtual ~Property() = default;

    // Copies every field, the items and the next link.
    Property& Assign(const Property& other);

    // Set the type, the value (stored by the type's kind for DefineInt, in the
    // real or text store as given for the other two), the three texts and next.
    void DefineInt(int newType, int v, const char* newName, const char* newLabel,
        const char* newDescription, Property* newNext);
    void DefineReal(int newType, double v, const char* newName, const char* newLabel,
        const char* newDescription, Property* newNext);
    void DefineText(int newType, const char* t, const char* newName, const char* newLabel,
        const char* newDescription, Property* newNext);

    bool AddEnumItem(int value, const char* itemName, const char* itemLabel, int extra,
        const char* extraText);
    // Refills the items from a list "[extra] value=name;..."; false for an
    // absent or empty list (items kept) or when the list cannot grow.
    bool FillEnum(const char* list);
    // 1 when text occurs (ignoring case) in the name of item index, 2 in its
    // label, 3 in its extra text; 0 when nowhere or index is outside the list.
    int MatchEnumItem(const char* searchText, int index) const;
    // 1 when text has exactly the text limit in characters, 2 when more, 0
    // otherwise or when no limit applies.
    int CheckTextLength(const char* t) const;

    virtual bool GetEnumByIndex(int index, int* value, String* itemName, String* itemLabel,
        int* extra, String* extraText) const;
    virtual bool GetEnumItem(int index, EnumItem& out) const;
    virtual int FindEnumName(const char* itemName) const;
    virtual int FindEnumValue(int value) const;
    virtual int GetEnumCount() const;
    virtual int GetEnumValueByName(const char* itemName) const;
    virtual int GetEnumIntByValue(int value) const;
    virtual String& GetEnumNameByValue(int value, String& out) const;
    virtual String& GetEnumLabelByValue(int value, String& out) const;

    String name;
    String label;
    String description;
    String message; // the last validation message of a record cell
    int32_t textLimit = 0; // characters; 0 means no limit
    int32_t decimals = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
    Array<EnumItem> items;
    bool multiSelect = false;
    bool hidden = false;
    Property* next = nullptr;
};
