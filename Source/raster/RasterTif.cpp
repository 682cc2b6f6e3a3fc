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

// Sequential reading from a file position in large chunks, for the
// compressed strips whose length the reader does not take from the file.
// The file is read through this reader only while it is in use.
class TifChunkReader {
public:
    explicit TifChunkReader(File& file) : m_file(file) {}

    bool Start(uint64_t offset)
    {
        // A start inside the bytes already held (often the next strip) reads nothing.
        if (offset < m_at && offset >= m_at - m_len) {
            m_pos = size_t(offset - (m_at - m_len));
            return true;
        }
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
    // The bytes held past the position, for readers that take several at once.
    size_t Available() const { return m_len - m_pos; }
    const uint8_t* Data() const { return m_buf + m_pos; }
    void Advance(size_t n) { m_pos += std::min(n, m_len - m_pos); }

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
    uint64_t m_at = 0; // file offset just past the held bytes
};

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

// Decodes PackBits data from the reader until size bytes are produced;
// output past size is dropped. False when the data ends first.
bool UnpackBits(TifChunkReader& in, uint8_t* out, size_t size)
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

// Decoded LZW strips hold this many bytes past their end, for CopyEarlier.
constexpr size_t kLzwSlack = 16;

uint64_t LoadBig64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return std::endian::native == std::endian::little ? __builtin_bswap64(v) : v;
}

// Copies n bytes that end at or before to, in chunks of 16: up to 15 bytes
// past n are read and written, which later strings overwrite.
inline void CopyEarlier(uint8_t* to, const uint8_t* from, size_t n)
{
    for (size_t k = 0; k < n; k += 16) {
        uint8_t chunk[16];
        std::memcpy(chunk, from + k, 16);
        std::memcpy(to + k, chunk, 16);
    }
}

// Horizontal differencing undone for N bands of bytes.
template <int N>
void UndoBytePredictor(uint8_t* row, int64_t pixels)
{
    uint8_t sum[N];
    std::memcpy(sum, row, N);
    for (int64_t x = 1; x < pixels; ++x) {
        uint8_t* p = row + x * N;
        for (int b = 0; b < N; ++b) {
            sum[b] = uint8_t(sum[b] + p[b]);
            p[b] = sum[b];
        }
    }
}

// One directory entry with its values reachable through a checked reader.
struct Entry {
    int tag = 0;
    int type = 0;
    uint64_t count = 0;
    std::vector<uint8_t> data; // the values, count x TypeSize(type) bytes
};

// The first image directory of an open file: its byte order and entry
// table, and the reads of an entry's values the tags need.
struct TifDirectory {
    TifDirectory(File& opened, int64_t size)
        : file(opened)
        , fileSize(size)
    {
    }
    File& file;
    int64_t fileSize = 0;
    ByteReader::Order order = ByteReader::Little;
    bool bigTiff = false;
    uint64_t entryCount = 0;
    uint64_t entrySize = 12;
    uint64_t fieldSize = 4;
    std::vector<uint8_t> table;

    // The values of an entry, from its value field or from the offset it
    // holds; false when they do not lie inside the file.
    bool ReadValues(size_t at, Entry& entry)
    {
        const int size = TypeSize(entry.type);
        uint64_t total = 0;
        if (size == 0 || !CheckedMul(entry.count, uint64_t(size), total) || total > uint64_t(fileSize))
            return false;
        entry.data.resize(size_t(total));
        if (total == 0)
            return true; // no values: nothing to copy, and no buffer to copy into
        if (total <= fieldSize) {
            std::memcpy(entry.data.data(), table.data() + at, size_t(total));
            return true;
        }
        const ByteReader entries(table.data(), table.size(), order);
        const uint64_t offset = bigTiff ? entries.U64At(at) : entries.U32At(at);
        return offset <= uint64_t(fileSize) && total <= uint64_t(fileSize) - offset
            && file.Seek(int64_t(offset), SEEK_SET) && file.ReadExact(entry.data.data(), int(total));
    }
    // Value k of an entry as an unsigned integer (rationals: the numerator).
    uint64_t UnsignedAt(const Entry& e, uint64_t k) const
    {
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
    }
    double DoubleAt(const Entry& e, uint64_t k) const
    {
        ByteReader r(e.data.data(), e.data.size(), order);
        return r.F64At(size_t(k) * 8);
    }
};

