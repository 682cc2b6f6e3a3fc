// Text boxes: wrapping, the kinds of shortening with "...", aligned
// boxes, and the queue of map labels kept apart by the label mask.
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/TextChars.h"

#include <algorithm>
#include <climits>

namespace {

inline int Clamp32(int64_t v)
{
    return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : int(v));
}

// Lays lines out over one text with the canvas's font at one size; every
// width is measured through the canvas so the rules match the drawing.
class LineLayout {
public:
    LineLayout(Canvas& canvas, const char* text, int size)
        : m_canvas(canvas), m_text(text), m_end(TextEnd(text, 0)), m_size(size)
    {
    }

    int End() const { return m_end; }

    int Advance(int code)
    {
        const Glyph* glyph;
        return m_canvas.CharAdvance(code, m_size, glyph);
    }

    // The character ending just before byte i (i > stop): its start.
    int PreviousStart(int i, int stop, int& code) const
    {
        int j = i - 1;
        while (j > stop && i - j < 3 && (uint8_t(m_text[j]) & 0xC0) == 0x80)
            --j;
        int n;
        code = DecodeChar(m_text, j, m_end, n);
        if (j + n != i) {
            // Stray continuation bytes count one by one.
            j = i - 1;
            code = DecodeChar(m_text, j, m_end, n);
        }
        return j;
    }

    int Measure(int start, int end)
    {
        int64_t w = 0;
        for (int i = start; i < end;) {
            int n;
            int code = DecodeChar(m_text, i, end, n);
            i += n;
            w += Advance(code);
        }
        return Clamp32(w);
    }

    // The longest start of [start, end) that "..." can follow and stay
    // within limit; blanks before the dots go. A character is never split.
    // width gets the start's width.
    int FitBeforeDots(int start, int end, int limit, int& width)
    {
        const int64_t room = int64_t(limit) - 3 * int64_t(Advance('.'));
        int64_t w = 0, keptWidth = 0;
        int kept = start;
        for (int i = start; i < end;) {
            int n;
            int code = DecodeChar(m_text, i, end, n);
            w += Advance(code);
            if (w > room)
                break;
            i += n;
            if (code >= 33) {
                kept = i;
                keptWidth = w;
            }
        }
        width = Clamp32(keptWidth);
        return kept;
    }

    // The next line from start: wrapped at break opportunities when wrap is
    // set, else cut before the character that reaches the width. next is
    // where the following line starts.
    TextLine Forward(int start, int limit, bool wrap, int& next)
    {
        int64_t w = 0;
        int lineEnd = -1;
        int64_t lineWidth = 0;
        int breakPos = -1;
        int64_t breakWidth = 0;
        int i = start;
        while (i < m_end) {
            int n;
            int code = DecodeChar(m_text, i, m_end, n);
            if (code == '\n')
                break;
            int a = Advance(code);
            if (w + a >= limit) {
                if (code == ' ' || code == '\t') {
                    lineEnd = i; // the blanks go at the break
                } else if (wrap && breakPos > start) {
                    lineEnd = breakPos;
                    lineWidth = breakWidth;
                } else if (i == start) {
                    lineEnd = i + n;
                    lineWidth = a;
                } else {
                    lineEnd = i;
                }
                if (lineEnd == i)
                    lineWidth = w;
                break;
            }
            w += a;
            i += n;
            if (BreaksAfter(code)) {
                breakPos = i;
                breakWidth = w;
            }
        }
        if (lineEnd < 0) {
            lineEnd = i;
            lineWidth = w;
        }
        int trimmed = lineEnd;
        while (trimmed > start && m_text[trimmed - 1] == ' ') {
            --trimmed;
            lineWidth -= m_size / 4;
        }
        next = lineEnd;
        bool newline = false;
        while (next < m_end && uint8_t(m_text[next]) < 33) {
            if (m_text[next] == '\n') {
                if (newline)
                    break;
                newline = true;
            }
            ++next;
        }
        return TextLine{Clamp32(lineWidth), start, trimmed - start};
    }

