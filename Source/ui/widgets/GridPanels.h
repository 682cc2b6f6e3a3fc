#pragma once

#include "ui/controls/Button.h"
#include "ui/controls/Panel.h"

// A pop-up that takes a click only when the press also began inside it, so
// the release of the tap that opened it never hits one of its buttons.
class PopUpPanel : public Panel {
public:
    bool Press(int x, int y) override;
    bool Click(int x, int y) override;

    uint8_t pressedInside = 0;
};

// Numbered cells, five to a row, for the values first, first + step, ...
// up to last; derived classes make the cells.
class GridPanel : public Panel {
public:
    // Rebuilds the rows from scratch. False, with nothing built, for a step
    // of 0 or below; false when a row cannot be made.
    bool BuildGrid();
    // The cell for one value, or none.
    virtual Content* MakeCell(int value) = 0;

    int firstValue = 0;
    int lastValue = 0;
    int step = 1;
};
