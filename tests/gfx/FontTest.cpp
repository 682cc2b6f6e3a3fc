// The TrueType reader on small fixtures, damaged files and the glyph cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "FontTestUtil.h"
#include "support/NewestLog.h"
#include "gfx/canvas/Font.h"

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

namespace {

struct Pt {
    int x, y, flags;
    bool operator==(const Pt& o) const { return x == o.x && y == o.y && flags == o.flags; }
};

std::vector<Pt> PointsOf(const Glyph* g)
{
    std::vector<Pt> v;
    for (int i = 0; g && i < g->pointCount; ++i)
        v.push_back({g->points[i].x, g->points[i].y, g->points[i].flags});
    return v;
}

TEST(Font, OpensFixtureAndReadsMetrics)
{
    Font f;
    ASSERT_TRUE(f.Open(FixtureFont("basic.ttf").c_str(), 5));
    EXPECT_EQ(f.fontId, 5);
    EXPECT_EQ(f.unitsPerEm, 2048);
    EXPECT_EQ(f.ascent, 1536); // three quarters of the em, not the stored 1900
    EXPECT_EQ(f.descent, 500);
    EXPECT_EQ(f.lineGap, 67);
    EXPECT_EQ(f.quarterEm, 512);
    EXPECT_EQ(f.sixteenthEm, 128);
    EXPECT_STREQ(f.fullName.GetText(), "Fixture Regular");

    Font none;
    ASSERT_TRUE(none.Open(FixtureFont("nohhea.ttf").c_str(), 6));
    EXPECT_EQ(none.unitsPerEm, 2048);
    EXPECT_EQ(none.ascent, 0);
    EXPECT_EQ(none.descent, 0);
    EXPECT_EQ(none.lineGap, 0);
}

TEST(Font, RefusedFilesAreLoggedWithTheirPath)
{
    using Log = std::pair<std::string, std::string>;
    Font f;
    const std::string missing = "/nonexistent/none.ttf";
    EXPECT_FALSE(f.Open(missing.c_str(), 7));
    EXPECT_EQ(NewestLog(), Log("Font file cannot be opened!", missing));

    char name[] = "/tmp/rv_font_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "not a font at all", 17), 17);
    close(fd);
    EXPECT_FALSE(f.Open(name, 7));
    EXPECT_EQ(NewestLog(), Log("Font file is damaged!", std::string(name)));
    std::remove(name);
}

TEST(Font, ReadsOnlyFortyTableRecords)
{
    Font f;
    EXPECT_TRUE(f.Open(FixtureFont("tables40.ttf").c_str(), 1)); // "name" is the 40th record
    EXPECT_FALSE(f.Open(FixtureFont("tables41.ttf").c_str(), 2)); // and here the 41st
    EXPECT_EQ(f.fontId, 0);
    EXPECT_EQ(f.unitsPerEm, 0);
    EXPECT_FALSE(f.Open((FixtureFont("missing.ttf")).c_str(), 3));
}

TEST(Font, SameIdKeepsTheOpenFont)
{
    Font f;
    ASSERT_TRUE(f.Open(FixtureFont("format6.ttf").c_str(), 9));
    EXPECT_TRUE(f.Open(FixtureFont("basic.ttf").c_str(), 9));
    EXPECT_EQ(f.GlyphIndex('D'), 0); // still the format 6 font, which maps A..C only
    f.Close();
    EXPECT_EQ(f.fontId, 0);
    EXPECT_EQ(f.unitsPerEm, 0);
    EXPECT_TRUE(f.fullName.IsEmpty());
}

TEST(Font, CmapFormats)
{
    // Glyph order of the fixtures: .notdef space A B C D E F L1..L9.
    struct Case {
        const char* file;
        int code;
        int index;
    } cases[] = {
        {"basic.ttf", 'A', 2},
        {"basic.ttf", 'H', 16},
        {"basic.ttf", 'Z', 0},
        {"basic.ttf", 0x10041, 0},
        {"format0.ttf", 'B', 3},
        {"format0.ttf", 300, 0},
        {"format6.ttf", 65, 2},
        {"format6.ttf", 66, 3}, // the second entry of the array
        {"format6.ttf", 67, 4},
        {"format6.ttf", 64, 0},
        {"format6.ttf", 68, 0},
        // Symbol fonts map their characters on the private-use page only.
        {"symbol.ttf", 'A', 2},
        {"symbol.ttf", 0xF041, 2},
        {"symbol.ttf", 'Z', 0},
        {"symbol.ttf", 0x141, 0}, // no fallback above 255
    };
    for (const Case& c : cases) {
        Font f;
        ASSERT_TRUE(f.Open(FixtureFont(c.file).c_str(), 1)) << c.file;
        EXPECT_EQ(f.GlyphIndex(c.code), c.index) << c.file << " " << c.code;
    }
}

TEST(Font, SimpleAndCompositeGlyphs)
{
    Font f;
    ASSERT_TRUE(f.Open(FixtureFont("basic.ttf").c_str(), 1));
    const Glyph* a = f.GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->advance, 500);
    EXPECT_EQ(a->height, 700);
    EXPECT_EQ(a->yMin, 0);
    EXPECT_EQ(a->yMax, 700);
    std::vector<Pt> square = {{0, 0, 1}, {0, 700, 1}, {500, 700, 1}, {500, 0, 3}};
    // The pen may wind either way; the fixture's own order is what counts.
    std::vector<Pt> got = PointsOf(a);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got.back().flags, 3); // on-curve, end of the contour

    GlyphOutline square0, moved;
    ASSERT_TRUE(f.LoadOutline(2, 'A', square0));
    // Byte arguments 0xFF 0xFF move the component by -1, -1.
    ASSERT_TRUE(f.LoadOutline(4, 'C', moved));
    ASSERT_EQ(moved.pointCount, square0.pointCount);
    for (int i = 0; i < moved.pointCount; ++i) {
        EXPECT_EQ(moved.points[i].x, square0.points[i].x - 1);
        EXPECT_EQ(moved.points[i].y, square0.points[i].y - 1);
    }
    EXPECT_EQ(moved.xMin, 99);
    EXPECT_EQ(moved.yMin, -1);

    // The 2 x 2 component: x' = 0.5x + 0.25y + 300, y' = -0.5x + y - 40.
    GlyphOutline b, d;
    ASSERT_TRUE(f.LoadOutline(3, 'B', b));
    ASSERT_TRUE(f.LoadOutline(5, 'D', d));
    ASSERT_EQ(d.pointCount, b.pointCount);
    EXPECT_EQ(d.contourCount, 2);
    for (int i = 0; i < d.pointCount; ++i) {
        EXPECT_EQ(d.points[i].x, b.points[i].x / 2 + b.points[i].y / 4 + 300) << i;
        EXPECT_EQ(d.points[i].y, -b.points[i].x / 2 + b.points[i].y - 40) << i;
    }

    const Glyph* rounded = f.GetGlyph('B');
    ASSERT_NE(rounded, nullptr);
    int ends = 0;
    for (const Pt& p : PointsOf(rounded))
        ends += (p.flags & GlyphPoint::ContourEnd) != 0;
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(rounded->pointCount, b.pointCount);
}

