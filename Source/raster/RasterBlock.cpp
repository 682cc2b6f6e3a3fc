#include "raster/RasterBlock.h"

#include "foundation/File.h"
#include "foundation/WideString.h"
#include "platform/PositionedFile.h"
#include "raster/LayerRaster.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define RASTER_SSSE3 1
#endif

namespace {

template <typename T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void SwapSamples(uint8_t* p, int count, int size)
{
    for (int k = 0; k < count; ++k, p += size)
        std::reverse(p, p + size);
}

// Three one-byte bands side by side into pixels of three samples.
void InterleaveThreeScalar(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* to, int pixels)
{
    for (int x = 0; x < pixels; ++x, to += 3) {
        to[0] = a[x];
        to[1] = b[x];
        to[2] = c[x];
    }
}

#if RASTER_SSSE3
// Output byte j of part q of 16 pixels takes pixel (16q + j) / 3 of band
// (16q + j) % 3; the shuffle masks for every part and band.
struct InterleaveMasks {
    alignas(16) int8_t bytes[3][3][16];
};

constexpr InterleaveMasks MakeInterleaveMasks()
{
    InterleaveMasks m{};
    for (int q = 0; q < 3; ++q) {
        for (int band = 0; band < 3; ++band) {
            for (int j = 0; j < 16; ++j) {
                const int at = 16 * q + j;
                m.bytes[q][band][j] = at % 3 == band ? int8_t(at / 3) : int8_t(-1);
            }
        }
    }
    return m;
}

constexpr InterleaveMasks kInterleaveMasks = MakeInterleaveMasks();

// Sixteen pixels a step: each 16-byte output is the three bands' bytes put
// in place by one shuffle each.
__attribute__((target("ssse3"))) void InterleaveThreeSsse3(
    const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* to, int pixels)
{
    __m128i m[3][3];
    for (int q = 0; q < 3; ++q) {
        for (int band = 0; band < 3; ++band)
            m[q][band] = _mm_load_si128(reinterpret_cast<const __m128i*>(kInterleaveMasks.bytes[q][band]));
    }
    int x = 0;
    for (; x + 16 <= pixels; x += 16, to += 48) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        for (int q = 0; q < 3; ++q) {
            const __m128i part = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(va, m[q][0]), _mm_shuffle_epi8(vb, m[q][1])),
                _mm_shuffle_epi8(vc, m[q][2]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * q), part);
        }
    }
    InterleaveThreeScalar(a + x, b + x, c + x, to, pixels - x);
}

const bool g_haveSsse3 = __builtin_cpu_supports("ssse3");
#endif

void InterleaveThree(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* to, int pixels)
{
#if RASTER_SSSE3
    if (g_haveSsse3) {
        InterleaveThreeSsse3(a, b, c, to, pixels);
        return;
    }
#endif
    InterleaveThreeScalar(a, b, c, to, pixels);
}

} // namespace

RasterBlockCache& RasterBlockCache::Get()
{
    // Never freed: layers destroyed at exit may still release their slots.
    static RasterBlockCache* cache = new RasterBlockCache();
    return *cache;
}

int LayerRaster::SamplesPerPixel() const
{
    switch (ColorMode.GetInt()) {
    case 2:
    case 4:
        return 3;
    case 3:
        return 4;
    case 5:
    case 6:
    case 7:
        return 2;
    default:
        return 1;
    }
}

void LayerRaster::ReleaseBlocks()
{
    for (RasterBlock& slot : RasterBlockCache::Get().slots) {
        if (slot.owner == this)
            slot.owner = nullptr;
    }
}

