#pragma once

#include "foundation/File.h"

#include <cstdint>
#include <vector>

// What the photo resizer needs of an opened picture: its size and the
// bilinear blue, green, red colour at a point in pixel units (pixel (c, r)
// covers [c, c + 1) x [r, r + 1)). The raster layer provides it.
class RgbSampleSource {
public:
    virtual ~RgbSampleSource() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual bool SampleBilinearRgb(double x, double y, uint8_t out[3]) = 0;
    // The whole picture resampled at once to outW x outH, four bytes a
    // pixel (the fourth left as it is), rows `stride` bytes apart; false
    // when the source has no such fast path and is to be sampled point by
    // point instead.
    virtual bool ResampleRgbx(int outW, int outH, uint8_t* out, size_t stride)
    {
        (void)outW, (void)outH, (void)out, (void)stride;
        return false;
    }
};

// Baseline JPEG encoder: 4:4:4 YCbCr, the standard Huffman tables, and an
// Exif APP1 segment with a GPS block when a position is set. Set the fields,
// then Encode. The quality-dependent tables live in the writer, the
// constant ones are shared and built once, so writers on different threads
// do not disturb each other.
class JpegWriter {
public:
    File* sink = nullptr;
    uint16_t width = 0, height = 0;
    int stride = 0;
    const uint8_t* pixels = nullptr; // blue, green, red, ignored byte
    int quality = 0;
    bool topDown = true;
    double longitude = 0, latitude = 0, direction = 0;

    // Builds the shared Huffman code tables; every user calls it
    // before its first encode (later calls return at once).
    static void InitColorTables();

    // Encodes pixels to sink; false when a write to the sink fails or the
    // fields do not describe an image.
    bool Encode();

    // A drawing canvas's pixels (rows stored bottom-up) at quality; false
    // for a size a JPEG cannot hold or a failed write.
    static bool EncodeBottomUp(File* sink, const uint8_t* pixels, int width, int height, int stride, int quality);

    // Resamples the photo to 1024 pixels on its long side and encodes it at
    // quality 80; false, writing nothing, without a photo, a sink or a size.
    static bool EncodePhoto(JpegWriter* writer, RgbSampleSource* photo, File* sink);

    // The 170-byte APP1 segment for a position, as Encode writes it; false
    // when the position gives no GPS block (zero, not finite or out of range).
    static bool BuildExifGps(double latitude, double longitude, double direction, uint8_t out[170]);

    // The DQT payload (two tables in zig-zag order) of the last PrepareTables.
    const uint8_t* GetQuantTables() const { return m_dqt; }

private:
    void PrepareTables();
    void WriteByte(uint8_t b);
    void WriteBytes(const uint8_t* p, int n);
    void WriteExifGps();
    void WriteFrameHeader();
    void WriteHuffmanTables();
    // The scan: every block's terms through the bit buffer into m_out.
    void EncodeImage();
    // Pads the last byte with one-bits and writes the bits left.
    void FlushBits();
    void FlushOutput();

    // Entropy-coded bits wait in the low 64 - m_bitFree bits of
    // m_bitBuffer; bytes wait in m_out until it fills, then go to the sink
    // in one write.
    uint64_t m_bitBuffer = 0;
    int m_bitFree = 64;
    int m_outCount = 0;
    uint8_t m_out[8192] = {};
    bool m_failed = false;
    std::vector<int16_t> m_strip; // three planes of eight rows: Y, Cb, Cr
    uint8_t m_dqt[128] = {};
    int m_divisors[2][64] = {};
    uint32_t m_reciprocals[2][64] = {};
    // Reciprocal, scale and d = 1 mask of each divisor for the lanes.
    alignas(16) uint16_t m_quantRecip[2][64] = {};
    alignas(16) uint16_t m_quantScale[2][64] = {};
    alignas(16) uint16_t m_quantOne[2][64] = {};
};
