#pragma once
// Little-endian numbers of the binary grid files, read byte by byte so that
// neither alignment nor the host's byte order matters.

#include <cstdint>
#include <cstring>

inline unsigned GetU16(const unsigned char* p)
{
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

inline uint32_t GetU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline int32_t GetI32(const unsigned char* p)
{
    return int32_t(GetU32(p));
}

inline float GetF32(const unsigned char* p)
{
    uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

inline double GetF64(const unsigned char* p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
