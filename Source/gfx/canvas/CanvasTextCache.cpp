// The coverage cache of text glyphs, and solid text fills drawn from it.
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/CanvasTextCache.h"
#include "gfx/canvas/Rasteriser.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstring>

// ---------------------------------------------------------------- cache

uint32_t GlyphCoverageCache::Hash(const GlyphCoverageKey& key)
{
    uint32_t h = uint32_t(key.code) * 0x9E3779B1u;
    h ^= uint32_t(key.fontId) * 0x85EBCA77u;
    h ^= uint32_t(key.scale) * 0xC2B2AE3Du;
    h ^= (uint32_t(key.phaseX) | (uint32_t(key.phaseY) << 8)) * 0x27D4EB2Fu;
    h ^= key.outline * 0x165667B1u;
    return h ^ (h >> 15);
}

bool GlyphCoverageCache::Rehash(int bucketCount)
{
    if (!buckets.SetCount(bucketCount))
        return false;
    std::fill(buckets.begin(), buckets.end(), -1);
    for (int i = 0; i < entries.GetCount(); ++i) {
        GlyphCoverage& e = entries[i];
        if (!e.used)
            continue;
        int b = int(Hash(e.key) & uint32_t(bucketCount - 1));
        e.chain = buckets[b];
        buckets[b] = i;
    }
    return true;
}

int GlyphCoverageCache::Find(const GlyphCoverageKey& key)
{
    if (buckets.GetCount() == 0)
        return -1;
    int i = buckets[int(Hash(key) & uint32_t(buckets.GetCount() - 1))];
    while (i >= 0 && !(entries[i].key == key))
        i = entries[i].chain;
    if (i < 0)
        return -1;
    ++hits;
    if (i != newest) {
        Unlink(i);
        LinkNewest(i);
    }
    return i;
}

void GlyphCoverageCache::Unlink(int i)
{
    GlyphCoverage& e = entries[i];
    if (e.newer >= 0)
        entries[e.newer].older = e.older;
    else
        newest = e.older;
    if (e.older >= 0)
        entries[e.older].newer = e.newer;
    else
        oldest = e.newer;
    e.newer = e.older = -1;
}

void GlyphCoverageCache::LinkNewest(int i)
{
    GlyphCoverage& e = entries[i];
    e.newer = -1;
    e.older = newest;
    if (newest >= 0)
        entries[newest].newer = i;
    newest = i;
    if (oldest < 0)
        oldest = i;
}

int GlyphCoverageCache::Add(const GlyphCoverageKey& key)
{
    // Twice as many buckets as entries keeps the chains short.
    if (buckets.GetCount() < 2 * (live + 1) && !Rehash(std::max(64, buckets.GetCount() * 2)))
        return -1;
    int i;
    if (freeList.GetCount() > 0) {
        i = freeList[freeList.GetCount() - 1];
        freeList.SetCount(freeList.GetCount() - 1);
    } else {
        i = entries.GetCount();
        if (!entries.AddEmpty())
            return -1;
    }
    ++misses;
    GlyphCoverage& e = entries[i];
    e.key = key;
    e.used = true;
    e.left = e.top = e.width = e.height = 0;
    e.values.SetCount(0);
    e.alpha.SetCount(0);
    e.spans.SetCount(0);
    e.outline.SetCount(0);
    int b = int(Hash(key) & uint32_t(buckets.GetCount() - 1));
    e.chain = buckets[b];
    buckets[b] = i;
    LinkNewest(i);
    ++live;
    e.charged = EntryBytes(e);
    bytes += e.charged;
    return i;
}

void GlyphCoverageCache::Account(int i)
{
    GlyphCoverage& e = entries[i];
    bytes -= e.charged;
    e.charged = EntryBytes(e);
    bytes += e.charged;
}

void GlyphCoverageCache::Remove(int i)
{
    GlyphCoverage& e = entries[i];
    if (!e.used)
        return;
    int b = int(Hash(e.key) & uint32_t(buckets.GetCount() - 1));
    int* link = &buckets[b];
    while (*link >= 0 && *link != i)
        link = &entries[*link].chain;
    if (*link == i)
        *link = e.chain;
    Unlink(i);
    bytes -= e.charged;
    e.charged = 0;
    e.used = false;
    e.key = GlyphCoverageKey{};
    // The values' memory goes with the entry: a cache over its budget must
    // really shrink.
    e.values.Clear();
    e.alpha.Clear();
    e.spans.Clear();
    e.outline.Clear();
    --live;
    if (!freeList.Add(i))
        e.chain = -1; // lost to reuse, still unlinked and unused
}

