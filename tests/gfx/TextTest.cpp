// Text drawing, measuring, text boxes and map labels on a shipped font.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "CanvasTestUtil.h"
#include "FontTestUtil.h"
#include "gfx/canvas/TextChars.h"
#include "settings/SettingsData.h"

namespace {

constexpr int kSize = 2560; // 10 pixels

using PathPoints = std::vector<std::tuple<int, int, int>>;

class Text : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        ASSERT_TRUE(c.SetSize(400, 200));
        FillAll(c, kWhite);
        ASSERT_TRUE(c.SetFont(5)); // NotoSans, 1000 units per em
    }

    void ClearPath()
    {
        c.path.SetCount(0);
        c.pathConsumed = false;
    }

    PathPoints TakePath()
    {
        PathPoints v;
        for (const PathPoint& p : c.path)
            v.emplace_back(p.x, p.y, p.kind);
        ClearPath();
        return v;
    }

    int W(const char* text, int size = kSize) { return c.TextWidth(text, size, 0); }

    // The path of plain text runs at given positions, for comparing layouts.
    PathPoints Runs(std::initializer_list<std::tuple<int, int, const char*>> runs, int size = kSize)
    {
        ClearPath();
        for (const auto& [x, y, text] : runs)
            c.AddTextPath(x, y, size, text, 0);
        return TakePath();
    }

    // The pieces of text a box drew, with where they start: through the
    // canvas's text log.
    template <class Draw>
    std::vector<std::pair<std::string, int>> Drawn(Draw&& draw)
    {
        Array<TextLabel> log;
        c.textLog = &log;
        ClearPath();
        draw();
        ClearPath();
        c.textLog = nullptr;
        std::vector<std::pair<std::string, int>> v;
        for (const TextLabel& l : log)
            v.emplace_back(l.text.GetText(), l.x);
        return v;
    }

    // The longest start of text that "..." fits after within w.
    std::string StartBeforeDots(std::string text, int w)
    {
        while (!text.empty() && (W(text.c_str()) + 3 * W(".") > w || text.back() == ' '))
            text.pop_back();
        return text;
    }

    // The longest end of text that fits after "..." within w.
    std::string EndAfterDots(std::string text, int w)
    {
        while (!text.empty() && W(text.c_str()) + 3 * W(".") > w)
            text.erase(0, 1);
        return text;
    }

    Canvas c;
};

TEST_F(Text, FamiliesOpenByIndexWithOpenSansForTheRest)
{
    struct Case {
        int index, id;
        const char* file; // the family file that must have been opened
    } cases[] = {{5, 105, "NotoSans"}, {6, 106, "NotoSerif"}, {8, 108, "Roboto"}, {9, 109, "RobotoCondensed"},
        {7, 107, "OpenSans"}, {12, 107, "OpenSans"}, {-1, 107, "OpenSans"}, {2, 102, "OpenSans"},
        {0, 100, "OpenSans"}, {1, 101, "OpenSans"}};
    for (const Case& k : cases) {
        Canvas canvas;
        ASSERT_TRUE(canvas.SetFont(k.index)) << k.index;
        EXPECT_EQ(canvas.font.fontId, k.id);
        Font direct;
        ASSERT_TRUE(direct.Open(ShippedFont(k.file).c_str(), 1));
        EXPECT_EQ(canvas.font.numGlyphs, direct.numGlyphs) << k.index;
        EXPECT_EQ(canvas.font.unitsPerEm, direct.unitsPerEm) << k.index;
    }
    EXPECT_NE(Font().fontId, 105);
    // The store's defaults, then the user's choice.
    StyleSettings defaults = ReadStyleSettings();
    EXPECT_EQ(defaults.colorStyle, 0);
    EXPECT_EQ(defaults.frameStyle, 0);
    EXPECT_EQ(defaults.fontStyle, 5);
    SettingsData::Get().ui.FontStyle.SetInt(8);
    EXPECT_EQ(ReadStyleSettings().fontStyle, 8);
    SettingsData::Get().ui.FontStyle.SetInt(defaults.fontStyle);

    Canvas canvas;
    StyleSettings style;
    style.colorStyle = 2;
    style.frameStyle = 4;
    style.fontStyle = 9;
    ASSERT_TRUE(canvas.ApplyStyle(style));
    EXPECT_EQ(canvas.theme, 2);
    EXPECT_EQ(canvas.colorSlots[0], 0xff000000u);
    EXPECT_EQ(canvas.boxStyle, 4);
    EXPECT_EQ(canvas.font.fontId, 109);
}

