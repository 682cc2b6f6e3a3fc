// Text fills drawn from the glyph coverage cache against the same paths
// swept by the rasteriser.
#include <gtest/gtest.h>

#include <string>

#include "CanvasTestUtil.h"
#include "FontTestUtil.h"

namespace {

constexpr uint32_t kPaper = 0xFFF0E8D0;

// Where and how one text is drawn: 24.8 positions and size, colour, and
// the fill rule left by the canvas's last stroke.
struct Draw {
    int x, y, size;
    const char* text;
    uint32_t colour;
    bool nonZero;
};

class TextCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseShippedFonts();
        for (Canvas* canvas : {&cached, &swept}) {
            ASSERT_TRUE(canvas->SetSize(320, 160));
            FillAll(*canvas, kPaper);
            ASSERT_TRUE(canvas->SetFont(5));
        }
    }

    // The cached canvas fills its text as the program does, through
    // FillText or through the path; the other gets one more move, onto the
    // point where the fill closes the path anyway: it adds no edge, but the
    // path is no longer text alone, so the rasteriser sweeps it.
    void DrawBoth(const Draw& d)
    {
        for (Canvas* canvas : {&cached, &swept}) {
            canvas->strokeRule = d.nonZero;
            if (canvas == &cached && fillText) {
                canvas->FillText(d.x, d.y, d.size, d.text, 0, d.colour);
                continue;
            }
            canvas->AddTextPath(d.x, d.y, d.size, d.text, 0);
            if (canvas == &swept)
                canvas->AddPathPoint(canvas->subpathX, canvas->subpathY, PathMove);
            canvas->FillPath(d.colour, 1, 0);
        }
    }

    bool fillText = false;

    int Differing() const
    {
        int n = 0;
        for (int y = 0; y < cached.height; ++y) {
            for (int x = 0; x < cached.width; ++x)
                n += PixelAt(cached, x, y) != PixelAt(swept, x, y);
        }
        return n;
    }

    Canvas cached;
    Canvas swept;
};

TEST_F(TextCache, CachedGlyphsGiveTheRasterisersPixels)
{
    // Sub-pixel pens both ways, glyphs that share pixels ("ff", "AV", text
    // drawn over itself by a half pixel), several lines, translucent
    // colours and both fill rules.
    const Draw draws[] = {
        {4 * 256, 2 * 256, 14 * 256, "Árvíztűrő tükörfúrógép", 0xFF000000, true},
        {5 * 256 + 77, 20 * 256 + 131, 14 * 256, "Árvíztűrő tükörfúrógép", 0xFF000000, true},
        {3 * 256 + 200, 40 * 256 + 17, 11 * 256 + 40, "office AVATAR fj Wa", 0x80103070, true},
        {3 * 256 + 328, 40 * 256 + 17, 11 * 256 + 40, "office AVATAR fj Wa", 0x80103070, true},
        {7 * 256 + 5, 60 * 256 + 250, 9 * 256, "Zażółć gęślą jaźń\nPříliš žluťoučký kůň", 0xFF2040A0, false},
        {150 * 256 + 99, 100 * 256 + 1, 30 * 256, "Łódź ĳ ﬁ", 0xC0000000, false},
        // Small text, where neighbours share the pixel between them.
        {200 * 256 + 40, 2 * 256 + 100, 7 * 256 + 13, "illlllli nnnnn WWW", 0xFF000000, true},
        // A second line under a long first one: glyphs of both lines meet.
        {2 * 256 + 160, 118 * 256 + 100, 12 * 256, "Příliš žluťoučký kůň úpěl ďábelské ódy\nfjgyq ÁÉŐŰ", 0xFF000000, true},
    };
    // Through the path, then through FillText: the second round of each
    // draws every glyph from the cache.
    for (int round = 0; round < 4; ++round) {
        fillText = round >= 2;
        const int64_t hitsBefore = cached.glyphCoverage.hits;
        const int64_t madeBefore = cached.glyphCoverage.misses;
        for (const Draw& d : draws)
            DrawBoth(d);
        ASSERT_EQ(Differing(), 0) << "round " << round;
        if (round % 2 == 1) {
            EXPECT_EQ(cached.glyphCoverage.misses, madeBefore);
            EXPECT_GE(cached.glyphCoverage.hits - hitsBefore, 90);
        }
        if (round == 1) {
            cached.glyphCoverage.Clear();
        }
    }
    EXPECT_GT(CountNot(cached, kPaper), 2000);
    EXPECT_EQ(swept.glyphCoverage.misses + swept.glyphCoverage.hits, 0);
    // Under a clip and a moved origin the pixels still agree, and a text cut
    // by the clip is swept as before.
    ASSERT_TRUE(cached.PushClip(20, 30, 200, 100));
    ASSERT_TRUE(swept.PushClip(20, 30, 200, 100));
    for (bool direct : {false, true}) {
        fillText = direct;
        DrawBoth({10 * 256 + 33, 10 * 256 + 190, 14 * 256, "Kraków Győr", 0xFF800000, true});
        DrawBoth({150 * 256 + 33, 90 * 256 + 190, 20 * 256, "cut by the clip", 0xFF008000, true});
        // Reaching left of the origin and of the clip.
        DrawBoth({-3 * 256, 40 * 256, 14 * 256, "jó", 0xFF000000, true});
    }
    EXPECT_EQ(Differing(), 0);
}

