// The edit line of the value editors: text, cursor, selection, sideways
// scroll, date masks and password masking.
#include <cstdlib>
#include <cstring>

#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "ui/controls/ButtonBox.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/TextChars.h"
#include "ui/input/InputManager.h"

using InputNameButton = InputManager::InputNameButton;

namespace {

bool IsContinuation(char b)
{
    return (static_cast<unsigned char>(b) & 0xC0) == 0x80;
}

int CountChars(const char* text)
{
    int n = 0;
    for (const char* p = text; *p; ++p)
        n += !IsContinuation(*p);
    return n;
}

// Byte length of the character at text[i]: 2 or 3 for a well-formed lead
// byte with its continuation bytes, 1 for anything else.
int CharLength(const char* text, int i, int end)
{
    unsigned char b = static_cast<unsigned char>(text[i]);
    if ((b & 0xE0) == 0xC0 && i + 1 < end && IsContinuation(text[i + 1]))
        return 2;
    if ((b & 0xF0) == 0xE0 && i + 2 < end && IsContinuation(text[i + 1]) && IsContinuation(text[i + 2]))
        return 3;
    if ((b & 0xF8) == 0xF0 && i + 3 < end && IsContinuation(text[i + 1]) && IsContinuation(text[i + 2])
        && IsContinuation(text[i + 3]))
        return 4;
    return 1;
}

bool IsPassword(int kind)
{
    return kind == ValuePassword || kind == ValuePassword2;
}

bool IsDate(int kind)
{
    return kind == ValueDate || kind == ValueTime;
}

// Names the field: the banner may outlive the editor that raised it.
void ShowOverflow(int limit, const Property* p)
{
    String detail;
    const String* name = !p ? nullptr : p->label.IsEmpty() ? &p->name : &p->label;
    if (name && !name->IsEmpty()) {
        detail.Set(name->GetText());
        detail.Append(": ");
    }
    detail.AppendInt(limit);
    detail.Append(" ");
    detail.Append(Translation::Lookup("characters allowed"));
    LogMessage(LogWarning, "Overflow!", detail.GetText());
}

// text with n bytes removed at index.
void RemoveBytes(String& text, int index, int n)
{
    int length = text.GetLength();
    if (index < 0 || index >= length || n <= 0)
        return;
    if (index + n > length)
        n = length - index;
    char* data = text.GetData();
    std::memmove(data + index, data + index + n, size_t(length - index - n + 1));
    text.SetLength(length - n + 1);
}

void InsertBytes(String& text, int index, const char* add)
{
    int length = text.GetLength();
    if (index < 0)
        index = 0;
    if (index > length)
        index = length;
    int n = int(std::strlen(add));
    if (text.IsAbsent() || length == 0) {
        text.Set(add);
        return;
    }
    if (!text.Reserve(length + n + 1))
        return;
    char* data = text.GetData();
    std::memmove(data + index + n, data + index, size_t(length - index + 1));
    std::memcpy(data + index, add, size_t(n));
    text.SetLength(length + n + 1);
}

} // namespace

InputNameButton::InputNameButton(InputManager* owner)
    : manager(owner)
{
}

int InputNameButton::Kind() const
{
    const Property* p = manager ? manager->EditedProperty() : nullptr;
    return p ? p->type : 0;
}

String& InputNameButton::Edited()
{
    int kind = Kind();
    return IsDate(kind) || IsPassword(kind) ? plainText : name;
}

void InputNameButton::SetUp(Property* property)
{
    mask.Clear();
    plainText.Clear();
    textWidth = 0;
    scrollX = 0;
    cursorX = 0;
    cursorIndex = 0;
    selectionEndX = -1;
    dragging = 0;
    if (!property) {
        name.Set("");
        return;
    }
    const int kind = property->type;
    if (IsDate(kind)) {
        int layout = kind == ValueDate ? 2 : 3;
        name.Set("");
        double t = property->GetReal();
        if (t != NoTime)
            FormatDateTime(t, name, layout, DateOrder(), DateSeparator());
        name.SetCursor(0);
        mask.SetDateTimeMask(layout);
        name.ApplyMask(plainText, mask.GetText(), true);
    } else if (IsPassword(kind)) {
        plainText.Set(property->GetText());
        if (kind == ValuePassword2 && plainText.GetLength() > 8) {
            // Cut at a character boundary so the clear text stays UTF-8.
            int cut = 8;
            while (cut > 0 && IsContinuation(plainText.GetText()[cut]))
                --cut;
            plainText.Truncate(cut);
        }
        plainText.MaskPassword(name, false);
    } else if (kind == ValueRelativePath) {
        String folder;
        const char* value = property->GetText();
        name.Set(value);
        if (value && value[0] && manager && manager->host->GetProjectFolder(folder) && !folder.IsEmpty()) {
            String relative;
            if (relative.MakeRelativePath(folder.GetText(), value))
                name.Assign(relative);
        }
    } else {
        name.Set(property->GetText());
    }
}

