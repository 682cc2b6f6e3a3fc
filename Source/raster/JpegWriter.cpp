#include "raster/JpegWriter.h"

#include "raster/JpegTranspose.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define JPEG_WRITER_SSSE3 1
#endif

namespace {

constexpr uint8_t kZigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59,
    52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

// ITU T.81 Annex K.1, natural order.
constexpr uint8_t kLumaQuant[64] = { 16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16,
    24, 40, 57, 69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104,
    113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99 };
constexpr uint8_t kChromaQuant[64] = { 17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56,
    99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99 };

// ITU T.81 Annex K.3: code counts by length and the symbols in code order.
constexpr uint8_t kDcCounts[2][16] = { { 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0 } };
constexpr uint8_t kDcValues[12] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 };
constexpr uint8_t kAcCounts[2][16] = { { 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d },
    { 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77 } };
constexpr uint8_t kAcValues[2][162] = {
    { 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
        0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
        0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
        0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
        0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
        0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
        0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
        0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa },
    { 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
        0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
        0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
        0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
        0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
        0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
        0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
        0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
        0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa }
};

// Shared tables: built once, read-only afterwards.
struct SharedTables {
    uint32_t dcCodes[2][256]; // code << 16 | length
    uint32_t acCodes[2][256];
};

SharedTables g_tables;
std::once_flag g_tablesOnce;

void BuildCodes(const uint8_t counts[16], const uint8_t* values, uint32_t* out)
{
    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < counts[length - 1]; ++i, ++code)
            out[values[k++]] = (code << 16) | uint32_t(length);
        code <<= 1;
    }
}

void BuildSharedTables()
{
    for (int c = 0; c < 2; ++c) {
        BuildCodes(kDcCounts[c], kDcValues, g_tables.dcCodes[c]);
        BuildCodes(kAcCounts[c], kAcValues[c], g_tables.acCodes[c]);
    }
}

// Bits << 16 | category of a value, -32767..32767: the category is its bit
// length, negative values are sent as value - 1 in that many bits.
inline uint32_t BitPattern(int value)
{
    value = std::clamp(value, -32767, 32767);
    const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
    if (!magnitude)
        return 0;
    const int category = 32 - __builtin_clz(magnitude);
    const uint32_t bits = value < 0 ? uint32_t(value + (1 << category) - 1) : uint32_t(value);
    return (bits << 16) | uint32_t(category);
}

inline int Mul8(int x, int k) { return (x * k + 128) >> 8; }

void PutU16(uint8_t*& p, unsigned v)
{
    *p++ = uint8_t(v >> 8);
    *p++ = uint8_t(v);
}

void PutU32(uint8_t*& p, uint32_t v)
{
    PutU16(p, v >> 16);
    PutU16(p, v & 0xFFFF);
}

void PutEntry(uint8_t*& p, unsigned tag, unsigned type, uint32_t count, uint32_t value)
{
    PutU16(p, tag);
    PutU16(p, type);
    PutU32(p, count);
    PutU32(p, value);
}

void PutAngle(uint8_t*& p, double angle)
{
    double a = std::fabs(angle);
    double degrees = std::floor(a);
    double minutes = std::floor((a - degrees) * 60);
    double seconds = std::floor(((a - degrees) * 60 - minutes) * 60 * 35791394.0);
    PutU32(p, uint32_t(degrees));
    PutU32(p, 1);
    PutU32(p, uint32_t(minutes));
    PutU32(p, 1);
    PutU32(p, uint32_t(seconds));
    PutU32(p, 35791394);
}

} // namespace

void JpegWriter::InitColorTables()
{
    std::call_once(g_tablesOnce, BuildSharedTables);
}

