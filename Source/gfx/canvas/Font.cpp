// The TrueType reader: table directory, metrics, cmap lookup and glyph
// outlines, with the small glyph cache the text drawing reads.
#include "gfx/canvas/Font.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/LogWriter.h"

namespace {

// Table records read from the directory; later ones are not looked at.
constexpr int kMaxTableRecords = 40;
constexpr uint32_t kHeadMagic = 0x5F0F3CF5;
// A glyph's points are counted in 16 bits.
constexpr int kMaxPoints = 65535;

inline uint32_t Tag(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16
        | uint32_t(uint8_t(t[2])) << 8 | uint32_t(uint8_t(t[3]));
}

// Simple glyph flag bits.
constexpr uint8_t kXShort = 0x02;
constexpr uint8_t kYShort = 0x04;
constexpr uint8_t kRepeat = 0x08;
constexpr uint8_t kXSameOrPositive = 0x10;
constexpr uint8_t kYSameOrPositive = 0x20;

// Composite component flag bits.
constexpr uint16_t kArgsAreWords = 0x0001;
constexpr uint16_t kArgsAreXY = 0x0002;
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

} // namespace

void GlyphOutline::Widen(int16_t x, int16_t y)
{
    if (x < xMin)
        xMin = x;
    if (x > xMax)
        xMax = x;
    if (y < yMin)
        yMin = y;
    if (y > yMax)
        yMax = y;
}

Font::~Font()
{
    for (auto& bucket : cache) {
        for (Glyph*& g : bucket) {
            delete g;
            g = nullptr;
        }
    }
    Close();
}

ByteReader Font::Reader() const
{
    return ByteReader(m_bytes.GetData(), size_t(m_limit), ByteReader::Big);
}

bool Font::ReadU8(uint64_t pos, uint8_t& v) const
{
    const ByteReader r = Reader();
    if (!r.Contains(size_t(pos), 1))
        return false;
    v = r.U8At(size_t(pos));
    return true;
}

bool Font::ReadU16(uint64_t pos, uint16_t& v) const
{
    const ByteReader r = Reader();
    if (!r.Contains(size_t(pos), 2))
        return false;
    v = r.U16At(size_t(pos));
    return true;
}

bool Font::ReadU32(uint64_t pos, uint32_t& v) const
{
    const ByteReader r = Reader();
    if (!r.Contains(size_t(pos), 4))
        return false;
    v = r.U32At(size_t(pos));
    return true;
}

void Font::Close()
{
    fontId = 0;
    fullName.Set("");
    unitsPerEm = ascent = descent = lineGap = quarterEm = sixteenthEm = 0;
    numGlyphs = 0;
    shortOffsets = false;
    segCount = 0;
    endCodes.Clear();
    startCodes.Clear();
    deltas.Clear();
    rangeOffsets.Clear();
    rangeOffsetPos = 0;
    cmapOffset = glyfOffset = locaOffset = headOffset = maxpOffset = hheaOffset = nameOffset = 0;
    glyphOffsets.Clear();
    m_bytes.Clear();
    m_limit = 0;
}

bool Font::Open(const char* path, int id)
{
    if (id == fontId && fontId != 0)
        return true;
    CallTrace trace("Font::Open");
    Close();
    File file;
    if (!path || !file.Open(path, File::kRead, 1209))
        return LogRefusedFile("Font file", path), false;
    bool read = false;
    if (file.Seek(0, 2)) {
        int64_t size = file.Tell();
        if (size > 0 && size <= kMaxFileSize && file.Seek(0, 0) && m_bytes.SetCount(int(size)))
            read = file.ReadExact(m_bytes.GetData(), int(size));
    }
    file.Close();
    m_limit = read ? uint64_t(m_bytes.GetCount()) : 0;
    if (!read || !ReadTables()) {
        Close();
        LogRefusedFile("Font file", path);
        return false;
    }
    fontId = id;
    return true;
}

