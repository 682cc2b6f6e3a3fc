#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

namespace {

Value Make(int type, int i, double r, const char* t)
{
    Value v;
    v.type = type;
    v.integer = i;
    v.real = r;
    if (t)
        v.text.Set(t);
    return v;
}

Value MakeInt(int type, int i) { return Make(type, i, 0, nullptr); }
Value MakeReal(int type, double r) { return Make(type, 0, r, nullptr); }
Value MakeText(int type, const char* t) { return Make(type, 0, 0, t); }

std::string TextOf(const Value& v)
{
    const char* t = v.GetText();
    return t ? std::string(t) : std::string("<none>");
}

} // namespace

TEST(Value, NewValueAndTheFirstSetTypeOnlyChangeTheCode)
{
    Value v;
    EXPECT_EQ(v.type, ValueNone);
    EXPECT_EQ(v.integer, 0);
    EXPECT_EQ(v.real, 0.0);
    v.integer = 42; // nothing converts out of type 0
    v.SetType(ValueReal);
    EXPECT_EQ(v.type, ValueReal);
    EXPECT_EQ(v.GetReal(), 0.0);
}

TEST(Value, TextFormOfEveryKind)
{
    struct Case {
        Value value;
        const char* expected; // "<none>" for no text
    } cases[] = {
        {MakeInt(ValueInt, 5), "5"},
        {MakeInt(ValueInt, -9999), "<none>"},
        {MakeInt(ValueBool, 1), "1"},
        {MakeInt(ValueColor, 0xFF00FF), "16711935"},
        {MakeReal(ValueReal, 0.1), "0.1"},
        {MakeReal(ValueReal, 1.0 / 3), "0.333333333333"},
        {MakeReal(ValueReal, -9999.0), "<none>"},
        {MakeReal(ValueDate, 63113731200.0), "63113731200"},
        {MakeReal(ValueRange, 1e15), "1e+15"},
        {MakeText(ValueString, "alfa"), "alfa"},
        {MakeText(ValueString, ""), ""},
        {Make(ValueExpression, 0, 0, nullptr), "<none>"},
        {MakeText(40, "unlisted code is a text"), "unlisted code is a text"},
    };
    for (Case& c : cases)
        EXPECT_EQ(TextOf(c.value), c.expected) << "type " << c.value.type;
}

TEST(Value, NullNumberLeavesTheScratchTextAlone)
{
    Value v = MakeInt(ValueInt, 12);
    EXPECT_EQ(TextOf(v), "12");
    v.integer = -9999;
    EXPECT_EQ(v.GetText(), nullptr);
    EXPECT_STREQ(v.text.GetText(), "12");
}

TEST(Value, IntAndRealReadsOfEveryKind)
{
    struct Case {
        Value value;
        int asInt;
        double asReal;
    } cases[] = {
        {MakeInt(ValueInt, -9999), -9999, -9999.0},
        {MakeReal(ValueReal, 2.9), 2, 2.9},
        {MakeReal(ValueReal, -2.9), -2, -2.9},
        {MakeReal(ValueReal, -9999.0), -9999, -9999.0},
        // Reals beyond the int range saturate; NaN reads as 0.
        {MakeReal(ValueReal, 1e12), INT_MAX, 1e12},
        {MakeReal(ValueReal, -1e12), INT_MIN, -1e12},
        {MakeReal(ValueTime, NAN), 0, NAN},
        {MakeText(ValueString, "0x1F"), 31, 0.0},
        {MakeText(ValueString, " 12abc"), 12, 12.0},
        {MakeText(ValueString, "\t-3.5e1x"), -3, -35.0},
        {MakeText(ValueString, "abc"), 0, 0.0},
        {MakeText(ValueString, ""), 0, 0.0},
        {Make(ValueString, 0, 0, nullptr), 0, 0.0},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.value.GetInt(), c.asInt) << "type " << c.value.type;
        double r = c.value.GetReal();
        if (std::isnan(c.asReal))
            EXPECT_TRUE(std::isnan(r));
        else
            EXPECT_DOUBLE_EQ(r, c.asReal) << "type " << c.value.type;
    }
}

