#pragma once

#include <cstdint>

class Canvas;
class LayerRaster;

// Drawing of one 256 x 256 tile file through the shared raster block cache,
// shared by the tile and WMS layers. Between draws the tile's block is kept
// under owner (the layer) with tag as its key; during a draw it is lent to
// tile, the one image object the layer decodes all its tiles with.
enum TileBlockResult {
    TileBlockDrawn, // from its cached block or freshly decoded
    TileBlockUnreadable, // the file did not open as an image
    TileBlockNotLoaded, // opened, but its pixels could not be decoded
};

// tile.Source must name the tile file; corners are bottom-left,
// bottom-right, top-right, top-left in the map's system.
TileBlockResult DrawTileBlock(LayerRaster& tile, LayerRaster* owner, const int32_t tag[4],
    const double corners[4][2], Canvas* canvas);
