#include "features/Record.h"
#include "features/StoredCell.h"

#include "foundation/DateTime.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// Exact powers of ten and the doubles nearest to their inverses; the reader
// multiplies by the inverse rather than dividing.
constexpr double kScale[14] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6,
    1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};
constexpr double kInverse[14] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6,
    1e-7, 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13};

inline double ScaleOf(int decimals)
{
    return decimals >= 0 && decimals <= 13 ? kScale[decimals] : 1.0;
}

inline double InverseOf(int decimals)
{
    return decimals >= 0 && decimals <= 13 ? kInverse[decimals] : 1.0;
}

// Truncation toward zero; a value the 64-bit range cannot hold (NaN included)
// gives the lowest integer, as the processor's own conversion does, instead
// of undefined behaviour.
inline int64_t TruncateToInt64(double v)
{
    if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0))
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Values, boxes and points all round half away from zero: a point never
// falls outside its own stored box, and a coordinate that is what the
// reader made of some integer gives back that integer (29 * 0.01 * 100 is
// 28.999999999999996), so decoding and encoding an unchanged row moves
// nothing.
inline int64_t RoundScaled(double v, double scale)
{
    double s = v * scale;
    s += v < 0 ? -0.5 : 0.5;
    return TruncateToInt64(s);
}

inline uint64_t MapSigned(int64_t n)
{
    uint64_t u = static_cast<uint64_t>(n);
    return n >= 0 ? u << 1 : 1u - (u << 1);
}

// Without a branch: the signs of a ring's differences follow no pattern a
// predictor could learn.
inline int64_t UnmapSigned(uint64_t v)
{
    const uint64_t negative = 0 - (v & 1);
    return static_cast<int64_t>(((v >> 1) ^ negative) - negative);
}

// A real cell with more decimals than a scaled 64-bit integer holds (the
// table allows up to 18, as DBF numbers do) keeps its double's bits, byte
// swapped so that round values, whose low mantissa bits are zero, stay short.
inline bool KeepsRealBits(int decimals)
{
    return decimals > 13;
}

// Past 2^50 a scaled integer read back by one multiplication can be off by
// more than half a unit of its last decimal, and past 2^63 it does not fit
// at all: such a value keeps its double instead, marked by the top bit of
// the code, which no scaled value below the limit reaches. Its magnitude is
// then at least 2^50 / 10^13, so the double's exponent always has its top
// bit set; that bit is implied and the sign takes its place.
constexpr double kScaledLimit = 1125899906842624.0; // 2^50
constexpr uint64_t kOwnBitsMark = uint64_t(1) << 63;
constexpr uint64_t kExponentTop = uint64_t(1) << 62;

inline uint64_t RealCellCode(double v, int decimals)
{
    if (!KeepsRealBits(decimals)) {
        const double scale = ScaleOf(decimals);
        if (std::fabs(v * scale) < kScaledLimit)
            return MapSigned(RoundScaled(v, scale));
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return kOwnBitsMark | ((bits >> 1) & kExponentTop) | (bits & (kExponentTop - 1));
    }
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return __builtin_bswap64(bits);
}

inline double RealFromCode(uint64_t code, int decimals)
{
    if (!KeepsRealBits(decimals)) {
        if (!(code & kOwnBitsMark)) [[likely]]
            return double(UnmapSigned(code)) * InverseOf(decimals);
        const uint64_t bits = ((code & kExponentTop) << 1) | kExponentTop | (code & (kExponentTop - 1));
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    const uint64_t bits = __builtin_bswap64(code);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The hot path of every read: most varints of a blob are one byte.
inline bool ReadVarintAt(const uint8_t*& p, const uint8_t* end, uint64_t& out)
{
    if (p < end && *p < 0x80) {
        out = *p++;
        return true;
    }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Varints of two to eight bytes with eight bytes left to read: the end
    // byte found from the high bits of one load and the seven-bit groups
    // packed without a branch per byte, which mixed lengths would mispredict.
    if (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t stops = ~word & 0x8080808080808080ull;
        if (stops) {
            const int bits = __builtin_ctzll(stops) + 1; // eight per byte read
            uint64_t v = (bits == 64 ? word : word & ((uint64_t(1) << bits) - 1)) & 0x7F7F7F7F7F7F7F7Full;
            v = (v & 0x007F007F007F007Full) | ((v & 0x7F007F007F007F00ull) >> 1);
            v = (v & 0x00003FFF00003FFFull) | ((v & 0x3FFF00003FFF0000ull) >> 2);
            v = (v & 0x000000000FFFFFFFull) | ((v & 0x0FFFFFFF00000000ull) >> 4);
            out = v;
            p += bits >> 3;
            return true;
        }
    }
#endif
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            out = v;
            return true;
        }
    }
    return false; // more than ten bytes: not a varint of ours
}

// The three varints of a point. Read one after the other, each varint's
// length waits for the one before; a point within eight bytes has all three
// lengths found from one load.
inline bool ReadPointVarints(const uint8_t*& p, const uint8_t* end, uint64_t& x, uint64_t& y, uint64_t& z)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t stops = ~word & 0x8080808080808080ull;
        const uint64_t second = stops & (stops - 1);
        const uint64_t third = second & (second - 1);
        if (third) {
            // Bits up to the end of each varint: whole bytes, below 64 but
            // the last one.
            const int endX = __builtin_ctzll(stops) + 1;
            const int endY = __builtin_ctzll(second) + 1;
            const int endZ = __builtin_ctzll(third) + 1;
            auto pack = [](uint64_t v) {
                v &= 0x7F7F7F7F7F7F7F7Full;
                v = (v & 0x007F007F007F007Full) | ((v & 0x7F007F007F007F00ull) >> 1);
                v = (v & 0x00003FFF00003FFFull) | ((v & 0x3FFF00003FFF0000ull) >> 2);
                return (v & 0x000000000FFFFFFFull) | ((v & 0x0FFFFFFF00000000ull) >> 4);
            };
            x = pack(word & ((uint64_t(1) << endX) - 1));
            y = pack((word >> endX) & ((uint64_t(1) << (endY - endX)) - 1));
            z = pack((word >> endY) & ((uint64_t(1) << (endZ - endY)) - 1));
            p += endZ >> 3;
            return true;
        }
    }
#endif
    return ReadVarintAt(p, end, x) && ReadVarintAt(p, end, y) && ReadVarintAt(p, end, z);
}

// The x and y varints of a point, its z passed over. Within eight bytes
// the seven-bit groups of the whole load are packed once and both values
// cut from them, fewer steps than a varint at a time in the loops that read
// every point of a table.
inline bool ReadPointXY(const uint8_t*& p, const uint8_t* end, uint64_t& x, uint64_t& y)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        const uint64_t stops = ~word & 0x8080808080808080ull;
        const uint64_t second = stops & (stops - 1);
        const uint64_t third = second & (second - 1);
        if (third) {
            uint64_t v = word & 0x7F7F7F7F7F7F7F7Full;
            v = (v & 0x007F007F007F007Full) | ((v & 0x7F007F007F007F00ull) >> 1);
            v = (v & 0x00003FFF00003FFFull) | ((v & 0x3FFF00003FFF0000ull) >> 2);
            v = (v & 0x000000000FFFFFFFull) | ((v & 0x0FFFFFFF00000000ull) >> 4);
            // Seven bits a byte through each varint's end byte.
            const int endX = (__builtin_ctzll(stops) >> 3) + 1;
            const int endY = (__builtin_ctzll(second) >> 3) + 1;
            const int bitsX = 7 * endX;
            x = v & ((uint64_t(1) << bitsX) - 1);
            y = (v >> bitsX) & ((uint64_t(1) << (7 * (endY - endX))) - 1);
            p += (__builtin_ctzll(third) >> 3) + 1;
            return true;
        }
    }
#endif
    uint64_t z;
    return ReadVarintAt(p, end, x) && ReadVarintAt(p, end, y) && ReadVarintAt(p, end, z);
}

