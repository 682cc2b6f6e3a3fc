// The message and progress rows of the pop-ups and of the progress list.
#include "ui/surface/LogContents.h"

#include "foundation/CallTrace.h"

#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/Panel.h"
#include "ui/controls/UiState.h"

#include <algorithm>

namespace {

constexpr int kIconClose = 18;
constexpr int kIconChecked = 9;

// The rounded card the pop-up rows draw over the map; opaque while a long
// foreground operation runs, so the progress stays readable.
void DrawCard(Canvas& c, int m, int W, int H)
{
    uint32_t fill = c.colorSlots[SlotContentBox];
    if (!BusyFlagHeld())
        fill = (fill & 0x00FFFFFF) | 0xEB000000;
    c.PathRect(m * 256, m * 256, W * 256, H * 256, 8 * 256);
    c.FillPath(fill, 1, 0);
    c.PathRect(m * 256, m * 256, W * 256, H * 256, 8 * 256);
    c.StrokePath(c.colorSlots[SlotContentText], 256, 1);
}

struct ProgressGeometry {
    int x0, H2, E, C, D, G;
};

// The progress a row's detail text holds: a percentage, or below 0 a final
// state (above -11 an error).
double ProgressValue(const Content& row)
{
    String detail;
    detail.Assign(row.detailText);
    double V = 0;
    detail.ReadReal(V);
    return V;
}

// The state label or the bar, shared by the pop-up row and the list row;
// labelX and iconX are the final state's offsets from C.
void DrawProgressValue(Canvas& c, const Content& row, ProgressEntry* entry, const ProgressGeometry& g,
    int labelX, int iconX, int m)
{
    const int S = c.spacing;
    const double V = ProgressValue(row);
    const int labelH = g.H2 - g.H2 / 3 - S;
    if (V < 0) {
        bool error = V > -11;
        const char* label = Translation::Lookup(error ? "Error" : "Ready");
        c.DrawTextInBox(g.C + labelX, g.x0 + S + g.H2 / 4, g.D, labelH, label,
            {SlotContentText, AlignBottomLeft, 25});
        c.DrawIcon(
            g.C + iconX, m + g.H2 / 2, g.G, g.G, error ? kIconClose : kIconChecked, SlotContentText, 0);
        return;
    }
    const int L = g.D - 20 * S;
    const int K = g.H2 / 3 + S;
    const int y = g.x0 + S + g.H2 / 2;
    const int start = g.C + 8 * S;
    c.FillRect(start, y, L, K, c.colorSlots[SlotGrey]);
    const int N = int(V / 100 * L);
    const uint32_t bar = c.colorSlots[SlotButtonSelected];
    int mode = entry ? entry->mode : 0;
    if (mode == 0) {
        c.FillRect(start, y, N, K, bar);
        String percent;
        percent.Assign(row.detailText);
        percent.Append("%");
        c.DrawTextInBox(g.C - 8 * S, g.x0 + S + g.H2 / 4, g.D, labelH, percent.GetText(),
            {SlotContentText, AlignBottomLeft, 25});
        return;
    }
    // The running indicator: a block of 30 percent of the track that wraps
    // round from the end to the start.
    const int block = int(L * 0.3);
    if (V >= 30) {
        c.FillRect(start + N - block, y, block, K, bar);
        if (entry)
            entry->drawing = true;
    } else {
        c.FillRect(start, y, N, K, bar);
        if (entry && entry->drawing) {
            int tail = int((0.3 - V / 100) * L);
            c.FillRect(start + L - tail, y, tail, K, bar);
        }
    }
}

// How the pop-up row and the list row differ in the layout they share: the
// pop-up's card or the list's box behind, and in spacings the room below
// the content, the room the name leaves at its right for the close mark,
// and the final state's label offset (beyond the icon) and icon offset.
struct ProgressRowShape {
    bool card;
    int below;
    int nameTrim;
    int labelX;
    int iconX;
};
constexpr ProgressRowShape kPopupRow = {true, 3, 12, 7, 8};
constexpr ProgressRowShape kListRow = {false, 2, 0, 11, 12};

// Where a row's parts go; no drawing.
ProgressGeometry RowGeometry(const Canvas& c, const Content& row, const ProgressRowShape& shape)
{
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = row.width - 2 * m;
    const int H = row.height - 2 * m;
    ProgressGeometry g;
    g.x0 = m + S;
    g.H2 = H - shape.below * S;
    g.E = (7 * H - 7 * shape.below * S) / 10;
    g.C = g.x0 + g.E;
    g.D = W - 2 * S - g.E;
    g.G = int(g.E * 0.8);
    return g;
}

// The stop mark of stoppable work: a square in the room right of the bar,
// centred on the bar's line.
struct StopBox {
    int x, y, side;
};
StopBox StopMarkBox(const Canvas& c, const ProgressGeometry& g)
{
    const int S = c.spacing;
    const int K = g.H2 / 3 + S;
    const int centreY = g.x0 + S + g.H2 / 2 + K / 2;
    int side = std::min(10 * S, g.H2 / 2);
    if (side < 4)
        side = 4;
    return {g.C + g.D - 11 * S, centreY - side / 2, side};
}

void DrawStopMark(Canvas& c, const ProgressGeometry& g, const ProgressEntry& entry)
{
    const StopBox b = StopMarkBox(c, g);
    const int inner = b.side / 2;
    // Greyed once pressed: the worker is on its way out.
    const uint32_t colour = c.colorSlots[entry.CancelRequested() ? SlotGrey : SlotContentText];
    c.PathRect(b.x * 256, b.y * 256, b.side * 256, b.side * 256, 2 * 256);
    c.StrokePath(colour, 256, 1);
    c.FillRect(b.x + (b.side - inner) / 2, b.y + (b.side - inner) / 2, inner, inner, colour);
}

// Sets the cancel flag when (x, y), row coordinates, lies on the row's stop
// mark, with a spacing of slack around it for a finger.
bool PressStopMark(Control& row, ProgressEntry* entry, const ProgressRowShape& shape, int x, int y)
{
    if (!entry || !entry->Stoppable() || ProgressValue(static_cast<Content&>(row)) < 0)
        return false;
    Canvas* c = row.GetCanvas(nullptr);
    if (!c)
        return false;
    const StopBox b = StopMarkBox(*c, RowGeometry(*c, static_cast<Content&>(row), shape));
    const int slack = c->spacing;
    if (x < b.x - slack || x > b.x + b.side + slack || y < b.y - slack || y > b.y + b.side + slack)
        return false;
    entry->RequestCancel();
    row.Draw(nullptr);
    return true;
}

// A progress row: its background, icon, name, the close mark when asked
// for, then the state label or the bar, and the stop mark of stoppable work.
ProgressGeometry DrawProgressRow(Canvas& c, const Content& row, ProgressEntry* entry,
    const ProgressRowShape& shape, bool closeMark)
{
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = row.width - 2 * m;
    const int H = row.height - 2 * m;
    if (shape.card) {
        DrawCard(c, m, W, H);
    } else {
        c.DrawControlBox(row.width, row.height, int(row.flags), 0);
        c.FillRect(m, m, W, H, c.colorSlots[SlotContentBox]);
    }
    const ProgressGeometry g = RowGeometry(c, row, shape);
    c.DrawIcon(m + 3 * S, m, g.E, g.E, row.id, SlotContentText, 0);
    c.DrawTextInBox(g.C + 8 * S, m + 2 * S, g.D - shape.nameTrim * S, g.E,
        ShownText(row.name, row.flags & ControlFlag::TranslateName), {SlotContentText, AlignTopLeft, 38});
    if (closeMark)
        c.DrawIcon(g.C + g.D - 12 * S, m, g.G, g.G, kIconClose, SlotContentText, 0);
    DrawProgressValue(c, row, entry, g, g.E + shape.labelX * S, shape.iconX * S, m);
    if (entry && entry->Stoppable() && ProgressValue(row) >= 0)
        DrawStopMark(c, g, *entry);
    return g;
}

} // namespace

