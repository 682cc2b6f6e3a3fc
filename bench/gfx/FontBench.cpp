// 10,000 glyphs of mixed Latin-2 text at 14 pixels laid out in lines and
// drawn into a 1024 x 768 picture: our font reader and text drawing, cold (a
// fresh font, so no cached outline or coverage matches) and warm (glyph
// coverage cached per pen phase), against FreeType loading, rendering and
// compositing each glyph (cold), and against FreeType's cache subsystem
// handing out rendered glyphs (warm). Each side also draws the lines once on
// white; their ink must agree. Ours draws a line with Canvas::FillText, as
// the program draws single lines of text (button and input labels, boxed
// map text); a text added to the path and filled solid (text boxes) draws
// from the same cache with the same pixels.
#include "Answer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "gfx/canvas/Canvas.h"

#if RAVOLIN_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

#include <cstdlib>
#endif

namespace {

constexpr int kPixels = 14;
constexpr int kGlyphs = 10000;
constexpr int kFamily = 5; // NotoSans

// Hungarian, Polish, Czech and Slovak words with their accented letters.
const char* const kWords[] = {"Árvíztűrő", "tükörfúrógép", "Zażółć", "gęślą", "jaźń", "Příliš",
    "žluťoučký", "kůň", "úpěl", "ďábelské", "ódy", "Ľúbostné", "ťahy", "fűzfa", "erdő", "Kraków",
    "Łódź", "Brno", "Győr", "Szeged", "mérés", "pont", "vonal", "terület", "0123", "45.67"};

// Lines of about 60 characters holding kGlyphs characters in all.
const std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        std::string line;
        int chars = 0, inLine = 0;
        for (size_t w = 0; chars < kGlyphs; ++w) {
            const char* word = kWords[w % (sizeof(kWords) / sizeof(kWords[0]))];
            for (const char* p = word; *p && chars < kGlyphs; ++p) {
                line += *p;
                if ((uint8_t(*p) & 0xC0) != 0x80)
                    ++chars, ++inLine;
            }
            if (chars < kGlyphs) {
                line += ' ';
                ++chars, ++inLine;
            }
            if (inLine >= 60 || chars >= kGlyphs) {
                out.push_back(line);
                line.clear();
                inLine = 0;
            }
        }
        return out;
    }();
    return lines;
}

std::string FontPath()
{
    return std::string(GetDefaultAppFolder().GetText()) + FontFamilyNames[kFamily] + ".ttf";
}

void DrawLines(Canvas& c)
{
    int y = 0;
    for (const std::string& line : Lines()) {
        c.FillText(4 * 256, y * 256, kPixels * 256, line.c_str(), 0, 0xFF000000);
        y = (y + kPixels + 2) % (c.height - kPixels);
    }
}

// Text layout without a peer (FreeType draws glyphs, it does not wrap):
// wrapping a paragraph of n words into lines of 300 pixels, and laying out
// and filling a text box, at growing sizes.
std::string Paragraph(int words)
{
    std::string text;
    for (int w = 0; w < words; ++w) {
        text += kWords[size_t(w) % (sizeof(kWords) / sizeof(kWords[0]))];
        text += (w % 37 == 36) ? "\n" : " ";
    }
    return text;
}

void WrapText_ours(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder());
    Canvas c;
    c.SetSize(1024, 768);
    if (!c.SetFont(kFamily)) {
        state.SkipWithError("no font file");
        return;
    }
    std::string text = Paragraph(int(state.range(0)));
    Array<TextLine> lines;
    for (auto _ : state) {
        lines.SetCount(0);
        c.WrapText(300 * 256, kPixels * 256, text.c_str(), lines);
        benchmark::DoNotOptimize(lines.GetData());
    }
    state.counters["lines"] = lines.GetCount();
}
BENCHMARK(WrapText_ours)
    ->Name("WrapText/ours")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

void TextBox_ours(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder());
    Canvas c;
    c.SetSize(1024, 768);
    if (!c.SetFont(kFamily)) {
        state.SkipWithError("no font file");
        return;
    }
    std::string text = Paragraph(int(state.range(0)));
    for (auto _ : state) {
        c.DrawTextBox(8 * 256, 8 * 256, 600 * 256, 740 * 256, AlignTopLeft, kPixels * 256, text.c_str());
        c.FillPath(0xFF000000, 1, 0);
        benchmark::DoNotOptimize(c.pixels);
    }
}
BENCHMARK(TextBox_ours)->Name("TextBox/ours")->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

#if RAVOLIN_HAVE_FREETYPE
constexpr double kInkTolerance = 0.05;
double InkOurs(bool freshFont);
#endif

