#pragma once

#include <cstdint>

// One bit per pixel of a drawing area, set where a label has been placed, so
// that later labels over the same pixels are dropped. Bit 31 of a word is the
// leftmost of its 32 pixels.
class LabelMask {
public:
    static constexpr int kMaxSide = 65536;

    LabelMask() = default;
    ~LabelMask()
    {
        delete[] bits;
        delete[] blocks;
    }
    LabelMask(const LabelMask&) = delete;
    LabelMask& operator=(const LabelMask&) = delete;

    // Sizes the mask (1..65536 each way) and clears it; false changes nothing.
    // A mask of the same size clears only the rows claimed since.
    bool Reset(int w, int h);
    // Claims the pixels x..x+w, y..y+h (both ends included, clipped to the
    // mask): true when all were free and are now taken; false, marking
    // nothing, when one was taken or the rectangle misses the mask.
    bool Reserve(int x, int y, int w, int h);
    // Whether any pixel of x0..x1, y0..y1 (both ends included, clipped to
    // the mask) is claimed: a Reserve of a rectangle holding them all fails.
    bool AnyTaken(int x0, int y0, int x1, int y1) const;

    int width = 0;
    int height = 0;
    int wordsPerRow = 0;
    uint32_t* bits = nullptr;

private:
    // One bit per block of kBlock x kBlock pixels, set when any of its
    // pixels is claimed: a crowded mask answers most asks from a block
    // lying wholly inside the rectangle, in a few words that stay cached.
    static constexpr int kBlockShift = 3;
    bool AnyBlockInside(int x0, int y0, int x1, int y1) const;
    void MarkBlocks(int x0, int y0, int x1, int y1);

    // The rows Reserve has claimed in since the last clear (none when
    // firstTaken > lastTaken).
    int firstTaken = 0;
    int lastTaken = -1;
    uint64_t* blocks = nullptr;
    int blockWordsPerRow = 0;
};

// Writes 0xAARRGGBB as the bytes R, G, B, A and answers them read as one
// little-endian word (0xAABBGGRR).
uint32_t ArgbToRgba(uint8_t bytes[4], uint32_t argb);
