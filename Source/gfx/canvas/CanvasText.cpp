// Text drawing: font families, glyph outlines into the path, measuring and
// caret hit-testing.
#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/TextChars.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <utility>

const char* const FontFamilyNames[kFontFamilyCount] = {"Amble", "Cantarell", "Corbel", "Lora",
    "Montserrat", "NotoSans", "NotoSerif", "OpenSans", "Roboto", "RobotoCondensed"};

String FontFilePath(const char* family)
{
    // The family's own file, else OpenSans, else any family that is there:
    // a missing file must never leave the interface without text.
    const char* order[2 + kFontFamilyCount] = {family, FontFamilyNames[kDefaultFontFamily]};
    for (int i = 0; i < kFontFamilyCount; ++i)
        order[2 + i] = FontFamilyNames[i];
    String path;
    for (const char* name : order) {
        if (name && path.MakePath(AppFolder().GetText(), name, "ttf") && FileExists(path.GetText()) == 1)
            return path;
    }
    path.MakePath(AppFolder().GetText(), family, "ttf");
    return path;
}

namespace {

inline int Clamp32(int64_t v)
{
    return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : int(v));
}

// Feeds glyph segments into the canvas path at the pen.
struct PathSink {
    Canvas& c;
    int64_t penX;
    int64_t penY;
    int64_t scale;

    void Map(int x, int y, int& outX, int& outY) const
    {
        outX = Clamp32(penX + scale * x / 256);
        outY = Clamp32(penY - scale * y / 256);
    }
    void MoveTo(int x, int y)
    {
        c.AddPathPoint(x, y, PathMove);
        c.subpathX = x;
        c.subpathY = y;
    }
    void LineTo(int x, int y) { c.AddPathPoint(x, y, PathLine); }
    void QuadTo(int cx, int cy, int x, int y) { c.PathQuadTo(cx, cy, x, y); }
};

// PathSink that notes whether every point could be added.
struct CheckedPathSink {
    PathSink sink;
    bool ok = true;

    void Map(int x, int y, int& outX, int& outY) const { sink.Map(x, y, outX, outY); }
    void MoveTo(int x, int y)
    {
        ok = sink.c.AddPathPoint(x, y, PathMove) && ok;
        sink.c.subpathX = x;
        sink.c.subpathY = y;
    }
    void LineTo(int x, int y) { ok = sink.c.AddPathPoint(x, y, PathLine) && ok; }
    void QuadTo(int cx, int cy, int x, int y) { ok = sink.c.PathQuadTo(cx, cy, x, y) && ok; }
};

} // namespace

bool Canvas::SetFont(int index)
{
    if (index < 0 || index >= kFontFamilyCount)
        index = kDefaultFontFamily;
    int id = 100 + index;
    if (font.fontId == id)
        return true;
    String path = FontFilePath(FontFamilyNames[index]);
    return font.Open(path.GetText(), id);
}

bool Canvas::ApplyStyle(const StyleSettings& style)
{
    SetTheme(style.colorStyle);
    boxStyle = style.frameStyle;
    return SetFont(style.fontStyle);
}

int Canvas::CharAdvance(int code, int size, const Glyph*& glyph)
{
    glyph = nullptr;
    if (code == ' ')
        return size / 4;
    if (code == '\t')
        return Clamp32(int64_t(size) * 4);
    glyph = font.Lookup(code);
    if (!glyph)
        return 0;
    return Clamp32((int64_t(glyph->advance) + font.sixteenthEm) * textScale / 256);
}

int Canvas::MemoAdvance(int code, int size)
{
    const Glyph* glyph;
    const int advance = CharAdvance(code, size, glyph);
    // Only a glyph's advance is kept: space and tab follow the size, and a
    // missing glyph is asked for again.
    if (!glyph || code < 0 || code >= kAdvanceMemoCodes)
        return advance;
    if (advanceFont != font.fontId || advanceScale != textScale || advanceSixteenth != font.sixteenthEm) {
        std::fill(std::begin(advanceMemo), std::end(advanceMemo), kAdvanceUnknown);
        advanceFont = font.fontId;
        advanceScale = textScale;
        advanceSixteenth = font.sixteenthEm;
    }
    advanceMemo[code] = advance;
    return advance;
}