// Passes over n varints, each of at most ten bytes.
inline bool SkipVarints(const uint8_t*& p, const uint8_t* end, uint64_t n)
{
    if (n > uint64_t(end - p))
        return false;
    int run = 0; // continuation bytes of the varint under way before p
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: the end bytes counted from the high bits, the
    // run of continuation bytes followed across words to refuse an
    // over-long varint as the byte loop does. A word holding the last end
    // byte stops at it, so a few varints cost one load, not a loop a byte.
    while (n > 0 && end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        uint64_t stops = ~word & 0x8080808080808080ull;
        if (!stops) {
            run += 8;
            if (run >= 10)
                return false;
            p += 8;
            continue;
        }
        if (run + (__builtin_ctzll(stops) >> 3) >= 10)
            return false;
        // One high bit per end byte: their count by a multiply, as the
        // baseline instruction set has no population count.
        const uint64_t found = ((stops >> 7) * 0x0101010101010101ull) >> 56;
        if (found >= n) {
            for (uint64_t k = 1; k < n; ++k)
                stops &= stops - 1;
            p += (__builtin_ctzll(stops) >> 3) + 1;
            return true;
        }
        n -= found;
        run = 7 - ((63 - __builtin_clzll(stops)) >> 3);
        p += 8;
    }
#endif
    while (n > 0) {
        const uint8_t* start = p - run;
        run = 0;
        while (p < end && (*p & 0x80))
            ++p;
        if (p >= end || p - start >= 10)
            return false;
        ++p;
        --n;
    }
    return true;
}

// Passes over a row's geometry (its type, box and parts) with the checks a
// full decode makes, so that a row the decode refuses is refused here too.
// Inlined: it runs once a row in loops that read one cell of every row.
[[gnu::always_inline]] inline bool SkipGeometry(const uint8_t*& pos, const uint8_t* end)
{
    uint64_t v;
    if (!ReadVarintAt(pos, end, v) || v > UINT32_MAX)
        return false;
    if (v == GeometryNone)
        return true;
    if (!SkipVarints(pos, end, 6) || !ReadVarintAt(pos, end, v) || v > uint64_t(end - pos))
        return false;
    for (uint64_t parts = v; parts > 0; --parts) {
        if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos) / 3 || !SkipVarints(pos, end, 3 * v))
            return false;
    }
    return true;
}

} // namespace

// ---- byte buffer

bool ByteBuffer::AppendVarint64(uint64_t v)
{
    if (m_count > m_capacity - 10 && !Reserve(m_count + 10))
        return false;
    uint8_t* p = m_items + m_count;
    while (v >= 0x80) {
        *p++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *p++ = uint8_t(v);
    m_count = int(p - m_items);
    return true;
}

bool ByteBuffer::AppendSignedVarint(int64_t n)
{
    return AppendVarint64(MapSigned(n));
}

bool ByteBuffer::AppendScaledValue(double v, int decimals)
{
    return AppendSignedVarint(RoundScaled(v, ScaleOf(decimals)));
}

bool ByteBuffer::AppendBytes(const void* bytes, int n)
{
    if (n <= 0)
        return true;
    if (n > kMaxSlots - m_count || !Reserve(m_count + n))
        return false;
    std::memcpy(m_items + m_count, bytes, size_t(n));
    m_count += n;
    return true;
}

// ---- byte reader

bool BlobReader::ReadVarint64(uint64_t& out)
{
    return ReadVarintAt(m_pos, m_end, out);
}

bool BlobReader::ReadVarint(uint32_t& out)
{
    uint64_t v;
    if (!ReadVarintAt(m_pos, m_end, v) || v > UINT32_MAX)
        return false;
    out = uint32_t(v);
    return true;
}

bool BlobReader::ReadSignedVarint(int64_t& out)
{
    uint64_t v;
    if (!ReadVarintAt(m_pos, m_end, v))
        return false;
    out = UnmapSigned(v);
    return true;
}

bool BlobReader::ReadScaledValue(int decimals, double& out)
{
    int64_t n;
    if (!ReadSignedVarint(n))
        return false;
    out = double(n) * InverseOf(decimals);
    return true;
}

bool BlobReader::ReadRealCell(int decimals, double& out)
{
    uint64_t v;
    if (!ReadVarintAt(m_pos, m_end, v))
        return false;
    out = RealFromCode(v, decimals);
    return true;
}

// ---- cells

double KeptReal(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    return RealFromCode(RealCellCode(v, decimals), decimals);
}

bool StoresAlike(const Property& cell, const Value& other)
{
    if (cell.type != other.type)
        return false;
    if (cell.type < ValueBool)
        return true;
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        return cell.integer == other.integer;
    case ValueKind::Real:
        return RealCellCode(cell.real, cell.decimals) == RealCellCode(other.real, cell.decimals);
    case ValueKind::Text:
        return std::strcmp(cell.text.GetText(), other.text.GetText()) == 0;
    }
    return false;
}

void SetCellNull(Value& cell)
{
    if (cell.type >= ValueNone && cell.type < ValueBool)
        return;
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        cell.integer = NoIntValue;
        break;
    case ValueKind::Real:
        cell.real = NoRealValue;
        break;
    case ValueKind::Text:
        cell.text.Set(""); // present and empty, whatever the cell held before
        break;
    }
}

int Record::GetInt(int index) const
{
    if (index < 0 || index >= values.GetCount())
        return 0;
    return values[index].GetInt();
}

double Record::GetReal(int index) const
{
    if (index < 0 || index >= values.GetCount())
        return 0;
    return values[index].GetReal();
}

const char* Record::GetText(int index) const
{
    if (index < 0 || index >= values.GetCount())
        return nullptr;
    return values[index].GetText();
}

bool Record::FormatValue(int index, String& out, bool useEnums) const
{
    if (index < 0 || index >= values.GetCount())
        return false;
    const Property& cell = values[index];
    if (useEnums) {
        if (cell.type == ValueEnumByValue && cell.GetEnumCount() > 0) {
            cell.GetEnumNameByValue(cell.integer, out);
            return true;
        }
        if (cell.type == ValueDate || cell.type == ValueTime) {
            out.Clear();
            if (cell.real != NoTime)
                out.SetDateTime(cell.real, cell.type == ValueDate ? 2 : 3, DateOrder(), DateSeparator());
            return true;
        }
    } else if (cell.type == ValueReal && cell.real != NoRealValue) {
        // Files get every digit up to the field's decimals (without its
        // trailing zeros), not the 12 significant digits shown on screen.
        char buffer[kFixedTextBytes];
        int n = FormatFixedInto(cell.real, cell.decimals, buffer);
        if (std::memchr(buffer, '.', size_t(n))) {
            while (buffer[n - 1] == '0')
                --n;
            if (buffer[n - 1] == '.')
                --n;
        }
        buffer[n] = 0;
        out.Set(buffer);
        return true;
    }
    out.Set(cell.GetText());
    return true;
}

bool Record::SetText(int index, const char* text)
{
    if (index < 0 || index >= values.GetCount())
        return false;
    values[index].SetText(text, false);
    return true;
}

void Record::Clear()
{
    for (Property& cell : values) {
        cell.integer = 0;
        cell.real = 0;
        cell.text.Clear();
    }
    flags = 0;
    onlyCells = nullptr;
    cachedBox = BoundingBox();
    geometry.Init(GeometryNone);
    recordNumber = 0;
    sourceKey = 0;
    blob.SetCount(0);
}

const BoundingBox& Record::GetBox()
{
    if (IsZeroBox(cachedBox)) {
        if (IsZeroBox(geometry.box))
            geometry.UpdateBox();
        cachedBox = geometry.box;
    }
    return cachedBox;
}

int Record::FindValue(const char* name) const
{
    for (int i = 0; i < values.GetCount(); ++i) {
        if (values[i].name == name)
            return i;
    }
    return -1;
}

void Record::MakeCaption(KeyedText& entry, int recordIndex, int maxCount) const
{
    entry.key = recordIndex;
    entry.text.Set("");
    String part;
    int taken = 0;
    for (int i = 0; i < values.GetCount() && taken < maxCount; ++i) {
        if (values[i].hidden)
            continue;
        if (taken > 0)
            entry.text.AppendChar(' ');
        FormatValue(i, part, true);
        entry.text.Append(part.GetText());
        ++taken;
    }
}

// ---- blob

