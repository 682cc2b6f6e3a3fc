#include "foundation/String.h"
#include "foundation/Value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxPrecision = 16;
// Fixed layouts stop growing here: larger magnitudes are written as this.
constexpr double kFixedLimit = 1e20;

constexpr char kDigitPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Decimal digits of a magnitude, written backwards from end, two at a time;
// returns the start.
char* WriteDigits(uint64_t magnitude, char* end)
{
    while (magnitude >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * magnitude, 2);
    } else {
        *--end = char('0' + magnitude);
    }
    return end;
}

uint64_t Magnitude(int64_t n)
{
    return n < 0 ? 0 - uint64_t(n) : uint64_t(n);
}

constexpr double kPowers[16]
    = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15 };

// The decimal printf writes for a magnitude ax that is no short decimal:
// ax * 10^d rounded to a whole number, d being the layout's decimals ("%f")
// or what leaves precision significant digits ("%g", trailing zeros then
// dropped). The product is off by at most half its last bit, so it decides
// the rounding whenever its fraction is farther than that from one half;
// false where only the exact binary expansion can tell, or where "%g" would
// change its exponent.
bool RoundDecimal(double ax, int precision, bool fixed, uint64_t& scaled, int& decimals)
{
    int d = precision;
    if (!fixed) {
        // 10^e <= ax < 10^(e+1); a magnitude just above a negative power of
        // ten may be taken one lower, which the range check below refuses.
        int e = -4;
        if (ax >= 1) {
            e = 0;
            while (e < 15 && ax >= kPowers[e + 1])
                ++e;
        } else if (ax >= 1e-1) {
            e = -1;
        } else if (ax >= 1e-2) {
            e = -2;
        } else if (ax >= 1e-3) {
            e = -3;
        }
        d = precision - 1 - e;
    }
    if (d < 0 || d > 15)
        return false;
    double s = ax * kPowers[d];
    if (!(s < 9007199254740992.0))
        return false;
    double whole = std::floor(s);
    double fraction = s - whole;
    if (std::fabs(fraction - 0.5) <= s * 0x1p-51)
        return false;
    uint64_t r = uint64_t(whole) + (fraction > 0.5 ? 1 : 0);
    if (!fixed) {
        if (!(double(r) > kPowers[precision - 1] && double(r) < kPowers[precision]))
            return false;
        // Trailing zeros go in pairs first: fewer dependent divisions.
        while (d > 1 && r % 100 == 0) {
            r /= 100;
            d -= 2;
        }
        if (d > 0 && r % 10 == 0) {
            r /= 10;
            --d;
        }
    }
    scaled = r;
    decimals = d;
    return true;
}

