#include "foundation/Inflate.h"

#include <algorithm>
#include <cstring>

namespace {

const uint16_t kLengthBase[29] = { 3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
const uint8_t kLengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
const uint16_t kDistanceBase[30] = { 1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                     193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
const uint8_t kDistanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
const uint8_t kCodeLengthOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

} // namespace

int InflateTree::Build(const uint32_t* lengths, uint32_t n, uint32_t maxBits)
{
    symbolCount = n;
    entries.assign(size_t(n) * 2, kEmpty);
    std::memset(fast, 0, sizeof fast);
    uint32_t lengthCount[16] = {};
    for (uint32_t s = 0; s < n; ++s) {
        if (lengths[s] > maxBits || lengths[s] > 15)
            return kInflateOverSubscribed;
        lengthCount[lengths[s]]++;
    }
    lengthCount[0] = 0;
    uint32_t nextCode[16] = {};
    uint32_t code = 0;
    for (uint32_t bits = 1; bits <= 15; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        nextCode[bits] = code;
    }
    uint32_t nodes = 0;
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t len = lengths[s];
        if (len == 0)
            continue;
        const uint32_t c = nextCode[len]++;
        // A code that no longer fits its length means the lengths over-subscribe.
        if (c >> len)
            return kInflateOverSubscribed;
        if (len <= kFastBits) {
            // The stream sends the code's top bit first: table index bits reversed.
            uint32_t reversed = 0;
            for (uint32_t i = 0; i < len; ++i)
                reversed |= ((c >> i) & 1) << (len - 1 - i);
            for (uint32_t k = reversed; k < (1u << kFastBits); k += 1u << len)
                fast[k] = uint16_t(s << 4 | len);
        }
        uint32_t node = 0;
        for (uint32_t i = len; i-- > 0;) {
            if (node + 2 > n)
                return kInflateOverSubscribed;
            uint32_t& place = entries[2 * size_t(node) + ((c >> i) & 1)];
            if (i == 0) {
                if (place != kEmpty)
                    return kInflateOverSubscribed;
                place = s;
            } else if (place == kEmpty) {
                place = n + ++nodes;
                node = nodes;
            } else if (place < n) {
                return kInflateOverSubscribed;
            } else {
                node = place - n;
            }
        }
    }
    return kInflateOk;
}

bool Inflater::ReadBits(uint32_t n, uint32_t& value)
{
    if (m_bit + n > m_size * 8)
        return false;
    value = 0;
    for (uint32_t i = 0; i < n; ++i, ++m_bit)
        value |= uint32_t((m_data[m_bit >> 3] >> (m_bit & 7)) & 1) << i;
    return true;
}

int Inflater::DecodeSymbol(const InflateTree& tree)
{
    uint32_t node = 0;
    for (;;) {
        if ((m_bit >> 3) >= m_size) {
            error = kInflateSymbolPastEnd;
            return -1;
        }
        const uint32_t bit = (m_data[m_bit >> 3] >> (m_bit & 7)) & 1;
        ++m_bit;
        const uint32_t v = tree.entries[2 * size_t(node) + bit];
        if (v < tree.symbolCount)
            return int(v);
        node = v - tree.symbolCount;
        if (node >= tree.symbolCount) {
            error = kInflateBadCode;
            return -1;
        }
    }
}

int Inflater::ReadDynamicTrees()
{
    if (m_size < 2 || m_bit + 14 > (m_size - 2) * 8)
        return error = kInflateDynamicHeaderPastEnd;
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    ReadBits(5, hlit);
    ReadBits(5, hdist);
    ReadBits(4, hclen);
    hlit += 257;
    hdist += 1;
    hclen += 4;
    uint32_t codeLengthLengths[19] = {};
    for (uint32_t i = 0; i < hclen; ++i)
        if (!ReadBits(3, codeLengthLengths[kCodeLengthOrder[i]]))
            return error = kInflateDynamicHeaderPastEnd;
    if (int e = codeLengthTree.Build(codeLengthLengths, 19, 7))
        return error = e;

    uint32_t lengths[288 + 32] = {};
    const uint32_t total = hlit + hdist;
    uint32_t i = 0;
    while (i < total) {
        const int symbol = DecodeSymbol(codeLengthTree);
        if (symbol < 0)
            return error;
        if (symbol < 16) {
            lengths[i++] = uint32_t(symbol);
            continue;
        }
        uint32_t extra = 0, repeat = 0, value = 0;
        int pastEnd = 0;
        if (symbol == 16) {
            if (i == 0)
                return error = kInflateNoPreviousLength;
            if (!ReadBits(2, extra))
                return error = kInflateRepeatBitsPastEnd;
            repeat = 3 + extra;
            value = lengths[i - 1];
            pastEnd = kInflateRepeatPastEnd;
        } else if (symbol == 17) {
            if (!ReadBits(3, extra))
                return error = kInflateRepeatBitsPastEnd;
            repeat = 3 + extra;
            pastEnd = kInflateShortZerosPastEnd;
        } else if (symbol == 18) {
            if (!ReadBits(7, extra))
                return error = kInflateRepeatBitsPastEnd;
            repeat = 11 + extra;
            pastEnd = kInflateLongZerosPastEnd;
        } else {
            return error = kInflateBadCodeLengthSymbol;
        }
        if (i + repeat > total)
            return error = pastEnd;
        for (uint32_t k = 0; k < repeat; ++k)
            lengths[i++] = value;
    }
    uint32_t literal[288] = {}, distance[32] = {};
    std::memcpy(literal, lengths, hlit * sizeof(uint32_t));
    std::memcpy(distance, lengths + hlit, hdist * sizeof(uint32_t));
    if (literal[256] == 0)
        return error = kInflateNoEndOfBlock;
    if (int e = literalTree.Build(literal, 288, 15))
        return error = e;
    if (int e = distanceTree.Build(distance, 32, 15))
        return error = e;
    return kInflateOk;
}

namespace {

// Eight input bytes, the first in the lowest bits.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// The next symbol of tree from the buffered bits (at least 15 of them, left
// counts them), or -1 for a pattern that is no code.
inline int FastSymbol(const InflateTree& tree, uint64_t& bits, uint32_t& left)
{
    const uint32_t e = tree.fast[bits & ((1u << InflateTree::kFastBits) - 1)];
    if (e) {
        const uint32_t n = e & 15;
        bits >>= n;
        left -= n;
        return int(e >> 4);
    }
    const uint32_t n = tree.symbolCount;
    uint32_t node = 0;
    for (;;) {
        const uint32_t v = tree.entries[2 * size_t(node) + (bits & 1)];
        bits >>= 1;
        --left;
        if (v < n)
            return int(v);
        node = v - n;
        if (node >= n)
            return -1;
    }
}

// A back reference of length bytes from distance back, writing at most 7
// bytes past its end.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t length)
{
    const uint8_t* src = dst - distance;
    if (distance >= 8) {
        // Every 8-byte piece reads only bytes already final.
        for (size_t k = 0; k < length; k += 8)
            std::memcpy(dst + k, src + k, 8);
    } else if (distance == 1) {
        std::memset(dst, src[0], length);
    } else {
        // Overlapping: the pattern repeats.
        for (size_t k = 0; k < length; ++k)
            dst[k] = src[k];
    }
}

constexpr size_t kMatchRoom = 258 + 8;

} // namespace

void Inflater::Reserve(std::vector<uint8_t>& out, size_t n)
{
    if (out.size() - m_pos < n) {
        // Doubling stops at the caller's limit: a bound output never holds
        // room for more than it may take.
        const size_t grown = std::max({ out.size() * 2, m_pos + n, size_t(1) << 16 });
        out.resize(std::max(std::min(grown, maxOutput), m_pos + n));
    }
}

int Inflater::FastHuffman(std::vector<uint8_t>& out)
{
    // Locals only: the byte stores below may alias any member, which would
    // otherwise be reloaded after each of them.
    const uint8_t* const data = m_data;
    const uint8_t* const end = data + m_size;
    const size_t limit = maxOutput;
    const InflateTree& literals = literalTree;
    const InflateTree& distances = distanceTree;
    size_t pos = m_pos;
    uint8_t* const base = out.data();
    const size_t room = out.size();
    // Bits come through a 64-bit buffer: `left` of them are valid, `in` is
    // the first byte not yet in it. Refilled whole bytes at a time while 8
    // input bytes remain, so it holds at least 56 bits: a literal or a
    // whole length and distance pair (at most 48 bits).
    const uint8_t* in = data + (m_bit >> 3);
    if (in + 8 > end)
        return -1;
    uint64_t bits = Load64(in) >> (m_bit & 7);
    in += 7;
    uint32_t left = 56 - uint32_t(m_bit & 7);
    int result = -1; // -1: go on with the careful loop
    // The output's last bytes are left to the careful loop, which grows
    // the buffer only when it must: a buffer sized exactly stays so.
    while (in + 8 <= end && room - pos >= kMatchRoom) {
        bits |= Load64(in) << left;
        in += (63 - left) >> 3;
        left |= 56;
        const int symbol = FastSymbol(literals, bits, left);
        if (symbol < 256) {
            if (symbol < 0) {
                result = kInflateBadCode;
                break;
            }
            if (pos >= limit) {
                result = kInflateOutputTooLarge;
                break;
            }
            base[pos++] = uint8_t(symbol);
            continue;
        }
        if (symbol == 256) {
            result = kInflateOk;
            break;
        }
        if (symbol > 285)
            continue;
        const uint32_t lengthBits = kLengthExtra[symbol - 257];
        const size_t length = kLengthBase[symbol - 257] + size_t(bits & ((1u << lengthBits) - 1));
        bits >>= lengthBits;
        left -= lengthBits;
        const int d = FastSymbol(distances, bits, left);
        if (d < 0) {
            result = kInflateBadCode;
            break;
        }
        if (d > 29) {
            result = kInflateBadDistanceSymbol;
            break;
        }
        const uint32_t distanceBits = kDistanceExtra[d];
        const size_t distance = kDistanceBase[d] + size_t(bits & ((1u << distanceBits) - 1));
        bits >>= distanceBits;
        left -= distanceBits;
        if (distance > pos) {
            result = kInflateDistanceTooFar;
            break;
        }
        if (length > limit - std::min(pos, limit)) {
            result = kInflateOutputTooLarge;
            break;
        }
        CopyMatch(base + pos, distance, length);
        pos += length;
    }
    // The position of the first bit not consumed.
    m_bit = size_t(in - data) * 8 - left;
    m_pos = pos;
    if (result > 0)
        error = result;
    return result;
}

int Inflater::InflateHuffmanBlock(std::vector<uint8_t>& out)
{
    // Near the end of the input or of the room in out: bit by bit, every
    // read checked, out grown only as far as needed.
    for (;;) {
        if ((m_bit >> 3) + 8 <= m_size && out.size() - m_pos >= kMatchRoom) {
            const int fast = FastHuffman(out);
            if (fast >= 0)
                return fast;
        }
        const int symbol = DecodeSymbol(literalTree);
        if (symbol < 0)
            return error;
        if (symbol < 256) {
            if (m_pos >= maxOutput)
                return error = kInflateOutputTooLarge;
            Reserve(out, 1);
            out[m_pos++] = uint8_t(symbol);
            continue;
        }
        if (symbol == 256)
            return kInflateOk;
        if (symbol > 285)
            continue;
        uint32_t extra = 0;
        if (!ReadBits(kLengthExtra[symbol - 257], extra))
            return error = kInflateExtraBitsPastEnd;
        const size_t length = kLengthBase[symbol - 257] + extra;
        const int d = DecodeSymbol(distanceTree);
        if (d < 0)
            return error;
        if (d > 29)
            return error = kInflateBadDistanceSymbol;
        if (!ReadBits(kDistanceExtra[d], extra))
            return error = kInflateExtraBitsPastEnd;
        const size_t distance = kDistanceBase[d] + extra;
        if (distance > m_pos)
            return error = kInflateDistanceTooFar;
        if (length > maxOutput - std::min(m_pos, maxOutput))
            return error = kInflateOutputTooLarge;
        Reserve(out, length);
        if (out.size() - m_pos >= length + 8) {
            CopyMatch(out.data() + m_pos, distance, length);
        } else {
            uint8_t* dst = out.data() + m_pos;
            const uint8_t* src = dst - distance;
            for (size_t k = 0; k < length; ++k)
                dst[k] = src[k];
        }
        m_pos += length;
    }
}

int Inflater::InflateStoredBlock(std::vector<uint8_t>& out)
{
    const size_t at = (m_bit + 7) >> 3;
    if (at + 4 > m_size)
        return error = kInflateBlockHeaderPastEnd;
    const uint32_t len = m_data[at] | uint32_t(m_data[at + 1]) << 8;
    const uint32_t nlen = m_data[at + 2] | uint32_t(m_data[at + 3]) << 8;
    if (len + nlen != 65535)
        return error = kInflateStoredLengthMismatch;
    if (len > m_size - (at + 4))
        return error = kInflateStoredPastEnd;
    if (len > maxOutput - std::min(m_pos, maxOutput))
        return error = kInflateOutputTooLarge;
    Reserve(out, len);
    if (len)
        std::memcpy(out.data() + m_pos, m_data + at + 4, len);
    m_pos += len;
    m_bit = (at + 4 + len) * 8;
    return kInflateOk;
}

int Inflater::Inflate(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    m_pos = out.size();
    // Room the caller reserved is written directly.
    if (out.capacity() > out.size())
        out.resize(out.capacity());
    InflateBlocks(data, size, out);
    out.resize(m_pos);
    return error;
}

int Inflater::InflateBlocks(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    m_data = data;
    m_size = data ? size : 0;
    m_bit = 0;
    error = kInflateOk;
    for (;;) {
        uint32_t final = 0, type = 0;
        if ((m_bit >> 3) >= m_size || !ReadBits(1, final) || !ReadBits(2, type))
            return error = kInflateBlockHeaderPastEnd;
        if (type == 3)
            return error = kInflateBadBlockType;
        if (type == 0) {
            if (InflateStoredBlock(out))
                return error;
        } else {
            if (type == 1) {
                uint32_t literal[288], distance[32];
                for (uint32_t s = 0; s < 288; ++s)
                    literal[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
                for (uint32_t& d : distance)
                    d = 5;
                literalTree.Build(literal, 288, 15);
                distanceTree.Build(distance, 32, 15);
            } else if (ReadDynamicTrees()) {
                return error;
            }
            if (InflateHuffmanBlock(out))
                return error;
        }
        if (final)
            return kInflateOk;
    }
}