namespace {

// Writers into bytes reserved beforehand: Encode reserves the most a row
// can take once, so no append checks for room.
inline uint8_t* PutVarint(uint8_t* p, uint64_t v)
{
    while (v >= 0x80) {
        *p++ = uint8_t(v | 0x80);
        v >>= 7;
    }
    *p++ = uint8_t(v);
    return p;
}

inline uint8_t* PutSignedVarint(uint8_t* p, int64_t n)
{
    return PutVarint(p, MapSigned(n));
}

// As ByteBuffer::AppendScaledValue.
inline uint8_t* PutScaledValue(uint8_t* p, double v, int decimals)
{
    return PutSignedVarint(p, RoundScaled(v, ScaleOf(decimals)));
}

constexpr int64_t kMaxVarintBytes = 10;

// Rows of wide, sparse tables keep only the cells that hold a value: the
// value count is then this marker (past any count of cells), followed by
// the count of cells kept and each as its gap since the one before and its
// value. Every other cell is null.
constexpr uint64_t kSparseCells = uint64_t(1) << 32;

// The most bytes a cell's value can take, and the writer of one.
inline int64_t MostCellBytes(const Property& cell)
{
    if (cell.type < ValueBool)
        return 0;
    return cell.GetKind() == ValueKind::Text ? int64_t(std::strlen(cell.text.GetText())) + 1 : kMaxVarintBytes;
}

// Room for most bytes in blob, and the stored bytes before the cells copied
// to its start, unless the caller keeps them itself (their count to
// keptOut). Where the cells go next; null when the row cannot be that long.
inline uint8_t* StartChangedRow(
    Array<uint8_t>& blob, int64_t most, const uint8_t* bytes, const uint8_t* cellsStart, int* keptOut)
{
    if (most > Array<uint8_t>::kMaxSlots || !blob.Reserve(int(most)))
        return nullptr;
    uint8_t* const out = blob.GetData();
    const int prefix = int(cellsStart - bytes);
    if (keptOut) {
        *keptOut = prefix;
        return out;
    }
    std::memcpy(out, bytes, size_t(prefix));
    return out + prefix;
}

inline uint8_t* PutCell(uint8_t* out, const Property& cell)
{
    if (cell.type < ValueBool)
        return out;
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        return PutSignedVarint(out, cell.integer);
    case ValueKind::Real:
        return PutVarint(out, RealCellCode(cell.real, cell.decimals));
    case ValueKind::Text: {
        const char* t = cell.text.GetText();
        const size_t n = std::strlen(t) + 1;
        std::memcpy(out, t, n);
        return out + n;
    }
    }
    return out;
}

// Passes over one stored cell of the cell's type.
bool SkipCell(const uint8_t*& pos, const uint8_t* end, const Property& cell)
{
    if (cell.type < ValueBool)
        return true;
    if (cell.GetKind() != ValueKind::Text) {
        uint64_t v;
        return ReadVarintAt(pos, end, v);
    }
    const void* zero = std::memchr(pos, 0, size_t(end - pos));
    if (!zero)
        return false;
    pos = static_cast<const uint8_t*>(zero) + 1;
    return true;
}

// Reads one stored cell into the cell, by its type.
bool ReadCell(const uint8_t*& pos, const uint8_t* end, Property& cell)
{
    if (cell.type < ValueBool)
        return true;
    uint64_t v;
    switch (cell.GetKind()) {
    case ValueKind::Integer:
        if (!ReadVarintAt(pos, end, v))
            return false;
        cell.integer = int32_t(UnmapSigned(v));
        return true;
    case ValueKind::Real:
        if (!ReadVarintAt(pos, end, v))
            return false;
        cell.real = RealFromCode(v, cell.decimals);
        return true;
    case ValueKind::Text: {
        const void* zero = std::memchr(pos, 0, size_t(end - pos));
        if (!zero)
            return false;
        int size = int(static_cast<const uint8_t*>(zero) - pos) + 1;
        if (!cell.text.SetCount(size))
            return false;
        std::memcpy(cell.text.GetData(), pos, size_t(size));
        cell.text.SetCursor(0);
        pos += size;
        return true;
    }
    }
    return true;
}

// The cells of a sparse row, after its marker: at(index) for each kept one
// in order, with pos at its value. False when the bytes do not hold them or
// name a cell past cellCount.
template <class At>
bool WalkSparseCells(const uint8_t*& pos, const uint8_t* end, int cellCount, At at)
{
    uint64_t count;
    if (!ReadVarintAt(pos, end, count) || count > uint64_t(end - pos))
        return false;
    int64_t last = -1;
    for (uint64_t k = 0; k < count; ++k) {
        uint64_t gap;
        if (!ReadVarintAt(pos, end, gap) || gap >= uint64_t(cellCount) || last + 1 + int64_t(gap) >= cellCount)
            return false;
        last += 1 + int64_t(gap);
        if (!at(int(last)))
            return false;
    }
    return true;
}

} // namespace

bool Record::Encode()
{
    blob.SetCount(0);
    const int p = precision;
    const double scale = ScaleOf(p);
    // The most bytes the row can take: every varint at its longest.
    int64_t most = kMaxVarintBytes * 3; // type, value count, end marker
    if (geometry.type != GeometryNone) {
        most += kMaxVarintBytes * 7;
        for (const GeometryPart& part : geometry.parts)
            most += kMaxVarintBytes * (1 + 3 * int64_t(part.GetCount()));
    }
    if (onlyCells) {
        most += kMaxVarintBytes * 2;
        for (int i : *onlyCells)
            most += kMaxVarintBytes + (i >= 0 && i < values.GetCount() ? MostCellBytes(values[i]) : 0);
    } else
        for (const Property& cell : values)
            most += MostCellBytes(cell);
    if (most > Array<uint8_t>::kMaxSlots || !blob.Reserve(int(most)))
        return false;
    uint8_t* const start = blob.GetData();
    uint8_t* out = PutVarint(start, uint32_t(geometry.type));
    if (geometry.type != GeometryNone) {
        const BoundingBox& b = geometry.box;
        out = PutScaledValue(out, b.minX, p);
        out = PutScaledValue(out, b.minY, p);
        out = PutScaledValue(out, b.maxX - b.minX, p);
        out = PutScaledValue(out, b.maxY - b.minY, p);
        geometry.UpdateLabelPoint();
        out = PutScaledValue(out, geometry.labelPoint.x - b.minX, p);
        out = PutScaledValue(out, geometry.labelPoint.y - b.minY, p);
        out = PutVarint(out, uint32_t(geometry.parts.GetCount()));
        // Differences wrap in 64 bits, exactly as the reader adds them up.
        uint64_t lastX = 0, lastY = 0, lastZ = 0;
        for (const GeometryPart& part : geometry.parts) {
            out = PutVarint(out, uint32_t(part.GetCount()));
            for (const Point& pt : part) {
                uint64_t x = uint64_t(RoundScaled(pt.x, scale));
                uint64_t y = uint64_t(RoundScaled(pt.y, scale));
                uint64_t z = uint64_t(RoundScaled(pt.z, scale));
                out = PutSignedVarint(out, int64_t(x - lastX));
                out = PutSignedVarint(out, int64_t(y - lastY));
                out = PutSignedVarint(out, int64_t(z - lastZ));
                lastX = x;
                lastY = y;
                lastZ = z;
            }
        }
    }
    cellsAt = int32_t(out - start);
    if (onlyCells) {
        // Ascending cells of a stored type, each once.
        uint64_t kept = 0;
        int last = -1;
        for (int i : *onlyCells)
            if (i > last && i < values.GetCount() && values[i].type >= ValueBool) {
                ++kept;
                last = i;
            }
        out = PutVarint(out, kSparseCells);
        out = PutVarint(out, kept);
        last = -1;
        for (int i : *onlyCells)
            if (i > last && i < values.GetCount() && values[i].type >= ValueBool) {
                out = PutVarint(out, uint64_t(i - last - 1));
                out = PutCell(out, values[i]);
                last = i;
            }
    } else {
        out = PutVarint(out, uint32_t(values.GetCount()));
        for (const Property& cell : values)
            out = PutCell(out, cell);
    }
    out = PutVarint(out, BlobEndMarker);
    return blob.SetCount(int(out - start));
}

int64_t Record::ScaledCoordinate(double v, int precision)
{
    return RoundScaled(v, ScaleOf(precision));
}