bool Font::ReadTables()
{
    uint16_t numTables;
    if (!ReadU16(4, numTables))
        return false;
    int records = numTables < kMaxTableRecords ? numTables : kMaxTableRecords;
    for (int i = 0; i < records; ++i) {
        uint64_t rec = 12 + uint64_t(i) * 16;
        uint32_t tag, offset, length;
        if (!ReadU32(rec, tag) || !ReadU32(rec + 8, offset) || !ReadU32(rec + 12, length))
            return false;
        if (tag == Tag("head"))
            headOffset = offset;
        else if (tag == Tag("hhea"))
            hheaOffset = offset;
        else if (tag == Tag("maxp"))
            maxpOffset = offset;
        else if (tag == Tag("loca"))
            locaOffset = offset;
        else if (tag == Tag("cmap"))
            cmapOffset = offset;
        else if (tag == Tag("glyf"))
            glyfOffset = offset;
        else if (tag == Tag("name"))
            nameOffset = offset;
    }
    if (!headOffset || !maxpOffset || !locaOffset || !cmapOffset || !glyfOffset || !nameOffset)
        return false;

    uint32_t magic;
    uint16_t em, locFormat;
    if (!ReadU32(uint64_t(headOffset) + 12, magic) || magic != kHeadMagic
        || !ReadU16(uint64_t(headOffset) + 18, em) || !ReadU16(uint64_t(headOffset) + 50, locFormat))
        return false;
    unitsPerEm = em;
    shortOffsets = locFormat == 0;

    if (hheaOffset) {
        uint16_t ascender, descender, gap;
        if (!ReadU16(uint64_t(hheaOffset) + 4, ascender) || !ReadU16(uint64_t(hheaOffset) + 6, descender)
            || !ReadU16(uint64_t(hheaOffset) + 8, gap))
            return false;
        descent = -int(int16_t(descender));
        lineGap = int16_t(gap);
        // The stored ascender is replaced: text sits three quarters of an em
        // below its top whatever the font says.
        ascent = unitsPerEm * 3 / 4;
    }
    quarterEm = unitsPerEm / 4;
    sixteenthEm = unitsPerEm / 16;

    uint16_t glyphs;
    if (!ReadU16(uint64_t(maxpOffset) + 4, glyphs))
        return false;
    numGlyphs = glyphs;
    // The offsets of every glyph and the end of the last one: a glyph whose
    // offset equals the next one is empty and must not show its neighbour.
    uint64_t entry = shortOffsets ? 2 : 4;
    if (uint64_t(locaOffset) + entry * (uint64_t(numGlyphs) + 1) > uint64_t(m_bytes.GetCount()))
        return false;
    if (!glyphOffsets.SetCount(numGlyphs + 1))
        return false;
    for (int i = 0; i <= numGlyphs; ++i) {
        uint64_t pos = uint64_t(locaOffset) + entry * uint64_t(i);
        if (shortOffsets) {
            uint16_t v;
            ReadU16(pos, v);
            glyphOffsets[i] = uint32_t(v) * 2;
        } else {
            ReadU32(pos, glyphOffsets[i]);
        }
    }

    uint16_t count, stringOffset;
    if (ReadU16(uint64_t(nameOffset) + 2, count) && ReadU16(uint64_t(nameOffset) + 4, stringOffset)) {
        for (int i = 0; i < count; ++i) {
            uint64_t rec = uint64_t(nameOffset) + 6 + uint64_t(i) * 12;
            uint16_t platform, nameId, length, offset;
            if (!ReadU16(rec, platform) || !ReadU16(rec + 6, nameId) || !ReadU16(rec + 8, length)
                || !ReadU16(rec + 10, offset))
                break;
            if (platform != 1 || nameId != 4)
                continue;
            uint64_t start = uint64_t(nameOffset) + stringOffset + offset;
            if (length > 0 && start + length <= uint64_t(m_bytes.GetCount())) {
                // The stored bytes up to the first NUL, which would end the text anyway.
                const char* bytes = reinterpret_cast<const char*>(m_bytes.GetData() + start);
                int n = 0;
                while (n < length && bytes[n])
                    ++n;
                if (fullName.Reserve(n + 1)) {
                    fullName.Set("");
                    for (int k = 0; k < n; ++k)
                        fullName.AppendChar(bytes[k]);
                }
            }
            break;
        }
    }
    return true;
}