    // The line ending at end, formed backwards down to stop; prev is where
    // the line before it ends.
    TextLine Backward(int stop, int end, int limit, bool wrap, int& prev)
    {
        int64_t w = 0;
        int lineStart = -1;
        int64_t lineWidth = 0;
        int breakPos = -1;
        int64_t breakWidth = 0;
        int i = end;
        while (i > stop) {
            int code;
            int j = PreviousStart(i, stop, code);
            if (code == '\n')
                break;
            int a = Advance(code);
            if (w + a >= limit) {
                // A break right after the character that does not fit is
                // the best one.
                if ((code == ' ' || code == '\t' || (wrap && BreaksAfter(code))) && i < end) {
                    lineStart = i;
                } else if (wrap && breakPos >= 0 && breakPos < end) {
                    lineStart = breakPos;
                    lineWidth = breakWidth;
                } else if (i == end) {
                    lineStart = j;
                    lineWidth = a;
                } else {
                    lineStart = i;
                }
                if (lineStart == i)
                    lineWidth = w;
                break;
            }
            w += a;
            if (BreaksAfter(code)) {
                breakPos = i;
                breakWidth = w - a;
            }
            i = j;
        }
        if (lineStart < 0) {
            lineStart = i;
            lineWidth = w;
        }
        int trimmed = end;
        while (trimmed > lineStart && m_text[trimmed - 1] == ' ') {
            --trimmed;
            lineWidth -= m_size / 4;
        }
        prev = lineStart;
        bool newline = false;
        while (prev > stop && uint8_t(m_text[prev - 1]) < 33) {
            if (m_text[prev - 1] == '\n') {
                if (newline)
                    break;
                newline = true;
            }
            --prev;
        }
        return TextLine{Clamp32(lineWidth), lineStart, trimmed - lineStart};
    }

private:
    Canvas& m_canvas;
    const char* m_text;
    int m_end;
    int m_size;
};

int AlignedX(int x, int w, int lineWidth, int align)
{
    switch (align % 3) {
    case 1:
        return Clamp32(int64_t(x) + (int64_t(w) - lineWidth) / 2);
    case 2:
        return Clamp32(int64_t(x) + w - lineWidth);
    default:
        return x;
    }
}

int AlignedY(int y, int h, int lines, int size, int align)
{
    int64_t block = int64_t(lines) * size;
    int64_t top = y;
    switch (align / 3) {
    case 1:
        top = y + (h - block) / 2;
        break;
    case 2:
        top = y + h - block;
        break;
    default:
        break;
    }
    return Clamp32(std::max<int64_t>(top, y));
}

} // namespace

bool Canvas::AddTextSpan(int x, int y, int size, const char* text, int length)
{
    return length > 0 && AddTextPath(x, y, size, text, length);
}

bool Canvas::PrepareLayout(const char* text, int size)
{
    // A text box starts a new path even when it lays out nothing, so the
    // caller's fill never repaints the previous shape.
    if (pathConsumed) {
        path.SetCount(0);
        pathConsumed = false;
    }
    if (!text || font.unitsPerEm <= 0 || size <= 0)
        return false;
    textScale = Clamp32(int64_t(size) * 256 / font.unitsPerEm);
    return true;
}

bool Canvas::WrapText(int w, int size, const char* text, Array<TextLine>& out)
{
    out.SetCount(0);
    if (!PrepareLayout(text, size))
        return false;
    LineLayout layout(*this, text, size);
    int pos = 0;
    while (pos < layout.End()) {
        int next;
        TextLine line = layout.Forward(pos, w, true, next);
        if (!out.Add(line))
            break;
        pos = next;
    }
    return true;
}

