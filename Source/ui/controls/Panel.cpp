#include "ui/controls/Panel.h"

#include <algorithm>

#include "foundation/Property.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"

Panel*& SharedPopupPanel()
{
    static Panel* value {nullptr};
    return value;
}

namespace {

int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Depth-first pre-order walk below panel: each child, then the subtree of a
// child panel, then the next sibling.
template <class Match>
Control* FindBelow(const Panel& panel, const Match& match)
{
    for (Control* c = panel.firstChild; c; c = c->next) {
        if (match(*c))
            return c;
        if (const Panel* sub = dynamic_cast<const Panel*>(c))
            if (Control* found = FindBelow(*sub, match))
                return found;
    }
    return nullptr;
}

} // namespace

Panel::Panel()
{
    flags = ControlFlag::Vertical;
}

Panel::~Panel()
{
    DeleteChildren();
    if (SharedPopupPanel() == this)
        SharedPopupPanel() = nullptr;
}

Control* Panel::Add(Control* control, int newId, const char* newName, int newSizeSpec)
{
    if (!control)
        return nullptr;
    control->SetIdentity(newId, newName, newSizeSpec);
    control->parent = this;
    control->next = nullptr;
    if (lastChild)
        lastChild->next = control;
    else
        firstChild = control;
    lastChild = control;
    return control;
}

Panel* Panel::AddPanel(Panel* panel, int newId, const char* newName, int newSizeSpec,
    bool isVertical, bool autoOrient, bool noScroll)
{
    if (!panel)
        return nullptr;
    Add(panel, newId, newName, newSizeSpec);
    panel->vertical = isVertical;
    panel->autoOrientation = autoOrient;
    panel->noScrolling = noScroll;
    return panel;
}

Button* Panel::AddButton(Button* button, int newId, const char* newName, int newSizeSpec,
    const char* secondText, int buttonValue, int* target, int selectedStyle, int wideLayout)
{
    if (!button)
        return nullptr;
    Add(button, newId, newName, newSizeSpec);
    button->secondText.Set(secondText);
    button->value = buttonValue;
    button->target = target;
    button->selectedStyle = uint8_t(selectedStyle);
    button->wideLayout = uint8_t(wideLayout);
    return button;
}

Input* Panel::AddInput(Input* input, int newId, int newSizeSpec, Property* property,
    bool translateItems, bool readOnly)
{
    if (!input || !property)
        return nullptr;
    Add(input, newId, property->label.GetText(), newSizeSpec);
    input->property = property;
    int kind = property->type;
    if (translateItems && ((kind >= ValueEnumByValue && kind <= ValuePalette) || kind == ValueEnumByName))
        input->flags |= ControlFlag::TranslateItems;
    input->readOnly = readOnly;
    return input;
}

void Panel::DeleteChildren()
{
    Control* c = firstChild;
    firstChild = lastChild = nullptr;
    pressedChild = nullptr;
    while (c) {
        Control* following = c->next;
        c->parent = nullptr;
        delete c;
        c = following;
    }
    scrollOffset = 0;
    scrollToIndex = 0;
}

bool Panel::Open(Panel* panel, uint32_t openFlags, int widthUnits, int heightUnits, int px, int py)
{
    if (!panel || panel == this)
        return false;
    // A panel lives in one list only: one still open elsewhere leaves it first.
    if (panel->parent)
        panel->Close(false, false);
    panel->flags |= openFlags;
    if (panel->flags & ControlFlag::Popup) {
        if (!(panel->flags & ControlFlag::NonModal)) {
            if (FocusControl())
                panel->focusName.Assign(FocusControl()->name);
            else
                panel->focusName.Clear();
        }
        uint8_t savedVertical = panel->vertical, savedAuto = panel->autoOrientation,
                savedNoScroll = panel->noScrolling;
        // The panel keeps its own id and name; only the size code is new.
        Add(panel, 0, nullptr, (widthUnits << 8) + heightUnits);
        panel->vertical = savedVertical;
        panel->autoOrientation = savedAuto;
        panel->noScrolling = savedNoScroll;
        storedX = px;
        storedY = py;
        Layout();
        Draw(nullptr);
        if (!(panel->flags & ControlFlag::KeepFocus))
            FocusControl() = panel;
        return true;
    }
    panel->parent = this;
    panel->next = firstChild;
    firstChild = panel;
    if (!lastChild)
        lastChild = panel;
    panel->hostShown = 1;
    if (flags & ControlFlag::Hidden) {
        flags &= ~ControlFlag::Hidden;
        panel->hostShown = 0;
    }
    Layout();
    Draw(nullptr);
    FocusControl() = panel;
    return true;
}

