#include "ui/controls/Button.h"
#include "ui/controls/ButtonBox.h"

#include <algorithm>

#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"

namespace {

const char* const kSampleText =
    "Lorem ipsum dolor sit amet, consectetur adipisicing elit, sed do eiusmod tempor "
    "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud "
    "exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat.";

const char kWholeTextTip[] = "WholeTextTip";

// The whole name and second text of a button whose label was cut.
class WholeTextContent : public Control {
public:
    bool Draw(Canvas* canvas) override
    {
        canvas = DrawingCanvas(canvas);
        if (!canvas)
            return false;
        Canvas& c = *canvas;
        c.FillRect(0, 0, width, height, c.colorSlots[SlotContentBox] | 0xFF000000u);
        c.FillRect(0, 0, width, 1, c.colorSlots[SlotContentText] | 0xFF000000u);
        c.FillRect(0, height - 1, width, 1, c.colorSlots[SlotContentText] | 0xFF000000u);
        c.FillRect(0, 0, 1, height, c.colorSlots[SlotContentText] | 0xFF000000u);
        c.FillRect(width - 1, 0, 1, height, c.colorSlots[SlotContentText] | 0xFF000000u);
        const int m = 2 * c.spacing + 1;
        const int W = width - 2 * m, H = height - 2 * m;
        if (second.IsEmpty()) {
            c.DrawTextInBox(m, m, W, H, first.GetText(), {SlotContentText, AlignMiddleLeft, kOneLine});
        } else {
            c.DrawTextInBox(m, m, W, H / 2, first.GetText(), {SlotContentText, AlignMiddleLeft, kTwoLines});
            c.DrawTextInBox(m, m + H / 2, W, H - H / 2, second.GetText(),
                {SlotContentText, AlignMiddleLeft, kTwoLines});
        }
        return true;
    }

    static constexpr int kOneLine = 38;
    static constexpr int kTwoLines = 30;
    String first;
    String second;
};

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

    const bool wide = wideLayout && width > 2 * height;
    if (twoLineName && id && !wide)
        DrawIconAboveName(c, width, height, id, ShownText(name, flags & ControlFlag::TranslateName));
    else
        DrawButtonContent(c, width, height, id, ShownText(name, flags & ControlFlag::TranslateName),
            ShownText(secondText, flags & ControlFlag::TranslateText), wideLayout);
    return true;
}

void DrawIconAboveName(Canvas& c, int width, int height, int icon, const char* shownName)
{
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m, H = height - 2 * m;
    const int one = c.baseSize * 25 / 100;
    if (!shownName || W <= 0 || H <= 0 || one <= 0 || c.TextWidth(shownName, one * 256, 0) / 256 <= W) {
        DrawButtonContent(c, width, height, icon, shownName, "", false);
        return;
    }
    const int G = H / 2;
    int size = std::min(one, (H - G - S) / 2);
    // The longest word must fit the width: a word is never cut in two.
    int64_t widest = 0;
    for (const char* p = shownName; *p;) {
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        if (end > p)
            widest = std::max<int64_t>(widest, c.TextWidth(p, size * 256, int(end - p)) / 256);
        p = *end ? end + 1 : end;
    }
    if (widest > W && widest > 0)
        size = int(int64_t(size) * W / widest);
    if (size <= 0)
        return;
    c.DrawIcon(m, m, W, G, icon, SlotButtonText, 0);
    // The box is two lines high at this size, so the name wraps at its space.
    const int percent = std::max(1, size * 100 / c.baseSize);
    const int lineSize = percent * c.baseSize / 100;
    c.DrawTextInBox(m, m + G + S, W, std::max(H - G - S, 2 * lineSize), shownName,
        {SlotButtonText, AlignTopCentre, percent, TextWrap});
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

namespace {

// Opens a tip over control with its whole first and second texts, when
// its last draw cut one of them; one tip per press.
bool OpenWholeTextTip(Control& control, const char* first, const char* second)
{
    Panel* root = dynamic_cast<Panel*>(control.GetRoot());
    if (!control.textCut || !root || root == &control)
        return false;
    // The press-and-hold timer repeats: one tip per press.
    if (root->lastChild && CompareText(root->lastChild->name.GetText(), kWholeTextTip, false) == 0)
        return true;
    Canvas* canvas = root->GetCanvas(nullptr);
    const int B = canvas ? canvas->baseSize : 0;
    if (B <= 0)
        return false;
    auto* content = new WholeTextContent;
    content->first.Set(first);
    content->second.Set(second);
    if (content->first.IsEmpty()) {
        content->first.Set(content->second.GetText());
        content->second.Clear();
    }
    if (content->first.IsEmpty()) {
        delete content;
        return false;
    }
    const int size = content->second.IsEmpty() ? WholeTextContent::kOneLine : WholeTextContent::kTwoLines;
    const int64_t size8 = int64_t(size) * B * 256 / 100;
    const int64_t textWidth = std::max(canvas->TextWidth(content->first.GetText(), int(size8), 0),
                                  canvas->TextWidth(content->second.GetText(), int(size8), 0))
        / 256;
    const int64_t units = (textWidth + 4 * canvas->spacing + 2 + B - 1) / B;
    // Where the button shows: its place in every panel above, less their scrolls.
    int ax = 0, ay = 0;
    for (Control* k = &control; k && k->parent; k = k->parent) {
        ax += k->x;
        ay += k->y;
        if (const Panel* p = dynamic_cast<const Panel*>(k->parent))
            (p->vertical ? ay : ax) -= p->scrollOffset;
    }
    // Above the button, or under it at the window's top; never over the
    // pressed point, so the release closes the tip.
    const int ty = ay >= B ? ay - B : ay + control.height;
    auto* tip = new Panel;
    tip->name.Set(kWholeTextTip);
    tip->noScrolling = 1;
    tip->Add(content, 0, nullptr, 100);
    const int widthUnits = int(std::clamp<int64_t>(units, 1, std::min(255, std::max(1, root->width / B))));
    if (!root->Open(tip, ControlFlag::Popup | ControlFlag::NoDim | ControlFlag::AtStoredPosition | ControlFlag::KeepFocus,
            widthUnits, 1,
            std::max(0, ax), ty)) {
        delete tip;
        return false;
    }
    return true;
}

} // namespace

bool Button::LongClick(int, int)
{
    return OpenWholeTextTip(*this, ShownText(name, flags & ControlFlag::TranslateName),
        ShownText(secondText, flags & ControlFlag::TranslateText));
}

bool Content::LongClick(int, int)
{
    return drewNameAndDetail && OpenWholeTextTip(*this, ShownText(name, flags & ControlFlag::TranslateName),
        ShownText(detailText, flags & ControlFlag::TranslateText));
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
    drewNameAndDetail = 1;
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
        c.DrawIcon(A + W - E, m, E, E, secondIcon, secondIcon == kIconCheckBoxEmpty ? SlotGrey : SlotContentText, 0);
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

void DrawCheckBox(Canvas& c, int x, int y, int w, int h, bool checked)
{
    c.DrawIcon(x, y, w, h, CheckBoxIcon(checked), checked ? SlotContentText : SlotGrey, 0);
}