void Canvas::AddGlyph(const Glyph& glyph)
{
    if (AddFlattenedGlyph(glyph))
        return;
    PathSink sink{*this, penX, penY, textScale};
    DecomposeGlyph(glyph, sink);
}

namespace {

// Flattening happens at this pen, which keeps every point of a glyph that
// maps within kGlyphReach of it above zero.
constexpr int kVirtualPen = 1 << 23;
constexpr int64_t kGlyphReach = 1 << 22;

} // namespace

bool Canvas::FlattenGlyph(const Glyph& glyph, GlyphPath& entry)
{
    return FlattenGlyphAt(glyph, kVirtualPen, kVirtualPen, entry);
}

bool Canvas::FlattenGlyphAt(const Glyph& glyph, int atX, int atY, GlyphPath& entry)
{
    entry.code = -1;
    entry.fontId = glyph.fontId;
    entry.scale = textScale;
    const int64_t scale = textScale;
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < glyph.pointCount; ++i) {
        const int64_t x = scale * glyph.points[i].x / 256;
        const int64_t y = -(scale * glyph.points[i].y / 256);
        if (x < -kGlyphReach || x > kGlyphReach || y < -kGlyphReach || y > kGlyphReach)
            return false;
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    if (pathConsumed) {
        path.SetCount(0);
        pathConsumed = false;
    }
    const int base = path.GetCount();
    const int oldSubpathX = subpathX, oldSubpathY = subpathY;
    const int oldCurrentX = currentX, oldCurrentY = currentY;
    CheckedPathSink sink{PathSink{*this, atX, atY, textScale}, true};
    DecomposeGlyph(glyph, sink);
    const int n = path.GetCount() - base;
    bool made = sink.ok && entry.points.SetCount(n);
    if (made) {
        const PathPoint* from = path.GetData() + base;
        for (int k = 0; k < n && made; ++k) {
            // Points clamped at a far pen do not keep their place relative to it.
            const int64_t dx = int64_t(from[k].x) - atX, dy = int64_t(from[k].y) - atY;
            made = dx >= -2 * kGlyphReach && dx <= 2 * kGlyphReach && dy >= -2 * kGlyphReach && dy <= 2 * kGlyphReach;
            entry.points[k] = PathPoint{int(dx), int(dy), from[k].kind};
        }
    }
    if (made) {
        entry.subpathX = int(int64_t(subpathX) - atX);
        entry.subpathY = int(int64_t(subpathY) - atY);
        entry.minX = int(minX);
        entry.minY = int(minY);
        entry.maxX = int(maxX);
        entry.maxY = int(maxY);
        entry.code = glyph.code;
    }
    path.SetCount(base);
    subpathX = oldSubpathX;
    subpathY = oldSubpathY;
    currentX = oldCurrentX;
    currentY = oldCurrentY;
    return made;
}

Canvas::GlyphPath* Canvas::GlyphPathOf(const Glyph& glyph)
{
    if (glyphPaths.GetCount() != kGlyphPathSlots && !glyphPaths.SetCount(kGlyphPathSlots))
        return nullptr;
    // Pairs of slots, the one last used first: a line of text seldom holds
    // three glyphs of one pair, so repeated text flattens nothing.
    const int pair = GlyphPathPair(glyph.fontId, glyph.code, textScale);
    GlyphPath& entry = glyphPaths[pair];
    const auto holds = [&](const GlyphPath& e) {
        return e.code == glyph.code && e.fontId == glyph.fontId && e.scale == textScale;
    };
    if (!holds(entry)) {
        std::swap(entry, glyphPaths[pair + 1]);
        if (!holds(entry) && !FlattenGlyph(glyph, entry))
            return nullptr;
    }
    return &entry;
}

