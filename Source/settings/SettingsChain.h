#pragma once

#include "foundation/Property.h"

#include <initializer_list>

// Links the properties through next in the given order; the last ends the
// chain.
inline void LinkChain(std::initializer_list<Property*> chain)
{
    Property* previous = nullptr;
    for (Property* p : chain) {
        if (previous)
            previous->next = p;
        previous = p;
    }
    if (previous)
        previous->next = nullptr;
}
