#include "foundation/String.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

String Text(const char* text)
{
    return String(text);
}

} // namespace

TEST(String, LengthCountsTheTerminatorAndClearKeepsTheBuffer)
{
    String s;
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.IsAbsent());

    s.Set("");
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.GetLength(), 0);
    s.Set(nullptr);
    EXPECT_EQ(s.GetCount(), 1);

    s.Set("alfa");
    EXPECT_EQ(s.GetCount(), 5);
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.GetCapacity(), 8);
    s.Clear();
    EXPECT_EQ(s.GetCount(), 0);
    ASSERT_NE(s.GetData(), nullptr);
    EXPECT_EQ(s.GetData()[0], 0);
    // Cleared is the empty text, not an absent one.
    EXPECT_TRUE(s == "");
    EXPECT_FALSE(s == nullptr);
    EXPECT_TRUE(String() == nullptr);

    String bytes;
    ASSERT_TRUE(bytes.Reserve(3));
    EXPECT_EQ(bytes.GetCapacity(), 4);
    EXPECT_EQ(bytes.GetCount(), 0);
    // SetLength writes no terminator: the caller fills the bytes.
    ASSERT_TRUE(bytes.SetLength(5));
    EXPECT_EQ(bytes.GetCount(), 5);
    EXPECT_EQ(bytes.GetCapacity(), 8);
    std::memcpy(bytes.GetData(), "abcd", 5);
    EXPECT_STREQ(bytes.GetText(), "abcd");
    EXPECT_FALSE(bytes.SetLength(-1));
}

TEST(String, AppendsKeepTheTerminatorAndGrowByDoubling)
{
    String s;
    s.Append("ab");
    s.AppendChar('c');
    s.PushChar('d');
    s.Append(nullptr);
    EXPECT_STREQ(s.GetText(), "abcd");
    EXPECT_EQ(s.GetCount(), 5);
    // Appending a part of the text itself survives the buffer moving.
    for (int k = 0; k < 6; ++k)
        s.Append(s.GetText() + 1);
    std::string expected = "abcd";
    for (int k = 0; k < 6; ++k)
        expected += expected.substr(1);
    EXPECT_EQ(std::string(s.GetText()), expected);
    EXPECT_EQ(s.GetLength(), int(expected.size()));
    int capacity = s.GetCapacity();
    EXPECT_EQ(capacity & (capacity - 1), 0);

    String empty;
    empty.Append(nullptr);
    EXPECT_EQ(empty.GetCount(), 1);

    // Raw byte buffers: Add appends without a terminator.
    String raw;
    raw.Add('x');
    raw.Add('\0');
    raw.Add('y');
    EXPECT_EQ(raw.GetCount(), 3);
}

TEST(String, AppendCodePointEncodesOneToThreeBytes)
{
    struct Case {
        char16_t code;
        const char* utf8;
    } cases[] = {
        { 0, "" },
        { 0x41, "A" },
        { 0x7F, "\x7F" },
        { 0x80, "\xC2\x80" },
        { 0x151, "\xC5\x91" },
        { 0x7FF, "\xDF\xBF" },
        { 0x800, "\xE0\xA0\x80" },
        { 0xD800, "\xED\xA0\x80" },
        { 0xFFFF, "\xEF\xBF\xBF" },
    };
    for (const Case& c : cases) {
        String s;
        s.Set("");
        s.AppendCodePoint(c.code);
        EXPECT_STREQ(s.GetText(), c.utf8) << int(c.code);
    }
}

TEST(String, CopyAndAssignmentHandleTheCursor)
{
    String a = Text("alfa beta");
    a.SetCursor(5);
    String copy(a);
    EXPECT_EQ(copy.GetCursor(), 0);
    EXPECT_STREQ(copy.GetText(), "alfa beta");
    String assigned;
    assigned = a;
    EXPECT_EQ(assigned.GetCursor(), 5);
    assigned.Assign(Text("x"));
    EXPECT_EQ(assigned.GetCursor(), 5);
    EXPECT_STREQ(assigned.GetText(), "x");

    assigned = String();
    EXPECT_EQ(assigned.GetData(), nullptr);
    String fromEmpty(assigned);
    EXPECT_EQ(fromEmpty.GetData(), nullptr);

    String taker = Text("q");
    taker.SetCursor(1);
    taker.TakeOver(a);
    EXPECT_EQ(taker.GetCursor(), 0);
    EXPECT_STREQ(taker.GetText(), "alfa beta");
    EXPECT_EQ(a.GetData(), nullptr);
}

