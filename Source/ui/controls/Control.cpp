#include "ui/controls/Control.h"

#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"

Control*& FocusControl()
{
    static Control* value {nullptr};
    return value;
}

namespace {

uint64_t g_drawsBehindPopups = 0;

// Depth of the parents' GetCanvas calls under way: 0 at the control that
// asked first.
int g_canvasRequestDepth = 0;

} // namespace

uint64_t DrawsBehindPopups()
{
    return g_drawsBehindPopups;
}

void NoteCanvasRequest(const Control* origin)
{
    if (g_canvasRequestDepth != 0)
        return;
    for (const Control* c = origin; c; c = c->parent)
        if ((c->flags & ControlFlag::Popup) && !(c->flags & ControlFlag::NoDim))
            return;
    ++g_drawsBehindPopups;
}

void PostedRecord::InitToolBarMode()
{
    kind = 5;
    firstText.Set("ToolBarPanel");
    secondText.Set("Mode");
    a = 50;
    b = 50;
    c = 0;
}

Control::~Control()
{
    if (FocusControl() == this)
        FocusControl() = nullptr;
}

bool Control::Layout()
{
    return false;
}

Canvas* Control::GetCanvas(Canvas* canvas)
{
    if (!canvas) {
        if (!parent)
            return nullptr;
        ++g_canvasRequestDepth;
        canvas = parent->GetCanvas(nullptr);
        --g_canvasRequestDepth;
        NoteCanvasRequest(this);
        if (!canvas)
            return nullptr;
    }
    // An empty clip still gives the canvas; callers test clipValid.
    canvas->PushClip(x, y, width, height);
    return canvas;
}

bool Control::PaintsWholeClip(const Canvas&) const
{
    return false;
}

bool Control::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    canvas->DrawControlBox(width, height, int(flags), 0);
    return true;
}

bool Control::Press(int, int)
{
    return false;
}

bool Control::Drag(int, int, int, int)
{
    return false;
}

bool Control::Zoom(int, int, double, int)
{
    return false;
}

bool Control::Release(int, int)
{
    return false;
}

bool Control::Click(int, int)
{
    return false;
}

bool Control::LongClick(int, int)
{
    return false;
}

bool Control::RequestInput(Control* asking)
{
    return parent ? parent->RequestInput(asking) : false;
}

Control* Control::FindByName(const char* text)
{
    return parent ? parent->FindByName(text) : nullptr;
}

bool Control::Key(int, int, int)
{
    return false;
}

bool Control::Change()
{
    return false;
}

bool Control::Cancel()
{
    return true;
}

bool Control::PostRecord(const char* firstText, const char* secondText, int kind, int a, int b,
    int c)
{
    return parent ? parent->PostRecord(firstText, secondText, kind, a, b, c) : false;
}

void Control::TakeRecord(PostedRecord& given)
{
    record.kind = given.kind;
    record.firstText.TakeOver(given.firstText);
    record.secondText.TakeOver(given.secondText);
    record.a = given.a;
    record.b = given.b;
    record.c = given.c;
    given.firstText.Clear();
    given.secondText.Clear();
}

void Control::SetIdentity(int newId, const char* newName, int newSizeSpec)
{
    if (newId)
        id = newId;
    if (newName)
        name.Set(newName);
    if (newSizeSpec)
        sizeSpec = newSizeSpec;
}

void Control::ChangeFlags(uint32_t mask, int mode)
{
    switch (mode) {
    case 0:
        flags &= ~mask;
        break;
    case 1:
        flags |= mask;
        break;
    case 2:
        if (flags & mask)
            flags &= ~mask;
        else
            flags |= mask;
        break;
    default:
        break;
    }
}

Control* Control::GetRoot()
{
    Control* c = this;
    while (c->parent)
        c = c->parent;
    return c;
}

bool HasShowingText(const char* text)
{
    if (!text)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if ((*p >= 0x21 && *p <= 0x7F) || *p >= 0xC0)
            return true;
    return false;
}

const char* ShownText(const String& text, bool translate)
{
    const char* t = text.GetText();
    return translate ? Translation::Lookup(t) : t;
}
