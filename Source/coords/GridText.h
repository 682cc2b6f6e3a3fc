#pragma once

#include <charconv>
#include <cmath>
#include <cstring>

// Reads one decimal number at p: leading blanks and tabs skipped, an optional
// sign, digits with an optional fraction and exponent. Moves p past it and
// answers true; false (p unchanged) when no digit is there. Independent of
// the locale, unlike the C library's readers.
inline bool ReadGridNumber(const char*& p, double& out)
{
    const char* s = p;
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    const char* digits = s;
    bool any = false;
    while (*s >= '0' && *s <= '9') {
        ++s;
        any = true;
    }
    if (*s == '.') {
        ++s;
        while (*s >= '0' && *s <= '9') {
            ++s;
            any = true;
        }
    }
    if (!any)
        return false;
    if (*s == 'e' || *s == 'E') {
        const char* e = s + 1;
        if (*e == '+' || *e == '-')
            ++e;
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9')
                ++e;
            s = e;
        }
    }
    double v = 0;
    auto result = std::from_chars(digits, s, v, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: a negative exponent underflows to 0.
        const char* e = digits;
        while (e < s && *e != 'e' && *e != 'E')
            ++e;
        v = e + 1 < s && e[1] == '-' ? 0.0 : HUGE_VAL;
    }
    out = negative ? -v : v;
    p = s;
    return true;
}
