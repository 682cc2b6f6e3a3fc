#include "raster/JpegDecoder.h"

#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WholeFileSave.h"
#include "platform/FileSystem.h"
#include "raster/JpegTranspose.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define JPEG_SSSE3 1
#endif

namespace {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kZigzag[64] = { 0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59,
    52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63 };

constexpr int kIndexEntryBytes = 10;
constexpr size_t kMaxIndexPath = 4095;

inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Dequantised coefficients of hostile files are held to a range no real
// image reaches, so the transforms cannot overflow.
inline int Dequantise(int coefficient, int quant)
{
    int64_t v = int64_t(coefficient) * quant;
    return int(std::clamp<int64_t>(v, -(1 << 20), 1 << 20));
}

inline int Extend(int value, int bits)
{
    return value < (1 << (bits - 1)) ? value - (1 << bits) + 1 : value;
}

// One pass of the LLM transform over eight values spaced by step.
template <int Shift>
inline void IdctPass(int* p, int step)
{
    const int64_t in0 = p[0], in1 = p[step], in2 = p[2 * step], in3 = p[3 * step];
    const int64_t in4 = p[4 * step], in5 = p[5 * step], in6 = p[6 * step], in7 = p[7 * step];
    int64_t z1 = (in2 + in6) * 4433;
    int64_t t2 = z1 - in6 * 15137;
    int64_t t3 = z1 + in2 * 6270;
    int64_t t0 = (in0 + in4) * 8192;
    int64_t t1 = (in0 - in4) * 8192;
    int64_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

    int64_t a = in7, b = in5, c = in3, d = in1;
    z1 = a + d;
    int64_t z2 = b + c, z3 = a + c, z4 = b + d;
    int64_t z5 = (z3 + z4) * 9633;
    a *= 2446;
    b *= 16819;
    c *= 25172;
    d *= 12299;
    z1 *= -7373;
    z2 *= -20995;
    z3 = z3 * -16069 + z5;
    z4 = z4 * -3196 + z5;
    a += z1 + z3;
    b += z2 + z4;
    c += z2 + z3;
    d += z1 + z4;

    constexpr int64_t round = int64_t(1) << (Shift - 1);
    p[0] = int((t10 + d + round) >> Shift);
    p[step] = int((t11 + c + round) >> Shift);
    p[2 * step] = int((t12 + b + round) >> Shift);
    p[3 * step] = int((t13 + a + round) >> Shift);
    p[4 * step] = int((t13 - a + round) >> Shift);
    p[5 * step] = int((t12 - b + round) >> Shift);
    p[6 * step] = int((t11 - c + round) >> Shift);
    p[7 * step] = int((t10 - d + round) >> Shift);
}

inline int64_t OddTerm(int64_t c1, int64_t c3, int64_t c5, int64_t c7)
{
    return -5906 * c7 + 6967 * c5 - 10426 * c3 + 29692 * c1;
}

// The same pass down all eight columns of in (row stride 8) at once, in
// 32-bit arithmetic so the compiler can run the columns side by side. With
// inputs within [-kBound, kBound) no sum can leave 32 bits: every output and
// partial sum stays under 178219 times the largest input.
constexpr int kBound = 8192;

template <int Shift>
inline void IdctColumns(const int32_t* __restrict in, int32_t* __restrict out)
{
    for (int col = 0; col < 8; ++col) {
        const int32_t in0 = in[col], in1 = in[8 + col], in2 = in[16 + col], in3 = in[24 + col];
        const int32_t in4 = in[32 + col], in5 = in[40 + col], in6 = in[48 + col], in7 = in[56 + col];
        int32_t z1 = (in2 + in6) * 4433;
        const int32_t t2 = z1 - in6 * 15137;
        const int32_t t3 = z1 + in2 * 6270;
        const int32_t t0 = (in0 + in4) * 8192;
        const int32_t t1 = (in0 - in4) * 8192;
        const int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;

        int32_t a = in7, b = in5, c = in3, d = in1;
        z1 = a + d;
        int32_t z2 = b + c, z3 = a + c, z4 = b + d;
        const int32_t z5 = (z3 + z4) * 9633;
        a *= 2446;
        b *= 16819;
        c *= 25172;
        d *= 12299;
        z1 *= -7373;
        z2 *= -20995;
        z3 = z3 * -16069 + z5;
        z4 = z4 * -3196 + z5;
        a += z1 + z3;
        b += z2 + z4;
        c += z2 + z3;
        d += z1 + z4;

        constexpr int32_t round = int32_t(1) << (Shift - 1);
        out[col] = (t10 + d + round) >> Shift;
        out[8 + col] = (t11 + c + round) >> Shift;
        out[16 + col] = (t12 + b + round) >> Shift;
        out[24 + col] = (t13 + a + round) >> Shift;
        out[32 + col] = (t13 - a + round) >> Shift;
        out[40 + col] = (t12 - b + round) >> Shift;
        out[48 + col] = (t11 - c + round) >> Shift;
        out[56 + col] = (t10 - d + round) >> Shift;
    }
}

inline bool AllWithin(const int32_t* v)
{
    uint32_t bits = 0;
    for (int i = 0; i < 64; ++i)
        bits |= uint32_t(v[i] + kBound);
    return (bits & ~uint32_t(2 * kBound - 1)) == 0;
}

// Sixteen vector stores rather than the string instruction a 256-byte
// memset becomes.
inline void ZeroBlock(int32_t* block)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(block + i), zero);
#else
    std::memset(block, 0, 64 * sizeof(int32_t));
#endif
}

inline uint8_t Sample(int v) { return uint8_t(Clamp255(v + 128)); }

#if JPEG_SSSE3
__attribute__((target("avx2"))) inline bool LanesWithin(const __m256i* v)
{
    const __m256i bias = _mm256_set1_epi32(kBound);
    __m256i bits = _mm256_setzero_si256();
    for (int i = 0; i < 8; ++i)
        bits = _mm256_or_si256(bits, _mm256_add_epi32(v[i], bias));
    return _mm256_testz_si256(bits, _mm256_set1_epi32(~(2 * kBound - 1)));
}

// Two rows of eight 16-bit values side by side, value k of each in 32-bit
// lane k: one multiply-add gives a x ka + b x kb in every lane.
__attribute__((target("avx2"))) inline __m256i PairRows(__m128i a, __m128i b)
{
    return _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
}

__attribute__((target("avx2"))) inline __m256i Factors(int ka, int kb)
{
    return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(int16_t(kb))) << 16 | uint16_t(int16_t(ka))));
}

// The pass of IdctColumns, a column in each lane, on eight rows of 16-bit
// values below 8192 in magnitude (their sums stay within 16 bits, every sum
// of products within 32): products that are added come from one
// multiply-add of two rows, so the results are the same integers.
template <int Shift>
__attribute__((target("avx2"))) inline void IdctPassWords(const __m128i* r, __m256i* v)
{
    const __m256i p26 = PairRows(r[2], r[6]);
    const __m256i t3 = _mm256_madd_epi16(p26, Factors(4433 + 6270, 4433));
    const __m256i t2 = _mm256_madd_epi16(p26, Factors(4433, 4433 - 15137));
    const __m256i p04 = PairRows(r[0], r[4]);
    const __m256i t0 = _mm256_madd_epi16(p04, Factors(8192, 8192));
    const __m256i t1 = _mm256_madd_epi16(p04, Factors(8192, -8192));
    const __m256i t10 = _mm256_add_epi32(t0, t3), t13 = _mm256_sub_epi32(t0, t3);
    const __m256i t11 = _mm256_add_epi32(t1, t2), t12 = _mm256_sub_epi32(t1, t2);

    // a = in7, b = in5, c = in3, d = in1; z3 = a + c, z4 = b + d.
    const __m256i p34 = PairRows(_mm_add_epi16(r[7], r[3]), _mm_add_epi16(r[5], r[1]));
    const __m256i o3 = _mm256_madd_epi16(p34, Factors(9633 - 16069, 9633));
    const __m256i o4 = _mm256_madd_epi16(p34, Factors(9633, 9633 - 3196));
    const __m256i p71 = PairRows(r[7], r[1]);
    const __m256i p53 = PairRows(r[5], r[3]);
    const __m256i a = _mm256_add_epi32(_mm256_madd_epi16(p71, Factors(2446 - 7373, -7373)), o3);
    const __m256i d = _mm256_add_epi32(_mm256_madd_epi16(p71, Factors(-7373, 12299 - 7373)), o4);
    const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(p53, Factors(16819 - 20995, -20995)), o4);
    const __m256i c = _mm256_add_epi32(_mm256_madd_epi16(p53, Factors(-20995, 25172 - 20995)), o3);

    const __m256i round = _mm256_set1_epi32(1 << (Shift - 1));
    v[0] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t10, d), round), Shift);
    v[7] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t10, d), round), Shift);
    v[1] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t11, c), round), Shift);
    v[6] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t11, c), round), Shift);
    v[2] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t12, b), round), Shift);
    v[5] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t12, b), round), Shift);
    v[3] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t13, a), round), Shift);
    v[4] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t13, a), round), Shift);
}

// Eight vectors of eight 32-bit values as 16-bit rows, transposed: row k
// holds value k of every vector.
__attribute__((target("avx2"))) inline void TransposeToWords(const __m256i* v, __m128i* r)
{
    for (int i = 0; i < 8; ++i)
        r[i] = _mm_packs_epi32(_mm256_castsi256_si128(v[i]), _mm256_extracti128_si256(v[i], 1));
    TransposeWords8x8(r);
}

