#pragma once

#include "foundation/Property.h"

// The sample properties of the input test panel: one of every value kind,
// chained in the panel's order from Header. The App holds one.
class InputTestProperties {
public:
    InputTestProperties();
    InputTestProperties(const InputTestProperties&) = delete;
    InputTestProperties& operator=(const InputTestProperties&) = delete;

    Property* Head() { return &Header; }

    Property Header;
    Property ColorInput;
    Property PaletteInput;
    Property BoolInput;
    Property IntInput;
    Property EnumInput;
    Property IconInput;
    Property SymbolInput;
    Property LineInput;
    Property FillInput;
    Property RangeInput;
    Property RealInput;
    Property DateInput;
    Property TimeInput;
    Property StringInput;
    Property Document;
    Property PasswordInput;
};
