#include "TileBlock.h"

#include "raster/LayerRaster.h"
#include "raster/RasterBlock.h"

#include <algorithm>
#include <cstring>

TileBlockResult DrawTileBlock(LayerRaster& tile, LayerRaster* owner, const int32_t tag[4],
    const double corners[4][2], Canvas* canvas)
{
    // A still view draws from memory: the cache is searched before any file
    // is opened.
    RasterBlockCache& cache = RasterBlockCache::Get();
    for (RasterBlock& block : cache.slots) {
        if (block.owner == owner && std::memcmp(block.tileKey, tag, sizeof block.tileKey) == 0) {
            tile.width = 256;
            tile.height = 256;
            tile.SetCornerPoints(corners[0], corners[1], corners[2], corners[3]);
            block.owner = &tile;
            tile.lastBlock = &block;
            tile.LayerRaster::Draw(canvas);
            block.owner = owner;
            return TileBlockDrawn;
        }
    }

    if (!tile.Open())
        return TileBlockUnreadable;
    tile.SetBlockSize(8, 8);
    tile.noPyramid = true;
    if (tile.width <= 0 || tile.height <= 0)
        return TileBlockNotLoaded;
    tile.height = std::min(tile.height, 256);
    tile.width = std::min(tile.width, 256);
    tile.SetCornerPoints(corners[0], corners[1], corners[2], corners[3]);
    RasterBlock* block = tile.AddBlock(0, 0, 0);
    if (!block)
        return TileBlockDrawn; // no slot to spare: nothing drawn, nothing wrong with the file
    std::memcpy(block->tileKey, tag, sizeof block->tileKey);
    if (!tile.LoadBlock(block)) {
        block->owner = nullptr; // no lookup may find the unfilled block
        return TileBlockNotLoaded;
    }
    tile.lastBlock = block;
    block->lastUse = ++cache.useCounter;
    tile.LayerRaster::Draw(canvas);
    block->owner = owner;
    return TileBlockDrawn;
}