namespace {

// The box at the head of a blob; pos is left past it, on the label point.
// none is set for a row without geometry.
inline bool ReadHeadBoxAt(const uint8_t*& pos, const uint8_t* end, int precision, BoundingBox& box, bool& none)
{
    uint64_t v;
    box = BoundingBox();
    none = false;
    if (!ReadVarintAt(pos, end, v) || v > UINT32_MAX)
        return false;
    if (int32_t(uint32_t(v)) == GeometryNone) {
        none = true;
        return true;
    }
    const double inverse = InverseOf(precision);
    double item[4];
    for (double& value : item) {
        if (!ReadVarintAt(pos, end, v))
            return false;
        value = double(UnmapSigned(v)) * inverse;
    }
    box.minX = item[0];
    box.minY = item[1];
    box.maxX = item[0] + item[2];
    box.maxY = item[1] + item[3];
    return true;
}

} // namespace

bool Record::DecodeBox(const uint8_t* bytes, int length, int precision, BoundingBox& box)
{
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (bytes && length > 0 ? length : 0);
    bool none = false;
    return ReadHeadBoxAt(pos, end, precision, box, none);
}

bool Record::DecodeHeadBox(const uint8_t* bytes, int length, int precision, BoundingBox& box, int& firstPartPoints)
{
    firstPartPoints = 0;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (bytes && length > 0 ? length : 0);
    bool none = false;
    if (!ReadHeadBoxAt(pos, end, precision, box, none))
        return false;
    if (none)
        return true;
    uint64_t v, parts;
    // The label point, then the part count and the first part's.
    if (!ReadVarintAt(pos, end, v) || !ReadVarintAt(pos, end, v) || !ReadVarintAt(pos, end, parts))
        return false;
    if (parts == 0)
        return true;
    if (!ReadVarintAt(pos, end, v))
        return false;
    firstPartPoints = v > uint64_t(INT32_MAX) ? INT32_MAX : int(v);
    return true;
}

namespace {

// The head of a stored row's geometry: its type, box and label point. False
// when malformed or, given a window, when the box misses it.
inline bool ReadGeometryHeadAt(
    const uint8_t*& pos, const uint8_t* end, int precision, const BoundingBox* window, Geometry& geometry)
{
    uint64_t v;
    if (!ReadVarintAt(pos, end, v) || v > UINT32_MAX)
        return false;
    geometry.type = int32_t(uint32_t(v));
    if (geometry.type != GeometryNone) {
        const double inverse = InverseOf(precision);
        double box[6];
        for (double& item : box) {
            if (!ReadVarintAt(pos, end, v))
                return false;
            item = double(UnmapSigned(v)) * inverse;
        }
        BoundingBox& b = geometry.box;
        b.minX = box[0];
        b.minY = box[1];
        b.maxX = box[0] + box[2];
        b.maxY = box[1] + box[3];
        geometry.labelPoint = Point{box[0] + box[4], box[1] + box[5], 0.0};
    }
    if (window) {
        const BoundingBox& b = geometry.box;
        if (!(b.maxX >= window->minX && window->maxX >= b.minX && b.maxY >= window->minY
                && window->maxY >= b.minY))
            return false;
    }
    return true;
}

} // namespace

bool Record::Decode(const uint8_t* bytes, int length, const BoundingBox* window, int valueIndex,
    const uint8_t* wanted)
{
    if (!bytes)
        length = 0;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    uint64_t v;
    if (valueIndex >= 0)
        valueOffset = -1; // until the value is met

    geometry.Init(GeometryNone);
    cachedBox = BoundingBox(); // the box of the row read before
    if (!ReadGeometryHeadAt(pos, end, precision, window, geometry))
        return false;
    if (geometry.type != GeometryNone) {
        const double inverse = InverseOf(precision);
        if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos))
            return false; // every part needs at least its count byte
        const int partCount = int(v);
        uint64_t x = 0, y = 0, z = 0;
        for (int k = 0; k < partCount; ++k) {
            // Each point takes at least three bytes: a count the remaining
            // bytes cannot hold is refused before anything is allocated.
            if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos) / 3)
                return false;
            GeometryPart* part = geometry.parts.AddEmpty();
            if (!part || !part->SetCount(int(v)))
                return false;
            for (Point& pt : *part) {
                uint64_t dx, dy, dz;
                if (!ReadPointVarints(pos, end, dx, dy, dz))
                    return false;
                x += uint64_t(UnmapSigned(dx));
                y += uint64_t(UnmapSigned(dy));
                z += uint64_t(UnmapSigned(dz));
                pt.x = double(int64_t(x)) * inverse;
                pt.y = double(int64_t(y)) * inverse;
                pt.z = double(int64_t(z)) * inverse;
            }
        }
    }

    if (!ReadVarintAt(pos, end, v))
        return false;
    const int cellCount = values.GetCount();
    if (v == kSparseCells) {
        int next = 0;
        const bool read = WalkSparseCells(pos, end, cellCount, [&](int i) {
            for (; next < i; ++next)
                if (!wanted || wanted[next])
                    SetCellNull(values[next]);
            next = i + 1;
            if (i == valueIndex)
                valueOffset = int(pos - bytes);
            return wanted && !wanted[i] ? SkipCell(pos, end, values[i]) : ReadCell(pos, end, values[i]);
        });
        if (!read)
            return false;
        for (; next < cellCount; ++next)
            if (!wanted || wanted[next])
                SetCellNull(values[next]);
        return ReadVarintAt(pos, end, v) && v == BlobEndMarker;
    }
    const int n = v < uint64_t(cellCount) ? int(v) : cellCount;
    for (int i = 0; i < n; ++i) {
        Property& cell = values[i];
        if (i == valueIndex)
            valueOffset = int(pos - bytes);
        if (cell.type < ValueBool)
            continue;
        if (wanted && !wanted[i]) {
            if (cell.GetKind() != ValueKind::Text) {
                if (!ReadVarintAt(pos, end, v))
                    return false;
                continue;
            }
            const void* zero = std::memchr(pos, 0, size_t(end - pos));
            if (!zero)
                return false;
            pos = static_cast<const uint8_t*>(zero) + 1;
            continue;
        }
        switch (cell.GetKind()) {
        case ValueKind::Integer:
            if (!ReadVarintAt(pos, end, v))
                return false;
            cell.integer = int32_t(UnmapSigned(v));
            break;
        case ValueKind::Real:
            if (!ReadVarintAt(pos, end, v))
                return false;
            cell.real = RealFromCode(v, cell.decimals);
            break;
        case ValueKind::Text: {
            const void* zero = std::memchr(pos, 0, size_t(end - pos));
            if (!zero)
                return false;
            int size = int(static_cast<const uint8_t*>(zero) - pos) + 1;
            if (!cell.text.SetCount(size))
                return false;
            std::memcpy(cell.text.GetData(), pos, size_t(size));
            cell.text.SetCursor(0);
            pos += size;
            break;
        }
        }
    }
    // Cells the blob has no value for (a field added after the row was
    // written) hold their null, never what an earlier row left in them.
    for (int i = n; i < cellCount; ++i) {
        if (!wanted || wanted[i])
            SetCellNull(values[i]);
    }
    return ReadVarintAt(pos, end, v) && v == BlobEndMarker;
}

bool Record::LocateValue(const uint8_t* bytes, int length, int valueIndex, int& offset) const
{
    offset = -1;
    if (!bytes)
        length = 0;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    uint64_t v;
    if (!SkipGeometry(pos, end) || !ReadVarintAt(pos, end, v))
        return false;
    const int cellCount = values.GetCount();
    if (v == kSparseCells) {
        const bool walked = WalkSparseCells(pos, end, cellCount, [&](int i) {
            if (i == valueIndex)
                offset = int(pos - bytes);
            return SkipCell(pos, end, values[i]);
        });
        return walked && ReadVarintAt(pos, end, v) && v == BlobEndMarker;
    }
    const int n = v < uint64_t(cellCount) ? int(v) : cellCount;
    for (int i = 0; i < n; ++i) {
        const Property& cell = values[i];
        if (i == valueIndex)
            offset = int(pos - bytes);
        if (cell.type < ValueBool)
            continue;
        if (cell.GetKind() != ValueKind::Text) {
            if (!SkipVarints(pos, end, 1))
                return false;
            continue;
        }
        const void* zero = std::memchr(pos, 0, size_t(end - pos));
        if (!zero)
            return false;
        pos = static_cast<const uint8_t*>(zero) + 1;
    }
    return ReadVarintAt(pos, end, v) && v == BlobEndMarker;
}

