#pragma once

// Character rules shared by the text functions of the canvas.

// Texts are read up to their NUL and at most this many bytes.
constexpr int kMaxTextBytes = 65536;

// Decodes the character at text[i] (i < end, end within the text) and
// returns its code, storing its byte length in bytes. One- to three-byte
// UTF-8 forms are decoded; any other byte counts alone and is drawn as '.'.
inline int DecodeChar(const char* text, int i, int end, int& bytes)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    unsigned b0 = s[i];
    bytes = 1;
    if (b0 < 0x80)
        return int(b0);
    auto cont = [&](int k) { return i + k < end && (s[i + k] & 0xC0) == 0x80; };
    if (b0 >= 0xC0 && b0 <= 0xDF && cont(1)) {
        bytes = 2;
        return int(((b0 << 6) & 0x7FF) | (s[i + 1] & 0x3F));
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
        bytes = 3;
        return int(((b0 << 12) | ((s[i + 1] << 6) & 0xFFF) | (s[i + 2] & 0x3F)) & 0xFFFF);
    }
    return '.';
}

// The end of the bytes a text function reads: the NUL or the limit (len,
// or kMaxTextBytes when len is 0 or less).
inline int TextEnd(const char* text, int len)
{
    int limit = len > 0 && len < kMaxTextBytes ? len : kMaxTextBytes;
    int n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

// A text shows something when it has a byte in 33..127 or one from 192 up.
inline bool HasVisibleText(const char* text)
{
    if (!text)
        return false;
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
        if ((*s >= 33 && *s <= 127) || *s >= 192)
            return true;
    }
    return false;
}

// Where a line may break after the character.
inline bool BreaksAfter(int c)
{
    if (c <= 96)
        return !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z');
    return c >= 123 && c <= 191;
}
