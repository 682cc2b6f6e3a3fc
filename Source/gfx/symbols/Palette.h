#pragma once

#include <cstdint>

// A built-in colour ramp: up to eight stops at ascending percent positions,
// ending at the stop at 100.
struct Palette {
    int id;
    int reserved;
    const char* name;
    int position[8];
    uint32_t colour[8];

    static const Palette* Find(int id);
    // Samples the ramp into count colours from the first stop to the last;
    // false (out untouched) for an unknown id or count <= 0.
    static bool GetColors(int id, int count, uint32_t* out, bool shuffle);
};

constexpr int kPaletteCount = 41;
extern const Palette PaletteTable[kPaletteCount];