namespace {

// The NUL ending a text cell. Most cells are short: their end is found
// without a call.
inline const uint8_t* FindTextEnd(const uint8_t* pos, const uint8_t* end)
{
    const uint8_t* const scanEnd = end - pos > 16 ? pos + 16 : end;
    for (const uint8_t* p = pos; p < scanEnd; ++p) {
        if (*p == 0)
            return p;
    }
    return scanEnd == end ? nullptr : static_cast<const uint8_t*>(std::memchr(scanEnd, 0, size_t(end - scanEnd)));
}

} // namespace

int Record::CellsOffset(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0)
        return 0;
    const uint8_t* pos = bytes;
    return SkipGeometry(pos, bytes + length) ? int(pos - bytes) : 0;
}

bool Record::DecodeCells(const uint8_t* bytes, int length, const uint8_t* wanted, int cellsAt)
{
    if (!bytes)
        length = 0;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    uint64_t v;
    if (cellsAt > 0 && cellsAt < length)
        pos += cellsAt;
    else if (!SkipGeometry(pos, end))
        return false;
    if (!ReadVarintAt(pos, end, v))
        return false;
    const int cellCount = values.GetCount();
    if (v == kSparseCells) {
        int next = 0;
        const bool read = WalkSparseCells(pos, end, cellCount, [&](int i) {
            for (; next < i; ++next)
                if (wanted[next])
                    SetCellNull(values[next]);
            next = i + 1;
            return wanted[i] ? ReadCell(pos, end, values[i]) : SkipCell(pos, end, values[i]);
        });
        if (!read)
            return false;
        for (; next < cellCount; ++next)
            if (wanted[next])
                SetCellNull(values[next]);
        return ReadVarintAt(pos, end, v) && v == BlobEndMarker;
    }
    const int n = v < uint64_t(cellCount) ? int(v) : cellCount;
    for (int i = 0; i < n; ++i) {
        Property& cell = values[i];
        if (cell.type < ValueBool)
            continue;
        const ValueKind kind = cell.GetKind();
        if (kind != ValueKind::Text) {
            if (!ReadVarintAt(pos, end, v))
                return false;
            if (!wanted[i])
                continue;
            if (kind == ValueKind::Integer)
                cell.integer = int32_t(UnmapSigned(v));
            else
                cell.real = RealFromCode(v, cell.decimals);
            continue;
        }
        const uint8_t* zero = FindTextEnd(pos, end);
        if (!zero)
            return false;
        const int size = int(zero - pos) + 1;
        if (wanted[i]) {
            if (!cell.text.SetCount(size))
                return false;
            // Most cells are short: copied without a call.
            char* to = cell.text.GetData();
            if (size <= 16) {
                for (int b = 0; b < size; ++b)
                    to[b] = char(pos[b]);
            } else {
                std::memcpy(to, pos, size_t(size));
            }
            cell.text.SetCursor(0);
        }
        pos += size;
    }
    for (int i = n; i < cellCount; ++i) {
        if (wanted[i])
            SetCellNull(values[i]);
    }
    return ReadVarintAt(pos, end, v) && v == BlobEndMarker;
}

namespace {

// The seven-bit groups of eight bytes side by side, the first lowest.
inline uint64_t PackRingGroups(uint64_t word)
{
    uint64_t v = word & 0x7F7F7F7F7F7F7F7Full;
    v = (v & 0x007F007F007F007Full) | ((v & 0x7F007F007F007F00ull) >> 1);
    v = (v & 0x00003FFF00003FFFull) | ((v & 0x3FFF00003FFF0000ull) >> 2);
    return (v & 0x000000000FFFFFFFull) | ((v & 0x0FFFFFFF00000000ull) >> 4);
}

// The end bytes (high bit clear) among the 64 bytes at p, a bit each.
inline uint64_t RingEndBytes(const uint8_t* p)
{
#if defined(__SSE2__)
    uint64_t high = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        high |= uint64_t(uint32_t(_mm_movemask_epi8(bytes))) << (16 * k);
    }
    return ~high;
#else
    uint64_t ends = 0;
    for (int k = 0; k < 8; ++k) {
        uint64_t word;
        std::memcpy(&word, p + 8 * k, sizeof word);
        // Each byte's high bit, gathered into one byte.
        const uint64_t high = ((word & 0x8080808080808080ull) >> 7) * 0x0102040810204080ull >> 56;
        ends |= (~high & 0xFF) << (8 * k);
    }
    return ends;
#endif
}

// The end bytes of a window of 64 bytes at p, cut before the first run of
// ten continuation bytes: such a varint is longer than ours, and the caller
// refuses it a varint at a time. No point then needs a test of its own
// length.
inline uint64_t RingWindowEnds(const uint8_t* p, uint64_t ends)
{
    uint64_t runs = ~ends;
    runs &= runs >> 1;
    runs &= runs >> 2;
    runs &= runs >> 4;
    runs &= runs >> 2;
    if (runs)
        ends &= (uint64_t(1) << __builtin_ctzll(runs)) - 1;
    return ends;
}

inline uint64_t RingWindowEnds(const uint8_t* p)
{
    return RingWindowEnds(p, RingEndBytes(p));
}

// A point of the plane draw: its x and y side by side, as DecodePlane
// stores them. The ring readers are templates over this and Point; both
// keep x just before y, which the shuffle stores as one pair.
struct PlaneXY {
    double x, y;
};

// The points of a ring as they lie in 64 bytes at p, of which 72 can be
// read: the end bytes of all are found at once, so that a point's start
// waits only on the bits of the one before, never on its load. Stops at the
// first point not wholly in the 64 bytes or whose x and y take more than a
// word; the bytes taken are returned, 0 when not one point was.
template <class P>
[[gnu::always_inline]] inline int ReadRingWindow(const uint8_t* p, P*& ptInOut, P* const last,
    uint64_t& xInOut, uint64_t& yInOut, double inverse)
{
    // Kept in registers: through the references every point would store and
    // load its sums again.
    uint64_t x = xInOut, y = yInOut;
    P* pt = ptInOut;
    uint64_t ends = RingWindowEnds(p);
    int at = 0;
    while (pt < last) {
        const uint64_t second = ends & (ends - 1);
        const uint64_t third = second & (second - 1);
        if (!third)
            break;
        const int endX = __builtin_ctzll(ends) + 1;
        const int endY = __builtin_ctzll(second) + 1;
        const int endZ = __builtin_ctzll(third) + 1;
        if (endY - at > 8)
            break; // read a varint at a time by the caller
        uint64_t word;
        std::memcpy(&word, p + at, sizeof word);
        const uint64_t v = PackRingGroups(word);
        const int bitsX = 7 * (endX - at);
        const uint64_t dx = v & ((uint64_t(1) << bitsX) - 1);
        const uint64_t dy = (v >> bitsX) & ((uint64_t(1) << (7 * (endY - endX))) - 1);
        x += uint64_t(UnmapSigned(dx));
        y += uint64_t(UnmapSigned(dy));
        pt->x = double(int64_t(x)) * inverse;
        pt->y = double(int64_t(y)) * inverse;
        ++pt;
        at = endZ;
        ends = third & (third - 1);
    }
    xInOut = x;
    yInOut = y;
    ptInOut = pt;
    return at;
}