uint16_t Font::GlyphIndex(int code)
{
    if (!cmapOffset || code < 0 || code > 0xFFFF)
        return 0;
    uint16_t tables;
    if (!ReadU16(uint64_t(cmapOffset) + 2, tables))
        return 0;
    for (int i = 0; i < tables; ++i) {
        uint64_t rec = uint64_t(cmapOffset) + 4 + uint64_t(i) * 8;
        uint16_t platform, encoding;
        uint32_t offset;
        if (!ReadU16(rec, platform) || !ReadU16(rec + 2, encoding) || !ReadU32(rec + 4, offset))
            return 0;
        if (platform != 3 || encoding != 1)
            continue;
        uint64_t sub = uint64_t(cmapOffset) + offset;
        uint16_t format;
        if (!ReadU16(sub, format))
            continue;
        if (format == 0) {
            uint8_t index;
            if (code > 255 || !ReadU8(sub + 6 + uint64_t(code), index))
                return 0;
            return index;
        }
        if (format == 4) {
            if (sub + 6 > uint64_t(UINT32_MAX))
                return 0;
            return LookupFormat4(uint32_t(sub + 6), code);
        }
        if (format == 6) {
            uint16_t firstCode, entryCount, index;
            if (!ReadU16(sub + 6, firstCode) || !ReadU16(sub + 8, entryCount))
                return 0;
            if (code < firstCode || code >= int(firstCode) + entryCount)
                return 0;
            if (!ReadU16(sub + 10 + 2 * uint64_t(code - firstCode), index))
                return 0;
            return index;
        }
    }
    return 0;
}

uint16_t Font::LookupFormat4(uint32_t arrays, int code)
{
    if (segCount == 0) {
        uint16_t segCountX2;
        if (!ReadU16(arrays, segCountX2))
            return 0;
        int n = segCountX2 / 2;
        // End codes, pad, start codes, deltas and range offsets follow the
        // eight header bytes; all of them must be in the file.
        uint64_t ends = uint64_t(arrays) + 8;
        uint64_t starts = ends + 2 * uint64_t(n) + 2;
        uint64_t deltaPos = starts + 2 * uint64_t(n);
        uint64_t rangePos = deltaPos + 2 * uint64_t(n);
        if (n == 0 || rangePos + 2 * uint64_t(n) > uint64_t(m_bytes.GetCount()))
            return 0;
        if (!endCodes.SetCount(n) || !startCodes.SetCount(n) || !deltas.SetCount(n)
            || !rangeOffsets.SetCount(n))
            return 0;
        for (int i = 0; i < n; ++i) {
            ReadU16(ends + 2 * uint64_t(i), endCodes[i]);
            ReadU16(starts + 2 * uint64_t(i), startCodes[i]);
            ReadU16(deltaPos + 2 * uint64_t(i), deltas[i]);
            ReadU16(rangePos + 2 * uint64_t(i), rangeOffsets[i]);
        }
        rangeOffsetPos = uint32_t(rangePos);
        segCount = n;
    }
    int attempt = code;
    for (int pass = 0; pass < 2; ++pass) {
        uint16_t glyph = 0;
        for (int i = 0; i < segCount; ++i) {
            if (startCodes[i] > attempt || attempt > endCodes[i])
                continue;
            if (rangeOffsets[i] == 0) {
                glyph = uint16_t(attempt + deltas[i]);
            } else {
                uint64_t pos = uint64_t(rangeOffsetPos) + 2 * uint64_t(i) + rangeOffsets[i]
                    + 2 * uint64_t(attempt - startCodes[i]);
                uint16_t v;
                if (ReadU16(pos, v) && v != 0)
                    glyph = uint16_t(v + deltas[i]);
            }
            break;
        }
        // Symbol fonts place their characters on the private-use page.
        if (glyph != 0 || attempt >= 256)
            return glyph;
        attempt = code + 0xF000;
    }
    return 0;
}

bool Font::LoadOutline(int glyphIndex, int code, GlyphOutline& out)
{
    out = GlyphOutline();
    return LoadOutlineAt(glyphIndex, code, 0, out);
}

bool Font::LoadOutlineAt(int glyphIndex, int code, int depth, GlyphOutline& out)
{
    if (code == 32 || glyphIndex < 0 || glyphIndex >= numGlyphs)
        return false;
    uint32_t start = glyphOffsets[glyphIndex];
    if (glyphOffsets[glyphIndex + 1] <= start)
        return false;
    uint64_t pos = uint64_t(glyfOffset) + start;
    // A glyph reads only its own bytes, up to where the next one starts.
    uint64_t saved = m_limit;
    m_limit = std::min<uint64_t>(m_bytes.GetCount(), uint64_t(glyfOffset) + glyphOffsets[glyphIndex + 1]);
    bool ok = false;
    uint16_t contours;
    if (ReadU16(pos, contours)) {
        int n = int16_t(contours);
        if (n > 0)
            ok = ReadSimpleGlyph(pos + 10, n, out);
        else if (n < 0)
            ok = ReadCompositeGlyph(pos + 10, code, depth, out);
    }
    m_limit = saved;
    return ok;
}

