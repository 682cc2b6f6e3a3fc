#include "raster/RasterTif.h"

#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WideString.h"
#include "layers/LayerType.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Larger images are refused before anything is sized from them.
constexpr int64_t kMaxSide = 1 << 24;
constexpr int64_t kMaxBands = 4096;
// One decoded LZW strip may not exceed this, nor the most its file could
// hold: an LZW code of at least 9 bits stands for at most 4096 bytes.
constexpr uint64_t kMaxStripBytes = uint64_t(256) << 20;
constexpr uint64_t kLzwMaxRatio = 3641;

constexpr const char* kDamaged = "Damaged TIFF file";
constexpr const char* kTooLarge = "TIFF image too large";

bool BoundIsZero(const double* b)
{
    return b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0;
}

int TypeSize(int type)
{
    switch (type) {
    case 1:
    case 2:
    case 6:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
        return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
        return 8;
    default:
        return 0;
    }
}

// Sequential reading from a file position in large chunks, for the
// compressed strips whose length the reader does not take from the file.
class ChunkReader {
public:
    explicit ChunkReader(File& file) : m_file(file) {}

    bool Start(uint64_t offset)
    {
        m_pos = m_len = 0;
        m_at = offset;
        return offset <= uint64_t(INT64_MAX) && m_file.Seek(int64_t(offset), SEEK_SET);
    }
    // The next byte, or -1 at the end of the file or on a read error.
    int Get()
    {
        if (m_pos == m_len && !Fill())
            return -1;
        return m_buf[m_pos++];
    }
    bool Skip(uint64_t n)
    {
        while (n > 0) {
            if (m_pos == m_len && !Fill())
                return false;
            const uint64_t k = std::min<uint64_t>(n, m_len - m_pos);
            m_pos += size_t(k);
            n -= k;
        }
        return true;
    }
    uint64_t Position() const { return m_at - (m_len - m_pos); }

private:
    bool Fill()
    {
        const int n = m_file.Read(m_buf, int(sizeof m_buf));
        if (n <= 0)
            return false;
        m_pos = 0;
        m_len = size_t(n);
        m_at += uint64_t(n);
        return true;
    }

    File& m_file;
    uint8_t m_buf[65536];
    size_t m_pos = 0, m_len = 0;
    uint64_t m_at = 0; // file offset just past the buffered bytes
};

// Decodes PackBits data from the reader until size bytes are produced;
// output past size is dropped. False when the data ends first.
bool UnpackBits(ChunkReader& in, uint8_t* out, size_t size)
{
    size_t n = 0;
    while (n < size) {
        const int c = in.Get();
        if (c < 0)
            return false;
        if (c < 128) {
            for (int k = 0; k <= c; ++k) {
                const int b = in.Get();
                if (b < 0)
                    return false;
                if (n < size)
                    out[n++] = uint8_t(b);
            }
        } else if (c > 128) {
            const int b = in.Get();
            if (b < 0)
                return false;
            const size_t count = std::min<size_t>(size_t(257 - c), size - n);
            std::memset(out + n, b, count);
            n += count;
        }
    }
    return true;
}

template <typename T>
T LoadOrdered(const uint8_t* p, bool big)
{
    T v = 0;
    for (size_t k = 0; k < sizeof(T); ++k)
        v = T(v | T(T(p[big ? k : sizeof(T) - 1 - k]) << (8 * (sizeof(T) - 1 - k))));
    return v;
}

template <typename T>
void StoreOrdered(uint8_t* p, T v, bool big)
{
    for (size_t k = 0; k < sizeof(T); ++k)
        p[big ? sizeof(T) - 1 - k : k] = uint8_t(v >> (8 * k));
}

// One directory entry with its values reachable through a checked reader.
struct Entry {
    int tag = 0;
    int type = 0;
    uint64_t count = 0;
    std::vector<uint8_t> data; // the values, count x TypeSize(type) bytes
};

} // namespace

RasterTif::RasterTif()
{
    type = TypeRasterTif;
    geomType = kLayerGeomRaster;
}

RasterTif::~RasterTif() = default;