// What the tags tell that the layer keeps no field for.
struct TagFacts {
    bool haveBits = false;
    bool badCompression = false;
    uint64_t predictorTag = 1;
    int photometric = -1;
    double sx = 1;
    double sy = 1;
};

// The header's byte order and kind, then the first directory's entry table.
bool ReadEntryTable(RasterTif& tif, TifDirectory& dir, const char* source)
{
    File& file = dir.file;
    const int64_t fileSize = dir.fileSize;
    uint8_t header[16] = {};
    const int headerSize = int(std::min<int64_t>(fileSize, 16));
    if (!file.ReadExact(header, headerSize))
        return false;
    ByteReader head(header, size_t(headerSize));
    const uint16_t mark = head.U16();
    if (mark == 0x4D4D) {
        tif.bigEndian = true;
        head.SetOrder(ByteReader::Big);
    } else if (mark != 0x4949) {
        return false;
    }
    dir.order = head.GetOrder();
    const uint16_t version = head.U16();
    uint64_t directory = 0;
    if (version == 42) {
        directory = head.U32();
    } else if (version == 43) {
        tif.bigTiff = 1;
        dir.bigTiff = true;
        head.Skip(4);
        directory = head.U64();
    } else {
        return false;
    }
    const uint64_t countSize = dir.bigTiff ? 8 : 2;
    dir.entrySize = dir.bigTiff ? 20 : 12;
    dir.fieldSize = dir.bigTiff ? 8 : 4;
    uint8_t countBytes[8];
    if (head.Failed() || directory > uint64_t(fileSize) || uint64_t(fileSize) - directory < countSize
        || !file.Seek(int64_t(directory), SEEK_SET) || !file.ReadExact(countBytes, int(countSize)))
        return false;
    ByteReader countReader(countBytes, countSize, dir.order);
    dir.entryCount = dir.bigTiff ? (countReader.U64() & 0xFFFFFFFFu) : countReader.U16();
    const uint64_t tableStart = directory + countSize;
    if (dir.entryCount == 0)
        return false;
    if (dir.entryCount * dir.entrySize > uint64_t(fileSize) - tableStart) {
        LogMessage(LogWarning, kDamaged, source);
        return false;
    }
    dir.table.resize(size_t(dir.entryCount * dir.entrySize));
    return file.ReadExact(dir.table.data(), int(dir.table.size()));
}

// The values of the entry's tag when it is one the layer reads: 1 read,
// 0 a tag to pass over, -1 the file refused.
int ReadTagValues(TifDirectory& dir, size_t field, Entry& e, const char* source)
{
    switch (e.tag) {
    case 256:
    case 257:
    case 259:
    case 262:
    case 278:
    case 284:
    case 317:
    case 339:
        return e.count == 0 || !dir.ReadValues(field, e) ? -1 : 1;
    case 258:
    case 273:
    case 320:
    case 33550:
    case 33922:
    case 34264:
    case 42113:
        if (!dir.ReadValues(field, e)) {
            LogMessage(LogWarning, kDamaged, source);
            return -1;
        }
        return 1;
    case 322:
    case 323:
    case 324:
        LogMessage(LogWarning, "Unsupported Tile Layout", source);
        return -1;
    default:
        return 0;
    }
}

