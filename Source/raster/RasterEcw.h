#pragma once

#include "platform/Jp2Codec.h"
#include "raster/LayerRaster.h"

#include <memory>

// An ECW or JPEG 2000 file as a raster layer: each block is one view of the
// decoder on the block's window at the block level's output size. JPEG 2000
// is decoded here; ECW files cannot be read on this system and are refused.
class RasterEcw final : public LayerRaster {
public:
    explicit RasterEcw(bool ecw);
    ~RasterEcw() override;

    bool Open() override;
    bool LoadBlock(RasterBlock* block) override;

    std::unique_ptr<Platform::Jp2View> fileView;
};

// The georeference of a GeoJP2 box (a small GeoTIFF inside a JP2 "uuid"
// box) of the file, as A, B, C, D, E, F with C, F at the outer corner of
// the top-left pixel; false when the file has none.
bool ReadGeoJp2World(const char* path, double world[6]);