TEST_F(TextCache, TextCutByTheClipOrLeftOfTheOriginIsDrawnFromTheCache)
{
    // An edit line scrolled sideways: glyphs cut by either side of the clip,
    // lying wholly beyond it, cut at its top and bottom, and pens left of
    // the origin, where the path holds outlines flattened at the pen itself.
    ASSERT_TRUE(cached.PushClip(40, 20, 200, 100));
    ASSERT_TRUE(swept.PushClip(40, 20, 200, 100));
    const Draw draws[] = {
        {-9 * 256 + 77, 10 * 256 + 40, 14 * 256, "Wood for the fjords", 0xFF000000, true},
        {-40 * 256 - 130, 30 * 256, 14 * 256, "Szeged Győr Kőszeg gép", 0xFF103070, true},
        {150 * 256 + 33, 50 * 256 + 190, 20 * 256, "cut by the clip", 0x80008000, false},
        {60 * 256 + 5, -9 * 256 + 100, 16 * 256, "above gjq", 0xFF000000, true},
        {20 * 256 + 9, 90 * 256 + 3, 16 * 256, "below ÁÉŐ", 0xFF000000, true},
        {-300 * 256, 60 * 256, 14 * 256, "far left and then in view", 0xFF800000, true},
    };
    fillText = true;
    int64_t made = 0;
    for (int round = 0; round < 2; ++round) {
        const int64_t madeBefore = cached.glyphCoverage.misses;
        const int64_t hitsBefore = cached.glyphCoverage.hits;
        for (const Draw& d : draws) {
            DrawBoth(d);
            // A text the cache draws leaves no path behind for the sweep.
            EXPECT_EQ(cached.path.GetCount(), 0) << d.text;
        }
        ASSERT_EQ(Differing(), 0) << "round " << round;
        if (round == 0) {
            made = cached.glyphCoverage.misses - madeBefore;
        } else {
            EXPECT_EQ(cached.glyphCoverage.misses, madeBefore);
            EXPECT_GE(cached.glyphCoverage.hits - hitsBefore, made);
        }
    }
    EXPECT_GT(made, 60);
    EXPECT_GT(CountNot(cached, kPaper), 1000);
}