void GlyphCoverageCache::Trim()
{
    while (bytes > budget && oldest >= 0) {
        Remove(oldest);
        ++evictions;
    }
}

void GlyphCoverageCache::Clear()
{
    entries.Clear();
    buckets.Clear();
    freeList.Clear();
    newest = oldest = -1;
    live = 0;
    bytes = 0;
}

// ---------------------------------------------------------------- drawing

namespace {

// Pens this far from zero keep every point of a glyph clear of the
// rasteriser's coordinate clamp, where moving a glyph by whole pixels moves
// its cells by exactly as much.
constexpr int64_t kPenLimit = int64_t(1) << 27;
// Larger boxes are left to the rasteriser.
constexpr int kMaxGlyphPixels = 1 << 16;
constexpr int64_t kMaxTextPixels = int64_t(1) << 20;

// The alpha the sweep gives a pixel whose summed values are v: the cover
// less the area's whole pixels, rounded as the sweep rounds them.
template <bool NonZero>
inline int CoverageAlpha(int64_t v)
{
    return CoverageToAlpha<NonZero>(-((-v) >> 9));
}

// One pixel blended as the sweep blends it.
inline void BlendCoverage(uint32_t& d, int alpha, uint32_t colour, uint32_t a, uint32_t rb, uint32_t g)
{
    uint32_t f = (a * uint32_t(alpha + 1)) >> 8;
    if (f >= 255) {
        d = colour | 0xFF000000u;
    } else if (f != 0) {
        uint32_t inv = 256 - f;
        d = (d & 0xFF000000u) | ((((d & 0x00FF00FFu) * inv + rb * f) >> 8) & 0x00FF00FFu)
            | ((((d >> 8) & 0xFFu) * inv + g * f) & 0xFF00u);
    }
}

// Whether the points are the outline (x, y, kind triplets) moved by the
// pen, modulo 2^32: exactly so when pen plus outline cannot overflow.
bool SameOutline(const PathPoint* points, const void* outline, int count, uint32_t penX, uint32_t penY)
{
    static_assert(sizeof(PathPoint) == 3 * sizeof(int32_t));
    const char* at = reinterpret_cast<const char*>(points);
    const char* from = static_cast<const char*>(outline);
    const int words = 3 * count;
    int i = 0;
    uint32_t differ = 0;
#if defined(__SSE2__)
    // Four points are twelve words: the pen's pattern repeats every three.
    const __m128i pen0 = _mm_set_epi32(int(penX), 0, int(penY), int(penX));
    const __m128i pen1 = _mm_set_epi32(int(penY), int(penX), 0, int(penY));
    const __m128i pen2 = _mm_set_epi32(0, int(penY), int(penX), 0);
    __m128i any = _mm_setzero_si128();
    for (; i + 12 <= words; i += 12) {
        const auto load = [](const char* base, int word) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + size_t(word) * 4));
        };
        any = _mm_or_si128(any, _mm_xor_si128(_mm_sub_epi32(load(at, i), load(from, i)), pen0));
        any = _mm_or_si128(any, _mm_xor_si128(_mm_sub_epi32(load(at, i + 4), load(from, i + 4)), pen1));
        any = _mm_or_si128(any, _mm_xor_si128(_mm_sub_epi32(load(at, i + 8), load(from, i + 8)), pen2));
    }
    differ = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) ^ 0xFFFF);
#endif
    const uint32_t pen[3] = {penX, penY, 0};
    for (; i < words; ++i) {
        uint32_t a, o;
        std::memcpy(&a, at + size_t(i) * 4, 4);
        std::memcpy(&o, from + size_t(i) * 4, 4);
        differ |= (a - o) ^ pen[i % 3];
    }
    return differ == 0;
}

} // namespace

