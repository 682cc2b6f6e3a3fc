#pragma once

#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"

#include <gtest/gtest.h>

// The property behind the input labelled label in panel, as a user would
// set it by typing or choosing; null (a failure recorded) when there is none.
inline Property* InputOf(Control* panel, const char* label)
{
    auto* input = panel ? dynamic_cast<Input*>(panel->FindByName(label)) : nullptr;
    if (!input || !input->property) {
        ADD_FAILURE() << "no input " << label;
        return nullptr;
    }
    return input->property;
}