bool JpegWriter::BuildExifGps(double lat, double lon, double dir, uint8_t out[170])
{
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180
        || (lat == 0 && lon == 0))
        return false;
    if (!std::isfinite(dir))
        dir = 0;
    dir = std::fmod(dir, 360.0);
    if (dir < 0)
        dir += 360;
    uint8_t* p = out;
    PutU16(p, 0xFFE1);
    PutU16(p, 168);
    std::memcpy(p, "Exif\0\0", 6);
    p += 6;
    // TIFF header, then IFD0 with the GPS pointer alone.
    std::memcpy(p, "MM\0\x2a\0\0\0\x08", 8);
    p += 8;
    PutU16(p, 1);
    PutEntry(p, 0x8825, 4, 1, 26);
    PutU32(p, 0);
    // GPS IFD: references, latitude, longitude, track.
    PutU16(p, 6);
    PutEntry(p, 1, 2, 2, uint32_t(lat >= 0 ? 'N' : 'S') << 24);
    PutEntry(p, 2, 5, 3, 104);
    PutEntry(p, 3, 2, 2, uint32_t(lon >= 0 ? 'E' : 'W') << 24);
    PutEntry(p, 4, 5, 3, 128);
    PutEntry(p, 0x0E, 2, 2, uint32_t('T') << 24);
    PutEntry(p, 0x0F, 5, 1, 152);
    PutU32(p, 0);
    PutAngle(p, lat);
    PutAngle(p, lon);
    PutU32(p, uint32_t(int64_t(std::floor(dir * 100))));
    PutU32(p, 100);
    return p - out == 170;
}

void JpegWriter::PrepareTables()
{
    int f = (100 - (quality & 0xFF)) & 0xFF;
    static const double s[8] = { 1, 1.387039845, 1.306562965, 1.175875602, 1, 0.785694958, 0.5411961,
        0.275899379 };
    for (int t = 0; t < 2; ++t) {
        const uint8_t* base = t ? kChromaQuant : kLumaQuant;
        for (int i = 0; i < 64; ++i) {
            int q = (base[i] * f + 50) / 100;
            q = std::clamp(q, 1, 255);
            // The DQT holds zig-zag order: find the zig-zag index of natural i.
            for (int z = 0; z < 64; ++z)
                if (kZigzag[z] == i)
                    m_dqt[64 * t + z] = uint8_t(q);
            m_divisors[t][i] = int(q * s[i / 8] * s[i % 8] * 8);
            const uint64_t d = uint64_t(m_divisors[t][i]);
            m_reciprocals[t][i] = d ? uint32_t(((uint64_t(1) << 31) + d - 1) / d) : 0;
            // The same quotient in 16-bit lanes: floor(m / d) = floor(m r / 2^K)
            // for every m < 2^15 with r = 2^K / d rounded up, when 2^K is at
            // least 2^15 d (K = 16 + s for 2^s < d < 2^(s+1), 15 + s when d =
            // 2^s, so r fits 16 bits). The lanes take (2m r) >> 16, then a
            // high multiply by 2^(31 - K) for the rest of the shift; d = 1
            // keeps m through a mask instead.
            uint16_t recip = 0, scale = 0, one = 0;
            if (d == 1) {
                recip = 1 << 15;
                one = 0xFFFF;
            } else if (d > 1) {
                const int low = 31 - __builtin_clz(uint32_t(d));
                const int k = (d == (uint64_t(1) << low)) ? 15 + low : 16 + low;
                recip = uint16_t(((uint64_t(1) << k) + d - 1) / d);
                scale = uint16_t(1u << (31 - k));
            }
            m_quantRecip[t][i] = recip;
            m_quantScale[t][i] = scale;
            m_quantOne[t][i] = one;
        }
    }
}

void JpegWriter::WriteByte(uint8_t b)
{
    if (m_outCount == int(sizeof m_out))
        FlushOutput();
    m_out[m_outCount++] = b;
}

void JpegWriter::FlushOutput()
{
    if (m_outCount > 0 && !m_failed && !sink->WriteExact(m_out, m_outCount))
        m_failed = true;
    m_outCount = 0;
}

void JpegWriter::WriteBytes(const uint8_t* p, int n)
{
    for (int i = 0; i < n; ++i)
        WriteByte(p[i]);
}

void JpegWriter::WriteExifGps()
{
    uint8_t app1[170];
    if (BuildExifGps(latitude, longitude, direction, app1))
        WriteBytes(app1, 170);
}

