// Text drawing: font families, glyph outlines into the path, measuring and
// caret hit-testing.
#include "foundation/AppGlobals.h"
#include "foundation/FileOps.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TextChars.h"

#include <algorithm>
#include <climits>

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
        if (name && path.MakePath(AppFolder.GetText(), name, "ttf") && FileExists(path.GetText()) == 1)
            return path;
    }
    path.MakePath(AppFolder.GetText(), family, "ttf");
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

void Canvas::AddGlyph(const Glyph& glyph)
{
    PathSink sink{*this, penX, penY, textScale};
    DecomposeGlyph(glyph, sink);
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
    textScale = Clamp32(int64_t(size) * 256 / font.unitsPerEm);
    penX = x;
    penY = Clamp32(int64_t(y) + int64_t(textScale) * font.ascent / 256);
    int lineStep = Clamp32(int64_t(font.unitsPerEm) * textScale / 256);
    for (int i = 0; i < end;) {
        int n;
        int code = DecodeChar(text, i, end, n);
        i += n;
        if (code == '\n') {
            penX = x;
            penY = Clamp32(int64_t(penY) + lineStep);
            continue;
        }
        const Glyph* glyph;
        int advance = CharAdvance(code, size, glyph);
        if (glyph)
            AddGlyph(*glyph);
        penX = Clamp32(int64_t(penX) + advance);
    }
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
        const Glyph* glyph;
        width += CharAdvance(code, size, glyph);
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
    AddTextPath(Clamp32((int64_t(cx) - w / 2) * 256), Clamp32(int64_t(y) * 256), Clamp32(int64_t(size) * 256),
        text, 0);
    FillPath(colour, 1, 0);
}