TEST(String, Queries)
{
    String s = Text("x\xC5\x91y\xE2\x82\xAC");
    EXPECT_EQ(s.GetCharCount(), 4);
    EXPECT_EQ(String().GetCharCount(), 0);
    EXPECT_EQ(s.Find('y'), 3);
    EXPECT_EQ(s.Find('z'), -1);
    EXPECT_EQ(String().Find('a'), -1);

    s.SetCursor(3);
    EXPECT_STREQ(s.GetCursorText(), "y\xE2\x82\xAC");
    for (int cursor : { -1, s.GetCount(), 1000 }) {
        s.SetCursor(cursor);
        EXPECT_EQ(s.GetCursorText(), nullptr) << cursor;
    }
}

TEST(String, CaseFoldEquality)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        { "alfa", "ALFA", true },
        { "alfa", "aLFa", true },
        { "alfa", "alf", false },
        { "\xC3\xA9", "\xC3\x89", true }, // e acute
        { "\xC3\xB7", "\xC3\x97", true }, // the pairing maps division onto multiplication
        { "\xC5\x91", "\xC5\x90", true }, // o double acute
        { "\xCE\xB1", "\xCE\x91", true }, // alpha
        { "\xD0\xB0", "\xD0\x90", true }, // Cyrillic a
        { "\xD1\x80", "\xD0\xA0", false }, // Cyrillic er: capital has another lead byte
        { "\xCF\x80", "\xCE\xA0", false }, // pi: likewise
        { "\xE1\xBA\xA1", "\xE1\xBA\xA0", false }, // three-byte characters never fold
        { "[", "{", false },
        { "@", "`", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(c.a) == c.b, c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(Text(c.a) == Text(c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(Text(c.a) != c.b, !c.equal);
        EXPECT_EQ(CompareText(c.a, c.b, false) == 0, c.equal);
    }
    EXPECT_TRUE(String() == String());
    EXPECT_FALSE(String() == Text(""));
    EXPECT_TRUE(String() != Text("a"));

    // A continuation byte at the very start has no lead byte to fold with.
    const char* lone = "\xA9";
    EXPECT_EQ(Utf8UpperAt(lone, lone), 0xA9);
    const char* pair = "\xC3\xA9";
    EXPECT_EQ(Utf8UpperAt(pair, pair + 1), 0x89);
    EXPECT_EQ(Utf8UpperAt(pair, pair), 0xC3);
    const char* capital = "\xC3\x89Z";
    EXPECT_EQ(Utf8LowerAt(capital, capital + 1), 0xA9);
    EXPECT_EQ(Utf8LowerAt(capital, capital + 2), 'z');
    const char* extended = "\xC5\x90";
    EXPECT_EQ(Utf8LowerAt(extended, extended + 1), 0x91);
}

TEST(String, OrderingComparisons)
{
    EXPECT_GT(CompareText(nullptr, "a", false), 0);
    EXPECT_LT(CompareText("a", nullptr, true), 0);
    EXPECT_EQ(CompareText(nullptr, nullptr, false), 0);
    EXPECT_EQ(CompareText("abc", "ABC", false), 0);
    EXPECT_GT(CompareText("abc", "ABC", true), 0);
    EXPECT_EQ(CompareText("abd", "ABC", false), 1);
    EXPECT_LT(CompareText("ab", "abc", false), 0);
    // Bytes are compared unsigned.
    EXPECT_GT(CompareText("\xC3\xA9", "z", false), 0);

    String a = Text("Beta");
    String b = Text("alfa");
    String absent;
    EXPECT_GT(CompareStringText(&a, &b, false), 0);
    EXPECT_GT(CompareStringText(&absent, &b, false), 0);
    const char* raw[] = { "beta", "ALFA" };
    EXPECT_GT(CompareRawTextNoCase(&raw[0], &raw[1]), 0);

    String empty = Text("");
    EXPECT_GT(CompareTextPtrNoCase(&empty, &b), 0);
    EXPECT_LT(CompareTextPtrNoCase(&b, &empty), 0);
    EXPECT_EQ(CompareTextPtrNoCase(&empty, &absent), 0);
    String upper = Text("ALFA");
    EXPECT_EQ(CompareTextPtrNoCase(&upper, &b), 0);
    EXPECT_GT(CompareTextPtrNoCase(&a, &b), 0);
    String capitalE = Text("\xC3\x89");
    String smallE = Text("\xC3\xA9");
    EXPECT_EQ(CompareTextPtrNoCase(&capitalE, &smallE), 0);

    String x = Text(" 10.5 m");
    String y = Text("9e1");
    EXPECT_EQ(CompareTextAsReal(&x, &y), -1);
    EXPECT_EQ(CompareTextAsReal(&y, &x), 1);
    EXPECT_EQ(x.GetCursor(), 5);
    String z = Text("90");
    EXPECT_EQ(CompareTextAsReal(&y, &z), 0);
    // One String on both sides, as a sort compares its pivot with itself.
    EXPECT_EQ(CompareTextAsReal(&x, &x), 0);

    Array<String> numbers;
    for (const char* t : {"10", "2", "-3.5", "2", "1e3", "0.25", "7"})
        numbers.Add(Text(t));
    numbers.Sort(0, numbers.GetCount() - 1, CompareTextAsReal);
    const char* sorted[] = {"-3.5", "0.25", "2", "2", "7", "10", "1e3"};
    for (int i = 0; i < numbers.GetCount(); i++)
        EXPECT_STREQ(numbers[i].GetText(), sorted[i]);
}

TEST(String, FindNoCase)
{
    String s = Text("Alfa beta ALFA");
    struct Case {
        const char* find;
        int start;
        int end;
        int expected;
    } cases[] = {
        { "alfa", 0, 0, 0 },
        { "alfa", 1, 0, 10 },
        { "ALFA", -5, 0, 0 },
        { "alfa", 1, 10, -1 },
        { "alfa", 1, 11, 10 }, // only the first byte must lie before end
        { "alfa", 0, 1000, 0 },
        { "", 3, 0, 3 },
        { "beta", 6, 6, -1 },
        { "x", 0, 0, -1 },
        { "ALFA!", 10, 0, -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.FindNoCase(c.find, c.start, c.end), c.expected) << c.find << " " << c.start;
    EXPECT_EQ(s.FindNoCase(nullptr), -1);
    EXPECT_EQ(String().FindNoCase("a"), -1);
    EXPECT_EQ(Text("x\xC5\x90y").FindNoCase("\xC5\x91Y"), 1);
}

// Long texts take the sixteen-at-a-time path; every start and every pattern
// must give what a byte-by-byte search gives, also when patterns alternate.
TEST(String, FindNoCaseAgreesWithPlainSearch)
{
    const char* text = "Erd\xC5\x91 t\xC3\xA1"
                       "bla 12; TREE;oak;height 12.5 \xC5\x90RS\xC3\x89G oak;Height 8 "
                       "tree;OAK;HEIGHT oa oak;heigh oak;heightoak;height@ `[{ \xC3\xA1" "bla \xC3\x81" "BLA";
    const char* finds[] = { "oak;height", "OAK", "oa", "o", "\xC5\x91rs\xC3\xA9g", "t\xC3\x81" "bla",
        "@ `[{", "`[", "{", "height 12.5 \xC5\x90", "12", "Tree;oak;height 12.5 \xC5\x91rs\xC3\xa9g oak;" };
    String s = Text(text);
    const int length = s.GetLength();
    auto plain = [&](const char* find, int start) {
        int n = int(std::strlen(find));
        for (int p = std::max(start, 0); p + n <= length; ++p) {
            int k = 0;
            while (k < n && Utf8UpperAt(text, text + p + k) == Utf8UpperAt(find, find + k))
                ++k;
            if (k == n)
                return p;
        }
        return -1;
    };
    for (int start = 0; start <= length; ++start) {
        for (const char* find : finds)
            EXPECT_EQ(s.FindNoCase(find, start), plain(find, start)) << find << " from " << start;
    }
}

// Appends of every length around the short-text copy, from outside and from
// the string's own bytes, keep the text and its terminator.
TEST(String, AppendShortAndLongTexts)
{
    std::string expected;
    String s;
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int round = 0; round < 3; ++round) {
        for (size_t n = 0; n <= source.size(); ++n) {
            std::string piece = source.substr(0, n);
            s.Append(piece.c_str());
            expected += piece;
            ASSERT_EQ(std::string(s.GetText()), expected) << n;
            ASSERT_EQ(s.GetLength(), int(expected.size()));
        }
    }
    String self = Text("twelve bytes");
    self.Reserve(64);
    self.Append(self.GetText() + 7); // "bytes", from its own buffer
    EXPECT_STREQ(self.GetText(), "twelve bytesbytes");
    self.Append(self.GetText());
    EXPECT_STREQ(self.GetText(), "twelve bytesbytestwelve bytesbytes");
}

TEST(String, ReplaceDoesNotRescan)
{
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        const char* expected;
        int count;
    } cases[] = {
        { "abc-alfa-abc", "abc", nullptr, "-alfa-", 2 },
        { "aaa", "a", "aa", "aaaaaa", 3 },
        { "Alfa ALFA alfa", "alfa", "x", "x x x", 3 },
        { "aaaa", "aa", "b", "bb", 2 },
        { "abc", "x", "y", "abc", 0 },
        { "abc", "", "y", "abc", 0 },
        { "abc", "abcd", "y", "abc", 0 },
        { "a.b", ".", "..", "a..b", 1 },
    };
    for (const Case& c : cases) {
        String s = Text(c.text);
        s.SetCursor(2);
        EXPECT_EQ(s.Replace(c.find, c.with), c.count) << c.text;
        EXPECT_STREQ(s.GetText(), c.expected) << c.text;
        // An empty find changes nothing, the cursor included.
        EXPECT_EQ(s.GetCursor(), c.find[0] ? 0 : 2);
    }
    String s = Text("abc");
    EXPECT_EQ(s.Replace(nullptr, "y"), 0);
    String absent;
    EXPECT_EQ(absent.Replace("a", "b"), 0);
    EXPECT_EQ(absent.GetData(), nullptr);
}