// False, writing nothing, when the values need the wider arithmetic. The
// terms are read in 16-byte pieces, as they were stored, so that the loads
// can take them straight from the store buffer.
__attribute__((target("avx2"))) bool IdctToSamplesLanes(const int32_t* block, uint8_t* out, int stride)
{
    const __m128i bias = _mm_set1_epi32(kBound);
    __m128i bits = _mm_setzero_si128();
    __m128i words[8];
    for (int r = 0; r < 8; ++r) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * r + 4));
        bits = _mm_or_si128(bits, _mm_or_si128(_mm_add_epi32(lo, bias), _mm_add_epi32(hi, bias)));
        words[r] = _mm_packs_epi32(lo, hi);
    }
    if (!_mm_testz_si128(bits, _mm_set1_epi32(~(2 * kBound - 1))))
        return false;
    __m256i v[8];
    // Columns first (a column in each lane), then rows.
    IdctPassWords<11>(words, v);
    if (!LanesWithin(v))
        return false;
    TransposeToWords(v, words);
    IdctPassWords<18>(words, v);
    // v[c] holds column c of every row; the level shift before the 16-bit
    // rows, whose saturation stays outside 0..255 as the clamp does.
    const __m256i level = _mm256_set1_epi32(128);
    for (int c = 0; c < 8; ++c)
        v[c] = _mm256_add_epi32(v[c], level);
    TransposeToWords(v, words);
    for (int r = 0; r < 8; r += 2) {
        const __m128i bytes = _mm_packus_epi16(words[r], words[r + 1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r) * stride), bytes);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size_t(r + 1) * stride), _mm_unpackhi_epi64(bytes, bytes));
    }
    return true;
}


// Two blocks at once: block a in the low 128-bit half of every vector, b in
// the high one, row k of each in r[k] as eight 16-bit values. The passes are
// those of IdctPassWords, columns 0-3 from the low unpacks and 4-7 from the
// high ones; the transposes and pairings serve both blocks.
template <bool High>
__attribute__((target("avx2"))) inline __m256i PairWords(__m256i a, __m256i b)
{
    return High ? _mm256_unpackhi_epi16(a, b) : _mm256_unpacklo_epi16(a, b);
}

template <int Shift, bool High>
__attribute__((target("avx2"))) inline void IdctHalfTwo(
    const __m256i* r, __m256i s73, __m256i s51, __m256i round, __m256i* v)
{
    const __m256i p26 = PairWords<High>(r[2], r[6]);
    const __m256i t3 = _mm256_madd_epi16(p26, Factors(4433 + 6270, 4433));
    const __m256i t2 = _mm256_madd_epi16(p26, Factors(4433, 4433 - 15137));
    const __m256i p04 = PairWords<High>(r[0], r[4]);
    const __m256i t0 = _mm256_madd_epi16(p04, Factors(8192, 8192));
    const __m256i t1 = _mm256_madd_epi16(p04, Factors(8192, -8192));
    const __m256i t10 = _mm256_add_epi32(t0, t3), t13 = _mm256_sub_epi32(t0, t3);
    const __m256i t11 = _mm256_add_epi32(t1, t2), t12 = _mm256_sub_epi32(t1, t2);

    const __m256i p34 = PairWords<High>(s73, s51);
    const __m256i o3 = _mm256_madd_epi16(p34, Factors(9633 - 16069, 9633));
    const __m256i o4 = _mm256_madd_epi16(p34, Factors(9633, 9633 - 3196));
    const __m256i p71 = PairWords<High>(r[7], r[1]);
    const __m256i p53 = PairWords<High>(r[5], r[3]);
    const __m256i a = _mm256_add_epi32(_mm256_madd_epi16(p71, Factors(2446 - 7373, -7373)), o3);
    const __m256i d = _mm256_add_epi32(_mm256_madd_epi16(p71, Factors(-7373, 12299 - 7373)), o4);
    const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(p53, Factors(16819 - 20995, -20995)), o4);
    const __m256i c = _mm256_add_epi32(_mm256_madd_epi16(p53, Factors(-20995, 25172 - 20995)), o3);

    v[0] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t10, d), round), Shift);
    v[7] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t10, d), round), Shift);
    v[1] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t11, c), round), Shift);
    v[6] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t11, c), round), Shift);
    v[2] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t12, b), round), Shift);
    v[5] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t12, b), round), Shift);
    v[3] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(t13, a), round), Shift);
    v[4] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_sub_epi32(t13, a), round), Shift);
}

// One pass over both blocks, its results as 16-bit rows (saturated).
template <int Shift>
__attribute__((target("avx2"))) inline void IdctPassTwo(const __m256i* r, __m256i round, __m256i* words)
{
    const __m256i s73 = _mm256_add_epi16(r[7], r[3]), s51 = _mm256_add_epi16(r[5], r[1]);
    __m256i lo[8], hi[8];
    IdctHalfTwo<Shift, false>(r, s73, s51, round, lo);
    IdctHalfTwo<Shift, true>(r, s73, s51, round, hi);
    for (int k = 0; k < 8; ++k)
        words[k] = _mm256_packs_epi32(lo[k], hi[k]);
}

// Each 128-bit half transposed as an 8 x 8 matrix of 16-bit values.
__attribute__((target("avx2"))) inline void TransposeTwo(__m256i* v)
{
    const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
    const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
    const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
    const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
    const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
    const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
    const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
    const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
    v[0] = _mm256_unpacklo_epi64(b0, b4);
    v[1] = _mm256_unpackhi_epi64(b0, b4);
    v[2] = _mm256_unpacklo_epi64(b1, b5);
    v[3] = _mm256_unpackhi_epi64(b1, b5);
    v[4] = _mm256_unpacklo_epi64(b2, b6);
    v[5] = _mm256_unpackhi_epi64(b2, b6);
    v[6] = _mm256_unpacklo_epi64(b3, b7);
    v[7] = _mm256_unpackhi_epi64(b3, b7);
}

// Whether every 16-bit value lies in [-kBound, kBound): values saturated
// by a pack lie outside, as their 32-bit originals do.
__attribute__((target("avx2"))) inline bool WordsWithin(const __m256i* v)
{
    const __m256i bias = _mm256_set1_epi16(kBound);
    __m256i bits = _mm256_setzero_si256();
    for (int i = 0; i < 8; ++i)
        bits = _mm256_or_si256(bits, _mm256_add_epi16(v[i], bias));
    return _mm256_testz_si256(bits, _mm256_set1_epi16(int16_t(~(2 * kBound - 1))));
}

// The full transform of two blocks into samples, the same numbers as
// IdctToSamplesLanes; false, writing nothing, when either needs the wider
// arithmetic.
__attribute__((target("avx2"))) bool IdctTwoToSamples(
    const int32_t* a, uint8_t* outA, int strideA, const int32_t* b, uint8_t* outB, int strideB)
{
    __m256i words[8];
    for (int r = 0; r < 8; ++r) {
        const __m256i rowA = _mm256_load_si256(reinterpret_cast<const __m256i*>(a + 8 * r));
        const __m256i rowB = _mm256_load_si256(reinterpret_cast<const __m256i*>(b + 8 * r));
        words[r] = _mm256_permute4x64_epi64(_mm256_packs_epi32(rowA, rowB), 0xD8);
    }
    if (!WordsWithin(words))
        return false;
    __m256i v[8];
    // Columns first (a column in each lane), then rows; the level shift
    // rides on the second rounding, being a whole multiple of its step.
    IdctPassTwo<11>(words, _mm256_set1_epi32(1 << 10), v);
    if (!WordsWithin(v))
        return false;
    TransposeTwo(v);
    IdctPassTwo<18>(v, _mm256_set1_epi32((1 << 17) + (128 << 18)), words);
    TransposeTwo(words);
    for (int r = 0; r < 8; r += 2) {
        const __m256i bytes = _mm256_packus_epi16(words[r], words[r + 1]);
        const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + size_t(r) * strideA), lo);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outA + size_t(r + 1) * strideA), _mm_unpackhi_epi64(lo, lo));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outB + size_t(r) * strideB), hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outB + size_t(r + 1) * strideB), _mm_unpackhi_epi64(hi, hi));
    }
    return true;
}

const bool g_haveAvx2 = __builtin_cpu_supports("avx2");
#endif

// The full transform of a dequantised block into clamped samples, the same
// numbers as JpegIdct8x8: 32-bit passes for every value range a real picture
// has, the 64-bit transform for the rest.
void IdctToSamples(int32_t* block, uint8_t* out, int stride)
{
#if JPEG_SSSE3
    if (g_haveAvx2 && IdctToSamplesLanes(block, out, stride))
        return;
#endif
    alignas(16) int32_t a[64], b[64];
    if (AllWithin(block)) {
        IdctColumns<11>(block, a);
        if (AllWithin(a)) {
            // Rows become columns for the second pass, and come back
            // transposed: b[8 c + r] is the sample of row r, column c.
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    b[8 * c + r] = a[8 * r + c];
            IdctColumns<18>(b, a);
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    out[r * stride + c] = Sample(a[8 * c + r]);
            return;
        }
        for (int r = 0; r < 8; ++r)
            IdctPass<18>(a + 8 * r, 1);
    } else {
        std::memcpy(a, block, sizeof a);
        JpegIdct8x8(a);
    }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[r * stride + c] = Sample(a[8 * r + c]);
}

// YCbCr to blue, green, red in 16-bit fixed point, rounded as libjpeg's
// tables round; with half, each chroma sample serves two pixels.
void YccToBgrScalar(const uint8_t* __restrict y, const uint8_t* __restrict cb, const uint8_t* __restrict cr,
    uint8_t* __restrict out, int from, int count, bool half)
{
    const int shift = half ? 1 : 0;
    for (int i = from; i < count; ++i) {
        const int luma = y[i], u = cb[i >> shift] - 128, v = cr[i >> shift] - 128;
        out[3 * i] = uint8_t(Clamp255(luma + ((116130 * u + 32768) >> 16)));
        out[3 * i + 1] = uint8_t(Clamp255(luma + ((-22554 * u - 46802 * v + 32768) >> 16)));
        out[3 * i + 2] = uint8_t(Clamp255(luma + ((91881 * v + 32768) >> 16)));
    }
}

