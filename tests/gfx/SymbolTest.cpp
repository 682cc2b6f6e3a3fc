#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CanvasTestUtil.h"
#include "FontTestUtil.h"
#include "foundation/String.h"
#include "gfx/symbols/SymbolLibrary.h"

namespace {

// Bounding box of the pixels that differ from the background.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

Ink FindInk(const Canvas& c, uint32_t background)
{
    Ink ink;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (PixelAt(c, x, y) != background) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ++ink.count;
            }
    return ink;
}

// The text in a heap block of exactly its size, so that reading past its
// end is caught.
std::unique_ptr<char[]> Exact(const char* text)
{
    size_t n = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[n]);
    std::memcpy(copy.get(), text, n);
    return copy;
}

// Draws text into the whole 64 x 64 canvas.
void DrawText64(Canvas& c, const char* text, uint32_t main, uint32_t second, uint32_t background = kBlack)
{
    FillAll(c, background);
    auto copy = Exact(text);
    EXPECT_TRUE(c.DrawIconPath(0, 0, 64 * 256, main, copy.get(), second)) << text;
}

} // namespace

TEST(IconPath, CoordinatesAreAUnitSquareWithYUp)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    // The lower-left quarter of the box.
    DrawText64(c, "R0 0 128 128 F", 0xFFFFFFFF, 0);
    Ink ink = FindInk(c, kBlack);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, 31);
    EXPECT_EQ(ink.top, 32);
    EXPECT_EQ(ink.bottom, 63);
    EXPECT_EQ(ink.count, 32 * 32);
}

TEST(IconPath, FillAndStrokeColours)
{
    struct Case {
        const char* text;
        uint32_t main, second, background, expected;
    } cases[] = {
        {"R0 0 256 256 F25", 0xFFFF0000, 0, kBlack, 0xFF008080},
        // Larger numbers are 0xAABBGGRR: 255 is a fully transparent red.
        {"R0 0 256 256 F255", 0xFFFF0000, 0, kBlack, kBlack},
        {"R0 0 256 256 F4278190335", 0, 0, kBlack, 0xFFFF0000},
        {"R0 0 256 256 F8", 0xFF00FF00, 0xFF0000FF, kBlack, 0xFF00FF00},
        {"R0 0 256 256 F0", 0xFF00FF00, 0xFF0000FF, kBlack, 0xFF00FF00},
        {"R0 0 256 256 F", 0xFF00FF00, 0xFF0000FF, kBlack, 0xFF00FF00},
        {"R0 0 256 256 F9", 0xFF00FF00, 0xFF0000FF, kBlack, 0xFF0000FF},
        {"R0 0 256 256 F9", 0xFF00FF00, 0, 0xFFFFFFFF, kBlack},
        // Strokes: 0 and 9 the second colour or the main one, 8 the main
        // colour or white.
        {"M0 128 L256 128 S40 0", 0xFF00FF00, 0xFF0000FF, kBlack, 0xFF0000FF},
        {"M0 128 L256 128 S40 9", 0xFF00FF00, 0, kBlack, 0xFF00FF00},
        {"M0 128 L256 128 S40 8", 0, 0xFF0000FF, kBlack, 0xFFFFFFFF},
        {"M0 128 L256 128 S40 8", 0xFF00FF00, 0xFF0000FF, kBlack, 0xFF00FF00},
        {"M0 128 L256 128 S40 3", 0, 0, kBlack, 0xFFFFFF00},
        {"M0 128 L256 128 S40 65280", 0xFFFFFFFF, 0, kBlack, kBlack},
    };
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    for (const Case& k : cases) {
        DrawText64(c, k.text, k.main, k.second, k.background);
        EXPECT_EQ(PixelAt(c, 32, 32), k.expected)
            << k.text << " main " << std::hex << k.main << " second " << k.second;
    }
}

TEST(IconPath, SquareFilledAndStrokedInTheMainColour)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    DrawText64(c, "R48 48 208 208 F8 S4", 0xFFFF0000, 0);
    EXPECT_EQ(PixelAt(c, 32, 32), 0xFFFF0000u); // inside
    EXPECT_EQ(PixelAt(c, 12, 32), 0xFFFF0000u); // on the frame at x = 12
    EXPECT_EQ(PixelAt(c, 8, 32), kBlack);       // beyond the half-width
    // The stroke's half-width is (4 + 1) / 256 of the box: 1.25 pixels.
    Ink ink = FindInk(c, kBlack);
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 53);
}