bool Font::ReadSimpleGlyph(uint64_t pos, int contours, GlyphOutline& out)
{
    uint64_t size = m_limit;
    if (pos + 2 * uint64_t(contours) + 2 > size)
        return false;
    uint64_t endsPos = pos;
    int base = out.pointCount;
    int previous = -1;
    for (int i = 0; i < contours; ++i) {
        uint16_t end;
        ReadU16(pos + 2 * uint64_t(i), end);
        // Contour ends rise strictly; anything else is not an outline.
        if (int(end) <= previous)
            return false;
        previous = end;
    }
    int points = previous + 1;
    if (base + points > kMaxPoints)
        return false;
    pos += 2 * uint64_t(contours);
    uint16_t instructions;
    ReadU16(pos, instructions);
    pos += 2 + uint64_t(instructions);
    // Every point takes at least one flag byte.
    if (pos + uint64_t(points) > size)
        return false;
    if (!out.contourEnds.Reserve(out.contourCount + contours) || !out.points.SetCount(base + points))
        return false;
    for (int i = 0; i < contours; ++i) {
        uint16_t end;
        ReadU16(endsPos + 2 * uint64_t(i), end);
        out.contourEnds.Add(base + end);
    }
    GlyphPoint* p = out.points.GetData() + base;
    // A read past the glyph's end fails the reader; the outline is refused.
    ByteReader r = Reader();
    if (!r.Seek(size_t(pos)))
        return false;
    for (int i = 0; i < points && !r.Failed();) {
        uint8_t flag = r.U8();
        p[i++].flags = flag;
        if (flag & kRepeat) {
            int repeat = r.U8();
            for (; repeat > 0 && i < points; --repeat)
                p[i++].flags = flag;
        }
    }
    int value = 0;
    for (int i = 0; i < points && !r.Failed(); ++i) {
        uint8_t flag = uint8_t(p[i].flags);
        if (flag & kXShort) {
            int d = r.U8();
            value += (flag & kXSameOrPositive) ? d : -d;
        } else if (!(flag & kXSameOrPositive)) {
            value += r.I16();
        }
        p[i].x = int16_t(value);
    }
    value = 0;
    for (int i = 0; i < points && !r.Failed(); ++i) {
        uint8_t flag = uint8_t(p[i].flags);
        if (flag & kYShort) {
            int d = r.U8();
            value += (flag & kYSameOrPositive) ? d : -d;
        } else if (!(flag & kYSameOrPositive)) {
            value += r.I16();
        }
        p[i].y = int16_t(value);
    }
    if (r.Failed())
        return false;
    for (int i = 0; i < points; ++i)
        out.Widen(p[i].x, p[i].y);
    out.contourCount += contours;
    out.pointCount = base + points;
    return true;
}

