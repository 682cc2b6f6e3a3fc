#include "foundation/String.h"
#include "foundation/WideString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string FromPage(const std::string& bytes, int codePage, int maxBytes = 0)
{
    String s;
    EXPECT_TRUE(s.SetFromCodePage(bytes.c_str(), codePage, maxBytes));
    return std::string(s.GetText(), size_t(s.GetLength()));
}

std::string ToPage(const char* utf8, int codePage)
{
    String s;
    EXPECT_TRUE(s.SetToCodePage(utf8, codePage));
    return std::string(s.GetText(), size_t(s.GetLength()));
}

} // namespace

TEST(CodePage, SingleByteToUtf8AndBack)
{
    struct Case {
        int codePage;
        unsigned char byte;
        const char* utf8;
    } cases[] = {
        { 1250, 0xF5, "\xC5\x91" }, // o double acute
        { 852, 0x8B, "\xC5\x91" },
        { 850, 0x82, "\xC3\xA9" }, // e acute
        { 855, 0xA0, "\xD0\xB0" }, // Cyrillic a
        { 1257, 0xCF, "\xC4\xBB" }, // L cedilla
        { 1251, 0xC0, "\xD0\x90" },
        { 1252, 0x80, "\xE2\x82\xAC" }, // euro sign, three bytes
        { 437, 0xF5, "\xC5\x91" }, // unknown pages read as 1250
    };
    for (const Case& c : cases) {
        std::string text = "a";
        text += char(c.byte);
        EXPECT_EQ(FromPage(text, c.codePage), std::string("a") + c.utf8) << c.codePage;
        std::string back = ToPage((std::string("a") + c.utf8).c_str(), c.codePage);
        EXPECT_EQ(back, text) << c.codePage;
    }
    EXPECT_EQ(ToPage("\xC5\x91", 1252), "?");
}

TEST(CodePage, EachFailedLookupWritesItsOwnQuestionMark)
{
    // U+0151 has no byte in 1252, e acute has, U+0150 has not.
    EXPECT_EQ(ToPage("\xC5\x91\xC3\xA9\xC5\x90", 1252), "?\xE9?");
}

TEST(CodePage, BrokenUtf8BecomesDots)
{
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        { "\xC3" "A", ".A" },
        { "\xF0\x9F\x98\x80", "...." }, // four-byte characters are not decoded
        { "\xE2\x82", ".." },
        { "\x80x", ".x" },
        { "\xE2\x82\xAC", "\x80" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToPage(c.utf8, 1250), c.expected) << c.utf8;

    WideString w;
    w.SetUtf8("\xC3" "A\xE2\x82\xAC");
    EXPECT_EQ(std::u16string(w.GetText()), u".A\u20AC");
    EXPECT_EQ(w.GetCount(), 4);
}

TEST(CodePage, UndefinedByteEndsTheText)
{
    String s;
    s.SetFromCodePage("ab\x98" "cd", 1251, 0);
    EXPECT_STREQ(s.GetText(), "ab");
    // A lone byte in a fresh String: the buffer is exactly as small as it gets.
    for (const char* one : { "\x81", "\x9A", "\x80" }) {
        String fresh;
        fresh.SetFromCodePage(one, 1257, 0);
        EXPECT_LE(fresh.GetCount(), 4);
    }
    WideString w;
    w.SetFromCodePage("ab\x98" "cd", 1251);
    EXPECT_EQ(w.GetData()[2], 0);
}

TEST(CodePage, LimitsAndAbsentInput)
{
    std::string many(10000, '\xE9');
    String s;
    s.SetFromCodePage(many.c_str(), 1252, 0);
    EXPECT_EQ(s.GetCharCount(), 8192);
    s.SetFromCodePage(many.c_str(), 1252, 5);
    EXPECT_EQ(s.GetCharCount(), 5);
    s.SetFromCodePage(many.c_str(), 1209, 3);
    EXPECT_EQ(s.GetLength(), 3);
    s.SetFromCodePage(nullptr, 1250, 0);
    EXPECT_STREQ(s.GetText(), "");
    EXPECT_EQ(s.GetCursor(), 0);
    s.SetToCodePage(nullptr, 1250);
    EXPECT_STREQ(s.GetText(), "");

    std::string manyWide(70000, 'x');
    WideString w;
    w.SetFromCodePage(manyWide.c_str(), 1250);
    EXPECT_EQ(w.GetLength(), 65536);
    w.SetFromCodePage(nullptr, 1250);
    EXPECT_EQ(w.GetLength(), 0);
    w.SetUtf8(nullptr);
    EXPECT_EQ(w.GetLength(), 0);
    EXPECT_EQ(w.GetText()[0], 0);
}

TEST(CodePage, Utf16AndUtf8Pages)
{
    // Units are appended one by one: a surrogate pair gives two three-byte sequences.
    const char16_t units[] = { u'A', 0x151, 0xD83D, 0xDE00, 0, u'B' };
    String s;
    s.SetFromCodePage(units, 1200, 0);
    EXPECT_STREQ(s.GetText(), "A\xC5\x91\xED\xA0\xBD\xED\xB8\x80");
    s.SetFromCodePage(units, 1200, 2);
    EXPECT_STREQ(s.GetText(), "A\xC5\x91");
    EXPECT_EQ(ToPage("\xC5\x91\xC3", 1200), "\xC5\x91\xC3");
    EXPECT_EQ(ToPage("\xC5\x91\xC3", 1209), "\xC5\x91\xC3");
    EXPECT_EQ(FromPage("\xC5\x91", 1209), "\xC5\x91");

    // The Unicode numbers are read as 1250 by the wide single-byte conversion.
    WideString w;
    w.SetFromCodePage("\xF5", 1209);
    EXPECT_EQ(std::u16string(w.GetText()), u"\u0151");

    String narrow;
    narrow.SetFromWideCp1250(u"a\u0151\u20AC\u03B1");
    EXPECT_STREQ(narrow.GetText(), "a\xF5\x80?");
    narrow.SetFromWideCp1250(nullptr);
    EXPECT_STREQ(narrow.GetText(), "");
}

TEST(CodePage, ReadUtf8Char)
{
    const char* text = "a\xC5\x91\xE2\x82\xAC\xF0\xC3";
    const char* cursor = text;
    std::vector<std::pair<int, char16_t>> read;
    char16_t c;
    int n;
    while ((n = ReadUtf8Char(cursor, c)) > 0)
        read.push_back({ n, c });
    std::vector<std::pair<int, char16_t>> expected = {
        { 1, u'a' }, { 2, 0x151 }, { 3, 0x20AC }, { 1, u'.' }, { 1, u'.' }
    };
    EXPECT_EQ(read, expected);
    EXPECT_EQ(cursor, text + 8);
    EXPECT_EQ(c, 0);

    const char* absent = nullptr;
    c = 7;
    EXPECT_EQ(ReadUtf8Char(absent, c), 0);
    EXPECT_EQ(c, 0);
}

TEST(CodePage, EveryDefinedByteRoundTrips)
{
    for (int page : { 850, 852, 855, 1250, 1251, 1252, 1257 }) {
        for (int b = 0x80; b < 0x100; ++b) {
            char16_t code = CodePageToUnicode(page, static_cast<unsigned char>(b));
            if (code == 0)
                continue;
            String utf8;
            utf8.Set("");
            utf8.AppendCodePoint(code);
            std::string back = ToPage(utf8.GetText(), page);
            ASSERT_EQ(back.size(), 1u) << page << " " << b;
            EXPECT_EQ(static_cast<unsigned char>(back[0]), b) << page << " " << b;
        }
    }
}