void JpegWriter::WriteFrameHeader()
{
    const uint8_t sof[19] = { 0xFF, 0xC0, 0, 17, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8),
        uint8_t(width), 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1 };
    WriteBytes(sof, 19);
}

void JpegWriter::WriteHuffmanTables()
{
    const uint8_t head[4] = { 0xFF, 0xC4, 0x01, 0xA2 };
    WriteBytes(head, 4);
    for (int c = 0; c < 2; ++c) {
        WriteByte(uint8_t(c));
        WriteBytes(kDcCounts[c], 16);
        WriteBytes(kDcValues, 12);
        WriteByte(uint8_t(0x10 | c));
        WriteBytes(kAcCounts[c], 16);
        WriteBytes(kAcValues[c], 162);
    }
}

bool JpegWriter::Encode()
{
    if (!sink || !pixels || width == 0 || height == 0 || stride < 4 * int(width))
        return false;
    InitColorTables();
    PrepareTables();
    m_failed = false;
    m_outCount = 0;
    static const uint8_t soi[2] = { 0xFF, 0xD8 };
    WriteBytes(soi, 2);
    WriteExifGps();
    const uint8_t dqtHead[4] = { 0xFF, 0xDB, 0, 132 };
    WriteBytes(dqtHead, 4);
    WriteByte(0);
    WriteBytes(m_dqt, 64);
    WriteByte(1);
    WriteBytes(m_dqt + 64, 64);
    WriteFrameHeader();
    WriteHuffmanTables();
    static const uint8_t sos[14] = { 0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0 };
    WriteBytes(sos, 14);
    m_bitBuffer = 0;
    m_bitFree = 64;
    EncodeImage();
    FlushBits();
    static const uint8_t eoi[2] = { 0xFF, 0xD9 };
    WriteBytes(eoi, 2);
    FlushOutput();
    return !m_failed;
}


#if defined(__SSE2__)
namespace {

// Eight pixels at a time with the scalar loop's integers: the weights over
// 32767 are split (38470 g = 65536 g - 27066 g, 32768 v = v << 15) so that
// 16-bit pairs multiply and add into 32-bit sums. Returns the pixels done.
int ConvertRowLanes(const uint8_t* line, int width, int16_t* ys, int16_t* cbs, int16_t* crs)
{
    const __m128i byteMask = _mm_set1_epi32(0xFF), zero = _mm_setzero_si128();
    const __m128i kYrg = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-27066)) << 16 | 19595));
    const __m128i kYb = _mm_set1_epi32(7471);
    const __m128i kCbrg = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-21708)) << 16 | uint16_t(-11058)));
    const __m128i kCrgb = _mm_set1_epi32(int32_t(uint32_t(uint16_t(-5328)) << 16 | uint16_t(-27438)));
    const __m128i k128 = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 4 * x + 16));
        const __m128i b = _mm_packs_epi32(_mm_and_si128(p0, byteMask), _mm_and_si128(p1, byteMask));
        const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), byteMask),
            _mm_and_si128(_mm_srli_epi32(p1, 8), byteMask));
        const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), byteMask),
            _mm_and_si128(_mm_srli_epi32(p1, 16), byteMask));
        const __m128i rgLo = _mm_unpacklo_epi16(r, g), rgHi = _mm_unpackhi_epi16(r, g);
        const __m128i gbLo = _mm_unpacklo_epi16(g, b), gbHi = _mm_unpackhi_epi16(g, b);
        const __m128i bLo = _mm_unpacklo_epi16(b, zero), bHi = _mm_unpackhi_epi16(b, zero);
        const __m128i rLo = _mm_unpacklo_epi16(r, zero), rHi = _mm_unpackhi_epi16(r, zero);
        // Luma: g + ((19595 r - 27066 g + 7471 b) >> 16) - 128.
        __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, kYrg), _mm_madd_epi16(bLo, kYb)), 16);
        __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, kYrg), _mm_madd_epi16(bHi, kYb)), 16);
        const __m128i luma = _mm_sub_epi16(_mm_add_epi16(_mm_packs_epi32(lo, hi), g), k128);
        lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgLo, kCbrg), _mm_slli_epi32(bLo, 15)), 16);
        hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(rgHi, kCbrg), _mm_slli_epi32(bHi, 15)), 16);
        const __m128i cb = _mm_packs_epi32(lo, hi);
        lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(gbLo, kCrgb), _mm_slli_epi32(rLo, 15)), 16);
        hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(gbHi, kCrgb), _mm_slli_epi32(rHi, 15)), 16);
        const __m128i cr = _mm_packs_epi32(lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ys + x), luma);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cbs + x), cb);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(crs + x), cr);
    }
    return x;
}

} // namespace
#endif