// What "%.*g" and "%.*f" write, without printf, for the usual values of
// tables: x's rounding is plain (RoundDecimal), or x is the double nearest
// to a decimal of at most fifteen digits that the layout shows in full (no
// exponent, no rounding). Then printf writes exactly that decimal, with
// "%g" dropping trailing zeros and "%f" padding them to the precision.
// Returns 0 for any other x.
int FormatDecimal(double x, int precision, bool fixed, char* buffer)
{
    double ax = std::fabs(x);
    // Whole numbers below 10^precision (coordinates in metres, counts):
    // "%g" writes their digits alone.
    if (!fixed && precision > 0 && precision <= 15 && ax < kPowers[precision] && ax == std::floor(ax)) {
        const uint64_t whole = uint64_t(ax);
        int count = 1;
        while (count < precision && double(whole) >= kPowers[count])
            ++count;
        char* out = buffer;
        if (std::signbit(x))
            *out++ = '-';
        WriteDigits(whole, out + count);
        out[count] = 0;
        return int(out + count - buffer);
    }
    if (!(ax >= 1e-4 && ax < 1e15) || precision > 15 || (!fixed && precision == 0))
        return 0;
    if (!fixed && ax >= kPowers[precision])
        return 0; // "%g" would use an exponent
    int decimals = -1;
    uint64_t scaled = 0;
    const bool rounded = RoundDecimal(ax, precision, fixed, scaled, decimals);
    for (int d = 0; d <= 15 && !rounded; ++d) {
        double s = ax * kPowers[d];
        if (s >= 9007199254740992.0)
            return 0;
        double r = std::nearbyint(s);
        // Both exact below 2^53: the division is the nearest double to r / 10^d.
        if (r / kPowers[d] == ax) {
            decimals = d;
            scaled = uint64_t(r);
            break;
        }
    }
    if (decimals < 0)
        return 0;
    char digits[24];
    char* end = digits + sizeof digits;
    char* start = WriteDigits(scaled, end);
    int count = int(end - start);
    if (rounded) {
        // Already what printf writes.
    } else if (fixed) {
        // "%f" would round; or it shows so many digits that the binary
        // value's own ones, not zeros, fill the end.
        if (decimals > precision || (count > decimals ? count - decimals : 0) + precision > 15)
            return 0;
    } else {
        // Significant digits: those of scaled (it has no trailing zero when
        // decimals > 0; trailing zeros of an integer are not significant).
        int significant = count;
        for (const char* p = end - 1; decimals == 0 && p > start && *p == '0'; --p)
            --significant;
        if (significant > precision)
            return 0;
    }
    // The decimal is digits x 10^-decimals: a whole part, then a fraction
    // of decimals digits (zeros first when the digits are fewer).
    char* out = buffer;
    if (std::signbit(x))
        *out++ = '-';
    if (count > decimals) {
        std::memcpy(out, start, size_t(count - decimals));
        out += count - decimals;
    } else {
        *out++ = '0';
    }
    int shown = fixed ? precision : decimals;
    if (shown > 0) {
        *out++ = '.';
        for (int k = count; k < decimals; ++k)
            *out++ = '0';
        int tail = count < decimals ? count : decimals;
        std::memcpy(out, end - tail, size_t(tail));
        out += tail;
        for (int k = decimals; k < shown; ++k)
            *out++ = '0';
    }
    *out = 0;
    return int(out - buffer);
}

// Formats x with "%.*f" or "%.*g" into buffer (at least 64 bytes).
int FormatReal(double x, int precision, bool fixed, char* buffer, size_t size)
{
    if (size >= 64) {
        if (int n = FormatDecimal(x, precision, fixed, buffer))
            return n;
    }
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

int FormatRealInto(double x, int precision, bool fixed, char* buffer)
{
    if (precision > kMaxPrecision)
        precision = kMaxPrecision;
    if (precision < 0)
        precision = 0;
    if (fixed && std::fabs(x) > kFixedLimit)
        x = std::signbit(x) ? -kFixedLimit : kFixedLimit;
    return FormatReal(x, precision, fixed, buffer, 64);
}

void String::AppendReal(double x, int precision, bool fixed)
{
    char buffer[64];
    AppendBytes(buffer, FormatRealInto(x, precision, fixed, buffer));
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

namespace {

constexpr double kPowersOfTen[19] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18};

// The common case without the shortest-form search. When x times ten to the
// places stays below 10^15, at most one text of that many places reads back
// as x: the integer r nearest the product names it when r / 10^places (a
// correctly rounded division of two exact doubles) is x. Otherwise no text
// of the places reads back, the full way would round x at the last place,
// and r is that rounding too unless the product lies so near a half that its
// own rounding (under 0.12 here) could have moved it across. -1 for those
// and for larger values: the full way then decides.
// With more places than the product allows, a shorter text that reads back
// as x (found the same way) is its shortest form, and its digits padded with
// zeros are the answer.
int FormatFixedFast(double x, int decimals, char* buffer)
{
    int places = decimals;
    double r = 0;
    const double scaled = x * kPowersOfTen[decimals];
    if (std::fabs(scaled) < 1e15) {
        r = std::nearbyint(scaled);
        if (r / kPowersOfTen[decimals] != x && !(std::fabs(scaled - r) < 0.375))
            return -1;
    } else {
        places = -1;
        for (int k = 0; k < decimals && std::fabs(x * kPowersOfTen[k]) < 1e15; ++k) {
            r = std::nearbyint(x * kPowersOfTen[k]);
            if (r / kPowersOfTen[k] == x) {
                places = k;
                break;
            }
        }
        if (places < 0)
            return -1;
    }
    const int64_t n = int64_t(r);
    uint64_t magnitude = n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n);
    char digits[24];
    char* const end = digits + sizeof digits;
    char* start = WriteDigits(magnitude, end);
    // At least one digit before the point.
    while (end - start < places + 1)
        *--start = '0';
    char* p = buffer;
    if (n < 0)
        *p++ = '-'; // what rounds to zero has no sign: n is 0 then
    const size_t whole = size_t(end - start - places);
    std::memcpy(p, start, whole);
    p += whole;
    if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, start + whole, size_t(places));
        p += places;
        std::memset(p, '0', size_t(decimals - places));
        p += decimals - places;
    }
    *p = 0;
    return int(p - buffer);
}

} // namespace

