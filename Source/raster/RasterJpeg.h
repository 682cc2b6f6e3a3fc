#pragma once

#include "raster/JpegDecoder.h"
#include "raster/LayerRaster.h"

// A JPEG file as a raster layer: the decoder with its MCU index serves the
// blocks of the shared cache, decoding at reduced resolution for the coarser
// levels. Bands of a colour file are blue, green, red.
class RasterJpeg : public LayerRaster {
public:
    RasterJpeg();
    bool Open() override;
    bool LoadBlock(RasterBlock* block) override;
    // The decoder's refusal: tiles open through Open too, so it is not
    // reported there.
    const char* RefusalReason() const override;

    const JpegDecoder& GetDecoder() const { return decoder; }

private:
    JpegDecoder decoder;
};
