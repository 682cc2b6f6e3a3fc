#include "foundation/String.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Real(double x, int precision, bool fixed)
{
    String s;
    s.AppendReal(x, precision, fixed);
    return s.GetText();
}

std::string GroupedReal(double x, int precision, bool fixed)
{
    String s;
    s.Set(">");
    s.AppendGroupedReal(x, precision, fixed);
    return s.GetText() + 1;
}

} // namespace

TEST(Number, Integers)
{
    String s;
    s.Set("x");
    s.SetCursor(1);
    s.SetInt(-42);
    EXPECT_STREQ(s.GetText(), "-42");
    EXPECT_EQ(s.GetCursor(), 0);
    s.AppendInt(INT_MIN);
    EXPECT_STREQ(s.GetText(), "-42-2147483648");

    struct Case {
        void (*append)(String&);
        const char* expected;
    } cases[] = {
        { [](String& t) { t.AppendInt(0); }, "0" },
        { [](String& t) { t.AppendInt(INT_MAX); }, "2147483647" },
        { [](String& t) { t.AppendUnsigned(4294967295u); }, "4294967295" },
        { [](String& t) { t.AppendInt64(INT64_MIN); }, "-9223372036854775808" },
        { [](String& t) { t.AppendInt64(1234567890123LL); }, "1234567890123" },
        { [](String& t) { t.AppendHex(1); }, "01000000" },
        { [](String& t) { t.AppendHex(0x00CAC100); }, "00C1CA00" },
        { [](String& t) { t.AppendHex(0xFFFFFFFF); }, "FFFFFFFF" },
        { [](String& t) { t.AppendGroupedInt(-1234); }, "-1 234" },
        { [](String& t) { t.AppendGroupedInt(999); }, "999" },
        { [](String& t) { t.AppendGroupedInt(1234567); }, "1 234 567" },
        { [](String& t) { t.AppendGroupedInt(-1234567); }, "-1 234 567" },
        { [](String& t) { t.AppendGroupedInt(INT_MIN); }, "-2 147 483 648" },
        { [](String& t) { t.AppendGroupedInt(100000); }, "100 000" },
    };
    for (const Case& c : cases) {
        String t;
        c.append(t);
        EXPECT_STREQ(t.GetText(), c.expected);
    }
}