// The first two set bits of an end-byte mask (-1 where there is none): where
// a point's x and y end among its first eight bytes.
constexpr void FirstTwoRingEnds(int ends, int& first, int& second)
{
    for (int i = 0; i < 8 && second < 0; ++i) {
        if (ends >> i & 1) {
            if (first < 0)
                first = i;
            else
                second = i;
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// For the bit gather: a point's x and y as the end bytes among its first
// eight give them, the low bit of each varint's first byte (its sign) left
// out of the masks so that the gather yields the magnitude. No entry (masks
// of zero) where x and y do not both end within the eight bytes.
struct alignas(32) RingShape { // a shift, not a multiply, from index to entry
    uint64_t maskX = 0;
    uint64_t maskY = 0;
    uint64_t signY = 0;
};

constexpr std::array<RingShape, 256> MakeRingShapes()
{
    std::array<RingShape, 256> shapes{};
    constexpr uint64_t groups = 0x7F7F7F7F7F7F7F7Full;
    for (int e = 0; e < 256; ++e) {
        int firstEnd = -1, secondEnd = -1;
        FirstTwoRingEnds(e, firstEnd, secondEnd);
        if (secondEnd < 0)
            continue;
        const int bitsX = 8 * (firstEnd + 1), bitsXY = 8 * (secondEnd + 1);
        const uint64_t throughX = groups >> (64 - bitsX), throughY = groups >> (64 - bitsXY);
        shapes[size_t(e)].maskX = throughX & ~uint64_t(1);
        shapes[size_t(e)].maskY = throughY & ~throughX & ~(uint64_t(1) << bitsX);
        shapes[size_t(e)].signY = uint64_t(bitsX);
    }
    return shapes;
}

constexpr std::array<RingShape, 256> kRingShapes = MakeRingShapes();

inline uint64_t RingGatherBits(uint64_t word, uint64_t mask)
{
    uint64_t out;
    asm("pextq %2, %1, %0" : "=r"(out) : "r"(word), "rm"(mask));
    return out;
}

inline uint64_t RingScatterBits(uint64_t bits, uint64_t mask)
{
    uint64_t out;
    asm("pdepq %2, %1, %0" : "=r"(out) : "r"(bits), "rm"(mask));
    return out;
}

// ReadRingWindow with the bit gather and scatter: every third end byte (a
// z's) scattered out at once, so that no point waits on the bits of the one
// before but for one bit cleared; eight points a window without a test of
// how many are left where the window holds them.
template <class P>
[[gnu::always_inline]] inline int ReadRingWindowGather(const uint8_t* p, P*& ptInOut, P* const last,
    uint64_t& xInOut, uint64_t& yInOut, double inverse)
{
    uint64_t x = xInOut, y = yInOut;
    P* pt = ptInOut;
    const uint64_t ends = RingWindowEnds(p);
    uint64_t pointEnds = RingScatterBits(0x4924924924924924ull, ends);
    uint64_t at = 0; // as wide as the addresses it is added to
    auto readPoint = [&]() {
        const RingShape& shape = kRingShapes[(ends >> at) & 0xFF];
        if (!shape.maskX)
            return false; // read a varint at a time by the caller
        uint64_t word;
        std::memcpy(&word, p + at, sizeof word);
        const uint64_t magnitudeX = RingGatherBits(word, shape.maskX);
        const uint64_t magnitudeY = RingGatherBits(word, shape.maskY);
        const uint64_t signX = word & 1, signY = (word >> shape.signY) & 1;
        x += (magnitudeX ^ (0 - signX)) + signX;
        y += (magnitudeY ^ (0 - signY)) + signY;
        pt->x = double(int64_t(x)) * inverse;
        pt->y = double(int64_t(y)) * inverse;
        ++pt;
        at = uint64_t(__builtin_ctzll(pointEnds)) + 1;
        pointEnds &= pointEnds - 1;
        return true;
    };
    if (last - pt >= 8 && RingScatterBits(0x80, pointEnds)) {
        for (int k = 0; k < 8 && readPoint(); ++k) {
        }
    } else {
        while (pt < last && pointEnds && readPoint()) {
        }
    }
    xInOut = x;
    yInOut = y;
    ptInOut = pt;
    return int(at);
}

// For the byte shuffle: where a point's x and y lie among its first eight
// bytes, as the end bytes give them: x's bytes to the low lane, y's to the
// high one, the rest zeroed. Entries where x and y do not both end within
// the eight bytes are never used.
struct alignas(16) RingSpread {
    uint8_t control[16] = {};
};

constexpr std::array<RingSpread, 256> MakeRingSpreads()
{
    std::array<RingSpread, 256> spreads{};
    for (int e = 0; e < 256; ++e) {
        int firstEnd = -1, secondEnd = -1;
        FirstTwoRingEnds(e, firstEnd, secondEnd);
        for (int b = 0; b < 16; ++b)
            spreads[size_t(e)].control[b] = 0x80;
        if (secondEnd < 0)
            continue;
        for (int b = 0; b <= firstEnd; ++b)
            spreads[size_t(e)].control[b] = uint8_t(b);
        for (int b = firstEnd + 1; b <= secondEnd; ++b)
            spreads[size_t(e)].control[8 + b - firstEnd - 1] = uint8_t(b);
    }
    return spreads;
}

constexpr std::array<RingSpread, 256> kRingSpreads = MakeRingSpreads();

// ReadRingWindowGather with x and y side by side in the vector registers:
// their bytes spread by a shuffle, the seven-bit groups joined by
// multiply-adds, the sums converted to doubles through the exponent trick,
// exact while they stay within 2^51. Where one does not, the window is read
// again by the gather.
template <class P>
[[gnu::target("bmi,bmi2,ssse3,sse4.1,avx")]] int ReadRingWindowShuffle(const uint8_t* p, P*& ptInOut,
    P* const last, uint64_t& xInOut, uint64_t& yInOut, double inverse)
{
    static_assert(offsetof(P, y) == offsetof(P, x) + sizeof(double), "x and y stored as one pair");
    P* const first = ptInOut;
    P* pt = first;
    const uint64_t endBytes = RingEndBytes(p);
    // No varint of the window longer than four bytes: every x and y lies
    // within its point's first eight bytes and has no high part.
    uint64_t longRuns = ~endBytes;
    longRuns &= longRuns >> 1;
    longRuns &= longRuns >> 2;
    const uint64_t ends = longRuns ? RingWindowEnds(p, endBytes) : endBytes;
    uint64_t pointEnds = RingScatterBits(0x4924924924924924ull, ends);
    uint64_t at = 0;
    const __m128i groupMask = _mm_set1_epi8(0x7F);
    const __m128i pairWeights = _mm_set1_epi16(0x8001); // bytes 1 and 128, unsigned
    const __m128i quadWeights = _mm_set1_epi32(0x40000001); // words 1 and 16384
    const __m128i highWeight = _mm_set1_epi64x(0xF0000000); // 2^32 - 2^28
    const __m128i one = _mm_set1_epi64x(1);
    const __m128i halfRange = _mm_set1_epi64x(int64_t(1) << 51);
    const __m128i exponent = _mm_set1_epi64x(0x4330000000000000);
    const __m128d offset = _mm_set1_pd(6755399441055744.0); // 2^52 + 2^51
    const __m128d scale = _mm_set1_pd(inverse);
    __m128i sums = _mm_set_epi64x(int64_t(yInOut), int64_t(xInOut));
    __m128i over = _mm_setzero_si128();
    // Eight points without a test of how many are left where the window
    // holds them.
    const bool full = last - pt >= 8 && RingScatterBits(0x80, pointEnds);
    if (full && !longRuns) {
        // The steps below without the test of each point's shape and the
        // join of the high 28 bits, which are zero.
        for (int k = 0; k < 8; ++k) {
            const uint64_t shape = (ends >> at) & 0xFF;
            const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
            const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kRingSpreads[shape].control));
            const __m128i groups = _mm_and_si128(_mm_shuffle_epi8(word, control), groupMask);
            const __m128i mapped = _mm_madd_epi16(_mm_maddubs_epi16(pairWeights, groups), quadWeights);
            const __m128i sign = _mm_and_si128(mapped, one);
            const __m128i flipped
                = _mm_xor_si128(_mm_srli_epi64(mapped, 1), _mm_sub_epi64(_mm_setzero_si128(), sign));
            sums = _mm_add_epi64(sums, _mm_add_epi64(flipped, sign));
            const __m128i biased = _mm_add_epi64(sums, halfRange);
            over = _mm_or_si128(over, biased);
            const __m128d value = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(biased, exponent)), offset);
            _mm_storeu_pd(&pt->x, _mm_mul_pd(value, scale));
            ++pt;
            at = uint64_t(__builtin_ctzll(pointEnds)) + 1;
            pointEnds &= pointEnds - 1;
        }
    }
    for (int k = 0; full ? k < 8 && longRuns : pt < last && pointEnds; ++k) {
        const uint64_t shape = (ends >> at) & 0xFF;
        if (!(shape & (shape - 1)))
            break; // read a varint at a time by the caller
        const __m128i word = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at));
        const __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kRingSpreads[shape].control));
        const __m128i groups = _mm_and_si128(_mm_shuffle_epi8(word, control), groupMask);
        const __m128i pairs = _mm_maddubs_epi16(pairWeights, groups);
        const __m128i quads = _mm_madd_epi16(pairs, quadWeights);
        // The high 28 bits moved down four: lo + hi * 2^28.
        const __m128i mapped = _mm_sub_epi64(quads, _mm_mul_epu32(_mm_srli_epi64(quads, 32), highWeight));
        // The low bit the sign, the rest the magnitude.
        const __m128i sign = _mm_and_si128(mapped, one);
        const __m128i flipped = _mm_xor_si128(_mm_srli_epi64(mapped, 1), _mm_sub_epi64(_mm_setzero_si128(), sign));
        sums = _mm_add_epi64(sums, _mm_add_epi64(flipped, sign));
        const __m128i biased = _mm_add_epi64(sums, halfRange);
        over = _mm_or_si128(over, biased);
        const __m128d value = _mm_sub_pd(_mm_castsi128_pd(_mm_add_epi64(biased, exponent)), offset);
        _mm_storeu_pd(&pt->x, _mm_mul_pd(value, scale));
        ++pt;
        at = uint64_t(__builtin_ctzll(pointEnds)) + 1;
        pointEnds &= pointEnds - 1;
    }
    // A sum past 2^51 either way sets a bit among the top twelve.
    if (!_mm_testz_si128(over, _mm_set1_epi64x(int64_t(0xFFF0000000000000ull)))) {
        ptInOut = first;
        return ReadRingWindowGather(p, ptInOut, last, xInOut, yInOut, inverse);
    }
    xInOut = uint64_t(_mm_cvtsi128_si64(sums));
    yInOut = uint64_t(_mm_extract_epi64(sums, 1));
    ptInOut = pt;
    return int(at);
}
#endif

