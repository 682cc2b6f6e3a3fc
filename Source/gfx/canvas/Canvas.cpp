#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/BlendPixels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 16384;

// Offsets and sizes handed to the direct operations are clamped to this so
// that adding the origin can never overflow.
constexpr int64_t kRectLimit = int64_t(1) << 30;

int64_t ClampRect(int64_t v)
{
    return std::clamp(v, -kRectLimit, kRectLimit);
}

#if defined(__x86_64__)
const bool g_canvasHasAvx2 = __builtin_cpu_supports("avx2");

// The four-pixel lanes below, eight pixels at a time; the pixels it leaves
// (fewer than eight) are the caller's. A pop-up's dimming blends the whole
// window at every redraw.
__attribute__((target("avx2"))) int BlendRunWide(uint32_t* p, int n, uint32_t colour, uint32_t f)
{
    const short v = short(256 - f);
    const short b = short((colour & 0xFF) * f), g = short(((colour >> 8) & 0xFF) * f),
                r = short(((colour >> 16) & 0xFF) * f);
    const __m256i mul = _mm256_set_epi16(256, v, v, v, 256, v, v, v, 256, v, v, v, 256, v, v, v);
    const __m256i add = _mm256_set_epi16(0, r, g, b, 0, r, g, b, 0, r, g, b, 0, r, g, b);
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i lo = _mm256_unpacklo_epi8(px, zero);
        __m256i hi = _mm256_unpackhi_epi8(px, zero);
        lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, mul), add), 8);
        hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, mul), add), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// A scaled image's row, eight sampled pixels a step; the pixels it leaves
// (fewer than eight) are the caller's. The wheel's scaled copy of the map
// samples every pixel of the screen this way. Where the eight (or each four)
// lie within eight source pixels, as they do from half the size up, those
// are loaded whole and picked by a permute, cheaper than a gather.
__attribute__((target("avx2"))) size_t SampleRowWide(
    uint32_t* dst, const uint32_t* src, const int32_t* cols, size_t n, int32_t srcW)
{
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i));
        const int32_t c0 = cols[i], c4 = cols[i + 4], c7 = cols[i + 7];
        __m256i px;
        if (c7 - c0 < 8 && c0 + 8 <= srcW) {
            const __m256i whole = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c0));
            px = _mm256_permutevar8x32_epi32(whole, _mm256_sub_epi32(at, _mm256_set1_epi32(c0)));
        } else if (cols[i + 3] - c0 < 8 && c7 - c4 < 8 && c4 + 8 <= srcW) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c0));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + c4));
            px = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(low, _mm256_sub_epi32(at, _mm256_set1_epi32(c0))),
                _mm256_permutevar8x32_epi32(high, _mm256_sub_epi32(at, _mm256_set1_epi32(c4))), 0xF0);
        } else {
            px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(src), at, 4);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(px, opaque));
    }
    return i;
}
#endif

// BlendPixel over a run of pixels, eight at a time where the processor has
// AVX2.
void BlendRun(uint32_t* p, int n, uint32_t colour, uint32_t f)
{
    int i = 0;
#if defined(__x86_64__)
    if (g_canvasHasAvx2)
        i = BlendRunWide(p, n, colour, f);
#endif
    BlendPixelRun(p + i, n - i, colour, f);
}

// From this many pixels on, a string store beats the vector loop, where the
// processor has fast string stores.
constexpr size_t kStringFillPixels = 2048;

#if defined(__GNUC__) && defined(__x86_64__)
// Without them (older AMD cores), the string store was some 10 % slower than
// the vector loop at every length.
bool HasFastStringStores()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & (1u << 9)) != 0;
}

const bool g_fastStringStores = HasFastStringStores();
#endif

// n copies of one pixel in aligned 64-byte strides. Kept in the cache on
// purpose: the C library's fill streams large blocks past it, and a
// cleared canvas is drawn on at once.
void FillPixels(uint32_t* p, size_t n, uint32_t colour)
{
#if defined(__GNUC__) && defined(__x86_64__)
    // A long fill as one string store: the processor writes whole lines
    // without reading them first, and still into the cache.
    if (n >= kStringFillPixels && g_fastStringStores) {
        asm volatile("rep stosl" : "+D"(p), "+c"(n) : "a"(colour) : "memory");
        return;
    }
#endif
    while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0) {
        *p++ = colour;
        --n;
    }
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi32(int(colour));
    for (; n >= 16; n -= 16, p += 16) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 4), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 8), v);
        _mm_store_si128(reinterpret_cast<__m128i*>(p + 12), v);
    }
    // A cell's row ends in up to fifteen more.
    for (; n >= 4; n -= 4, p += 4)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
#endif
    for (; n > 0; --n)
        *p++ = colour;
}

} // namespace

