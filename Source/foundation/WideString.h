#pragma once

#include "foundation/Array.h"

// Code page numbers. Any number the single-byte conversions do not know is
// read as 1250.
constexpr int kCodePageDosLatin1 = 850;
constexpr int kCodePageDosCentralEurope = 852;
constexpr int kCodePageDosCyrillic = 855;
constexpr int kCodePageUtf16 = 1200; // little-endian
constexpr int kCodePageUtf8 = 1209;
constexpr int kCodePageCentralEurope = 1250;
constexpr int kCodePageCyrillic = 1251;
constexpr int kCodePageWestern = 1252;
constexpr int kCodePageBaltic = 1257;

// UTF-16 text for system calls and UTF-16 files: one unit per character of
// the Basic Multilingual Plane, ending with a 0 unit that the count includes.
class WideString : public Array<char16_t> {
public:
    // The units; never null (an empty WideString reads as u"").
    const char16_t* GetText() const { return m_items && m_count > 0 ? m_items : u""; }
    // Units without the terminator.
    int GetLength() const { return m_count > 0 ? m_count - 1 : 0; }

    // Broken UTF-8 becomes "."; an absent text gives the empty WideString.
    void SetUtf8(const char* utf8);
    // Single-byte text until a NUL, at most 65536 units; 1200 and 1209 are
    // read as 1250 here.
    bool SetFromCodePage(const char* src, int codePage);
};

// Decodes one UTF-8 character at cursor and advances it. Returns the bytes
// consumed (1 to 3), or 0 with out 0 at the end or at a null cursor. A
// broken sequence gives "." and one byte.
int ReadUtf8Char(const char*& cursor, char16_t& out);

// Code point of a byte 0x80-0xFF in a single-byte code page, 0 when the page
// leaves it undefined.
char16_t CodePageToUnicode(int codePage, unsigned char byte);
