#pragma once

#include <cstdint>

class Canvas;

// The control box of width x height with flags, plus chosenFlag (Pressed or
// Selected) while the control is the chosen one of its group.
void DrawChosenBox(Canvas& c, int width, int height, uint32_t flags, bool chosen, uint32_t chosenFlag);
