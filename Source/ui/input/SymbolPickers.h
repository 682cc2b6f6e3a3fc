#pragma once

#include "ui/input/InputManager.h"

// One entry of the icon, point symbol, line type and fill grids: its icon
// and value are the entry's number.
class InputManager::IconKey : public Button {
public:
    explicit IconKey(InputManager* owner);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    InputManager* manager = nullptr; // not owned
};

// One colour of the colour grid, in the canvas form 0xAARRGGBB.
class InputManager::ColorKey : public Control {
public:
    ColorKey(InputManager* owner, uint32_t argb);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    uint32_t colour = 0xFF000000;
    InputManager* manager = nullptr; // not owned
    uint32_t* selected = nullptr; // not owned: the manager's selectedColor
};

// The mixer line: the colour of the three channel sliders; a tap stores it.
class InputManager::ColorMixKey : public Control {
public:
    explicit ColorMixKey(InputManager* owner);
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;

    uint32_t colour = 0xFF000000;
    InputManager* manager = nullptr; // not owned
};

// The colour of a grid cell: hue for the row, saturation and value for the
// column, 8 x 8, alpha 255.
uint32_t ColorGridColour(int row, int column);