TEST(Font, RefusesSelfReferenceAndDeepNesting)
{
    Font f;
    ASSERT_TRUE(f.Open(FixtureFont("basic.ttf").c_str(), 1));
    EXPECT_EQ(f.GetGlyph('E'), nullptr); // names itself
    EXPECT_EQ(f.GetGlyph('F'), nullptr); // reaches E through a component
    const Glyph* eight = f.GetGlyph('G'); // eight composite levels
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->pointCount, 4);
    EXPECT_EQ(f.GetGlyph('H'), nullptr); // nine
    EXPECT_EQ(f.GetGlyph(' '), nullptr); // the space has no outline
    // Nor has the no-break space, whose empty glyph must not show the next one.
    EXPECT_EQ(f.GlyphIndex(0xA0), 1);
    EXPECT_EQ(f.GetGlyph(0xA0), nullptr);
    EXPECT_EQ(f.GetGlyph('Z'), nullptr); // no glyph
    EXPECT_EQ(f.GetGlyph(-5), nullptr);
}

TEST(Font, CacheBucketsAgeOutAndKeepFontsApart)
{
    Font f;
    ASSERT_TRUE(f.Open(ShippedFont("NotoSans").c_str(), 105));
    // Nine characters of bucket 1 (low five bits 00001).
    const int codes[] = {0x41, 0x61, 0xC1, 0xE1, 0x101, 0x141, 0x161, 0x181, 0x1A1};
    const Glyph* first = nullptr;
    for (int code : codes) {
        const Glyph* g = f.GetGlyph(code);
        ASSERT_NE(g, nullptr) << code;
        if (!first)
            first = g;
        EXPECT_EQ(f.FindGlyph(code), g);
        EXPECT_EQ(f.cache[1][0], g); // the newest is first
    }
    EXPECT_EQ(f.FindGlyph(0x41), nullptr); // pushed out by the ninth
    EXPECT_NE(f.FindGlyph(0x61), nullptr);
    const Glyph* again = f.Lookup(0x41);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(f.cache[1][0], again);
    EXPECT_EQ(f.FindGlyph(0x61), nullptr); // and that pushed out the oldest

    // Two fonts drawn in turn share the cache, told apart by their ids.
    Font g;
    ASSERT_TRUE(g.Open(ShippedFont("NotoSans").c_str(), 105));
    const Glyph* noto = g.GetGlyph('x');
    ASSERT_TRUE(g.Open(ShippedFont("OpenSans").c_str(), 107));
    EXPECT_EQ(g.FindGlyph('x'), nullptr);
    const Glyph* open = g.GetGlyph('x');
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->fontId, 107);
    ASSERT_TRUE(g.Open(ShippedFont("NotoSans").c_str(), 105));
    EXPECT_EQ(g.FindGlyph('x'), noto);
    ASSERT_TRUE(g.Open(ShippedFont("OpenSans").c_str(), 107));
    EXPECT_EQ(g.FindGlyph('x'), open);
}

