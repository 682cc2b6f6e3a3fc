// Pop-up panels that ignore stray releases, and grids of numbered cells.
#include "ui/widgets/GridPanels.h"

#include <cstdio>

bool PopUpPanel::Press(int px, int py)
{
    pressedInside = 1;
    return Panel::Press(px, py);
}

bool PopUpPanel::Click(int px, int py)
{
    if (!pressedInside)
        return false;
    pressedInside = 0;
    return Panel::Click(px, py);
}

bool GridPanel::BuildGrid()
{
    if (firstChild)
        DeleteChildren();
    // A step that does not advance would never reach the end.
    if (step <= 0) {
        Layout();
        return false;
    }
    Panel* row = nullptr;
    int k = 0;
    // In 64 bits, so a last value near the integer limit still ends.
    for (long long v = firstValue; v <= lastValue; v += step, ++k) {
        char number[24];
        std::snprintf(number, sizeof number, "%lld", v);
        if (k % 5 == 0) {
            String rowName;
            rowName.Set(number);
            rowName.Append("Panel");
            row = new Panel;
            row->vertical = 0;
            row->autoOrientation = 0;
            row->noScrolling = 1;
            if (!Add(row, 0, rowName.GetText(), 1))
                return false;
        }
        Content* cell = MakeCell(int(v));
        if (!cell)
            continue;
        row->Add(cell, 0, number, 20);
        cell->secondIcon = 0;
        cell->detailText.Set("");
    }
    Layout();
    return true;
}