namespace {

// Entropy-coded bits on their way out: the newest at the bottom of a 64-bit
// buffer with `free` bits of room (1 to 64). A full buffer leaves as eight
// bytes at once, a 0xFF among them followed by a stuffed 0x00.
struct BitWriter {
    uint64_t buffer;
    int free;
    uint8_t* out;

    // At most 32 bits, nothing set above length.
    void Put(uint32_t bits, int length)
    {
        if (length < free) {
            buffer = (buffer << length) | bits;
            free -= length;
            return;
        }
        const int over = length - free;
        Emit((buffer << free) | (uint64_t(bits) >> over));
        // The bits just sent stay above the `over` new ones until shifted out.
        buffer = bits;
        free = 64 - over;
    }

    void Emit(uint64_t word)
    {
        // No byte is 0xFF when no byte of the complement is zero.
        const uint64_t inverse = ~word;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0) {
            const uint64_t bytes = __builtin_bswap64(word);
            std::memcpy(out, &bytes, 8);
            out += 8;
            return;
        }
#else
        (void)inverse;
#endif
        for (int shift = 56; shift >= 0; shift -= 8) {
            const uint8_t byte = uint8_t(word >> shift);
            *out++ = byte;
            if (byte == 0xFF)
                *out++ = 0;
        }
    }
};

// How far ahead of a block its rows are fetched, in bytes.
constexpr int kPrefetchAhead = 256;

// Bytes one MCU can put out at most, stuffing included, with room to spare.
constexpr int kMcuRoom = 2048;

// One block's quantised terms (natural order) with the mask of its non-zero
// ones in zig-zag order: the DC difference, then each AC term with the run
// of zeros before it, code and value bits in one put (at most 31 bits).
inline void EncodeTerms(BitWriter& w, const int16_t* q, uint64_t nonzero, int& predictor, const uint32_t* dcCodes,
    const uint32_t* acCodes)
{
    const int diff = int16_t(q[0] - predictor);
    predictor = q[0];
    {
        const uint32_t pattern = BitPattern(diff);
        const int size = int(pattern & 0xFF);
        const uint32_t code = dcCodes[size];
        w.Put(((code >> 16) << size) | (pattern >> 16), int(code & 0xFF) + size);
    }
    nonzero &= ~uint64_t(1);
    int last = 0;
    while (nonzero) {
        const int k = __builtin_ctzll(nonzero);
        nonzero &= nonzero - 1;
        int run = k - last - 1;
        last = k;
        while (run >= 16) {
            const uint32_t zrl = acCodes[0xF0];
            w.Put(zrl >> 16, int(zrl & 0xFF));
            run -= 16;
        }
        // Quantised terms lie within +-32767: their value bits are those of
        // value - 1 for a negative one, in as many bits as the magnitude has.
        const int v = q[kZigzag[k]];
        const uint32_t magnitude = uint32_t(v < 0 ? -v : v);
        const int size = 32 - __builtin_clz(magnitude);
        const uint32_t bits = uint32_t(v + (v >> 31)) & ((1u << size) - 1);
        const uint32_t code = acCodes[(run << 4) | size];
        w.Put(((code >> 16) << size) | bits, int(code & 0xFF) + size);
    }
    if (last != 63) {
        const uint32_t eob = acCodes[0x00];
        w.Put(eob >> 16, int(eob & 0xFF));
    }
}