LogBaseEntry* NewestMessageEntry(Array<LogBaseEntry*>& list)
{
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        const ProgressEntry* progress = dynamic_cast<const ProgressEntry*>(list[i]);
        if (!progress || !progress->done.load())
            return list[i];
    }
    return list.GetCount() > 0 ? list[list.GetCount() - 1] : nullptr;
}

namespace {

// Closes the pop-up that holds the row and clears the pop-up flag of its
// entry (or of the newest entry) so that it does not come back. The flag is
// shared with logging threads, so it changes under the log lock.
bool Dismiss(Control& row, LogBaseEntry* entry, bool newest)
{
    Panel* host = dynamic_cast<Panel*>(row.parent);
    if (!host)
        return false;
    host->Close(false, true);
    {
        std::lock_guard<std::mutex> guard(GetLogLock());
        Array<LogBaseEntry*>& list = GetLogEntries();
        if (newest)
            entry = NewestMessageEntry(list);
        if (entry)
            entry->unread = false;
    }
    return host->Destroy(true, true);
}

} // namespace

bool LogBaseContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int S = c.spacing;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    DrawCard(c, m, W, H);
    const int x0 = m + S;
    int W2 = W - 2 * S;
    const int H2 = H - 2 * S;
    const int F = H2 * 7 / 10;
    int x = x0;
    if (id != 0) {
        c.DrawIcon(x0, x0, F, F, id, SlotContentText, 0);
        x = x0 + F;
        W2 -= F;
    }
    const int detailY = x0 + H2 / 3 + S;
    c.DrawTextInBox(x, detailY, W2, H2 - H2 / 3 - S,
        ShownText(detailText, flags & ControlFlag::TranslateText), {SlotContentText, AlignBottomLeft, 25});
    c.DrawTextInBox(x, x0, W2, F, ShownText(name, flags & ControlFlag::TranslateName),
        {SlotContentText, AlignTopLeft, 38});
    return true;
}