#if JPEG_SSSE3
// Byte k of 48 output bytes is channel k % 3 of pixel k / 3: the shuffles
// that place one channel's 16 bytes into each of the three output vectors.
struct InterleaveMasks {
    alignas(16) int8_t mask[3][3][16] = {};
    constexpr InterleaveMasks()
    {
        for (int part = 0; part < 3; ++part)
            for (int channel = 0; channel < 3; ++channel)
                for (int t = 0; t < 16; ++t) {
                    const int k = 16 * part + t;
                    mask[part][channel][t] = int8_t(k % 3 == channel ? k / 3 : -128);
                }
    }
};
constexpr InterleaveMasks kInterleave;

// Sixteen pixels at a time with the scalar formula's integers: the factors
// over 1 are split into whole multiples of the term plus a 16-bit fraction
// (1.772 = 2 - 0.228, 1.402 = 1 + 0.402, -0.71414 = -1 + 0.28586), and the
// rounded fractions come from a high multiply of the doubled term.
__attribute__((target("ssse3"))) void YccToBgrSsse3(const uint8_t* __restrict y, const uint8_t* __restrict cb,
    const uint8_t* __restrict cr, uint8_t* __restrict out, int count, bool half)
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), k128 = _mm_set1_epi16(128);
    const __m128i kBlue = _mm_set1_epi16(-14942), kRed = _mm_set1_epi16(26345);
    const __m128i kGreen = _mm_set1_epi32(int32_t(uint32_t(18734) << 16 | uint16_t(-22554)));
    const __m128i round = _mm_set1_epi32(32768);
    auto terms = [&](__m128i luma, __m128i u, __m128i v, __m128i& b, __m128i& g, __m128i& r) {
        u = _mm_sub_epi16(u, k128);
        v = _mm_sub_epi16(v, k128);
        const __m128i u2 = _mm_add_epi16(u, u), v2 = _mm_add_epi16(v, v);
        b = _mm_add_epi16(luma, _mm_add_epi16(u2, _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(u2, kBlue), one), 1)));
        r = _mm_add_epi16(luma, _mm_add_epi16(v, _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(v2, kRed), one), 1)));
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(u, v), kGreen);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(u, v), kGreen);
        lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 16);
        hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 16);
        g = _mm_add_epi16(luma, _mm_sub_epi16(_mm_packs_epi32(lo, hi), v));
    };
    const __m128i* masks = reinterpret_cast<const __m128i*>(kInterleave.mask);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
        __m128i u, v;
        if (half) {
            u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + i / 2));
            v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + i / 2));
            u = _mm_unpacklo_epi8(u, u);
            v = _mm_unpacklo_epi8(v, v);
        } else {
            u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
            v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
        }
        __m128i bLo, gLo, rLo, bHi, gHi, rHi;
        terms(_mm_unpacklo_epi8(luma, zero), _mm_unpacklo_epi8(u, zero), _mm_unpacklo_epi8(v, zero), bLo, gLo, rLo);
        terms(_mm_unpackhi_epi8(luma, zero), _mm_unpackhi_epi8(u, zero), _mm_unpackhi_epi8(v, zero), bHi, gHi, rHi);
        const __m128i channels[3] = { _mm_packus_epi16(bLo, bHi), _mm_packus_epi16(gLo, gHi),
            _mm_packus_epi16(rLo, rHi) };
        for (int part = 0; part < 3; ++part) {
            __m128i bytes = _mm_shuffle_epi8(channels[0], _mm_load_si128(masks + 3 * part));
            bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(channels[1], _mm_load_si128(masks + 3 * part + 1)));
            bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(channels[2], _mm_load_si128(masks + 3 * part + 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i + 16 * part), bytes);
        }
    }
    YccToBgrScalar(y, cb, cr, out, i, count, half);
}

// Blue, green and red bytes of 32 pixels, 16 in each 128-bit half, stored
// interleaved: each half's three vectors first, the low half before the high.
__attribute__((target("avx2"))) inline void StoreInterleaved(const __m256i* bytes, const __m256i* masks, uint8_t* out)
{
    __m256i parts[3];
    for (int part = 0; part < 3; ++part) {
        __m256i x = _mm256_shuffle_epi8(bytes[0], masks[3 * part]);
        x = _mm256_or_si256(x, _mm256_shuffle_epi8(bytes[1], masks[3 * part + 1]));
        parts[part] = _mm256_or_si256(x, _mm256_shuffle_epi8(bytes[2], masks[3 * part + 2]));
    }
    for (int part = 0; part < 3; ++part) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part), _mm256_castsi256_si128(parts[part]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * part), _mm256_extracti128_si256(parts[part], 1));
    }
}

// The same with 32 pixels in two 128-bit halves of 16 each.
__attribute__((target("avx2"))) void YccToBgrAvx2(const uint8_t* __restrict y, const uint8_t* __restrict cb,
    const uint8_t* __restrict cr, uint8_t* __restrict out, int count, bool half)
{
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi16(1), k128 = _mm256_set1_epi16(128);
    const __m256i kBlue = _mm256_set1_epi16(-14942), kRed = _mm256_set1_epi16(26345);
    const __m256i kGreen = _mm256_set1_epi32(int32_t(uint32_t(18734) << 16 | uint16_t(-22554)));
    const __m256i round = _mm256_set1_epi32(32768);
    __m256i masks[9];
    for (int m = 0; m < 9; ++m)
        masks[m] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kInterleave.mask) + m));
    int i = 0;
    // Half-width chroma: the chroma terms of a pixel depend on its chroma
    // sample alone, so they are worked out once per sample and each used
    // for two pixels. In-lane unpacks put terms and luma in the same order
    // (pixels 0-7 and 16-23, then 8-15 and 24-31).
    for (; half && i + 32 <= count; i += 32) {
        const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
        const __m256i cu = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i / 2))), k128);
        const __m256i cv = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i / 2))), k128);
        const __m256i u2 = _mm256_add_epi16(cu, cu), v2 = _mm256_add_epi16(cv, cv);
        __m256i term[3];
        term[0] = _mm256_add_epi16(u2, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(u2, kBlue), one), 1));
        term[2] = _mm256_add_epi16(cv, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(v2, kRed), one), 1));
        __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(cu, cv), kGreen);
        __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(cu, cv), kGreen);
        lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 16);
        hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 16);
        term[1] = _mm256_sub_epi16(_mm256_packs_epi32(lo, hi), cv);
        const __m256i lumaLo = _mm256_unpacklo_epi8(luma, zero), lumaHi = _mm256_unpackhi_epi8(luma, zero);
        __m256i bytes[3];
        for (int c = 0; c < 3; ++c)
            bytes[c] = _mm256_packus_epi16(_mm256_add_epi16(lumaLo, _mm256_unpacklo_epi16(term[c], term[c])),
                _mm256_add_epi16(lumaHi, _mm256_unpackhi_epi16(term[c], term[c])));
        StoreInterleaved(bytes, masks, out + 3 * i);
    }
    for (; i + 32 <= count; i += 32) {
        const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i));
        __m256i u, v;
        if (half) {
            const __m128i u8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i / 2));
            const __m128i v8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i / 2));
            u = _mm256_set_m128i(_mm_unpackhi_epi8(u8, u8), _mm_unpacklo_epi8(u8, u8));
            v = _mm256_set_m128i(_mm_unpackhi_epi8(v8, v8), _mm_unpacklo_epi8(v8, v8));
        } else {
            u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb + i));
            v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr + i));
        }
        __m256i channel[3][2];
        for (int part = 0; part < 2; ++part) {
            const __m256i l = part ? _mm256_unpackhi_epi8(luma, zero) : _mm256_unpacklo_epi8(luma, zero);
            const __m256i cu = _mm256_sub_epi16(part ? _mm256_unpackhi_epi8(u, zero) : _mm256_unpacklo_epi8(u, zero), k128);
            const __m256i cv = _mm256_sub_epi16(part ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero), k128);
            const __m256i u2 = _mm256_add_epi16(cu, cu), v2 = _mm256_add_epi16(cv, cv);
            channel[0][part] = _mm256_add_epi16(
                l, _mm256_add_epi16(u2, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(u2, kBlue), one), 1)));
            channel[2][part] = _mm256_add_epi16(
                l, _mm256_add_epi16(cv, _mm256_srai_epi16(_mm256_add_epi16(_mm256_mulhi_epi16(v2, kRed), one), 1)));
            __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(cu, cv), kGreen);
            __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(cu, cv), kGreen);
            lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 16);
            hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 16);
            channel[1][part] = _mm256_add_epi16(l, _mm256_sub_epi16(_mm256_packs_epi32(lo, hi), cv));
        }
        // Each half holds 16 pixels in order; interleave as the 16-pixel code.
        __m256i bytes[3];
        for (int c = 0; c < 3; ++c)
            bytes[c] = _mm256_packus_epi16(channel[c][0], channel[c][1]);
        StoreInterleaved(bytes, masks, out + 3 * i);
    }
    YccToBgrSsse3(y + i, half ? cb + i / 2 : cb + i, half ? cr + i / 2 : cr + i, out + 3 * i, count - i, half);
}

const bool g_haveSsse3 = __builtin_cpu_supports("ssse3");
const bool g_haveAvx2Colours = __builtin_cpu_supports("avx2");
#endif

void YccToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int count, bool half)
{
#if JPEG_SSSE3
    if (g_haveAvx2Colours) {
        YccToBgrAvx2(y, cb, cr, out, count, half);
        return;
    }
    if (g_haveSsse3) {
        YccToBgrSsse3(y, cb, cr, out, count, half);
        return;
    }
#endif
    YccToBgrScalar(y, cb, cr, out, 0, count, half);
}

} // namespace

int JpegSamplesPerPixel(int colorMode)
{
    switch (colorMode) {
    case kModeRgb:
    case kModeGrn:
        return 3;
    case kModeRgba:
        return 4;
    case kModeBandDifference:
    case kModeBandRatio:
    case kModeNdsi:
        return 2;
    default:
        return 1;
    }
}