// One pass of the AAN transform over eight values spaced by Step, for the
// eight lines spaced by Next.
template <int Step, int Next>
inline void AanPass(int* d)
{
    for (int line = 0; line < 8; ++line) {
        int* p = d + line * Next;
        int t0 = p[0] + p[7 * Step], t7 = p[0] - p[7 * Step];
        int t1 = p[Step] + p[6 * Step], t6 = p[Step] - p[6 * Step];
        int t2 = p[2 * Step] + p[5 * Step], t5 = p[2 * Step] - p[5 * Step];
        int t3 = p[3 * Step] + p[4 * Step], t4 = p[3 * Step] - p[4 * Step];
        int t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
        p[0] = t10 + t11;
        p[4 * Step] = t10 - t11;
        int z1 = Mul8(t12 + t13, 181);
        p[2 * Step] = t13 + z1;
        p[6 * Step] = t13 - z1;
        int u10 = t4 + t5, u11 = t5 + t6, u12 = t6 + t7;
        int z5 = Mul8(u10 - u12, 98);
        int z2 = Mul8(u10, 139) + z5;
        int z4 = Mul8(u12, 334) + z5;
        int z3 = Mul8(u11, 181);
        int z11 = t7 + z3, z13 = t7 - z3;
        p[5 * Step] = z13 + z2;
        p[3 * Step] = z13 - z2;
        p[Step] = z11 + z4;
        p[7 * Step] = z11 - z4;
    }
}

#if JPEG_WRITER_SSSE3
// The same transform with the eight lines in the lanes of 16-bit vectors:
// every value stays within 16 bits for 8-bit samples, and the rounding
// multiply (a b + 2^14) >> 15 with b = 128 k is Mul8 exactly (334 is split
// as 256 + 78 to keep b within 16 bits).
__attribute__((target("ssse3"))) inline __m128i MulLanes(__m128i x, int k)
{
    return _mm_mulhrs_epi16(x, _mm_set1_epi16(int16_t(k << 7)));
}

__attribute__((target("ssse3"))) inline void AanPassLanes(__m128i* v)
{
    const __m128i t0 = _mm_add_epi16(v[0], v[7]), t7 = _mm_sub_epi16(v[0], v[7]);
    const __m128i t1 = _mm_add_epi16(v[1], v[6]), t6 = _mm_sub_epi16(v[1], v[6]);
    const __m128i t2 = _mm_add_epi16(v[2], v[5]), t5 = _mm_sub_epi16(v[2], v[5]);
    const __m128i t3 = _mm_add_epi16(v[3], v[4]), t4 = _mm_sub_epi16(v[3], v[4]);
    const __m128i t10 = _mm_add_epi16(t0, t3), t13 = _mm_sub_epi16(t0, t3);
    const __m128i t11 = _mm_add_epi16(t1, t2), t12 = _mm_sub_epi16(t1, t2);
    v[0] = _mm_add_epi16(t10, t11);
    v[4] = _mm_sub_epi16(t10, t11);
    const __m128i z1 = MulLanes(_mm_add_epi16(t12, t13), 181);
    v[2] = _mm_add_epi16(t13, z1);
    v[6] = _mm_sub_epi16(t13, z1);
    const __m128i u10 = _mm_add_epi16(t4, t5), u11 = _mm_add_epi16(t5, t6), u12 = _mm_add_epi16(t6, t7);
    const __m128i z5 = MulLanes(_mm_sub_epi16(u10, u12), 98);
    const __m128i z2 = _mm_add_epi16(MulLanes(u10, 139), z5);
    const __m128i z4 = _mm_add_epi16(_mm_add_epi16(u12, MulLanes(u12, 78)), z5);
    const __m128i z3 = MulLanes(u11, 181);
    const __m128i z11 = _mm_add_epi16(t7, z3), z13 = _mm_sub_epi16(t7, z3);
    v[5] = _mm_add_epi16(z13, z2);
    v[3] = _mm_sub_epi16(z13, z2);
    v[1] = _mm_add_epi16(z11, z4);
    v[7] = _mm_sub_epi16(z11, z4);
}

