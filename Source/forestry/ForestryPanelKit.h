#pragma once
// Small steps the forestry panels share: numbers in and out of the record
// properties.
#include "foundation/Property.h"

namespace forestry_kit {

// A number into a property by its value kind: int kinds truncated, text
// kinds with 12 significant digits.
void StoreByKind(Property& p, double v);

// The property's text, empty where it has none.
String PropText(const Property& p);

// A typed number that is not one (NaN, infinite) is read as 0.
double PropNumber(const Property& p);

} // namespace forestry_kit
