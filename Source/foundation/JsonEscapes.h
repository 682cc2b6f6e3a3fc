#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// What each byte of a text becomes inside a JSON string, as String::AppendJson
// writes it: 0 itself, 1 nothing (a control byte without a two-letter escape,
// or the terminator), otherwise the letter after a backslash. Writers copy the
// runs of 0 bytes at once.
struct JsonEscapeTable {
    char code[256] = {};
    constexpr JsonEscapeTable()
    {
        for (int c = 0; c < 0x20; ++c)
            code[c] = 1;
        code[int('\b')] = 'b';
        code[int('\t')] = 't';
        code[int('\n')] = 'n';
        code[int('\f')] = 'f';
        code[int('\r')] = 'r';
        code[int('"')] = '"';
        code[int('/')] = '/';
        code[int('\\')] = '\\';
    }
};
inline constexpr JsonEscapeTable kJsonEscapes;

// The n bytes of text (a 0 among them ends it) escaped as String::AppendJson
// escapes them, without the quotes, at out; out has room for 2 n bytes.
// Sixteen bytes are compared at once and copied ahead, so a run of plain
// bytes costs no look-up per byte. Returns the end.
inline char* PutJsonEscaped(char* out, const char* text, size_t n)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* const end = p + n;
    for (;;) {
#ifdef __SSE2__
        const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('/'), backslash = _mm_set1_epi8('\\'),
                      control = _mm_set1_epi8(0x1f);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
            const __m128i flagged = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, slash)),
                _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(_mm_max_epu8(v, control), control)));
            const unsigned mask = unsigned(_mm_movemask_epi8(flagged));
            if (mask == 0) {
                p += 16;
                out += 16;
                continue;
            }
            const int plain = std::countr_zero(mask);
            p += plain;
            out += plain;
            break;
        }
#endif
        while (p < end && kJsonEscapes.code[*p] == 0)
            *out++ = char(*p++);
        if (p == end || *p == 0)
            return out;
        const char code = kJsonEscapes.code[*p++];
        if (code != 1) {
            *out++ = '\\';
            *out++ = code;
        }
    }
}