bool LogBaseContent::Click(int, int)
{
    CallTrace trace("LogBaseContent::Click");
    return Dismiss(*this, nullptr, true);
}

bool ProgressBaseContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    DrawProgressRow(*canvas, *this, entry, kPopupRow, !entry || entry->mode != 2);
    return true;
}

bool ProgressBaseContent::Click(int x, int y)
{
    CallTrace trace("ProgressBaseContent::Click");
    if (PressStop(x, y))
        return true;
    return Dismiss(*this, entry, false);
}

bool ProgressBaseContent::PressStop(int x, int y)
{
    return PressStopMark(*this, entry, kPopupRow, x, y);
}

bool ProgressBaseContent::StopMarkCentre(int& x, int& y)
{
    Canvas* c = GetCanvas(nullptr);
    if (!c || !entry || !entry->Stoppable())
        return false;
    const StopBox b = StopMarkBox(*c, RowGeometry(*c, *this, kPopupRow));
    x = b.x + b.side / 2;
    y = b.y + b.side / 2;
    return true;
}

bool ProgressListContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int S = c.spacing;
    const ProgressGeometry g = DrawProgressRow(c, *this, entry, kListRow, false);
    if (ProgressValue(*this) < 0)
        c.DrawTextInBox(g.C - 15 * S, g.x0, g.D, g.H2, startTime.GetText(),
            {SlotContentText, AlignBottomLeft, 25});
    return true;
}

bool ProgressListContent::Click(int x, int y)
{
    CallTrace trace("ProgressListContent::Click");
    PressStopMark(*this, entry, kListRow, x, y);
    return true;
}