TEST(String, ReplaceStopsAfterTheCap)
{
    const int total = 65536 + 10;
    std::string text(total, 'a');
    text += "tail";
    String s = Text(text.c_str());
    EXPECT_EQ(s.Replace("a", "b"), 65536);
    std::string expected = std::string(65536, 'b') + std::string(10, 'a') + "tail";
    EXPECT_EQ(std::string(s.GetText()), expected);
}

TEST(String, IncrementNumber)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Field", "Field2" },
        { "Field2", "Field3" },
        { "Alfa29", "Alfa30" },
        { "a9", "a10" },
        { "7", "72" },
        { "x", "x2" },
        { "12", "13" },
        { "a099", "a100" },
    };
    for (const Case& c : cases) {
        String s = Text(c.text);
        s.IncrementNumber(100);
        EXPECT_STREQ(s.GetText(), c.expected) << c.text;
    }
    String full = Text("abc");
    full.IncrementNumber(full.GetCount());
    EXPECT_STREQ(full.GetText(), "abc");
    String empty = Text("");
    empty.IncrementNumber(100);
    EXPECT_STREQ(empty.GetText(), "");
    // A digit run too long for any integer still gives digits, not a crash.
    String longRun = Text("n99999999999999999999999");
    longRun.IncrementNumber(100);
    EXPECT_EQ(longRun.GetText()[0], 'n');
}

