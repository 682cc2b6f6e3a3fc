#pragma once

#include <cstddef>
#include <cstdint>

// MD5 message digest (RFC 1321), fed in pieces of any size.
class Md5 {
public:
    Md5() { Reset(); }

    void Reset();
    void Update(const void* data, size_t size);
    // Writes the 16 digest bytes and leaves the object ready for a new message.
    void Finish(uint8_t digest[16]);

    // The digest of one buffer as 32 upper-case hexadecimal digits and a NUL.
    static void HexDigest(const void* data, size_t size, char out[33]);

private:
    void Blocks(const uint8_t* p, size_t count);

    uint32_t m_state[4];
    uint64_t m_length;
    uint8_t m_buffer[64];
    size_t m_buffered;
};