bool Canvas::DrawTextBox(int x, int y, int w, int h, TextAlign align, int size, const char* text)
{
    if (!PrepareLayout(text, size))
        return false;
    LineLayout layout(*this, text, size);
    bool wrap = int64_t(h) >= 2 * int64_t(size);
    int maxLines = h / size;
    Array<TextLine> lines;
    int pos = 0;
    while (pos < layout.End() && lines.GetCount() < maxLines) {
        int next;
        if (!lines.Add(layout.Forward(pos, w, wrap, next)))
            break;
        pos = next;
    }
    bool cut = pos < layout.End();
    int count = lines.GetCount();
    int top = AlignedY(y, h, count, size, align);
    int dots = 3 * layout.Advance('.');
    for (int k = 0; k < count; ++k) {
        TextLine line = lines[k];
        int ly = Clamp32(int64_t(top) + int64_t(k) * size);
        if (k == count - 1 && cut) {
            // As many characters as "..." needs give way to it.
            int partWidth;
            int keep = layout.FitBeforeDots(line.start, line.start + line.length, w, partWidth) - line.start;
            int lx = AlignedX(x, w, partWidth + dots, align);
            AddTextSpan(lx, ly, size, text + line.start, keep);
            ++textCuts;
            if (dots <= w)
                AddTextPath(Clamp32(int64_t(lx) + partWidth), ly, size, "...", 3);
        } else {
            AddTextSpan(AlignedX(x, w, line.width, align), ly, size, text + line.start, line.length);
        }
    }
    return true;
}

bool Canvas::DrawTextBoxStart(int x, int y, int w, int h, TextAlign align, int size, const char* text)
{
    if (!PrepareLayout(text, size))
        return false;
    LineLayout layout(*this, text, size);
    const int end = layout.End();
    int lineEnd = 0;
    while (lineEnd < end && text[lineEnd] != '\n')
        ++lineEnd;
    int rest = lineEnd;
    while (rest < end && uint8_t(text[rest]) < 33)
        ++rest;
    int trimmed = lineEnd;
    while (trimmed > 0 && uint8_t(text[trimmed - 1]) < 33)
        --trimmed;
    const int ly = AlignedY(y, h, 1, size, align);
    const int whole = layout.Measure(0, trimmed);
    if (rest >= end && whole <= w) {
        AddTextSpan(AlignedX(x, w, whole, align), ly, size, text, trimmed);
        return true;
    }
    const int dots = 3 * layout.Advance('.');
    int partWidth;
    const int keep = layout.FitBeforeDots(0, trimmed, w, partWidth);
    const int lx = AlignedX(x, w, partWidth + dots, align);
    AddTextSpan(lx, ly, size, text, keep);
    ++textCuts;
    if (dots <= w)
        AddTextPath(Clamp32(int64_t(lx) + partWidth), ly, size, "...", 3);
    return true;
}

bool Canvas::DrawTextBoxTail(int x, int y, int w, int h, TextAlign align, int size, const char* text)
{
    if (!PrepareLayout(text, size))
        return false;
    LineLayout layout(*this, text, size);
    bool wrap = int64_t(h) >= 2 * int64_t(size);
    int maxLines = h / size;
    Array<TextLine> lines; // bottom line first
    int end = layout.End();
    while (end > 0 && uint8_t(text[end - 1]) < 33)
        --end;
    while (end > 0 && lines.GetCount() < maxLines) {
        int prev;
        if (!lines.Add(layout.Backward(0, end, w, wrap, prev)))
            break;
        end = prev;
    }
    bool cut = end > 0;
    int count = lines.GetCount();
    int top = AlignedY(y, h, count, size, align);
    int dot = layout.Advance('.');
    for (int k = 0; k < count; ++k) {
        TextLine line = lines[count - 1 - k];
        int ly = Clamp32(int64_t(top) + int64_t(k) * size);
        if (k == 0 && cut) {
            // As many characters as "..." needs give way to it, from the front.
            const int lineEnd = line.start + line.length;
            int skip = 0;
            int rest = line.width;
            while (skip < line.length && int64_t(rest) + 3 * int64_t(dot) > w) {
                int n;
                DecodeChar(text, line.start + skip, lineEnd, n);
                skip += n;
                rest = layout.Measure(line.start + skip, lineEnd);
            }
            int lx = AlignedX(x, w, 3 * dot + rest, align);
            ++textCuts;
            if (3 * int64_t(dot) <= w)
                AddTextPath(lx, ly, size, "...", 3);
            AddTextSpan(Clamp32(int64_t(lx) + 3 * dot), ly, size, text + line.start + skip, line.length - skip);
        } else {
            AddTextSpan(AlignedX(x, w, line.width, align), ly, size, text + line.start, line.length);
        }
    }
    return true;
}

