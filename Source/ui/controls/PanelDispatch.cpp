// Panel drawing and the routing of pointer, wheel and key events.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"
#include "ui/controls/UiState.h"

namespace {

bool Contains(const Control& c, int px, int py)
{
    return c.x <= px && px < c.x + c.width && c.y <= py && py < c.y + c.height;
}

bool SkippedWhileBusy(const Control& c)
{
    if (c.name.IsEmpty())
        return false;
    const char* n = c.name.GetText();
    return CompareText(n, "Main", false) == 0 || CompareText(n, "LeftPanel", false) == 0
        || CompareText(n, "RightPanel", false) == 0;
}

// Clip and origin of the canvas, kept across a draw that needs the whole
// canvas for a moment (the dimming and frame of pop-ups), so that the
// panels around go on with their own clips afterwards.
struct SavedClip {
    explicit SavedClip(Canvas& canvas)
        : c(canvas)
        , stack(canvas.clipStack)
        , state {canvas.clipXMin, canvas.clipYMin, canvas.clipXMax, canvas.clipYMax,
              canvas.originX, canvas.originY, canvas.centreX, canvas.centreY,
              int(canvas.clipValid)}
    {
    }
    void Restore()
    {
        c.clipStack = stack;
        c.clipXMin = state.clipXMin;
        c.clipYMin = state.clipYMin;
        c.clipXMax = state.clipXMax;
        c.clipYMax = state.clipYMax;
        c.originX = state.originX;
        c.originY = state.originY;
        c.centreX = state.centreX;
        c.centreY = state.centreY;
        c.clipValid = uint32_t(state.clipValid);
    }
    Canvas& c;
    Array<ClipState> stack;
    ClipState state;
};

} // namespace

void Panel::ToContent(int& px, int& py) const
{
    if (vertical)
        py += scrollOffset;
    else
        px += scrollOffset;
}

Control* Panel::PreviousChild(const Control* child) const
{
    Control* previous = nullptr;
    for (Control* c = firstChild; c && c != child; c = c->next)
        previous = c;
    return previous;
}

Control* Panel::HitChild(int px, int py) const
{
    // Pop-ups are the last children; a modal one takes every point, a
    // non-modal one only its own and passes the rest back.
    for (Control* c = lastChild; c && (c->flags & ControlFlag::Popup); c = PreviousChild(c)) {
        if (!(c->flags & ControlFlag::NonModal))
            return Contains(*c, px, py) ? c : nullptr;
        if (Contains(*c, px, py))
            return c;
    }
    for (Control* c = firstChild; c; c = c->next)
        if (!(c->flags & ControlFlag::Hidden) && Contains(*c, px, py))
            return c;
    return nullptr;
}

void Panel::KeepBackdrop(const Canvas& c)
{
    if (!c.clipValid || !c.pixels) {
        backdrop.reset();
        return;
    }
    if (!backdrop)
        backdrop = std::make_unique<Backdrop>();
    Backdrop& b = *backdrop;
    b.canvasPixels = c.pixels;
    b.canvasWidth = c.width;
    b.canvasHeight = c.height;
    b.stride = c.stride;
    b.x0 = c.clipXMin;
    b.y0 = c.clipYMin;
    b.x1 = c.clipXMax;
    b.y1 = c.clipYMax;
    b.drawsBehind = DrawsBehindPopups();
    const size_t w = size_t(b.x1 - b.x0 + 1);
    b.pixels.resize(w * size_t(b.y1 - b.y0 + 1));
    for (int y = b.y0; y <= b.y1; ++y)
        std::memcpy(&b.pixels[size_t(y - b.y0) * w], c.pixels + size_t(y) * size_t(c.stride) + size_t(b.x0) * 4, w * 4);
}

bool Panel::RestoreBackdrop(Canvas& c, const std::vector<ClipRect>& skip) const
{
    if (!backdrop || !c.clipValid)
        return false;
    const Backdrop& b = *backdrop;
    if (b.drawsBehind != DrawsBehindPopups() || b.canvasPixels != c.pixels || b.canvasWidth != c.width
        || b.canvasHeight != c.height || b.stride != c.stride || b.x0 != c.clipXMin || b.y0 != c.clipYMin
        || b.x1 != c.clipXMax || b.y1 != c.clipYMax)
        return false;
    const size_t w = size_t(b.x1 - b.x0 + 1);
    auto copy = [&](int y, int x0, int x1) {
        std::memcpy(c.pixels + size_t(y) * size_t(c.stride) + size_t(x0) * 4,
            &b.pixels[size_t(y - b.y0) * w + size_t(x0 - b.x0)], size_t(x1 - x0 + 1) * 4);
    };
    // Bands of rows between the skipped clips' top and bottom edges share
    // the columns to copy.
    std::vector<int> edges{b.y0, b.y1 + 1};
    for (const ClipRect& r : skip) {
        edges.push_back(std::clamp(r.y0, b.y0, b.y1 + 1));
        edges.push_back(std::clamp(r.y1 + 1, b.y0, b.y1 + 1));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<std::pair<int, int>> spans;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int top = edges[k], bottom = edges[k + 1] - 1;
        spans.clear();
        for (const ClipRect& r : skip)
            if (r.y0 <= top && r.y1 >= top && r.x0 <= r.x1)
                spans.emplace_back(std::max(r.x0, b.x0), std::min(r.x1, b.x1));
        std::sort(spans.begin(), spans.end());
        int from = b.x0;
        for (int y = top; y <= bottom; ++y) {
            from = b.x0;
            for (const auto& [x0, x1] : spans) {
                if (x0 > from)
                    copy(y, from, x0 - 1);
                from = std::max(from, x1 + 1);
            }
            if (from <= b.x1)
                copy(y, from, b.x1);
        }
    }
    return true;
}