Canvas* InputNameButton::MeasureCanvas()
{
    Canvas* canvas = GetCanvas(nullptr);
    if (canvas)
        fontSize = canvas->baseSize * 128;
    return canvas;
}

int InputNameButton::Width(Canvas* canvas, const char* text, int bytes)
{
    if (!canvas || !text || bytes <= 0 || !text[0])
        return 0;
    return canvas->TextWidth(text, fontSize, bytes);
}

void InputNameButton::MeasureText(Canvas* canvas)
{
    textWidth = Width(canvas, name.GetText(), name.GetLength());
    if (canvas && textWidth >= width * 256)
        textWidth += 2 * canvas->spacing * 256;
}

void InputNameButton::ShowPassword()
{
    if (IsPassword(Kind()))
        plainText.MaskPassword(name, true);
}

bool InputNameButton::OverLimit(const char* text, int& limit) const
{
    const Property* p = manager ? manager->EditedProperty() : nullptr;
    limit = p ? p->textLimit : 0;
    if (!p || limit == 0)
        return false;
    int kind = p->type;
    if (kind != ValueSymbol && kind != ValueReal && kind != ValueString && kind != ValueEnumByName)
        return false;
    return CountChars(text) > limit;
}

bool InputNameButton::UpdateMaskCursorPos(bool toDigitIndex, Canvas* canvas)
{
    if (mask.IsEmpty())
        return false;
    const char* m = mask.GetText();
    if (toDigitIndex) {
        int literals = 0;
        for (int i = 0; m[i] && i < cursorIndex; ++i)
            literals += m[i] != '#';
        if (literals == 0)
            return false;
        cursorIndex -= literals;
        return true;
    }
    if (cursorIndex <= 0)
        return false;
    if (cursorIndex >= plainText.GetLength()) {
        cursorX = Width(canvas, name.GetText(), name.GetLength());
        return true;
    }
    String digits(plainText.GetText());
    digits.Truncate(cursorIndex);
    String laid;
    digits.ApplyMask(laid, m, false);
    int gap = laid.Find('_');
    cursorX = Width(canvas, laid.GetText(), gap >= 0 ? gap : laid.GetLength());
    return true;
}

bool InputNameButton::MakeDateTimeStr(Canvas* canvas)
{
    if (!IsDate(Kind()) || mask.IsEmpty())
        return false;
    plainText.ApplyMask(name, mask.GetText(), false);
    name.ApplyMask(plainText, mask.GetText(), true);
    UpdateMaskCursorPos(false, canvas);
    return true;
}

bool InputNameButton::AddChar(const char* text)
{
    if (!text || !text[0])
        return false;
    Canvas* canvas = MeasureCanvas();
    const int kind = Kind();
    int limit = 0;
    const bool cut = OverLimit(text, limit);
    String& edited = Edited();
    const Property* p = manager ? manager->EditedProperty() : nullptr;

    if (manager && manager->isOpen) {
        String whole(text);
        // A number cut short would be another number: it is refused whole.
        if (cut && p && (p->type == ValueReal || p->type == ValueInt)) {
            ShowOverflow(limit, p);
            return false;
        }
        if (cut) {
            int kept = 0, i = 0;
            for (; whole.GetText()[i]; ++i) {
                if (!IsContinuation(whole.GetText()[i]) && ++kept > limit)
                    break;
            }
            whole.Truncate(i);
            ShowOverflow(limit, p);
        }
        edited.Assign(whole);
        if (edited.IsAbsent())
            edited.Set("");
        cursorIndex = edited.GetLength();
        cursorX = Width(canvas, edited.GetText(), cursorIndex);
        scrollX = 0;
        manager->isOpen = 0;
        selectionEndX = -1;
        MakeDateTimeStr(canvas);
        ShowPassword();
        MeasureText(canvas);
        return true;
    }

    if (limit > 0 && p && p->CheckTextLength(name.GetText()) != 0) {
        ShowOverflow(limit, p);
        return false;
    }
    if (cursorIndex < 0)
        cursorIndex = 0;
    if (cursorIndex > edited.GetLength())
        cursorIndex = edited.GetLength();
    const int n = int(std::strlen(text));
    if (!mask.IsEmpty()) {
        // Digits overwrite the places after the cursor; a full mask takes no more.
        if (cursorIndex >= plainText.GetLength() || cursorX >= textWidth)
            return false;
        RemoveBytes(plainText, cursorIndex, n);
    } else if (limit > 0 && p
        && (p->type == ValueSymbol || p->type == ValueReal || p->type == ValueString
            || p->type == ValueEnumByName)
        && CountChars(name.GetText()) + CountChars(text) > limit) {
        ShowOverflow(limit, p);
        return false;
    }
    InsertBytes(edited, cursorIndex, text);
    cursorIndex += n;
    cursorX = Width(canvas, edited.GetText(), cursorIndex);
    MakeDateTimeStr(canvas);
    ShowPassword();
    MeasureText(canvas);
    (void)kind;

    const int u = Width(canvas, text, n);
    if (int64_t(cursorX) - scrollX + u > int64_t(width) * 256)
        scrollX += u;
    return true;
}

