#include "platform/Clipboard.h"

#include <gtest/gtest.h>

// Runs under SDL's offscreen video driver (test.sh sets it).
TEST(Clipboard, TextGoesRoundAndAnEmptyClipboardHoldsNone)
{
    std::string out = "stale";
    ASSERT_TRUE(Platform::PutClipboardText(""));
    EXPECT_FALSE(Platform::TakeClipboardText(out));
    EXPECT_EQ(out, "");

    for (const char* text : {"47.123456 19.654321", "Fa \xC3\xA9s \xC5\x91z \xE2\x82\xAC \xF0\x9F\x8C\xB2", "line 1\nline 2"}) {
        ASSERT_TRUE(Platform::PutClipboardText(text));
        ASSERT_TRUE(Platform::TakeClipboardText(out));
        EXPECT_EQ(out, text);
    }
}
