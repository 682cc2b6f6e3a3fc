#pragma once

#include "foundation/Property.h"

// True when cell and other, a copy of it from before a change, give the
// same stored bytes in a row: reals compared at the cell's decimals, texts
// byte for byte (a never-stored text is the empty one).
bool StoresAlike(const Property& cell, const Value& other);