int FormatFixedInto(double x, int decimals, char* buffer)
{
    if (!std::isfinite(x))
        return 0;
    decimals = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
    if (const int fast = FormatFixedFast(x, decimals, buffer); fast >= 0)
        return fast;
    char* const end = buffer + kFixedTextBytes - 24;
    auto written = std::to_chars(buffer, end, x, std::chars_format::fixed);
    if (written.ec != std::errc())
        return 0;
    const char* point = static_cast<const char*>(std::memchr(buffer, '.', size_t(written.ptr - buffer)));
    const int shown = point ? int(written.ptr - point - 1) : 0;
    char* p = written.ptr;
    if (shown > decimals) {
        // More digits than the places: the double rounded at the last one.
        written = std::to_chars(buffer, end, x, std::chars_format::fixed, decimals);
        if (written.ec != std::errc())
            return 0;
        p = written.ptr;
    } else {
        if (decimals > 0 && !point)
            *p++ = '.';
        for (int k = shown; k < decimals; ++k)
            *p++ = '0';
    }
    *p = 0;
    // What rounds to zero is written without a sign.
    if (buffer[0] == '-' && std::strspn(buffer + 1, "0.") == size_t(p - buffer - 1)) {
        std::memmove(buffer, buffer + 1, size_t(p - buffer));
        --p;
    }
    return int(p - buffer);
}

namespace {

bool IsIntType(int type)
{
    return type < ValueReal;
}

// A decimal text as its significant digits and the power of ten of the
// last one: "-012.50" gives "125" and -1. False when it is not wholly a
// number; zero gives no digits.
bool SplitDecimal(const char* text, std::string& digits, int& lastPower, bool& negative)
{
    const char* p = text;
    negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int fraction = 0;
    bool any = false, inFraction = false;
    digits.clear();
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            any = true;
            if (!(digits.empty() && *p == '0'))
                digits.push_back(*p);
            if (inFraction)
                ++fraction;
        } else if (*p == '.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool down = false;
        if (*p == '+' || *p == '-')
            down = *p++ == '-';
        if (*p < '0' || *p > '9')
            return false;
        while (*p >= '0' && *p <= '9') {
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        if (down)
            exponent = -exponent;
    }
    if (*p)
        return false;
    lastPower = int(exponent) - fraction;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++lastPower;
    }
    if (digits.empty())
        lastPower = 0;
    return true;
}

} // namespace

bool RealFitsByMagnitude(double v, int width, int decimals, double slack)
{
    // Below 1e15 units of its last decimal a number's form lies within half
    // a unit of it, so one that stays a unit (and its slack) below the
    // width's whole digits (a place kept for the sign) fits without being
    // written out.
    if (width <= 0)
        return std::isfinite(v);
    const int places = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
    const int whole = width - (places > 0 ? places + 1 : 0) - 1;
    const double reach = std::fabs(v) * kPowersOfTen[places] + slack + 1;
    return whole >= 1 && whole <= 18 && reach < 1e15 && reach < kPowersOfTen[whole] * kPowersOfTen[places];
}

