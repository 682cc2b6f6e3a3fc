#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// PNG decoder error codes beyond the inflater.s (foundation/Inflate.h).
enum PngError : int {
    kPngFileTooShort = 27,
    kPngZlibCheck = 24,
    kPngZlibMethod = 25,
    kPngZlibDictionary = 26,
    kPngBadSignature = 28,
    kPngFirstNotIhdr = 29,
    kPngNoIend = 30,
    kPngBadColorType = 31,
    kPngBadCompression = 32,
    kPngBadFilterMethod = 33,
    kPngBadInterlace = 34,
    kPngChunkPastEnd = 35,
    kPngBadFilterType = 36,
    kPngBadBitDepth = 37,
    kPngPaletteTooLong = 38,
    kPngTransparencyTooLong = 39,
    kPngGreyTransparencySize = 40,
    kPngRgbTransparencySize = 41,
    kPngTransparencyWithAlpha = 42,
    kPngIndexBeyondPalette = 46,
    kPngNoInput = 48,
    kPngZlibTooShort = 53,
    kPngScanlinesShort = 56,
    kPngChunkTooLong = 63,
    kPngUnknownCriticalChunk = 69,
    kPngTooLarge = 70, // decoding would take more than the memory budget
};

// Decoding needs the inflated scanlines, the unfiltered samples and the RGBA
// image at once; an image whose sum exceeds this is refused from its header.
constexpr uint64_t kPngMemoryBudget = uint64_t(384) << 20;

// The header of a PNG and the outcome of decoding it.
struct PngInfo {
    int error = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t colorType = 0;
    uint32_t bitDepth = 0;
    uint32_t compressionMethod = 0;
    uint32_t filterMethod = 0;
    uint32_t interlaceMethod = 0;
    uint32_t transparentRed = 0;
    uint32_t transparentGreen = 0;
    uint32_t transparentBlue = 0;
    uint8_t transparentDefined = 0;
    // Red, green, blue, alpha per entry.
    std::vector<uint8_t> palette;
};

// Bits per pixel of the info's colour type and depth.
uint32_t PngBitsPerPixel(const PngInfo& info);

// Undoes one scanline's filter into recon; previous is the unfiltered line
// above or null. Answers 0 or an error code.
int PngUnfilterLine(PngInfo& info, uint8_t* recon, const uint8_t* scanline, const uint8_t* previous,
                    size_t byteWidth, uint32_t filterType, size_t length);

// Turns unfiltered samples (rows packed) into width x height RGBA pixels.
int PngConvertToRgba(PngInfo& info, const uint8_t* samples, size_t sampleBytes, uint32_t width, uint32_t height,
                     std::vector<uint8_t>& out);