bool RasterTif::Open()
{
    CallTrace trace("RasterTif::Open");
    ReleaseBlocks();
    // The slots keep their buffers: a reopened file reuses them.
    for (StripSlot& slot : stripCache)
        slot.strip = -1;
    stripOffsets.clear();
    rowOffsets.clear();
    bigTiff = 0;
    planarConfig = 0;
    compression = 0;
    predictor = 0;
    sampleFormat = 1;
    rowsPerStrip = 0;
    bandCount = 0;
    bitsPerSample = 0;
    width = height = 0;
    bitImage = false;
    bigEndian = false;

    const char* source = Source.GetText();
    if (!source || !*source)
        return false;
    const int64_t fileSize = GetFileSize(source);
    File file;
    if (fileSize < 8 || !file.Open(source, File::kRead, kCodePageUtf8))
        return false;

    uint8_t header[16] = {};
    const int headerSize = int(std::min<int64_t>(fileSize, 16));
    if (!file.ReadExact(header, headerSize))
        return false;
    ByteReader head(header, size_t(headerSize));
    const uint16_t mark = head.U16();
    if (mark == 0x4D4D) {
        bigEndian = true;
        head.SetOrder(ByteReader::Big);
    } else if (mark != 0x4949) {
        return false;
    }
    const ByteReader::Order order = head.GetOrder();
    const uint16_t version = head.U16();
    uint64_t directory = 0;
    if (version == 42) {
        directory = head.U32();
    } else if (version == 43) {
        bigTiff = 1;
        head.Skip(4);
        directory = head.U64();
    } else {
        return false;
    }
    const uint64_t countSize = bigTiff ? 8 : 2, entrySize = bigTiff ? 20 : 12, fieldSize = bigTiff ? 8 : 4;
    uint8_t countBytes[8];
    if (head.Failed() || directory > uint64_t(fileSize) || uint64_t(fileSize) - directory < countSize
        || !file.Seek(int64_t(directory), SEEK_SET) || !file.ReadExact(countBytes, int(countSize)))
        return false;
    ByteReader countReader(countBytes, countSize, order);
    const uint64_t entryCount = bigTiff ? (countReader.U64() & 0xFFFFFFFFu) : countReader.U16();
    const uint64_t tableStart = directory + countSize;
    if (entryCount == 0)
        return false;
    if (entryCount * entrySize > uint64_t(fileSize) - tableStart) {
        LogMessage(LogWarning, kDamaged, source);
        return false;
    }
    std::vector<uint8_t> table(size_t(entryCount * entrySize));
    if (!file.ReadExact(table.data(), int(table.size())))
        return false;
    ByteReader entries(table.data(), table.size(), order);

    // The values of an entry, from its value field or from the offset it
    // holds; false when they do not lie inside the file.
    auto readValues = [&](size_t at, Entry& entry) {
        const int size = TypeSize(entry.type);
        uint64_t total = 0;
        if (size == 0 || !CheckedMul(entry.count, uint64_t(size), total) || total > uint64_t(fileSize))
            return false;
        entry.data.resize(size_t(total));
        if (total <= fieldSize) {
            std::memcpy(entry.data.data(), table.data() + at, size_t(total));
            return true;
        }
        const uint64_t offset = bigTiff ? entries.U64At(at) : entries.U32At(at);
        return offset <= uint64_t(fileSize) && total <= uint64_t(fileSize) - offset
            && file.Seek(int64_t(offset), SEEK_SET) && file.ReadExact(entry.data.data(), int(total));
    };
    // Value k of an entry as an unsigned integer (rationals: the numerator).
    auto unsignedAt = [&](const Entry& e, uint64_t k) -> uint64_t {
        ByteReader r(e.data.data(), e.data.size(), order);
        const size_t at = size_t(k) * size_t(TypeSize(e.type));
        switch (TypeSize(e.type)) {
        case 1:
            return r.U8At(at);
        case 2:
            return r.U16At(at);
        case 4:
            return r.U32At(at);
        default:
            return e.type == 5 || e.type == 10 ? r.U32At(at) : r.U64At(at);
        }
    };
    auto doubleAt = [&](const Entry& e, uint64_t k) {
        ByteReader r(e.data.data(), e.data.size(), order);
        return r.F64At(size_t(k) * 8);
    };

    bool haveBits = false;
    bool badCompression = false;
    int photometric = -1;
    double sx = 1, sy = 1;
    for (uint64_t i = 0; i < entryCount; ++i) {
        const size_t at = size_t(i * entrySize);
        entries.Seek(at);
        Entry e;
        e.tag = entries.U16();
        e.type = entries.U16();
        e.count = bigTiff ? entries.U64() : entries.U32();
        const size_t field = entries.Position();
        if (entries.Failed())
            return false;
        switch (e.tag) {
        case 256:
        case 257:
        case 259:
        case 262:
        case 278:
        case 284:
        case 317:
        case 339:
            if (e.count == 0 || !readValues(field, e))
                return false;
            break;
        case 258:
        case 273:
        case 320:
        case 33550:
        case 33922:
        case 34264:
        case 42113:
            if (!readValues(field, e)) {
                LogMessage(LogWarning, kDamaged, source);
                return false;
            }
            break;
        case 322:
        case 323:
        case 324:
            LogMessage(LogWarning, "Unsupported Tile Layout", source);
            return false;
        default:
            continue;
        }
        const uint64_t first = e.count ? unsignedAt(e, 0) : 0;
        switch (e.tag) {
        case 256:
            width = int32_t(std::min<uint64_t>(first, uint64_t(kMaxSide) + 1));
            break;
        case 257:
            height = int32_t(std::min<uint64_t>(first, uint64_t(kMaxSide) + 1));
            break;
        case 258:
            if (e.count == 0 || (first != 8 && first != 16 && first != 32) || (e.count > 1 && e.type != 3)) {
                LogMessage(LogWarning, "Unsupported Colour Resolution", source);
                return false;
            }
            if (e.count > uint64_t(kMaxBands)) {
                LogMessage(LogWarning, kTooLarge, source);
                return false;
            }
            haveBits = true;
            bandCount = int32_t(e.count);
            bitsPerSample = int32_t(first);
            break;
        case 259:
            if (first == 1) {
                compression = 0;
            } else if (first == 5) {
                compression = 1;
            } else if (first == 32773) {
                compression = 2;
            } else {
                LogMessage(LogWarning, "Unsupported TIFF compression", source);
                badCompression = true;
            }
            break;
        case 262:
            if (first == 0 || first == 1) {
                if (bandCount == 0)
                    bandCount = 1;
                photometric = int(first);
            } else if (first == 2) {
                if (bandCount == 0)
                    bandCount = 3;
            } else if (first == 3) {
                bandCount = 1;
            } else {
                LogMessage(LogWarning, "Unsupported PhotoInterpretation", source);
            }
            break;
        case 273:
            if (e.type != 3 && e.type != 4 && e.type != 16)
                return false;
            stripOffsets.resize(size_t(e.count));
            for (uint64_t k = 0; k < e.count; ++k)
                stripOffsets[size_t(k)] = unsignedAt(e, k);
            break;
        case 278:
            rowsPerStrip = int32_t(std::min<uint64_t>(first, uint64_t(kMaxSide) + 1));
            break;
        case 284:
            planarConfig = int32_t(std::min<uint64_t>(first, 3));
            break;
        case 317:
            if (first == 2)
                predictor = 1;
            break;
        case 320: {
            const uint64_t n = e.count / 3;
            if (e.type != 3 || n > 256)
                return false;
            for (uint64_t j = 0; j < n; ++j) {
                const uint32_t r = uint32_t(unsignedAt(e, j) >> 8), g = uint32_t(unsignedAt(e, j + n) >> 8),
                               b = uint32_t(unsignedAt(e, j + 2 * n) >> 8);
                palette[j] = (palette[j] & 0xFF000000u) | r << 16 | g << 8 | b;
            }
            break;
        }
        case 339:
            if (e.type == 3 || e.count == 1)
                sampleFormat = int32_t(std::min<uint64_t>(first, 4));
            break;
        case 33550:
            if (e.type == 12 && e.count == 3 && BoundIsZero(bound)) {
                sx = doubleAt(e, 0);
                sy = doubleAt(e, 1);
            }
            break;
        case 33922:
            if (e.type == 12 && e.count >= 6 && BoundIsZero(bound)) {
                // The tie point may name any raster position, not only the corner.
                const double c = doubleAt(e, 3) - doubleAt(e, 0) * sx, f = doubleAt(e, 4) + doubleAt(e, 1) * sy;
                if (std::isfinite(c) && std::isfinite(f) && std::isfinite(sx) && std::isfinite(sy))
                    SetWorld(sx, 0, c, 0, -sy, f);
            }
            break;
        case 34264:
            if (e.type == 12 && e.count == 16 && BoundIsZero(bound)) {
                double m[16];
                bool finite = true;
                for (int k = 0; k < 16; ++k)
                    finite = finite && std::isfinite(m[k] = doubleAt(e, uint64_t(k)));
                if (finite)
                    SetWorld(m[0], m[1], m[3], m[4], m[5], m[7]);
            }
            break;
        case 42113: {
            const size_t n = std::min<size_t>(e.data.size(), 1023);
            const std::string text(reinterpret_cast<const char*>(e.data.data()),
                strnlen(reinterpret_cast<const char*>(e.data.data()), n));
            noData = std::strtod(text.c_str(), nullptr);
            break;
        }
        default:
            break;
        }
    }
    // Undecoded bytes are no picture: the open ends after the warning.
    if (badCompression)
        return false;

    if (!haveBits) {
        // Bilevel: the packed bits of a row become one byte per pixel.
        bandCount = 1;
        bitsPerSample = 1;
        bitImage = true;
        // Black and white as the file names them; a grey ramp of 8 bits or
        // more keeps its palette, or value 1 would show white.
        if (photometric >= 0) {
            palette[photometric == 0 ? 0 : 1] = 0x00FFFFFFu;
            palette[photometric == 0 ? 1 : 0] = 0;
        }
    }
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        LogMessage(LogWarning, width <= 0 || height <= 0 ? kDamaged : kTooLarge, source);
        return false;
    }
    if (bitImage) {
        dataType = RasterTypeOther;
    } else if (bitsPerSample == 8) {
        dataType = sampleFormat == 1 || sampleFormat == 2 ? RasterTypeByte : RasterTypeOther;
    } else if (bitsPerSample == 16) {
        dataType = sampleFormat == 1 ? RasterTypeUInt16 : sampleFormat == 2 ? RasterTypeInt16 : RasterTypeOther;
    } else {
        dataType = sampleFormat == 1 ? RasterTypeUInt32
            : sampleFormat == 2      ? RasterTypeInt32
            : sampleFormat == 3      ? RasterTypeFloat32
                                     : RasterTypeOther;
    }
    // One band is laid out alike either way, so it reads as interleaved.
    if (planarConfig != 2 || bandCount == 1)
        planarConfig = 1;
    const int64_t rowBits = int64_t(bitsPerSample) * width * (planarConfig == 1 ? bandCount : 1);
    fileLineBytes = (rowBits + 7) / 8;
    if (int64_t(bitsPerSample) * width * bandCount / 8 > INT32_MAX) {
        LogMessage(LogWarning, kTooLarge, source);
        return false;
    }
    lineBytes = int32_t((int64_t(bitsPerSample) * width * bandCount + 7) / 8);
    if (rowsPerStrip <= 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    if (!BuildRowOffsets(file, fileSize))
        return false;
    if (bitImage) {
        // Blocks hold one byte per pixel: 0 or 1, coloured by the palette.
        bitsPerSample = 8;
        dataType = RasterTypeByte;
    }

    if (!LoadWorldFile("tfw") && geoX[0] == 0 && geoX[1] == 0)
        SetWorld(1, 0, 0, 0, -1, height);
    file.Close();
    return FinishOpen();
}