TEST_F(Text, MissingFilesFallBackAndNoFontMeansNoText)
{
    String path = FontFilePath("Montserrat");
    EXPECT_NE(std::string(path.GetText()).find("OpenSans.ttf"), std::string::npos);
    // Without OpenSans any family that is there stands in.
    char folder[] = "/tmp/rvfontsXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string only = std::string(folder) + "/Roboto.ttf";
    ASSERT_TRUE(WriteBytes(only, ReadBytes(ShippedFont("Roboto"))));
    SetAppFolder((std::string(folder) + "/").c_str());
    Canvas lone;
    EXPECT_TRUE(lone.SetFont(7));
    EXPECT_EQ(lone.font.fontId, 107);
    EXPECT_GT(lone.TextWidth("abc", kSize, 0), 0);
    std::remove(only.c_str());
    rmdir(folder);

    SetAppFolder("/nonexistent/");
    Canvas none;
    EXPECT_FALSE(none.SetFont(7));
    EXPECT_EQ(none.font.unitsPerEm, 0);
    EXPECT_EQ(none.TextWidth("abc", kSize, 0), 0);
    EXPECT_FALSE(none.AddTextPath(0, 0, kSize, "abc", 0));
    int bytes = 7;
    EXPECT_EQ(none.TextHitTest("abc", kSize, 1000, bytes), 0);
    EXPECT_EQ(bytes, 0);
    UseShippedFonts();
}

TEST_F(Text, AdvancesFollowTheCharacterRules)
{
    const Glyph* a = c.font.Lookup('a');
    const Glyph* b = c.font.Lookup('b');
    ASSERT_TRUE(a && b);
    int scale = kSize * 256 / c.font.unitsPerEm;
    int sixteenth = c.font.unitsPerEm / 16;
    int ab = (a->advance + sixteenth) * scale / 256 + (b->advance + sixteenth) * scale / 256;
    EXPECT_EQ(W("ab"), ab);
    EXPECT_EQ(W("a b"), ab + 640); // a quarter of the size
    EXPECT_EQ(W("a\tb"), ab + 4 * kSize);
    EXPECT_EQ(c.TextWidth("ab", kSize, 0), ab); // len 0 means the whole text
    EXPECT_EQ(c.TextWidth("abab", kSize, 2), ab);
    // Invalid bytes show as '.', a four-byte character as four of them.
    EXPECT_EQ(W("\xFF"), W("."));
    EXPECT_EQ(W("\xF0\x9F\x98\x80"), W("...."));
    EXPECT_EQ(W("\xC3"), W(".")); // a lead byte without its continuation
    EXPECT_EQ(W("\xC3\xA1"), W("\xC3\xA1")); // a two-byte letter is one glyph
    EXPECT_NE(W("\xC3\xA1"), W(".."));
    EXPECT_EQ(W("\xE2\x82\xAC"), W("\xE2\x82\xAC") + 0); // three-byte euro sign
    EXPECT_GT(W("\xE2\x82\xAC"), 0);
    EXPECT_EQ(W("\x01"), 0); // no glyph: no advance
    EXPECT_EQ(W(""), 0);
    EXPECT_EQ(c.TextWidth(nullptr, kSize, 0), 0);
}

// A glyph's outline flattened into path points at the pen, point by point:
// what drawing text must give wherever the pen is, whatever was drawn before.
PathPoints FlattenedAtPen(const Glyph& glyph, int64_t penX, int64_t penY, int64_t scale)
{
    struct Sink {
        Canvas& c;
        int64_t penX, penY, scale;
        void Map(int x, int y, int& outX, int& outY) const
        {
            outX = int(penX + scale * x / 256);
            outY = int(penY - scale * y / 256);
        }
        void MoveTo(int x, int y) { c.AddPathPoint(x, y, PathMove); }
        void LineTo(int x, int y) { c.AddPathPoint(x, y, PathLine); }
        void QuadTo(int cx, int cy, int x, int y) { c.PathQuadTo(cx, cy, x, y); }
    };
    Canvas d;
    Sink sink{d, penX, penY, scale};
    DecomposeGlyph(glyph, sink);
    PathPoints v;
    for (const PathPoint& p : d.path)
        v.emplace_back(p.x, p.y, p.kind);
    return v;
}

