#pragma once

#include "ui/controls/Button.h"

class Property;

// A button that can look like a content row: icon, name and a lower text
// in the content colours.
class ContentButton : public Button {
public:
    bool Draw(Canvas* canvas) override;

    uint8_t contentLook = 1; // 0 draws as a plain button
};

// A row that steps an integer Property by one: icon 3 up, any other down,
// never below its lower bound (0 with allowZero, else 1).
class StepCountContent : public Content {
public:
    bool Click(int x, int y) override;

    uint8_t allowZero = 0;
    Property* property = nullptr; // not owned
};
