#pragma once

#include "layers/LayerGroup.h"

#include <string>

// The names of a group's children in tree order, comma separated.
inline std::string Names(LayerGroup* group)
{
    std::string out;
    for (Layer* child : group->layers) {
        if (!out.empty())
            out += ",";
        out += child->Name.GetText();
    }
    return out;
}