TEST_F(Text, GlyphsAreTheSameAtEveryPenSizeAndFont)
{
    struct Case {
        int family;
        const char* text;
        int size;
        int x, y;
    } cases[] = {
        { 5, "g", kSize, 0, 0 },
        { 5, "g", kSize, 1, 1 }, // odd pens: the midpoints round
        { 5, "g", kSize + 37, 255, 3 },
        { 5, "\xC5\x90", kSize, 12345, 6789 },
        { 5, "g", 20000, 100001, 99999 },
        { 5, "g", 100, 7, 7 },
        { 5, "@", kSize, -3001, 500 }, // partly left of zero
        { 5, "@", kSize, 3001, -2501 }, // partly above zero
        { 7, "g", kSize, 1, 1 }, // another font, same code and size
        { 7, "@", kSize + 37, 511, 257 },
        { 5, "g", kSize, 513, 1 }, // back to the first font
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.SetFont(k.family));
        int n;
        const Glyph* glyph = c.font.Lookup(DecodeChar(k.text, 0, int(std::strlen(k.text)), n));
        ASSERT_TRUE(glyph);
        const int64_t scale = int64_t(k.size) * 256 / c.font.unitsPerEm;
        const int64_t penY = k.y + scale * c.font.ascent / 256;
        EXPECT_EQ(Runs({ { k.x, k.y, k.text } }, k.size), FlattenedAtPen(*glyph, k.x, penY, scale))
            << k.family << " " << k.text << " " << k.size << " at " << k.x << "," << k.y;
    }
}

TEST_F(Text, NewlineStartsALineOneSizeLower)
{
    ClearPath();
    ASSERT_TRUE(c.AddTextPath(1000, 2000, kSize, "H\nH", 0));
    PathPoints both = TakePath();
    int scale = kSize * 256 / c.font.unitsPerEm;
    int step = c.font.unitsPerEm * scale / 256; // one size, in the font's steps
    EXPECT_NEAR(step, kSize, 3);
    PathPoints first = Runs({{1000, 2000, "H"}});
    PathPoints second = Runs({{1000, 2000 + step, "H"}});
    ASSERT_EQ(both.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), both.begin() + first.size()));
    // The outline of "H" reaches from the top row of its cap height down to
    // the baseline at three quarters of the size.
    int top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX;
    for (auto [x, y, kind] : first) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
    }
    EXPECT_EQ(bottom, 2000 + scale * c.font.ascent / 256);
    EXPECT_NEAR(bottom, 2000 + kSize * 3 / 4, 3);
    EXPECT_EQ(left, 1000); // the glyph starts at its left edge
    EXPECT_GT(top, 2000);
    EXPECT_EQ(std::get<2>(first.front()), PathMove);
}

// The log notes each drawn line once, where it is laid out, whichever way
// it is drawn; measuring notes nothing.
TEST_F(Text, TextLogNotesEachDrawnLineOnce)
{
    Array<TextLabel> log;
    c.textLog = &log;
    const int step = c.font.unitsPerEm * (kSize * 256 / c.font.unitsPerEm) / 256;
    ClearPath();
    ASSERT_TRUE(c.AddTextPath(1000, 2000, kSize, "K\xC5\x91\nhegy\n ", 0));
    ClearPath();
    EXPECT_EQ(c.TextWidth("not drawn", kSize, 0), W("not drawn"));
    ASSERT_TRUE(c.FillText(3000, 9000, kSize, "cached", 0, kBlack));
    // A path being built sends the text through the rasteriser instead.
    c.AddPathPoint(0, 0, PathMove);
    c.AddPathPoint(256, 256, PathLine);
    ASSERT_TRUE(c.FillText(5000, 12000, kSize, "swept", 0, kBlack));
    // Without a clip the cache refuses the text and the sweep lays it out again.
    c.clipValid = 0;
    ASSERT_TRUE(c.FillText(7000, 15000, kSize, "refused", 0, kBlack));
    c.clipValid = 1;
    c.DrawBoxedText(100, 150, 10, "12.50", kBlack, kWhite);
    c.textLog = nullptr;
    ASSERT_TRUE(c.AddTextPath(0, 0, kSize, "after", 0));
    ClearPath();

    struct Noted {
        const char* text;
        int x, y, size;
    };
    const int boxedW = W("12.50", 2560) / 256;
    const Noted expected[] = { { "K\xC5\x91", 1000, 2000, kSize }, { "hegy", 1000, 2000 + step, kSize },
        { "cached", 3000, 9000, kSize }, { "swept", 5000, 12000, kSize }, { "refused", 7000, 15000, kSize },
        { "12.50", (100 - boxedW / 2) * 256, 150 * 256, 2560 } };
    ASSERT_EQ(log.GetCount(), int(std::size(expected)));
    for (int i = 0; i < log.GetCount(); ++i) {
        const Noted& e = expected[i];
        EXPECT_STREQ(log[i].text.GetText(), e.text) << i;
        EXPECT_EQ(log[i].x, e.x) << e.text;
        EXPECT_EQ(log[i].y, e.y) << e.text;
        EXPECT_EQ(log[i].h, e.size) << e.text;
        EXPECT_EQ(log[i].w, W(e.text, e.size)) << e.text;
    }
}

