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
    // The common text, then every line of the header as key "= " value.
    bool BuildMetadata() override;
};

// An ENVI ".hdr" text header (first line "ENVI") beside its data file,
// stored band sequential or band interleaved by line.
class RasterENVI : public LayerRaster {
public:
    struct Entry {
        String key;
        String value;
    };

    RasterENVI();
    bool Open() override;
    // Band-sequential files here; interleaved lines by the raw reader.
    bool LoadBlock(RasterBlock* block) override;
    // The common text, then the header lines after "ENVI" as they stand.
    bool BuildMetadata() override;

    Array<Entry> headerEntries;
    uint8_t interleave = 0; // 0 band sequential, 1 band interleaved by line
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

// Registers the keywords of the raster formats in the layer factory and the
// picture loader's PNG and TIFF makers.
void RegisterRasterClasses();
