#pragma once

#include <cstdint>

#include "foundation/Array.h"
#include "foundation/ByteReader.h"
#include "foundation/String.h"

// One outline point of a glyph in font units, y upwards from the baseline.
struct GlyphPoint {
    enum : int16_t {
        OnCurve = 1,
        ContourEnd = 2,
    };
    int16_t flags;
    int16_t x;
    int16_t y;
};

// A glyph as the text drawing uses it: points with x relative to the left of
// the outline, so the outline's width is its advance.
struct Glyph {
    Glyph() = default;
    ~Glyph() { delete[] points; }
    Glyph(const Glyph&) = delete;
    Glyph& operator=(const Glyph&) = delete;

    int fontId = 0;
    uint16_t code = 0;
    int16_t advance = 0;
    int16_t height = 0;
    int16_t yMin = 0;
    int16_t yMax = 0;
    uint16_t pointCount = 0;
    GlyphPoint* points = nullptr;
};

// The outline read from the file, absolute font units and the file's flags.
struct GlyphOutline {
    int contourCount = 0;
    Array<int> contourEnds;
    int16_t xMin = 16384;
    int16_t yMin = 16384;
    int16_t xMax = -16384;
    int16_t yMax = -16384;
    int pointCount = 0;
    Array<GlyphPoint> points;

    void Widen(int16_t x, int16_t y);
};

// Reads glyph outlines from a TrueType file: the table directory, head,
// hhea, maxp, loca, the Windows Unicode cmap (formats 0, 4 and 6), simple and
// composite glyphs, and the full name. Everything read is checked against the
// file's size and against itself, so a damaged or hostile file fails to open
// or gives no glyph, never a read outside the file.
class Font {
public:
    static constexpr int kBuckets = 32;
    static constexpr int kSlots = 8;
    // Composite glyphs nest at most this deep; deeper ones are refused.
    static constexpr int kMaxCompositeDepth = 8;
    // Larger files are not fonts this program draws with.
    static constexpr int64_t kMaxFileSize = int64_t(64) << 20;

    Font() = default;
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Opens the font file; an id equal to that of the open font answers true
    // and changes nothing.
    bool Open(const char* path, int id);
    // Drops the open font; the glyph cache stays.
    void Close();
    // The glyph of a character code, made and put first into its cache
    // bucket; null when the font has none. Valid until eight more glyphs of
    // its bucket have been made.
    const Glyph* GetGlyph(int code);
    // The cached glyph of the code for the open font, or null.
    const Glyph* FindGlyph(int code) const
    {
        Glyph* const* bucket = cache[code & (kBuckets - 1)];
        for (int i = 0; i < kSlots && bucket[i]; ++i) {
            if (bucket[i]->code == code && bucket[i]->fontId == fontId)
                return bucket[i];
        }
        return nullptr;
    }
    // The cached glyph or a new one.
    const Glyph* Lookup(int code)
    {
        const Glyph* g = FindGlyph(code);
        return g ? g : GetGlyph(code);
    }

    // A new glyph of the outline, owned by the caller: points relative to
    // the outline's left, on-curve and contour-end flags only.
    static Glyph* MakeGlyph(const GlyphOutline& outline, int fontId, int code);
    // The cmap lookup; 0 when the code has no glyph.
    uint16_t GlyphIndex(int code);
    // The outline of a glyph index; false when it has none or it is damaged.
    bool LoadOutline(int glyphIndex, int code, GlyphOutline& out);

    int fontId = 0;
    String fullName;
    int unitsPerEm = 0;
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    int quarterEm = 0;
    int sixteenthEm = 0;
    int numGlyphs = 0;
    bool shortOffsets = false;

    Glyph* cache[kBuckets][kSlots] = {};

    // Format 4 segments, read on the first lookup after an open.
    int segCount = 0;
    Array<uint16_t> endCodes;
    Array<uint16_t> startCodes;
    Array<uint16_t> deltas;
    Array<uint16_t> rangeOffsets;
    uint32_t rangeOffsetPos = 0;

    uint32_t cmapOffset = 0;
    uint32_t glyfOffset = 0;
    uint32_t locaOffset = 0;
    uint32_t headOffset = 0;
    uint32_t maxpOffset = 0;
    uint32_t hheaOffset = 0;
    uint32_t nameOffset = 0;

    Array<uint32_t> glyphOffsets;

private:
    // The file's bytes up to the read limit, in the file's big-endian order.
    ByteReader Reader() const;
    bool ReadU8(uint64_t pos, uint8_t& v) const;
    bool ReadU16(uint64_t pos, uint16_t& v) const;
    bool ReadU32(uint64_t pos, uint32_t& v) const;
    bool ReadTables();
    uint16_t LookupFormat4(uint32_t arrays, int code);
    bool LoadOutlineAt(int glyphIndex, int code, int depth, GlyphOutline& out);
    bool ReadSimpleGlyph(uint64_t pos, int contours, GlyphOutline& out);
    bool ReadCompositeGlyph(uint64_t pos, int code, int depth, GlyphOutline& out);

    // The file's bytes, read whole at open: every later read is a bounds
    // check and a load instead of a seek.
    Array<uint8_t> m_bytes;
    // Reads end here: the file's end, or the end of the glyph being read.
    uint64_t m_limit = 0;
};

// Walks the contours of a glyph as drawing segments. Each point is first
// mapped by sink.Map(x, y, outX, outY) (font units to whatever the sink
// draws in); the implied on-curve point between two off-curve points is the
// midpoint of the mapped points. A contour that starts off-curve starts at
// its last point when that is on-curve, else at the midpoint of its last and
// first points. Every contour is closed by a line or curve to its start.
template <typename Sink>
void DecomposeGlyph(const Glyph& glyph, Sink& sink)
{
    const GlyphPoint* p = glyph.points;
    int n = glyph.pointCount;
    int first = 0;
    while (first < n) {
        int last = first;
        while (last < n - 1 && !(p[last].flags & GlyphPoint::ContourEnd))
            ++last;
        int sx, sy;
        sink.Map(p[first].x, p[first].y, sx, sy);
        int from = first + 1, to = last;
        if (!(p[first].flags & GlyphPoint::OnCurve)) {
            int lx, ly;
            sink.Map(p[last].x, p[last].y, lx, ly);
            if (p[last].flags & GlyphPoint::OnCurve) {
                sx = lx;
                sy = ly;
                from = first;
                to = last - 1;
            } else {
                sx = (sx + lx) / 2;
                sy = (sy + ly) / 2;
                from = first;
            }
        }
        sink.MoveTo(sx, sy);
        bool pending = false;
        int cx = 0, cy = 0;
        for (int i = from; i <= to; ++i) {
            int x, y;
            sink.Map(p[i].x, p[i].y, x, y);
            if (p[i].flags & GlyphPoint::OnCurve) {
                if (pending)
                    sink.QuadTo(cx, cy, x, y);
                else
                    sink.LineTo(x, y);
                pending = false;
            } else {
                if (pending)
                    sink.QuadTo(cx, cy, (cx + x) / 2, (cy + y) / 2);
                cx = x;
                cy = y;
                pending = true;
            }
        }
        if (pending)
            sink.QuadTo(cx, cy, sx, sy);
        else
            sink.LineTo(sx, sy);
        first = last + 1;
    }
}