bool InputNameButton::RemoveChar(bool forward)
{
    Canvas* canvas = MeasureCanvas();
    String& edited = Edited();
    if (manager && manager->isOpen) {
        edited.Set("");
        manager->isOpen = 0;
        cursorX = cursorIndex = scrollX = 0;
        selectionEndX = -1;
        MakeDateTimeStr(canvas);
        ShowPassword();
        MeasureText(canvas);
        return true;
    }
    const int length = edited.GetLength();
    if (length == 0)
        return false;
    if (cursorIndex > length)
        cursorIndex = length;
    if (cursorIndex < 0)
        cursorIndex = 0;
    if (forward) {
        if (cursorIndex >= length)
            return false;
        // The whole character after the cursor, never a part of it.
        cursorIndex += CharLength(edited.GetText(), cursorIndex, length);
    }
    if (cursorIndex <= 0)
        return false;
    const char* text = edited.GetText();
    int start = cursorIndex - 1;
    while (start > 0 && IsContinuation(text[start]))
        --start;
    const int e = Width(canvas, text + start, cursorIndex - start);
    RemoveBytes(edited, start, cursorIndex - start);
    cursorIndex = start;
    cursorX = Width(canvas, edited.GetText(), cursorIndex);
    MakeDateTimeStr(canvas);
    ShowPassword();
    MeasureText(canvas);
    if (textWidth <= width * 256)
        scrollX = 0;
    else if (cursorX - scrollX < e)
        scrollX -= e;
    if (scrollX < 0)
        scrollX = 0;
    return true;
}

void InputNameButton::StepCursor(int direction)
{
    Canvas* canvas = MeasureCanvas();
    if (manager && manager->isOpen) {
        manager->isOpen = 0;
        if (direction == 4)
            direction = 2;
        else if (direction == 3)
            direction = 1;
    }
    String& edited = Edited();
    const int length = edited.GetLength();
    const int view = width * 256;
    if (cursorIndex > length)
        cursorIndex = length;
    if (cursorIndex < 0)
        cursorIndex = 0;
    switch (direction) {
    case 1:
        // At the start only the selection of a fresh opening goes.
        scrollX = cursorX = cursorIndex = 0;
        selectionEndX = -1;
        Draw(nullptr);
        return;
    case 2:
        cursorIndex = length;
        cursorX = Width(canvas, edited.GetText(), length);
        if (textWidth > view)
            scrollX = textWidth - view;
        break;
    case 3:
        if (cursorIndex > 0) {
            const char* text = edited.GetText();
            int end = cursorIndex;
            --cursorIndex;
            while (cursorIndex > 0 && IsContinuation(text[cursorIndex]))
                --cursorIndex;
            const int v = Width(canvas, text + cursorIndex, end - cursorIndex);
            cursorX = Width(canvas, text, cursorIndex);
            if (textWidth > view && cursorX - scrollX < v)
                scrollX -= v;
            if (textWidth <= view || scrollX < 0)
                scrollX = 0;
        }
        break;
    case 4:
        if (cursorIndex < length) {
            const char* text = edited.GetText();
            cursorIndex += CharLength(text, cursorIndex, length);
            int d = 0;
            if (cursorIndex < length)
                d = Width(canvas, text + cursorIndex, CharLength(text, cursorIndex, length));
            cursorX = Width(canvas, text, cursorIndex);
            if (view - d < cursorX - scrollX)
                scrollX += d;
        }
        break;
    default:
        Draw(nullptr);
        return;
    }
    selectionEndX = -1;
    if (!MakeDateTimeStr(canvas))
        ShowPassword();
    Draw(nullptr);
}