RasterBlock* LayerRaster::AddBlock(int x, int y, int level)
{
    if (x < 0 || y < 0 || x >= width || y >= height || level < 0 || level > 24)
        return nullptr;
    RasterBlockCache& cache = RasterBlockCache::Get();
    const int64_t stride = int64_t(bitsPerSample) * blockWidth * SamplesPerPixel() / 8;
    const int64_t bytes = stride * blockHeight;
    // A free slot before any held block: first one whose memory already has
    // this size (warm, nothing to allocate), then any free one; only then
    // the least recently used.
    RasterBlock* block = nullptr;
    RasterBlock* freeSlot = nullptr;
    RasterBlock* oldest = nullptr;
    for (RasterBlock& slot : cache.slots) {
        if (!slot.owner) {
            if (slot.capacity == bytes) {
                block = &slot;
                break;
            }
            if (!freeSlot)
                freeSlot = &slot;
        } else if (!oldest || slot.lastUse < oldest->lastUse) {
            oldest = &slot;
        }
    }
    if (!block)
        block = freeSlot ? freeSlot : oldest;
    block->owner = this;
    block->lastUse = cache.useCounter;
    block->level = level;
    block->column = x >> (blockShiftX + level);
    block->row = y >> (blockShiftY + level);
    block->originX = block->column << (blockShiftX + level);
    block->originY = block->row << (blockShiftY + level);
    block->endX = static_cast<int32_t>(std::min<int64_t>(block->originX + (int64_t(blockWidth) << level), width));
    block->endY = static_cast<int32_t>(std::min<int64_t>(block->originY + (int64_t(blockHeight) << level), height));
    block->stride = static_cast<int32_t>(stride);
    if (bytes != block->capacity) {
        block->data.Clear();
        if (bytes <= 0 || bytes > INT32_MAX || !block->data.SetCount(static_cast<int>(bytes))) {
            block->capacity = 0;
            block->owner = nullptr;
            return nullptr;
        }
        block->capacity = static_cast<int32_t>(bytes);
    }
    return block;
}

RasterBlock* LayerRaster::FindBlock(int x, int y, int level)
{
    if (level < 0 || level > 24)
        return nullptr;
    const int column = x >> (blockShiftX + level);
    const int row = y >> (blockShiftY + level);
    auto matches = [&](const RasterBlock* b) {
        return b->owner == this && b->level == level && b->column == column && b->row == row;
    };
    if (lastBlock && matches(lastBlock) && x >= 0 && y >= 0)
        return lastBlock;
    RasterBlockCache& cache = RasterBlockCache::Get();
    RasterBlock* found = nullptr;
    if (x >= 0 && y >= 0 && x < width && y < height) {
        for (RasterBlock& slot : cache.slots) {
            if (matches(&slot)) {
                found = &slot;
                break;
            }
        }
    }
    if (!found) {
        found = AddBlock(x, y, level);
        if (!found)
            return nullptr;
        if (!LoadBlock(found)) {
            // An unfilled block must never answer a later lookup.
            found->owner = nullptr;
            return nullptr;
        }
    }
    found->lastUse = ++cache.useCounter;
    lastBlock = found;
    return found;
}

int LayerRaster::BlockBands(int bands[4]) const
{
    int count = 0;
    switch (ColorMode.GetInt()) {
    case 2:
    case 4:
        bands[0] = Blue.GetInt() - 1;
        bands[1] = Green.GetInt() - 1;
        bands[2] = Red.GetInt() - 1;
        count = 3;
        break;
    case 3:
        bands[0] = Blue.GetInt() - 1;
        bands[1] = Green.GetInt() - 1;
        bands[2] = Red.GetInt() - 1;
        bands[3] = alphaBand < bandCount ? alphaBand - 1 : bands[2];
        count = 4;
        break;
    case 5:
    case 6:
    case 7:
        bands[0] = InputChannel1.GetInt() - 1;
        bands[1] = InputChannel2.GetInt() - 1;
        count = 2;
        break;
    default:
        // Relief and unknown modes show the first channel slot.
        bands[0] = Blue.GetInt() - 1;
        count = 1;
        break;
    }
    if (count != SamplesPerPixel())
        return 0;
    for (int k = 0; k < count; ++k) {
        if (bands[k] < 0 || bands[k] >= bandCount)
            return 0;
    }
    return count;
}