// One read tag into the layer or the facts; false when it refuses the file.
bool ApplyTag(RasterTif& tif, const TifDirectory& dir, const Entry& e, TagFacts& facts, const char* source)
{
    const uint64_t first = e.count ? dir.UnsignedAt(e, 0) : 0;
    switch (e.tag) {
    case 256:
        tif.width = int32_t(std::min<uint64_t>(first, uint64_t(kMaxSide) + 1));
        break;
    case 257:
        tif.height = int32_t(std::min<uint64_t>(first, uint64_t(kMaxSide) + 1));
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
        facts.haveBits = true;
        tif.bandCount = int32_t(e.count);
        tif.bitsPerSample = int32_t(first);
        break;
    case 259:
        if (first == 1) {
            tif.compression = 0;
        } else if (first == 5) {
            tif.compression = 1;
        } else if (first == 32773) {
            tif.compression = 2;
        } else {
            LogMessage(LogWarning, "Unsupported TIFF compression", source);
            facts.badCompression = true;
        }
        break;
    case 262:
        if (first == 0 || first == 1) {
            if (tif.bandCount == 0)
                tif.bandCount = 1;
            facts.photometric = int(first);
        } else if (first == 2) {
            if (tif.bandCount == 0)
                tif.bandCount = 3;
        } else if (first == 3) {
            tif.bandCount = 1;
        } else {
            LogMessage(LogWarning, "Unsupported PhotoInterpretation", source);
        }
        break;
    case 273:
        if (e.type != 3 && e.type != 4 && e.type != 16)
            return false;
        tif.stripOffsets.resize(size_t(e.count));
        for (uint64_t k = 0; k < e.count; ++k)
            tif.stripOffsets[size_t(k)] = dir.UnsignedAt(e, k);
        break;
    case 278:
        tif.rowsPerStrip = int32_t(std::min<uint64_t>(first, uint64_t(kMaxSide) + 1));
        break;
    case 284:
        tif.planarConfig = int32_t(std::min<uint64_t>(first, 3));
        break;
    case 317:
        facts.predictorTag = first;
        tif.predictor = first == 2 ? 1 : 0;
        break;
    case 320: {
        const uint64_t n = e.count / 3;
        if (e.type != 3 || n > 256)
            return false;
        for (uint64_t j = 0; j < n; ++j) {
            const uint32_t r = uint32_t(dir.UnsignedAt(e, j) >> 8),
                           g = uint32_t(dir.UnsignedAt(e, j + n) >> 8),
                           b = uint32_t(dir.UnsignedAt(e, j + 2 * n) >> 8);
            tif.palette[j] = (tif.palette[j] & 0xFF000000u) | r << 16 | g << 8 | b;
        }
        break;
    }
    case 339:
        if (e.type == 3 || e.count == 1)
            tif.sampleFormat = int32_t(std::min<uint64_t>(first, 4));
        break;
    case 33550:
        if (e.type == 12 && e.count == 3 && BoundIsZero(tif.bound)) {
            facts.sx = dir.DoubleAt(e, 0);
            facts.sy = dir.DoubleAt(e, 1);
        }
        break;
    case 33922:
        if (e.type == 12 && e.count >= 6 && BoundIsZero(tif.bound)) {
            const double sx = facts.sx, sy = facts.sy;
            // The tie point may name any raster position, not only the corner.
            const double c = dir.DoubleAt(e, 3) - dir.DoubleAt(e, 0) * sx,
                         f = dir.DoubleAt(e, 4) + dir.DoubleAt(e, 1) * sy;
            if (std::isfinite(c) && std::isfinite(f) && std::isfinite(sx) && std::isfinite(sy))
                tif.SetWorld(sx, 0, c, 0, -sy, f);
        }
        break;
    case 34264:
        if (e.type == 12 && e.count == 16 && BoundIsZero(tif.bound)) {
            double m[16];
            bool finite = true;
            for (int k = 0; k < 16; ++k)
                finite = finite && std::isfinite(m[k] = dir.DoubleAt(e, uint64_t(k)));
            if (finite)
                tif.SetWorld(m[0], m[1], m[3], m[4], m[5], m[7]);
        }
        break;
    case 42113: {
        const size_t n = std::min<size_t>(e.data.size(), 1023);
        const std::string text(reinterpret_cast<const char*>(e.data.data()),
            strnlen(reinterpret_cast<const char*>(e.data.data()), n));
        tif.noData = std::strtod(text.c_str(), nullptr);
        break;
    }
    default:
        break;
    }
    return true;
}

// Every entry of the table, in the file's order.
bool ReadTags(RasterTif& tif, TifDirectory& dir, TagFacts& facts, const char* source)
{
    ByteReader entries(dir.table.data(), dir.table.size(), dir.order);
    for (uint64_t i = 0; i < dir.entryCount; ++i) {
        entries.Seek(size_t(i * dir.entrySize));
        Entry e;
        e.tag = entries.U16();
        e.type = entries.U16();
        e.count = dir.bigTiff ? entries.U64() : entries.U32();
        const size_t field = entries.Position();
        if (entries.Failed())
            return false;
        const int read = ReadTagValues(dir, field, e, source);
        if (read < 0)
            return false;
        if (read > 0 && !ApplyTag(tif, dir, e, facts, source))
            return false;
    }
    return true;
}

