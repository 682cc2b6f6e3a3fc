#pragma once

#include <cstdint>

// The theme colour slots every control draws with; a theme fills 0..11.
enum ColorSlot : int {
    SlotBackground = 0,
    SlotContentBox = 1,
    SlotContentSelected = 2,
    SlotContentText = 3,
    SlotAlert = 4,
    SlotButtonBox = 5,
    SlotButtonSelected = 6,
    SlotButtonText = 7,
    SlotAccent = 8,
    SlotGrey = 9,
    SlotAccent2 = 10,
    SlotAccent3 = 11,
};
constexpr int kThemeSlotCount = 12;

// Where a text sits in its box: a 3 x 3 grid, row (top, middle, bottom)
// times 3 plus column (left, centre, right); or one line from the box's top
// left corner with no layout at all.
enum TextAlign : int {
    AlignTopLeft = 0,
    AlignTopCentre = 1,
    AlignTopRight = 2,
    AlignMiddleLeft = 3,
    AlignCentre = 4,
    AlignMiddleRight = 5,
    AlignBottomLeft = 6,
    AlignBottomCentre = 7,
    AlignBottomRight = 8,
    AlignSingleLine = 9,
};

// How a text too long for its box is shortened. A label keeps its start,
// where what tells labels apart is; only a number or a path whose end says
// more asks for the end.
enum TextMode : int {
    TextWrap = 0,     // wrapped; the last line that fits ends in "..."
    TextKeepEnds = 1, // the beginning and the end, "..." between
    TextKeepEnd = 2,  // the end, "..." before it
    TextKeepStart = 3, // one line: the start, "..." after it
};

// How Canvas::DrawTextInBox lays out and fills a text: size in percent of
// the base size, filled in colour, or in the theme colour of slot when
// colour is 0.
struct TextStyle {
    ColorSlot slot = SlotContentText;
    TextAlign align = AlignTopLeft;
    int sizePercent = 25;
    TextMode mode = TextWrap;
    uint32_t colour = 0;
};