TEST(IconPath, OperandsRepeatTheCommand)
{
    struct Case {
        const char* text;
        int points;
    } cases[] = {
        {"M16 16 L128 128 240 16", 3},
        {"M16 16 L 128 128   240 16 M0 0", 4},
        {"M16 16L128 128L240 16Z M0 0", 5},
        // A missing operand reads as 0.
        {"M16 L5", 2},
        // A command at the very end does nothing.
        {"M16 16 L", 1},
        {"M16 16L128 128L240 16Z", 3},
        {"R0 0 10 10", 5},
        // Z needs a path.
        {"Z M1 1 Z Z", 2},
        // Digits outside a command and unknown letters are skipped.
        {"12 Q M1 1 W L2 2", 2},
    };
    for (const Case& k : cases) {
        Canvas c;
        ASSERT_TRUE(c.SetSize(32, 32));
        auto copy = Exact(k.text);
        EXPECT_TRUE(c.DrawIconPath(0, 0, 32 * 256, 0xFFFFFFFF, copy.get(), 0));
        EXPECT_EQ(c.path.GetCount(), k.points) << k.text;
    }
}

TEST(IconPath, PointsMapIntoTheBox)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(100, 100));
    auto text = Exact("M0 0 L256 256 L64 192");
    ASSERT_TRUE(c.DrawIconPath(10 * 256, 20 * 256, 64 * 256, 0xFFFFFFFF, text.get(), 0));
    ASSERT_EQ(c.path.GetCount(), 3);
    EXPECT_EQ(c.path[0].x, 10 * 256);
    EXPECT_EQ(c.path[0].y, 84 * 256);
    EXPECT_EQ(c.path[0].kind, PathMove);
    EXPECT_EQ(c.path[1].x, 74 * 256);
    EXPECT_EQ(c.path[1].y, 20 * 256);
    EXPECT_EQ(c.path[2].x, 26 * 256);
    EXPECT_EQ(c.path[2].y, 36 * 256);
    // A move sets the start that Z returns to.
    EXPECT_EQ(c.subpathX, 10 * 256);
    EXPECT_EQ(c.subpathY, 84 * 256);
}

TEST(IconPath, MalformedTextsDrawWhatIsValidAndStop)
{
    const char* texts[] = {
        "", "M", "F9", "S", "X", "X 1 2", "C1 2 3", "O1 2 3 4", "E 10 10 20",
        "M10 10 L20,20 L30 30 S4", "M10 -5 L20 20 S4", "M10 10 L20 20 -5 5 L30 30",
        "M99999999999999999999999 5 L4294967295 4294967295 S4294967295 4294967295",
        "R0 0 99999999 99999999 F S999999999", "O0 0 256 256 4294967295 F",
        "abc M1 1 L2 2 [] S1 ?", "M1 1 L2 2 S1 1 1 1 1 1 1", "F F F S S S Z Z",
        "M1 1 L\xC3\xA9 5 S1 \xFF", "X 10 10 100 \x01\x02", "\t\nM1 1\r", "L1", "S 1 F 2 O",
    };
    Canvas c;
    ASSERT_TRUE(c.SetSize(32, 32));
    for (const char* t : texts) {
        auto copy = Exact(t);
        EXPECT_TRUE(c.DrawIconPath(0, 0, 32 * 256, 0xFFFFFFFF, copy.get(), 0)) << t;
    }
    EXPECT_FALSE(c.DrawIconPath(0, 0, 32 * 256, 0xFFFFFFFF, nullptr, 0));

    // A stray character ends its command; what follows still draws.
    Canvas d;
    ASSERT_TRUE(d.SetSize(64, 64));
    auto broken = Exact("M10 10 L20 20 -5 5 L30 30");
    d.DrawIconPath(0, 0, 64 * 256, 0xFFFFFFFF, broken.get(), 0);
    EXPECT_EQ(d.path.GetCount(), 3);
    DrawText64(d, "R0 0 256 256 F3 M10 - L20 S4", 0xFFFFFFFF, 0);
    EXPECT_EQ(PixelAt(d, 32, 32), 0xFFFFFF00u);
}