bool LayerRaster::LoadBlock(RasterBlock* block)
{
    if (!block || block->owner != this || bitsPerSample < 8 || bitsPerSample % 8 != 0)
        return false;
    const char* path = !dataFile.IsEmpty() ? dataFile.GetText() : Source.GetText();
    if (!path || !*path)
        return false;

    int bands[4];
    const int count = BlockBands(bands);
    if (count == 0)
        return false;

    const int s = bitsPerSample / 8;
    const int step = 1 << block->level;
    const int64_t n = (int64_t(block->endX - block->originX) * bitsPerSample + 7) / 8;
    const int64_t first = int64_t(block->originX) * bitsPerSample / 8;
    if (n <= 0 || n > lineBuffer.GetCount() || int64_t(block->stride) * blockHeight > block->data.GetCount())
        return false;

    // Each piece is read on its own, unbuffered and without a seek: a block
    // of a pyramid level takes a short piece of every 2^level-th line, and a
    // read-ahead buffer would copy many times the bytes it needs.
    Platform::PositionedFile file;
    if (!file.Open(path))
        return false;
    const bool swap = bigEndian && s > 1 && std::endian::native == std::endian::little;
    // Pieces of neighbouring bands of one line come in one read when the
    // bytes between them are few: a read saved costs more than copying some
    // 16 KB more from the page cache (a 10,000-pixel line's three 1 KB
    // pieces come faster in one read of 21 KB).
    constexpr int64_t kReadWorth = 16384;
    int lowBand = bands[0], highBand = bands[0];
    for (int k = 1; k < count; ++k) {
        lowBand = std::min(lowBand, bands[k]);
        highBand = std::max(highBand, bands[k]);
    }
    const int64_t span = int64_t(highBand - lowBand) * lineBytes + n;
    const bool together = count > 1 && span - n * count <= (count - 1) * kReadWorth;
    std::vector<uint8_t> pieces(static_cast<size_t>(together ? span : n * count));
    const int pixels = (block->endX - block->originX + step - 1) / step;
    uint8_t* line = block->data.GetData();
    for (int64_t l = block->originY; l < block->endY; l += step, line += block->stride) {
        const int64_t lineStart = int64_t(headerOffset) + int64_t(lineBytes) * l * bandCount + first;
        const uint8_t* from[4];
        if (together) {
            if (!file.ReadAt(lineStart + int64_t(lowBand) * lineBytes, pieces.data(), pieces.size()))
                return false;
            for (int k = 0; k < count; ++k)
                from[k] = pieces.data() + int64_t(bands[k] - lowBand) * lineBytes;
        } else {
            for (int k = 0; k < count; ++k) {
                uint8_t* piece = pieces.data() + k * n;
                if (!file.ReadAt(lineStart + int64_t(bands[k]) * lineBytes, piece, static_cast<size_t>(n)))
                    return false;
                from[k] = piece;
            }
        }
        if (s == 1 && step == 1 && count == 3) {
            InterleaveThree(from[0], from[1], from[2], line, pixels);
        } else {
            for (int k = 0; k < count; ++k) {
                uint8_t* to = line + k * s;
                if (s == 1) {
                    for (int x = 0; x < pixels; ++x)
                        to[x * count] = from[k][int64_t(x) * step];
                } else {
                    for (int x = 0; x < pixels; ++x)
                        std::memcpy(to + int64_t(x) * count * s, from[k] + int64_t(x) * step * s, size_t(s));
                }
            }
        }
        if (swap)
            SwapSamples(line, pixels * count, s);
    }
    return true;
}

float LayerRaster::SampleAt(const RasterBlock* block, int x, int y, int sample) const
{
    const int s = std::max(1, bitsPerSample / 8);
    const int level = block->level;
    const uint8_t* p = block->data.GetData() + int64_t((y - block->originY) >> level) * block->stride
        + int64_t((x - block->originX) >> level) * SamplesPerPixel() * s + int64_t(sample) * s;
    switch (dataType) {
    case RasterTypeInt16:
        return Load<int16_t>(p);
    case RasterTypeUInt16:
        return Load<uint16_t>(p);
    case RasterTypeInt32:
        return static_cast<float>(Load<int32_t>(p));
    case RasterTypeUInt32:
        return static_cast<float>(Load<uint32_t>(p));
    case RasterTypeFloat32:
        return Load<float>(p);
    case RasterTypeFloat64:
        return NarrowToFloat(Load<double>(p));
    default:
        return *p;
    }
}