// Zig-zag order of 64 bytes in four vectors: vector `part` of the result
// takes from source vector s the bytes its shuffle mask names.
struct ZigzagMasks {
    alignas(16) int8_t mask[4][4][16] = {};
    constexpr ZigzagMasks()
    {
        for (int part = 0; part < 4; ++part)
            for (int source = 0; source < 4; ++source)
                for (int t = 0; t < 16; ++t) {
                    const int natural = kZigzag[16 * part + t];
                    mask[part][source][t] = int8_t(natural / 16 == source ? natural % 16 : -128);
                }
    }
};
constexpr ZigzagMasks kZigzagMasks;

// The non-zero terms among eight rows of quantised terms as a mask in
// zig-zag order: one byte a term, shuffled into place.
__attribute__((target("ssse3"))) inline uint64_t NonzeroZigzag(const __m128i* rows)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i zeros[4];
    for (int i = 0; i < 4; ++i)
        zeros[i] = _mm_cmpeq_epi8(_mm_packs_epi16(rows[2 * i], rows[2 * i + 1]), zero);
    const __m128i* masks = reinterpret_cast<const __m128i*>(kZigzagMasks.mask);
    uint64_t found = 0;
    for (int part = 0; part < 4; ++part) {
        __m128i x = _mm_shuffle_epi8(zeros[0], _mm_load_si128(masks + 4 * part));
        for (int s = 1; s < 4; ++s)
            x = _mm_or_si128(x, _mm_shuffle_epi8(zeros[s], _mm_load_si128(masks + 4 * part + s)));
        found |= uint64_t(uint32_t(_mm_movemask_epi8(x))) << (16 * part);
    }
    return ~found;
}

// Rows are read as vectors and transposed so each pass combines lanes of
// eight lines at once; the quantised terms come out in natural order, and
// the mask of the non-zero ones in zig-zag order is returned. Quantising
// truncates magnitudes (below 2^15) through the 16-bit reciprocals, exactly
// as the integer path divides.
__attribute__((target("ssse3"))) uint64_t ForwardDctLanes(const int16_t* block, int blockStride,
    const uint16_t* recips, const uint16_t* scales, const uint16_t* ones, int16_t* q)
{
    __m128i v[8];
    for (int r = 0; r < 8; ++r)
        v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * blockStride));
    TransposeWords8x8(v);
    AanPassLanes(v);
    TransposeWords8x8(v);
    AanPassLanes(v);
    for (int r = 0; r < 8; ++r) {
        const __m128i magnitude = _mm_abs_epi16(v[r]);
        const __m128i recip = _mm_load_si128(reinterpret_cast<const __m128i*>(recips + 8 * r));
        const __m128i scale = _mm_load_si128(reinterpret_cast<const __m128i*>(scales + 8 * r));
        const __m128i one = _mm_load_si128(reinterpret_cast<const __m128i*>(ones + 8 * r));
        const __m128i t = _mm_mulhi_epu16(_mm_slli_epi16(magnitude, 1), recip);
        const __m128i quotient = _mm_add_epi16(_mm_mulhi_epu16(t, scale), _mm_and_si128(t, one));
        v[r] = _mm_sign_epi16(quotient, v[r]);
        _mm_store_si128(reinterpret_cast<__m128i*>(q + 8 * r), v[r]);
    }
    return NonzeroZigzag(v);
}

const bool g_haveSsse3 = __builtin_cpu_supports("ssse3");
#endif

// AAN forward transform with 8-bit constants, rows then columns; the
// scale factors of the factorisation are folded into the divisors. Both
// passes run down the columns of their matrix, eight lines side by side:
// the block is read transposed, and transposed once more between passes.
// The quantised terms come out in natural order.
void ForwardDct(const int16_t* block, int blockStride, const uint32_t* reciprocals, int16_t* q)
{
    alignas(16) int d[64];
    {
        alignas(16) int t[64];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                t[8 * c + r] = block[r * blockStride + c];
        AanPass<8, 1>(t);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                d[8 * r + c] = t[8 * c + r];
        AanPass<8, 1>(d);
    }
    // Truncating division through the divisor's reciprocal r = 2^31 / d
    // rounded up: exact, since every magnitude (below 2^15 from 8-bit
    // samples) times its divisor stays far below 2^31. The product m r is
    // taken in 32-bit halves, (m rh + (m rl >> 16)) >> 15, so the loop
    // vectorises.
    for (int i = 0; i < 64; ++i) {
        const int v = d[i];
        const uint32_t magnitude = uint32_t(v < 0 ? -v : v);
        const uint32_t high = magnitude * (reciprocals[i] >> 16);
        const uint32_t low = (magnitude * (reciprocals[i] & 0xFFFF)) >> 16;
        const int quotient = int((high + low) >> 15);
        q[i] = int16_t(v < 0 ? -quotient : quotient);
    }
}

} // namespace

