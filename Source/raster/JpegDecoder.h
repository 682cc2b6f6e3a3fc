#pragma once

#include "foundation/ByteReader.h"
#include "foundation/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Baseline Huffman JPEG with 8-bit samples, decoded for random access: Open
// parses the headers and keeps (or loads from "<name>.jpx") an index of the
// decoder state every 32 MCUs, and LoadBlock decodes only the MCUs a block
// covers, at 1/2, 1/4 or 1/8 resolution for the coarser pyramid levels.
// Progressive, arithmetic-coded and lossless files are refused by Open.
//
// The raster layer of JPEG files wraps one decoder: it passes its Source
// path to Open and turns each block of the cache into a JpegBlockRequest.

// Canonical Huffman codes of one DHT table, searched length by length.
struct JpegHuffmanTable {
    uint8_t values[256] = {};
    int minCode[18] = {};
    int maxCode[18] = { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0xFFFFF };
    int firstIndex[18] = {};
    // Codes of up to kFastBits bits by their bits padded to kFastBits:
    // length << 8 | symbol, 0 when the padded bits start no such code.
    static constexpr int kFastBits = 11;
    uint16_t fast[1 << kFastBits] = {};
    // Codes whose value bits fit in the same kFastBits as well (AC terms,
    // and DC differences in a DC table): value << 16 | run/size byte << 8 |
    // code and value length; 0 for the rest.
    int32_t fastAc[1 << kFastBits] = {};
    // The same AC codes as the decoder of a block steps through them: value
    // << 16 | advance << 8 | code and value length, the advance being the
    // zero run plus one (a run of 16 zeros holds the value 0) or
    // kEndOfBlock for the end of the block; 0 for the rest.
    static constexpr int kEndOfBlock = 100;
    int32_t fastTerm[1 << kFastBits] = {};
    // For passing over AC terms: the whole codes (with value bits) at the
    // start of kFastBits bits, taken greedily up to an end of block: end
    // of block << 16 | terms advanced << 8 | bits; 0 when none fits.
    uint32_t skip[1 << kFastBits] = {};

    // The counts and class it was built from; built -1 before the first Build.
    uint8_t builtCounts[16] = {};
    int built = -1;

    // Codes from the counts of lengths 1..16 (counts[0] is length 1); the
    // skip look-up only for an AC table.
    void Build(const uint8_t counts[16], bool ac);
};

struct JpegComponent {
    uint8_t id = 0;
    uint8_t h = 0, v = 0;
    uint8_t quantTable = 0;
    int blocksPerMcu = 0;
    int hUpsample = 1, vUpsample = 1;
    uint8_t dcSelector = 0, acSelector = 0;
    int dcPredictor = 0;
};

// Decoder state just before MCU 32 k of a row.
struct McuIndexEntry {
    uint64_t bitPosition = 0; // 8 x offset of the last byte read + unread bits of it
    int16_t dc[3] = {};
};

// Colour modes as the raster layer numbers them.
enum JpegColorMode { kModePseudo = 1, kModeRgb = 2, kModeRgba = 3, kModeGrn = 4, kModeBandDifference = 5,
    kModeBandRatio = 6, kModeNdsi = 7 };

// One block of the raster cache: level L samples every 2^L-th column and
// line of [originX, endX) x [originY, endY); line k of data holds image line
// originY + k 2^L. Bands are 1-based component numbers of a decoded pixel
// (blue, green, red for a colour file).
struct JpegBlockRequest {
    int level = 0;
    int originX = 0, originY = 0, endX = 0, endY = 0;
    uint8_t* data = nullptr;
    size_t dataSize = 0;
    int stride = 0;
    int colorMode = kModeRgb;
    int blue = 1, green = 2, red = 3;
    int input1 = 1, input2 = 2;
};

// Samples a block pixel holds in a colour mode.
int JpegSamplesPerPixel(int colorMode);