TEST(String, EditsInPlace)
{
    struct MidCase {
        int start;
        int count;
        const char* expected;
    } mids[] = {
        { 2, 100, "cdef" },
        { 1, -1, "" },
        { -3, 2, "ab" },
        { 10, 2, "" },
        { 6, 1, "" },
        { 0, 6, "abcdef" },
    };
    for (const MidCase& c : mids) {
        String s = Text("abcdef");
        s.Mid(c.start, c.count);
        EXPECT_STREQ(s.GetText(), c.expected) << c.start << "," << c.count;
        EXPECT_EQ(s.GetCount(), int(strlen(c.expected)) + 1);
    }
    String absent;
    absent.Mid(0, 3);
    EXPECT_EQ(absent.GetCount(), 0);

    String t = Text("abcdef");
    t.Truncate(7);
    t.Truncate(-1);
    EXPECT_STREQ(t.GetText(), "abcdef");
    t.Truncate(6);
    EXPECT_STREQ(t.GetText(), "abcdef");
    t.Truncate(2);
    EXPECT_STREQ(t.GetText(), "ab");
    EXPECT_EQ(t.GetCount(), 3);

    String r = Text("a\xC5\x91");
    r.RemoveLastChar();
    EXPECT_STREQ(r.GetText(), "a");
    r.RemoveLastChar();
    EXPECT_STREQ(r.GetText(), "");
    r.RemoveLastChar();
    EXPECT_STREQ(r.GetText(), "");
    String euro = Text("x\xE2\x82\xAC");
    euro.RemoveLastChar();
    EXPECT_STREQ(euro.GetText(), "x");
}

