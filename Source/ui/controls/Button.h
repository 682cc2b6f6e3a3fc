#pragma once

#include "gfx/canvas/TextStyle.h"
#include "ui/controls/Control.h"

// A clickable tile: icon, name and second text; a click writes the button's
// value into its target.
class Button : public Control {
public:
    Button();
    bool Draw(Canvas* canvas) override;
    bool Click(int x, int y) override;
    // A label its last draw cut shows whole in a tip while the press lasts.
    bool LongClick(int x, int y) override;

    int* target = nullptr; // not owned
    uint8_t selectedStyle = 0; // 1 shows a chosen button Selected, 0 Pressed
    uint8_t wideLayout = 1;
    // A name too long for one line under the icon wraps to two under a
    // smaller icon (and shrinks to fit its longest word) instead of being cut.
    uint8_t twoLineName = 0;
    String secondText;
};

// A row or item: icon, name, detail text and an optional second icon.
class Content : public Control {
public:
    bool Draw(Canvas* canvas) override;
    // Like a button's: a cut name or detail shows whole while held, when
    // the row's draw showed them.
    bool LongClick(int x, int y) override;

    int secondIcon = 0;
    String detailText;
    TextAlign textAlignment = AlignSingleLine;
    TextMode textMode = TextWrap;
    // Set by a draw that showed name and detailText, Content's own or a
    // row's; a row drawing other texts keeps it clear and shows no tip.
    uint8_t drewNameAndDetail = 0;
};

// A row's check box: the same square either way, empty until chosen and
// ticked when chosen, so the two never read alike. Content draws an empty
// one in grey.
constexpr int kIconCheckBoxEmpty = 2;
constexpr int kIconCheckBoxTicked = 11;
constexpr int CheckBoxIcon(bool checked)
{
    return checked ? kIconCheckBoxTicked : kIconCheckBoxEmpty;
}
void DrawCheckBox(Canvas& c, int x, int y, int w, int h, bool checked);

// A placeholder that draws two coloured bands of sample text.
class TestControl : public Control {
public:
    bool Draw(Canvas* canvas) override;
};

// Margin of the control box: the spacing, doubled for the heavier box styles.
int BoxMargin(const Canvas& canvas);

// The inside of a button box of width x height: icon, name and second text,
// side by side when wide (and wideLayout), else the icon above its name.
void DrawButtonContent(Canvas& c, int width, int height, int icon, const char* shownName,
    const char* shownSecond, bool wideLayout);
// The icon above its name; a name too long for one line takes two under a
// smaller icon, its letters shrunk until its longest word fits.
void DrawIconAboveName(Canvas& c, int width, int height, int icon, const char* shownName);