bool Canvas::DrawTextBoxMiddle(int x, int y, int w, int h, TextAlign align, int size, const char* text)
{
    if (!PrepareLayout(text, size))
        return false;
    LineLayout layout(*this, text, size);
    int end = layout.End();
    int dot = layout.Advance('.');
    if (int64_t(h) >= 2 * int64_t(size)) {
        int headMax = h / size - 1;
        Array<TextLine> heads;
        int pos = 0;
        while (pos < end && heads.GetCount() < headMax) {
            int next;
            if (!heads.Add(layout.Forward(pos, w, true, next)))
                break;
            pos = next;
        }
        if (pos >= end)
            return DrawTextBox(x, y, w, h, align, size, text);
        int tailEnd = end;
        while (tailEnd > pos && uint8_t(text[tailEnd - 1]) < 33)
            --tailEnd;
        int prev;
        TextLine tail = layout.Backward(pos, tailEnd, w, true, prev);
        bool whole = tail.start <= pos;
        int count = heads.GetCount();
        for (int k = 0; k < count; ++k) {
            TextLine line = heads[k];
            int ly = Clamp32(int64_t(y) + int64_t(k) * size);
            if (k == count - 1 && !whole) {
                int partWidth;
                int keep = layout.FitBeforeDots(line.start, line.start + line.length, w, partWidth) - line.start;
                int lx = AlignedX(x, w, partWidth + 3 * dot, align);
                AddTextSpan(lx, ly, size, text + line.start, keep);
                ++textCuts;
                AddTextPath(Clamp32(int64_t(lx) + partWidth), ly, size, "...", 3);
            } else {
                AddTextSpan(AlignedX(x, w, line.width, align), ly, size, text + line.start, line.length);
            }
        }
        int ly = Clamp32(int64_t(y) + int64_t(count) * size);
        AddTextSpan(AlignedX(x, w, tail.width, align), ly, size, text + tail.start, tail.length);
        return true;
    }

    // One line: characters from the front and the back in turn while both
    // parts fit.
    int head = 0, tail = end;
    int64_t width = 0;
    bool headDone = false, tailDone = false;
    while (!(headDone && tailDone) && head < tail) {
        if (!headDone) {
            int n;
            int code = DecodeChar(text, head, end, n);
            int a = code == '\n' ? 0 : layout.Advance(code);
            if (code == '\n') {
                headDone = true;
            } else if (width + a < w) {
                head += n;
                width += a;
            } else {
                break;
            }
        }
        if (!tailDone && head < tail) {
            int code;
            int j = layout.PreviousStart(tail, head, code);
            int a = code == '\n' ? 0 : layout.Advance(code);
            if (code == '\n') {
                tailDone = true;
            } else if (width + a < w) {
                tail = j;
                width += a;
            } else {
                break;
            }
        }
    }
    int ly = AlignedY(y, h, 1, size, align);
    if (head >= tail) {
        AddTextPath(AlignedX(x, w, Clamp32(width), align), ly, size, text, end);
        return true;
    }
    // Characters give way to "..." from the longer side until all three fit.
    int keep = head;
    int headWidth = layout.Measure(0, keep);
    int tailWidth = layout.Measure(tail, end);
    while ((keep > 0 || tail < end) && int64_t(headWidth) + 3 * int64_t(dot) + tailWidth > w) {
        if (keep > 0 && (headWidth >= tailWidth || tail >= end)) {
            int code;
            keep = layout.PreviousStart(keep, 0, code);
            headWidth = layout.Measure(0, keep);
        } else {
            int n;
            DecodeChar(text, tail, end, n);
            tail += n;
            tailWidth = layout.Measure(tail, end);
        }
    }
    int total = Clamp32(int64_t(headWidth) + 3 * dot + tailWidth);
    int lx = AlignedX(x, w, total, align);
    AddTextSpan(lx, ly, size, text, keep);
    ++textCuts;
    if (3 * int64_t(dot) <= w)
        AddTextPath(Clamp32(int64_t(lx) + headWidth), ly, size, "...", 3);
    AddTextSpan(Clamp32(int64_t(lx) + headWidth + 3 * dot), ly, size, text + tail, end - tail);
    return true;
}

