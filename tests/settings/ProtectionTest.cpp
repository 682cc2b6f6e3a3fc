#include "foundation/AppGlobals.h"
#include "settings/Protection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class IdentityAs {
public:
    explicit IdentityAs(const char* id) : saved_(DeviceIdentity().GetText()) { SetDeviceIdentity(id); }
    ~IdentityAs() { SetDeviceIdentity(saved_.c_str()); }

private:
    std::string saved_;
};

std::string Scrambled(const std::string& text)
{
    String s(text.c_str());
    Protection::PasswordHash(s);
    return s.GetText();
}

std::string Unscrambled(const std::string& text)
{
    String s(text.c_str());
    Protection::PasswordReverseHash(s);
    return s.GetText();
}

} // namespace

TEST(PasswordScrambling, KnownBytes)
{
    IdentityAs id("A");
    struct Case {
        std::string clear, scrambled;
    } cases[] = {
        {"a", " "}, // 'A' ^ 'a' = 0x20: kept
        {"A", "\x80"}, // 0: a control value moves up
        {"B", "\x83"},
        {">", "\xFF"}, // 0x7F: the delete marker
        {"q", "0"},
        {"AAAA", "\x80\x80\x80\x80"}, // the one-byte key repeats
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scrambled(c.clear), c.scrambled) << c.clear;
        EXPECT_EQ(Unscrambled(c.scrambled), c.clear) << c.clear;
    }
}

TEST(PasswordScrambling, EverySevenBitTextComesBack)
{
    std::string all;
    for (int c = 1; c < 128; ++c)
        all += char(c);
    for (const char* id : {"CDAB3412", "WD-WCC4N1234567", "\xC3\xA9\x01k"}) {
        IdentityAs as(id);
        std::string s = Scrambled(all);
        ASSERT_EQ(s.size(), all.size()) << id; // no byte became zero
        for (unsigned char b : s)
            EXPECT_TRUE((b >= 0x20 && b < 0x7F) || (b >= 0x80 && b < 0xA0) || b == 0xFF) << id << " " << int(b);
        EXPECT_EQ(Unscrambled(s), all) << id;
    }
    // Another machine reads another value, without an error.
    std::string s;
    {
        IdentityAs as("CDAB3412");
        s = Scrambled("0123456789abcdef0123456789abcdef");
    }
    IdentityAs other("11112222");
    EXPECT_NE(Unscrambled(s), "0123456789abcdef0123456789abcdef");
}

TEST(PasswordScrambling, EmptyTextOrIdentityChangesNothing)
{
    {
        IdentityAs as("");
        EXPECT_EQ(Scrambled("secret"), "secret");
        EXPECT_EQ(Unscrambled("secret"), "secret");
    }
    IdentityAs as("CDAB3412");
    EXPECT_EQ(Scrambled(""), "");
    EXPECT_EQ(Unscrambled(""), "");
}
