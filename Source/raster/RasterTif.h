#pragma once

#include "raster/LayerRaster.h"

#include <cstdint>
#include <vector>

class File;
class TifChunkReader;

// A TIFF or BigTIFF file in strips (uncompressed, LZW or PackBits; pixels
// interleaved or one plane per band) as a raster layer, placed by its
// GeoTIFF tags or a ".tfw" world file. Only the first image directory is
// read. Samples reach the blocks in host byte order.
class RasterTif final : public LayerRaster {
public:
    static constexpr int kCacheSlots = 64;
    // What the decoded strips of the cache may hold together.
    static constexpr size_t kCacheBudget = size_t(256) << 20;

    RasterTif();
    ~RasterTif() override;

    bool Open() override;
    bool LoadBlock(RasterBlock* block) override;

    uint8_t bigTiff = 0;
    int32_t planarConfig = 0; // 1 pixels interleaved, 2 one plane per band
    int32_t compression = 0; // 0 none, 1 LZW, 2 PackBits
    uint8_t predictor = 0; // horizontal differencing (LZW only)
    int32_t sampleFormat = 1;
    std::vector<uint64_t> stripOffsets;
    int32_t rowsPerStrip = 0;
    std::vector<uint64_t> rowOffsets;
    // Bytes of one stored row: lineBytes, except for 1-bit images whose
    // packed rows are expanded to one byte per pixel.
    int64_t fileLineBytes = 0;
    bool bitImage = false;
    size_t cacheBudget = kCacheBudget; // lowered by tests
    // Bytes the strip cache holds now.
    size_t CacheBytes() const;

private:
    struct StripSlot {
        int64_t strip = -1;
        // Rows whose predictor is undone, each when first read.
        std::vector<uint8_t> rowReady;
        std::vector<uint8_t> bytes;
    };

    // Open without its clean-up: the first directory read, the rows found.
    bool ReadDirectory();
    int64_t StripsPerPlane() const;
    // Row y of a plane (0 for interleaved samples), as stored with the
    // predictor undone: a pointer into the strip cache, or null when the
    // strip does not decode.
    const uint8_t* ReadLzwRow(TifChunkReader& in, int64_t plane, int64_t y);
    // Row index of rowOffsets (plane * height + y) unpacked into out.
    bool ReadPackBitsRow(File& file, int64_t index, uint8_t* out);
    bool DecodeLzwStrip(TifChunkReader& in, int64_t strip, uint8_t* out, size_t size);
    void UndoPredictor(uint8_t* row) const;
    bool BuildRowOffsets(File& file, int64_t fileSize);
    // Frees other slots until need more bytes fit in the cache's budget.
    void KeepCacheWithinBudget(StripSlot& keep, size_t need);

    StripSlot stripCache[kCacheSlots];
    // The LZW string table: where each string was last written in the strip
    // and its length, so that a code is one copy from the output already made
    // and decoding allocates nothing per code.
    uint32_t lzwStart[4096];
    uint16_t lzwLength[4096];
};