void JpegWriter::EncodeImage()
{
    int predictors[3] = { 0, 0, 0 };
    BitWriter w { m_bitBuffer, m_bitFree, m_out + m_outCount };
    // Room for one MCU's bytes before each.
    auto makeRoom = [&] {
        if (w.out > m_out + sizeof m_out - kMcuRoom) {
            m_outCount = int(w.out - m_out);
            FlushOutput();
            w.out = m_out;
        }
    };
    const uint8_t* lines[8];
    auto stripLines = [&](int y0) {
        for (int r = 0; r < 8; ++r) {
            const int row = std::min(y0 + r, height - 1);
            const int memoryRow = topDown ? row : height - 1 - row;
            lines[r] = pixels + size_t(memoryRow) * size_t(stride);
        }
    };
    alignas(16) int16_t q[64];
#if JPEG_WRITER_SSSE3
    if (g_haveSsse3) {
        // Each block of pixels is converted into three blocks of samples
        // that stay in the first-level cache up to the transform; the last
        // column repeats past the right edge.
        alignas(16) int16_t samples[3][64];
        alignas(16) uint8_t edge[8][32];
        for (int y0 = 0; y0 < height && !m_failed; y0 += 8) {
            stripLines(y0);
            for (int x0 = 0; x0 < width; x0 += 8) {
                makeRoom();
                for (int r = 0; r < 8; ++r) {
                    const uint8_t* source = lines[r] + 4 * size_t(x0);
                    // Eight rows far apart are more streams than the
                    // hardware prefetcher follows: ask for the next lines.
                    __builtin_prefetch(source + kPrefetchAhead);
                    if (x0 + 8 > width) {
                        for (int c = 0; c < 8; ++c)
                            std::memcpy(edge[r] + 4 * c, lines[r] + 4 * std::min(x0 + c, width - 1), 4);
                        source = edge[r];
                    }
                    ConvertRowLanes(source, 8, samples[0] + 8 * r, samples[1] + 8 * r, samples[2] + 8 * r);
                }
                for (int c = 0; c < 3; ++c) {
                    const int t = c ? 1 : 0;
                    const uint64_t nonzero
                        = ForwardDctLanes(samples[c], 8, m_quantRecip[t], m_quantScale[t], m_quantOne[t], q);
                    EncodeTerms(w, q, nonzero, predictors[c], g_tables.dcCodes[t], g_tables.acCodes[t]);
                }
            }
        }
        m_bitBuffer = w.buffer;
        m_bitFree = w.free;
        m_outCount = int(w.out - m_out);
        return;
    }
#endif
    // One strip of eight rows at a time, converted row by row into three
    // planes as wide as the blocks need; the last column repeats past the
    // right edge.
    const int planeWidth = (width + 7) / 8 * 8;
    m_strip.assign(size_t(3) * 8 * size_t(planeWidth), 0);
    int16_t* planes[3] = { m_strip.data(), m_strip.data() + 8 * planeWidth, m_strip.data() + 16 * planeWidth };
    for (int y0 = 0; y0 < height && !m_failed; y0 += 8) {
        stripLines(y0);
        for (int r = 0; r < 8; ++r) {
            const uint8_t* line = lines[r];
            int16_t* ys = planes[0] + r * planeWidth;
            int16_t* cbs = planes[1] + r * planeWidth;
            int16_t* crs = planes[2] + r * planeWidth;
            // Luma and chroma weights in 16-bit fixed point.
            int x = 0;
#if defined(__SSE2__)
            x = ConvertRowLanes(line, width, ys, cbs, crs);
#endif
            for (; x < width; ++x) {
                const uint8_t* px = line + 4 * x;
                const int b = px[0], g = px[1], rd = px[2];
                ys[x] = int16_t(((19595 * rd + 38470 * g + 7471 * b) >> 16) - 128);
                cbs[x] = int16_t((-11058 * rd - 21708 * g + 32768 * b) >> 16);
                crs[x] = int16_t((32768 * rd - 27438 * g - 5328 * b) >> 16);
            }
            for (int x = width; x < planeWidth; ++x) {
                ys[x] = ys[width - 1];
                cbs[x] = cbs[width - 1];
                crs[x] = crs[width - 1];
            }
        }
        for (int x0 = 0; x0 < width; x0 += 8) {
            makeRoom();
            for (int c = 0; c < 3; ++c) {
                const int t = c ? 1 : 0;
                ForwardDct(planes[c] + x0, planeWidth, m_reciprocals[t], q);
                uint64_t nonzero = 0;
                for (int i = 0; i < 64; ++i)
                    nonzero |= uint64_t(q[kZigzag[i]] != 0) << i;
                EncodeTerms(w, q, nonzero, predictors[c], g_tables.dcCodes[t], g_tables.acCodes[t]);
            }
        }
    }
    m_bitBuffer = w.buffer;
    m_bitFree = w.free;
    m_outCount = int(w.out - m_out);
}