// The window readers: 0 the plain steps, 1 the bit gather, 2 the shuffle.
template <int kWay, class P>
[[gnu::always_inline]] inline int ReadRingWindowOf(const uint8_t* p, P*& pt, P* const last, uint64_t& x,
    uint64_t& y, double inverse)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (kWay == 1)
        return ReadRingWindowGather(p, pt, last, x, y, inverse);
    if constexpr (kWay == 2)
        return ReadRingWindowShuffle(p, pt, last, x, y, inverse);
#endif
    return ReadRingWindow(p, pt, last, x, y, inverse);
}

// The x and y of the points [pt, last) from pos, their z passed over, as
// ReadPointXY reads them one at a time and with the same refusals. Bytes
// too few for a window are copied to a zeroed one first: a zero byte ends a
// varint, so a point that runs into the zeros is one the bytes cannot hold.
template <int kWay, class P>
[[gnu::always_inline]] inline bool ReadRingPoints(const uint8_t*& pos, const uint8_t* const end, P* pt,
    P* const last, uint64_t& x, uint64_t& y, double inverse)
{
    constexpr int kWindow = 72;
    while (pt < last) {
        if (end - pos >= kWindow) {
            const int took = ReadRingWindowOf<kWay>(pos, pt, last, x, y, inverse);
            pos += took;
            if (took > 0)
                continue;
        } else {
            uint8_t padded[2 * kWindow] = {};
            const int left = int(end - pos);
            if (left > 0)
                std::memcpy(padded, pos, size_t(left));
            int at = 0;
            while (pt < last) {
                const int took = ReadRingWindowOf<kWay>(padded + at, pt, last, x, y, inverse);
                at += took;
                if (at > left)
                    return false;
                if (took > 0)
                    continue;
                const uint8_t* from = pos + at;
                uint64_t dx, dy;
                if (!ReadPointXY(from, end, dx, dy))
                    return false;
                at = int(from - pos);
                x += uint64_t(UnmapSigned(dx));
                y += uint64_t(UnmapSigned(dy));
                pt->x = double(int64_t(x)) * inverse;
                pt->y = double(int64_t(y)) * inverse;
                ++pt;
            }
            pos += at;
            return true;
        }
        uint64_t dx, dy;
        if (!ReadPointXY(pos, end, dx, dy))
            return false;
        x += uint64_t(UnmapSigned(dx));
        y += uint64_t(UnmapSigned(dy));
        pt->x = double(int64_t(x)) * inverse;
        pt->y = double(int64_t(y)) * inverse;
        ++pt;
    }
    return true;
}

template <class P>
using RingReader = bool (*)(const uint8_t*&, const uint8_t*, P*, P*, uint64_t&, uint64_t&, double);

template <class P>
bool ReadRingPointsPlain(const uint8_t*& pos, const uint8_t* end, P* pt, P* last, uint64_t& x, uint64_t& y,
    double inverse)
{
    return ReadRingPoints<0>(pos, end, pt, last, x, y, inverse);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with the processor's bit gather and bit-clearing instructions,
// where it has them: fewer steps a point than the shifts and masks above.
template <class P>
[[gnu::target("bmi,bmi2")]] bool ReadRingPointsGather(const uint8_t*& pos, const uint8_t* end, P* pt, P* last,
    uint64_t& x, uint64_t& y, double inverse)
{
    return ReadRingPoints<1>(pos, end, pt, last, x, y, inverse);
}

// And with the byte shuffle, fewer steps again where the vector units take
// the work of the integer ones (in the three-operand form, without copies).
// Flattened: the window reader, of another target than the templates between,
// could not be inlined through them otherwise.
template <class P>
[[gnu::target("bmi,bmi2,ssse3,sse4.1,avx"), gnu::flatten]] bool ReadRingPointsShuffle(const uint8_t*& pos,
    const uint8_t* end, P* pt, P* last, uint64_t& x, uint64_t& y, double inverse)
{
    return ReadRingPoints<2>(pos, end, pt, last, x, y, inverse);
}

// The readers this processor runs, the plain one always; the last is the
// fastest.
template <class P>
int RingReaderWays(RingReader<P>* ways)
{
    __builtin_cpu_init();
    int n = 0;
    ways[n++] = ReadRingPointsPlain<P>;
    // The older AMD cores gather and scatter bits one at a time in
    // microcode: slower than the plain steps.
    const bool slowGather = __builtin_cpu_is("amdfam15h") || __builtin_cpu_is("znver1") || __builtin_cpu_is("znver2");
    if (!__builtin_cpu_supports("bmi2") || slowGather)
        return n;
    ways[n++] = ReadRingPointsGather<P>;
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("avx"))
        ways[n++] = ReadRingPointsShuffle<P>;
    return n;
}
#else
template <class P>
int RingReaderWays(RingReader<P>* ways)
{
    ways[0] = ReadRingPointsPlain<P>;
    return 1;
}
#endif

// The reader of that way among those this processor runs (out of range the
// fastest); n becomes how many it runs.
template <class P>
RingReader<P> ChooseRingReader(int way, int& n)
{
    RingReader<P> ways[3];
    n = RingReaderWays(ways);
    return way >= 0 && way < n ? ways[way] : ways[n - 1];
}

// The plain readers until the processor is known: a static object of another
// file that reads before this file's are made still reads correctly.
RingReader<Point> ReadRingPointsXY = ReadRingPointsPlain<Point>;
RingReader<PlaneXY> ReadPlanePointsXY = ReadRingPointsPlain<PlaneXY>;
const bool kRingReaderChosen = (Record::UseRingReader(-1), true);

} // namespace

int Record::UseRingReader(int way)
{
    int n = 0;
    ReadRingPointsXY = ChooseRingReader<Point>(way, n);
    ReadPlanePointsXY = ChooseRingReader<PlaneXY>(way, n);
    return n;
}

