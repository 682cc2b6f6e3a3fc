#pragma once

// A raster layer's level assembled from its blocks, pixel interleaved: the
// image the read benchmarks compare with what a library gives.

#include "raster/LayerRaster.h"
#include "raster/RasterBlock.h"

#include <cstdint>
#include <cstring>
#include <vector>

// side: the level-0 image's side; false when some block does not read.
inline bool AssembleLevel(LayerRaster& layer, int side, int level, int bands, std::vector<uint8_t>& out)
{
    const int outSide = (side + (1 << level) - 1) >> level;
    out.assign(size_t(outSide) * outSide * bands, 0);
    const int stepX = layer.blockWidth << level, stepY = layer.blockHeight << level;
    for (int by = 0; by < side; by += stepY) {
        for (int bx = 0; bx < side; bx += stepX) {
            const RasterBlock* block = layer.FindBlock(bx, by, level);
            if (!block)
                return false;
            const int columns = ((block->endX - block->originX - 1) >> level) + 1;
            const int rows = ((block->endY - block->originY - 1) >> level) + 1;
            for (int r = 0; r < rows; ++r)
                std::memcpy(&out[((size_t(by >> level) + r) * outSide + (bx >> level)) * bands],
                    block->data.GetData() + size_t(r) * block->stride, size_t(columns) * bands);
        }
    }
    return true;
}