void JpegHuffmanTable::Build(const uint8_t counts[16], bool ac)
{
    std::memcpy(builtCounts, counts, 16);
    built = ac ? 1 : 0;
    int code = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
        int n = counts[length - 1];
        if (n) {
            firstIndex[length] = index;
            minCode[length] = code;
            maxCode[length] = code + n - 1;
            index += n;
            code += n;
        } else {
            maxCode[length] = -1;
        }
        code *= 2;
    }
    maxCode[17] = 0xFFFFF;
    // Each code of up to kFastBits bits fills the patterns it starts: what
    // the length-by-length search finds for them. Codes past the room of
    // their length (a damaged table) start none.
    std::fill(std::begin(fast), std::end(fast), uint16_t(0));
    for (int length = 1; length <= kFastBits; ++length)
        for (int c = minCode[length]; c <= maxCode[length] && c < (1 << length); ++c) {
            const int index = firstIndex[length] + c - minCode[length];
            if (index > 255)
                break;
            const int shift = kFastBits - length;
            std::fill_n(fast + (c << shift), 1 << shift, uint16_t(length << 8 | values[index]));
        }
    for (int bits = 0; bits < (1 << kFastBits); ++bits) {
        // The value bits follow the code: where they fit too, one look-up
        // gives the whole coefficient. A DC symbol is the size alone (one
        // of 16 or more is left to the careful way, which refuses it).
        fastAc[bits] = 0;
        const int rs = fast[bits] & 0xFF, size = rs & 15, total = (fast[bits] >> 8) + size;
        if (fast[bits] && total <= kFastBits && (ac || rs < 16)) {
            int value = size ? Extend((bits >> (kFastBits - total)) & ((1 << size) - 1), size) : 0;
            fastAc[bits] = int32_t(value * 65536 + (rs << 8) + total);
        }
    }
    if (!ac)
        return;
    for (int bits = 0; bits < (1 << kFastBits); ++bits) {
        const int32_t entry = fastAc[bits];
        const int rs = (entry >> 8) & 0xFF;
        const bool end = (rs & 15) == 0 && rs != 0xF0;
        fastTerm[bits] = entry ? (entry & ~0xFF00) | (end ? kEndOfBlock : (rs >> 4) + 1) << 8 : 0;
    }
    for (int bits = 0; bits < (1 << kFastBits); ++bits) {
        int used = 0, advance = 0;
        bool end = false;
        for (;;) {
            const int32_t entry = fastAc[(bits << used) & ((1 << kFastBits) - 1)];
            const int total = entry & 0xFF, rs = (entry >> 8) & 0xFF;
            if (!entry || used + total > kFastBits)
                break;
            used += total;
            if (rs & 15) {
                advance += (rs >> 4) + 1;
            } else if (rs == 0xF0) {
                advance += 16;
            } else {
                end = true;
                break;
            }
        }
        skip[bits] = used ? uint32_t(end) << 16 | uint32_t(advance) << 8 | uint32_t(used) : 0;
    }
}

void JpegIdct8x8(int* block)
{
    for (int col = 0; col < 8; ++col) {
        int* p = block + col;
        if (!p[8] && !p[16] && !p[24] && !p[32] && !p[40] && !p[48] && !p[56]) {
            int dc = p[0] * 4;
            for (int r = 0; r < 8; ++r)
                p[8 * r] = dc;
            continue;
        }
        IdctPass<11>(p, 8);
    }
    for (int row = 0; row < 8; ++row)
        IdctPass<18>(block + 8 * row, 1);
}

void JpegIdct2x2(int* block, const int* quant)
{
    // Pass 1: the two results of columns 0, 1, 3, 5 and 7.
    int64_t work[2][8] = {};
    for (int col : { 0, 1, 3, 5, 7 }) {
        int64_t c0 = Dequantise(block[col], quant[col]);
        int64_t c1 = Dequantise(block[8 + col], quant[8 + col]);
        int64_t c3 = Dequantise(block[24 + col], quant[24 + col]);
        int64_t c5 = Dequantise(block[40 + col], quant[40 + col]);
        int64_t c7 = Dequantise(block[56 + col], quant[56 + col]);
        if (!c1 && !c3 && !c5 && !c7) {
            work[0][col] = work[1][col] = c0 * 4;
            continue;
        }
        int64_t t10 = c0 * 32768;
        int64_t t0 = OddTerm(c1, c3, c5, c7);
        work[0][col] = (t10 + t0 + 4096) >> 13;
        work[1][col] = (t10 - t0 + 4096) >> 13;
    }
    int out[2][2];
    for (int r = 0; r < 2; ++r) {
        const int64_t* w = work[r];
        int64_t t10 = w[0] * 32768;
        int64_t t0 = OddTerm(w[1], w[3], w[5], w[7]);
        out[r][0] = int((t10 + t0 + (int64_t(1) << 19)) >> 20);
        out[r][1] = int((t10 - t0 + (int64_t(1) << 19)) >> 20);
    }
    block[0] = out[0][0];
    block[4] = out[0][1];
    block[32] = out[1][0];
    block[36] = out[1][1];
}

// --- Input -------------------------------------------------------------------

bool JpegDecoder::Input::Open(const char* path, bool whole)
{
    m_reader = ByteReader();
    m_base = 0;
    m_chunkBytes = 0;
    m_filePosition = -1;
    m_openFailed = false;
    m_whole = false;
    m_wholeSize = 0;
    m_held = nullptr;
    m_path = path;
    if (!m_file.Open(path, File::kRead, 0))
        return false;
    m_filePosition = 0;
    if (!m_chunk)
        m_chunk.reset(new uint8_t[kWholeBytes]);
    if (!whole)
        return true;
    const int n = std::max(0, m_file.Read(m_chunk.get(), kWholeBytes));
    m_filePosition = n;
    m_chunkBytes = size_t(n);
    m_reader = ByteReader(m_chunk.get(), size_t(n), ByteReader::Big);
    if (n < kWholeBytes) {
        m_whole = true;
        m_wholeSize = size_t(n);
        m_held = m_chunk.get();
        m_file.Close();
        m_filePosition = -1;
    }
    return true;
}

void JpegDecoder::Input::OpenBytes(const uint8_t* data, size_t size)
{
    m_file.Close();
    m_filePosition = -1;
    m_chunkBytes = 0;
    m_path.clear();
    m_base = 0;
    m_whole = true;
    m_wholeSize = size;
    m_held = data;
    m_reader = ByteReader(data, size, ByteReader::Big);
}

bool JpegDecoder::Input::Rewind()
{
    if (!m_whole)
        return false;
    m_base = 0;
    m_reader = ByteReader(m_held, m_wholeSize, ByteReader::Big);
    return true;
}

bool JpegDecoder::Input::Reopen(const char* path)
{
    if (m_whole || !m_chunk || m_path != path)
        return Open(path, false);
    m_file.Close();
    m_filePosition = -1;
    m_openFailed = false;
    m_reader = ByteReader();
    return true;
}

bool JpegDecoder::Input::Refill()
{
    if (m_whole)
        return false;
    const int64_t at = m_base + int64_t(m_reader.Size());
    m_reader = ByteReader();
    m_base = at;
    m_chunkBytes = 0;
    if (m_filePosition < 0) {
        m_openFailed = !m_file.Open(m_path.c_str(), File::kRead, 0);
        if (m_openFailed)
            return false;
        m_filePosition = 0;
    }
    if (m_filePosition != at) {
        m_filePosition = -1;
        if (!m_file.Seek(at, 0))
            return false;
        m_filePosition = at;
    }
    const int n = std::max(0, m_file.Read(m_chunk.get(), kWholeBytes));
    m_filePosition = at + n;
    m_chunkBytes = size_t(n);
    m_reader = ByteReader(m_chunk.get(), size_t(n), ByteReader::Big);
    return n > 0;
}

bool JpegDecoder::Input::Seek(int64_t offset)
{
    if (m_whole) {
        if (offset < 0 || uint64_t(offset) > m_wholeSize)
            return false;
        m_reader = ByteReader(m_held, m_wholeSize, ByteReader::Big);
        return m_reader.Skip(size_t(offset));
    }
    if (offset < 0)
        return false;
    // Within the chunk only the reader moves.
    if (m_chunkBytes && offset >= m_base && offset < m_base + int64_t(m_chunkBytes)) {
        m_reader = ByteReader(m_chunk.get(), m_chunkBytes, ByteReader::Big);
        return m_reader.Skip(size_t(offset - m_base));
    }
    m_reader = ByteReader();
    m_chunkBytes = 0;
    m_base = offset;
    return true;
}

bool JpegDecoder::Input::Skip(int64_t n)
{
    if (n <= int64_t(m_reader.Remaining()))
        return m_reader.Skip(size_t(n));
    return Seek(Tell() + n);
}

// --- Headers -----------------------------------------------------------------

bool JpegDecoder::ReadU16(int& out)
{
    int hi = m_file.Next();
    int lo = m_file.Next();
    if (hi < 0 || lo < 0)
        return false;
    out = (hi << 8) | lo;
    return true;
}