NumberMisfit CheckNumberFit(double v, int type, int width, int decimals)
{
    if (!std::isfinite(v))
        return NumberMisfit::Range;
    const bool integer = IsIntType(type);
    if (integer && !(v >= -2147483648.0 && v <= 2147483647.0))
        return NumberMisfit::Range;
    if (integer) {
        // The digits counted: the field calculator asks for every row.
        int64_t n = int64_t(v); // as an Int cell takes it: truncated
        int length = n < 0 ? 2 : 1;
        for (n = n < 0 ? -n : n; n >= 10; n /= 10)
            ++length;
        return width > 0 && length > width ? NumberMisfit::Width : NumberMisfit::None;
    }
    // The form is empty only for what is not finite.
    if (width <= 0 || RealFitsByMagnitude(v, width, decimals, 0))
        return NumberMisfit::None;
    const int places = decimals < 0 ? 0 : decimals > 18 ? 18 : decimals;
    char text[kFixedTextBytes];
    const int n = FormatFixedInto(v, places, text);
    if (n <= 0)
        return NumberMisfit::Range;
    return width > 0 && n > width ? NumberMisfit::Width : NumberMisfit::None;
}

NumberMisfit CheckNumberTextFit(const char* text, int type, int width, int decimals, double* value)
{
    if (!text)
        return NumberMisfit::None;
    while (*text == ' ')
        ++text;
    std::string typed(text);
    while (!typed.empty() && typed.back() == ' ')
        typed.pop_back();
    if (typed.empty())
        return NumberMisfit::None;
    std::string digits;
    int lastPower = 0;
    bool negative = false;
    if (!SplitDecimal(typed.c_str(), digits, lastPower, negative))
        return NumberMisfit::NotNumber;
    const bool integer = IsIntType(type);
    const int places = integer ? 0 : (decimals < 0 ? 0 : decimals > 18 ? 18 : decimals);
    if (-lastPower > places)
        return NumberMisfit::Decimals;
    const char* start = typed.c_str() + (typed[0] == '+' ? 1 : 0);
    double v = 0;
    const auto read = std::from_chars(start, typed.c_str() + typed.size(), v);
    if (read.ec != std::errc() && read.ec != std::errc::result_out_of_range)
        return NumberMisfit::NotNumber;
    if (read.ec == std::errc::result_out_of_range || !std::isfinite(v))
        return NumberMisfit::Range;
    const NumberMisfit fit = CheckNumberFit(v, type, width, decimals);
    if (fit != NumberMisfit::None)
        return fit;
    // What would be kept, read back as digits, must be what was typed.
    char kept[kFixedTextBytes];
    const int n = FormatFixedInto(v, places, kept);
    kept[n] = 0;
    std::string keptDigits;
    int keptPower = 0;
    bool keptNegative = false;
    if (!SplitDecimal(kept, keptDigits, keptPower, keptNegative) || keptDigits != digits
        || (!digits.empty() && keptPower != lastPower))
        return NumberMisfit::Digits;
    // A cell holding it reads as empty: typed, it would be saved as no value.
    if (integer ? int(v) == NoIntValue : v == NoRealValue)
        return NumberMisfit::NoValue;
    if (value)
        *value = v;
    return NumberMisfit::None;
}

const char* NumberMisfitText(NumberMisfit misfit)
{
    switch (misfit) {
    case NumberMisfit::None: return "";
    case NumberMisfit::NotNumber: return "Not a number";
    case NumberMisfit::Decimals: return "More decimals than the field keeps";
    case NumberMisfit::Digits: return "More digits than a number keeps";
    case NumberMisfit::Range: return "Past the range of the field";
    case NumberMisfit::Width: return "Longer than the field's width";
    case NumberMisfit::NoValue: return "-9999 stands for an empty value";
    }
    return "";
}