TEST(String, MakeSafeName)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "Alfa 12", "Alfa_12" },
        { "a\xC5\x91-b", "a__b" }, // one "_" for a two-byte character
        { "\xE2\x82\xAC", "_" },
        { "\xF0\x9F\x98\x80x", "____x" }, // four-byte: every byte is broken
        { "\xC3", "_" }, // truncated sequence
        { "", "" },
    };
    for (const Case& c : cases) {
        String s = Text(c.text);
        s.MakeSafeName();
        EXPECT_STREQ(s.GetText(), c.expected) << c.text;
    }
}

TEST(String, AppendJsonAndHex)
{
    String s;
    s.AppendJson("a\"b\\c/d\b\t\n\f\r\x01\x1F\xC5\x91");
    EXPECT_STREQ(s.GetText(), "\"a\\\"b\\\\c\\/d\\b\\t\\n\\f\\r\xC5\x91\"");
    String absent;
    absent.AppendJson(nullptr);
    EXPECT_STREQ(absent.GetText(), "\"\"");

    String hex = Text(">");
    hex.AppendHexText("A\xFF", true);
    EXPECT_STREQ(hex.GetText(), ">41ff");
    hex.AppendHexText("A\xFF", false);
    EXPECT_STREQ(hex.GetText(), ">41ffA\xFF");
}

TEST(String, ReadInt)
{
    struct Case {
        const char* text;
        int cursor;
        int value;
        int cursorAfter;
    } cases[] = {
        { "  0x10", 0, 16, 6 },
        { "-0x10", 0, 0, 2 }, // the sign form reads "0" and stops before "x"
        { "0XfF;", 0, 255, 4 },
        { "0x", 0, 0, 2 },
        { "+42abc", 0, 42, 3 },
        { "\t-7 8", 0, -7, 3 },
        { "-", 0, 0, 1 },
        { "abc", 0, 0, 0 },
        { "12 34", 2, 34, 5 },
        { "4294967297", 0, 1, 10 }, // 32-bit arithmetic wraps
        { "0xFFFFFFFF", 0, -1, 10 },
    };
    for (const Case& c : cases) {
        String s = Text(c.text);
        s.SetCursor(c.cursor);
        int value = 99;
        s.ReadInt(value);
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(s.GetCursor(), c.cursorAfter) << c.text;
    }
    // Out of range: nothing happens.
    String s = Text("12");
    for (int cursor : { -1, 3, 50 }) {
        s.SetCursor(cursor);
        int value = 99;
        s.ReadInt(value);
        EXPECT_EQ(value, 99);
        EXPECT_EQ(s.GetCursor(), cursor);
    }
    String absent;
    int value = 99;
    absent.ReadInt(value);
    EXPECT_EQ(value, 99);
}