bool Canvas::DrawTextInBox(int x, int y, int w, int h, const char* text, const TextStyle& style)
{
    if (!HasVisibleText(text))
        return false;
    const TextAlign align = style.align;
    int64_t size = int64_t(style.sizePercent) * baseSize / 100;
    size = std::min<int64_t>({size, h, w});
    if (size <= 0)
        return false;
    int size8 = Clamp32(size * 256);
    int x8 = Clamp32(int64_t(x) * 256), y8 = Clamp32(int64_t(y) * 256);
    int w8 = Clamp32(int64_t(w) * 256), h8 = Clamp32(int64_t(h) * 256);
    bool laid;
    if (align == AlignSingleLine)
        laid = AddTextPath(x8, y8, size8, text, 0);
    else if (style.mode == TextWrap)
        laid = DrawTextBox(x8, y8, w8, h8, align, size8, text);
    else if (style.mode == TextKeepStart)
        laid = DrawTextBoxStart(x8, y8, w8, h8, align, size8, text);
    else if (style.mode == TextKeepEnds)
        laid = DrawTextBoxMiddle(x8, y8, w8, h8, align, size8, text);
    else
        laid = DrawTextBoxTail(x8, y8, w8, h8, align, size8, text);
    if (!laid)
        return false;
    uint32_t colour = style.colour;
    if (colour == 0 && style.slot >= 0 && style.slot < kColorSlotCount)
        colour = colorSlots[style.slot];
    FillPath(colour, 1, 0);
    return true;
}

bool Canvas::QueueLabel(const char* text, int x, int y, int w, int h, uint32_t colour, int flags,
    uint32_t second)
{
    if (!HasVisibleText(text))
        return true;
    if (!labelMask.Reserve(x >> 8, y >> 8, w >> 8, h >> 8))
        return false;
    TextLabel* label = labels.AddEmpty();
    if (!label)
        return false;
    label->text.Set(text);
    label->x = x;
    label->y = y;
    label->w = w;
    label->h = h;
    label->colour = colour;
    label->flags = flags;
    label->second = second;
    return true;
}

bool Canvas::DrawLabels()
{
    for (const TextLabel& label : labels) {
        if (label.flags & 1) {
            PathRect(label.x, label.y, Clamp32(int64_t(label.x) + label.w),
                Clamp32(int64_t(label.y) + label.h), 0);
            FillPath(label.second, 1, 0);
        }
        if (!AddTextPath(label.x, label.y, label.h, label.text.GetText(), 0))
            continue;
        if (label.flags & 4)
            StrokePath(label.colour, label.h / 32, 1);
        if (label.flags & 2)
            StrokePath(label.second, label.h / 16, 1);
        FillPath(label.colour, 1, 0);
    }
    return true;
}