bool RasterTif::BuildRowOffsets(File& file, int64_t fileSize)
{
    const char* source = Source.GetText();
    const int64_t stripsPerPlane = (int64_t(height) + rowsPerStrip - 1) / rowsPerStrip;
    const int64_t planes = planarConfig == 2 ? bandCount : 1;
    const int64_t sampleBytes = bitsPerSample / 8;
    const uint64_t size = uint64_t(fileSize);
    if (int64_t(stripOffsets.size()) < stripsPerPlane) {
        LogMessage(LogWarning, kDamaged, source);
        return false;
    }
    auto rowsIn = [&](int64_t strip) { return std::min<int64_t>(rowsPerStrip, height - strip * rowsPerStrip); };
    if (planarConfig == 2) {
        if (compression != 0)
            return true; // blocks refuse it
        const int64_t plane = sampleBytes * width * height;
        const bool perPlane = int64_t(stripOffsets.size()) >= stripsPerPlane * planes;
        // Every row of every plane must lie inside the file.
        for (int64_t p = 0; p < planes; ++p) {
            for (int64_t s = 0; s < stripsPerPlane; ++s) {
                const uint64_t start = perPlane ? stripOffsets[size_t(p * stripsPerPlane + s)]
                                                : stripOffsets[0] + uint64_t(p * plane + s * rowsPerStrip * fileLineBytes);
                const uint64_t bytes = uint64_t(rowsIn(s) * fileLineBytes);
                if (start > size || bytes > size - start) {
                    LogMessage(LogWarning, kDamaged, source);
                    return false;
                }
            }
        }
        return true;
    }
    if (compression == 1) {
        const uint64_t stripBytes = uint64_t(rowsPerStrip) * uint64_t(fileLineBytes);
        if (stripBytes > kMaxStripBytes || stripBytes / kLzwMaxRatio > size) {
            LogMessage(LogWarning, kTooLarge, source);
            return false;
        }
        for (int64_t s = 0; s < stripsPerPlane; ++s) {
            if (stripOffsets[size_t(s)] >= size) {
                LogMessage(LogWarning, kDamaged, source);
                return false;
            }
        }
        return true;
    }
    rowOffsets.assign(size_t(height), 0);
    if (compression == 0) {
        for (int64_t s = 0; s < stripsPerPlane; ++s) {
            const uint64_t start = stripOffsets[size_t(s)], bytes = uint64_t(rowsIn(s) * fileLineBytes);
            if (start > size || bytes > size - start) {
                LogMessage(LogWarning, kDamaged, source);
                return false;
            }
            for (int64_t r = 0; r < rowsIn(s); ++r)
                rowOffsets[size_t(s * rowsPerStrip + r)] = start + uint64_t(r * fileLineBytes);
        }
        return true;
    }
    // PackBits: each row's start is found once, so any row decodes alone.
    std::unique_ptr<ChunkReader> in = std::make_unique<ChunkReader>(file);
    for (int64_t s = 0; s < stripsPerPlane; ++s) {
        if (stripOffsets[size_t(s)] >= size || !in->Start(stripOffsets[size_t(s)])) {
            LogMessage(LogWarning, kDamaged, source);
            return false;
        }
        for (int64_t r = 0; r < rowsIn(s); ++r) {
            rowOffsets[size_t(s * rowsPerStrip + r)] = in->Position();
            int64_t produced = 0;
            while (produced < fileLineBytes) {
                const int c = in->Get();
                bool ok = c >= 0;
                if (c >= 0 && c < 128) {
                    ok = in->Skip(uint64_t(c) + 1);
                    produced += c + 1;
                } else if (c > 128) {
                    ok = in->Skip(1);
                    produced += 257 - c;
                }
                if (!ok) {
                    LogMessage(LogWarning, kDamaged, source);
                    return false;
                }
            }
        }
    }
    return true;
}

