#include "foundation/Base64.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
    uint8_t value[256] {};
    constexpr DecodeTable()
    {
        for (int k = 0; k < 64; ++k)
            value[static_cast<unsigned char>(kAlphabet[k])] = static_cast<uint8_t>(k);
    }
};

constexpr DecodeTable kDecode;

} // namespace

int Base64Encode(const void* bytes, int count, String& out)
{
    if (!bytes || count <= 0) {
        out.Set("");
        return 0;
    }
    // 4 * ceil(count / 3) without overflow for any positive int.
    int64_t textLength = (static_cast<int64_t>(count) + 2) / 3 * 4;
    if (textLength + 1 > (1 << 30) || !out.SetLength(static_cast<int>(textLength) + 1)) {
        out.Set("");
        return 0;
    }
    const unsigned char* src = static_cast<const unsigned char*>(bytes);
    char* dst = out.GetData();
    int k = 0;
    for (; k + 2 < count; k += 3) {
        uint32_t v = (uint32_t(src[k]) << 16) | (uint32_t(src[k + 1]) << 8) | src[k + 2];
        *dst++ = kAlphabet[v >> 18];
        *dst++ = kAlphabet[(v >> 12) & 63];
        *dst++ = kAlphabet[(v >> 6) & 63];
        *dst++ = kAlphabet[v & 63];
    }
    if (k < count) {
        uint32_t v = uint32_t(src[k]) << 16;
        if (k + 1 < count)
            v |= uint32_t(src[k + 1]) << 8;
        *dst++ = kAlphabet[v >> 18];
        *dst++ = kAlphabet[(v >> 12) & 63];
        *dst++ = k + 1 < count ? kAlphabet[(v >> 6) & 63] : '=';
        *dst++ = '=';
    }
    *dst = '\0';
    out.SetCursor(0);
    return static_cast<int>(textLength);
}

int Base64Decode(const char* text, int count, String& out)
{
    out.Set("");
    if (!text || count < 2)
        return 0;
    count = static_cast<int>(strnlen(text, static_cast<size_t>(count)));
    if (count < 2)
        return 0;
    int groups = count / 4;
    int rest = count % 4;
    // A trailing group without padding still carries rest - 1 whole bytes.
    int64_t size = int64_t(groups) * 3 + (rest >= 2 ? rest - 1 : 0);
    for (int k = count - 2; k < count; ++k) {
        if (text[k] == '=')
            --size;
    }
    if (size <= 0)
        return 0;
    if (!out.SetLength(static_cast<int>(size) + 1))
        return 0;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out.GetData());
    int64_t written = 0;
    auto put = [&](unsigned char b) {
        if (written < size)
            dst[written++] = b;
    };
    int k = 0;
    for (; k + 3 < count; k += 4) {
        uint32_t v = (uint32_t(kDecode.value[src[k]]) << 18) | (uint32_t(kDecode.value[src[k + 1]]) << 12)
            | (uint32_t(kDecode.value[src[k + 2]]) << 6) | kDecode.value[src[k + 3]];
        put(static_cast<unsigned char>(v >> 16));
        put(static_cast<unsigned char>(v >> 8));
        put(static_cast<unsigned char>(v));
    }
    if (rest >= 2) {
        uint32_t v = 0;
        for (int j = 0; j < 4; ++j)
            v = (v << 6) | (k + j < count ? kDecode.value[src[k + j]] : 0);
        put(static_cast<unsigned char>(v >> 16));
        put(static_cast<unsigned char>(v >> 8));
        put(static_cast<unsigned char>(v));
    }
    dst[size] = 0;
    out.SetCursor(0);
    return static_cast<int>(size);
}