TEST(Value, SetTypeConvertsThroughTheRightStore)
{
    struct Case {
        Value from;
        int to;
        int asInt; // checked for integer kinds
        double asReal; // checked for real kinds
        const char* asText; // checked for text kinds; "<none>" for no text
    } cases[] = {
        {MakeText(ValueString, "0x10"), ValueInt, 16, 0, nullptr},
        {MakeText(ValueString, "0x10"), ValueEnumByValue, 0, 0, nullptr},
        {MakeText(ValueString, "12.7"), ValueColor, 12, 0, nullptr},
        {MakeText(ValueString, "3.5"), ValueRange, 0, 3.5, nullptr},
        {MakeText(ValueString, " 2e2"), ValueReal, 0, 200, nullptr},
        {MakeText(ValueString, ""), ValueInt, 0, 0, nullptr},
        {MakeText(ValueString, "kept"), ValueExpression, 0, 0, "kept"},
        {MakeInt(ValueInt, 7), ValueReal, 0, 7.0, nullptr},
        {MakeInt(ValueInt, 7), ValueDate, 0, 7.0, nullptr},
        {MakeInt(ValueBool, 1), ValueString, 0, 0, "1"},
        {MakeReal(ValueReal, 7.9), ValueInt, 7, 0, nullptr},
        {MakeReal(ValueReal, -7.9), ValueBool, -7, 0, nullptr},
        {MakeReal(ValueReal, 1e12), ValueInt, INT_MAX, 0, nullptr},
        {MakeReal(ValueReal, 0.1), ValueString, 0, 0, "0.1"},
        {MakeReal(ValueReal, 2.5), ValueEnumByValue, 2, 0, nullptr},
        // The text form of 10^15 has an exponent: only its leading 1 survives.
        {MakeReal(ValueReal, 1e15), ValueColor, 1, 0, nullptr},
        {MakeReal(ValueReal, 1.0 / 3), ValueTime, 0, 0.333333333333, nullptr},
        {MakeInt(ValueInt, -9999), ValueString, 0, 0, ""},
        {MakeInt(ValueInt, -9999), ValueEnumByValue, 0, 0, nullptr},
        {MakeReal(ValueReal, -9999.0), ValueRange, 0, 0.0, nullptr},
        {MakeReal(ValueReal, -9999.0), ValueReal, 0, -9999.0, nullptr},
    };
    for (Case& c : cases) {
        int fromType = c.from.type;
        Value v = c.from;
        v.SetType(c.to);
        EXPECT_EQ(v.type, c.to);
        switch (KindOfType(c.to)) {
        case ValueKind::Integer:
            EXPECT_EQ(v.integer, c.asInt) << fromType << " -> " << c.to;
            break;
        case ValueKind::Real:
            EXPECT_NEAR(v.real, c.asReal, 1e-12 * std::max(1.0, std::fabs(c.asReal)))
                << fromType << " -> " << c.to;
            break;
        case ValueKind::Text:
            EXPECT_EQ(TextOf(v), c.asText) << fromType << " -> " << c.to;
            break;
        }
    }
}

TEST(Value, NullNumberConvertsAsAnAbsentTextWhateverTheScratchHolds)
{
    Value v = MakeInt(ValueInt, 42);
    EXPECT_EQ(TextOf(v), "42"); // leaves 42 in the text store
    v.SetInt(-9999);
    Value toEnum = v;
    toEnum.SetType(ValueEnumByValue);
    EXPECT_EQ(toEnum.integer, 0);
    v.SetType(ValueString);
    EXPECT_EQ(TextOf(v), "");
}