bool Font::ReadCompositeGlyph(uint64_t pos, int code, int depth, GlyphOutline& out)
{
    if (depth >= kMaxCompositeDepth)
        return false;
    int dx = 0, dy = 0;
    GlyphOutline part;
    for (;;) {
        uint16_t flags, index;
        if (!ReadU16(pos, flags) || !ReadU16(pos + 2, index))
            return false;
        pos += 4;
        int arg1, arg2;
        if (flags & kArgsAreWords) {
            uint16_t a, b;
            if (!ReadU16(pos, a) || !ReadU16(pos + 2, b))
                return false;
            arg1 = int16_t(a);
            arg2 = int16_t(b);
            pos += 4;
        } else {
            uint8_t a, b;
            if (!ReadU8(pos, a) || !ReadU8(pos + 1, b))
                return false;
            arg1 = int8_t(a);
            arg2 = int8_t(b);
            pos += 2;
        }
        // x' = xScale x + crossA y, y' = crossB x + yScale y, in 2.14.
        int xScale = 0x4000, yScale = 0x4000, crossA = 0, crossB = 0;
        uint16_t v[4];
        if (flags & kHaveScale) {
            if (!ReadU16(pos, v[0]))
                return false;
            xScale = yScale = int16_t(v[0]);
            pos += 2;
        } else if (flags & kHaveXYScale) {
            if (!ReadU16(pos, v[0]) || !ReadU16(pos + 2, v[1]))
                return false;
            xScale = int16_t(v[0]);
            yScale = int16_t(v[1]);
            pos += 4;
        } else if (flags & kHaveTwoByTwo) {
            for (int k = 0; k < 4; ++k) {
                if (!ReadU16(pos + 2 * k, v[k]))
                    return false;
            }
            // Stored as x scale, the x part of the new y (scale01), the y
            // part of the new x (scale10), y scale.
            xScale = int16_t(v[0]);
            crossB = int16_t(v[1]);
            crossA = int16_t(v[2]);
            yScale = int16_t(v[3]);
            pos += 8;
        }
        // Point matching is not supported: such a component keeps the
        // offset of the one before.
        if (flags & kArgsAreXY) {
            dx = arg1;
            dy = arg2;
        }
        part.contourCount = 0;
        part.contourEnds.SetCount(0);
        part.pointCount = 0;
        part.points.SetCount(0);
        if (!LoadOutlineAt(index, code, depth + 1, part))
            return false;
        int base = out.pointCount;
        if (base + part.pointCount > kMaxPoints)
            return false;
        if (!out.contourEnds.Reserve(out.contourCount + part.contourCount)
            || !out.points.SetCount(base + part.pointCount))
            return false;
        for (int i = 0; i < part.contourCount; ++i)
            out.contourEnds.Add(part.contourEnds[i] + base);
        bool plain = xScale == 0x4000 && yScale == 0x4000 && crossA == 0 && crossB == 0;
        for (int i = 0; i < part.pointCount; ++i) {
            const GlyphPoint& s = part.points[i];
            GlyphPoint& d = out.points[base + i];
            int x = s.x, y = s.y;
            if (plain) {
                d.x = int16_t(x + dx);
                d.y = int16_t(y + dy);
            } else {
                d.x = int16_t(((xScale * x) >> 14) + ((crossA * y) >> 14) + dx);
                d.y = int16_t(((crossB * x) >> 14) + ((yScale * y) >> 14) + dy);
            }
            d.flags = s.flags;
            out.Widen(d.x, d.y);
        }
        out.contourCount += part.contourCount;
        out.pointCount = base + part.pointCount;
        if (!(flags & kMoreComponents))
            break;
    }
    return true;
}

Glyph* Font::MakeGlyph(const GlyphOutline& outline, int id, int code)
{
    Glyph* g = new (std::nothrow) Glyph;
    if (!g)
        return nullptr;
    g->points = new (std::nothrow) GlyphPoint[size_t(outline.pointCount)];
    if (!g->points) {
        delete g;
        return nullptr;
    }
    g->fontId = id;
    g->code = uint16_t(code);
    g->advance = int16_t(outline.xMax - outline.xMin);
    g->height = int16_t(outline.yMax - outline.yMin);
    g->yMin = outline.yMin;
    g->yMax = outline.yMax;
    int contour = 0;
    int count = 0;
    for (int i = 0; i < outline.pointCount && contour < outline.contourCount; ++i) {
        const GlyphPoint& s = outline.points[i];
        GlyphPoint& d = g->points[count++];
        d.x = int16_t(s.x - outline.xMin);
        d.y = s.y;
        d.flags = int16_t(s.flags & GlyphPoint::OnCurve);
        if (i == outline.contourEnds[contour]) {
            d.flags |= GlyphPoint::ContourEnd;
            ++contour;
        }
    }
    g->pointCount = uint16_t(count);

    return g;
}

const Glyph* Font::GetGlyph(int code)
{
    if (code < 0 || code > 0xFFFF)
        return nullptr;
    int index = GlyphIndex(code);
    if (index == 0)
        return nullptr;
    GlyphOutline outline;
    if (!LoadOutline(index, code, outline) || outline.pointCount == 0)
        return nullptr;
    Glyph* g = MakeGlyph(outline, fontId, code);
    if (!g)
        return nullptr;
    Glyph** bucket = cache[code & (kBuckets - 1)];
    delete bucket[kSlots - 1];
    std::memmove(bucket + 1, bucket, sizeof(Glyph*) * (kSlots - 1));
    bucket[0] = g;
    return g;
}