// The codings the strips may have, and a bilevel image's one bit a pixel.
bool CheckCoding(RasterTif& tif, const TagFacts& facts, const char* source)
{
    // Undecoded bytes are no picture: the open ends after the warning.
    if (facts.badCompression)
        return false;
    // Only LZW strips carry a predictor here; the floating-point one (3)
    // reordered bytes that would read as numbers of no meaning.
    if (tif.compression == 1 && facts.predictorTag != 1 && facts.predictorTag != 2) {
        LogMessage(LogWarning, "Unsupported TIFF predictor", source);
        return false;
    }
    if (!facts.haveBits) {
        // Bilevel: the packed bits of a row become one byte per pixel.
        tif.bandCount = 1;
        tif.bitsPerSample = 1;
        tif.bitImage = true;
        // Black and white as the file names them; a grey ramp of 8 bits or
        // more keeps its palette, or value 1 would show white.
        if (facts.photometric >= 0) {
            tif.palette[facts.photometric == 0 ? 0 : 1] = 0x00FFFFFFu;
            tif.palette[facts.photometric == 0 ? 1 : 0] = 0;
        }
    }
    return true;
}

// The size, sample type, plane layout and row bytes the tags give.
bool SetSampleLayout(RasterTif& tif, const char* source)
{
    const int32_t width = tif.width, height = tif.height;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        LogMessage(LogWarning, width <= 0 || height <= 0 ? kDamaged : kTooLarge, source);
        return false;
    }
    const int32_t bits = tif.bitsPerSample, format = tif.sampleFormat;
    if (tif.bitImage) {
        tif.dataType = RasterTypeOther;
    } else if (bits == 8) {
        tif.dataType = format == 1 || format == 2 ? RasterTypeByte : RasterTypeOther;
    } else if (bits == 16) {
        tif.dataType = format == 1 ? RasterTypeUInt16 : format == 2 ? RasterTypeInt16 : RasterTypeOther;
    } else {
        tif.dataType = format == 1 ? RasterTypeUInt32
            : format == 2          ? RasterTypeInt32
            : format == 3          ? RasterTypeFloat32
                                   : RasterTypeOther;
    }
    // One band is laid out alike either way, so it reads as interleaved.
    if (tif.planarConfig != 2 || tif.bandCount == 1)
        tif.planarConfig = 1;
    const int64_t rowBits = int64_t(bits) * width * (tif.planarConfig == 1 ? tif.bandCount : 1);
    tif.fileLineBytes = (rowBits + 7) / 8;
    if (int64_t(bits) * width * tif.bandCount / 8 > INT32_MAX) {
        LogMessage(LogWarning, kTooLarge, source);
        return false;
    }
    tif.lineBytes = int32_t((int64_t(bits) * width * tif.bandCount + 7) / 8);
    if (tif.rowsPerStrip <= 0 || tif.rowsPerStrip > height)
        tif.rowsPerStrip = height;
    return true;
}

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
    // A refused file leaves no size behind: nothing may draw its bytes.
    if (ReadDirectory())
        return true;
    width = height = 0;
    return false;
}