bool Record::DecodePlane(const uint8_t* bytes, int length, const BoundingBox* window, const uint8_t* noCells,
    Array<double>& xy, Array<int>& ends)
{
    static_assert(sizeof(PlaneXY) == 2 * sizeof(double) && alignof(PlaneXY) == alignof(double));
    if (!bytes)
        length = 0;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    uint64_t v;
    geometry.Init(GeometryNone);
    cachedBox = BoundingBox();
    xy.SetCount(0);
    ends.SetCount(0);
    if (!ReadGeometryHeadAt(pos, end, precision, window, geometry))
        return false;
    if (geometry.type != GeometryNone) {
        const double inverse = InverseOf(precision);
        if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos))
            return false;
        const int partCount = int(v);
        uint64_t x = 0, y = 0;
        size_t points = 0;
        for (int k = 0; k < partCount; ++k) {
            if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos) / 3)
                return false;
            const size_t count = size_t(v);
            if (!xy.SetCount(int(2 * (points + count))))
                return false;
            // xy's doubles taken two at a time as the ring reader's points.
            PlaneXY* const out = reinterpret_cast<PlaneXY*>(xy.GetData()) + points;
            if (!ReadPlanePointsXY(pos, end, out, out + count, x, y, inverse))
                return false;
            points += count;
            if (!ends.Add(int(points)))
                return false;
        }
    }
    return DecodeCells(bytes, length, noCells, int(pos - bytes));
}

namespace {

// MeasureGeometry's reading up to the parts: false where it fails; no parts
// for a row without geometry.
bool ReadMeasuredHead(const uint8_t*& pos, const uint8_t* const end, int& partCount)
{
    partCount = 0;
    uint64_t v;
    if (!ReadVarintAt(pos, end, v) || v > UINT32_MAX)
        return false;
    if (int32_t(uint32_t(v)) == GeometryNone)
        return true;
    // The box and label point are not needed; their varints are checked as
    // Decode reads them: with a window's bytes left, past the sixth end byte
    // before any run of ten continuation bytes, as the ring reader finds them.
    uint64_t boxEnds = end - pos >= 72 ? RingWindowEnds(pos) : 0;
    for (int k = 0; k < 5; ++k)
        boxEnds &= boxEnds - 1;
    if (boxEnds)
        pos += __builtin_ctzll(boxEnds) + 1;
    else if (!SkipVarints(pos, end, 6))
        return false;
    if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos))
        return false;
    partCount = int(v);
    return true;
}

// One part's points, as Decode fills them; z is passed over, the measures
// are planar.
bool ReadMeasuredPart(const uint8_t*& pos, const uint8_t* const end, GeometryPart& part, uint64_t& x, uint64_t& y,
    double inverse)
{
    uint64_t v;
    if (!ReadVarintAt(pos, end, v) || v > uint64_t(end - pos) / 3 || !part.SetCount(int(v)))
        return false;
    return ReadRingPointsXY(pos, end, part.GetData(), part.GetData() + part.GetCount(), x, y, inverse);
}

} // namespace

bool Record::MeasureGeometry(const uint8_t* bytes, int length, int precision, bool lonLat, GeometryPart& part,
    double& lengthOut, double& perimeterOut, double& areaOut)
{
    lengthOut = perimeterOut = areaOut = 0.0;
    if (!bytes)
        length = 0;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    int partCount = 0;
    if (!ReadMeasuredHead(pos, end, partCount))
        return false;
    const double inverse = InverseOf(precision);
    uint64_t x = 0, y = 0;
    for (int k = 0; k < partCount; ++k) {
        if (!ReadMeasuredPart(pos, end, part, x, y, inverse))
            return false;
        part.AddMeasures(lonLat, lengthOut, perimeterOut, areaOut);
    }
    return true;
}

void Record::MeasureGeometryPair(const uint8_t* bytesA, int lengthA, const uint8_t* bytesB, int lengthB, int precision,
    GeometryPart& partA, GeometryPart& partB, double* measures, bool* measured)
{
    const uint8_t* const bytes[2] = { bytesA, bytesB };
    const int lengths[2] = { lengthA, lengthB };
    GeometryPart* const parts[2] = { &partA, &partB };
    const double inverse = InverseOf(precision);
    bool single[2] = { false, false };
    for (int k = 0; k < 2; ++k) {
        double* const m = measures + 3 * k;
        m[0] = m[1] = m[2] = 0.0;
        const int length = bytes[k] ? lengths[k] : 0;
        const uint8_t* pos = bytes[k];
        const uint8_t* const end = bytes[k] + (length > 0 ? length : 0);
        int partCount = 0;
        uint64_t x = 0, y = 0;
        measured[k] = ReadMeasuredHead(pos, end, partCount);
        if (measured[k] && partCount == 1)
            measured[k] = single[k] = ReadMeasuredPart(pos, end, *parts[k], x, y, inverse);
        else if (measured[k] && partCount > 1)
            measured[k] = MeasureGeometry(bytes[k], lengths[k], precision, false, *parts[k], m[0], m[1], m[2]);
    }
    if (single[0] && single[1]) {
        GeometryPart::AddPlanarMeasuresPair(partA, measures, partB, measures + 3);
        return;
    }
    for (int k = 0; k < 2; ++k) {
        if (single[k])
            parts[k]->AddMeasures(false, measures[3 * k], measures[3 * k + 1], measures[3 * k + 2]);
    }
}

bool Record::EncodeChangedCells(const uint8_t* bytes, int length, int cellsAt, const uint8_t* changed, int* keptOut)
{
    blob.SetCount(0);
    if (!bytes || length <= 0)
        return false;
    const uint8_t* pos = bytes;
    const uint8_t* const end = bytes + length;
    if (cellsAt > 0 && cellsAt < length)
        pos += cellsAt;
    else if (!SkipGeometry(pos, end))
        return false;
    const uint8_t* const cellsStart = pos;
    uint64_t v;
    if (!ReadVarintAt(pos, end, v))
        return false;
    const int cellCount = values.GetCount();
    if (v == kSparseCells) {
        // The cells nobody changed read back, and the row written whole.
        std::vector<uint8_t> unchanged(static_cast<size_t>(cellCount));
        for (int i = 0; i < cellCount; ++i)
            unchanged[size_t(i)] = changed[i] ? 0 : 1;
        if (!DecodeCells(bytes, length, unchanged.data(), int(cellsStart - bytes)))
            return false;
        int64_t most = int64_t(cellsStart - bytes) + 2 * kMaxVarintBytes;
        for (const Property& cell : values)
            most += MostCellBytes(cell);
        uint8_t* out = StartChangedRow(blob, most, bytes, cellsStart, keptOut);
        if (!out)
            return false;
        uint8_t* const start = blob.GetData();
        out = PutVarint(out, uint32_t(cellCount));
        for (const Property& cell : values)
            out = PutCell(out, cell);
        out = PutVarint(out, BlobEndMarker);
        return blob.SetCount(int(out - start));
    }
    const int n = v < uint64_t(cellCount) ? int(v) : cellCount;
    // The stored bytes kept at most, and every cell written anew at its
    // longest.
    int64_t most = int64_t(length) + 2 * kMaxVarintBytes;
    for (int i = 0; i < cellCount; ++i) {
        if (changed[i] || i >= n)
            most += MostCellBytes(values[i]);
    }
    uint8_t* out = StartChangedRow(blob, most, bytes, cellsStart, keptOut);
    if (!out)
        return false;
    uint8_t* const start = blob.GetData();
    out = PutVarint(out, uint32_t(cellCount));
    for (int i = 0; i < n; ++i) {
        const Property& cell = values[i];
        if (cell.type < ValueBool)
            continue;
        const uint8_t* const stored = pos;
        if (cell.GetKind() != ValueKind::Text) {
            uint64_t ignored;
            if (!ReadVarintAt(pos, end, ignored))
                return false;
        } else {
            const uint8_t* zero = FindTextEnd(pos, end);
            if (!zero)
                return false;
            pos = zero + 1;
        }
        if (changed[i]) {
            out = PutCell(out, cell);
        } else if (pos - stored <= 16) {
            // Most cells are short: copied without a call.
            for (const uint8_t* from = stored; from < pos; ++from)
                *out++ = *from;
        } else {
            std::memcpy(out, stored, size_t(pos - stored));
            out += pos - stored;
        }
    }
    if (!ReadVarintAt(pos, end, v) || v != BlobEndMarker)
        return false;
    for (int i = n; i < cellCount; ++i) {
        if (!changed[i])
            SetCellNull(values[i]);
        out = PutCell(out, values[i]);
    }
    out = PutVarint(out, BlobEndMarker);
    return blob.SetCount(int(out - start));
}