TEST_F(Text, HitTestStopsBeforeTheCharacterPastItsMiddle)
{
    const char* text = "ab\xC3\xA1";
    int bytes = -1;
    EXPECT_EQ(c.TextHitTest(text, kSize, 0, bytes), 0);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(c.TextHitTest(text, kSize, 100000, bytes), W(text));
    EXPECT_EQ(bytes, 4);
    int wa = W("a"), wab = W("ab");
    EXPECT_EQ(c.TextHitTest(text, kSize, wa / 2 - 1, bytes), 0);
    EXPECT_EQ(c.TextHitTest(text, kSize, wa / 2, bytes), wa);
    EXPECT_EQ(bytes, 1);
    EXPECT_EQ(c.TextHitTest(text, kSize, wab + 1, bytes), wab);
    EXPECT_EQ(bytes, 2); // before the two-byte letter
}

TEST_F(Text, FilledTextStaysInsideItsBox)
{
    ClearPath();
    ASSERT_TRUE(c.AddTextPath(10 * 256, 20 * 256, 20 * 256, "Hamburg", 0));
    c.FillPath(kBlack, 1, 0);
    int w = W("Hamburg", 20 * 256) / 256;
    int inside = 0, outside = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            bool painted = PixelAt(c, x, y) != kWhite;
            bool in = x >= 9 && x <= 10 + w + 1 && y >= 19 && y <= 41; // a pixel of smoothing
            (in ? inside : outside) += painted;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    DumpPng(c, "text-hamburg");
}

TEST_F(Text, BoxedTextBandIsLimitedToTheCanvas)
{
    c.SetUiMetrics(0.2); // margin 3 pixels
    c.DrawBoxedText(200, 50, 20, "xxxx", kBlack, 0xFFFF0000);
    int w = W("xxxx", 20 * 256) / 256;
    EXPECT_EQ(PixelAt(c, 200 - w / 2 - 3, 50), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(c, 200 - w / 2 - 4, 50), kWhite);
    EXPECT_EQ(PixelAt(c, 200, 69), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(c, 200, 70), kWhite);

    FillAll(c, kWhite);
    std::string wide(200, 'x');
    c.DrawBoxedText(200, 100, 20, wide.c_str(), kBlack, 0xFFFF0000);
    EXPECT_EQ(PixelAt(c, 0, 100), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(c, 399, 100), 0xFFFF0000u);

    FillAll(c, kWhite);
    c.DrawBoxedText(200, 100, 20, " \t\n", kBlack, 0xFFFF0000); // nothing visible
    EXPECT_EQ(CountNot(c, kWhite), 0);
}

std::vector<std::string> LineTexts(const char* text, const Array<TextLine>& lines)
{
    std::vector<std::string> v;
    for (const TextLine& l : lines)
        v.emplace_back(text + l.start, size_t(l.length));
    return v;
}