namespace {

// Where the pop-up draw under way notes the clips its controls cover
// whole; none outside one. Main thread only.
std::vector<Panel::ClipRect>* g_panelCovered = nullptr;

} // namespace

bool Panel::Draw(Canvas* canvas)
{
    if (WindowVisible() != 1)
        return false;
    // Drawn on its own rather than within its parent's draw.
    const bool alone = canvas == nullptr;
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int O = scrollOffset;
    const int V = ViewLength();
    const uint32_t background = c.colorSlots[SlotBackground];

    if (flags & ControlFlag::SeparatorLine) {
        uint32_t line = background;
        if (c.nightMode)
            NightModeColor(line);
        if (vertical)
            c.FillRect(width - 1, O, 1, height, line);
        else
            c.FillRect(O + width - 1, 0, 1, height, line);
    }
    const bool dimming = (flags & ControlFlag::Popup) && !(flags & ControlFlag::NoDim);
    // Restored only outside the clips the last draw covered whole.
    bool partly = false;
    std::vector<ClipRect> covered;
    if (dimming) {
        // The window behind is dimmed once per draw of it; a draw of the
        // pop-up alone puts back the dimmed pixels under itself, or draws
        // the window again whole when something behind was drawn since.
        if (alone) {
            partly = backdrop && !backdrop->covered.empty();
            if (!RestoreBackdrop(c, partly ? backdrop->covered : covered)) {
                Control* root = GetRoot();
                return root != this && root->Draw(nullptr);
            }
        } else {
            SavedClip saved(c);
            c.ResetClip();
            c.FillRect(0, 0, c.width, c.height, 0x80000000);
            saved.Restore();
            KeepBackdrop(c);
        }
    } else if ((flags & ControlFlag::Popup) && (flags & ControlFlag::AtStoredPosition) && framed) {
        int ax = c.originX + (vertical ? 0 : O), ay = c.originY + (vertical ? O : 0);
        SavedClip saved(c);
        c.ResetClip();
        c.FillRect(ax - 1, ay - 1, width + 2, height + 2, background);
        saved.Restore();
    }
    if (firstChild && O < 0) {
        if (vertical)
            c.FillRect(0, O, width, -O, background);
        else
            c.FillRect(O, 0, -O, height, background);
    }

    std::vector<ClipRect>* outerCovered = g_panelCovered;
    if (dimming) {
        covered.reserve(backdrop ? backdrop->covered.size() : 0);
        g_panelCovered = &covered;
    }
    const bool cull = lastChild && !(lastChild->flags & ControlFlag::Popup);
    for (Control* child = firstChild; child; child = child->next) {
        if (BusyFlagHeld() && SkippedWhileBusy(*child))
            continue;
        if (cull) {
            int P = vertical ? child->y : child->x;
            int L = vertical ? child->height : child->width;
            if (int64_t(P) + L < O)
                continue;
            if (int64_t(P) - O > V)
                break;
        }
        if (child->flags & ControlFlag::Hidden)
            continue;
        int depth = c.clipStack.GetCount();
        Canvas* childCanvas = child->GetCanvas(&c);
        if (childCanvas && childCanvas->clipValid) {
            if (g_panelCovered && child->PaintsWholeClip(*childCanvas))
                g_panelCovered->push_back(ClipRect{childCanvas->clipXMin, childCanvas->clipYMin,
                    childCanvas->clipXMax, childCanvas->clipYMax});
            const uint32_t cuts = childCanvas->textCuts;
            child->Draw(childCanvas);
            child->textCut = childCanvas->textCuts != cuts;
        }
        // Whatever the child pushed comes off, restoring this panel's clip.
        while (c.clipStack.GetCount() > depth)
            c.PopClip();
    }
    if (dimming) {
        g_panelCovered = outerCovered;
        if (backdrop) {
            // What the restore left alone must have been covered again, else
            // the pop-up is drawn once more over the whole backdrop.
            if (partly && covered != backdrop->covered) {
                backdrop->covered.clear();
                return Draw(nullptr);
            }
            backdrop->covered = std::move(covered);
        }
    }

    int64_t after = int64_t(V) + O - contentLength;
    if (after > 0) {
        if (vertical)
            c.FillRect(0, contentLength, width, int(after), background);
        else
            c.FillRect(contentLength, 0, int(after), height, background);
    }

    const int S = c.spacing;
    uint32_t accent = c.colorSlots[SlotAccent];
    if (pressedChild && scrolling && contentLength > V && contentLength > 0) {
        accent = (accent & 0x00FFFFFF) | 0xC0000000;
        int64_t start = O + int64_t(V) * O / contentLength;
        int64_t end = start + int64_t(V) * V / contentLength;
        if (vertical)
            c.PathRect(-4 * S * 256, int(start * 256), 4 * S * 256, int(end * 256), 4 * S * 256);
        else
            c.PathRect(int(start * 256), -4 * S * 256, int(end * 256), 4 * S * 256, 4 * S * 256);
        c.FillPath(accent, 1, 0);
    }
    // A stack of whole pages (the side panels' history, a tab's pages)
    // shows one page at a time: a hint there would point at a hidden page
    // and be drawn over the shown one's controls.
    bool pages = V > 0 && firstChild;
    for (Control* child = firstChild; pages && child; child = child->next)
        if (!(child->flags & (ControlFlag::Hidden | ControlFlag::Popup)))
            pages = (vertical ? child->height : child->width) == V;
    if (!noScrolling && !pages) {
        const int G = c.baseSize * 3 / 10;
        const int along = 4 * S, notch = 3 * S / 2;
        if (vertical) {
            int x0 = (width - G) / 2;
            if (O > 0)
                c.DrawTriangle(0, x0, O + 2, G, along, accent, background, notch);
            if (int64_t(V) + O < contentLength)
                c.DrawTriangle(2, x0, O + V - along - 2, G, along, accent, background, notch);
        } else {
            int y0 = (height - G) / 2;
            if (O > 0)
                c.DrawTriangle(3, O + 2, y0, along, G, accent, background, notch);
            if (int64_t(V) + O < contentLength)
                c.DrawTriangle(1, O + V - along - 2, y0, along, G, accent, background, notch);
        }
    }
    return true;
}

