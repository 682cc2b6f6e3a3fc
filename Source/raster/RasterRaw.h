#pragma once

#include "raster/LayerRaster.h"

// A ".bil" file with its ".hdr" text header; read by the raw line reader.
class RasterBil : public LayerRaster {
public:
    RasterBil();
    bool Open() override;
};

// An ".ers" text header beside its data file (big- or little-endian).
class RasterErs : public LayerRaster {
public:
    RasterErs();
    bool Open() override;
};

// An ERDAS ".lan" file: a fixed 128-byte header, then the lines of every
// band. Four-bit samples are expanded to one byte each as a block loads.
class RasterLan : public LayerRaster {
public:
    RasterLan();
    bool Open() override;
    bool LoadBlock(RasterBlock* block) override;

    int32_t fileLineBytes = 0; // bytes of one stored line of one band
    bool nibbles = false;
};

// Registers the keywords of the raster formats in the layer factory.
void RegisterRasterClasses();