// SOF0 / SOF1: size, components and their sampling.
bool JpegDecoder::ReadFrameHeader()
{
    int length, height, width;
    if (!ReadU16(length))
        return false;
    int precision = m_file.Next();
    if (precision == 12)
        return Fail("Only JPEG pictures of 8-bit samples can be read, not 12-bit ones");
    if (precision != 8 || !ReadU16(height) || !ReadU16(width))
        return false;
    int count = m_file.Next();
    if (count < 0 || count > 4)
        return false;
    m_maxH = m_maxV = 0;
    m_componentCount = 0;
    for (int i = 0; i < count; ++i) {
        JpegComponent& c = m_components[i];
        int id = m_file.Next(), sampling = m_file.Next(), table = m_file.Next();
        if (id < 0 || sampling < 0 || table < 0)
            return false;
        c.id = uint8_t(id);
        c.h = uint8_t(sampling >> 4);
        c.v = uint8_t(sampling & 15);
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || table > 3)
            return false;
        c.quantTable = uint8_t(table);
    }
    // A single component is always coded one block per MCU, whatever
    // sampling its header claims.
    if (count == 1)
        m_components[0].h = m_components[0].v = 1;
    m_blocksPerMcu = 0;
    for (int i = 0; i < count; ++i) {
        m_maxH = std::max<int>(m_maxH, m_components[i].h);
        m_maxV = std::max<int>(m_maxV, m_components[i].v);
    }
    for (int i = 0; i < count; ++i) {
        JpegComponent& c = m_components[i];
        c.blocksPerMcu = c.h * c.v;
        c.hUpsample = m_maxH / c.h;
        c.vUpsample = m_maxV / c.v;
        c.dcSelector = c.acSelector = 0;
        c.dcPredictor = 0;
        m_blocksPerMcu += c.blocksPerMcu;
    }
    m_componentCount = uint8_t(count);
    m_width = width;
    m_height = height;
    return true;
}

// DHT: one or more tables in one segment.
bool JpegDecoder::ReadHuffmanTables()
{
    int length;
    if (!ReadU16(length))
        return false;
    int remaining = length - 2;
    while (remaining > 16) {
        int classNumber = m_file.Next();
        if (classNumber < 0)
            return false;
        bool ac = (classNumber & 0x10) != 0;
        int number = ac ? classNumber - 16 : classNumber;
        if (number < 0 || number > 3)
            return false;
        uint8_t counts[16];
        int sum = 0;
        for (int i = 0; i < 16; ++i) {
            int n = m_file.Next();
            if (n < 0)
                return false;
            counts[i] = uint8_t(n);
            sum += n;
        }
        if (sum > 256 || sum > remaining - 17)
            return false;
        JpegHuffmanTable& table = ac ? m_acTables[number] : m_dcTables[number];
        uint8_t values[256];
        for (int i = 0; i < sum; ++i) {
            int v = m_file.Next();
            if (v < 0)
                return false;
            values[i] = uint8_t(v);
        }
        // Files from one source (the tiles of a server) repeat the same
        // tables: the look-ups built for the last file serve again.
        const bool same = table.built == int(ac) && std::memcmp(table.builtCounts, counts, 16) == 0
            && std::memcmp(table.values, values, size_t(sum)) == 0;
        if (!same) {
            std::memcpy(table.values, values, size_t(sum));
            table.Build(counts, ac);
        }
        remaining -= 17 + sum;
    }
    return true;
}

// DQT: 8-bit or 16-bit tables, stored in natural order.
bool JpegDecoder::ReadQuantTables()
{
    int length;
    if (!ReadU16(length))
        return false;
    int remaining = length - 2;
    while (remaining > 0) {
        int pq = m_file.Next();
        if (pq < 0)
            return false;
        int number = pq & 15;
        bool wide = pq >= 16;
        int size = wide ? 129 : 65;
        if (number > 3 || remaining < size)
            return false;
        for (int i = 0; i < 64; ++i) {
            int v;
            if (wide) {
                if (!ReadU16(v))
                    return false;
            } else if ((v = m_file.Next()) < 0) {
                return false;
            }
            m_quantTables[number][kZigzag[i]] = v;
            m_quantZigzag[number][i] = v;
        }
        // Every step up to 1024: no value of the one look-up decoding can
        // leave the range the transforms are held to.
        m_quantNarrow[number] = *std::max_element(m_quantZigzag[number], m_quantZigzag[number] + 64) <= 1024;
        remaining -= size;
    }
    return true;
}

// SOS: the scan's components and tables, then the MCU geometry.
bool JpegDecoder::ReadScanHeader()
{
    int length;
    if (!ReadU16(length))
        return false;
    int count = m_file.Next();
    if (count != 1 && count != 3)
        return false;
    m_scanCount = count;
    for (int i = 0; i < count; ++i) {
        int id = m_file.Next(), tables = m_file.Next();
        if (id < 0 || tables < 0)
            return false;
        int found = -1;
        for (int k = 0; k < m_componentCount; ++k)
            if (m_components[k].id == id) {
                found = k;
                break;
            }
        if (found < 0 || (tables >> 4) > 3 || (tables & 15) > 3)
            return false;
        // A component named twice would decode more blocks than an MCU holds.
        for (int k = 0; k < i; ++k)
            if (m_scanComponents[k] == uint32_t(found))
                return false;
        m_scanComponents[i] = uint32_t(found);
        m_components[found].dcSelector = uint8_t(tables >> 4);
        m_components[found].acSelector = uint8_t(tables & 15);
    }
    for (int i = 0; i < 3; ++i)
        if (m_file.Next() < 0)
            return false;
    m_mcuWidth = 8 * m_maxH;
    m_mcuHeight = 8 * m_maxV;
    m_mcusPerRow = (m_width + m_mcuWidth - 1) / m_mcuWidth;
    m_mcuRows = (m_height + m_mcuHeight - 1) / m_mcuHeight;
    return BuildMcuIndex();
}

bool JpegDecoder::Open(const char* path)
{
    CallTrace trace("RasterJpeg::Open");
    m_opened = false;
    m_indexLoaded = false;
    m_mcuIndex.clear();
    m_error = "";
    m_path = path ? path : "";
    m_fromBytes = false;
    m_bytes.clear();
    bool ok = ReadHeadersAndIndex();
    m_file.Close();
    if (!ok) {
        String detail(m_error);
        detail.Append(": ");
        detail.Append(m_path.c_str());
        LogMessage(LogGeneral, "JPEG picture cannot be read", detail.GetText());
        return false;
    }
    m_opened = true;
    return true;
}

bool JpegDecoder::OpenBytes(std::vector<uint8_t> bytes)
{
    CallTrace trace("RasterJpeg::OpenBytes");
    m_opened = false;
    m_indexLoaded = false;
    m_mcuIndex.clear();
    m_error = "";
    m_path.clear();
    m_bytes = std::move(bytes);
    m_fromBytes = true;
    bool ok = ReadHeadersAndIndex();
    m_file.Close();
    if (!ok)
        return false;
    m_opened = true;
    return true;
}

bool JpegDecoder::ReadHeadersAndIndex()
{
    if (m_fromBytes)
        m_file.OpenBytes(m_bytes.data(), m_bytes.size());
    else if (m_path.empty() || !m_file.Open(m_path.c_str(), true))
        return Fail("The file cannot be opened");
    if (m_file.Next() != 0xFF || m_file.Next() != 0xD8)
        return Fail("The file is not a JPEG picture");
    m_bitBuffer = m_bitCount = 0;
    m_restartCount = 0;
    m_restartInterval = 0;
    m_maxH = m_maxV = 0;
    // Components of an earlier file must not stand in for a frame this one
    // lacks (a progressive file on a reused decoder).
    m_componentCount = 0;
    m_scanCount = 0;
    // The kind of a frame this decoder does not read, for the refusal.
    const char* otherFrame = nullptr;

    for (;;) {
        int b = m_file.Next();
        if (b < 0)
            return Fail("The JPEG file ends before its image data");
        if (b != 0xFF)
            continue;
        int marker = m_file.Next();
        while (marker == 0xFF)
            marker = m_file.Next();
        if (marker < 0)
            return Fail("The JPEG file ends before its image data");
        switch (marker) {
        case 0x00:
            break;
        case 0xC0:
        case 0xC1:
            if (!ReadFrameHeader())
                return m_error[0] ? false : Fail("The JPEG frame header is damaged");
            break;
        case 0xC4:
            if (!ReadHuffmanTables())
                return Fail("A Huffman table of the JPEG file is damaged");
            break;
        case 0xDB:
            if (!ReadQuantTables())
                return Fail("A quantisation table of the JPEG file is damaged");
            break;
        case 0xDD: {
            int length, interval;
            if (!ReadU16(length) || !ReadU16(interval))
                return Fail("The JPEG file ends before its image data");
            m_restartInterval = uint32_t(interval);
            break;
        }
        case 0xDA:
            if (ReadScanHeader())
                return true;
            if (!m_error[0])
                m_error = otherFrame ? otherFrame : "The JPEG scan header is damaged";
            return false;
        case 0xD9:
            return Fail("The JPEG file ends before its image data");
        default: {
            if (marker >= 0xC9 && marker <= 0xCF && marker != 0xCC)
                otherFrame = "Only baseline JPEG pictures can be read, not arithmetic-coded ones";
            else if (marker == 0xC2 || marker == 0xC6)
                otherFrame = "Only baseline JPEG pictures can be read, not progressive ones";
            else if (marker == 0xC3 || marker == 0xC5 || marker == 0xC7)
                otherFrame = "Only baseline JPEG pictures can be read, not lossless or hierarchical ones";
            int length;
            if (!ReadU16(length) || length < 2 || !m_file.Skip(length - 2))
                return Fail("The JPEG file ends before its image data");
            break;
        }
        }
    }
}

// --- Entropy decoding --------------------------------------------------------

bool JpegDecoder::FillBits(uint32_t n)
{
    while (m_bitCount < n) {
        int b = m_file.Next();
        if (b < 0)
            return false;
        if (b == 0xFF) {
            int next = m_file.Next();
            while (next == 0xFF)
                next = m_file.Next();
            if (next < 0)
                return false;
            if (next >= 0xD0 && next <= 0xD7) {
                int after = m_file.Next();
                if (after < 0)
                    return false;
                m_bitBuffer = 0;
                m_bitCount = 0;
                PushByte(uint32_t(after), m_file.Tell() - 1);
                continue;
            }
            if (next != 0x00)
                return false;
        }
        PushByte(uint32_t(b), m_file.Tell() - 1);
    }
    return true;
}

