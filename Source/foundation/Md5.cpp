#include "foundation/Md5.h"

#include "foundation/String.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int c)
{
    return (x << c) | (x >> (32 - c));
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

// The four round functions, written so that b, the word the step before
// has just made, enters as late as it can: what the other words give is
// added first, while b is still being worked out. G's two terms share no
// bit, so they add instead of or-ing.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define MD5_STEP(f, a, b, c, d, m, k, s) a = b + Rotl(f(b, c, d) + (a + (m) + (k)), s)
#define MD5_STEP_G(a, b, c, d, m, k, s) a = b + Rotl(((b) & (d)) + ((a + (m) + (k)) + ((c) & ~(d))), s)

} // namespace

void Md5::Reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_length = 0;
    m_buffered = 0;
}

void Md5::Blocks(const uint8_t* p, size_t count)
{
    uint32_t a0 = m_state[0], b0 = m_state[1], c0 = m_state[2], d0 = m_state[3];
    for (; count > 0; count--, p += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; i++)
            m[i] = Load32(p + 4 * i);
        uint32_t a = a0, b = b0, c = c0, d = d0;

        MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

        MD5_STEP_G(a, b, c, d, m[1], 0xf61e2562, 5);
        MD5_STEP_G(d, a, b, c, m[6], 0xc040b340, 9);
        MD5_STEP_G(c, d, a, b, m[11], 0x265e5a51, 14);
        MD5_STEP_G(b, c, d, a, m[0], 0xe9b6c7aa, 20);
        MD5_STEP_G(a, b, c, d, m[5], 0xd62f105d, 5);
        MD5_STEP_G(d, a, b, c, m[10], 0x02441453, 9);
        MD5_STEP_G(c, d, a, b, m[15], 0xd8a1e681, 14);
        MD5_STEP_G(b, c, d, a, m[4], 0xe7d3fbc8, 20);
        MD5_STEP_G(a, b, c, d, m[9], 0x21e1cde6, 5);
        MD5_STEP_G(d, a, b, c, m[14], 0xc33707d6, 9);
        MD5_STEP_G(c, d, a, b, m[3], 0xf4d50d87, 14);
        MD5_STEP_G(b, c, d, a, m[8], 0x455a14ed, 20);
        MD5_STEP_G(a, b, c, d, m[13], 0xa9e3e905, 5);
        MD5_STEP_G(d, a, b, c, m[2], 0xfcefa3f8, 9);
        MD5_STEP_G(c, d, a, b, m[7], 0x676f02d9, 14);
        MD5_STEP_G(b, c, d, a, m[12], 0x8d2a4c8a, 20);

        MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

        MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    m_state[0] = a0;
    m_state[1] = b0;
    m_state[2] = c0;
    m_state[3] = d0;
}

void Md5::Update(const void* data, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    m_length += size;
    if (m_buffered > 0) {
        size_t take = 64 - m_buffered;
        if (take > size)
            take = size;
        std::memcpy(m_buffer + m_buffered, p, take);
        m_buffered += take;
        p += take;
        size -= take;
        if (m_buffered < 64)
            return;
        Blocks(m_buffer, 1);
        m_buffered = 0;
    }
    size_t whole = size / 64;
    if (whole > 0) {
        Blocks(p, whole);
        p += whole * 64;
        size -= whole * 64;
    }
    if (size > 0) {
        std::memcpy(m_buffer, p, size);
        m_buffered = size;
    }
}

void Md5::Finish(uint8_t digest[16])
{
    uint64_t bits = m_length * 8;
    uint8_t pad[72] = {0x80};
    size_t padLength = (m_buffered < 56) ? 56 - m_buffered : 120 - m_buffered;
    for (int i = 0; i < 8; i++)
        pad[padLength + i] = static_cast<uint8_t>(bits >> (8 * i));
    Update(pad, padLength + 8);
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++)
            digest[4 * i + k] = static_cast<uint8_t>(m_state[i] >> (8 * k));
    Reset();
}

void Md5::HexDigest(const void* data, size_t size, char out[33])
{
    static const char digits[] = "0123456789ABCDEF";
    Md5 md5;
    md5.Update(data, size);
    uint8_t digest[16];
    md5.Finish(digest);
    for (int i = 0; i < 16; i++) {
        out[2 * i] = digits[digest[i] >> 4];
        out[2 * i + 1] = digits[digest[i] & 15];
    }
    out[32] = 0;
}

void String::MD5Hash()
{
    char hex[33];
    Md5::HexDigest(GetData(), static_cast<size_t>(GetLength()), hex);
    Set(hex);
}