TEST(IconPath, AnOutlineLeftOpenStaysWithItsIcon)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    // Drawn again and again, an open outline does not pile up.
    auto open = Exact("M0 0 L256 0 L256 256");
    for (int i = 0; i < 1000; ++i)
        c.DrawIconPath(0, 0, 64 * 256, 0xFFFFFFFF, open.get(), 0);
    EXPECT_EQ(c.path.GetCount(), 3);
    // The caller's next path does not take it up: only the small square fills.
    FillAll(c, kBlack);
    c.PathRect(8 * 256, 8 * 256, 16 * 256, 16 * 256, 0);
    c.FillPath(0xFFFF0000, 1, 0);
    Ink ink = FindInk(c, kBlack);
    EXPECT_GE(ink.left, 7);
    EXPECT_LE(ink.right, 16);
    EXPECT_LE(ink.bottom, 16);
    // Nor does an icon take up a path the caller left open.
    FillAll(c, kBlack);
    c.AddPathPoint(0, 0, PathMove);
    c.AddPathPoint(64 * 256, 0, PathLine);
    c.AddPathPoint(64 * 256, 64 * 256, PathLine);
    auto square = Exact("R192 192 256 256 F8");
    c.DrawIconPath(0, 0, 64 * 256, 0xFFFFFFFF, square.get(), 0);
    ink = FindInk(c, kBlack);
    EXPECT_GE(ink.left, 47);
    EXPECT_LE(ink.bottom, 16);
}

TEST(IconPath, TextOutlinesSitOnTheirEmBox)
{
    UseShippedFonts();
    Canvas c;
    ASSERT_TRUE(c.SetSize(128, 128));
    ASSERT_TRUE(c.SetFont(5));
    // The em box of "H" spans 64..192 across and 32..160 upwards.
    FillAll(c, kBlack);
    auto one = Exact("X64 32 128 H F");
    ASSERT_TRUE(c.DrawIconPath(0, 0, 128 * 256, 0xFFFFFFFF, one.get(), 0));
    Ink h = FindInk(c, kBlack);
    ASSERT_GT(h.count, 0);
    EXPECT_GE(h.left, 32);
    EXPECT_LT(h.right, 96);
    EXPECT_GE(h.top, 48); // below the em top at row 48
    EXPECT_LE(h.bottom, 112); // the baseline lies above the em bottom at row 112

    // The word ends at a space: "H H" is one letter and a skipped one.
    FillAll(c, kBlack);
    auto two = Exact("X64 32 128 HH F");
    c.DrawIconPath(0, 0, 128 * 256, 0xFFFFFFFF, two.get(), 0);
    Ink hh = FindInk(c, kBlack);
    FillAll(c, kBlack);
    auto spaced = Exact("X64 32 128 H H F");
    c.DrawIconPath(0, 0, 128 * 256, 0xFFFFFFFF, spaced.get(), 0);
    Ink hSpaced = FindInk(c, kBlack);
    EXPECT_GT(hh.right, h.right + 10);
    EXPECT_EQ(hSpaced.right, h.right);
    EXPECT_EQ(hSpaced.count, h.count);
}

TEST(DrawIcon, FitsTheLargestCentredSquareInsideTheSpacing)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(120, 80));
    c.spacing = 5;
    FillAll(c, kBlack);
    ASSERT_TRUE(c.DrawIcon(10, 10, 100, 60, 3, SlotBackground, 0xFFFFFFFF));
    // Square of side 50 at (35, 15); the circle spans 16..240 of 256.
    Ink ink = FindInk(c, kBlack);
    EXPECT_NEAR(ink.left, 35 + 3, 1);
    EXPECT_NEAR(ink.right, 35 + 47, 1);
    EXPECT_NEAR(ink.top, 15 + 3, 1);
    EXPECT_NEAR(ink.bottom, 15 + 47, 1);
    EXPECT_NEAR(ink.right - ink.left + 1, 44, 2);
}

TEST(DrawIcon, IdsColoursAndEmptyBoxes)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    for (int id : {0, 180, 999, 1000, 1192, 2000, 2030, 3000, 3063, 3064, -1})
        EXPECT_FALSE(c.DrawIcon(0, 0, 64, 64, id, SlotBackground, 0xFFFFFFFF)) << id;
    EXPECT_FALSE(c.DrawIcon(0, 0, 0, 64, 3, SlotBackground, 0xFFFFFFFF));

    // Point symbols are white with a grey second colour whatever is asked.
    FillAll(c, kBlack);
    ASSERT_TRUE(c.DrawIcon(0, 0, 64, 64, 1003, SlotBackground, 0xFFFF0000));
    EXPECT_EQ(PixelAt(c, 32, 32), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(c, 12, 32), 0xFF808080u);

    // Other tables take the colour, or the theme colour of the slot.
    c.colorSlots[4] = 0xFF0000FF;
    FillAll(c, kBlack);
    ASSERT_TRUE(c.DrawIcon(0, 0, 64, 64, 2020, SlotAlert, 0));
    EXPECT_EQ(PixelAt(c, 32, 32), 0xFF808080u); // the band in colour 10
    EXPECT_EQ(PixelAt(c, 32, 35), 0xFF0000FFu); // its lower edge
    FillAll(c, kBlack);
    ASSERT_TRUE(c.DrawIcon(0, 0, 64, 64, 3040, SlotAlert, 0xFF00FF00));
    EXPECT_EQ(PixelAt(c, 18, 18), 0xFF00FF00u); // a dot
}