Canvas::Canvas() = default;

Canvas::~Canvas()
{
    EndBatch();
    if (ownsPixels)
        delete[] pixels;
}

bool Canvas::SetSize(int w, int h, uint32_t* given)
{
    if (w < kMinSide || w > kMaxSide || h < kMinSide || h > kMaxSide)
        return false;
    FlushBatch();
    int newStride = w * 4;
    if (!raster.Resize(w, h))
        return false;
    uint8_t* buffer = reinterpret_cast<uint8_t*>(given);
    if (!given) {
        // Cleared: what nothing draws over reads alike on every run.
        buffer = new (std::nothrow) uint8_t[size_t(h) * size_t(newStride)]();
        if (!buffer)
            return false;
    }
    if (ownsPixels)
        delete[] pixels;
    pixels = buffer;
    ownsPixels = given == nullptr;
    width = w;
    height = h;
    bytesPerPixel = 4;
    stride = newStride;
    clipStack.SetCount(0);
    ResetClip();
    raster.Reset(height);
    return true;
}

bool Canvas::PushClip(int x, int y, int w, int h)
{
    ClipState state = {clipXMin, clipYMin, clipXMax, clipYMax, originX, originY, centreX, centreY,
        int(clipValid)};
    if (!clipStack.Add(state))
        return false;
    int64_t ox = ClampRect(int64_t(originX) + x);
    int64_t oy = ClampRect(int64_t(originY) + y);
    originX = int(ox);
    originY = int(oy);
    centreX = w / 2;
    centreY = h / 2;
    int64_t x1 = ox + ClampRect(w) - 1;
    int64_t y1 = oy + ClampRect(h) - 1;
    clipXMin = int(std::max<int64_t>(clipXMin, ox));
    clipYMin = int(std::max<int64_t>(clipYMin, oy));
    clipXMax = int(std::min<int64_t>(clipXMax, x1));
    clipYMax = int(std::min<int64_t>(clipYMax, y1));
    raster.ForgetRows(height);
    if (clipXMin > clipXMax || clipYMin > clipYMax) {
        clipValid = 0;
        return false;
    }
    clipValid = 1;
    return true;
}

void Canvas::PopClip()
{
    int n = clipStack.GetCount();
    if (n == 0)
        return;
    const ClipState& s = clipStack[n - 1];
    clipXMin = s.clipXMin;
    clipYMin = s.clipYMin;
    clipXMax = s.clipXMax;
    clipYMax = s.clipYMax;
    originX = s.originX;
    originY = s.originY;
    centreX = s.centreX;
    centreY = s.centreY;
    clipValid = uint32_t(s.clipValid);
    clipStack.SetCount(n - 1);
}

void Canvas::ResetClip()
{
    clipStack.SetCount(0);
    originX = originY = 0;
    clipXMin = clipYMin = 0;
    clipXMax = width - 1;
    clipYMax = height - 1;
    centreX = width / 2;
    centreY = height / 2;
    clipValid = pixels && width > 0 ? 1 : 0;
}

void Canvas::BlendSpan(int row, int x0, int x1, int coverage, uint32_t colour)
{
    FlushBatch();
    if (x1 > clipXMax)
        x1 = clipXMax;
    if (x0 < clipXMin)
        x0 = clipXMin;
    // The row belongs to the caller, but a bad one must never reach memory.
    if (x1 < x0 || !pixels || row < 0 || row >= height)
        return;
    coverage = std::clamp(coverage, 0, 255);
    uint32_t f = ((colour >> 24) * uint32_t(coverage + 1)) >> 8;
    uint32_t* p = RowPixels(row) + x0;
    int n = x1 - x0 + 1;
    uint32_t inv = 256 - f;
    uint32_t sRbF = (colour & 0x00FF00FFu) * f;
    uint32_t sGF = ((colour >> 8) & 0xFFu) * f;
    if (!pattern) {
        if (f == 0)
            return;
        if (f >= 255) {
            FillPixels(p, size_t(n), colour | 0xFF000000u);
            return;
        }
        BlendRun(p, n, colour, f);
        return;
    }
    uint32_t bits = pattern[row & 15];
    bool paintSet = (colour & 0x00FFFFFFu) != 0x00FFFFFFu && f > 0;
    uint32_t bg = patternBackground;
    uint32_t bgA = bg >> 24;
    uint32_t bgInv = 256 - bgA;
    uint32_t bgRbF = (bg & 0x00FF00FFu) * bgA;
    uint32_t bgGF = ((bg >> 8) & 0xFFu) * bgA;
    for (int i = 0; i < n; ++i) {
        int x = x0 + i;
        if (bits & (0x8000u >> (x & 15))) {
            if (paintSet)
                p[i] = f >= 255 ? (colour | 0xFF000000u) : BlendPixel(p[i], sRbF, sGF, inv);
        } else if (bgA == 255) {
            p[i] = bg;
        } else if (bgA != 0) {
            p[i] = BlendPixel(p[i], bgRbF, bgGF, bgInv);
        }
    }
}