bool Panel::Press(int px, int py)
{
    Canvas* canvas = GetCanvas(nullptr);
    const int B = canvas ? canvas->baseSize : 0;
    if (vertical)
        stripPress = width > 2 * B && px < B;
    else
        stripPress = height > 2 * B && py < B;
    ToContent(px, py);
    Control* hit = HitChild(px, py);
    if (!hit)
        return false;
    pressedChild = hit;
    scrolling = 0;
    hit->flags |= ControlFlag::Pressed;
    if (!hit->Press(px - hit->x, py - hit->y))
        hit->Draw(nullptr);
    return true;
}

bool Panel::Drag(int px, int py, int dx, int dy)
{
    if (!pressedChild)
        return false;
    ToContent(px, py);
    if (pressedChild->Drag(px - pressedChild->x, py - pressedChild->y, dx, dy))
        return true;
    if (noScrolling || contentLength < ViewLength())
        return false;
    if (stripPress) {
        int64_t along = vertical ? dy : dx;
        int64_t view = vertical ? height : width;
        if (view > 0)
            scrollOffset += int(along * contentLength / view);
    } else {
        scrollOffset -= vertical ? dy : dx;
    }
    scrolling = 1;
    Draw(nullptr);
    return true;
}

bool Panel::Release(int px, int py)
{
    if (!pressedChild)
        return false;
    ClampScroll();
    Control* child = pressedChild;
    child->flags &= ~ControlFlag::Pressed;
    pressedChild = nullptr;
    scrolling = 0;
    ToContent(px, py);
    child->Release(px - child->x, py - child->y);
    return false;
}

bool Panel::Zoom(int px, int py, double factor, int extra)
{
    int cx = px, cy = py;
    ToContent(cx, cy);
    Control* hit = HitChild(cx, cy);
    if (!hit)
        return false;
    if (hit->Zoom(cx - hit->x, cy - hit->y, factor, extra))
        return true;
    if (noScrolling || contentLength < ViewLength())
        return false;
    scrollOffset += factor > 1 ? -64 : 64;
    ClampScroll();
    Draw(nullptr);
    return true;
}

bool Panel::Click(int px, int py)
{
    ToContent(px, py);
    Control* hit = HitChild(px, py);
    return hit ? hit->Click(px - hit->x, py - hit->y) : false;
}

bool Panel::LongClick(int px, int py)
{
    ToContent(px, py);
    Control* hit = HitChild(px, py);
    return hit ? hit->LongClick(px - hit->x, py - hit->y) : false;
}

bool Panel::Key(int code, int, int)
{
    if (code == 27 && parent && next)
        return Destroy(true, true);
    return false;
}