// Takes data bytes up to 56 bits ahead while the chunk holds them and no
// marker comes, so most codes are found in one table look-up. It never
// fails: what it leaves, FillBits reads when the bits are needed.
inline void JpegDecoder::FillAhead()
{
    size_t available;
    const uint8_t* p = m_file.Window(available);
    if (available >= 8 && m_bitCount < 56) {
        // Whole bytes up to 63 bits at once when none of them is 0xFF.
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = word << 8 | p[i];
        const uint32_t n = uint32_t(63 - m_bitCount) / 8;
        const uint64_t inverted = ~word, taken = ~uint64_t(0) << (64 - 8 * n);
        if ((((inverted - 0x0101010101010101u) & ~inverted & 0x8080808080808080u) & taken) == 0) {
            if (m_trackOffsets) {
                const int64_t base = m_file.Tell();
                for (uint32_t i = 0; i < n; ++i) {
                    m_newestOffset = (m_newestOffset + 1) & 7;
                    m_byteOffsets[m_newestOffset] = base + int64_t(i);
                }
            }
            m_bitBuffer = m_bitBuffer << (8 * n) | word >> (64 - 8 * n);
            m_bitCount += 8 * n;
            m_file.Advance(n);
            return;
        }
    }
    const int64_t base = m_file.Tell();
    size_t i = 0;
    while (m_bitCount < 56 && i < available) {
        const uint8_t b = p[i];
        if (b == 0xFF) {
            if (i + 1 >= available || p[i + 1] != 0)
                break;
            ++i;
        }
        PushByte(b, base + int64_t(i));
        ++i;
    }
    m_file.Advance(i);
}

// Where the unread bits start, as the index stores it: 8 x the offset of the
// byte holding the first unread bit plus its unread bits (or of the byte
// before when none of the next byte is read).
uint64_t JpegDecoder::BitPosition() const
{
    return uint64_t(8 * m_byteOffsets[(m_newestOffset - int(m_bitCount / 8)) & 7]) + m_bitCount % 8;
}

inline bool JpegDecoder::GetBits(uint32_t n, int& out)
{
    if (m_bitCount < n && !FillBits(n))
        return false;
    m_bitCount -= n;
    out = int((m_bitBuffer >> m_bitCount) & ((1u << n) - 1));
    return true;
}

inline bool JpegDecoder::DecodeHuffman(const JpegHuffmanTable& table, int& symbol)
{
    if (m_bitCount < 16)
        FillAhead();
    if (m_bitCount == 0 && !FillBits(1))
        return false;
    // A code that lies wholly in the bits already read is looked up at once;
    // longer ones are searched bit by bit, reading a byte only when needed.
    constexpr uint32_t kBits = JpegHuffmanTable::kFastBits;
    const uint32_t n = m_bitCount < kBits ? m_bitCount : kBits;
    const uint32_t peek = uint32_t(m_bitBuffer >> (m_bitCount - n)) & ((1u << n) - 1);
    const uint32_t entry = table.fast[(peek << (kBits - n)) & ((1u << kBits) - 1)];
    if (entry && (entry >> 8) <= n) {
        m_bitCount -= entry >> 8;
        symbol = int(entry & 0xFF);
        return true;
    }
    --m_bitCount;
    int code = int((m_bitBuffer >> m_bitCount) & 1);
    int length = 1;
    while (code > table.maxCode[length]) {
        if (length == 17)
            return false;
        if (m_bitCount == 0 && !FillBits(1))
            return false;
        --m_bitCount;
        code = 2 * code + int((m_bitBuffer >> m_bitCount) & 1);
        ++length;
    }
    if (length == 17)
        return false;
    int index = table.firstIndex[length] + code - table.minCode[length];
    if (index < 0 || index > 255)
        return false;
    symbol = table.values[index];
    return true;
}

// Passes over the AC terms of one block without keeping them: the common
// code whose value bits are already buffered is taken from one look-up,
// anything else goes the careful way.
bool JpegDecoder::SkipAc(const JpegHuffmanTable& ac)
{
    // The bit count lives in a register on the fast path; the members are
    // brought up to date around every call that reads them.
    uint64_t count = m_bitCount;
    for (int k = 1; k < 64; ++k) {
        if (count < 16) {
            m_bitCount = count;
            FillAhead();
            count = m_bitCount;
        }
        constexpr uint32_t kBits = JpegHuffmanTable::kFastBits;
        if (count >= kBits) {
            const uint32_t window = uint32_t(m_bitBuffer >> (count - kBits)) & ((1u << kBits) - 1);
            // Several codes at once while they stay inside the block; a
            // last term at 63 ends it as an end of block would.
            const uint32_t several = ac.skip[window];
            const int next = k + int((several >> 8) & 0xFF);
            const bool ended = several >> 16;
            if (several && (next <= 63 || (next == 64 && !ended))) {
                count -= several & 0xFF;
                if (ended || next == 64)
                    break;
                k = next - 1;
                continue;
            }
            const int32_t entry = ac.fastAc[window];
            if (entry) {
                count -= uint32_t(entry & 0xFF);
                const int rs = (entry >> 8) & 0xFF;
                k += rs >> 4;
                if (rs & 15) {
                    if (k > 63)
                        return false;
                    continue;
                }
                if (rs != 0xF0)
                    break;
                continue;
            }
        }
        m_bitCount = count;
        int rs;
        if (!DecodeHuffman(ac, rs))
            return false;
        int sz = rs & 15;
        k += rs >> 4;
        if (sz) {
            if (k > 63)
                return false;
            if (m_bitCount < uint32_t(sz) && !FillBits(uint32_t(sz)))
                return false;
            m_bitCount -= uint32_t(sz);
        } else if (rs != 0xF0) {
            return true;
        }
        count = m_bitCount;
    }
    m_bitCount = count;
    return true;
}

// The DC term of the next block into the component's predictor, which wraps
// at 16 bits as the index stores it.
inline bool JpegDecoder::DecodeDc(JpegComponent& comp)
{
    // Code and value bits together from one look-up where they are buffered.
    const JpegHuffmanTable& table = m_dcTables[comp.dcSelector];
    if (m_bitCount < 16)
        FillAhead();
    constexpr uint32_t kBits = JpegHuffmanTable::kFastBits;
    if (m_bitCount >= kBits) [[likely]] {
        const int32_t entry = table.fastAc[uint32_t(m_bitBuffer >> (m_bitCount - kBits)) & ((1u << kBits) - 1)];
        if (entry) [[likely]] {
            m_bitCount -= uint32_t(entry & 0xFF);
            comp.dcPredictor = int16_t(uint16_t(comp.dcPredictor + (entry >> 16)));
            return true;
        }
    }
    int size;
    if (!DecodeHuffman(table, size) || size > 16)
        return false;
    int diff = 0;
    if (size) {
        if (!GetBits(uint32_t(size), diff))
            return false;
        diff = Extend(diff, size);
    }
    comp.dcPredictor = int16_t(uint16_t(comp.dcPredictor + diff));
    return true;
}

// One block's coefficients in natural order into a zeroed block, dequantised
// for the full transform or as coded for the reduced one. dcOnly says that
// no AC term was coded. A code whose value bits are already buffered comes
// from one look-up; anything else goes the careful way.
template <bool Dequantised, bool Narrow>
inline bool JpegDecoder::DecodeBlock(JpegComponent& comp, const int* quant, int* block, bool& dcOnly)
{
    const int* const quantZigzag = m_quantZigzag[comp.quantTable];
    if (!DecodeDc(comp))
        return false;
    block[0] = Dequantised ? Dequantise(comp.dcPredictor, quant[0]) : comp.dcPredictor;
    // A block ended by its first AC code has the DC term alone; one whose
    // zero runs alone passed position 1 is transformed in full, which gives
    // the same samples. Nothing is tracked per term.
    int k = 1;
    const JpegHuffmanTable& ac = m_acTables[comp.acSelector];
    // Its own pointer keeps the look-up's address to one register and the
    // index: one step less in the chain from one code to the next.
    const int32_t* fastTerm = ac.fastTerm;
#if defined(__GNUC__)
    // Otherwise the compiler rebuilds it from the table's offset in each step.
    asm("" : "+r"(fastTerm));
#endif
    constexpr uint32_t kBits = JpegHuffmanTable::kFastBits;
    // As in SkipAc, the bit count stays in a register on the fast path. The
    // unread bits also stand at the top of a second word: a look-up takes a
    // fixed shift of it, and a code is passed with one shift left, which
    // keeps the chain from one code to the next short.
    uint64_t count = m_bitCount;
    auto top = [this](uint64_t n) { return n ? m_bitBuffer << (64 - n) : uint64_t(0); };
    uint64_t bits = top(count);
    // k is the position after the last term: one look-up moves it by the
    // term's advance, and a single test catches both the end of the block
    // and a run past its last term.
    while (k < 64) {
        if (count < 16) {
            m_bitCount = count;
            FillAhead();
            count = m_bitCount;
            bits = top(count);
        }
        if (count >= kBits) [[likely]] {
            const int32_t entry = fastTerm[bits >> (64 - kBits)];
            if (entry) [[likely]] {
                const uint32_t used = uint32_t(entry & 0xFF);
                count -= used;
                bits <<= used;
                k += (entry >> 8) & 0xFF;
                if (k > 64) [[unlikely]] {
                    // A run of 16 zeros may pass the end, as the careful
                    // way lets it; a term there is damage.
                    const bool zeros = entry >> 16 == 0 && ((entry >> 8) & 0xFF) == 16;
                    if (k < JpegHuffmanTable::kEndOfBlock && !zeros)
                        return false;
                    m_bitCount = count;
                    dcOnly = k == JpegHuffmanTable::kEndOfBlock + 1;
                    return true;
                }
                // Values of up to 9 bits times 16-bit steps fit in 32 bits;
                // a run of 16 zeros stores a zero where one already stands.
                const int at = kZigzag[k - 1];
                if constexpr (!Dequantised)
                    block[at] = entry >> 16;
                else if constexpr (Narrow)
                    block[at] = (entry >> 16) * quantZigzag[k - 1];
                else
                    block[at] = std::clamp((entry >> 16) * quantZigzag[k - 1], -(1 << 20), 1 << 20);
                continue;
            }
        }
        m_bitCount = count;
        int rs;
        if (!DecodeHuffman(ac, rs))
            return false;
        int r = rs >> 4, sz = rs & 15;
        k += r;
        if (sz) {
            int v;
            if (k > 63 || !GetBits(uint32_t(sz), v))
                return false;
            const int at = kZigzag[k];
            block[at] = Dequantised ? Dequantise(Extend(v, sz), quant[at]) : Extend(v, sz);
        } else if (rs != 0xF0) {
            dcOnly = k == 1;
            return true;
        }
        ++k;
        count = m_bitCount;
        bits = top(count);
    }
    m_bitCount = count;
    dcOnly = false;
    return true;
}

