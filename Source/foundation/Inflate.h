#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Error codes of the inflater and the PNG decoder that are not tied to a
// single check of the format itself.
enum InflateError : int {
    kInflateOk = 0,
    kInflateSymbolPastEnd = 10,
    kInflateBadCode = 11,
    kInflateRepeatPastEnd = 13,
    kInflateShortZerosPastEnd = 14,
    kInflateLongZerosPastEnd = 15,
    kInflateBadCodeLengthSymbol = 16,
    kInflateBadDistanceSymbol = 18,
    kInflateBadBlockType = 20,
    kInflateStoredLengthMismatch = 21,
    kInflateStoredPastEnd = 23,
    kInflateDynamicHeaderPastEnd = 49,
    kInflateRepeatBitsPastEnd = 50,
    kInflateExtraBitsPastEnd = 51,
    kInflateBlockHeaderPastEnd = 52,
    kInflateNoPreviousLength = 54,
    kInflateOverSubscribed = 55,
    kInflateDistanceTooFar = 57,
    kInflateNoEndOfBlock = 64,
    kInflateOutputTooLarge = 65, // more than the caller's maxOutput
};

// A Huffman code as a binary tree in a flat table: entry 2t + b is the child
// of inner node t for bit b. Values below the symbol count are leaves, larger
// ones continue at inner node (value - symbol count), kEmpty marks no code.
struct InflateTree {
    static constexpr uint32_t kEmpty = 32767;
    static constexpr uint32_t kFastBits = 10;

    // Canonical codes from the lengths (0 = no code); 0 or an error code.
    int Build(const uint32_t* lengths, uint32_t symbolCount, uint32_t maxBits);

    uint32_t symbolCount = 0;
    std::vector<uint32_t> entries;
    // The next kFastBits of input (first bit lowest) to symbol << 4 | code
    // length for codes that short; 0 where the tree has to be walked.
    uint16_t fast[1u << kFastBits] = {};
};

// Raw deflate decoding. Away from the end of the input the bits come 64 at a
// time and short codes from a table; near it, bit by bit through the trees.
// Never reads outside [data, data + size).
class Inflater {
public:
    // Decodes a raw deflate stream (no zlib header) and appends it to out;
    // sets and answers error.
    int Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

    int error = 0;
    // Output beyond this many bytes in out is refused: an archive entry that
    // declares its size is not allowed to inflate past it.
    size_t maxOutput = SIZE_MAX;
    InflateTree literalTree;
    InflateTree distanceTree;
    InflateTree codeLengthTree;

private:
    int ReadDynamicTrees();
    // The next symbol of tree, or -1 with error set.
    int DecodeSymbol(const InflateTree& tree);
    // n bits least significant first; false (nothing consumed) past the end.
    bool ReadBits(uint32_t n, uint32_t& value);
    int InflateBlocks(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    int InflateHuffmanBlock(std::vector<uint8_t>& out);
    // The block while 8 input bytes remain: its result, or -1 when the
    // input's end came first.
    int FastHuffman(std::vector<uint8_t>& out);
    int InflateStoredBlock(std::vector<uint8_t>& out);
    // Room in out for at least n more bytes past m_pos.
    void Reserve(std::vector<uint8_t>& out, size_t n);

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_bit = 0;
    size_t m_pos = 0; // bytes of out written; out itself may be longer
};