bool Canvas::RasteriseGlyph(const GlyphCoverageKey& key, const GlyphPath& glyph, GlyphCoverage& out)
{
    const int n = glyph.points.GetCount();
    const PathPoint* p = glyph.points.GetData();
    if (n == 0 || !out.outline.SetCount(3 * n))
        return false;
    int32_t* outline = out.outline.GetData();
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (int k = 0; k < n; ++k) {
        // Flattened points lie within 2^22 of their pen.
        outline[3 * k] = p[k].x;
        outline[3 * k + 1] = p[k].y;
        outline[3 * k + 2] = p[k].kind;
        const int x = (key.phaseX + p[k].x) >> 8, y = (key.phaseY + p[k].y) >> 8;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    out.outlineMinX = glyph.minX;
    out.outlineMinY = glyph.minY;
    out.outlineMaxX = glyph.maxX;
    out.outlineMaxY = glyph.maxY;
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    if (int64_t(w) * h > kMaxGlyphPixels || !glyphRaster.Resize(w, h) || !glyphScratch.SetCount(w * h))
        return false;
    // The glyph drawn with its box's corner at the origin: the same cells
    // its pen phase gives anywhere, moved by whole pixels.
    const CellClip clip{0, 0, w - 1, h - 1};
    glyphRaster.Reset(h);
    glyphRaster.AddPath(p, n, key.phaseX - int64_t(minX) * 256, key.phaseY - int64_t(minY) * 256, clip);
    int32_t* v = glyphScratch.GetData();
    if (!glyphRaster.TakeCoverage(w, h, clip, v))
        return false;
    // Only the pixels it covers are kept.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (v[y * w + x] != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    }
    if (x1 < 0) {
        out.left = out.top = out.width = out.height = 0;
        return true;
    }
    const int tw = x1 - x0 + 1, th = y1 - y0 + 1;
    // Alpha has eight spare bytes at its end, so rows are read eight at a time.
    if (!out.values.SetCount(tw * th) || !out.alpha.SetCount(2 * tw * th + 8) || !out.spans.SetCount(2 * th))
        return false;
    std::fill(out.alpha.end() - 8, out.alpha.end(), 0);
    for (int y = 0; y < th; ++y) {
        const int32_t* row = v + (y0 + y) * w + x0;
        int first = 0, last = tw - 1;
        while (first < tw && row[first] == 0)
            ++first;
        while (last >= 0 && row[last] == 0)
            --last;
        out.spans[2 * y] = first;
        out.spans[2 * y + 1] = last;
    }
    for (int y = 0; y < th; ++y)
        std::copy(v + (y0 + y) * w + x0, v + (y0 + y) * w + x0 + tw, out.values.GetData() + y * tw);
    for (int i = 0; i < tw * th; ++i) {
        out.alpha[i] = uint8_t(CoverageAlpha<true>(out.values[i]));
        out.alpha[tw * th + i] = uint8_t(CoverageAlpha<false>(out.values[i]));
    }
    out.left = minX + x0;
    out.top = minY + y0;
    out.width = tw;
    out.height = th;
    return true;
}

int Canvas::GlyphCoverageOf(const GlyphCoverageKey& key, const GlyphPath& glyph)
{
    int index = glyphCoverage.Find(key);
    if (index >= 0)
        return index;
    index = glyphCoverage.Add(key);
    if (index < 0)
        return -1;
    GlyphCoverage& entry = glyphCoverage.Entry(index);
    // A glyph that cannot be had this way is remembered as such, so it is
    // not tried again on every fill.
    if (!RasteriseGlyph(key, glyph, entry)) {
        entry.width = -1;
        entry.values.Clear();
        entry.alpha.Clear();
        entry.spans.Clear();
        entry.outline.Clear();
    }
    glyphCoverage.Account(index);
    return index;
}

bool Canvas::PlaceGlyph(int index, int64_t ax, int64_t ay)
{
    const GlyphCoverage& e = glyphCoverage.Entry(index);
    if (e.width < 0)
        return false;
    PlacedGlyph placed{index, int(ax >> 8) + e.left, int(ay >> 8) + e.top, 0, false};
    if (e.width == 0)
        return true;
    // The rasteriser folds the columns beyond the clip into cover that
    // reaches the pixels inside unchanged and drops the rows beyond it: a
    // glyph cut by the clip is blended inside it only, one wholly outside
    // shows nothing (its cover comes back to zero on every row).
    const int x1 = placed.x0 + e.width - 1, y1 = placed.y0 + e.height - 1;
    if (x1 < clipXMin || placed.x0 > clipXMax || y1 < clipYMin || placed.y0 > clipYMax)
        return true;
    return placedGlyphs.Add(placed);
}

#if defined(__SSE2__)
namespace {

// n (1..4) pixels blended at weights w (16-bit lanes, blue, green, red,
// alpha per pixel): d * 256 + (s - d) * w, which is d * (256 - w) + s * w.
// The sum lies in 0..65280 for w in 0..256, so lanes computed modulo 2^16
// hold it exactly. A weight of 256 puts the colour itself, alpha lane
// included. Only the n pixels are read and written: a wider store that a
// neighbouring glyph's load then overlaps stalls it.
inline void BlendPixelsAt(uint32_t* at, int n, __m128i w01, __m128i w23, __m128i colour)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i px;
    if (n == 4)
        px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    else if (n == 1)
        px = _mm_cvtsi32_si128(int(at[0]));
    else {
        px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
        if (n == 3)
            px = _mm_unpacklo_epi64(px, _mm_cvtsi32_si128(int(at[2])));
    }
    const __m128i lo = _mm_unpacklo_epi8(px, zero);
    const __m128i rLo
        = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(lo, 8), _mm_mullo_epi16(_mm_sub_epi16(colour, lo), w01)), 8);
    __m128i rHi = zero;
    if (n > 2) {
        const __m128i hi = _mm_unpackhi_epi8(px, zero);
        rHi = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(hi, 8), _mm_mullo_epi16(_mm_sub_epi16(colour, hi), w23)), 8);
    }
    const __m128i out = _mm_packus_epi16(rLo, rHi);
    if (n == 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), out);
    else if (n == 1)
        at[0] = uint32_t(_mm_cvtsi128_si32(out));
    else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(at), out);
        if (n == 3)
            at[2] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(out, 8)));
    }
}

