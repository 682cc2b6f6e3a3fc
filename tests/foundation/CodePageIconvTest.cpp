// Checks our single-byte tables against the C library's iconv, which no one
// here wrote.
#include "foundation/String.h"
#include "foundation/WideString.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

struct PageName {
    int codePage;
    const char* iconvName;
};

const PageName kPages[] = {
    { 1250, "CP1250" },
    { 1251, "CP1251" },
    { 1252, "CP1252" },
    { 1257, "CP1257" },
    { 850, "IBM850" },
    { 852, "IBM852" },
    { 855, "IBM855" },
};

class Converter {
public:
    Converter(const char* to, const char* from)
        : m_cd(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The converted bytes, or false when iconv refuses the input.
    bool Convert(const std::string& in, std::string& out)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        char* inPtr = input.data();
        size_t inLeft = input.size();
        char buffer[1024];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
            return false;
        out.assign(buffer, size_t(outPtr - buffer));
        return true;
    }

private:
    iconv_t m_cd;
};

} // namespace

TEST(CodePageIconv, HighBytesMatchIconv)
{
    for (const PageName& page : kPages) {
        Converter toUtf16("UTF-16LE", page.iconvName);
        Converter toUtf8("UTF-8", page.iconvName);
        ASSERT_TRUE(toUtf16.IsOpen() && toUtf8.IsOpen()) << page.iconvName;
        std::string defined;
        std::string expectedUtf8;
        for (int b = 0x80; b < 0x100; ++b) {
            std::string in(1, char(b));
            std::string units;
            char16_t expected = 0;
            if (toUtf16.Convert(in, units) && units.size() == 2)
                expected = char16_t(static_cast<unsigned char>(units[0]) | (static_cast<unsigned char>(units[1]) << 8));
            EXPECT_EQ(CodePageToUnicode(page.codePage, static_cast<unsigned char>(b)), expected)
                << page.iconvName << " byte " << b;

            WideString wide;
            wide.SetFromCodePage(in.c_str(), page.codePage);
            EXPECT_EQ(wide.GetText()[0], expected) << page.iconvName << " byte " << b;
            if (expected != 0)
                defined += in;
        }
        // The whole run of defined bytes converts like iconv does it.
        ASSERT_TRUE(toUtf8.Convert(defined, expectedUtf8));
        String ours;
        ours.SetFromCodePage(defined.c_str(), page.codePage, 0);
        EXPECT_EQ(std::string(ours.GetText()), expectedUtf8) << page.iconvName;
    }
}

TEST(CodePageIconv, EveryBmpCharacterMapsLikeIconv)
{
    // One text of every character from U+0080 to U+FFFF, surrogates left out
    // because iconv refuses them as UTF-8.
    String all;
    all.Set("");
    int characters = 0;
    for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        all.AppendCodePoint(char16_t(code));
        ++characters;
    }
    for (const PageName& page : kPages) {
        Converter fromUtf8(page.iconvName, "UTF-8");
        ASSERT_TRUE(fromUtf8.IsOpen());
        String ours;
        ours.SetToCodePage(all.GetText(), page.codePage);
        ASSERT_EQ(ours.GetLength(), characters);
        const char* cursor = all.GetText();
        int index = 0;
        int mismatches = 0;
        char16_t code;
        const char* start = cursor;
        while (ReadUtf8Char(cursor, code) > 0) {
            std::string expected;
            if (!fromUtf8.Convert(std::string(start, size_t(cursor - start)), expected))
                expected = "?";
            if (ours.GetText()[index] != expected[0] && ++mismatches < 10)
                ADD_FAILURE() << page.iconvName << " U+" << std::hex << unsigned(code);
            ++index;
            start = cursor;
        }
        EXPECT_EQ(mismatches, 0) << page.iconvName;
    }
}
