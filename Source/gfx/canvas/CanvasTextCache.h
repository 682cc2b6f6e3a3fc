#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Array.h"

// Which glyph, at which text scale and at which sub-pixel position of its
// pen (24.8 fractions, 0..255 each way). The outline is the flattened one
// the glyph table holds, or (outline not 0) one flattened at its own pen,
// named by a hash of its points: left of zero the curves' midpoints round
// otherwise.
struct GlyphCoverageKey {
    int fontId = 0;
    int code = -1;
    int scale = 0;
    int phaseX = 0;
    int phaseY = 0;
    uint32_t outline = 0;

    bool operator==(const GlyphCoverageKey& o) const
    {
        return fontId == o.fontId && code == o.code && scale == o.scale && phaseX == o.phaseX
            && phaseY == o.phaseY && outline == o.outline;
    }
};

// The rasterised coverage of one glyph at one pen phase: per pixel of its
// box, 512 times the running cover minus the cell area, as the sweep of the
// rasteriser would see them. Kept unresolved (not as alpha) so that glyphs
// sharing a pixel add up to exactly what filling them together gives.
struct GlyphCoverage {
    GlyphCoverageKey key;
    int left = 0; // the box's corner in pixels from the pen's pixel
    int top = 0;
    int width = 0;
    int height = 0;
    // The flattened outline's extents relative to the pen, control points
    // too: where the text drawing would not use the flattened glyph, the
    // entry is not used either.
    int outlineMinX = 0;
    int outlineMinY = 0;
    int outlineMaxX = 0;
    int outlineMaxY = 0;
    Array<int32_t> values;
    // What a glyph alone gets: the alpha of each pixel, non-zero rule then
    // even-odd rule.
    Array<uint8_t> alpha;
    // Per row the first and last column whose value is not zero (first
    // beyond last for an empty row).
    Array<int> spans;
    // The flattened outline it was made from, x, y and kind per point
    // relative to the pen: a fill draws from the entry only when its path
    // holds exactly these points.
    Array<int32_t> outline;
    // Least recently used order and the hash chain, as entry indices.
    int newer = -1;
    int older = -1;
    int chain = -1;
    bool used = false;
    size_t charged = 0; // the bytes the budget counts for it
};

// Glyph coverage by key, in a memory budget: over the budget, Trim drops
// the least recently used entries. Entries are addressed by index, which
// stays valid until the next Trim or Clear.
class GlyphCoverageCache {
public:
    static constexpr size_t kDefaultBudget = size_t(6) << 20;

    // The entry of the key, made most recently used, or -1.
    int Find(const GlyphCoverageKey& key);
    // A new entry for the key (not found before), most recently used, with
    // empty values; -1 when there is no memory for it.
    int Add(const GlyphCoverageKey& key);
    // Drops an entry that could not be filled in.
    void Remove(int index);
    GlyphCoverage& Entry(int index) { return entries[index]; }
    // Notes the bytes an entry's values took once they are filled in.
    void Account(int index);
    // Drops least recently used entries until the budget holds.
    void Trim();
    void Clear();

    int Count() const { return live; }
    size_t Bytes() const { return bytes; }

    size_t budget = kDefaultBudget;
    // Lookups answered and entries made, for tests and benchmarks.
    int64_t hits = 0;
    int64_t misses = 0;
    int64_t evictions = 0;

private:
    static size_t EntryBytes(const GlyphCoverage& e)
    {
        return sizeof(GlyphCoverage) + size_t(e.values.GetCapacity()) * sizeof(int32_t) + size_t(e.alpha.GetCapacity())
            + size_t(e.spans.GetCapacity()) * sizeof(int)
            + size_t(e.outline.GetCapacity()) * sizeof(int32_t);
    }
    static uint32_t Hash(const GlyphCoverageKey& key);
    void Unlink(int index);
    void LinkNewest(int index);
    bool Rehash(int bucketCount);

    Array<GlyphCoverage> entries;
    Array<int> buckets;
    Array<int> freeList;
    int newest = -1;
    int oldest = -1;
    int live = 0;
    size_t bytes = 0;
};