// The blend weights of up to eight pixels of glyph alpha: f = a * (alpha + 1)
// >> 8 as the sweep takes it (alpha itself when the colour is opaque), a
// full 255 made 256 so that the colour lands exactly, alpha lane included;
// any other weight leaves the picture's alpha as it was.
struct GlyphWeights {
    __m128i sourceA;
    bool opaque;

    void Of(uint64_t eight, __m128i& w, __m128i& aw) const
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i f = _mm_unpacklo_epi8(_mm_cvtsi64_si128(int64_t(eight)), zero);
        if (!opaque)
            f = _mm_srli_epi16(_mm_mullo_epi16(_mm_add_epi16(f, _mm_set1_epi16(1)), sourceA), 8);
        const __m128i isFull = _mm_cmpeq_epi16(f, _mm_set1_epi16(255));
        w = _mm_sub_epi16(f, isFull);
        aw = _mm_and_si128(isFull, _mm_set1_epi16(256));
    }
};

} // namespace
#endif

void Canvas::BlendLoneGlyphs(uint32_t colour)
{
    const uint32_t a = colour >> 24;
#if defined(__SSE2__)
    const GlyphWeights weights{_mm_set1_epi16(short(a)), a == 255};
    const __m128i channels = _mm_set_epi16(255, short((colour >> 16) & 0xFF), short((colour >> 8) & 0xFF),
        short(colour & 0xFF), 255, short((colour >> 16) & 0xFF), short((colour >> 8) & 0xFF), short(colour & 0xFF));
#else
    const uint32_t rb = colour & 0x00FF00FFu;
    const uint32_t g = (colour >> 8) & 0xFFu;
#endif
    const int clipLeft = std::max(clipXMin, 0), clipRight = std::min(clipXMax, width - 1);
    const int clipTop = std::max(clipYMin, 0), clipBottom = std::min(clipYMax, height - 1);
    // Held here: the pixel stores could otherwise alias the canvas's fields,
    // which would then be read again on every row.
    const uintptr_t picture = reinterpret_cast<uintptr_t>(pixels);
    const int64_t rowBytes = stride;
    const int bottom = height - 1;
    const bool nonZero = strokeRule;
    for (const PlacedGlyph& placed : placedGlyphs) {
        const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
        const int w = e.width, x0 = placed.x0;
        const uint8_t* src = e.alpha.GetData() + (nonZero ? 0 : w * e.height);
        const int* lone = placed.rows >= 0 ? placedSpans.GetData() + placed.rows : e.spans.GetData();
        const int left = clipLeft - x0, right = clipRight - x0;
        const int yEnd = std::min(e.height - 1, clipBottom - placed.y0);
        const int yStart = std::max(0, clipTop - placed.y0);
        // The pen's pixel on each row, as an address: with x0 left of the
        // picture it lies outside it, so it is never a pointer.
        uintptr_t at = picture + uintptr_t(int64_t(bottom - placed.y0 - yStart) * rowBytes + int64_t(x0) * 4);
        src += yStart * w;
        lone += 2 * yStart;
        for (int y = yStart; y <= yEnd; ++y, at -= uintptr_t(rowBytes), src += w, lone += 2) {
            int x = std::max(lone[0], left);
            const int last = std::min(lone[1], right);
#if defined(__SSE2__)
            // The picture is far larger than the cache and the text walks it
            // down each glyph's rows: ask for this row's pixels two glyphs on.
            _mm_prefetch(reinterpret_cast<const char*>(at + uintptr_t(int64_t(2 * w) * 4)), _MM_HINT_T0);
            // Eight alpha bytes a step, the last step's spare ones read but
            // unused (the entry keeps spare bytes past its end).
            for (int n = last - x + 1; n > 0; x += 8, n -= 8) {
                uint64_t eight;
                std::memcpy(&eight, src + x, 8);
                if (n < 8)
                    eight &= ~uint64_t(0) >> (8 * (8 - n));
                if (eight == 0)
                    continue;
                uint32_t* to = reinterpret_cast<uint32_t*>(at + uintptr_t(int64_t(x) * 4));
                __m128i wt, aw;
                weights.Of(eight, wt, aw);
                __m128i ww = _mm_unpacklo_epi16(wt, wt), wa = _mm_unpacklo_epi16(wt, aw);
                BlendPixelsAt(to, std::min(n, 4), _mm_unpacklo_epi32(ww, wa), _mm_unpackhi_epi32(ww, wa), channels);
                if (n <= 4 || (eight >> 32) == 0)
                    continue;
                ww = _mm_unpackhi_epi16(wt, wt);
                wa = _mm_unpackhi_epi16(wt, aw);
                BlendPixelsAt(
                    to + 4, std::min(n - 4, 4), _mm_unpacklo_epi32(ww, wa), _mm_unpackhi_epi32(ww, wa), channels);
            }
#else
            uint32_t* line = reinterpret_cast<uint32_t*>(at);
            for (; x <= last; ++x) {
                if (src[x])
                    BlendCoverage(line[x], src[x], colour, a, rb, g);
            }
#endif
        }
    }
}