// One-bits up to the byte boundary (a whole byte when already on it), then
// the bits left as whole bytes.
void JpegWriter::FlushBits()
{
    if (m_outCount > int(sizeof m_out) - 16)
        FlushOutput();
    BitWriter w { m_bitBuffer, m_bitFree, m_out + m_outCount };
    const int pad = 8 - (64 - w.free) % 8;
    w.Put((1u << pad) - 1, pad);
    m_outCount = int(w.out - m_out);
    for (int held = 64 - w.free; held > 0; held -= 8) {
        const uint8_t byte = uint8_t(w.buffer >> (held - 8));
        WriteByte(byte);
        if (byte == 0xFF)
            WriteByte(0);
    }
    m_bitBuffer = 0;
    m_bitFree = 64;
}


bool JpegWriter::EncodeBottomUp(File* sink, const uint8_t* pixels, int width, int height, int stride, int quality)
{
    if (!sink || !pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return false;
    InitColorTables();
    JpegWriter writer;
    writer.sink = sink;
    writer.width = uint16_t(width);
    writer.height = uint16_t(height);
    writer.pixels = pixels;
    writer.stride = stride;
    writer.topDown = false;
    writer.quality = quality;
    return writer.Encode();
}

bool JpegWriter::EncodePhoto(JpegWriter* writer, RgbSampleSource* photo, File* sink)
{
    if (!writer || !photo || !sink)
        return false;
    const int w = photo->GetWidth(), h = photo->GetHeight();
    if (w <= 0 || h <= 0)
        return false;
    InitColorTables();
    writer->sink = sink;
    writer->quality = 80;
    writer->topDown = true;
    int outW, outH;
    if (h < w) {
        outW = 1024;
        outH = int(int64_t(h) * 1024 / w);
    } else {
        outH = 1024;
        outW = int(int64_t(w) * 1024 / h);
    }
    if (outW <= 0 || outH <= 0)
        return false;
    // Every byte is written below: no need to clear 4 MB first.
    std::unique_ptr<uint8_t[]> buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(outW) * size_t(outH) * 4);
    if (!photo->ResampleRgbx(outW, outH, buffer.get(), size_t(outW) * 4))
        for (int i = 0; i < outH; ++i)
            for (int j = 0; j < outW; ++j) {
                uint8_t* px = buffer.get() + (size_t(i) * size_t(outW) + size_t(j)) * 4;
                double x = (j + 0.5) * w / outW, y = (i + 0.5) * h / outH;
                photo->SampleBilinearRgb(x, y, px);
                px[3] = 255;
            }
    writer->width = uint16_t(outW);
    writer->height = uint16_t(outH);
    writer->stride = outW * 4;
    writer->pixels = buffer.get();
    bool ok = writer->Encode();
    writer->pixels = nullptr;
    return ok;
}
