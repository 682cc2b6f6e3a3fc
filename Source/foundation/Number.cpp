#include "foundation/String.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kMaxPrecision = 16;
// Fixed layouts stop growing here: larger magnitudes are written as this.
constexpr double kFixedLimit = 1e20;

// Decimal digits of a magnitude, written backwards from end; returns the start.
char* WriteDigits(uint64_t magnitude, char* end)
{
    do {
        *--end = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    return end;
}

uint64_t Magnitude(int64_t n)
{
    return n < 0 ? 0 - uint64_t(n) : uint64_t(n);
}

// Formats x with "%.*f" or "%.*g" into buffer (at least 64 bytes).
int FormatReal(double x, int precision, bool fixed, char* buffer, size_t size)
{
    int n = std::snprintf(buffer, size, fixed ? "%.*f" : "%.*g", precision, x);
    return n < 0 ? 0 : (n >= int(size) ? int(size) - 1 : n);
}

} // namespace

void String::SetInt(int n)
{
    Set("");
    AppendInt(n);
}

void String::AppendInt(int n)
{
    AppendInt64(n);
}

void String::AppendUnsigned(unsigned n)
{
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* start = WriteDigits(n, end);
    AppendBytes(start, int(end - start));
}

void String::AppendInt64(int64_t n)
{
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* start = WriteDigits(Magnitude(n), end);
    if (n < 0)
        *--start = '-';
    AppendBytes(start, int(end - start));
}

void String::AppendHex(uint32_t n)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char text[8];
    for (int k = 0; k < 4; ++k) {
        unsigned byte = (n >> (8 * k)) & 0xFF;
        text[2 * k] = kDigits[byte >> 4];
        text[2 * k + 1] = kDigits[byte & 15];
    }
    AppendBytes(text, 8);
}

void String::AppendReal(double x, int precision, bool fixed)
{
    if (precision > kMaxPrecision)
        precision = kMaxPrecision;
    if (precision < 0)
        precision = 0;
    if (fixed && std::fabs(x) > kFixedLimit)
        x = std::signbit(x) ? -kFixedLimit : kFixedLimit;
    char buffer[64];
    int n = FormatReal(x, precision, fixed, buffer, sizeof buffer);
    AppendBytes(buffer, n);
}

void String::AppendGroupedInt(int n)
{
    char buffer[24];
    char* end = buffer + sizeof buffer;
    char* start = WriteDigits(Magnitude(n), end);
    int digits = int(end - start);
    if (n < 0)
        AppendChar('-');
    for (int k = 0; k < digits; ++k) {
        AppendChar(start[k]);
        int remaining = digits - 1 - k;
        if (remaining > 0 && remaining % 3 == 0)
            AppendChar(' ');
    }
}

void String::AppendGroupedReal(double x, int precision, bool fixed)
{
    if (x < -kFixedLimit || x > kFixedLimit)
        return;
    if (precision > kMaxPrecision)
        precision = kMaxPrecision;
    if (precision < 0)
        precision = 0;
    char buffer[64];
    int n = FormatReal(x, precision, fixed, buffer, sizeof buffer);
    int k = 0;
    if (k < n && (buffer[k] == '-' || buffer[k] == '+'))
        AppendChar(buffer[k++]);
    int digitsStart = k;
    while (k < n && buffer[k] >= '0' && buffer[k] <= '9')
        ++k;
    int digits = k - digitsStart;
    for (int i = 0; i < digits; ++i) {
        AppendChar(buffer[digitsStart + i]);
        int remaining = digits - 1 - i;
        if (remaining > 0 && remaining % 3 == 0)
            AppendChar(' ');
    }
    AppendBytes(buffer + k, n - k);
}