const Canvas::GlyphPath* Canvas::FindGlyphPath(int fontId, int code, int scale) const
{
    if (glyphPaths.GetCount() != kGlyphPathSlots)
        return nullptr;
    const int pair = GlyphPathPair(fontId, code, scale);
    for (int k = pair; k < pair + 2; ++k) {
        const GlyphPath& e = glyphPaths[k];
        if (e.code == code && e.fontId == fontId && e.scale == scale)
            return &e;
    }
    return nullptr;
}

bool Canvas::AddFlattenedGlyph(const Glyph& glyph)
{
    if (glyph.pointCount == 0)
        return false;
    GlyphPath* found = GlyphPathOf(glyph);
    if (!found)
        return false;
    const GlyphPath& entry = *found;
    if (!PenFits(penX, penY, entry.minX, entry.minY, entry.maxX, entry.maxY))
        return false;
    const int n = entry.points.GetCount();
    if (n == 0)
        return false;
    if (pathConsumed) {
        path.SetCount(0);
        pathConsumed = false;
    }
    const int base = path.GetCount();
    if (!path.SetCount(base + n))
        return false;
    PathPoint* out = path.GetData() + base;
    const PathPoint* from = entry.points.GetData();
    for (int k = 0; k < n; ++k)
        out[k] = PathPoint{penX + from[k].x, penY + from[k].y, from[k].kind};
    NotePathGlyph(base, entry);
    currentX = out[n - 1].x;
    currentY = out[n - 1].y;
    subpathX = penX + entry.subpathX;
    subpathY = penY + entry.subpathY;
    return true;
}

void Canvas::NotePathGlyph(int base, const GlyphPath& glyph)
{
    // Notes that do not continue the ones before from the path's start
    // could never be used: start again, so they never pile up.
    const int n = pathGlyphs.GetCount();
    if (base == 0 || n == 0 || pathGlyphs[n - 1].base + pathGlyphs[n - 1].count != base)
        pathGlyphs.SetCount(0);
    pathGlyphs.Add(PathGlyph{base, glyph.points.GetCount(), penX, penY, glyph.fontId, glyph.code, glyph.scale});
}

// Walks the text's characters as they are laid out: sets penX and penY
// to each glyph's origin and hands it on; a newline starts the next line.
// False as soon as placing a glyph fails.
template <class PlaceGlyphAtPen>
bool Canvas::LayOutText(int x, int y, int size, const char* text, int end, PlaceGlyphAtPen&& place)
{
    textScale = Clamp32(int64_t(size) * 256 / font.unitsPerEm);
    penX = x;
    penY = Clamp32(int64_t(y) + int64_t(textScale) * font.ascent / 256);
    int lineStep = Clamp32(int64_t(font.unitsPerEm) * textScale / 256);
    int lineStart = 0;
    int lineTop = y;
    auto logLine = [&](int lineEnd) {
        if (!textLog || lineEnd <= lineStart || penX <= x)
            return;
        std::string line(text + lineStart, size_t(lineEnd - lineStart));
        if (!HasVisibleText(line.c_str()))
            return;
        TextLabel* noted = textLog->AddEmpty();
        if (!noted)
            return;
        noted->text.Set(line.c_str());
        noted->x = x;
        noted->y = lineTop;
        noted->w = penX - x;
        noted->h = size;
    };
    for (int i = 0; i < end;) {
        int n;
        int code = DecodeChar(text, i, end, n);
        if (code == '\n') {
            logLine(i);
            lineStart = i + n;
            lineTop = Clamp32(int64_t(lineTop) + lineStep);
            i += n;
            penX = x;
            penY = Clamp32(int64_t(penY) + lineStep);
            continue;
        }
        i += n;
        const Glyph* glyph;
        int advance = CharAdvance(code, size, glyph);
        if (glyph && !place(*glyph))
            return false;
        penX = Clamp32(int64_t(penX) + advance);
    }
    logLine(end);
    return true;
}

