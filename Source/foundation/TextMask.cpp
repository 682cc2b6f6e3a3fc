// Input masks, hidden passwords and the scrambler of encoded field values.
#include "foundation/String.h"

#include <cstdint>
#include <string>

namespace {

// Fixed for good: scrambled values are stored with these.
constexpr uint32_t kScrambleSeed = 0x52A7F0C3u;
constexpr uint32_t kScrambleMultiplier = 0x2C9277B5u;
constexpr uint32_t kScrambleIncrement = 0x3A8F05C5u;

bool IsContinuation(unsigned char b)
{
    return b >= 0x80 && b <= 0xBF;
}

} // namespace

void String::ApplyMask(String& out, const char* mask, bool strip) const
{
    const char* text = GetText();
    std::string result;
    if (mask) {
        for (const char* m = mask; *m; ++m) {
            if (*m == '#') {
                result += *text ? *text++ : '_';
            } else if (!strip) {
                result += *m;
            } else if (*text) {
                ++text; // the literal's place in a filled mask
            }
        }
    }
    out.Set(result.c_str());
}

void String::MaskPassword(String& out, bool showLast) const
{
    const char* text = GetText();
    std::string result;
    if (!showLast) {
        for (const char* p = text; *p; ++p) {
            if (static_cast<unsigned char>(*p) < 0xC0)
                result += '*';
        }
    } else if (*text) {
        // The last character starts at the last byte that is no continuation.
        const char* last = text + GetLength() - 1;
        while (last > text && IsContinuation(static_cast<unsigned char>(*last)))
            --last;
        for (const char* p = text; p < last; ++p) {
            if (!IsContinuation(static_cast<unsigned char>(*p)))
                result += '*';
        }
        result += last;
    }
    out.Set(result.c_str());
}

int String::Scramble()
{
    if (IsAbsent() || m_count == 0)
        return 0;
    uint32_t state = kScrambleSeed;
    int n = 0;
    for (char* p = GetData(); *p; ++p, ++n) {
        state = state * kScrambleMultiplier + kScrambleIncrement;
        unsigned char b = static_cast<unsigned char>(*p);
        // Only bits 0-4 change, so the byte stays within 32-127 and UTF-8
        // sequences keep their shape.
        if (b >= 32 && b <= 127)
            *p = static_cast<char>(b ^ ((state >> 16) & 0x1F));
    }
    return n;
}
