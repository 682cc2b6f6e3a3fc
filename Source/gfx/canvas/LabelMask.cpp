#include "gfx/canvas/LabelMask.h"

#include <cstring>
#include <new>

bool LabelMask::Reset(int w, int h)
{
    if (w < 1 || w > kMaxSide || h < 1 || h > kMaxSide)
        return false;
    int words = (w + 31) / 32;
    size_t total = size_t(words) * size_t(h);
    const int rowsOfBlocks = ((h - 1) >> kBlockShift) + 1;
    const int blockWords = (((w - 1) >> kBlockShift) >> 6) + 1;
    const size_t blockTotal = size_t(blockWords) * size_t(rowsOfBlocks);
    if (bits && w == width && h == height) {
        // Every render resets its masks and most claim few rows.
        if (firstTaken <= lastTaken) {
            std::memset(bits + size_t(firstTaken) * size_t(words), 0,
                size_t(lastTaken - firstTaken + 1) * size_t(words) * sizeof(uint32_t));
            std::memset(blocks, 0, blockTotal * sizeof(uint64_t));
        }
        firstTaken = 0;
        lastTaken = -1;
        return true;
    }
    uint32_t* fresh = new (std::nothrow) uint32_t[total];
    if (!fresh)
        return false;
    uint64_t* freshBlocks = new (std::nothrow) uint64_t[blockTotal];
    if (!freshBlocks) {
        delete[] fresh;
        return false;
    }
    delete[] bits;
    delete[] blocks;
    bits = fresh;
    blocks = freshBlocks;
    width = w;
    height = h;
    wordsPerRow = words;
    blockWordsPerRow = blockWords;
    std::memset(bits, 0, total * sizeof(uint32_t));
    std::memset(blocks, 0, blockTotal * sizeof(uint64_t));
    firstTaken = 0;
    lastTaken = -1;
    return true;
}

bool LabelMask::Reserve(int x, int y, int w, int h)
{
    if (!bits || w <= 0 || h <= 0 || x >= width || y >= height)
        return false;
    int64_t right = int64_t(x) + w;
    int64_t bottom = int64_t(y) + h;
    if (right < 0 || bottom < 0)
        return false;
    int x0 = x < 0 ? 0 : x;
    int x1 = right >= width ? width - 1 : int(right);
    int y0 = y < 0 ? 0 : y;
    int y1 = bottom >= height ? height - 1 : int(bottom);
    // Test everything first, so that a refused label leaves no trace.
    if (AnyTaken(x0, y0, x1, y1))
        return false;
    int fw = x0 / 32, lw = x1 / 32;
    uint32_t left = 0xFFFFFFFFu >> (x0 & 31);
    uint32_t rightMask = 0xFFFFFFFFu << (31 - (x1 & 31));
    if (fw == lw)
        left &= rightMask;
    if (firstTaken > lastTaken) {
        firstTaken = y0;
        lastTaken = y1;
    } else {
        firstTaken = y0 < firstTaken ? y0 : firstTaken;
        lastTaken = y1 > lastTaken ? y1 : lastTaken;
    }
    MarkBlocks(x0, y0, x1, y1);
    for (int row = y0; row <= y1; ++row) {
        uint32_t* r = bits + size_t(row) * wordsPerRow;
        r[fw] |= left;
        if (fw != lw) {
            for (int k = fw + 1; k < lw; ++k)
                r[k] = 0xFFFFFFFFu;
            r[lw] |= rightMask;
        }
    }
    return true;
}

bool LabelMask::AnyTaken(int x0, int y0, int x1, int y1) const
{
    if (!bits)
        return false;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 >= width ? width - 1 : x1;
    y1 = y1 >= height ? height - 1 : y1;
    if (x0 > x1 || y0 > y1)
        return false;
    if (AnyBlockInside(x0, y0, x1, y1))
        return true;
    const int fw = x0 / 32, lw = x1 / 32;
    uint32_t left = 0xFFFFFFFFu >> (x0 & 31);
    const uint32_t rightMask = 0xFFFFFFFFu << (31 - (x1 & 31));
    if (fw == lw)
        left &= rightMask;
    auto taken = [&](int row) {
        const uint32_t* r = bits + size_t(row) * wordsPerRow;
        if (r[fw] & left)
            return true;
        if (fw != lw) {
            for (int k = fw + 1; k < lw; ++k) {
                if (r[k])
                    return true;
            }
            if (r[lw] & rightMask)
                return true;
        }
        return false;
    };
    // Where symbols crowd, the middle row is the one most likely taken: it
    // goes first and most refusals read one row.
    const int middle = y0 + (y1 - y0) / 2;
    if (taken(middle))
        return true;
    for (int row = y0; row <= y1; ++row) {
        if (row != middle && taken(row))
            return true;
    }
    return false;
}

namespace {

// Whether any of bits first..last of one row of block words is set.
bool AnyBlockBits(const uint64_t* row, int first, int last)
{
    for (int w = first >> 6; w <= last >> 6; ++w) {
        uint64_t m = ~uint64_t(0);
        if (w == first >> 6)
            m &= ~uint64_t(0) << (first & 63);
        if (w == last >> 6)
            m &= ~uint64_t(0) >> (63 - (last & 63));
        if (row[w] & m)
            return true;
    }
    return false;
}

} // namespace

// Only blocks wholly inside the (clipped) rectangle count: a set one has a
// claimed pixel there, so the answer is the full test's.
bool LabelMask::AnyBlockInside(int x0, int y0, int x1, int y1) const
{
    constexpr int side = 1 << kBlockShift;
    const int bx0 = (x0 + side - 1) >> kBlockShift, bx1 = ((x1 + 1) >> kBlockShift) - 1;
    const int by0 = (y0 + side - 1) >> kBlockShift, by1 = ((y1 + 1) >> kBlockShift) - 1;
    for (int by = by0; by <= by1 && bx0 <= bx1; ++by) {
        if (AnyBlockBits(blocks + size_t(by) * size_t(blockWordsPerRow), bx0, bx1))
            return true;
    }
    return false;
}

void LabelMask::MarkBlocks(int x0, int y0, int x1, int y1)
{
    const int bx0 = x0 >> kBlockShift, bx1 = x1 >> kBlockShift;
    for (int by = y0 >> kBlockShift; by <= y1 >> kBlockShift; ++by) {
        uint64_t* row = blocks + size_t(by) * size_t(blockWordsPerRow);
        for (int bx = bx0; bx <= bx1; ++bx)
            row[bx >> 6] |= uint64_t(1) << (bx & 63);
    }
}

uint32_t ArgbToRgba(uint8_t bytes[4], uint32_t argb)
{
    bytes[0] = uint8_t(argb >> 16);
    bytes[1] = uint8_t(argb >> 8);
    bytes[2] = uint8_t(argb);
    bytes[3] = uint8_t(argb >> 24);
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}