void RasterTif::UndoPredictor(uint8_t* row) const
{
    const int64_t n = bandCount, count = int64_t(width) * bandCount;
    switch (bitsPerSample) {
    case 8:
        for (int64_t i = n; i < count; ++i)
            row[i] = uint8_t(row[i] + row[i - n]);
        break;
    case 16:
        for (int64_t i = n; i < count; ++i)
            StoreOrdered<uint16_t>(row + 2 * i,
                uint16_t(LoadOrdered<uint16_t>(row + 2 * i, bigEndian) + LoadOrdered<uint16_t>(row + 2 * (i - n), bigEndian)),
                bigEndian);
        break;
    case 32:
        for (int64_t i = n; i < count; ++i)
            StoreOrdered<uint32_t>(row + 4 * i,
                LoadOrdered<uint32_t>(row + 4 * i, bigEndian) + LoadOrdered<uint32_t>(row + 4 * (i - n), bigEndian),
                bigEndian);
        break;
    default:
        break;
    }
}

bool RasterTif::DecodeLzwStrip(File& file, int strip, uint8_t* out, size_t size)
{
    std::unique_ptr<ChunkReader> in = std::make_unique<ChunkReader>(file);
    if (!in->Start(stripOffsets[size_t(strip)]))
        return false;
    for (int c = 0; c < 256; ++c) {
        lzwPrefix[c] = 0xFFFF;
        lzwSuffix[c] = uint8_t(c);
        lzwFirst[c] = uint8_t(c);
        lzwLength[c] = 1;
    }
    int codeWidth = 9, next = 258, old = -1;
    uint32_t bits = 0;
    int held = 0;
    size_t pos = 0;
    while (pos < size) {
        while (held < codeWidth) {
            const int b = in->Get();
            if (b < 0)
                return false;
            bits = bits << 8 | uint32_t(b);
            held += 8;
        }
        const int code = int(bits >> (held - codeWidth)) & ((1 << codeWidth) - 1);
        held -= codeWidth;
        if (code == 257)
            return false;
        if (code == 256) {
            codeWidth = 9;
            next = 258;
            old = -1;
            continue;
        }
        if (old < 0) {
            if (code > 255)
                return false;
            out[pos++] = uint8_t(code);
            old = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096))
            return false;
        if (next < 4096) {
            // The new string is the previous one and the first byte of this one
            // (of the previous one when this code is the string being made).
            lzwPrefix[next] = uint16_t(old);
            lzwSuffix[next] = code == next ? lzwFirst[old] : lzwFirst[code];
            lzwFirst[next] = lzwFirst[old];
            lzwLength[next] = uint16_t(lzwLength[old] + 1);
        }
        // Written from its end, dropping what lies past the strip.
        const size_t length = lzwLength[code];
        int c = code;
        for (size_t k = length; k-- > 0;) {
            if (pos + k < size)
                out[pos + k] = lzwSuffix[c];
            c = lzwPrefix[c];
        }
        pos += std::min(length, size - pos);
        if (next < 4096)
            ++next;
        if (next >= (1 << codeWidth) - 1 && codeWidth < 12)
            ++codeWidth;
        old = code;
    }
    return true;
}