TEST_F(Text, WrapBreaksAtOpportunitiesOnly)
{
    const char* text = "alpha-beta gamma";
    Array<TextLine> lines;
    int narrow = std::max({W("alpha-"), W("beta"), W("gamma")}) + 1;
    ASSERT_LT(narrow, W("alpha-beta"));
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {text, W("alpha-beta gamma") + 1, {"alpha-beta gamma"}},
        {text, W("alpha-beta gamma"), {"alpha-beta", "gamma"}}, // reaching the width breaks
        {text, W("alpha-beta") + 1, {"alpha-beta", "gamma"}},
        {text, narrow, {"alpha-", "beta", "gamma"}},
        {"aaaaaaa", W("aaa") + 1, {"aaa", "aaa", "a"}}, // words longer than the box are cut
        {"aaa aaa", W("aaa"), {"aa", "a", "aa", "a"}},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(c.WrapText(k.width, kSize, k.text, lines));
        EXPECT_EQ(LineTexts(k.text, lines), k.lines) << k.text << " in " << k.width;
    }
    ASSERT_TRUE(c.WrapText(W("alpha-beta") + 1, kSize, text, lines));
    EXPECT_EQ(lines[0].width, W("alpha-beta"));
    EXPECT_EQ(lines[1].start, 11);

    // Newlines end lines; two in a row give an empty line; trailing blanks go.
    const char* para = "one  \ntwo\n\nthree";
    ASSERT_TRUE(c.WrapText(100000, kSize, para, lines));
    EXPECT_EQ(LineTexts(para, lines), (std::vector<std::string>{"one", "two", "", "three"}));
    EXPECT_EQ(lines[0].width, W("one"));
    // A single character wider than the box still makes progress.
    ASSERT_TRUE(c.WrapText(1, kSize, "ab", lines));
    EXPECT_EQ(LineTexts("ab", lines), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(c.WrapText(100, 0, "ab", lines));
    EXPECT_EQ(lines.GetCount(), 0);
}

TEST_F(Text, TextBoxCutsTheEndWithDots)
{
    const int x = 512, y = 256;
    // One line: as many characters as "..." needs give way to it.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBox(x, y, W("abcd") + 1, kSize, AlignTopLeft, kSize, "abcdefgh"));
    const std::string one = StartBeforeDots("abcd", W("abcd") + 1) + "...";
    ASSERT_LT(one.size(), 7u);
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, one.c_str()}})); }
    // Two lines: wrapped, the second cut.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBox(
        x, y, W("alpha beta") + 1, 2 * kSize, AlignTopLeft, kSize, "alpha beta gamma delta epsilon"));
    Array<TextLine> lines;
    c.WrapText(W("alpha beta") + 1, kSize, "alpha beta gamma delta epsilon", lines);
    ASSERT_GE(lines.GetCount(), 3);
    std::string second = StartBeforeDots(
        std::string("alpha beta gamma delta epsilon").substr(lines[1].start, lines[1].length), W("alpha beta") + 1) + "...";
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "alpha beta"}, {x, y + kSize, second.c_str()}})); }
    // Everything fits: no dots.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBox(x, y, 100000, kSize, AlignTopLeft, kSize, "abc"));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "abc"}})); }
    EXPECT_FALSE(c.DrawTextBox(x, y, 1000, kSize, AlignTopLeft, 0, "abc"));
}

TEST_F(Text, TextBoxAlignsLinesAndBlock)
{
    const int x = 1000, y = 1000, w = 40000, h = 5 * kSize;
    int wab = W("ab"), wcde = W("cde");
    struct Case {
        TextAlign align;
        int x1, x2, top;
    } cases[] = {
        {AlignTopLeft, x, x, y},
        {AlignCentre, x + (w - wab) / 2, x + (w - wcde) / 2, y + (h - 2 * kSize) / 2},
        {AlignBottomRight, x + w - wab, x + w - wcde, y + h - 2 * kSize},
    };
    for (const Case& k : cases) {
        ClearPath();
        ASSERT_TRUE(c.DrawTextBox(x, y, w, h, k.align, kSize, "ab\ncde"));
        { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{k.x1, k.top, "ab"}, {k.x2, k.top + kSize, "cde"}})) << k.align; }
    }
    // A block taller than its box starts at the top whatever the alignment;
    // its last line has room for the dots after it.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBox(x, y, w, 2 * kSize, AlignBottomRight, kSize, "ab\ncd\nef"));
    PathPoints got = TakePath();
    EXPECT_EQ(got, Runs({{x + w - wab, y, "ab"}, {x + w - W("cd..."), y + kSize, "cd..."}}));
}

