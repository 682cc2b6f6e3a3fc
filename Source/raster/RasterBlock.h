#pragma once

#include "foundation/Array.h"

#include <cstdint>

class LayerRaster;

// One slot of the shared cache: a piece of one layer's image at one pyramid
// level, every 2^level-th pixel of every 2^level-th line.
struct RasterBlock {
    int32_t lastUse = 0; // 0: never used
    LayerRaster* owner = nullptr; // not owned; null: free
    int32_t level = 0;
    int32_t column = 0;
    int32_t row = 0;
    int32_t tileKey[4] = {0, 0, 0, 0};
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t endX = 0;
    int32_t endY = 0;
    int32_t stride = 0;
    int32_t capacity = 0;
    Array<uint8_t> data;
};

// The blocks every raster layer of the process shares, taken least recently
// used first. Created by the first raster layer and kept for the whole run.
struct RasterBlockCache {
    static constexpr int kSlots = 256;

    static RasterBlockCache& Get();

    RasterBlock slots[kSlots];
    int32_t useCounter = 0;
};