// Integer inverse DCT of a dequantised block, in place, without level shift.
void JpegIdct8x8(int* block);
// Reduced transform: dequantises and leaves four samples at (0,0), (0,4),
// (4,0) and (4,4) of the block.
void JpegIdct2x2(int* block, const int* quantTable);

class JpegDecoder {
public:
    // Reads the headers up to the first scan and builds or loads the MCU
    // index. False for anything but a baseline Huffman JPEG it can decode.
    bool Open(const char* path);
    // The same for a picture held in memory (a camera frame): the bytes are
    // kept by the decoder, and no index file is read or written.
    bool OpenBytes(std::vector<uint8_t> bytes);
    // Fills the request from the image opened last; false on a decoding or
    // read failure, or when the request does not fit the image or its buffer.
    bool LoadBlock(const JpegBlockRequest& request);

    bool IsOpen() const { return m_opened; }
    // Why the last Open or LoadBlock failed, in words for the user.
    const char* GetError() const { return m_error; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBandCount() const { return m_componentCount; }
    int GetScanCount() const { return m_scanCount; }
    // True when the index was read from its file rather than built.
    bool IndexWasLoaded() const { return m_indexLoaded; }
    const std::vector<McuIndexEntry>& GetMcuIndex() const { return m_mcuIndex; }
    int GetIndexEntriesPerRow() const { return m_indexEntriesPerRow; }

    // The index file beside an image; empty when the path is too long.
    static std::string IndexPath(const char* imagePath);

private:
    // Buffered input over the file: bytes come through a checked reader over
    // one chunk at a time, so memory stays small whatever the file size. A
    // file that fits the first read whole (a map tile) is kept in memory
    // and closed at once: seeks move within it, and the blocks of that
    // picture are decoded from it without opening the file again.
    class Input {
    public:
        // whole: try to take the whole file in the first read.
        bool Open(const char* path, bool whole);
        // Bytes held whole by the caller, alive while they are read.
        void OpenBytes(const uint8_t* data, size_t size);
        // Back to the start of the file held whole; false when none is.
        bool Rewind();
        // The file opened before, for another block: the chunk read last
        // stays, so that a block beside the last one finds most of its
        // bytes there, and the file is opened again only when a read goes
        // past them. Another path opens as Open does.
        bool Reopen(const char* path);
        // Closes the file; the chunk stays for Reopen.
        void Close() { m_file.Close(); m_reader = ByteReader(); }
        // Whether the last read past the chunk found the file gone.
        bool OpenFailed() const { return m_openFailed; }
        bool Seek(int64_t offset);
        int64_t Tell() const { return m_base + int64_t(m_reader.Position()); }
        int Next()
        {
            if (m_reader.Has(1))
                return m_reader.U8();
            return Refill() ? m_reader.U8() : -1;
        }
        bool Skip(int64_t n);
        // The bytes of the current chunk not read yet, to take several at
        // once; Advance passes over n of them.
        const uint8_t* Window(size_t& available) const
        {
            available = m_reader.Remaining();
            return m_reader.Data() + m_reader.Position();
        }
        void Advance(size_t n) { m_reader.Skip(n); }

    private:
        // Chunks as large as the first read, read straight into the chunk
        // (the File's own buffer is smaller, so it stands aside).
        static constexpr int kWholeBytes = 131072;
        bool Refill();
        File m_file;
        // kWholeBytes, allocated by the first Open and left uninitialised.
        std::unique_ptr<uint8_t[]> m_chunk;
        ByteReader m_reader;
        // Where the chunk starts in the file, and how many of its bytes
        // were read (0: none kept).
        int64_t m_base = 0;
        size_t m_chunkBytes = 0;
        // The open file's position; -1 when it is closed.
        int64_t m_filePosition = -1;
        bool m_openFailed = false;
        std::string m_path;
        // Whether the file is held whole, and its size then.
        bool m_whole = false;
        size_t m_wholeSize = 0;
        const uint8_t* m_held = nullptr;
    };

    bool ReadHeadersAndIndex();
    bool ReadU16(int& out);
    bool ReadFrameHeader();
    bool ReadHuffmanTables();
    bool ReadQuantTables();
    bool ReadScanHeader();
    bool FillBits(uint32_t n);
    void FillAhead();
    void PushByte(uint32_t byte, int64_t offset)
    {
        m_bitBuffer = (m_bitBuffer << 8) | byte;
        m_bitCount += 8;
        m_newestOffset = (m_newestOffset + 1) & 7;
        m_byteOffsets[m_newestOffset] = offset;
    }
    uint64_t BitPosition() const;
    bool GetBits(uint32_t n, int& out);
    bool DecodeHuffman(const JpegHuffmanTable& table, int& symbol);
    bool SkipAc(const JpegHuffmanTable& ac);
    bool DecodeDc(JpegComponent& comp);
    template <bool Dequantised, bool Narrow>
    bool DecodeBlock(JpegComponent& comp, const int* quant, int* block, bool& dcOnly);
    bool SkipMcu();
    bool DecodeMcuToStrips(int column);
    bool DecodeMcuFull(int column);
    bool SeekRow(int row, int column);
    void CountRestart();
    void StripRow(int line, int local, int count, uint8_t* out);
    bool BuildMcuIndex();
    bool LoadIndexFile(const std::string& path);
    void SaveIndexFile(const std::string& path);

    bool Fail(const char* why)
    {
        m_error = why;
        return false;
    }

    Input m_file;
    std::string m_path;
    // The picture itself when it was given as bytes.
    std::vector<uint8_t> m_bytes;
    bool m_fromBytes = false;
    const char* m_error = "";
    bool m_opened = false;
    bool m_indexLoaded = false;

    int m_width = 0, m_height = 0;
    uint64_t m_bitBuffer = 0;
    // 64 bits wide so that the int coefficient stores cannot alias it.
    uint64_t m_bitCount = 0;
    // File offsets of the last eight bytes in the bit buffer (of the 0x00
    // for a stuffed 0xFF), the newest at m_newestOffset, to say where the
    // unread bits start.
    int64_t m_byteOffsets[8] = {};
    int m_newestOffset = 0;
    // Only building the index needs those offsets.
    bool m_trackOffsets = false;
    int m_restartCount = 0;
    uint32_t m_restartInterval = 0;
    int m_maxH = 0, m_maxV = 0;
    uint8_t m_componentCount = 0;
    JpegComponent m_components[4];
    int m_scanCount = 0;
    uint32_t m_scanComponents[3] = {};
    int m_mcuWidth = 0, m_mcuHeight = 0;
    int m_mcusPerRow = 0, m_mcuRows = 0;
    int m_blocksPerMcu = 0;
    // Blocks are decoded through a strip of one MCU row per component, at
    // its own sampling and at 1/m_stripScale of full resolution (1, 4 or 8),
    // converted a pixel row at a time.
    std::vector<uint8_t> m_strips[3];
    int m_stripWidths[3] = {};
    int m_stripScale = 1;
    std::vector<uint8_t> m_rowBuffer;
    // The terms of one MCU's blocks at full scale, all zero between MCUs:
    // at most three components of 4 x 4 blocks.
    struct alignas(32) JpegCoefficients {
        int32_t terms[64] = {};
    };
    static constexpr int kMaxScanBlocks = 48;
    std::vector<JpegCoefficients> m_coefficients;
    JpegHuffmanTable m_dcTables[4], m_acTables[4];
    int m_quantTables[4][64] = {};
    // The same in coding order, and whether every step is at most 1024.
    int m_quantZigzag[4][64] = {};
    bool m_quantNarrow[4] = {};
    int m_indexEntriesPerRow = 0;
    std::vector<McuIndexEntry> m_mcuIndex;
};
