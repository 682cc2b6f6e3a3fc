// Separators, accordions and the title bars of panels.
#include "ui/widgets/SectionWidgets.h"

#include "foundation/CallTrace.h"

#include <algorithm>

#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "ui/surface/Surface.h"

namespace {

constexpr int kIconEmpty = 1;
constexpr int kIconZoomIn = 3;
constexpr int kIconZoomOut = 4;
constexpr int kIconUp = 29;
constexpr int kIconDown = 30;
constexpr int kIconHome = 90;

// The box of a button, pressed or selected when its target holds its value.
void DrawButtonBox(Canvas& c, const Button& b)
{
    uint32_t boxFlags = b.flags;
    if (b.target && *b.target == b.value)
        boxFlags |= b.selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed;
    c.DrawControlBox(b.width, b.height, int(boxFlags), 0);
}

} // namespace

bool SeparatorButton::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawButtonBox(c, *this);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int F = H * 60 / 100;
    const int T = H * 35 / 100;
    const int t = (2 * S) / 3;
    c.FillRect(m + t, m + 2 * t, W - 4 * t, H / 8, c.colorSlots[SlotAccent]);
    int x = m;
    if (id > 0 && id != 1000) {
        c.DrawIcon(m, m + H / 4, F, F, id, SlotButtonText, 0);
        x = m + F;
    }
    const int U = collapsible ? W - 2 * F : W - F;
    c.DrawTextInBox(x, m + H / 4, U, T, Translation::Lookup(name.GetText()),
        {SlotButtonText, AlignMiddleLeft, 38});
    c.DrawTextInBox(x, H - H / 4, U, T, ShownText(secondText, flags & ControlFlag::TranslateText),
        {SlotButtonText, AlignMiddleLeft, 25});
    if (collapsible)
        c.DrawIcon(W - F, m + H / 4, F, F, expanded ? kIconZoomOut : kIconZoomIn, SlotButtonText, 0);
    return true;
}

bool SeparatorButton::Click(int, int)
{
    CallTrace trace("SeparatorButton::Click");
    if (!collapsible || !parent)
        return false;
    expanded ^= 1;
    if (!next)
        return false;
    // Exclusive-or, so a control hidden on its own shows while folded.
    for (Control* c = next; c; c = c->next) {
        SeparatorButton* separator = dynamic_cast<SeparatorButton*>(c);
        if (separator && separator->collapsible)
            break;
        c->flags ^= ControlFlag::Hidden;
    }
    parent->Layout();
    return true;
}

bool Accordion::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    int W = width - 2 * m;
    const int H = height - 2 * m;
    const int F = c.baseSize * 7 / 10;
    if (sizeSpec > 1)
        c.DrawTextInBox(m, m + F, W, H - F, ShownText(detailText, flags & ControlFlag::TranslateText),
            {SlotContentText, AlignTopCentre, 25});
    int x = m;
    if (id != 0) {
        c.DrawIcon(m, m, F, F, id, SlotContentText, 0);
        x = m + F;
        W -= F;
    }
    if (expandable) {
        c.DrawIcon(x + W - F, m, F, F, sizeSpec == 1 ? kIconDown : kIconUp, SlotContentText, 0);
        W -= F;
    }
    c.DrawTextInBox(x, m, W, H, ShownText(name, flags & ControlFlag::TranslateName),
        {SlotContentText, AlignSingleLine, 44});
    return true;
}

bool Accordion::Click(int, int)
{
    CallTrace trace("Accordion::Click");
    if (!expandable)
        return false;
    if (sizeSpec == 1) {
        if (Panel* host = dynamic_cast<Panel*>(parent))
            for (Control* c = host->firstChild; c; c = c->next)
                if (Accordion* other = dynamic_cast<Accordion*>(c))
                    other->sizeSpec = 1;
        sizeSpec = expandedSize;
    } else {
        sizeSpec = 1;
    }
    if (parent) {
        parent->Layout();
        parent->Draw(nullptr);
    }
    return true;
}

AccordionPanel::AccordionPanel()
{
    name.Set("AccordionPanel");
    subPanel = new Panel;
    header = new HeaderContent;
    header->owner = this;
    Panel::Add(header, 0, nullptr, 1);
    Panel::Add(subPanel, 0, "SubPanel", 100);
    subPanel->vertical = 1;
    subPanel->noScrolling = 0;
}

Control* AccordionPanel::Add(Control* control, int newId, const char* newName, int newSizeSpec)
{
    return subPanel->Add(control, newId, newName, newSizeSpec);
}

bool AccordionPanel::HeaderContent::Draw(Canvas* canvas)
{
    secondIcon = owner && owner->sizeSpec == 1 ? kIconDown : kIconUp;
    return Content::Draw(canvas);
}