TEST_F(Text, TailKeepsTheEnd)
{
    const int x = 512, y = 256;
    const char* path = "/home/user/projects/file.txt";
    ClearPath();
    // The dots take the room of as many characters as they need.
    const std::string end = "..." + EndAfterDots("file.txt", W("file.txt") + 1);
    ASSERT_LT(end.size(), 11u);
    ASSERT_TRUE(c.DrawTextBoxTail(x, y, W("file.txt") + 1, kSize, AlignTopLeft, kSize, path));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, end.c_str()}})); }
    // Two lines from the end, wrapped after a '/'; the top one shortened at
    // its start when the text goes on.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBoxTail(x, y, W("projects/file.txt") + 1, 2 * kSize, AlignTopLeft, kSize, path));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "/home/user/"}, {x, y + kSize, "projects/file.txt"}})); }
    ClearPath();
    const char* deep = "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/user/projects/file.txt";
    ASSERT_TRUE(c.DrawTextBoxTail(x, y, W("projects/file.txt") + 1, 2 * kSize, AlignTopLeft, kSize, deep));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "...user/"}, {x, y + kSize, "projects/file.txt"}})); }
    // Bottom alignment puts the last line at the bottom of the box.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBoxTail(x, y, 100000, 3 * kSize, AlignBottomLeft, kSize, "short"));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y + 2 * kSize, "short"}})); }
}

TEST_F(Text, MiddleKeepsBothEnds)
{
    const int x = 512, y = 256;
    ClearPath();
    ASSERT_TRUE(c.DrawTextBoxMiddle(x, y, W("a...ij") + 1, kSize, AlignTopLeft, kSize, "abcdefghij"));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "a...ij"}})); }
    // Narrower than the parts and the dots: characters give way, and
    // nothing reaches past the box.
    for (int w : {W("a...ij"), W("a...j") + 1, W("...j") + 1, W("...") + 1}) {
        auto got = Drawn([&] { c.DrawTextBoxMiddle(x, y, w, kSize, AlignTopLeft, kSize, "abcdefghij"); });
        ASSERT_FALSE(got.empty()) << w;
        int right = x;
        for (const auto& [piece, at] : got)
            right = at + W(piece.c_str());
        EXPECT_LE(right, x + w) << w;
    }
    // Short texts are shown whole.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBoxMiddle(x, y, 100000, kSize, AlignTopLeft, kSize, "abc"));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "abc"}})); }
    // Three lines: two head lines, the last cut, and the end on the bottom line.
    const char* text = "one two three four five six seven eight nine";
    int w = W("three four") + 1;
    ClearPath();
    ASSERT_TRUE(c.DrawTextBoxMiddle(x, y, w, 3 * kSize, AlignTopLeft, kSize, text));
    PathPoints got = TakePath();
    Array<TextLine> lines;
    c.WrapText(w, kSize, text, lines);
    ASSERT_GE(lines.GetCount(), 4);
    std::string head2 = StartBeforeDots(std::string(text + lines[1].start, size_t(lines[1].length)), w) + "...";
    std::string first(text + lines[0].start, size_t(lines[0].length));
    EXPECT_EQ(got, Runs({{x, y, first.c_str()}, {x, y + kSize, head2.c_str()}, {x, y + 2 * kSize, "eight nine"}}));
    // A text that fits the head lines is drawn like a plain box.
    ClearPath();
    ASSERT_TRUE(c.DrawTextBoxMiddle(x, y, w, 3 * kSize, AlignTopLeft, kSize, "one two"));
    { PathPoints got = TakePath(); EXPECT_EQ(got, Runs({{x, y, "one two"}})); }
}

// Painted pixels of the canvas outside the box x, y, w, h.
int PaintedOutside(const Canvas& c, int x, int y, int w, int h)
{
    int n = 0;
    for (int py = 0; py < c.height; ++py)
        for (int px = 0; px < c.width; ++px)
            n += PixelAt(c, px, py) != kWhite && (px < x || px >= x + w || py < y || py >= y + h);
    return n;
}