void Canvas::BlendSharedGlyphs(uint32_t colour, int ux0, int uy0, int uw)
{
    // A row's shared pixels lie before its lone ones and after them.
    int64_t* sum = textCoverage.GetData();
    for (const PlacedGlyph& placed : placedGlyphs) {
        if (!placed.shared)
            continue;
        const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
        const int* lone = placedSpans.GetData() + placed.rows;
        for (int y = 0; y < e.height; ++y) {
            int64_t* row = sum + size_t(placed.y0 - uy0 + y) * size_t(uw) + (placed.x0 - ux0);
            const int32_t* src = e.values.GetData() + y * e.width;
            const int first = e.spans[2 * y], last = e.spans[2 * y + 1];
            const int loneFirst = lone[2 * y], loneLast = lone[2 * y + 1];
            if (loneFirst > loneLast) {
                for (int x = first; x <= last; ++x)
                    row[x] += src[x];
                continue;
            }
            for (int x = first; x < loneFirst; ++x)
                row[x] += src[x];
            for (int x = loneLast + 1; x <= last; ++x)
                row[x] += src[x];
        }
    }
    const uint32_t a = colour >> 24;
    const uint32_t rb = colour & 0x00FF00FFu;
    const uint32_t g = (colour >> 8) & 0xFFu;
    const int clipLeft = std::max(clipXMin, 0), clipRight = std::min(clipXMax, width - 1);
    const int clipTop = std::max(clipYMin, 0), clipBottom = std::min(clipYMax, height - 1);
    for (const PlacedGlyph& placed : placedGlyphs) {
        if (!placed.shared)
            continue;
        const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
        const int left = clipLeft - placed.x0, right = clipRight - placed.x0;
        for (int y = 0; y < e.height; ++y) {
            int64_t* row = sum + size_t(placed.y0 - uy0 + y) * size_t(uw) + (placed.x0 - ux0);
            const int first = e.spans[2 * y], last = e.spans[2 * y + 1];
            // Sums beyond the clip are only cleared.
            if (placed.y0 + y < clipTop || placed.y0 + y > clipBottom) {
                if (first <= last)
                    std::fill(row + first, row + last + 1, 0);
                continue;
            }
            uint32_t* line = RowPixels(placed.y0 + y);
            // Each pixel is blended once, by the first glyph that reaches
            // it, which also clears the sum for the next fill; lone pixels
            // were never summed and read as zero here.
            for (int x = first; x <= last; ++x) {
                const int64_t v = row[x];
                if (v == 0)
                    continue;
                row[x] = 0;
                if (x < left || x > right)
                    continue;
                const int alpha = strokeRule ? CoverageAlpha<true>(v) : CoverageAlpha<false>(v);
                if (alpha)
                    BlendCoverage(line[placed.x0 + x], alpha, colour, a, rb, g);
            }
        }
    }
}

