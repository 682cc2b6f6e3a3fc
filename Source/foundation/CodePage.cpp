#include "foundation/String.h"
#include "foundation/Utf8.h"
#include "foundation/WideString.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Bytes 0x80-0xFF of code page 850; 0 where the page defines nothing.
constexpr char16_t kPage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// Bytes 0x80-0xFF of code page 852; 0 where the page defines nothing.
constexpr char16_t kPage852[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

// Bytes 0x80-0xFF of code page 855; 0 where the page defines nothing.
constexpr char16_t kPage855[128] = {
    0x0452, 0x0402, 0x0453, 0x0403, 0x0451, 0x0401, 0x0454, 0x0404,
    0x0455, 0x0405, 0x0456, 0x0406, 0x0457, 0x0407, 0x0458, 0x0408,
    0x0459, 0x0409, 0x045A, 0x040A, 0x045B, 0x040B, 0x045C, 0x040C,
    0x045E, 0x040E, 0x045F, 0x040F, 0x044E, 0x042E, 0x044A, 0x042A,
    0x0430, 0x0410, 0x0431, 0x0411, 0x0446, 0x0426, 0x0434, 0x0414,
    0x0435, 0x0415, 0x0444, 0x0424, 0x0433, 0x0413, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x0445, 0x0425, 0x0438,
    0x0418, 0x2563, 0x2551, 0x2557, 0x255D, 0x0439, 0x0419, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x043A, 0x041A,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x043B, 0x041B, 0x043C, 0x041C, 0x043D, 0x041D, 0x043E, 0x041E,
    0x043F, 0x2518, 0x250C, 0x2588, 0x2584, 0x041F, 0x044F, 0x2580,
    0x042F, 0x0440, 0x0420, 0x0441, 0x0421, 0x0442, 0x0422, 0x0443,
    0x0423, 0x0436, 0x0416, 0x0432, 0x0412, 0x044C, 0x042C, 0x2116,
    0x00AD, 0x044B, 0x042B, 0x0437, 0x0417, 0x0448, 0x0428, 0x044D,
    0x042D, 0x0449, 0x0429, 0x0447, 0x0427, 0x00A7, 0x25A0, 0x00A0,
};

// Bytes 0x80-0xFF of code page 1250; 0 where the page defines nothing.
constexpr char16_t kPage1250[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Bytes 0x80-0xFF of code page 1251; 0 where the page defines nothing.
constexpr char16_t kPage1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Bytes 0x80-0xFF of code page 1252; 0 where the page defines nothing.
constexpr char16_t kPage1252[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Bytes 0x80-0xFF of code page 1257; 0 where the page defines nothing.
constexpr char16_t kPage1257[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0000, 0x2039, 0x0000, 0x00A8, 0x02C7, 0x00B8,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0000, 0x203A, 0x0000, 0x00AF, 0x02DB, 0x0000,
    0x00A0, 0x0000, 0x00A2, 0x00A3, 0x00A4, 0x0000, 0x00A6, 0x00A7,
    0x00D8, 0x00A9, 0x0156, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00C6,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00F8, 0x00B9, 0x0157, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00E6,
    0x0104, 0x012E, 0x0100, 0x0106, 0x00C4, 0x00C5, 0x0118, 0x0112,
    0x010C, 0x00C9, 0x0179, 0x0116, 0x0122, 0x0136, 0x012A, 0x013B,
    0x0160, 0x0143, 0x0145, 0x00D3, 0x014C, 0x00D5, 0x00D6, 0x00D7,
    0x0172, 0x0141, 0x015A, 0x016A, 0x00DC, 0x017B, 0x017D, 0x00DF,
    0x0105, 0x012F, 0x0101, 0x0107, 0x00E4, 0x00E5, 0x0119, 0x0113,
    0x010D, 0x00E9, 0x017A, 0x0117, 0x0123, 0x0137, 0x012B, 0x013C,
    0x0161, 0x0144, 0x0146, 0x00F3, 0x014D, 0x00F5, 0x00F6, 0x00F7,
    0x0173, 0x0142, 0x015B, 0x016B, 0x00FC, 0x017C, 0x017E, 0x02D9,
};

struct ReverseEntry {
    char16_t code;
    unsigned char byte;
};

// Code point to byte for the defined bytes of one page, sorted by code point.
struct ReverseTable {
    std::array<ReverseEntry, 128> entries {};
    int count = 0;
};

constexpr ReverseTable BuildReverse(const char16_t (&forward)[128])
{
    ReverseTable table;
    for (int b = 0; b < 128; ++b) {
        if (forward[b] == 0)
            continue;
        ReverseEntry entry { forward[b], static_cast<unsigned char>(0x80 + b) };
        int k = table.count++;
        while (k > 0 && table.entries[size_t(k - 1)].code > entry.code) {
            table.entries[size_t(k)] = table.entries[size_t(k - 1)];
            --k;
        }
        table.entries[size_t(k)] = entry;
    }
    return table;
}

constexpr ReverseTable kReverse850 = BuildReverse(kPage850);
constexpr ReverseTable kReverse852 = BuildReverse(kPage852);
constexpr ReverseTable kReverse855 = BuildReverse(kPage855);
constexpr ReverseTable kReverse1250 = BuildReverse(kPage1250);
constexpr ReverseTable kReverse1251 = BuildReverse(kPage1251);
constexpr ReverseTable kReverse1252 = BuildReverse(kPage1252);
constexpr ReverseTable kReverse1257 = BuildReverse(kPage1257);


// Byte of a code point from 0x80 up, or '?' when the page cannot hold it.
constexpr char LookUpByte(const ReverseTable& table, char16_t code)
{
    int lo = 0;
    int hi = table.count - 1;
    while (hi >= lo) {
        int mid = (lo + hi) / 2;
        char16_t c = table.entries[size_t(mid)].code;
        if (c == code)
            return char(table.entries[size_t(mid)].byte);
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return '?';
}

// LookUpByte of every code point below 0x800, the two-byte UTF-8 range
// (codes below 0x80 too, which only an overlong sequence gives): the
// common characters of text are looked up without a search.
struct TwoByteTable {
    std::array<unsigned char, 0x800> bytes {};
};

constexpr TwoByteTable BuildTwoByte(const ReverseTable& reverse)
{
    TwoByteTable table;
    for (int code = 0; code < 0x800; ++code)
        table.bytes[size_t(code)] = static_cast<unsigned char>(LookUpByte(reverse, char16_t(code)));
    return table;
}

constexpr TwoByteTable kTwoByte850 = BuildTwoByte(kReverse850);
constexpr TwoByteTable kTwoByte852 = BuildTwoByte(kReverse852);
constexpr TwoByteTable kTwoByte855 = BuildTwoByte(kReverse855);
constexpr TwoByteTable kTwoByte1250 = BuildTwoByte(kReverse1250);
constexpr TwoByteTable kTwoByte1251 = BuildTwoByte(kReverse1251);
constexpr TwoByteTable kTwoByte1252 = BuildTwoByte(kReverse1252);
constexpr TwoByteTable kTwoByte1257 = BuildTwoByte(kReverse1257);

struct Page {
    const char16_t* forward;
    const ReverseTable* reverse;
    const TwoByteTable* twoByte;
};

// Unknown numbers (and the Unicode forms, where a single-byte table is
// needed) fall back to 1250.
Page FindPage(int codePage)
{
    switch (codePage) {
    case kCodePageDosLatin1: return { kPage850, &kReverse850, &kTwoByte850 };
    case kCodePageDosCentralEurope: return { kPage852, &kReverse852, &kTwoByte852 };
    case kCodePageDosCyrillic: return { kPage855, &kReverse855, &kTwoByte855 };
    case kCodePageCyrillic: return { kPage1251, &kReverse1251, &kTwoByte1251 };
    case kCodePageWestern: return { kPage1252, &kReverse1252, &kTwoByte1252 };
    case kCodePageBaltic: return { kPage1257, &kReverse1257, &kTwoByte1257 };
    default: return { kPage1250, &kReverse1250, &kTwoByte1250 };
    }
}

inline bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// One character by the UTF-8 reading rule from s, which ends with a NUL.
// Returns the bytes used; broken is set for a broken sequence of one byte.
inline int DecodeUtf8(const unsigned char* s, char16_t& code, bool& broken)
{
    unsigned char b = s[0];
    broken = false;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if (b >= 0xC0 && b <= 0xDF && IsContinuation(s[1])) {
        code = char16_t(((b & 0x1F) << 6) | (s[1] & 0x3F));
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF && IsContinuation(s[1]) && IsContinuation(s[2])) {
        code = char16_t(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
        return 3;
    }
    broken = true;
    code = u'.';
    return 1;
}

// UTF-8 bytes of each byte of a page (a NUL for an undefined one), first
// byte lowest, with their count in the top byte: every byte of the input is
// written as one four-byte store and the output advanced by the count, with
// no branch on the kind of byte.
struct Utf8Table {
    std::array<uint32_t, 256> entries {};
};

constexpr Utf8Table BuildUtf8(const char16_t (&forward)[128])
{
    Utf8Table table;
    for (int b = 0; b < 256; ++b) {
        const uint32_t code = b < 0x80 ? uint32_t(b) : forward[b - 0x80];
        uint32_t& e = table.entries[size_t(b)];
        if (code < 0x80) {
            e = code | 1u << 24;
        } else if (code < 0x800) {
            e = (0xC0 | (code >> 6)) | (0x80 | (code & 0x3F)) << 8 | 2u << 24;
        } else {
            e = (0xE0 | (code >> 12)) | (0x80 | ((code >> 6) & 0x3F)) << 8 | (0x80 | (code & 0x3F)) << 16
                | 3u << 24;
        }
    }
    return table;
}

inline uint64_t Load8(const unsigned char* p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

constexpr Utf8Table kUtf8Page850 = BuildUtf8(kPage850);
constexpr Utf8Table kUtf8Page852 = BuildUtf8(kPage852);
constexpr Utf8Table kUtf8Page855 = BuildUtf8(kPage855);
constexpr Utf8Table kUtf8Page1250 = BuildUtf8(kPage1250);
constexpr Utf8Table kUtf8Page1251 = BuildUtf8(kPage1251);
constexpr Utf8Table kUtf8Page1252 = BuildUtf8(kPage1252);
constexpr Utf8Table kUtf8Page1257 = BuildUtf8(kPage1257);

const Utf8Table& FindUtf8Table(int codePage)
{
    switch (codePage) {
    case kCodePageDosLatin1: return kUtf8Page850;
    case kCodePageDosCentralEurope: return kUtf8Page852;
    case kCodePageDosCyrillic: return kUtf8Page855;
    case kCodePageCyrillic: return kUtf8Page1251;
    case kCodePageWestern: return kUtf8Page1252;
    case kCodePageBaltic: return kUtf8Page1257;
    default: return kUtf8Page1250;
    }
}

constexpr int kDefaultMaxBytes = 8192;
constexpr int kMaxWideUnits = 65536;

} // namespace

char16_t CodePageToUnicode(int codePage, unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    return FindPage(codePage).forward[byte - 0x80];
}

// ---- to UTF-8

bool String::SetFromCodePage(const void* src, int codePage, int maxBytes)
{
    Clear();
    if (maxBytes <= 0)
        maxBytes = kDefaultMaxBytes;
    if (!src) {
        Set("");
        return true;
    }
    if (codePage == kCodePageUtf16) {
        const char16_t* units = static_cast<const char16_t*>(src);
        int n = 0;
        while (n < maxBytes && units[n] != 0)
            ++n;
        if (n > (kMaxSlots - 1) / 3 || !Reserve(3 * n + 1))
            return true;
        char* out = m_items;
        for (int k = 0; k < n; ++k)
            out += EncodeUtf8(units[k], out);
        *out = 0;
        m_count = int(out - m_items) + 1;
        return true;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(src);
    int n = int(strnlen(static_cast<const char*>(src), size_t(maxBytes)));
    if (codePage == kCodePageUtf8) {
        if (!Reserve(n + 1))
            return true;
        std::memcpy(m_items, bytes, size_t(n));
        m_items[n] = 0;
        m_count = n + 1;
        return true;
    }
    const Utf8Table& table = FindUtf8Table(codePage);
    int64_t length = 0;
    for (int k = 0; k < n; ++k)
        length += table.entries[bytes[k]] >> 24;
    // Three spare bytes for the four-byte stores.
    if (length > kMaxSlots - 4 || !Reserve(int(length) + 4))
        return true;
    unsigned char* out = reinterpret_cast<unsigned char*>(m_items);
    for (int k = 0; k < n; ++k) {
        const uint32_t e = table.entries[bytes[k]];
        std::memcpy(out, &e, sizeof e);
        out += e >> 24;
    }
    *out = 0;
    m_count = int(length) + 1;
    return true;
}

// ---- from UTF-8

bool String::SetToCodePage(const char* utf8, int codePage)
{
    Clear();
    int n = utf8 ? int(std::strlen(utf8)) : 0;
    if (!Reserve(n + 1))
        return true;
    if (codePage == kCodePageUtf16 || codePage == kCodePageUtf8) {
        std::memcpy(m_items, utf8 ? utf8 : "", size_t(n));
        m_items[n] = 0;
        m_count = n + 1;
        return true;
    }
    const Page page = FindPage(codePage);
    const unsigned char* twoByte = page.twoByte->bytes.data();
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    const unsigned char* const end = s + n;
    unsigned char* out = reinterpret_cast<unsigned char*>(m_items);
    while (s < end) {
        // The ASCII bytes ahead, up to eight, are copied by one store.
        if (end - s >= 8) {
            const uint64_t high = Load8(s) & kHighBits;
            const int ascii = high ? __builtin_ctzll(high) >> 3 : 8;
            std::memcpy(out, s, 8);
            s += ascii;
            out += ascii;
            if (s >= end)
                break;
        }
        const unsigned char lead = s[0];
        if (lead < 0x80) {
            *out++ = lead;
            ++s;
            continue;
        }
        // s[1] is at worst the terminating NUL.
        if (lead >= 0xC0 && lead <= 0xDF && IsContinuation(s[1])) {
            *out++ = twoByte[((lead & 0x1F) << 6) | (s[1] & 0x3F)];
            s += 2;
            continue;
        }
        char16_t code;
        bool broken;
        s += DecodeUtf8(s, code, broken);
        *out++ = static_cast<unsigned char>(broken ? '.' : LookUpByte(*page.reverse, code));
    }
    *out = 0;
    m_count = int(out - reinterpret_cast<unsigned char*>(m_items)) + 1;
    return true;
}

bool String::SetFromWideCp1250(const char16_t* wide)
{
    Clear();
    int n = 0;
    while (wide && wide[n] != 0 && n < kMaxSlots - 1)
        ++n;
    if (!Reserve(n + 1))
        return true;
    for (int k = 0; k < n; ++k) {
        char16_t unit = wide[k];
        m_items[k] = unit < 0x80 ? char(unit) : LookUpByte(kReverse1250, unit);
    }
    m_items[n] = 0;
    m_count = n + 1;
    return true;
}

// ---- UTF-16

void WideString::SetUtf8(const char* utf8)
{
    m_count = 0;
    int n = utf8 ? int(std::strlen(utf8)) : 0;
    if (!Reserve(n + 1))
        return;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    char16_t* out = m_items;
    while (*s) {
        bool broken;
        s += DecodeUtf8(s, *out, broken);
        ++out;
    }
    *out = 0;
    m_count = int(out - m_items) + 1;
}

bool WideString::SetFromCodePage(const char* src, int codePage)
{
    m_count = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(src ? src : "");
    int n = int(strnlen(reinterpret_cast<const char*>(bytes), kMaxWideUnits));
    if (!Reserve(n + 1))
        return true;
    const char16_t* forward = FindPage(codePage).forward;
    for (int k = 0; k < n; ++k) {
        unsigned char b = bytes[k];
        m_items[k] = b < 0x80 ? char16_t(b) : forward[b - 0x80];
    }
    m_items[n] = 0;
    m_count = n + 1;
    return true;
}

int ReadUtf8Char(const char*& cursor, char16_t& out)
{
    out = 0;
    if (!cursor || !*cursor)
        return 0;
    bool broken;
    int n = DecodeUtf8(reinterpret_cast<const unsigned char*>(cursor), out, broken);
    cursor += n;
    return n;
}