bool RasterTif::ReadLzwRow(File& file, int64_t y, uint8_t* out)
{
    const int64_t strip = y / rowsPerStrip;
    if (strip < 0 || strip >= int64_t(stripOffsets.size()))
        return false;
    StripSlot& slot = stripCache[strip % kCacheSlots];
    if (slot.strip != strip) {
        slot.strip = -1;
        const int64_t rows = std::min<int64_t>(rowsPerStrip, height - strip * rowsPerStrip);
        slot.bytes.resize(size_t(rowsPerStrip) * size_t(fileLineBytes));
        const size_t bytes = size_t(rows) * size_t(fileLineBytes);
        if (!DecodeLzwStrip(file, int(strip), slot.bytes.data(), bytes))
            return false;
        if (predictor && !bitImage) {
            for (int64_t r = 0; r < rows; ++r)
                UndoPredictor(slot.bytes.data() + r * fileLineBytes);
        }
        slot.strip = int32_t(strip);
    }
    std::memcpy(out, slot.bytes.data() + (y - strip * rowsPerStrip) * fileLineBytes, size_t(fileLineBytes));
    return true;
}

bool RasterTif::ReadPackBitsRow(File& file, int64_t y, uint8_t* out)
{
    if (y < 0 || y >= int64_t(rowOffsets.size()))
        return false;
    std::unique_ptr<ChunkReader> in = std::make_unique<ChunkReader>(file);
    return in->Start(rowOffsets[size_t(y)]) && UnpackBits(*in, out, size_t(fileLineBytes));
}

