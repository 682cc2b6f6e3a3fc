#pragma once

#include "raster/LayerRaster.h"
#include "raster/PngDecode.h"

#include <vector>

// A PNG file as a raster layer. The whole image is decoded once at Open into
// RGBA bytes; blocks are then copies with a step. Also the system's PNG
// decoder for tiles and pictures.
class RasterPng final : public LayerRaster {
public:
    static constexpr int64_t kMaxFileSize = 25000000;
    // The side a map tile may have at most.
    static constexpr uint32_t kMaxTileSide = 4096;

    RasterPng();
    ~RasterPng() override;

    bool Open() override;
    bool LoadBlock(RasterBlock* block) override;

    // Waits, then tells the user the file was too large.
    static int OpenErrorAsync();

    // Decodes a whole PNG in memory into out as RGBA 8-bit; info.error tells.
    static void Decode(PngInfo& info, const uint8_t* data, size_t length, std::vector<uint8_t>& out);
    // Checks the signature and reads IHDR into info; answers info.error.
    static int ReadPngHeader(PngInfo& info, const uint8_t* data, size_t length);

    const std::vector<uint8_t>& GetImage() const { return decodedImage; }

    // Images wider or higher than this (0: no bound but the memory budget)
    // are refused from their header, before any decoding.
    uint32_t maxSide = 0;

private:
    std::vector<uint8_t> decodedImage;
};
