// Our outlines and cmap lookups against FreeType's unhinted, unscaled
// outlines of the shipped families and DejaVu Sans.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FontTestUtil.h"
#include "foundation/FileOps.h"
#include "gfx/canvas/Font.h"

#if RAVOLIN_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#endif

namespace {

#if RAVOLIN_HAVE_FREETYPE

// Drawing segments in font units, as both sides produce them.
struct Segment {
    char kind; // M, L, Q
    long x[2], y[2];
    bool operator==(const Segment& o) const
    {
        if (kind != o.kind || x[0] != o.x[0] || y[0] != o.y[0])
            return false;
        return kind != 'Q' || (x[1] == o.x[1] && y[1] == o.y[1]);
    }
};

std::string Describe(const std::vector<Segment>& s)
{
    std::string out;
    for (const Segment& g : s) {
        out += g.kind;
        out += " " + std::to_string(g.x[0]) + "," + std::to_string(g.y[0]);
        if (g.kind == 'Q')
            out += " " + std::to_string(g.x[1]) + "," + std::to_string(g.y[1]);
        out += "; ";
    }
    return out;
}

struct OurSink {
    std::vector<Segment>* out;
    int xMin;
    void Map(int x, int y, int& ox, int& oy) const
    {
        ox = x + xMin;
        oy = y;
    }
    void MoveTo(int x, int y) { out->push_back({'M', {x, 0}, {y, 0}}); }
    void LineTo(int x, int y) { out->push_back({'L', {x, 0}, {y, 0}}); }
    void QuadTo(int cx, int cy, int x, int y) { out->push_back({'Q', {x, cx}, {y, cy}}); }
};

int FtMove(const FT_Vector* to, void* user)
{
    static_cast<std::vector<Segment>*>(user)->push_back({'M', {to->x, 0}, {to->y, 0}});
    return 0;
}
int FtLine(const FT_Vector* to, void* user)
{
    static_cast<std::vector<Segment>*>(user)->push_back({'L', {to->x, 0}, {to->y, 0}});
    return 0;
}
int FtConic(const FT_Vector* c, const FT_Vector* to, void* user)
{
    static_cast<std::vector<Segment>*>(user)->push_back({'Q', {to->x, c->x}, {to->y, c->y}});
    return 0;
}
int FtCubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*)
{
    return 1; // TrueType outlines have none
}

class FreeTypeFace {
public:
    explicit FreeTypeFace(const std::string& path)
    {
        if (FT_Init_FreeType(&m_lib) == 0 && FT_New_Face(m_lib, path.c_str(), 0, &m_face) != 0)
            m_face = nullptr;
    }
    ~FreeTypeFace()
    {
        if (m_face)
            FT_Done_Face(m_face);
        if (m_lib)
            FT_Done_FreeType(m_lib);
    }
    FT_Face Face() const { return m_face; }

private:
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
};

class FontReference : public ::testing::TestWithParam<std::string> {};

// Whether a glyph or any of its components, at any depth, is scaled: there
// FreeType rounds the transformed points where we keep the arithmetic
// shift, so those may differ by one unit.
bool HasScaledComponent(FT_Face face, int index, int depth = 0)
{
    if (depth > 8 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0)
        return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE)
        return false;
    std::vector<int> parts;
    for (unsigned i = 0; i < face->glyph->num_subglyphs; ++i) {
        FT_Int part;
        FT_UInt flags;
        FT_Int a1, a2;
        FT_Matrix m;
        if (FT_Get_SubGlyph_Info(face->glyph, i, &part, &flags, &a1, &a2, &m) != 0)
            return false;
        if (flags & (FT_SUBGLYPH_FLAG_SCALE | FT_SUBGLYPH_FLAG_XY_SCALE | FT_SUBGLYPH_FLAG_2X2))
            return true;
        parts.push_back(part);
    }
    for (int part : parts) {
        if (HasScaledComponent(face, part, depth + 1))
            return true;
    }
    return false;
}