TEST(Value, SettersStoreByTheCurrentKind)
{
    Value i = MakeInt(ValueInt, 1);
    Value r = MakeReal(ValueReal, 1);
    Value t = MakeText(ValueString, "x");

    i.SetText("");
    r.SetText(nullptr);
    t.SetText("");
    EXPECT_EQ(i.integer, -9999);
    EXPECT_EQ(r.real, -9999.0);
    EXPECT_EQ(t.text.GetCount(), 0);
    EXPECT_EQ(t.text.GetCursor(), 0);

    i.SetText("12.7");
    r.SetText(" -0.5e1");
    t.SetText("abc");
    EXPECT_EQ(i.integer, 12);
    EXPECT_DOUBLE_EQ(r.real, -5.0);
    EXPECT_EQ(TextOf(t), "abc");

    i.SetReal(-2.9);
    EXPECT_EQ(i.integer, -2);
    i.SetReal(1e30);
    EXPECT_EQ(i.integer, INT_MAX);
    t.SetReal(1.0 / 3);
    EXPECT_EQ(TextOf(t), "0.333333333333");
    r.SetInt(3);
    EXPECT_EQ(r.real, 3.0);
    t.SetInt(-9999);
    EXPECT_EQ(TextOf(t), "-9999");

    t.SetInt(5, true);
    EXPECT_EQ(t.type, ValueInt);
    EXPECT_EQ(t.integer, 5);
    i.SetText(nullptr, true);
    EXPECT_EQ(i.type, ValueString);
    EXPECT_EQ(TextOf(i), "");
}

TEST(Value, SettingItsOwnTextIsSafe)
{
    Value v = MakeText(ValueString, "a somewhat longer text");
    v.SetText(v.GetText());
    EXPECT_EQ(TextOf(v), "a somewhat longer text");
    v.SetText(v.GetText() + 2);
    EXPECT_EQ(TextOf(v), "somewhat longer text");
}

TEST(Value, TypeTable)
{
    EXPECT_STREQ(GetValueTypeName(ValueNone), "None");
    EXPECT_STREQ(GetValueTypeDescription(ValueBool), "True or false value");
    EXPECT_STREQ(GetValueTypeName(ValueEnumByValue), "");
    EXPECT_STREQ(GetValueTypeName(ValueDocument), "Document/Media");
    EXPECT_STREQ(GetValueTypeDescription(ValueRange), "Real or int in range input");
    EXPECT_STREQ(GetValueTypeName(ValueEnumByName), "");
    EXPECT_STREQ(GetValueTypeName(ValuePassword2), "Password");
    EXPECT_STREQ(GetValueTypeName(ValueIntText), "");
    EXPECT_STREQ(GetValueTypeName(-1), "");
}

TEST(Value, AnyTextThroughEveryConversionIsSafe)
{
    std::mt19937 rng(4);
    const int types[] = {ValueInt, ValueEnumByValue, ValueReal, ValueTime, ValueString, ValueEncoded};
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        int n = rng() % 24;
        for (int k = 0; k < n; ++k)
            s += static_cast<char>(1 + rng() % 255);
        for (int from : types) {
            Value v;
            v.type = from;
            v.SetText(s.c_str());
            for (int to : types) {
                Value w = v;
                w.SetType(to);
                w.GetInt();
                w.GetReal();
                w.GetText();
            }
        }
    }
}