bool InputNameButton::Click(int px, int)
{
    CallTrace trace("InputManager::InputNameButton::SetCursorPos");
    if (IsPassword(Kind()))
        return true;
    Canvas* canvas = MeasureCanvas();
    if (manager)
        manager->isOpen = 0;
    const int a = px * 256 + scrollX;
    if (canvas && a < textWidth) {
        int bytes = 0;
        cursorX = canvas->TextHitTest(name.GetText(), fontSize, a, bytes);
        cursorIndex = bytes;
    } else {
        cursorX = textWidth;
        cursorIndex = name.GetLength();
    }
    selectionEndX = -1;
    if (!mask.IsEmpty())
        UpdateMaskCursorPos(true, canvas);
    return true;
}

bool InputNameButton::Drag(int, int, int dx, int)
{
    if (textWidth < width * 256) {
        scrollX = 0;
        return true;
    }
    if (std::abs(dx) * 256 < fontSize / 10)
        return true;
    scrollX -= dx * 256;
    dragging = 1;
    Draw(nullptr);
    return true;
}

bool InputNameButton::Release(int, int)
{
    if (textWidth - scrollX < width * 256)
        scrollX = textWidth - width * 256;
    if (scrollX < 0)
        scrollX = 0;
    dragging = 0;
    return true;
}

bool InputNameButton::PaintsWholeClip(const Canvas& canvas) const
{
    // Draw starts with the box, as DrawChosenBox picks it.
    uint32_t boxFlags = flags;
    if (target && *target == value)
        boxFlags |= selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed;
    return canvas.ControlBoxIsOpaque(int(boxFlags), 0);
}

bool InputNameButton::Draw(Canvas* canvas)
{
    if (!canvas)
        canvas = GetCanvas(nullptr);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);

    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    fontSize = c.baseSize * 128;
    if (textWidth == 0) {
        textWidth = name.IsEmpty() ? 0 : c.TextWidth(name.GetText(), fontSize, name.GetLength());
        if (textWidth >= width * 256)
            textWidth += 2 * S * 256;
    }
    if (manager && manager->isOpen) {
        cursorX = 0;
        selectionEndX = textWidth;
    }
    const double mm = c.pixelSizeMm > 0 ? c.pixelSizeMm : 0.2;
    int t = int(0.70555 / mm);
    if (t < 1)
        t = 1;
    const uint32_t mark = c.colorSlots[dragging ? 2 : 6];
    const int cx = m + (cursorX - scrollX) / 256;
    if (selectionEndX < 1 || name.IsEmpty()) {
        if (!IsPassword(Kind())) {
            c.FillRect(cx - 3 * t, m, 5 * t, t, mark);
            c.FillRect(cx - t, m + t, t, H - 2 * t, mark);
            c.FillRect(cx - 3 * t, m + H - t, 5 * t, t, mark);
        }
    } else {
        c.FillRect(cx, m, t + (selectionEndX - cursorX) / 256, H - 2 * t, mark);
    }

    if (!name.IsEmpty()) {
        // Only the characters in view go into the path: a long line costs
        // its advances, not its outlines.
        const char* text = name.GetText();
        const int end = name.GetLength();
        c.TextWidth(text, fontSize, 1);
        int64_t x = 0;
        int i = 0;
        while (i < end) {
            int n;
            int code = DecodeChar(text, i, end, n);
            int advance = c.TextAdvance(code, fontSize);
            if (x + advance >= scrollX)
                break;
            x += advance;
            i += n;
        }
        const int start = i;
        const int64_t startX = x;
        const int64_t right = int64_t(scrollX) + int64_t(width) * 256;
        while (i < end && x <= right) {
            int n;
            int code = DecodeChar(text, i, end, n);
            x += c.TextAdvance(code, fontSize);
            i += n;
        }
        if (i > start) {
            int64_t px = int64_t(m) * 256 - scrollX + startX;
            c.FillText(int(px), (m + H - H * 7 / 10) * 256, fontSize, text + start, i - start, c.colorSlots[7]);
        }
    }

    if (textWidth / 256 > width) {
        if (scrollX != 0) {
            for (int pass = 0; pass < 2; ++pass) {
                c.AddPathPoint((m + 4 * t) * 256, (m + 2 * t) * 256, PathMove);
                c.AddPathPoint((m + 4 * t) * 256, (m + 6 * t) * 256, PathLine);
                c.AddPathPoint(m * 256, (m + 4 * t) * 256, PathLine);
                c.AddPathPoint((m + 4 * t) * 256, (m + 2 * t) * 256, PathLine);
                if (pass == 0)
                    c.FillPath(c.colorSlots[2], 1, 0);
                else
                    c.StrokePath(c.colorSlots[6], 64, 1);
            }
        }
        if (width != (textWidth - scrollX) / 256)
            c.DrawTriangle(1, W - 4 * t, m + 2 * t, 4 * t, 4 * t, c.colorSlots[2], c.colorSlots[6], 0);
    }
    return true;
}
