#include "ui/controls/Button.h"
#include "ui/controls/ButtonBox.h"

#include "gfx/canvas/Canvas.h"

namespace {

const char* const kSampleText =
    "Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor "
    "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
    "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.";

} // namespace

int BoxMargin(const Canvas& canvas)
{
    return canvas.boxStyle >= BoxBlock ? 2 * canvas.spacing : canvas.spacing;
}

void DrawChosenBox(Canvas& c, int width, int height, uint32_t flags, bool chosen, uint32_t chosenFlag)
{
    if (chosen)
        flags |= chosenFlag;
    c.DrawControlBox(width, height, int(flags), 0);
}

Button::Button()
{
    flags = 0x300 | ControlFlag::Pressable;
}

bool Button::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);

    DrawButtonContent(c, width, height, id, ShownText(name, flags & ControlFlag::TranslateName),
        ShownText(secondText, flags & ControlFlag::TranslateText), wideLayout);
    return true;
}

void DrawButtonContent(Canvas& c, int width, int height, int icon, const char* shownName,
    const char* shownSecond, bool wideLayout)
{
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m, H = height - 2 * m;
    const int F = H * 7 / 10;

    if (wideLayout && width > 2 * height) {
        c.DrawTextInBox(m, m + F + S, W, H - F, shownSecond,
            {SlotButtonText, AlignBottomLeft, 25, TextWrap});
        int nameX = m, nameW = W;
        if (icon) {
            c.DrawIcon(m, m, F, F, icon, SlotButtonText, 0);
            nameX = m + F;
            nameW = W - F;
        }
        c.DrawTextInBox(nameX, m, nameW, F, shownName, {SlotButtonText, AlignMiddleLeft, 44});
    } else if (icon) {
        c.DrawIcon(m, m, W, F, icon, SlotButtonText, 0);
        c.DrawTextInBox(m, m + F + 2 * S, W, H - F, shownName, {SlotButtonText, AlignTopCentre, 25});
    } else {
        c.DrawTextInBox(m, m, W, H - F, shownName, {SlotButtonText, AlignMiddleLeft, 25});
        c.DrawTextInBox(m, H / 2, W, H - F, shownSecond, {SlotButtonText, AlignMiddleLeft, 25});
    }
}

bool Button::Click(int, int)
{
    if (target)
        *target = value;
    return true;
}

bool Content::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);

    const int m = BoxMargin(c);
    const int g = 2 * m;
    int W = width - g;
    const int E = (height - g) * 7 / 10;
    int A = m + E;
    const bool wide = width > 2 * height;

    const char* lower = ShownText(wide ? detailText : name, flags & ControlFlag::TranslateText);
    int lowerX = m, lowerY = A;
    if (name.IsEmpty()) {
        lowerX = id ? A : m;
        lowerY = m;
    }
    c.DrawTextInBox(lowerX, lowerY, W, height - g - E, lower, {SlotContentText, textAlignment, 25, textMode});

    if (id) {
        c.DrawIcon(m, m, E, E, id, SlotContentText, 0);
        W -= E;
    } else {
        A = m;
    }
    if (secondIcon && width >= 2 * height) {
        c.DrawIcon(A + W - E, m, E, E, secondIcon, SlotContentText, 0);
        W -= E;
    }
    if (wide)
        c.DrawTextInBox(A, m, W, E, ShownText(name, flags & ControlFlag::TranslateName),
            {SlotContentText, AlignMiddleLeft, 38, TextWrap});
    return true;
}

bool TestControl::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int B = c.baseSize;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    c.FillRect(m, m, W, B, 0xFF339933);
    c.FillRect(m, m + B, W, B, 0xFF0099CC);
    c.DrawTextInBox(m, m, W, B, kSampleText, {SlotContentSelected, AlignMiddleLeft, 25});
    c.DrawTextInBox(m, m + B, W, B, kSampleText, {SlotContentText, AlignTopCentre, 25});
    return true;
}
