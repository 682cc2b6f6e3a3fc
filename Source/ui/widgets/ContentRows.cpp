// Content-looking buttons and the step counter rows.
#include "ui/widgets/ContentRows.h"

#include "foundation/Property.h"
#include "gfx/canvas/Canvas.h"

namespace {

constexpr int kIconZoomIn = 3;

} // namespace

bool ContentButton::Draw(Canvas* canvas)
{
    if (!contentLook)
        return Button::Draw(canvas);
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const bool wide = width > 2 * height;
    String lower(wide ? secondText.GetText() : name.GetText());
    // The row takes its panel's look for good.
    if (parent)
        flags |= parent->flags;
    flags &= ~ControlFlag::Pressable;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    int W = width - 2 * m;
    const int I = c.baseSize * 3 / 5;
    c.DrawTextInBox(m, m + I, W, height - 2 * m - I, ShownText(lower, flags & ControlFlag::TranslateText), TextStyle {SlotContentText, AlignBottomLeft, 25, TextWrap, 0});
    int nameX = m;
    if (id) {
        c.DrawIcon(m, m, I, I, id, SlotContentText, 0);
        W -= I;
        nameX = m + I;
    }
    if (wide)
        c.DrawTextInBox(nameX, m, W, I, ShownText(name, flags & ControlFlag::TranslateName), TextStyle {SlotContentText, AlignBottomLeft, 48, TextWrap, 0});
    return true;
}

bool StepCountContent::Click(int, int)
{
    if (!property)
        return false;
    Property& p = *property;
    int v = p.GetInt();
    if (id == kIconZoomIn) {
        if (v == INT32_MAX)
            return false;
        ++v;
    } else {
        const int lowest = allowZero ? 0 : 1;
        // Never below the bound, also from a value that already lies under it.
        if (v <= lowest)
            return false;
        --v;
    }
    if (p.GetKind() == ValueKind::Text) {
        String text;
        text.AppendInt(v);
        p.SetText(text.GetText());
    } else if (p.GetKind() == ValueKind::Real) {
        p.SetReal(v);
    } else {
        p.SetInt(v);
    }
    return true;
}