TEST(DrawIcon, MenuIconEndingInFillDrawsThreeBars)
{
    Canvas c;
    ASSERT_TRUE(c.SetSize(64, 64));
    FillAll(c, kBlack);
    ASSERT_TRUE(c.DrawIcon(0, 0, 64, 64, 14, SlotBackground, 0xFFFFFFFF));
    int bars = 0;
    bool inBar = false;
    for (int y = 0; y < 64; ++y) {
        bool lit = PixelAt(c, 32, y) == 0xFFFFFFFF;
        bars += lit && !inBar;
        inBar = lit;
    }
    EXPECT_EQ(bars, 3);
}

TEST(SymbolNames, RangesAndEndRows)
{
    struct Case {
        bool (*lookup)(int, String&);
        int id;
        const char* name; // null: not found
    } cases[] = {
        {SymbolLibrary::PointSymbolName, 999, nullptr},
        {SymbolLibrary::PointSymbolName, 1000, "None"},
        {SymbolLibrary::PointSymbolName, 1032, "Hospital"},
        {SymbolLibrary::PointSymbolName, 1123, "Height point"},
        {SymbolLibrary::PointSymbolName, 1192, "End"},
        {SymbolLibrary::PointSymbolName, 1193, nullptr},
        {SymbolLibrary::LineTypeName, 2020, "Contour"},
        {SymbolLibrary::LineTypeName, 2030, "End"},
        {SymbolLibrary::LineTypeName, 2031, nullptr},
        {SymbolLibrary::LineTypeName, 1999, nullptr},
        {SymbolLibrary::FillPatternName, 3000, "None"},
        {SymbolLibrary::FillPatternName, 3063, "Stone"},
        {SymbolLibrary::FillPatternName, 3064, nullptr},
    };
    for (const Case& k : cases) {
        String out("untouched");
        out.SetCursor(3);
        bool found = k.lookup(k.id, out);
        EXPECT_EQ(found, k.name != nullptr) << k.id;
        EXPECT_STREQ(out.GetText(), k.name ? k.name : "untouched") << k.id;
        EXPECT_EQ(out.GetCursor(), k.name ? 0 : 3) << k.id;
    }
}

TEST(SymbolTables, RowsAndSharedFramePaths)
{
    struct Table {
        const SymbolEntry* rows;
        int count;
    } tables[] = {
        {IconTable, kIconRows}, {PointSymbolTable, kPointSymbolRows},
        {LineSymbolTable, kLineSymbolRows}, {FillSymbolTable, kFillSymbolRows},
    };
    for (const Table& t : tables) {
        EXPECT_STREQ(t.rows[0].name, "None");
        EXPECT_EQ(t.rows[0].path, nullptr);
        EXPECT_STREQ(t.rows[t.count - 1].name, "End");
        EXPECT_EQ(t.rows[t.count - 1].path, nullptr);
        for (int i = 1; i < t.count - 1; ++i) {
            ASSERT_NE(t.rows[i].path, nullptr) << t.rows[i].name;
            // Only capital letters, digits and spaces.
            for (const char* p = t.rows[i].path; *p; ++p)
                EXPECT_TRUE((*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == ' ')
                    << t.rows[i].name << ": " << t.rows[i].path;
        }
    }
    // Pattern fills show a framed square; the pattern itself comes from the
    // fill type.
    auto patterned = [](int id) {
        return id == 3001 || (id >= 3016 && id <= 3039) || (id >= 3043 && id <= 3046) || id >= 3048;
    };
    for (int id = 3001; id <= 3063; ++id)
        EXPECT_EQ(std::string(FillSymbolTable[id - 3000].path) == "R16 16 240 240 S2", patterned(id)) << id;
}