TEST_F(TextCache, TranslucentPicturesKeepTheirAlphaUnderCachedText)
{
    // Overlays and icons draw text into pictures that are not opaque: a
    // pixel the glyph covers wholly becomes the opaque colour, any other
    // keeps the picture's alpha, as the sweep leaves it. Glyph rows of one
    // to more than eight pixels, narrow and wide letters, both fill rules.
    const uint32_t papers[] = {0x00000000, 0x80F0E8D0, 0xFE102030};
    const Draw draws[] = {
        {4 * 256 + 31, 4 * 256 + 77, 14 * 256, "il1 .,:; Árvíztűrő WMW mm", 0xFF000000, true},
        {6 * 256 + 140, 30 * 256 + 5, 22 * 256, "ŁWmw fj gęślą", 0xFF2040A0, false},
        {3 * 256 + 200, 70 * 256 + 17, 11 * 256 + 40, "office AVATAR fj Wa", 0x80103070, true},
        {9 * 256 + 3, 100 * 256 + 99, 40 * 256, "Wł", 0xC0F08010, false},
    };
    fillText = true;
    for (const uint32_t paper : papers) {
        for (Canvas* canvas : {&cached, &swept})
            FillAll(*canvas, paper);
        for (int round = 0; round < 2; ++round) {
            for (const Draw& d : draws)
                DrawBoth(d);
        }
        ASSERT_EQ(Differing(), 0) << std::hex << paper;
        int opaque = 0, kept = 0, other = 0;
        for (int y = 0; y < cached.height; ++y) {
            for (int x = 0; x < cached.width; ++x) {
                const uint32_t px = PixelAt(cached, x, y);
                if (px == paper)
                    continue;
                const uint32_t alpha = px >> 24;
                opaque += alpha == 0xFF;
                kept += alpha == (paper >> 24);
                other += alpha != 0xFF && alpha != (paper >> 24);
            }
        }
        EXPECT_GT(opaque, 100) << std::hex << paper;
        EXPECT_GT(kept, 500) << std::hex << paper;
        EXPECT_EQ(other, 0) << std::hex << paper;
    }
}

TEST_F(TextCache, SmallBudgetEvictsAndStillDrawsRight)
{
    cached.glyphCoverage.budget = 6000;
    const char* text = "Ľúbostné ťahy 0123 45.67 fűzfa erdő";
    fillText = true;
    for (int step = 0; step < 12; ++step)
        DrawBoth({2 * 256 + step * 37, (2 + step * 13) * 256 + step * 19, (9 + step % 4) * 256, text, 0xFF000000, true});
    EXPECT_EQ(Differing(), 0);
    EXPECT_GT(cached.glyphCoverage.evictions, 0);
    EXPECT_LE(cached.glyphCoverage.Bytes(), cached.glyphCoverage.budget);
    // Evicted glyphs are made again.
    for (int step = 0; step < 12; ++step)
        DrawBoth({2 * 256 + step * 37, (2 + step * 13) * 256 + step * 19, (9 + step % 4) * 256, text, 0xFF000000, true});
    EXPECT_EQ(Differing(), 0);
    EXPECT_LE(cached.glyphCoverage.Bytes(), cached.glyphCoverage.budget);
}

TEST_F(TextCache, SizesAndFontsAtOnePhaseKeepTheirOwnGlyphs)
{
    // The same letters at the same pen phase: each size and family must get
    // its own entry, never another's.
    struct Case {
        int family, size;
    } cases[] = {{5, 12 * 256}, {5, 13 * 256}, {8, 12 * 256}, {6, 12 * 256}, {5, 12 * 256}};
    int y = 2;
    for (const Case& k : cases) {
        for (Canvas* canvas : {&cached, &swept})
            ASSERT_TRUE(canvas->SetFont(k.family));
        DrawBoth({10 * 256 + 64, y * 256 + 64, k.size, "agWx", 0xFF000000, true});
        y += 20;
    }
    EXPECT_EQ(Differing(), 0);
    // Four different kinds of "agWx", each four glyphs; the last repeats the first.
    EXPECT_EQ(cached.glyphCoverage.Count(), 16);
    EXPECT_EQ(cached.glyphCoverage.hits, 4);
}

TEST_F(TextCache, PathChangedAfterTheTextIsFilledAsItStands)
{
    // Callers may edit the path: a moved point must be drawn where it is.
    for (int round = 0; round < 2; ++round) {
        for (Canvas* canvas : {&cached, &swept}) {
            canvas->AddTextPath(10 * 256, 10 * 256 + 30 * round, 20 * 256, "Brno", 0);
            canvas->path[5].x += 700;
            if (canvas == &swept)
                canvas->AddPathPoint(canvas->subpathX, canvas->subpathY, PathMove);
            canvas->FillPath(0xFF000000, 1, 0);
        }
    }
    EXPECT_EQ(Differing(), 0);
}

} // namespace
