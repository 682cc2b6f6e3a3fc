#pragma once

// The blend of a colour at weight f (0..255) into pixels, shared by the
// canvas's spans and the rasteriser's short spans so both give the same
// bytes.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Blends colour channels (bits 0..7 and 16..23 of both words) at weight f
// (0..255): d + f * (s - d) / 256 rounded down, done as one multiply per pair
// of lanes. The numerator d * (256 - f) + s * f stays below 2^16 per lane.
inline uint32_t BlendPixel(uint32_t d, uint32_t sRbF, uint32_t sGF, uint32_t inv)
{
    uint32_t rb = (((d & 0x00FF00FFu) * inv + sRbF) >> 8) & 0x00FF00FFu;
    uint32_t g = (((d >> 8) & 0xFFu) * inv + sGF) & 0xFF00u;
    return (d & 0xFF000000u) | rb | g;
}

// BlendPixel over n pixels, four at a time where the processor has SSE2:
// every channel's sum stays below 2^16, so four pixels fit 16-bit vector
// lanes and the results are the same.
inline void BlendPixelRun(uint32_t* p, int n, uint32_t colour, uint32_t f)
{
    const uint32_t inv = 256 - f;
    int i = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        const uint64_t v = inv;
        const uint64_t b = (colour & 0xFF) * f, g = ((colour >> 8) & 0xFF) * f, r = ((colour >> 16) & 0xFF) * f;
        // Lanes from high to low: alpha, red, green, blue of two pixels;
        // alpha is multiplied by 256 and shifted back, so it stays. Built
        // as one 64-bit word: lane by lane, the compiler stored 16-bit
        // halves and read them back whole, which stalls every call.
        const __m128i mul = _mm_set1_epi64x(int64_t(uint64_t(256) << 48 | v << 32 | v << 16 | v));
        const __m128i add = _mm_set1_epi64x(int64_t(r << 32 | g << 16 | b));
        const __m128i zero = _mm_setzero_si128();
        for (; i + 4 <= n; i += 4) {
            __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i lo = _mm_unpacklo_epi8(px, zero);
            __m128i hi = _mm_unpackhi_epi8(px, zero);
            lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, mul), add), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, mul), add), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    const uint32_t sRbF = (colour & 0x00FF00FFu) * f;
    const uint32_t sGF = ((colour >> 8) & 0xFFu) * f;
    for (; i < n; ++i)
        p[i] = BlendPixel(p[i], sRbF, sGF, inv);
}
