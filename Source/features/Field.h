#pragma once

#include "foundation/Property.h"
#include "foundation/String.h"

#include <cstdint>

class GlobalEnums;

// The definition of one attribute column of a Table. Records never hold
// fields: Populate turns a field into the matching value cell of a Record,
// and the cell carries what reading, encoding and forms need from then on.
// Member names are the keys of the layer block in project files.
class Field {
public:
    // Prepares a cell from the field: type (converting the value it holds),
    // name, label, limits, flags and enumeration items (the local Codes, or
    // else a global code list bound to the field's name); next links the
    // record's cells into one property list. Always true.
    bool Populate(Property& cell, Property* next) const;
    // Populate for a caller holding GlobalEnums::GetLock(), so that a
    // record's cells take the lock once between them.
    bool PopulateHeld(Property& cell, Property* next, const GlobalEnums& enums) const;

    int32_t Type = 0; // a value type from 3 (Bool) to 17 (Document/Media)
    String Name;
    int32_t Width = 10; // 1 to 8192
    int32_t Decimals = 0; // Real only, 0 to 18
    String Alias;
    String Description;
    String Default = String("Null");
    int32_t largestValue = 0; // Int fields: the largest value stored since creation
    String Calculate = String("Null");
    String Verify;
    uint8_t ReadOnly = 0;
    uint8_t Required = 0;
    uint8_t Hidden = 0;
    String VisibilityExpr;
    uint8_t Searchable = 1;
    uint8_t Encoded = 0; // a String field kept as encoded text (value type 23)
    String Aggregate;
    String Codes; // local enumeration, "[extra] value=name;..."
    uint8_t CodeMultiSelect = 0;
    int32_t mapIndex = 0; // scratch while two tables are synchronised
    int32_t Icon = 0;
    int32_t GroupIcon = 1000;
    String Group;
    uint8_t selected = 0; // the field list's mark; memory only, never written
};