TEST(Number, RealLayouts)
{
    struct Case {
        double x;
        int precision;
        bool fixed;
        const char* expected;
    } cases[] = {
        { 0.1, 12, false, "0.1" },
        { 0.00001, 12, false, "1e-05" },
        { 3e25, 2, true, "100000000000000000000.00" },
        { -3e25, 0, true, "-100000000000000000000" },
        { 3e25, 3, false, "3e+25" },
        { 1e20, 0, true, "100000000000000000000" },
        { 1.0 / 3, 40, false, "0.3333333333333333" }, // 16 significant digits at most
        { 0.1, 20, true, "0.1000000000000000" },
        { 123456789.125, 2, true, "123456789.12" },
        { 123456789.125, 12, false, "123456789.125" },
        { 123456789.125, 3, false, "1.23e+08" },
        { -0.0, 2, true, "-0.00" },
        { -0.0, 12, false, "-0" },
        { 2.5, 0, true, "2" },
        { 123, 0, false, "1e+02" }, // precision 0 counts as 1
        { 1e-7, 3, true, "0.000" },
        { 1e-7, 12, false, "1e-07" },
        { 1234567890123.0, 12, false, "1.23456789012e+12" },
        { 1.5, -3, true, "2" },
        { std::numeric_limits<double>::infinity(), 1, true, "100000000000000000000.0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real(c.x, c.precision, c.fixed), c.expected) << c.x << " " << c.precision;

    String n;
    n.AppendNumber(0.1);
    n.AppendNumber(2.0 / 3);
    EXPECT_STREQ(n.GetText(), "0.10.666666666667");
}

// The layouts are the C library's: compare them over awkward values.
TEST(Number, RealLayoutsMatchPrintf)
{
    const double values[] = { 0.1, 0.5, 1.5, 2.5, -2.5, 1e-7, 9.9999e-5, 1e-4, 123456789.125, -0.0, 0.0,
        0.30000000000000004, 1e15, 999999999999.5, 1e20, 1.0000000000000002e20, 1e21, -1e22, 1e300, 5e-324,
        std::nan(""), std::numeric_limits<double>::infinity() };
    for (double x : values) {
        for (int precision = 0; precision <= 20; ++precision) {
            int p = precision > 16 ? 16 : precision;
            char expected[512];
            double fixedValue = std::fabs(x) > 1e20 ? std::copysign(1e20, x) : x;
            std::snprintf(expected, sizeof expected, "%.*f", p, fixedValue);
            EXPECT_EQ(Real(x, precision, true), expected) << x << " " << precision;
            std::snprintf(expected, sizeof expected, "%.*g", p, x);
            EXPECT_EQ(Real(x, precision, false), expected) << x << " " << precision;
        }
    }
}

TEST(Number, GroupedReals)
{
    struct Case {
        double x;
        int precision;
        bool fixed;
        const char* expected;
    } cases[] = {
        { 1234567.891, 2, true, "1 234 567.89" },
        { 3e25, 2, true, "" },
        { -3e25, 2, false, "" },
        { -1234.5, 1, true, "-1 234.5" },
        { 999.25, 2, true, "999.25" },
        { 123456.0, 0, true, "123 456" },
        { 1e20, 0, true, "100 000 000 000 000 000 000" },
        { 1234567.0, 12, false, "1 234 567" },
        { 1.23456789e15, 3, false, "1.23e+15" }, // the exponent is never grouped
        { 0.000123456, 20, true, "0.0001234560000000" },
        { 1234.5678, -1, true, "1 235" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupedReal(c.x, c.precision, c.fixed), c.expected) << c.x;
}

TEST(Number, TextToIntAndReal)
{
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {
        { "  -42abc", -42 },
        { "\t5", 0 }, // tabs are not skipped
        { "+17", 17 },
        { "", 0 },
        { "x1", 0 },
        // Past the 32-bit range the nearest end, never a wrapped number.
        { "4294967297", 2147483647 },
        { "36007000100", 2147483647 },
        { "-36007000100", -2147483647 - 1 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483647 - 1 },
        { "2147483648", 2147483647 },
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;
    EXPECT_EQ(TextToInt(nullptr), 0);

    struct RealCase {
        const char* text;
        double value;
    } reals[] = {
        { "3.14", 3.14 },
        { "-.5", -0.5 },
        { "1e3", 1000 },
        { "2E-2", 0.02 },
        { " 7", 7 },
        { "\t7", 0 },
        { "", 0 },
        { "-314.15E-2", -3.1415 },
        { "1e", 1 },
    };
    for (const RealCase& c : reals)
        EXPECT_NEAR(TextToReal(c.text), c.value, 1e-12) << c.text;
    EXPECT_EQ(TextToReal(nullptr), 0);
}

TEST(Number, ReadRealAtMovesTheCursor)
{
    struct Case {
        const char* text;
        double value;
        int consumed;
    } cases[] = {
        { "153.12alfa", 153.12, 6 },
        { "5e", 5, 2 }, // the "e" is consumed without digits
        { "  -2.5e+1;", -25, 9 },
        { "", 0, 0 },
        { "abc", 0, 0 },
        { "\t1", 0, 0 },
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        EXPECT_NEAR(ReadRealAt(cursor), c.value, 1e-12) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
    }
    const char* absent = nullptr;
    EXPECT_EQ(ReadRealAt(absent), 0);
    EXPECT_EQ(absent, nullptr);
}

// Texts read as python's float() reads them (the nearest double) by both
// readers, which take the same bytes.
TEST(Number, ReadRealAtIsTheNearestDouble)
{
    struct Case {
        const char* text;
        double value; // python's float() of the number's bytes
        int consumed;
    } cases[] = {
        { "1e26", 1e26, 4 }, // 100000000000000004764729344, not ...987584860160
        { "0.3", 0.3, 3 }, // digits scaled step by step give 0.30000000000000004
        { "-1E+26)", -1e26, 6 },
        { "8.589973e9", 8589973000.0, 10 },
        { "0.1e-2", 0.001, 6 },
        { "123456789012345678901234567890", 1.2345678901234568e29, 30 },
        { "2.2250738585072011e-308", 2.225073858507201e-308, 23 },
        { "  7.5;", 7.5, 5 },
        { "5e", 5, 2 },
        { "5e+x", 5, 3 },
        { "3.", 3, 2 },
        { "-.5", -0.5, 3 },
        { "1e400", HUGE_VAL, 5 },
        { "-1e400", -HUGE_VAL, 6 },
        { "1e-400", 0, 6 },
        { "0.0001e-320", 0, 11 },
        { "100e307", HUGE_VAL, 7 },
        { "", 0, 0 },
        { "abc", 0, 0 },
    };
    for (const Case& c : cases) {
        const char* cursor = c.text;
        EXPECT_EQ(ReadRealLiteralAt(cursor), c.value) << c.text;
        EXPECT_EQ(cursor - c.text, c.consumed) << c.text;
        const char* lenient = c.text;
        EXPECT_EQ(ReadRealAt(lenient), c.value) << c.text;
        EXPECT_EQ(lenient, cursor) << c.text;
        EXPECT_EQ(TextToReal(c.text), c.value) << c.text;
    }
    const char* zero = "-0";
    EXPECT_TRUE(std::signbit(ReadRealLiteralAt(zero)));
    const char* absent = nullptr;
    EXPECT_EQ(ReadRealLiteralAt(absent), 0);
}

TEST(Number, FormattedRealsReadBack)
{
    const double values[] = { 0.1, -123.456, 1e-5, 6.02e23, -7.25e-12, 42 };
    for (double x : values) {
        String s;
        s.AppendNumber(x);
        EXPECT_NEAR(TextToReal(s.GetText()), x, std::fabs(x) * 1e-11) << s.GetText();
        double read = 0;
        s.ReadReal(read);
        EXPECT_NEAR(read, x, std::fabs(x) * 1e-11) << s.GetText();
    }
}

// Reals are written as printf writes them, whichever way the writer takes:
// decimals of a few digits, their neighbours one bit away, powers of ten,
// large and tiny magnitudes, every precision, both layouts.
TEST(Number, RealsMatchPrintf)
{
    std::vector<double> values = { 0.0, -0.0, 1, -1, 0.1, 0.5, 1.5, 12.5, 99.995, 0.0001, 0.00012, 0.00009999,
        9.9999999999999, 999999999999.5, 1e15, 999999999999999.0, 123456789012345.0, 0.30000000000000004,
        600123.45, -5200000.01, 1e-5, 1234.5678, 100, 1000000, 2.675, 1.005, 4503599627370496.5,
        // Whole numbers at the edges of the layouts without an exponent.
        547000, -5264000, 999999999999.0, 1e12, -99999999999999.0, 4294967296.0, 2147483648.0 };
    uint64_t state = 88172645463325252ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 4000; ++i) {
        int digits = int(next() % 16);
        double scale = std::pow(10.0, double(int(next() % 12)));
        double v = double(next() % 10000000000000000ull) / std::pow(10.0, double(digits)) / scale;
        values.push_back(next() % 2 ? v : -v);
        values.push_back(std::nextafter(v, 1e300));
        values.push_back(double(int64_t(next() % 2000000)) / 100.0);
        // Results of arithmetic on such decimals, a bit off any short decimal.
        values.push_back(double(next() % 400) / 100.0 * 2 + double(next() % 45) + double(next() % 1000));
        values.push_back(double(next() % 100000) * 0.001 / 3);
        // Halfway between two 12-digit decimals and one bit either side.
        const double half = (double(next() % 1000000000000ull) + 0.5) / std::pow(10.0, double(next() % 16));
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0));
        values.push_back(std::nextafter(half, 1e300));
    }
    // Just below and above powers of ten, where the exponent may change.
    for (int e = -5; e <= 16; ++e) {
        const double p = std::pow(10.0, double(e));
        values.push_back(std::nextafter(p, 0.0));
        values.push_back(std::nextafter(p, 1e300));
        values.push_back(p * (1 - 4e-13));
        values.push_back(p * (1 - 6e-13));
    }
    for (double x : values) {
        for (int precision = 0; precision <= 17; ++precision) {
            for (bool fixed : { false, true }) {
                char expected[512];
                std::snprintf(expected, sizeof expected, fixed ? "%.*f" : "%.*g", std::min(precision, 16), x);
                ASSERT_EQ(Real(x, precision, fixed), expected)
                    << x << " precision " << precision << " fixed " << fixed;
            }
        }
    }
}

// A file's number at a column's decimals. Where ten to the decimals times the
// value stays below 10^15 the C library's exact rounding names the same
// text (without the sign of a value that rounds to zero); decimals a value
// lacks are padded; a value with more digits than its shortest form shows at
// the places keeps that form, padded.
TEST(Number, FixedTextsAtTheirDecimals)
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 0.125, 2.675, 1.005, 99.995, 1e-7, -1e-7, 0.004, -0.004,
        123456789.25, 999999999999999.0 / 1e3, 1e14 - 0.5};
    for (int i = 0; i < 3000; ++i) {
        const int places = int(next() % 16);
        const double v = double(next() % 1000000000000000ull) / std::pow(10.0, double(places));
        values.push_back(next() % 2 ? v : -v);
        values.push_back(std::nextafter(v, 1e300));
        values.push_back(double(next() % 100000) * 0.001 / 3);
    }
    char ours[kFixedTextBytes];
    for (double x : values) {
        for (int decimals = 0; decimals <= 18; ++decimals) {
            if (!(std::fabs(x) * std::pow(10.0, decimals) < 1e15))
                continue;
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", decimals, x);
            std::string want = expected;
            if (want[0] == '-' && want.find_first_not_of("0.", 1) == std::string::npos)
                want.erase(0, 1);
            const int n = FormatFixedInto(x, decimals, ours);
            ASSERT_EQ(std::string(ours, size_t(n)), want) << x << " at " << decimals;
            ASSERT_EQ(ours[n], 0);
        }
    }
    // Past that range a value of few decimals is those decimals padded with
    // zeros (a column of 15 or 18 decimals), as the C library writes it at
    // its own places.
    for (int i = 0; i < 3000; ++i) {
        const int places = int(next() % 5);
        const double v = double(next() % 10000000000ull) / std::pow(10.0, double(places)) * (i % 2 ? 1 : -1);
        for (int decimals = places; decimals <= 18; ++decimals) {
            if (std::fabs(v) * std::pow(10.0, decimals) < 1e15)
                continue;
            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", places, v);
            std::string want = expected;
            if (places == 0 && decimals > 0)
                want += '.';
            want.append(size_t(decimals - places), '0');
            const int n = FormatFixedInto(v, decimals, ours);
            ASSERT_EQ(std::string(ours, size_t(n)), want) << v << " at " << decimals;
        }
    }
    // Past that range the shortest form decides: 0.1 is not written with
    // the binary value's tail, a large whole number keeps its digits.
    const std::pair<double, const char*> cases[] = {{0.1, "0.100000000000000000"},
        {-2.5e-3, "-0.002500000000000000"}, {123456789012345678.0, "123456789012345680.00"},
        {4503599627370497.0, "4503599627370497.000"}};
    const int places[] = {18, 18, 2, 3};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const int n = FormatFixedInto(cases[k].first, places[k], ours);
        EXPECT_EQ(std::string(ours, size_t(n)), cases[k].second) << cases[k].first;
    }
}

