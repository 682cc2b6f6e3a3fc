// Every icon, symbol, line type, fill and palette on one sheet: each must
// draw inside its box, and the sheets are written as PNGs for looking at
// when RAVOLIN_DUMP_PNG names a folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CanvasTestUtil.h"
#include "FontTestUtil.h"
#include "gfx/symbols/Palette.h"
#include "gfx/symbols/SymbolLibrary.h"

namespace {

struct Range {
    int first, last;
    uint32_t background, colour;
};

// Icons in dark grey on the light interface; point symbols (always white
// and grey) on a map-like green; lines and fills in blue on white.
const Range kRanges[] = {
    {1, 179, 0xFFE8E8E8, 0xFF303030},
    {1001, 1191, 0xFFA8BCA0, 0},
    {2001, 2029, 0xFFFFFFFF, 0xFF2050A0},
    {3001, 3062, 0xFFFFFFFF, 0xFF2050A0},
};

constexpr int kColumns = 20;

// Draws the whole set with cells of the given side and a gap around each;
// answers the sheet.
void DrawSheet(Canvas& c, int cell, int gap)
{
    int pitch = cell + gap;
    int rows = 0;
    for (const Range& r : kRanges)
        rows += (r.last - r.first) / kColumns + 1;
    int paletteRows = kPaletteCount;
    int width = kColumns * pitch + gap;
    int height = rows * pitch + gap + paletteRows * 10 + gap;
    ASSERT_TRUE(c.SetSize(width, height));
    FillAll(c, 0xFF606060);
    UseShippedFonts();
    c.SetFont(5);
    int row = 0;
    for (const Range& r : kRanges) {
        for (int id = r.first; id <= r.last; ++id) {
            int k = id - r.first;
            int x = gap + (k % kColumns) * pitch;
            int y = gap + (row + k / kColumns) * pitch;
            c.FillRect(x, y, cell, cell, r.background);
            EXPECT_TRUE(c.DrawIcon(x, y, cell, cell, id, SlotBackground, r.colour)) << id;
        }
        row += (r.last - r.first) / kColumns + 1;
    }
    int y = gap + row * pitch;
    for (int i = 0; i < kPaletteCount; ++i, y += 10) {
        std::vector<uint32_t> colours(width - 2 * gap);
        ASSERT_TRUE(Palette::GetColors(PaletteTable[i].id, int(colours.size()), colours.data(), false));
        for (size_t k = 0; k < colours.size(); ++k)
            c.FillRect(gap + int(k), y, 1, 8, colours[k]);
    }
}

} // namespace

TEST(SymbolSheet, EveryEntryDrawsInsideItsBox)
{
    for (int side : {24, 64}) {
        for (const Range& r : kRanges) {
            for (int id = r.first; id <= r.last; ++id) {
                // Once with each fill rule: the drawings must not depend on it.
                Canvas c[2];
                for (int rule = 0; rule < 2; ++rule) {
                    ASSERT_TRUE(c[rule].SetSize(side + 16, side + 16));
                    FillAll(c[rule], 0xFF000000);
                    c[rule].FillRect(8, 8, side, side, 0xFF102030);
                    c[rule].strokeRule = rule == 1;
                    ASSERT_TRUE(c[rule].DrawIcon(8, 8, side, side, id, SlotBackground, 0xFFFFFFFF));
                }
                int outside = 0, inside = 0, ruleDiffers = 0;
                for (int y = 0; y < side + 16; ++y)
                    for (int x = 0; x < side + 16; ++x) {
                        uint32_t p = PixelAt(c[0], x, y);
                        bool in = x >= 8 && x < side + 8 && y >= 8 && y < side + 8;
                        outside += !in && p != 0xFF000000;
                        inside += in && p != 0xFF102030;
                        ruleDiffers += p != PixelAt(c[1], x, y);
                    }
                EXPECT_EQ(outside, 0) << id << " at " << side;
                EXPECT_GT(inside, side / 2) << id << " at " << side;
                EXPECT_EQ(ruleDiffers, 0) << id << " at " << side;
            }
        }
    }
}

TEST(SymbolSheet, ContactSheet)
{
    for (int side : {24, 64}) {
        Canvas c;
        DrawSheet(c, side, side / 4);
        EXPECT_GT(CountNot(c, 0xFF606060), 0);
        DumpPng(c, "symbols_" + std::to_string(side));
    }
}