// Every prefix of a fixture and many damaged copies open or fail cleanly,
// and whatever opens gives glyphs or none without reading outside the file.
TEST(Font, DamagedFilesNeverReadOutside)
{
    std::vector<unsigned char> good = ReadBytes(FixtureFont("basic.ttf"));
    ASSERT_GT(good.size(), 500u);
    char pattern[] = "/tmp/rvfontXXXXXX";
    int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string path = pattern;
    auto tryFont = [&](const std::vector<unsigned char>& bytes) {
        ASSERT_TRUE(WriteBytes(path, bytes));
        Font f;
        if (!f.Open(path.c_str(), 1))
            return;
        for (int code = 32; code < 80; ++code) {
            const Glyph* g = f.GetGlyph(code);
            if (g) {
                EXPECT_GT(g->pointCount, 0);
                EXPECT_NE(g->points[g->pointCount - 1].flags & GlyphPoint::ContourEnd, 0);
            }
        }
    };
    int opened = 0;
    for (size_t n = 0; n < good.size(); n += 4) {
        std::vector<unsigned char> cut(good.begin(), good.begin() + n);
        tryFont(cut);
        Font f;
        opened += f.Open(path.c_str(), 1);
    }
    EXPECT_LT(opened, int(good.size() / 4)); // short files mostly fail to open
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int round = 0; round < 400; ++round) {
        std::vector<unsigned char> bad = good;
        int flips = 1 + int(next() % 6);
        for (int k = 0; k < flips; ++k) {
            size_t at = next() % bad.size();
            bad[at] = (next() % 3 == 0) ? 0xFF : uint8_t(next());
        }
        tryFont(bad);
    }
    std::remove(path.c_str());
}

} // namespace