void TextCold_ours(benchmark::State& state)
{
    Canvas c;
    c.SetSize(1024, 768);
    std::string path = FontPath();
    // A new font id each time: the file is opened again and no cached glyph
    // matches, as after a change of family.
    int id = 1000;
    for (auto _ : state) {
        if (!c.font.Open(path.c_str(), ++id)) {
            state.SkipWithError("no font file");
            return;
        }
        DrawLines(c);
        benchmark::DoNotOptimize(c.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
#if RAVOLIN_HAVE_FREETYPE
    SetAnswer(state, InkOurs(true), kInkTolerance);
#endif
}
BENCHMARK(TextCold_ours)->Name("TextCold/ours")->Unit(benchmark::kMillisecond);

void TextWarm_ours(benchmark::State& state)
{
    SetAppFolder(GetDefaultAppFolder());
    Canvas c;
    c.SetSize(1024, 768);
    if (!c.SetFont(kFamily)) {
        state.SkipWithError("no font file");
        return;
    }
    DrawLines(c);
    for (auto _ : state) {
        DrawLines(c);
        benchmark::DoNotOptimize(c.pixels);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphs);
#if RAVOLIN_HAVE_FREETYPE
    SetAnswer(state, InkOurs(false), kInkTolerance);
#endif
}
BENCHMARK(TextWarm_ours)->Name("TextWarm/ours")->Unit(benchmark::kMillisecond);

#if RAVOLIN_HAVE_FREETYPE
// Decodes the same text with the same rules (one- to three-byte UTF-8).
std::vector<unsigned> Codes(const std::string& s)
{
    std::vector<unsigned> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            i += 1;
        } else if (b < 0xE0) {
            out.push_back(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            out.push_back(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

const std::vector<std::vector<unsigned>>& LineCodes()
{
    static std::vector<std::vector<unsigned>> codes = [] {
        std::vector<std::vector<unsigned>> out;
        for (const std::string& line : Lines())
            out.push_back(Codes(line));
        return out;
    }();
    return codes;
}

// An ARGB picture the reference composites its glyphs into, as our canvas
// does: black text blended over what is there.
struct Picture {
    int width, height;
    std::vector<uint32_t> pixels;
    Picture(int w, int h)
        : width(w)
        , height(h)
        , pixels(size_t(w) * size_t(h), 0xFFFFFFFFu)
    {
    }

    void Blend(const unsigned char* buffer, int rows, int columns, int pitch, int left, int top)
    {
        for (int r = 0; r < rows; ++r) {
            int y = top + r;
            if (y < 0 || y >= height)
                continue;
            uint32_t* row = &pixels[size_t(y) * size_t(width)];
            const unsigned char* src = buffer + r * pitch;
            for (int c = 0; c < columns; ++c) {
                int x = left + c;
                unsigned a = src[c];
                if (a == 0 || x < 0 || x >= width)
                    continue;
                uint32_t d = row[x];
                uint32_t out = 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    unsigned v = (d >> shift) & 0xFF;
                    out |= ((v * (255 - a) + 127) / 255) << shift;
                }
                row[x] = out;
            }
        }
    }
};

// Lays the lines out as DrawLines does: from x = 4, line tops kPixels + 2
// apart and wrapping at the bottom; the pen moves by each glyph's advance.
template <class Glyph>
void LayOut(Picture& picture, int ascender, bool wrap, Glyph glyph)
{
    int y = 0;
    for (const std::vector<unsigned>& line : LineCodes()) {
        long penX = 4 * 64;
        for (unsigned code : line)
            penX += glyph(code, penX, y + ascender);
        y += kPixels + 2;
        if (wrap)
            y %= picture.height - kPixels;
    }
}

// FreeType without a cache: every glyph loaded, rendered and composited.
void DrawWithFreeType(FT_Face face, Picture& picture, bool wrap)
{
    int ascender = int((face->size->metrics.ascender + 32) >> 6);
    LayOut(picture, ascender, wrap, [&](unsigned code, long penX, int baseline) -> long {
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
            return 0;
        FT_GlyphSlot g = face->glyph;
        picture.Blend(g->bitmap.buffer, int(g->bitmap.rows), int(g->bitmap.width), g->bitmap.pitch,
            int(penX >> 6) + g->bitmap_left, baseline - g->bitmap_top);
        return g->advance.x;
    });
}

double Ink(const uint32_t* pixels, size_t count)
{
    double ink = 0;
    for (size_t i = 0; i < count; ++i)
        ink += 255 - int((pixels[i] >> 8) & 0xFF);
    return ink / 255;
}

// Both sides draw all lines once, unwrapped, on white: the ink must agree.
constexpr int kCheckHeight = 200 * (kPixels + 2);

double InkOurs(bool freshFont)
{
    Canvas c;
    c.SetSize(1024, kCheckHeight);
    c.FillRect(0, 0, 1024, kCheckHeight, 0xFFFFFFFF);
    if (freshFont)
        c.font.Open(FontPath().c_str(), 999);
    else
        c.SetFont(kFamily);
    int y = 0;
    for (const std::string& line : Lines()) {
        c.FillText(4 * 256, y * 256, kPixels * 256, line.c_str(), 0, 0xFF000000);
        y += kPixels + 2;
    }
    double ink = 0;
    for (int row = 0; row < kCheckHeight; ++row)
        ink += Ink(c.RowPixels(row), 1024);
    return ink;
}

double InkRef(FT_Library lib)
{
    FT_Face face;
    if (FT_New_Face(lib, FontPath().c_str(), 0, &face) != 0)
        return -1;
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    Picture picture(1024, kCheckHeight);
    DrawWithFreeType(face, picture, false);
    FT_Done_Face(face);
    return Ink(picture.pixels.data(), picture.pixels.size());
}

void TextCold_ref(benchmark::State& state)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    std::string path = FontPath();
    LineCodes();
    Picture picture(1024, 768);
    for (auto _ : state) {
        FT_Face face;
        if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
            state.SkipWithError("no font file");
            break;
        }
        FT_Set_Pixel_Sizes(face, 0, kPixels);
        DrawWithFreeType(face, picture, true);
        FT_Done_Face(face);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    SetAnswer(state, InkRef(lib), kInkTolerance);
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(TextCold_ref)->Name("TextCold/ref")->Unit(benchmark::kMillisecond);

// Warm: FreeType's own cache subsystem keeps the rendered glyphs (small
// bitmaps) and the character map lookups. Its library gets memory that comes
// zeroed: this FreeType's cache manager leaves a field of its own unset, and
// on a heap that held other data (as in any program, or after our cases here)
// it then throws its nodes away on every lookup and loads each glyph again.
void* ZeroedAlloc(FT_Memory, long size)
{
    return std::calloc(1, size_t(size));
}

void ZeroedFree(FT_Memory, void* block)
{
    std::free(block);
}

void* ZeroedRealloc(FT_Memory, long, long size, void* block)
{
    return std::realloc(block, size_t(size));
}

FT_MemoryRec_ zeroedMemory { nullptr, ZeroedAlloc, ZeroedFree, ZeroedRealloc };

FT_Error OpenCachedFace(FTC_FaceID, FT_Library lib, FT_Pointer, FT_Face* face)
{
    return FT_New_Face(lib, FontPath().c_str(), 0, face);
}

void TextWarm_ref(benchmark::State& state)
{
    FT_Library lib;
    if (FT_New_Library(&zeroedMemory, &lib) != 0) {
        state.SkipWithError("no FreeType library");
        return;
    }
    FT_Add_Default_Modules(lib);
    FTC_Manager manager;
    FTC_SBitCache sbits;
    FTC_CMapCache cmaps;
    if (FTC_Manager_New(lib, 0, 0, 0, OpenCachedFace, nullptr, &manager) != 0
        || FTC_SBitCache_New(manager, &sbits) != 0 || FTC_CMapCache_New(manager, &cmaps) != 0) {
        state.SkipWithError("no glyph cache");
        return;
    }
    FTC_FaceID id = reinterpret_cast<FTC_FaceID>(1);
    FT_Size size;
    FTC_ScalerRec scaler { id, 0, kPixels, 1, 0, 0 };
    if (FTC_Manager_LookupSize(manager, &scaler, &size) != 0) {
        state.SkipWithError("no font file");
        return;
    }
    int ascender = int((size->metrics.ascender + 32) >> 6);
    FTC_ImageTypeRec type {};
    type.face_id = id;
    type.width = 0;
    type.height = kPixels;
    type.flags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
    auto draw = [&](Picture& picture, bool wrap) {
        LayOut(picture, ascender, wrap, [&](unsigned code, long penX, int baseline) -> long {
            FT_UInt index = FTC_CMapCache_Lookup(cmaps, id, -1, code);
            FTC_SBit sbit;
            if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) != 0)
                return 0;
            picture.Blend(sbit->buffer, sbit->height, sbit->width, sbit->pitch, int(penX >> 6) + sbit->left,
                baseline - sbit->top);
            return long(sbit->xadvance) * 64;
        });
    };
    Picture picture(1024, 768);
    draw(picture, true);
    for (auto _ : state) {
        draw(picture, true);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    Picture check(1024, kCheckHeight);
    draw(check, false);
    SetAnswer(state, Ink(check.pixels.data(), check.pixels.size()), kInkTolerance);
    FTC_Manager_Done(manager);
    FT_Done_Library(lib);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(TextWarm_ref)->Name("TextWarm/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