TEST(String, ReadReal)
{
    struct Case {
        const char* text;
        double value;
        int cursorAfter;
    } cases[] = {
        { "-314.15E-2 a", -3.1415, 10 },
        { "5e", 5, 2 },
        { "\t 2.5", 2.5, 5 },
        { "+.5x", 0.5, 3 },
        { "1e3", 1000, 3 },
        { "2E+2", 200, 4 },
        { "-", 0, 1 },
        { "x", 0, 0 },
        { "7.", 7, 2 },
    };
    for (const Case& c : cases) {
        String s = Text(c.text);
        double value = 99;
        s.ReadReal(value);
        EXPECT_NEAR(value, c.value, 1e-12) << c.text;
        EXPECT_EQ(s.GetCursor(), c.cursorAfter) << c.text;
        String skipped = Text(c.text);
        skipped.SkipReal();
        EXPECT_EQ(skipped.GetCursor(), c.cursorAfter) << c.text;
    }
    // Huge exponents and digit runs end quickly with a sensible value.
    String big = Text("1e999999999999");
    double value = 0;
    big.ReadReal(value);
    EXPECT_TRUE(std::isinf(value));
    String tiny = Text("1e-999999999999");
    tiny.ReadReal(value);
    EXPECT_EQ(value, 0);
    std::string digits = "0." + std::string(400, '3');
    String longFraction = Text(digits.c_str());
    longFraction.ReadReal(value);
    EXPECT_NEAR(value, 1.0 / 3, 1e-12);
    EXPECT_EQ(longFraction.GetCursor(), 402);
}

TEST(String, ReadWord)
{
    struct Case {
        const char* text;
        const char* delimiters;
        const char* word;
        const char* rest;
    } cases[] = {
        { "\"a\\tb\";x", ";", "a\tb", "x" },
        { "alfa\tbeta", ",", "alfa", "beta" },
        { "\"x\\\"y\"", ",", "x\"y", "" },
        { "  one,two", ",", "one", "two" },
        { ",two", ",", "", "two" },
        { "\t\tone", nullptr, "one", "" },
        { "\tone", "\t", "", "one" }, // a tab delimiter is not skipped
        { "\"a\\\\\\\"b\"", nullptr, "a\\\"b", "" },
        { "\"\\x\\/\"", nullptr, "x/", "" },
        { "\"open", ";", "open", "" },
        { "\"q\" ;x", ";", "q", " ;x" },
    };
    for (const Case& c : cases) {
        String s = Text(c.text);
        String word = Text("old");
        s.ReadWord(word, c.delimiters);
        EXPECT_STREQ(word.GetText(), c.word) << c.text;
        ASSERT_NE(s.GetCursorText(), nullptr) << c.text;
        EXPECT_STREQ(s.GetCursorText(), c.rest) << c.text;
    }
    String s = Text("abc");
    s.SetCursor(10);
    String word = Text("old");
    s.ReadWord(word, ",");
    EXPECT_TRUE(word.IsEmpty());
    EXPECT_EQ(s.GetCursor(), 10);

    // Words come out one after another.
    String line = Text("1;alfa;\"b;c\";2.5");
    String field;
    int n = 0;
    double x = 0;
    line.ReadInt(n);
    line.SetCursor(line.GetCursor() + 1);
    line.ReadWord(field, ";");
    EXPECT_STREQ(field.GetText(), "alfa");
    line.ReadWord(field, ";");
    EXPECT_STREQ(field.GetText(), "b;c");
    line.ReadReal(x);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(x, 2.5);
}

TEST(String, JsonLiteralReadsBackAsTheSameText)
{
    const char* texts[] = {
        "plain",
        "quote \" slash / back \\ end\\",
        "\b\t\n\f\r",
        "\\\"",
        "\xC5\x91 \xE2\x82\xAC",
        "",
    };
    for (const char* text : texts) {
        String json;
        json.AppendJson(text);
        String back;
        json.ReadWord(back, ",");
        EXPECT_STREQ(back.GetText(), text);
    }
}