bool AccordionPanel::HeaderContent::Click(int, int)
{
    CallTrace trace("AccordionPanel::HeaderContent::Click");
    if (!owner)
        return false;
    Panel* host = dynamic_cast<Panel*>(owner->parent);
    if (!host)
        return false;
    if (owner->sizeSpec < 2) {
        int index = -1;
        int i = 0;
        for (Control* c = host->firstChild; c; c = c->next, ++i) {
            if (dynamic_cast<AccordionPanel*>(c))
                c->sizeSpec = 1;
            if (c == owner)
                index = i;
        }
        int wanted = 1;
        for (Control* c = owner->subPanel->firstChild; c; c = c->next)
            wanted += c->sizeSpec;
        owner->sizeSpec = std::min(owner->maximumSize, wanted);
        host->Layout();
        if (index >= 0) {
            host->ScrollToChild(index);
            host->Layout();
        }
        return true;
    }
    owner->sizeSpec = 1;
    return host->Layout();
}

CloseButton::CloseButton(int nameMode, int textMode, int homeButton)
    : home(homeButton)
{
    ChangeFlags(ControlFlag::TranslateName, nameMode);
    ChangeFlags(ControlFlag::TranslateText, textMode);
}

bool CloseButton::Draw(Canvas* canvas)
{
    if (!home)
        return Button::Draw(canvas);
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    if (width <= 2 * height) {
        // The tall layouts are the button's own.
        uint8_t saved = wideLayout;
        wideLayout = 0;
        bool drawn = Button::Draw(canvas);
        wideLayout = saved;
        return drawn;
    }
    Canvas& c = *canvas;
    DrawButtonBox(c, *this);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int F = H * 7 / 10;
    const int G = (2 * F) / 3;
    c.DrawTextInBox(m, m + F + S, W, H - F, ShownText(secondText, flags & ControlFlag::TranslateText),
        {SlotButtonText, AlignBottomLeft, 25, TextWrap});
    int nameX = m;
    int nameW = W;
    if (id) {
        c.DrawIcon(m, m, F, F, id, SlotButtonText, 0);
        c.DrawIcon(W - G, m, G, G, kIconHome, SlotButtonText, 0);
        nameX = m + F;
        nameW = W - F;
    }
    c.DrawTextInBox(nameX, m, nameW - G, F, ShownText(name, flags & ControlFlag::TranslateName),
        {SlotButtonText, AlignMiddleLeft, 44});
    return true;
}

bool CloseButton::Click(int x, int)
{
    CallTrace trace("CloseButton::Click");
    if (home && x > width - height) {
        if (width <= 2 * height)
            return false;
        GetCore().Invoke(ShellRebuildMenu, 0, 0, nullptr);
        GetCore().Invoke(ShellSaveProjectQuietly, 0, 0, nullptr);
        return true;
    }
    Panel* host = dynamic_cast<Panel*>(parent);
    return host ? host->Destroy(false, true) : false;
}

bool SaveCancelHeaderButton::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, ControlFlag::Pressable, 0);
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int F = H * 7 / 10;
    const bool canSave = (saveEnabled & 0xFF) != 0;
    if (pressedPart == 1)
        c.FillRect(m, m, F, F, c.colorSlots[SlotButtonSelected]);
    else if (pressedPart == 2)
        c.FillRect(W - F, m, F, F, c.colorSlots[SlotButtonSelected]);
    if (saveHighlight && canSave && saveIcon && !pressedPart && !highlightOff) {
        c.DrawIcon(W - F, m, F, F, kIconEmpty, SlotButtonBox, 0);
        c.PathEllipse((W - F) * 256, m * 256, W * 256, (m + F) * 256);
        c.FillPath(c.colorSlots[SlotAccent3], 1, 0);
    }
    c.DrawTextInBox(m, m + F + S, W, H - F, ShownText(secondText, flags & ControlFlag::TranslateText),
        {SlotButtonText, AlignBottomLeft, 25, TextWrap});
    int x = m;
    if (cancelIcon) {
        c.DrawIcon(m, m, F, F, cancelIcon, SlotButtonText, 0);
        x = m + F;
    }
    const int nameW = canSave ? W - 2 * F : W - F;
    c.DrawTextInBox(x, m, nameW, F, ShownText(name, flags & ControlFlag::TranslateName),
        {SlotButtonText, AlignMiddleLeft, 44});
    if (canSave && saveIcon)
        c.DrawIcon(W - F, m, F, F, saveIcon, SlotButtonText, 0);
    return true;
}

bool SaveCancelHeaderButton::Press(int x, int)
{
    const int w = width;
    if (x < w / 3 && cancelIcon)
        pressedPart = 1;
    else if ((saveEnabled & 0xFF) && x > (2 * w) / 3)
        pressedPart = 2;
    else
        pressedPart = 0;
    return false;
}

bool SaveCancelHeaderButton::Release(int, int)
{
    pressedPart = 0;
    return false;
}

bool SaveCancelHeaderButton::Click(int x, int)
{
    CallTrace trace("DerivedControl::SaveCancelHeaderButton::Click");
    const int w = width;
    if (x < w / 3 && cancelIcon)
        return PressCancel();
    if ((saveEnabled & 0xFF) && x > (2 * w) / 3)
        return PressSave();
    return false;
}

bool SaveCancelHeaderButton::PressCancel()
{
    Panel* host = dynamic_cast<Panel*>(parent);
    return host ? host->Destroy(false, true) : false;
}

bool CancelButton::Click(int, int)
{
    return targetPanel ? targetPanel->Destroy(false, true) : false;
}