bool RasterTif::LoadBlock(RasterBlock* block)
{
    CallTrace trace("RasterTif::LoadBlock");
    if (!block || block->owner != this || width <= 0 || height <= 0 || bitsPerSample % 8 != 0)
        return false;
    // Red first, unlike the band readers; relief modes show the Blue band.
    int bands[4];
    int n = 0;
    switch (ColorMode.GetInt()) {
    case 1:
    case 8:
    case 9:
    case 10:
    case 11:
        bands[n++] = Blue.GetInt() - 1;
        break;
    case 2:
    case 4:
    case 3:
        bands[n++] = Red.GetInt() - 1;
        bands[n++] = Green.GetInt() - 1;
        bands[n++] = Blue.GetInt() - 1;
        if (ColorMode.GetInt() == 3)
            bands[n++] = alphaBand < bandCount ? alphaBand - 1 : Blue.GetInt() - 1;
        break;
    case 5:
    case 6:
    case 7:
        bands[n++] = InputChannel1.GetInt() - 1;
        bands[n++] = InputChannel2.GetInt() - 1;
        break;
    default:
        return true;
    }
    for (int k = 0; k < n; ++k)
        if (bands[k] < 0 || bands[k] >= bandCount)
            return false;
    const int level = block->level;
    if (level < 0 || level > 30 || block->originX < 0 || block->originY < 0 || block->stride < 0)
        return false;
    const int64_t s = bitsPerSample / 8, step = int64_t(1) << level;
    const int64_t endX = std::min<int64_t>(block->endX, width), endY = std::min<int64_t>(block->endY, height);
    if (endX <= block->originX || endY <= block->originY)
        return true;
    const int64_t columns = (endX - block->originX + step - 1) / step, lines = (endY - block->originY + step - 1) / step;
    // A block too small for its own range is left alone rather than overrun.
    if (columns * n * s > block->stride || (lines - 1) * block->stride + columns * n * s > block->data.GetCount())
        return false;
    File file;
    if (!file.Open(Source.GetText(), File::kRead, kCodePageUtf8))
        return false;
    const bool swap = bigEndian && s > 1 && std::endian::native == std::endian::little;
    uint8_t* data = block->data.GetData();

    auto place = [&](uint8_t* to, const uint8_t* from) {
        std::memcpy(to, from, size_t(s));
        if (swap)
            std::reverse(to, to + s);
    };

    if (planarConfig == 2) {
        if (compression != 0)
            return false;
        const int64_t stripsPerPlane = (int64_t(height) + rowsPerStrip - 1) / rowsPerStrip;
        const bool perPlane = int64_t(stripOffsets.size()) >= stripsPerPlane * bandCount;
        std::vector<uint8_t> buffer(size_t((endX - block->originX) * s));
        for (int p = 0; p < n; ++p) {
            int64_t j = 0;
            for (int64_t y = block->originY; y < endY; y += step, ++j) {
                const int64_t strip = y / rowsPerStrip, row = y % rowsPerStrip;
                const uint64_t start = perPlane
                    ? stripOffsets[size_t(bands[p] * stripsPerPlane + strip)] + uint64_t(row * width * s)
                    : stripOffsets[0] + uint64_t(s * bands[p] * width * height + y * width * s);
                if (!file.Seek(int64_t(start + uint64_t(block->originX * s)), SEEK_SET)
                    || !file.ReadExact(buffer.data(), int(buffer.size())))
                    return false;
                uint8_t* to = data + j * block->stride + p * s;
                for (int64_t x = 0; x < endX - block->originX; x += step, to += n * s)
                    place(to, buffer.data() + x * s);
            }
        }
        return true;
    }

    const int64_t pixelBytes = int64_t(bandCount) * s;
    const bool direct = compression == 0 && !bitImage;
    std::vector<uint8_t> row(size_t(direct ? (endX - block->originX) * pixelBytes : fileLineBytes));
    std::vector<uint8_t> expanded(bitImage ? size_t(width) : 0);
    int64_t j = 0;
    for (int64_t y = block->originY; y < endY; y += step, ++j) {
        const uint8_t* from = nullptr;
        if (direct) {
            if (!file.Seek(int64_t(rowOffsets[size_t(y)] + uint64_t(block->originX * pixelBytes)), SEEK_SET)
                || !file.ReadExact(row.data(), int(row.size())))
                return false;
            from = row.data();
        } else {
            bool ok = false;
            if (compression == 1)
                ok = ReadLzwRow(file, y, row.data());
            else if (compression == 2)
                ok = ReadPackBitsRow(file, y, row.data());
            else
                ok = file.Seek(int64_t(rowOffsets[size_t(y)]), SEEK_SET) && file.ReadExact(row.data(), int(row.size()));
            if (!ok)
                return false;
            if (bitImage) {
                for (int64_t x = 0; x < width; ++x)
                    expanded[size_t(x)] = (row[size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                from = expanded.data() + block->originX;
            } else {
                from = row.data() + block->originX * pixelBytes;
            }
        }
        uint8_t* to = data + j * block->stride;
        if (s == 1) {
            // Bytes: the common case, without a call per sample.
            const int64_t advance = step * pixelBytes;
            if (n == 1) {
                const uint8_t* src = from + bands[0];
                for (int64_t i = 0; i < columns; ++i, src += advance)
                    to[i] = *src;
            } else {
                for (int64_t i = 0; i < columns; ++i, from += advance)
                    for (int p = 0; p < n; ++p)
                        *to++ = from[bands[p]];
            }
            continue;
        }
        for (int64_t i = 0; i < columns; ++i, from += step * pixelBytes)
            for (int p = 0; p < n; ++p, to += s)
                place(to, from + bands[p] * s);
    }
    return true;
}