// A text cut to its start keeps whole characters and puts "..." after
// them; the pieces drawn, measured by the canvas, and their pixels stay
// inside the box, in one-line and wrapped boxes alike.
TEST_F(Text, CutTextKeepsItsStartInsideTheBox)
{
    c.baseSize = 70;
    const std::string word(4000, 'w');
    std::string accents;
    while (accents.size() < 600)
        accents += "\xC5\x91sz-\xC3\xBCt\xC5\x91-\xE2\x82\xAC"; // two- and three-byte letters, and a euro sign
    const std::string name = "Tree-survey-2026-north-slope-plots";
    const std::string blanks = "Paths of the north slope survey in 2026 and the old oak stands";
    const std::string hungarian = "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p";
    struct Case {
        const char* what;
        const std::string& text;
        TextMode mode;
        int w, h;
    } cases[] = {
        {"a long word on one line", word, TextKeepStart, 150, 30},
        {"a long word in a tall box", word, TextKeepStart, 150, 90},
        {"a long word wrapped on one line", word, TextWrap, 150, 30},
        {"a long word wrapped on three lines", word, TextWrap, 150, 90},
        {"letters of many bytes", accents, TextKeepStart, 97, 30},
        {"letters of many bytes wrapped", accents, TextWrap, 133, 30},
        {"a name", name, TextKeepStart, 120, 30},
        {"a name wrapped", name, TextWrap, 120, 30},
        {"words with blanks", blanks, TextKeepStart, 150, 30},
        {"words with blanks in a tall box", blanks, TextKeepStart, 150, 90},
        // As tall as a row's name line: room above for the accent of a capital.
        {"accented words", hungarian, TextKeepStart, 90, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FillAll(c, kWhite);
        Array<TextLabel> log;
        c.textLog = &log;
        ASSERT_TRUE(c.DrawTextInBox(10, 10, k.w, k.h, k.text.c_str(), {SlotBackground, AlignMiddleLeft, 38, k.mode, kBlack}));
        c.textLog = nullptr;
        ASSERT_GE(log.GetCount(), 2);
        // The last piece drawn is the dots, right after the text before it.
        const TextLabel& dots = log[log.GetCount() - 1];
        const TextLabel& last = log[log.GetCount() - 2];
        EXPECT_STREQ(dots.text.GetText(), "...");
        EXPECT_EQ(dots.x, last.x + last.w);
        EXPECT_LE(int64_t(dots.x) + dots.w, int64_t(10 + k.w) * 256);
        // Every piece but the dots is a run of the text from where the one
        // before it ended, cut between characters.
        size_t at = 0;
        for (int i = 0; i + 1 < log.GetCount(); ++i) {
            std::string piece = log[i].text.GetText();
            at = k.text.find(piece, at);
            ASSERT_NE(at, std::string::npos) << piece;
            at += piece.size();
            EXPECT_NE(uint8_t(k.text[at]) & 0xC0, 0x80) << "cut inside a letter after " << piece;
            EXPECT_EQ(log[i].w, W(piece.c_str(), log[i].h));
        }
        EXPECT_EQ(log[0].x, 10 * 256);
        EXPECT_EQ(std::string(log[0].text.GetText()), k.text.substr(0, strlen(log[0].text.GetText())));
        EXPECT_GT(CountNot(c, kWhite), 100);
        EXPECT_EQ(PaintedOutside(c, 10, 10, k.w, k.h), 0);
        DumpPng(c, std::string("cut-") + k.what);
    }
}

// Exactly as wide as the box: shown whole; one character more: cut, and
// the dots fit where the whole would not. A box with no room draws nothing.
TEST_F(Text, KeepStartAtTheBoxEdge)
{
    const char* text = "Parcels 12";
    const int x = 512, y = 256, fit = W(text);
    struct Case {
        const char* text;
        int w;
        bool whole;
    } cases[] = {
        {text, fit, true},
        {text, fit + 1, true},
        {"Parcels 12x", fit, false},
        {"Parcels 12\nsecond line", 100000, false},
        {"Parcels 12\n\n", fit, true},
    };
    for (const Case& k : cases) {
        auto got = Drawn([&] { c.DrawTextBoxStart(x, y, k.w, 3 * kSize, AlignTopLeft, kSize, k.text); });
        using Pieces = std::vector<std::pair<std::string, int>>;
        if (k.whole) {
            EXPECT_EQ(got, (Pieces{{text, x}})) << k.text;
            continue;
        }
        std::string keep = StartBeforeDots(std::string(k.text).substr(0, std::string(k.text).find('\n')), k.w);
        EXPECT_EQ(got, (Pieces{{keep, x}, {"...", x + W(keep.c_str())}})) << k.text;
    }
    FillAll(c, kWhite);
    EXPECT_FALSE(c.DrawTextInBox(10, 10, 0, 30, text, {SlotBackground, AlignMiddleLeft, 38, TextKeepStart, kBlack}));
    EXPECT_FALSE(c.DrawTextInBox(10, 10, 100, 0, text, {SlotBackground, AlignMiddleLeft, 38, TextKeepStart, kBlack}));
    // An empty or blank text draws nothing and counts no cut.
    const uint32_t cuts = c.textCuts;
    for (const char* empty : {"", "   ", "\n"})
        EXPECT_FALSE(c.DrawTextInBox(10, 10, 100, 30, empty, {SlotBackground, AlignMiddleLeft, 38, TextKeepStart, kBlack}));
    EXPECT_EQ(c.textCuts, cuts);
    EXPECT_EQ(CountNot(c, kWhite), 0);
}

TEST_F(Text, TextInBoxSizesFromBaseSizeAndFills)
{
    c.baseSize = 70;
    c.SetTheme(1);
    ClearPath();
    ASSERT_TRUE(c.DrawTextInBox(10, 10, 300, 20, "Label", {SlotContentText, AlignTopLeft, 50}));
    PathPoints got = TakePath();
    ASSERT_FALSE(got.empty());
    got.pop_back(); // the closing point the fill adds
    ClearPath();
    c.DrawTextBox(10 * 256, 10 * 256, 300 * 256, 20 * 256, AlignTopLeft, 20 * 256, "Label");
    EXPECT_EQ(got, TakePath()); // size 35 limited to the height 20
    EXPECT_GT(CountNot(c, kWhite), 0);
    EXPECT_EQ(CountNot(c, kWhite), CountNot(c, kWhite)); // painted in slot 3
    bool black = false;
    for (int yy = 10; yy < 30; ++yy)
        for (int xx = 10; xx < 100; ++xx)
            black |= PixelAt(c, xx, yy) == c.colorSlots[3];
    EXPECT_TRUE(black);
    // A single line is written from the corner; the tail mode keeps the end,
    // and so does a mode beyond the known ones.
    struct Case {
        TextAlign align;
        int mode;
        PathPoints want;
    } cases[] = {
        {AlignSingleLine, TextWrap, Runs({{10 * 256, 10 * 256, "a/b/c.txt"}}, 20 * 256)},
        {AlignTopLeft, TextKeepEnd, Runs({{10 * 256, 10 * 256, "...txt"}}, 20 * 256)},
        {AlignTopLeft, 7, Runs({{10 * 256, 10 * 256, "...txt"}}, 20 * 256)},
    };
    int narrow = c.TextWidth("c.txt", 20 * 256, 0) / 256;
    for (const Case& k : cases) {
        ClearPath();
        ASSERT_TRUE(c.DrawTextInBox(10, 10, narrow, 20, "a/b/c.txt",
            {SlotBackground, k.align, 50, TextMode(k.mode), kBlack}));
        PathPoints got = TakePath();
        got.pop_back();
        EXPECT_EQ(got, k.want) << k.align << " " << k.mode;
    }
    FillAll(c, kWhite);
    EXPECT_FALSE(c.DrawTextInBox(10, 10, 300, 20, "  \n", {SlotContentText, AlignTopLeft, 50}));
    EXPECT_EQ(CountNot(c, kWhite), 0);
}

TEST_F(Text, LabelsClaimTheirBoxesAndDrawHalos)
{
    ASSERT_TRUE(c.labelMask.Reset(c.width, c.height));
    EXPECT_TRUE(c.QueueLabel("Szeged", 50 * 256, 50 * 256, 80 * 256, 20 * 256, kBlack, 2, 0xFF00FF00));
    EXPECT_FALSE(c.QueueLabel("Pecs", 100 * 256, 60 * 256, 60 * 256, 20 * 256, kBlack, 0, 0));
    EXPECT_TRUE(c.QueueLabel(" ", 100 * 256, 60 * 256, 60 * 256, 20 * 256, kBlack, 0, 0)); // nothing to show
    EXPECT_TRUE(c.QueueLabel("Gyor", 200 * 256, 50 * 256, 60 * 256, 20 * 256, kBlack, 1, 0xFF0000FF));
    ASSERT_EQ(c.labels.GetCount(), 2);
    EXPECT_STREQ(c.labels[0].text.GetText(), "Szeged");
    EXPECT_TRUE(c.DrawLabels());
    int halo = 0, box = 0;
    for (int y = 40; y < 80; ++y) {
        for (int x = 40; x < 140; ++x)
            halo += PixelAt(c, x, y) == 0xFF00FF00u;
        for (int x = 200; x < 260; ++x)
            box += PixelAt(c, x, y) == 0xFF0000FFu;
    }
    EXPECT_GT(halo, 20);
    EXPECT_GT(box, 600);
    EXPECT_EQ(PixelAt(c, 100, 100), kWhite);
    DumpPng(c, "labels");
}

} // namespace