TEST_P(FontReference, OutlinesEqualFreeType)
{
    std::string path = GetParam();
    if (FileExists(path.c_str()) != 1)
        GTEST_FAIL() << path << " is missing (see packages.txt)";
    FreeTypeFace ft(path);
    ASSERT_NE(ft.Face(), nullptr);
    FT_Face face = ft.Face();
    Font font;
    ASSERT_TRUE(font.Open(path.c_str(), 1));
    ASSERT_EQ(font.numGlyphs, face->num_glyphs);
    EXPECT_EQ(font.unitsPerEm, face->units_per_EM);

    FT_Outline_Funcs funcs = {FtMove, FtLine, FtConic, FtCubic, 0, 0};
    int compared = 0, scaled = 0, failures = 0;
    for (int index = 1; index < font.numGlyphs && failures < 5; ++index) {
        int tolerance = HasScaledComponent(face, index) ? 1 : 0;
        scaled += tolerance;
        ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << index;
        const FT_Outline& o = face->glyph->outline;
        GlyphOutline ours;
        bool loaded = font.LoadOutline(index, 0, ours);
        if (o.n_points == 0) {
            EXPECT_FALSE(loaded) << "glyph " << index;
            continue;
        }
        ASSERT_TRUE(loaded) << "glyph " << index;
        ++compared;
        // FreeType moves the outline to the left side bearing of the
        // metrics; the drawing places glyphs by their left edge, so x is
        // compared from each side's own left edge.
        FT_BBox box;
        FT_Outline_Get_CBox(&o, &box);
        bool same = ours.pointCount == o.n_points && ours.contourCount == o.n_contours
            && std::abs(ours.yMin - box.yMin) <= tolerance && std::abs(ours.yMax - box.yMax) <= tolerance
            && std::abs((ours.xMax - ours.xMin) - (box.xMax - box.xMin)) <= 2 * tolerance;
        int bad = -1;
        for (int i = 0; same && i < o.n_points; ++i) {
            same = std::abs((ours.points[i].x - ours.xMin) - (o.points[i].x - box.xMin)) <= 2 * tolerance
                && std::abs(ours.points[i].y - o.points[i].y) <= tolerance
                && (ours.points[i].flags & 1) == (o.tags[i] & 1);
            if (!same)
                bad = i;
        }
        for (int i = 0; same && i < o.n_contours; ++i)
            same = ours.contourEnds[i] == o.contours[i];
        if (!same) {
            ++failures;
            ADD_FAILURE() << path << " glyph " << index << ": ours " << ours.pointCount << " points, FreeType "
                          << o.n_points << (bad >= 0 ? ", first difference at point " + std::to_string(bad) : "");
            continue;
        }

        // The drawing segments of the same points agree with FreeType's.
        GlyphOutline reference;
        reference.contourCount = o.n_contours;
        reference.pointCount = o.n_points;
        for (int i = 0; i < o.n_contours; ++i)
            reference.contourEnds.Add(o.contours[i]);
        for (int i = 0; i < o.n_points; ++i) {
            int16_t x = int16_t(o.points[i].x), y = int16_t(o.points[i].y);
            reference.points.Add(GlyphPoint{int16_t(o.tags[i] & 1), x, y});
            reference.Widen(x, y);
        }
        std::vector<Segment> theirs, mine;
        ASSERT_EQ(FT_Outline_Decompose(const_cast<FT_Outline*>(&o), &funcs, &theirs), 0);
        Glyph* g = Font::MakeGlyph(reference, 1, 0);
        ASSERT_NE(g, nullptr);
        OurSink sink{&mine, reference.xMin};
        DecomposeGlyph(*g, sink);
        delete g;
        if (mine != theirs) {
            ++failures;
            ADD_FAILURE() << path << " glyph " << index << "\n ours " << Describe(mine) << "\n  ref "
                          << Describe(theirs);
        }
    }
    EXPECT_GT(compared, 200);
    RecordProperty("scaled", scaled);
}

TEST_P(FontReference, CmapAgreesBelow65536)
{
    std::string path = GetParam();
    if (FileExists(path.c_str()) != 1)
        GTEST_FAIL() << path << " is missing (see packages.txt)";
    FreeTypeFace ft(path);
    ASSERT_NE(ft.Face(), nullptr);
    FT_Face face = ft.Face();
    FT_CharMap unicode = nullptr;
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->platform_id == 3 && face->charmaps[i]->encoding_id == 1)
            unicode = face->charmaps[i];
    }
    ASSERT_NE(unicode, nullptr);
    ASSERT_EQ(FT_Set_Charmap(face, unicode), 0);
    Font font;
    ASSERT_TRUE(font.Open(path.c_str(), 1));
    int mismatches = 0, mapped = 0;
    for (int code = 0; code < 65536 && mismatches < 5; ++code) {
        FT_UInt want = FT_Get_Char_Index(face, code);
        // Codes below 256 without a glyph fall back to the private-use page.
        if (want == 0 && code < 256)
            want = FT_Get_Char_Index(face, code + 0xF000);
        mapped += want != 0;
        if (font.GlyphIndex(code) != want) {
            ++mismatches;
            ADD_FAILURE() << path << " code " << code << ": ours " << font.GlyphIndex(code) << ", FreeType "
                          << want;
        }
    }
    EXPECT_GT(mapped, 200);
}

std::string FamilyName(const ::testing::TestParamInfo<std::string>& info)
{
    static const char* const names[] = {"NotoSans", "OpenSans", "Roboto", "DejaVuSans"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Families, FontReference,
    ::testing::Values(ShippedFont("NotoSans"), ShippedFont("OpenSans"), ShippedFont("Roboto"),
        std::string("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")),
    FamilyName);

#endif

} // namespace