Canvas::PlacedRect Canvas::PlaceRect(int x, int y, int64_t w, int64_t h) const
{
    PlacedRect r;
    r.ax = originX + ClampRect(x);
    r.ay = originY + ClampRect(y);
    r.x0 = int(std::max<int64_t>(r.ax, clipXMin));
    r.x1 = int(std::min<int64_t>(r.ax + w - 1, clipXMax));
    r.y0 = int(std::max<int64_t>(r.ay, clipYMin));
    r.y1 = int(std::min<int64_t>(r.ay + h - 1, clipYMax));
    return r;
}

bool Canvas::FillRect(int x, int y, int w, int h, uint32_t colour)
{
    if (w <= 0 || h <= 0)
        return false;
    if (nightMode)
        NightModeColor(colour);
    if (!clipValid)
        return true;
    FlushBatch();
    const auto [ax, ay, x0, x1, y0, y1] = PlaceRect(x, y, w, h);
    // Opaque whole rows lie end to end in memory (bottom row first): one fill.
    if (!pattern && colour >= 0xFF000000u && x0 == 0 && x1 == width - 1 && y0 <= y1 && y0 >= 0
        && y1 < height && stride == width * 4) {
        FillPixels(RowPixels(y1), size_t(y1 - y0 + 1) * size_t(width), colour);
        return true;
    }
    // An opaque colour is a plain fill of each row, with no blend to weigh.
    if (!pattern && colour >= 0xFF000000u && x0 <= x1 && x0 >= 0 && x1 < width && y0 >= 0 && y1 < height
        && pixels) {
        for (int row = y0; row <= y1; ++row)
            FillPixels(RowPixels(row) + x0, size_t(x1 - x0 + 1), colour);
        return true;
    }
    for (int row = y0; row <= y1; ++row)
        BlendSpan(row, x0, x1, 255, colour);
    return true;
}

bool Canvas::FrameRect(int x, int y, int w, int h, uint32_t fill, uint32_t border)
{
    if (w <= 0 || h <= 0)
        return false;
    if (nightMode) {
        NightModeColor(fill);
        NightModeColor(border);
    }
    if (!clipValid)
        return true;
    const auto [ax, ay, x0, x1, y0, y1] = PlaceRect(x, y, w, h);
    if (x0 > x1 || y0 > y1)
        return true;
    for (int row = y0; row <= y1; ++row) {
        if (row == y0 || row == y1) {
            BlendSpan(row, x0, x1, 255, border);
            continue;
        }
        BlendSpan(row, x0, x0, 255, border);
        if (x1 > x0) {
            BlendSpan(row, x0 + 1, x1 - 1, 255, fill);
            BlendSpan(row, x1, x1, 255, border);
        }
    }
    return true;
}

bool Canvas::FillGradient(int x, int y, int w, int h, uint32_t top, uint32_t bottom, int inset)
{
    if (w <= 0 || h <= 0)
        return false;
    bool flat = (bottom & 0x00FFFFFFu) == 0;
    int64_t s = std::max(h, 2) - 1;
    for (int i = 0; i < h; ++i) {
        uint32_t colour = top;
        if (!flat) {
            colour = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int64_t t = (top >> shift) & 0xFF;
                int64_t b = (bottom >> shift) & 0xFF;
                int64_t num = (b - t) * i + s / 2;
                int64_t q = num >= 0 ? num / s : -((-num + s - 1) / s);
                colour |= uint32_t(t + q) << shift;
            }
        }
        int64_t ry = int64_t(y) + i;
        if (inset > 0 && i >= inset && i < h - inset && int64_t(inset) * 2 < w) {
            FillRect(x, int(ClampRect(ry)), inset, 1, colour);
            FillRect(int(ClampRect(int64_t(x) + w - inset)), int(ClampRect(ry)), inset, 1, colour);
        } else {
            FillRect(x, int(ClampRect(ry)), w, 1, colour);
        }
    }
    return true;
}

bool Canvas::Blit(int x, int y, const Canvas& source)
{
    if (!source.pixels || source.width == 0 || source.height == 0)
        return false;
    if (!clipValid || !pixels)
        return true;
    FlushBatch();
    const auto [ax, ay, x0, x1, y0, y1] = PlaceRect(x, y, source.width, source.height);
    if (x0 > x1 || y0 > y1)
        return true;
    for (int row = y0; row <= y1; ++row) {
        const uint32_t* from = source.RowPixels(int(row - ay)) + (x0 - ax);
        std::memmove(RowPixels(row) + x0, from, size_t(x1 - x0 + 1) * 4);
    }
    return true;
}

