#pragma once

#include "raster/JpegDecoder.h"
#include "raster/JpegWriter.h"
#include "raster/RgbaImage.h"

#include <vector>

// A JPEG opened for its colours: the decoder with one cached block of
// 1024 x 64 pixels. It serves the picture loader and the photo resizer until
// the JPEG raster layer, with its shared block cache and display colours,
// takes its place; colours are as that layer shows them by default (blue,
// green, red for a colour file, grey levels for a one-band file).
class JpegPicture : public PictureLayer, public RgbSampleSource {
public:
    bool Open(const char* path) override;
    int GetWidth() const override { return m_decoder.GetWidth(); }
    int GetHeight() const override { return m_decoder.GetHeight(); }
    // Blue, green, red of the pixel into the low three bytes; a one-band
    // picture also sets the alpha byte to 255. False outside the picture or
    // when its block cannot be decoded.
    bool GetPixelColor(int x, int y, uint32_t& colour) override;
    // Bilinear between the four pixels around (x, y), each preset to opaque
    // black; true when the first of them was read.
    bool SampleBilinearRgb(double x, double y, uint8_t out[3]) override;

private:
    JpegDecoder m_decoder;
    std::vector<uint8_t> m_block;
    int m_blockX = -1, m_blockY = -1; // origin of the cached block
};
