#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <memory>
#include <vector>

// What the picture loader needs of a temporary raster layer: open a file,
// tell its size and give the display colour of a pixel at full resolution
// in the layer's own colour mode (bytes blue, green, red, alpha).
class PictureLayer {
public:
    virtual ~PictureLayer() = default;
    virtual bool Open(const char* path) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool GetPixelColor(int x, int y, uint32_t& colour) = 0;
};

// Makes the layer for a file extension (".jpg", ".png", ".tif", compared
// without regard to case); null when no layer reads it.
using PictureLayerFactory = std::unique_ptr<PictureLayer> (*)(const char* extension);
// Makes the layer of one picture format.
using PictureLayerMaker = std::unique_ptr<PictureLayer> (*)();

// A picture file as a plain buffer of 32-bit colours, rows bottom-up, for
// logos and overlays. Loading the same path again costs nothing.
class RgbaImage {
public:
    int width = 0, height = 0;
    String path;
    std::vector<uint32_t> pixels; // width x height, first row = bottom row

    // The first row (from the top) with a pixel the last Load could not
    // decode (left opaque black), -1 when every pixel was read.
    int failedRow = -1;

    // Loads the picture unless it is the one already held; false (and the
    // image empty) for an unknown extension or a file that cannot be read.
    bool Load(const char* file);

    // Replaces the layer maker (null restores the built-in one, which reads
    // ".jpg" alone until the PNG and TIFF layers exist).
    static void SetLayerFactory(PictureLayerFactory factory);
    // The maker of one of the extensions ".jpg", ".png" and ".tif" (each
    // format library sets its own at start; ".jpg" has one built in); null
    // forgets it. False for any other extension.
    static bool SetMaker(const char* extension, PictureLayerMaker maker);
    static std::unique_ptr<PictureLayer> MakeLayer(const char* extension);
};