bool Canvas::DrawImage(int x, int y, int w, int h, const uint32_t* image, int srcW, int srcH)
{
    if (w <= 0 || h <= 0 || srcW <= 0 || srcH <= 0 || !image)
        return false;
    if (!clipValid || !pixels)
        return true;
    FlushBatch();
    const auto [ax, ay, x0, x1, y0, y1] = PlaceRect(x, y, w, h);
    if (x0 > x1 || y0 > y1)
        return true;
    // Columns sample the source near each destination column's centre; the
    // accumulator keeps the walk free of divisions. The columns are the same
    // on every row, and a row sampling the same source row as the one before
    // is a copy of it.
    thread_local std::vector<int32_t> columns;
    columns.resize(size_t(x1 - x0 + 1));
    {
        int64_t acc = (x0 - ax) * int64_t(srcW) + srcW / 2;
        int64_t col = acc / w;
        int64_t rem = acc % w;
        for (int32_t& c : columns) {
            c = int32_t(std::min<int64_t>(col, srcW - 1));
            rem += srcW;
            while (rem >= w) {
                rem -= w;
                ++col;
            }
        }
    }
    const size_t span = columns.size();
    int64_t lastM = -1;
    const uint32_t* lastRow = nullptr;
    for (int row = y0; row <= y1; ++row) {
        int64_t m = (row - ay) * int64_t(srcH) / h;
        uint32_t* dst = RowPixels(row) + x0;
        if (m == lastM) {
            std::memcpy(dst, lastRow, span * 4);
            continue;
        }
        const uint32_t* src = image + (int64_t(srcH) - 1 - m) * srcW;
        const int32_t* cols = columns.data();
        // Each row reads a new stretch of the source that the hardware
        // prefetcher has yet to find: ask for the next row's lines now.
        if (row < y1) {
            const int64_t next = (row + 1 - ay) * int64_t(srcH) / h;
            if (next != m) {
                const uint32_t* nextRow = image + (int64_t(srcH) - 1 - next) * srcW;
                const char* from = reinterpret_cast<const char*>(nextRow + cols[0]);
                const char* to = reinterpret_cast<const char*>(nextRow + cols[span - 1]);
                for (; from <= to; from += 64)
                    __builtin_prefetch(from);
            }
        }
        size_t i = 0;
#if defined(__x86_64__)
        if (g_canvasHasAvx2)
            i = SampleRowWide(dst, src, cols, span, srcW);
#endif
        for (; i < span; ++i)
            dst[i] = src[cols[i]] | 0xFF000000u;
        lastM = m;
        lastRow = dst;
    }
    return true;
}

void HsvToRgb(uint8_t* pixel, int h, int s, int v)
{
    h = std::clamp(h, 0, 359);
    s = std::clamp(s, 0, 255);
    v = std::clamp(v, 0, 255);
    int k = s * v / 255;
    int m = v - k;
    int r = 0;
    int g = 0;
    int b = 0;
    switch (h / 60) {
    case 0:
        r = v, g = m + h * k / 60, b = m;
        break;
    case 1:
        r = m + (120 - h) * k / 60, g = v, b = m;
        break;
    case 2:
        r = m, g = v, b = m + (h - 120) * k / 60;
        break;
    case 3:
        r = m, g = m + (240 - h) * k / 60, b = v;
        break;
    case 4:
        r = m + (h - 240) * k / 60, g = m, b = v;
        break;
    default:
        r = v, g = m, b = m + (360 - h) * k / 60;
        break;
    }
    pixel[0] = uint8_t(b);
    pixel[1] = uint8_t(g);
    pixel[2] = uint8_t(r);
}

void NightModeColor(uint32_t& colour)
{
    int r = 255 - int((colour >> 16) & 0xFF);
    int g = 255 - int((colour >> 8) & 0xFF);
    int b = 255 - int(colour & 0xFF);
    int hi = std::max({r, g, b});
    int lo = std::min({r, g, b});
    int hue = 0;
    int sat = 0;
    if (hi != lo) {
        int d = hi - lo;
        sat = d * 255 / hi;
        if (hi == r)
            hue = (g - b) * 60 / d;
        else if (hi == g)
            hue = (b - r) * 60 / d + 120;
        else
            hue = (r - g) * 60 / d + 240;
    }
    uint8_t px[3];
    HsvToRgb(px, hue < 180 ? hue + 180 : hue - 180, sat, hi);
    uint32_t out = colour & 0xFF000000u;
    out |= uint32_t(px[2] * 3 / 4 + 32) << 16;
    out |= uint32_t(px[1] * 3 / 4 + 32) << 8;
    out |= uint32_t(px[0] * 3 / 4 + 32);
    colour = out;
}