bool Panel::Close(bool redraw, bool relayout)
{
    Panel* host = dynamic_cast<Panel*>(parent);
    if (!host)
        return false;
    if (!(flags & ControlFlag::Popup)) {
        FocusControl() = next;
    } else if (!focusName.IsEmpty()) {
        FocusControl() = GetRoot()->FindByName(focusName.GetText());
        focusName.Clear();
    } else if (!(flags & ControlFlag::KeepFocus)) {
        FocusControl() = host;
    }
    if (!hostShown) {
        hostShown = 1;
        host->flags |= ControlFlag::Hidden;
        if (host->parent) {
            host->parent->Layout();
            host->parent->Draw(nullptr);
        }
    }
    bool found = false;
    Control* previous = nullptr;
    for (Control* c = host->firstChild; c; previous = c, c = c->next) {
        if (c != this)
            continue;
        if (previous)
            previous->next = next;
        else
            host->firstChild = next;
        if (host->lastChild == this)
            host->lastChild = previous;
        found = true;
        break;
    }
    parent = nullptr;
    next = nullptr;
    if (host->pressedChild == this)
        host->pressedChild = nullptr;
    if (relayout && host->firstChild && !(host->firstChild->flags & ControlFlag::Popup))
        host->Layout();
    if (redraw)
        host->Draw(nullptr);
    return found;
}

bool Panel::Destroy(bool redraw, bool relayout)
{
    Close(redraw, relayout);
    delete this;
    return true;
}

Control* Panel::FindByName(const char* text)
{
    return FindBelow(*this, [text](const Control& c) {
        return CompareText(c.name.IsAbsent() ? nullptr : c.name.GetText(), text, false) == 0;
    });
}

Control* Panel::FindByValue(int number)
{
    return FindBelow(*this, [number](const Control& c) { return c.value == number; });
}

Control* Panel::FindFlagged()
{
    return FindBelow(*this, [](const Control& c) { return c.flags > 0x7FFF; });
}

void Panel::ScrollToChild(int index)
{
    scrollToIndex = index;
    Control* target = firstChild;
    for (int i = 0; target && target->next && i < index; ++i)
        target = target->next;
    if (target)
        scrollOffset = vertical ? target->y : target->x;
    ClampScroll();
}

void Panel::ClampScroll()
{
    int view = ViewLength();
    if (contentLength < view + scrollOffset)
        scrollOffset = contentLength - view;
    if (scrollOffset < 0)
        scrollOffset = 0;
}

Canvas* Panel::GetCanvas(Canvas* canvas)
{
    canvas = Control::GetCanvas(canvas);
    if (canvas) {
        if (vertical)
            canvas->originY -= scrollOffset;
        else
            canvas->originX -= scrollOffset;
    }
    return canvas;
}

bool Panel::Layout()
{
    contentLength = 0;
    Canvas* canvas = GetCanvas(nullptr);
    if (!canvas || canvas->baseSize == 0)
        return false;
    const int64_t B = canvas->baseSize;
    if (autoOrientation)
        vertical = height > width || height / B > 5;
    const int D = (flags & ControlFlag::SeparatorLine) ? width - 1 : width;

    int64_t units = 0;
    for (Control* c = firstChild; c; c = c->next)
        if (!(c->flags & (ControlFlag::Hidden | ControlFlag::Popup)) && c->sizeSpec >= 1
            && c->sizeSpec <= 9)
            units += B * c->sizeSpec;

    int64_t position = 0;
    for (Control* c = firstChild; c; c = c->next) {
        const int64_t sizeCode = c->sizeSpec;
        if (c->flags & ControlFlag::Popup) {
            c->width = ClampToInt(std::min<int64_t>(B * ((sizeCode >> 8) & 0xFF), D));
            c->height = ClampToInt(std::min<int64_t>(B * (sizeCode & 0xFF), height));
            if (c->flags & ControlFlag::TopCentred) {
                c->x = (D - c->width) / 2;
                c->y = int(B);
            } else if (c->flags & ControlFlag::AtStoredPosition) {
                c->x = int64_t(storedX) + c->width > D ? D - c->width : storedX;
                c->y = int64_t(storedY) + c->height > height ? height - c->height : storedY;
            } else {
                c->x = (D - c->width) / 2 + (vertical ? 0 : scrollOffset);
                c->y = (height - c->height) / 2;
            }
            c->Layout();
            continue;
        }
        const int64_t free = (vertical ? height : D) - units;
        int64_t size = 0;
        if (!(c->flags & ControlFlag::Hidden)) {
            if (sizeCode >= 1 && sizeCode <= 9)
                size = B * sizeCode;
            else if (sizeCode >= 10)
                size = std::max((sizeCode * free + 50) / 100, B * sizeCode / 100);
            if (clampChildren)
                size = std::min<int64_t>(size, vertical ? height : width);
            size = std::max<int64_t>(size, 0);
        }
        if (vertical) {
            c->x = 0;
            c->y = ClampToInt(position);
            c->width = D;
            c->height = int(size);
            c->flags |= ControlFlag::Vertical;
        } else {
            c->x = ClampToInt(position);
            c->y = 0;
            c->width = int(size);
            c->height = height;
            c->flags &= ~ControlFlag::Vertical;
        }
        position += size;
        c->Layout();
    }
    contentLength = ClampToInt(position);
    if (scrollToIndex)
        ScrollToChild(scrollToIndex);
    else
        ClampScroll();
    return true;
}