void Canvas::CutLone(PlacedGlyph& placed, int row, int from, int to)
{
    if (cutFailed)
        return;
    const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
    if (placed.rows < 0) {
        placed.rows = placedSpans.GetCount();
        if (!placedSpans.SetCount(placed.rows + 2 * e.height)) {
            placed.rows = -1;
            placedSpans.SetCount(0);
            cutFailed = true;
            return;
        }
        std::copy(e.spans.begin(), e.spans.end(), placedSpans.GetData() + placed.rows);
    }
    placed.shared = true;
    int* lone = placedSpans.GetData() + placed.rows + 2 * row;
    const int first = e.spans[2 * row], last = e.spans[2 * row + 1];
    from -= placed.x0;
    to -= placed.x0;
    if (from <= first)
        lone[0] = std::max(lone[0], to + 1);
    else if (to >= last)
        lone[1] = std::min(lone[1], from - 1);
    else
        lone[0] = last + 1;
}

bool Canvas::MarkSharedByPairs()
{
    // Text runs one way: only glyphs whose boxes reach past the start of a
    // glyph's box are compared with it, found by walking back while the
    // furthest right edge so far reaches it. Text that turns back (a second
    // line) would walk far: that is left to the rows.
    constexpr int kMaxWalk = 16;
    const int count = placedGlyphs.GetCount();
    if (!placedRight.SetCount(count))
        return false;
    cutFailed = false;
    int furthest = INT_MIN;
    for (int j = 0; j < count; ++j) {
        PlacedGlyph& b = placedGlyphs[j];
        const GlyphCoverage& eb = glyphCoverage.Entry(b.entry);
        furthest = std::max(furthest, b.x0 + eb.width - 1);
        placedRight[j] = furthest;
        int walked = 0;
        for (int i = j - 1; i >= 0 && placedRight[i] >= b.x0; --i) {
            if (++walked > kMaxWalk)
                return false;
            PlacedGlyph& a = placedGlyphs[i];
            const GlyphCoverage& ea = glyphCoverage.Entry(a.entry);
            const int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y0 + ea.height, b.y0 + eb.height) - 1;
            if (a.x0 + ea.width - 1 < b.x0 || b.x0 + eb.width - 1 < a.x0)
                continue;
            for (int y = y0; y <= y1; ++y) {
                const int ra = y - a.y0, rb = y - b.y0;
                const int a0 = a.x0 + ea.spans[2 * ra], a1 = a.x0 + ea.spans[2 * ra + 1];
                const int b0 = b.x0 + eb.spans[2 * rb], b1 = b.x0 + eb.spans[2 * rb + 1];
                if (a0 > a1 || b0 > b1 || a1 < b0 || b1 < a0)
                    continue;
                CutLone(a, ra, std::max(a0, b0), std::min(a1, b1));
                CutLone(b, rb, std::max(a0, b0), std::min(a1, b1));
            }
        }
    }
    return !cutFailed;
}