int32_t LayerRaster::IntSampleAt(const RasterBlock* block, int x, int y, int sample) const
{
    const int s = std::max(1, bitsPerSample / 8);
    const int level = block->level;
    const uint8_t* p = block->data.GetData() + int64_t((y - block->originY) >> level) * block->stride
        + int64_t((x - block->originX) >> level) * SamplesPerPixel() * s + int64_t(sample) * s;
    switch (dataType) {
    case RasterTypeInt16:
        return Load<int16_t>(p);
    case RasterTypeUInt16:
        return Load<uint16_t>(p);
    case RasterTypeInt32:
    case RasterTypeUInt32:
        return Load<int32_t>(p);
    default:
        return *p;
    }
}

TerrainCell LayerRaster::TerrainAt(int x, int y, float centre)
{
    TerrainCell cell;
    for (int k = 0; k < 9; ++k)
        cell.z[k] = k == 4 ? centre : GetPixelValue(x + k % 3 - 1, y + k / 3 - 1);
    return cell;
}

float LayerRaster::GetPixelValue(int x, int y)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const RasterBlock* block = FindBlock(x, y, 0);
    return block ? SampleAt(block, x, y, 0) : 0;
}

bool LayerRaster::GetPixelValues(int x, int y, void* out, int level, int mode)
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const RasterBlock* block = FindBlock(x, y, level);
    if (!block)
        return false;
    auto* ints = static_cast<int32_t*>(out);
    auto* floats = static_cast<float*>(out);
    const bool integer = dataType < RasterTypeFloat32;
    const int samples = SamplesPerPixel();
    switch (mode) {
    case 1:
    case 2:
    case 3: {
        const int wanted = mode == 1 ? 1 : mode == 2 ? 3 : 4;
        for (int k = 0; k < wanted; ++k) {
            const int sample = k < samples ? k : 0;
            if (integer)
                ints[k] = IntSampleAt(block, x, y, sample);
            else
                floats[k] = SampleAt(block, x, y, sample);
        }
        return true;
    }
    case 4: {
        if (samples < 3)
            return false;
        if (integer) {
            // 32-bit samples would overflow int32 arithmetic; the sums are
            // formed in 64 bits and keep their low 32 bits.
            const int64_t s0 = IntSampleAt(block, x, y, 0);
            const int64_t s1 = IntSampleAt(block, x, y, 1);
            const int64_t s2 = IntSampleAt(block, x, y, 2);
            ints[0] = static_cast<int32_t>(((s1 - s2) * 5 + s0 * 11) >> 4);
            ints[1] = static_cast<int32_t>(((s0 * 2 - s1 + s2) * 8) >> 4);
            ints[2] = static_cast<int32_t>((s1 * 18 + s2 * 8 - s0 * 10) >> 4);
        } else {
            const float s0 = SampleAt(block, x, y, 0);
            const float s1 = SampleAt(block, x, y, 1);
            const float s2 = SampleAt(block, x, y, 2);
            floats[0] = s0 * 0.7f + s1 * 0.3f - s2 * 0.3f;
            floats[1] = s0 - s1 * 0.5f + s2 * 0.5f;
            floats[2] = s1 * 1.1f + s2 * 0.5f - s0 * 0.6f;
        }
        return true;
    }
    case 5:
    case 6:
    case 7: {
        if (samples < 2)
            return false;
        const float p = SampleAt(block, x, y, 0);
        const float q = SampleAt(block, x, y, 1);
        if (mode == 5)
            floats[0] = p - q;
        else if (mode == 6)
            floats[0] = q == 0 ? 0 : p / q;
        else
            floats[0] = p + q == 0 ? 0 : (p - q) / (p + q);
        return true;
    }
    case 8:
    case 9:
    case 10:
    case 11: {
        const float e = SampleAt(block, x, y, 0);
        const TerrainCell cell = TerrainAt(x, y, e);
        if (mode == 8) {
            floats[0] = e;
            floats[1] = cell.Shade();
        } else if (mode == 9) {
            floats[0] = cell.Shade() + 128;
        } else if (mode == 10) {
            floats[0] = cell.Aspect(pixelWidth, pixelHeight);
        } else {
            floats[0] = cell.Slope(pixelWidth, pixelHeight);
        }
        return true;
    }
    default:
        return true;
    }
}
