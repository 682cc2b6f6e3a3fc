#pragma once

#include <cstdint>
#include <string>

#include "gfx/canvas/Canvas.h"

// Opaque white and black as canvas pixels (0xAARRGGBB).
inline constexpr uint32_t kWhite = 0xFFFFFFFF;
inline constexpr uint32_t kBlack = 0xFF000000;

// Pixel of local row y (0 at the top) as 0xAARRGGBB.
inline uint32_t PixelAt(const Canvas& c, int x, int y)
{
    return c.RowPixels(y)[x];
}

// Sets every pixel of the canvas to one value, ignoring the clip.
void FillAll(Canvas& c, uint32_t value);

// Number of pixels that differ from value.
int CountNot(const Canvas& c, uint32_t value);

// The blue channel that coverage c leaves when opaque white is swept over
// black: what the blend of a covered pixel must come to.
int WhiteOverBlack(int coverage);

// Writes the canvas as a PNG named after the test into the folder named by
// RAVOLIN_DUMP_PNG, for looking at; does nothing when that is not set.
void DumpPng(const Canvas& c, const std::string& name);