bool Canvas::MarkSharedByRows()
{
    int uy0 = INT_MAX, uy1 = INT_MIN, rows = 0;
    for (PlacedGlyph& placed : placedGlyphs) {
        const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
        uy0 = std::min(uy0, placed.y0);
        uy1 = std::max(uy1, placed.y0 + e.height - 1);
        placed.rows = 2 * rows;
        placed.shared = false;
        rows += e.height;
    }
    const int uh = uy1 - uy0 + 1;
    if (!rowSpans.SetCount(2 * uh) || !placedSpans.SetCount(2 * rows))
        return false;
    for (const PlacedGlyph& placed : placedGlyphs) {
        const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
        std::copy(e.spans.begin(), e.spans.end(), placedSpans.GetData() + placed.rows);
    }
    // Each row of the text keeps the span of the glyphs seen so far, first
    // forwards, then backwards; what a glyph's row shares with it is cut
    // from the row's ends (the whole row when the span lies inside it).
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < uh; ++k) {
            rowSpans[2 * k] = INT_MAX;
            rowSpans[2 * k + 1] = INT_MIN;
        }
        const int count = placedGlyphs.GetCount();
        for (int j = 0; j < count; ++j) {
            PlacedGlyph& placed = placedGlyphs[pass == 0 ? j : count - 1 - j];
            const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
            int* span = rowSpans.GetData() + 2 * (placed.y0 - uy0);
            int* lone = placedSpans.GetData() + placed.rows;
            const int* own = e.spans.GetData();
            bool shared = false;
            for (int y = 0; y < e.height; ++y, span += 2, lone += 2, own += 2) {
                if (own[0] > own[1])
                    continue;
                const int a0 = placed.x0 + own[0], a1 = placed.x0 + own[1];
                const int lo = span[0], hi = span[1];
                if (lo <= a1 && hi >= a0) {
                    shared = true;
                    if (lo <= a0)
                        lone[0] = std::max(lone[0], std::min(hi, a1) + 1 - placed.x0);
                    else if (hi >= a1)
                        lone[1] = std::min(lone[1], lo - 1 - placed.x0);
                    else
                        lone[0] = own[1] + 1;
                }
                span[0] = std::min(lo, a0);
                span[1] = std::max(hi, a1);
            }
            placed.shared = placed.shared || shared;
        }
    }
    return true;
}

bool Canvas::BlendPlacedGlyphs(uint32_t colour)
{
    if (placedGlyphs.GetCount() == 0)
        return true;
    FlushBatch();
    // A pixel that two glyphs reach is summed before it is blended, as the
    // sweep sums their cells; each row of a glyph keeps the columns no other
    // glyph reaches (all its own unless noted in placedSpans).
    for (PlacedGlyph& placed : placedGlyphs) {
        placed.rows = -1;
        placed.shared = false;
    }
    placedSpans.SetCount(0);
    if (!MarkSharedByPairs() && !MarkSharedByRows())
        return false;
    // The sums cover the boxes of the glyphs with shared pixels only.
    int ux0 = INT_MAX, ux1 = INT_MIN, uy0 = INT_MAX, uy1 = INT_MIN;
    for (const PlacedGlyph& placed : placedGlyphs) {
        if (!placed.shared)
            continue;
        const GlyphCoverage& e = glyphCoverage.Entry(placed.entry);
        ux0 = std::min(ux0, placed.x0);
        uy0 = std::min(uy0, placed.y0);
        ux1 = std::max(ux1, placed.x0 + e.width - 1);
        uy1 = std::max(uy1, placed.y0 + e.height - 1);
    }
    if (ux1 >= ux0) {
        const int uw = ux1 - ux0 + 1;
        const int64_t need = int64_t(uw) * (uy1 - uy0 + 1);
        if (need > kMaxTextPixels)
            return false;
        const int had = textCoverage.GetCount();
        if (had < need) {
            if (!textCoverage.SetCount(int(need)))
                return false;
            std::fill(textCoverage.begin() + had, textCoverage.end(), 0);
        }
        BlendSharedGlyphs(colour, ux0, uy0, uw);
    }
    BlendLoneGlyphs(colour);
    return true;
}

bool Canvas::PlaceTextGlyph(const Glyph& glyph)
{
    const int64_t ax = int64_t(penX) + int64_t(originX) * 256;
    const int64_t ay = int64_t(penY) + int64_t(originY) * 256;
    if (ax < -kPenLimit || ax > kPenLimit || ay < -kPenLimit || ay > kPenLimit)
        return false;
    const GlyphCoverageKey key{glyph.fontId, glyph.code, textScale, int(ax & 255), int(ay & 255)};
    int index = glyphCoverage.Find(key);
    if (index < 0) {
        const GlyphPath* flat = GlyphPathOf(glyph);
        if (!flat)
            return false;
        if (!PenFits(penX, penY, flat->minX, flat->minY, flat->maxX, flat->maxY))
            return PlacePenGlyph(glyph, key, ax, ay);
        index = GlyphCoverageOf(key, *flat);
        if (index < 0)
            return false;
    }
    // Where the path would hold the outline drawn directly instead of the
    // flattened glyph, so must the entry.
    const GlyphCoverage& e = glyphCoverage.Entry(index);
    if (!PenFits(penX, penY, e.outlineMinX, e.outlineMinY, e.outlineMaxX, e.outlineMaxY))
        return PlacePenGlyph(glyph, key, ax, ay);
    return PlaceGlyph(index, ax, ay);
}