bool Canvas::AddTextPath(int x, int y, int size, const char* text, int len)
{
    if (!text || !*text || font.unitsPerEm <= 0)
        return false;
    int end = TextEnd(text, len);
    // The text replaces a path that has already been filled or stroked.
    if (pathConsumed) {
        path.SetCount(0);
        pathConsumed = false;
    }
    LayOutText(x, y, size, text, end, [this](const Glyph& glyph) {
        AddGlyph(glyph);
        return true;
    });
    return true;
}

bool Canvas::DrawTextFromCache(int x, int y, int size, const char* text, int len, uint32_t colour)
{
    if (!clipValid || !pixels || pattern)
        return false;
    int end = TextEnd(text, len);
    placedGlyphs.SetCount(0);
    // Placed glyph for glyph where AddTextPath would add them.
    bool placed = LayOutText(x, y, size, text, end,
        [this](const Glyph& glyph) { return glyph.pointCount == 0 || PlaceTextGlyph(glyph); });
    return placed && BlendPlacedGlyphs(colour);
}

bool Canvas::FillText(int x, int y, int size, const char* text, int len, uint32_t colour)
{
    if (!text || !*text || font.unitsPerEm <= 0)
        return false;
    // A path still being built would be filled with the text: that is the
    // rasteriser's to do.
    if (pathConsumed || path.GetCount() == 0) {
        uint32_t c = colour;
        if (nightMode)
            NightModeColor(c);
        const int noted = textLog ? textLog->GetCount() : 0;
        const bool drawn = DrawTextFromCache(x, y, size, text, len, c);
        glyphCoverage.Trim();
        if (drawn) {
            path.SetCount(0);
            pathConsumed = true;
            return true;
        }
        // The sweep below lays the text out again.
        if (textLog)
            textLog->SetCount(noted);
    }
    // What the cache could not draw is swept, without asking it again.
    AddTextPath(x, y, size, text, len);
    pathGlyphs.SetCount(0);
    FillPath(colour, 1, 0);
    return true;
}

int Canvas::TextWidth(const char* text, int size, int len)
{
    if (!text || font.unitsPerEm <= 0)
        return 0;
    int end = TextEnd(text, len);
    textScale = Clamp32(int64_t(size) * 256 / font.unitsPerEm);
    int64_t width = 0;
    for (int i = 0; i < end;) {
        int n;
        int code = DecodeChar(text, i, end, n);
        i += n;
        width += TextAdvance(code, size);
    }
    return Clamp32(width);
}

int Canvas::TextHitTest(const char* text, int size, int x, int& bytes)
{
    bytes = 0;
    if (!text || font.unitsPerEm <= 0)
        return 0;
    int end = TextEnd(text, kMaxTextBytes - 1);
    textScale = Clamp32(int64_t(size) * 256 / font.unitsPerEm);
    int64_t width = 0;
    int i = 0;
    while (i < end) {
        int n;
        int code = DecodeChar(text, i, end, n);
        const Glyph* glyph;
        int advance = CharAdvance(code, size, glyph);
        if (x < width + advance / 2)
            break;
        width += advance;
        i += n;
    }
    bytes = i;
    return Clamp32(width);
}

void Canvas::DrawBoxedText(int cx, int y, int size, const char* text, uint32_t colour, uint32_t band)
{
    if (!HasVisibleText(text))
        return;
    int w = std::min(width, TextWidth(text, Clamp32(int64_t(size) * 256), 0) / 256);
    if (w <= 0)
        return;
    double mm = pixelSizeMm > 0 ? pixelSizeMm : 0.2;
    int p = int(int(180.6222222222222 / mm) / 256);
    FillRect(cx - w / 2 - p, y, w + 2 * p, size, band);
    FillText(Clamp32((int64_t(cx) - w / 2) * 256), Clamp32(int64_t(y) * 256), Clamp32(int64_t(size) * 256), text,
        0, colour);
}
