#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Checked reading of binary input held in memory. Every read is bounds
// checked: a read past the end answers 0 (or false), sets the failed flag and
// leaves the position at the end, so a caller may read a whole header and
// test Failed() once. Sizes are added without overflow.
class ByteReader {
public:
    enum Order { Little, Big };

    ByteReader() = default;
    ByteReader(const void* data, size_t size, Order order = Little)
        : m_data(static_cast<const uint8_t*>(data)), m_size(data ? size : 0), m_order(order)
    {
    }

    void SetOrder(Order order) { m_order = order; }
    Order GetOrder() const { return m_order; }

    size_t Size() const { return m_size; }
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_size - m_pos; }
    bool Failed() const { return m_failed; }
    const uint8_t* Data() const { return m_data; }

    // Moves to an absolute offset; false (and failed) beyond the end.
    bool Seek(size_t offset)
    {
        if (offset > m_size)
            return Fail();
        m_pos = offset;
        return true;
    }
    bool Skip(size_t n) { return n <= Remaining() ? (m_pos += n, true) : Fail(); }

    // True when n bytes can be read at the position.
    bool Has(size_t n) const { return n <= Remaining(); }
    // True when [offset, offset + n) lies inside the data, without overflow.
    bool Contains(size_t offset, size_t n) const { return offset <= m_size && n <= m_size - offset; }

    uint8_t U8() { return Has(1) ? m_data[m_pos++] : (Fail(), 0); }
    int8_t I8() { return int8_t(U8()); }
    uint16_t U16() { return uint16_t(Unsigned(2)); }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() { return uint32_t(Unsigned(4)); }
    int32_t I32() { return int32_t(U32()); }
    uint64_t U64() { return Unsigned(8); }
    int64_t I64() { return int64_t(U64()); }
    float F32()
    {
        uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64()
    {
        uint64_t bits = U64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

    // Copies n bytes out; false (nothing copied) when fewer remain.
    bool Read(void* out, size_t n)
    {
        if (!Has(n))
            return Fail();
        if (n)
            std::memcpy(out, m_data + m_pos, n);
        m_pos += n;
        return true;
    }

    // A pointer to the next n bytes, advancing past them; null when fewer remain.
    const uint8_t* Take(size_t n)
    {
        if (!Has(n))
            return Fail(), nullptr;
        const uint8_t* p = m_data + m_pos;
        m_pos += n;
        return p;
    }

    // A reader over [offset, offset + n) of this one's data, in the same byte
    // order; an empty, failed reader when that range is not inside.
    ByteReader Sub(size_t offset, size_t n) const
    {
        if (!Contains(offset, n)) {
            ByteReader r;
            r.m_failed = true;
            return r;
        }
        return ByteReader(m_data + offset, n, m_order);
    }

    // Numbers at an absolute offset, the position untouched; 0 outside.
    uint8_t U8At(size_t offset) const { return uint8_t(UnsignedAt(offset, 1)); }
    uint16_t U16At(size_t offset) const { return uint16_t(UnsignedAt(offset, 2)); }
    uint32_t U32At(size_t offset) const { return uint32_t(UnsignedAt(offset, 4)); }
    int32_t I32At(size_t offset) const { return int32_t(U32At(offset)); }
    uint64_t U64At(size_t offset) const { return UnsignedAt(offset, 8); }
    float F32At(size_t offset) const
    {
        uint32_t bits = U32At(offset);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64At(size_t offset) const
    {
        uint64_t bits = U64At(offset);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }

private:
    bool Fail()
    {
        m_failed = true;
        m_pos = m_size;
        return false;
    }

    uint64_t Decode(const uint8_t* p, int n) const
    {
        uint64_t v = 0;
        if (m_order == Little)
            for (int i = n - 1; i >= 0; --i)
                v = (v << 8) | p[i];
        else
            for (int i = 0; i < n; ++i)
                v = (v << 8) | p[i];
        return v;
    }

    uint64_t Unsigned(int n)
    {
        if (!Has(size_t(n)))
            return Fail(), 0;
        uint64_t v = Decode(m_data + m_pos, n);
        m_pos += size_t(n);
        return v;
    }

    uint64_t UnsignedAt(size_t offset, int n) const
    {
        return Contains(offset, size_t(n)) ? Decode(m_data + offset, n) : 0;
    }

    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_pos = 0;
    Order m_order = Little;
    bool m_failed = false;
};

// Size arithmetic that reports overflow instead of wrapping.
inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t& out)
{
    return !__builtin_add_overflow(a, b, &out);
}