bool Canvas::PlacePenGlyph(const Glyph& glyph, GlyphCoverageKey key, int64_t ax, int64_t ay)
{
    if (!FlattenGlyphAt(glyph, penX, penY, penGlyph))
        return false;
    const int n = penGlyph.points.GetCount();
    if (n == 0)
        return false;
    const PathPoint* points = penGlyph.points.GetData();
    uint32_t hash = 2166136261u;
    for (int k = 0; k < n; ++k) {
        for (const int32_t word : {points[k].x, points[k].y, int32_t(points[k].kind)})
            hash = (hash ^ uint32_t(word)) * 16777619u;
    }
    key.outline = hash != 0 ? hash : 1;
    int index = glyphCoverage.Find(key);
    if (index < 0) {
        index = GlyphCoverageOf(key, penGlyph);
        if (index < 0)
            return false;
    } else {
        // A hash names the outline, the points prove it.
        const GlyphCoverage& e = glyphCoverage.Entry(index);
        if (e.outline.GetCount() != 3 * n || !SameOutline(points, e.outline.GetData(), n, 0, 0))
            return false;
    }
    return PlaceGlyph(index, ax, ay);
}

bool Canvas::FillTextFromCache(uint32_t colour)
{
    // Whatever happened, glyphs made on the way count against the budget.
    const bool drawn = DrawPathTextFromCache(colour);
    glyphCoverage.Trim();
    return drawn;
}

bool Canvas::DrawPathTextFromCache(uint32_t colour)
{
    if (!clipValid || !pixels || pattern)
        return false;
    // The noted glyphs must be the whole path; a closing point that repeats
    // the last one adds no edge.
    const int n = path.GetCount();
    int end = 0;
    for (const PathGlyph& noted : pathGlyphs) {
        if (noted.base != end)
            return false;
        end += noted.count;
    }
    if (!(end == n || (end == n - 1 && path[n - 1].x == path[n - 2].x && path[n - 1].y == path[n - 2].y)))
        return false;
    placedGlyphs.SetCount(0);
    for (const PathGlyph& noted : pathGlyphs) {
        // Pen and outline are both bounded, so pen plus outline is an int
        // and equal to a point exactly when it is modulo 2^32.
        if (noted.penX < -kPenLimit || noted.penX > kPenLimit || noted.penY < -kPenLimit || noted.penY > kPenLimit)
            return false;
        const int64_t ax = int64_t(noted.penX) + int64_t(originX) * 256;
        const int64_t ay = int64_t(noted.penY) + int64_t(originY) * 256;
        if (ax < -kPenLimit || ax > kPenLimit || ay < -kPenLimit || ay > kPenLimit)
            return false;
        const GlyphCoverageKey key{noted.fontId, noted.code, noted.scale, int(ax & 255), int(ay & 255)};
        const PathPoint* at = path.GetData() + noted.base;
        // Point for point what the entry was made from: the path is open
        // to every caller.
        int index = glyphCoverage.Find(key);
        if (index < 0) {
            const GlyphPath* glyph = FindGlyphPath(noted.fontId, noted.code, noted.scale);
            if (!glyph || glyph->points.GetCount() != noted.count
                || !SameOutline(at, glyph->points.GetData(), noted.count, uint32_t(noted.penX), uint32_t(noted.penY)))
                return false;
            index = GlyphCoverageOf(key, *glyph);
            if (index < 0)
                return false;
        } else {
            const GlyphCoverage& e = glyphCoverage.Entry(index);
            if (e.outline.GetCount() != 3 * noted.count
                || !SameOutline(at, e.outline.GetData(), noted.count, uint32_t(noted.penX), uint32_t(noted.penY)))
                return false;
        }
        if (!PlaceGlyph(index, ax, ay))
            return false;
    }
    return BlendPlacedGlyphs(colour);
}