inline void JpegDecoder::CountRestart()
{
    if (m_restartInterval) {
        if (uint32_t(++m_restartCount) == m_restartInterval) {
            m_restartCount = 0;
            m_bitBuffer = m_bitCount = 0;
            for (auto& c : m_components)
                c.dcPredictor = 0;
        }
    }
}

// Passes over one MCU, keeping only the DC predictors.
bool JpegDecoder::SkipMcu()
{
    for (int s = 0; s < m_scanCount; ++s) {
        JpegComponent& comp = m_components[m_scanComponents[s]];
        const JpegHuffmanTable& ac = m_acTables[comp.acSelector];
        for (int b = 0; b < comp.blocksPerMcu; ++b)
            if (!DecodeDc(comp) || !SkipAc(ac))
                return false;
    }
    CountRestart();
    return true;
}

// Decodes one MCU into column `column` of the strips: the full transform,
// the 2x2 one (four samples standing for the quarters of the block) or the
// DC term alone, as m_stripScale asks.
bool JpegDecoder::DecodeMcuToStrips(int column)
{
    if (m_stripScale == 1)
        return DecodeMcuFull(column);
    alignas(16) int block[64];
    const int side = 8 / m_stripScale;
    for (int s = 0; s < m_scanCount; ++s) {
        JpegComponent& comp = m_components[m_scanComponents[s]];
        const int* quant = m_quantTables[comp.quantTable];
        const int width = m_stripWidths[s];
        uint8_t* plane = m_strips[s].data() + size_t(column) * comp.h * side;
        for (int by = 0; by < comp.v; ++by)
            for (int bx = 0; bx < comp.h; ++bx) {
                uint8_t* out = plane + size_t(side * by) * width + side * bx;
                bool dcOnly;
                if (m_stripScale == 8) {
                    if (!DecodeDc(comp) || !SkipAc(m_acTables[comp.acSelector]))
                        return false;
                    *out = Sample(int((int64_t(Dequantise(comp.dcPredictor, quant[0])) + 4) >> 3));
                    continue;
                }
                // Scale 4: four samples standing for the quarters of the block.
                ZeroBlock(block);
                if (!DecodeBlock<false, false>(comp, quant, block, dcOnly))
                    return false;
                JpegIdct2x2(block, quant);
                out[0] = Sample(block[0]);
                out[1] = Sample(block[4]);
                out[width] = Sample(block[32]);
                out[width + 1] = Sample(block[36]);
            }
    }
    CountRestart();
    return true;
}

// The full transform of one MCU. A block with the DC term alone is filled
// as soon as it is decoded, while that is still fresh to the branch
// predictor; the others are all decoded before any is transformed, so the
// stores of a block's terms have left the store buffer when the transform
// loads them as vectors. Each block is cleared again once transformed.
bool JpegDecoder::DecodeMcuFull(int column)
{
    struct Placed {
        uint8_t* out;
        int width;
    };
    Placed placed[kMaxScanBlocks];
    JpegCoefficients* blocks = m_coefficients.data();
    // Blocks kept for the transform.
    int n = 0;
    for (int s = 0; s < m_scanCount; ++s) {
        JpegComponent& comp = m_components[m_scanComponents[s]];
        const int* quant = m_quantTables[comp.quantTable];
        const bool narrow = m_quantNarrow[comp.quantTable];
        const int width = m_stripWidths[s];
        uint8_t* plane = m_strips[s].data() + size_t(column) * comp.h * 8;
        for (int by = 0; by < comp.v; ++by)
            for (int bx = 0; bx < comp.h; ++bx) {
                int* block = blocks[n].terms;
                bool dcOnly;
                if (!(narrow ? DecodeBlock<true, true>(comp, quant, block, dcOnly)
                             : DecodeBlock<true, false>(comp, quant, block, dcOnly))) {
                    for (int i = 0; i <= n; ++i)
                        ZeroBlock(blocks[i].terms);
                    return false;
                }
                uint8_t* out = plane + size_t(8 * by) * width + 8 * bx;
                if (dcOnly) {
                    // The transform of a lone DC term, exactly.
                    const uint8_t v = Sample((block[0] + 4) >> 3);
                    for (int r = 0; r < 8; ++r)
                        std::memset(out + size_t(r) * width, v, 8);
                    block[0] = 0;
                    continue;
                }
                placed[n++] = { out, width };
            }
    }
    // Two at a time where the processor has the wide registers.
    int i = 0;
#if JPEG_SSSE3
    if (g_haveAvx2)
        for (; i + 1 < n; i += 2) {
            int* first = blocks[i].terms;
            int* second = blocks[i + 1].terms;
            const Placed& p = placed[i];
            const Placed& q = placed[i + 1];
            if (!IdctTwoToSamples(first, p.out, p.width, second, q.out, q.width)) {
                IdctToSamples(first, p.out, p.width);
                IdctToSamples(second, q.out, q.width);
            }
            ZeroBlock(first);
            ZeroBlock(second);
        }
#endif
    for (; i < n; ++i) {
        IdctToSamples(blocks[i].terms, placed[i].out, placed[i].width);
        ZeroBlock(blocks[i].terms);
    }
    CountRestart();
    return true;
}

// Pixels of strip columns [local, local + count) of strip line `line`, each
// component widened to the strip's full sampling.
void JpegDecoder::StripRow(int line, int local, int count, uint8_t* out)
{
    const size_t rowCapacity = m_rowBuffer.size() / 6;
    const int side = 8 / m_stripScale, mcuWidth = m_maxH * side;
    const uint8_t* rows[3] = {};
    // The usual 4:2:0 and 4:2:2 chroma is read at half width as it stands.
    bool half = m_scanCount == 3 && local % 2 == 0;
    for (int s = 0; s < m_scanCount; ++s) {
        const JpegComponent& comp = m_components[m_scanComponents[s]];
        half &= comp.hUpsample == (s ? 2 : 1) && comp.h * comp.hUpsample == m_maxH;
    }
    for (int s = 0; s < m_scanCount; ++s) {
        const JpegComponent& comp = m_components[m_scanComponents[s]];
        const int row = std::min(line / comp.vUpsample, side * comp.v - 1);
        const uint8_t* plane = m_strips[s].data() + size_t(row) * m_stripWidths[s];
        const int hu = comp.hUpsample, blockWidth = side * comp.h;
        if (hu == 1 && comp.h == m_maxH) {
            rows[s] = plane + local;
            continue;
        }
        if (half) {
            rows[s] = plane + local / 2;
            continue;
        }
        uint8_t* wide = m_rowBuffer.data() + size_t(s) * rowCapacity;
        if (hu == 2 && 2 * comp.h == m_maxH) {
            for (int i = 0; i < count; ++i)
                wide[i] = plane[(local + i) >> 1];
        } else {
            // Sampling factors that do not divide evenly: each MCU keeps to
            // its own samples.
            for (int i = 0; i < count; ++i) {
                const int x = local + i, mcu = x / mcuWidth;
                wide[i] = plane[mcu * blockWidth + std::min((x % mcuWidth) / hu, blockWidth - 1)];
            }
        }
        rows[s] = wide;
    }
    if (m_scanCount == 1)
        std::memcpy(out, rows[0], size_t(count));
    else
        YccToBgr(rows[0], rows[1], rows[2], out, count, half);
}

// --- MCU index ---------------------------------------------------------------

std::string JpegDecoder::IndexPath(const char* imagePath)
{
    std::string path = imagePath ? imagePath : "";
    if (path.empty())
        return {};
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path = path.substr(0, dot + 1) + "jpx";
    else
        path += ".jpx";
    return path.size() > kMaxIndexPath ? std::string() : path;
}

bool JpegDecoder::LoadIndexFile(const std::string& path)
{
    // One look at the index gives its time and size.
    Platform::PathStat index;
    if (!Platform::StatPath(path, index))
        return false;
    const double imageTime = GetFileModifiedTime(m_path.c_str());
    const double indexTime = MakeTime(index.year, index.month, index.day, index.hour, index.minute, index.second);
    if (indexTime < 0 || imageTime > indexTime)
        return false;
    size_t bytes = m_mcuIndex.size() * kIndexEntryBytes;
    if (index.size < int64_t(bytes))
        return false;
    std::vector<uint8_t> raw(bytes);
    File file;
    if (!file.Open(path.c_str(), File::kRead, 0))
        return false;
    bool ok = bytes == 0 || file.ReadExact(raw.data(), int(bytes));
    file.Close();
    if (!ok)
        return false;
    ByteReader in(raw.data(), raw.size(), ByteReader::Little);
    for (McuIndexEntry& e : m_mcuIndex) {
        e.bitPosition = in.U32();
        for (int16_t& dc : e.dc)
            dc = in.I16();
    }
    return !in.Failed();
}