namespace {

// What a value holds, modelled apart from the code: its kind and its number
// or text; an absent number or text is nullopt.
struct Model {
    ValueKind kind;
    std::optional<long> integer;
    std::optional<double> real;
    std::optional<std::string> text;
};

long IntPrefix(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }
double RealPrefix(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

int Saturated(double v)
{
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return int(std::trunc(v));
}

// Number texts of the forms the program writes and reads, each with a tail
// the parsers must stop at. Nine digits at most keep ints inside 32 bits.
std::string NumberText(std::mt19937& rng)
{
    static const char* const lead[] = {"", " ", "   "};
    static const char* const sign[] = {"", "+", "-"};
    static const char* const tail[] = {"", "a", " 7", ",5", "\xc3\xa9", "-", "..", "e"};
    std::string s = lead[rng() % 3];
    s += sign[rng() % 3];
    int digits = rng() % 10;
    for (int k = 0; k < digits; ++k)
        s += char('0' + rng() % 10);
    if (digits > 0 && rng() % 2) {
        s += '.';
        for (int k = rng() % 7; k > 0; --k)
            s += char('0' + rng() % 10);
    }
    if (digits > 0 && rng() % 3 == 0) {
        s += rng() % 2 ? 'e' : 'E';
        s += sign[rng() % 3];
        for (int k = 1 + rng() % 2; k > 0; --k)
            s += char('0' + rng() % 10);
    }
    return s + tail[rng() % 8];
}

void ExpectNear(double got, double want, const std::string& where)
{
    EXPECT_NEAR(got, want, 1e-11 * std::max(1.0, std::fabs(want))) << where;
}

// The value's three readings against the model.
void ExpectReadings(const Value& v, Model m, const std::string& where)
{
    // The null numbers read as absent however they were reached.
    if (m.integer == NoIntValue)
        m.integer.reset();
    if (m.real == NoRealValue)
        m.real.reset();
    const char* t = v.GetText();
    switch (m.kind) {
    case ValueKind::Integer:
        ASSERT_EQ(v.GetKind(), ValueKind::Integer) << where;
        EXPECT_EQ(v.GetInt(), m.integer.value_or(NoIntValue)) << where;
        EXPECT_EQ(v.GetReal(), double(m.integer.value_or(NoIntValue))) << where;
        if (m.integer)
            EXPECT_STREQ(t, std::to_string(*m.integer).c_str()) << where;
        else
            EXPECT_EQ(t, nullptr) << where;
        break;
    case ValueKind::Real:
        ASSERT_EQ(v.GetKind(), ValueKind::Real) << where;
        ExpectNear(v.GetReal(), m.real.value_or(NoRealValue), where);
        // Truncation toward zero of what the value holds.
        EXPECT_EQ(v.GetInt(), Saturated(v.GetReal())) << where;
        if (!m.real) {
            EXPECT_EQ(t, nullptr) << where;
        } else {
            ASSERT_NE(t, nullptr) << where;
            // Twelve significant digits: the text reads back as the number.
            EXPECT_NEAR(std::strtod(t, nullptr), v.GetReal(), 1e-11 * std::max(1.0, std::fabs(v.GetReal())))
                << where << " text " << t;
        }
        break;
    case ValueKind::Text: {
        ASSERT_EQ(v.GetKind(), ValueKind::Text) << where;
        const std::string want = m.text.value_or("");
        EXPECT_EQ(std::string(t ? t : ""), want) << where;
        EXPECT_EQ(v.GetInt(), int(IntPrefix(want))) << where;
        ExpectNear(v.GetReal(), RealPrefix(want), where);
        break;
    }
    }
}

} // namespace

TEST(Value, EveryConversionAgreesWithIndependentParsers)
{
    std::mt19937 rng(11);
    const int types[] = {ValueInt, ValueEnumByValue, ValueReal, ValueTime, ValueString, ValueEncoded};
    for (int round = 0; round < 600; ++round) {
        const std::string s = round == 0 ? std::string() : NumberText(rng);
        for (int from : types) {
            Value v;
            v.type = from;
            v.SetText(s.c_str());
            Model m {KindOfType(from), {}, {}, {}};
            if (m.kind == ValueKind::Integer && !s.empty())
                m.integer = IntPrefix(s);
            else if (m.kind == ValueKind::Real && !s.empty())
                m.real = RealPrefix(s);
            else if (m.kind == ValueKind::Text)
                m.text = s;
            const std::string where = "\"" + s + "\" as " + std::to_string(from);
            ExpectReadings(v, m, where);
            for (int to : types) {
                Value w = v;
                w.SetType(to);
                Model n {KindOfType(to), {}, {}, {}};
                const char* form = v.GetText();
                if (to == ValueInt) {
                    n.integer = v.GetKind() == ValueKind::Integer ? v.integer
                        : v.GetKind() == ValueKind::Real          ? Saturated(v.GetReal())
                                                                  : IntPrefix(m.text.value_or(""));
                } else if (to == ValueReal) {
                    n.real = v.GetKind() == ValueKind::Integer ? double(v.integer)
                        : v.GetKind() == ValueKind::Real       ? v.GetReal()
                                                               : RealPrefix(m.text.value_or(""));
                } else if (n.kind == ValueKind::Integer) {
                    // Other types go through the text form; no text reads as 0.
                    n.integer = form ? IntPrefix(form) : 0;
                    // A real's text past 32 bits has no int to agree on here;
                    // the parser's own tests hold what it must answer.
                    if (*n.integer > INT_MAX || *n.integer < INT_MIN)
                        continue;
                } else if (n.kind == ValueKind::Real) {
                    n.real = form ? RealPrefix(form) : 0.0;
                } else {
                    n.text = form ? std::string(form) : std::string();
                }
                ExpectReadings(w, n, where + " to " + std::to_string(to));
            }
        }
    }
}
