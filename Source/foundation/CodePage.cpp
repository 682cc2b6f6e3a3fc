#include "foundation/String.h"
#include "foundation/WideString.h"

int ReadUtf8Char(const char*& cursor, char16_t& out)
{
    out = 0;
    if (!cursor || !*cursor)
        return 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(cursor);
    unsigned char b = s[0];
    if (b >= 0xC0 && b <= 0xDF && (s[1] & 0xC0) == 0x80) {
        out = char16_t(((b & 0x1F) << 6) | (s[1] & 0x3F));
        cursor += 2;
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
        out = char16_t(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
        cursor += 3;
        return 3;
    }
    out = b < 0x80 ? char16_t(b) : u'.';
    cursor += 1;
    return 1;
}
