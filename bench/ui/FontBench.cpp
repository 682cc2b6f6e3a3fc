// 10,000 glyphs of mixed Latin-2 text at 14 pixels: our font reader and text
// drawing, cold (a fresh font, empty glyph cache) and warm (glyphs cached),
// against FreeType loading and rendering each glyph at the same size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "ui/canvas/Canvas.h"

#if RAVOLIN_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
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
        c.AddTextPath(4 * 256, y * 256, kPixels * 256, line.c_str(), 0);
        c.FillPath(0xFF000000, 1, 0);
        y = (y + kPixels + 2) % (c.height - kPixels);
    }
}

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
}
BENCHMARK(TextCold_ours)->Name("TextCold/ours")->Unit(benchmark::kMillisecond);

void TextWarm_ours(benchmark::State& state)
{
    AppFolder = GetDefaultAppFolder();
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

void RenderWithFreeType(FT_Face face)
{
    for (const std::string& line : Lines()) {
        for (unsigned code : Codes(line)) {
            if (code == ' ')
                continue;
            FT_UInt index = FT_Get_Char_Index(face, code);
            if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) == 0)
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
}

void TextCold_ref(benchmark::State& state)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    std::string path = FontPath();
    for (auto _ : state) {
        FT_Face face;
        if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
            state.SkipWithError("no font file");
            break;
        }
        FT_Set_Pixel_Sizes(face, 0, kPixels);
        RenderWithFreeType(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(TextCold_ref)->Name("TextCold/ref")->Unit(benchmark::kMillisecond);

// FreeType keeps no glyph cache of its own: warm means an open, sized face.
void TextWarm_ref(benchmark::State& state)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    if (FT_New_Face(lib, FontPath().c_str(), 0, &face) != 0) {
        state.SkipWithError("no font file");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    RenderWithFreeType(face);
    for (auto _ : state)
        RenderWithFreeType(face);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(TextWarm_ref)->Name("TextWarm/ref")->Unit(benchmark::kMillisecond);
#endif

} // namespace
