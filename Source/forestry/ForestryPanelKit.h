#pragma once
// Small steps the forestry panels share: numbers in and out of the record
// properties, and the list panels' heading and rows.
#include "foundation/Property.h"

class Panel;

namespace forestry_kit {

// A number into a property by its value kind: int kinds truncated, text
// kinds with 12 significant digits.
void StoreByKind(Property& p, double v);

// The property's text, empty where it has none.
String PropText(const Property& p);

// A typed number that is not one (NaN, infinite) is read as 0.
double PropNumber(const Property& p);

// A list's heading: a close button with the list's title and, under it,
// the parcel or caption shown as it stands.
void AddListHeader(Panel* list, const char* title, const char* text);

// The panel of rows under a list: made on first use, emptied after; null
// where it could not be made.
Panel* RenewRows(Panel* list, Panel*& rows, const char* name);

// The list laid out again after its rows changed, and drawn.
void ShowRows(Panel* list);

} // namespace forestry_kit