bool RasterTif::ReadDirectory()
{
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
    TifDirectory dir(file, fileSize);
    TagFacts facts;
    if (!ReadEntryTable(*this, dir, source) || !ReadTags(*this, dir, facts, source)
        || !CheckCoding(*this, facts, source) || !SetSampleLayout(*this, source)
        || !BuildRowOffsets(file, fileSize))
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
    const int64_t stripsPerPlane = StripsPerPlane();
    const int64_t planes = planarConfig == 2 ? bandCount : 1;
    const int64_t sampleBytes = bitsPerSample / 8;
    const uint64_t size = uint64_t(fileSize);
    // Compressed planes have strips of their own, plane after plane.
    const int64_t strips = compression != 0 ? stripsPerPlane * planes : stripsPerPlane;
    if (int64_t(stripOffsets.size()) < strips) {
        LogMessage(LogWarning, kDamaged, source);
        return false;
    }
    auto rowsIn = [&](int64_t strip) { return std::min<int64_t>(rowsPerStrip, height - strip * rowsPerStrip); };
    if (planarConfig == 2 && compression == 0) {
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
        for (int64_t s = 0; s < strips; ++s) {
            if (stripOffsets[size_t(s)] >= size) {
                LogMessage(LogWarning, kDamaged, source);
                return false;
            }
            // The rest of the file must be able to hold the strip's codes.
            // Planes follow one another: a strip's rows count within its plane.
            if (uint64_t(rowsIn(s % stripsPerPlane) * fileLineBytes) / kLzwMaxRatio > size - stripOffsets[size_t(s)]) {
                LogMessage(LogWarning, kTooLarge, source);
                return false;
            }
        }
        return true;
    }
    // A packed row takes two bytes at least: more rows than that cannot be.
    if (compression == 2 && uint64_t(height * planes) > size / 2) {
        LogMessage(LogWarning, kDamaged, source);
        return false;
    }
    rowOffsets.assign(size_t(height * planes), 0);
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
    // PackBits: each row's start is found once, so any row decodes alone;
    // the rows of plane p follow those of plane p - 1.
    std::unique_ptr<TifChunkReader> in = std::make_unique<TifChunkReader>(file);
    for (int64_t s = 0; s < strips; ++s) {
        if (stripOffsets[size_t(s)] >= size || !in->Start(stripOffsets[size_t(s)])) {
            LogMessage(LogWarning, kDamaged, source);
            return false;
        }
        const int64_t p = s / stripsPerPlane, first = (s % stripsPerPlane) * rowsPerStrip;
        for (int64_t r = 0; r < rowsIn(s % stripsPerPlane); ++r) {
            rowOffsets[size_t(p * height + first + r)] = in->Position();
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
    // A plane holds one band: its samples difference with their neighbours.
    const int64_t n = planarConfig == 2 ? 1 : bandCount, count = int64_t(width) * n;
    switch (bitsPerSample) {
    case 8:
        // Running sums held per band, not reloaded from the row just written.
        switch (n) {
        case 1:
            UndoBytePredictor<1>(row, width);
            break;
        case 2:
            UndoBytePredictor<2>(row, width);
            break;
        case 3:
            UndoBytePredictor<3>(row, width);
            break;
        case 4:
            UndoBytePredictor<4>(row, width);
            break;
        default:
            for (int64_t i = n; i < count; ++i)
                row[i] = uint8_t(row[i] + row[i - n]);
            break;
        }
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

bool RasterTif::DecodeLzwStrip(TifChunkReader& in, int64_t strip, uint8_t* out, size_t size)
{
    // out holds kLzwSlack bytes past size: strings are copied in whole chunks.
    if (!in.Start(stripOffsets[size_t(strip)]))
        return false;
    // Codes are taken from the top of bits; below the held bits lie the
    // leading bits of the next input byte, which a refill sets again alike.
    uint64_t bits = 0;
    int held = 0, codeWidth = 9;
    uint32_t next = 258;
    bool havePrevious = false;
    // Where the previous code's string was written, and its length.
    size_t oldStart = 0, oldLength = 0;
    size_t pos = 0;
    while (pos < size) {
        if (held < codeWidth) {
            if (in.Available() >= 8) {
                bits |= LoadBig64(in.Data()) >> held;
                const int take = (64 - held) >> 3;
                in.Advance(size_t(take));
                held += take * 8;
            } else {
                while (held <= 56) {
                    const int b = in.Get();
                    if (b < 0)
                        break;
                    bits |= uint64_t(b) << (56 - held);
                    held += 8;
                }
                if (held < codeWidth)
                    return false;
            }
        }
        const uint32_t code = uint32_t(bits >> (64 - codeWidth));
        bits <<= codeWidth;
        held -= codeWidth;
        size_t length = 1;
        if (code < 256) {
            out[pos] = uint8_t(code);
        } else if (code >= 258 && code < next) {
            const size_t start = lzwStart[code];
            length = lzwLength[code];
            if (length > size - pos) {
                // The strip ends inside this string: only what fits.
                for (size_t k = 0; pos < size; ++k)
                    out[pos++] = out[start + k];
                break;
            }
            CopyEarlier(out + pos, out + start, length);
        } else if (code == next && havePrevious && next < 4096) {
            // The string being made: the previous one and its own first byte.
            length = oldLength + 1;
            if (length > size - pos) {
                for (size_t k = 0; pos < size; ++k)
                    out[pos++] = out[oldStart + k];
                break;
            }
            CopyEarlier(out + pos, out + oldStart, oldLength);
            out[pos + oldLength] = out[oldStart];
        } else if (code == 256) {
            codeWidth = 9;
            next = 258;
            havePrevious = false;
            continue;
        } else {
            // End of information before the strip is full, or a code not yet made.
            return false;
        }
        if (havePrevious && next < 4096) {
            // The previous string and the first byte of this one, written
            // just after it.
            lzwStart[next] = uint32_t(oldStart);
            lzwLength[next] = uint16_t(oldLength + 1);
            ++next;
            if (next >= (1u << codeWidth) - 1 && codeWidth < 12)
                ++codeWidth;
        }
        havePrevious = true;
        oldStart = pos;
        oldLength = length;
        pos += length;
    }
    return true;
}

int64_t RasterTif::StripsPerPlane() const
{
    return rowsPerStrip > 0 ? (int64_t(height) + rowsPerStrip - 1) / rowsPerStrip : 0;
}

const uint8_t* RasterTif::ReadLzwRow(TifChunkReader& in, int64_t plane, int64_t y)
{
    const int64_t strip = plane * StripsPerPlane() + y / rowsPerStrip;
    if (y < 0 || y >= height || strip < 0 || strip >= int64_t(stripOffsets.size()))
        return nullptr;
    StripSlot& slot = stripCache[strip % kCacheSlots];
    if (slot.strip != strip) {
        slot.strip = -1;
        const int64_t rows = std::min<int64_t>(rowsPerStrip, height - (y - y % rowsPerStrip));
        const size_t need = size_t(rowsPerStrip) * size_t(fileLineBytes) + kLzwSlack;
        KeepCacheWithinBudget(slot, need);
        slot.bytes.resize(need);
        const size_t bytes = size_t(rows) * size_t(fileLineBytes);
        if (!DecodeLzwStrip(in, strip, slot.bytes.data(), bytes))
            return nullptr;
        slot.rowReady.assign(size_t(rowsPerStrip), predictor && !bitImage ? 0 : 1);
        slot.strip = strip;
    }
    const int64_t r = y % rowsPerStrip;
    uint8_t* row = slot.bytes.data() + r * fileLineBytes;
    if (!slot.rowReady[size_t(r)]) {
        UndoPredictor(row);
        slot.rowReady[size_t(r)] = 1;
    }
    return row;
}

void RasterTif::KeepCacheWithinBudget(StripSlot& keep, size_t need)
{
    size_t held = 0;
    for (const StripSlot& s : stripCache)
        held += &s == &keep ? 0 : s.bytes.capacity() + s.rowReady.capacity();
    // Other slots give their memory back, the next ones in turn first, until
    // the new strip fits beside the rest.
    const size_t start = size_t(&keep - stripCache) + 1;
    for (size_t k = 0; k < size_t(kCacheSlots) && held + need > cacheBudget; ++k) {
        StripSlot& s = stripCache[(start + k) % kCacheSlots];
        if (&s == &keep || s.bytes.capacity() == 0)
            continue;
        held -= s.bytes.capacity() + s.rowReady.capacity();
        s.strip = -1;
        std::vector<uint8_t>().swap(s.bytes);
        std::vector<uint8_t>().swap(s.rowReady);
    }
    if (keep.bytes.capacity() > need)
        std::vector<uint8_t>().swap(keep.bytes); // a smaller strip than before gives the rest back
}

size_t RasterTif::CacheBytes() const
{
    size_t held = 0;
    for (const StripSlot& s : stripCache)
        held += s.bytes.capacity() + s.rowReady.capacity();
    return held;
}

bool RasterTif::ReadPackBitsRow(File& file, int64_t index, uint8_t* out)
{
    if (index < 0 || index >= int64_t(rowOffsets.size()))
        return false;
    std::unique_ptr<TifChunkReader> in = std::make_unique<TifChunkReader>(file);
    return in->Start(rowOffsets[size_t(index)]) && UnpackBits(*in, out, size_t(fileLineBytes));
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
        const int64_t stripsPerPlane = StripsPerPlane();
        const bool perPlane = int64_t(stripOffsets.size()) >= stripsPerPlane * bandCount;
        // Uncompressed rows are read from originX on; PackBits rows whole.
        std::vector<uint8_t> buffer(size_t(compression == 2 ? fileLineBytes : (endX - block->originX) * s));
        std::unique_ptr<TifChunkReader> in = compression == 1 ? std::make_unique<TifChunkReader>(file) : nullptr;
        for (int p = 0; p < n; ++p) {
            int64_t j = 0;
            for (int64_t y = block->originY; y < endY; y += step, ++j) {
                const uint8_t* from = nullptr;
                if (compression == 1) {
                    const uint8_t* stored = ReadLzwRow(*in, bands[p], y);
                    if (!stored)
                        return false;
                    from = stored + block->originX * s;
                } else if (compression == 2) {
                    if (!ReadPackBitsRow(file, int64_t(bands[p]) * height + y, buffer.data()))
                        return false;
                    from = buffer.data() + block->originX * s;
                } else {
                    const int64_t strip = y / rowsPerStrip, row = y % rowsPerStrip;
                    const uint64_t start = perPlane
                        ? stripOffsets[size_t(bands[p] * stripsPerPlane + strip)] + uint64_t(row * width * s)
                        : stripOffsets[0] + uint64_t(s * bands[p] * width * height + y * width * s);
                    if (!file.Seek(int64_t(start + uint64_t(block->originX * s)), SEEK_SET)
                        || !file.ReadExact(buffer.data(), int(buffer.size())))
                        return false;
                    from = buffer.data();
                }
                uint8_t* to = data + j * block->stride + p * s;
                for (int64_t x = 0; x < endX - block->originX; x += step, to += n * s)
                    place(to, from + x * s);
            }
        }
        return true;
    }

    // Every band in file order: whole rows copy as they are.
    bool inOrder = n == bandCount;
    for (int k = 0; k < n; ++k)
        inOrder = inOrder && bands[k] == k;
    const int64_t pixelBytes = int64_t(bandCount) * s;
    const bool direct = compression == 0 && !bitImage;
    const bool lzw = compression == 1;
    // LZW rows are read in place from the strip cache.
    std::vector<uint8_t> row(lzw ? 0 : size_t(direct ? (endX - block->originX) * pixelBytes : fileLineBytes));
    std::vector<uint8_t> expanded(bitImage ? size_t(width) : 0);
    std::unique_ptr<TifChunkReader> in = lzw ? std::make_unique<TifChunkReader>(file) : nullptr;
    int64_t j = 0;
    for (int64_t y = block->originY; y < endY; y += step, ++j) {
        const uint8_t* from = nullptr;
        if (direct) {
            if (!file.Seek(int64_t(rowOffsets[size_t(y)] + uint64_t(block->originX * pixelBytes)), SEEK_SET)
                || !file.ReadExact(row.data(), int(row.size())))
                return false;
            from = row.data();
        } else {
            const uint8_t* stored = row.data();
            bool ok = false;
            if (lzw)
                ok = (stored = ReadLzwRow(*in, 0, y)) != nullptr;
            else if (compression == 2)
                ok = ReadPackBitsRow(file, y, row.data());
            else
                ok = file.Seek(int64_t(rowOffsets[size_t(y)]), SEEK_SET) && file.ReadExact(row.data(), int(row.size()));
            if (!ok)
                return false;
            if (bitImage) {
                for (int64_t x = 0; x < width; ++x)
                    expanded[size_t(x)] = (stored[size_t(x >> 3)] >> (7 - (x & 7))) & 1;
                from = expanded.data() + block->originX;
            } else {
                from = stored + block->originX * pixelBytes;
            }
        }
        uint8_t* to = data + j * block->stride;
        if (s == 1) {
            // Bytes: the common case, without a call per sample.
            const int64_t advance = step * pixelBytes;
            if (inOrder && step == 1) {
                std::memcpy(to, from, size_t(columns * pixelBytes));
            } else if (n == 1) {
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