void JpegDecoder::SaveIndexFile(const std::string& path)
{
    std::vector<uint8_t> raw;
    raw.reserve(m_mcuIndex.size() * kIndexEntryBytes);
    for (const McuIndexEntry& e : m_mcuIndex) {
        if (e.bitPosition > 0xFFFFFFFFu)
            return; // past 4 GB of bits: the index stays in memory
        for (int i = 0; i < 4; ++i)
            raw.push_back(uint8_t(e.bitPosition >> (8 * i)));
        for (int16_t dc : e.dc) {
            raw.push_back(uint8_t(uint16_t(dc)));
            raw.push_back(uint8_t(uint16_t(dc) >> 8));
        }
    }
    // A JPEG 2000 image of the same name belongs to the user: never replaced.
    File existing;
    if (existing.Open(path.c_str(), File::kRead, 0)) {
        static const uint8_t kJp2[12] = { 0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A };
        uint8_t head[12];
        bool jp2 = existing.ReadExact(head, 12) && std::memcmp(head, kJp2, 12) == 0;
        existing.Close();
        if (jp2)
            return;
    }
    WholeFileOptions options;
    options.codePage = 0;
    options.tempSuffix = ".tmp";
    // A cache: when the save fails the index is only built again next time.
    (void)SaveWholeFile(path.c_str(), raw.data(), raw.size(), options);
}

bool JpegDecoder::BuildMcuIndex()
{
    m_indexEntriesPerRow = (m_mcusPerRow + 31) / 32;
    m_mcuIndex.assign(size_t(m_mcuRows) * size_t(m_indexEntriesPerRow), McuIndexEntry());
    std::string indexPath = IndexPath(m_path.c_str());
    if (!indexPath.empty() && LoadIndexFile(indexPath)) {
        m_indexLoaded = true;
        return true;
    }
    McuIndexEntry* entry = m_mcuIndex.data();
    m_byteOffsets[m_newestOffset] = m_file.Tell() - 1;
    m_trackOffsets = true;
    for (int row = 0; row < m_mcuRows; ++row)
        for (int col = 0; col < m_mcusPerRow; ++col) {
            if (col % 32 == 0) {
                entry->bitPosition = BitPosition();
                for (int s = 0; s < 3; ++s)
                    entry->dc[s] = s < m_scanCount ? int16_t(m_components[m_scanComponents[s]].dcPredictor) : 0;
                ++entry;
            }
            if (!SkipMcu())
                return Fail("The JPEG image data is damaged");
        }
    m_trackOffsets = false;
    if (!indexPath.empty())
        SaveIndexFile(indexPath);
    return true;
}

// --- Blocks ------------------------------------------------------------------

// The decoder state at MCU `column` of MCU row `row`: from the index entry
// at or before it, then passing over the MCUs between.
bool JpegDecoder::SeekRow(int row, int column)
{
    const McuIndexEntry& e = m_mcuIndex[size_t(row) * m_indexEntriesPerRow + column / 32];
    for (int s = 0; s < m_scanCount; ++s)
        m_components[m_scanComponents[s]].dcPredictor = e.dc[s];
    const int64_t byte = int64_t(e.bitPosition / 8);
    int p, q;
    if (byte < 1 || !m_file.Seek(byte - 1) || (p = m_file.Next()) < 0 || (q = m_file.Next()) < 0)
        return false;
    m_bitBuffer = (p == 0xFF && q == 0x00) ? 0xFF : uint32_t(q);
    m_bitCount = uint32_t(e.bitPosition % 8);
    m_byteOffsets[m_newestOffset] = byte;
    if (m_restartInterval)
        m_restartCount = int((int64_t(row) * m_mcusPerRow + 32 * (column / 32)) % m_restartInterval);
    for (int c = column / 32 * 32; c < column; ++c)
        if (!SkipMcu())
            return false;
    return true;
}

bool JpegDecoder::LoadBlock(const JpegBlockRequest& q)
{
    CallTrace trace("RasterJpeg::LoadBlock");
    m_error = "";
    if (!m_opened || m_mcuIndex.empty())
        return Fail("No JPEG picture is open");
    const int level = q.level;
    if (level < 0 || level > 30 || q.originX < 0 || q.originY < 0 || q.endX > m_width || q.endY > m_height
        || q.originX >= q.endX || q.originY >= q.endY || !q.data || q.stride <= 0)
        return Fail("The block lies outside the picture");
    const int spp = JpegSamplesPerPixel(q.colorMode);
    const int64_t outColumns = ((int64_t(q.endX) - 1 - q.originX) >> level) + 1;
    const int64_t outRows = ((int64_t(q.endY) - 1 - q.originY) >> level) + 1;
    if (outColumns * spp > q.stride || uint64_t((outRows - 1) * q.stride + outColumns * spp) > q.dataSize)
        return Fail("The block does not fit its buffer");
    if (!m_file.Rewind() && !m_file.Reopen(m_path.c_str()))
        return Fail("The file cannot be opened");

    const int step = 1 << level;
    const int scale = std::min(step, 8);
    const int firstCol = q.originX / m_mcuWidth;
    const int lastCol = (q.endX - 1) / m_mcuWidth;
    const int firstRow = q.originY / m_mcuHeight;
    const int lastRow = (q.endY - 1) / m_mcuHeight;
    const int n = m_scanCount;
    auto band = [n](int b) { return n == 1 ? 0 : std::clamp(b, 1, n) - 1; };
    int bands[4] = { band(q.blue), band(q.green), band(q.red), 0 };
    int count = 1;
    if (q.colorMode == kModeRgb || q.colorMode == kModeGrn || q.colorMode == kModeRgba)
        count = 3;
    else if (spp == 2) {
        bands[0] = band(q.input1);
        bands[1] = band(q.input2);
        count = 2;
    }
    const bool alpha = q.colorMode == kModeRgba;
    // Each MCU row is decoded into strips at 1/m_stripScale and converted a
    // row at a time; where every strip sample is wanted, with the bands in
    // file order, rows go straight into the block.
    m_stripScale = scale <= 2 ? 1 : scale;
    const int sub = m_stripScale;
    bool direct = step == sub && q.originX % step == 0 && count == n && !alpha;
    bool inOrder = count == n && !alpha;
    for (int k = 0; k < count; ++k)
        inOrder &= bands[k] == k;
    direct &= inOrder;
    // Whole pixels every step-th strip sample along the row, on a grid
    // that every MCU continues: one plain run rather than a loop per MCU.
    const bool strided = inOrder && spp == n && q.originX % step == 0 && m_mcuWidth % step == 0;
    const int columns = lastCol - firstCol + 1;
    for (int s = 0; s < n; ++s) {
        const JpegComponent& comp = m_components[m_scanComponents[s]];
        m_stripWidths[s] = columns * comp.h * 8 / sub;
        m_strips[s].resize(size_t(m_stripWidths[s]) * comp.v * 8 / sub);
    }
    m_rowBuffer.resize(size_t(6) * columns * m_mcuWidth);
    if (m_coefficients.size() < size_t(kMaxScanBlocks))
        m_coefficients.resize(kMaxScanBlocks);
    m_trackOffsets = false;

    bool ok = true;
    // A row decoded to its end from its start (or from its first index
    // entry) leaves the decoder where the next row starts, with its
    // predictors and restart count: that row needs no seek.
    int continuesAt = -1;
    for (int m = firstRow; ok && m <= lastRow; ++m) {
        const int top = m * m_mcuHeight;
        int y0 = std::max((top + step - 1) / step * step, q.originY);
        int y1 = std::min(top + m_mcuHeight - 1, std::min(m_height, q.endY) - 1);
        if (y0 > y1)
            continue;
        if (m == continuesAt) {
            for (int c = 0; ok && c < firstCol; ++c)
                ok = SkipMcu();
        } else {
            ok = SeekRow(m, firstCol);
        }
        for (int c = firstCol; ok && c <= lastCol; ++c) {
            const int left = c * m_mcuWidth;
            int x0 = std::max((left + step - 1) / step * step, q.originX);
            int x1 = std::min(left + m_mcuWidth - 1, q.endX - 1);
            ok = x0 > x1 ? SkipMcu() : DecodeMcuToStrips(c - firstCol);
        }
        if (!ok)
            break;
        continuesAt = firstCol < 32 && lastCol == m_mcusPerRow - 1 ? m + 1 : -1;
        const int from = firstCol * m_mcuWidth, to = std::min(q.endX, (lastCol + 1) * m_mcuWidth) - 1;
        uint8_t* pixels = m_rowBuffer.data() + m_rowBuffer.size() / 2;
        for (int y = y0; y <= y1; y += step) {
            uint8_t* dst = q.data + size_t((y - q.originY) >> level) * q.stride;
            const int line = (y - top) / sub;
            if (direct) {
                StripRow(line, (q.originX - from) / sub, int(outColumns), dst);
                continue;
            }
            StripRow(line, 0, (to - from) / sub + 1, pixels);
            if (strided) {
                const uint8_t* px = pixels + (q.originX - from) / sub * n;
                const size_t advance = size_t(step / sub) * n;
                uint8_t* out = dst;
                if (n == 3)
                    for (int64_t i = 0; i < outColumns; ++i, px += advance, out += 3) {
                        out[0] = px[0];
                        out[1] = px[1];
                        out[2] = px[2];
                    }
                else
                    for (int64_t i = 0; i < outColumns; ++i, px += advance, out += n)
                        std::memcpy(out, px, size_t(n));
                continue;
            }
            for (int c = firstCol; c <= lastCol; ++c) {
                const int left = c * m_mcuWidth;
                int x0 = std::max((left + step - 1) / step * step, q.originX);
                int x1 = std::min(left + m_mcuWidth - 1, q.endX - 1);
                for (int x = x0; x <= x1; x += step) {
                    const uint8_t* px = pixels + (x - from) / sub * n;
                    uint8_t* out = dst + size_t((x - q.originX) >> level) * spp;
                    for (int k = 0; k < count; ++k)
                        out[k] = px[bands[k]];
                    if (alpha)
                        out[3] = 255;
                }
            }
        }
    }
    m_file.Close();
    return ok || Fail(m_file.OpenFailed() ? "The file cannot be opened" : "The JPEG image data is damaged");
}