// What a numeric field of a width and decimals can keep of a typed text: the
// limits of a DBF number column (sign and point count in the width), an
// Int's 32 bits and the digits a double holds; never the number that stands
// for an empty cell.
TEST(Number, TypedNumbersFitTheirField)
{
    struct Case {
        const char* text;
        int type, width, decimals;
        NumberMisfit misfit;
    } cases[] = {
        { "9300000.5", ValueReal, 20, 12, NumberMisfit::None },
        { "922337.1875", ValueReal, 20, 13, NumberMisfit::None },
        { "123456.789", ValueReal, 10, 3, NumberMisfit::None },
        { "-123456.789", ValueReal, 10, 3, NumberMisfit::Width },
        { "1234567890", ValueReal, 10, 3, NumberMisfit::Width },
        { "12345678901234.5678", ValueReal, 10, 3, NumberMisfit::Decimals },
        { "12345678901234.567", ValueReal, 10, 3, NumberMisfit::Width },
        { "1.2300", ValueReal, 10, 2, NumberMisfit::None },
        { "1e16", ValueReal, 14, 3, NumberMisfit::Width },
        { "1e16", ValueReal, 21, 3, NumberMisfit::None },
        { "9007199254740992", ValueReal, 20, 0, NumberMisfit::None },
        { "9007199254740993", ValueReal, 20, 0, NumberMisfit::Digits },
        { "9200000000000000000", ValueReal, 19, 0, NumberMisfit::None },
        { "9300000.123456789012", ValueReal, 20, 12, NumberMisfit::Digits },
        { "1e400", ValueReal, 20, 0, NumberMisfit::Range },
        { "2147483647", ValueInt, 10, 0, NumberMisfit::None },
        { "-2147483648", ValueInt, 11, 0, NumberMisfit::None },
        { "2147483648", ValueInt, 11, 0, NumberMisfit::Range },
        { "-2147483649", ValueInt, 11, 0, NumberMisfit::Range },
        { "36007000100", ValueInt, 11, 0, NumberMisfit::Range },
        { "-2147483648", ValueInt, 10, 0, NumberMisfit::Width },
        { "1.5", ValueInt, 8, 0, NumberMisfit::Decimals },
        { "12a", ValueReal, 10, 2, NumberMisfit::NotNumber },
        { "1e", ValueReal, 10, 2, NumberMisfit::NotNumber },
        { "-", ValueInt, 10, 0, NumberMisfit::NotNumber },
        { "", ValueReal, 10, 2, NumberMisfit::None },
        { "  ", ValueInt, 10, 0, NumberMisfit::None },
        { "-9999", ValueInt, 11, 0, NumberMisfit::NoValue },
        { "-9.999e3", ValueReal, 10, 4, NumberMisfit::NoValue },
        { "9999", ValueInt, 11, 0, NumberMisfit::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(CheckNumberTextFit(c.text, c.type, c.width, c.decimals)), int(c.misfit))
            << c.text << " in " << c.width << "." << c.decimals;
    // The number of a text that fits comes back with it.
    double v = 0;
    EXPECT_EQ(CheckNumberTextFit("+9300000.3", ValueReal, 20, 12, &v), NumberMisfit::None);
    EXPECT_EQ(v, 9300000.3);
}

// A calculated real against its field's width: it fits when its form at
// the decimals is no longer than the width. Expected from python: the form
// is "%.*f" % (d, Decimal(repr(v))) when that has no more places, else
// Decimal(v) rounded at d places ties to even, a zero without its sign.
TEST(Number, RealsFitTheirFieldsWidth)
{
    struct Case {
        int width, decimals;
        double v;
        bool fits;
    } cases[] = {
        {8, 2, 9999.99, true},            // "9999.99"
        {8, 2, 99999.99, true},           // "99999.99"
        {8, 2, 99999.996, false},         // "100000.00"
        {8, 2, -9999.99, true},           // "-9999.99"
        {8, 2, -99999.99, false},         // "-99999.99"
        {4, 2, -0.004, true},             // "0.00"
        {4, 2, -0.006, false},            // "-0.01"
        {4, 2, 9.994, true},              // "9.99"
        {4, 2, 9.996, false},             // "10.00"
        {3, 0, 999.4, true},              // "999"
        {3, 0, 999.5, false},             // "1000"
        {3, 0, -99.4, true},              // "-99"
        {3, 0, -99.5, false},             // "-100"
        {2, 0, -0.4, true},               // "0"
        {16, 2, 1234567890123.45, true},  // "1234567890123.45"
        {16, 2, 12345678901234.5, false}, // "12345678901234.50"
        {16, 2, -123456789012.34, true},  // "-123456789012.34"
        {16, 2, -1234567890123.4, false}, // "-1234567890123.40"
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckNumberFit(c.v, ValueReal, c.width, c.decimals) == NumberMisfit::None, c.fits)
            << c.v << " in " << c.width << "." << c.decimals;
    EXPECT_EQ(CheckNumberFit(1e300, ValueReal, 0, 2), NumberMisfit::None); // no width
    EXPECT_EQ(CheckNumberFit(HUGE_VAL, ValueReal, 0, 2), NumberMisfit::Range);
    EXPECT_EQ(CheckNumberFit(std::nan(""), ValueReal, 20, 2), NumberMisfit::Range);
}

// The quick test a calculated value takes before it is rounded to its
// decimals: whatever it says fits must fit after any move of up to its
// slack. The forms come from the C library's "%.*f", the edges from each
// width's largest form and the values around it.
TEST(Number, RealsQuicklyJudgedToFitFitAfterRounding)
{
    int judged = 0;
    for (int width = 1; width <= 20; ++width) {
        for (int decimals = 0; decimals <= 6; ++decimals) {
            const double unit = std::pow(10.0, -decimals);
            const int whole = width - (decimals > 0 ? decimals + 1 : 0);
            if (whole < 1)
                continue;
            const double largest = std::pow(10.0, whole) - unit; // all nines
            for (const double base : {largest, largest / 10, unit, 0.0})
                for (const double step : {-3.0, -2.5, -2.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0})
                    for (const double sign : {1.0, -1.0}) {
                        const double v = sign * (base + step * unit);
                        if (!RealFitsByMagnitude(v, width, decimals, 0.5))
                            continue;
                        ++judged;
                        for (const double move : {-0.5, 0.0, 0.5}) {
                            char text[64];
                            const int n = std::snprintf(text, sizeof text, "%.*f", decimals, v + move * unit);
                            EXPECT_LE(n, width) << v << " moved " << move << " in " << width << "." << decimals;
                        }
                    }
        }
    }
    EXPECT_GT(judged, 100); // the quick test does answer yes
    EXPECT_FALSE(RealFitsByMagnitude(std::nan(""), 10, 2, 0.5));
    EXPECT_FALSE(RealFitsByMagnitude(HUGE_VAL, 10, 2, 0.5));
    EXPECT_TRUE(RealFitsByMagnitude(1e300, 0, 2, 0.5)); // no width
}
