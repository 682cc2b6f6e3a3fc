// The print layout: a paper sheet at the print scale, centred on the view,
// drawn into the cached image like a map feature.
#include "mapview/PrintLayout.h"

#include "foundation/DateTime.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/ViewTransform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Em height of the grid labels on the paper, in millimetres.
constexpr double kGridLabelEmMm = 3.6;

// Replaces every "<date>" and "<time>" of text.
String Placeholders(const char* text, const String& date, const String& time)
{
    String out;
    for (const char* s = text; *s;) {
        if (std::strncmp(s, "<date>", 6) == 0) {
            out.Append(date.GetText());
            s += 6;
        } else if (std::strncmp(s, "<time>", 6) == 0) {
            out.Append(time.GetText());
            s += 6;
        } else {
            out.AppendChar(*s++);
        }
    }
    return out;
}

bool HasVisible(const char* text)
{
    for (const unsigned char* s = reinterpret_cast<const unsigned char*>(text); *s; ++s) {
        if (*s >= 33)
            return true;
    }
    return false;
}

// The first 1-2-5 value (below 10,000,000) accepted by the test.
template <typename Accept> double FirstStep(Accept accept)
{
    static const double steps[3] = { 1, 2, 5 };
    for (double decade = 1; decade < 1e7; decade *= 10) {
        for (double step : steps) {
            if (accept(step * decade))
                return step * decade;
        }
    }
    return 1e7;
}

const char* const NorthHalo
    = "M128 176 L128 96 L208 16 L128 176 M128 96 L48 16 L128 176 M104 184 L104 240 L152 184 L152 240 S6";
const char* const NorthArrow
    = "M128 176 L128 96 L208 16 L128 176 F M128 96 L48 16 L128 176 M104 184 L104 240 L152 184 L152 240 S2";

} // namespace

void PrintLayout::Reset()
{
    scale = 10000;
    shown = 0;
    pageWidth = 420.0;
    pageHeight = 297.0;
    title.Set("Title");
    description.Set("Layout description");
}

void PrintLayout::PageRectToScreen(
    const ViewTransform& view, double x1, double y1, double x2, double y2, int out[4]) const
{
    bool landscape = halfWidth > halfHeight;
    double dx = landscape ? 210.0 : 148.5;
    double dy = landscape ? 148.5 : 210.0;
    double e1 = centreEast - halfWidth + x1 * halfWidth / dx;
    double n1 = centreNorth - halfHeight + y1 * halfHeight / dy;
    double e2 = centreEast - halfWidth + x2 * halfWidth / dx;
    double n2 = centreNorth - halfHeight + y2 * halfHeight / dy;
    double sx1, sy1, sx2, sy2;
    view.MapToScreen(e1, n1, sx1, sy1);
    view.MapToScreen(e2, n2, sx2, sy2);
    auto fixed = [](double v) {
        v *= 256.0;
        if (!std::isfinite(v))
            return 0;
        return static_cast<int>(std::clamp(v, -2e9, 2e9));
    };
    out[0] = fixed(sx1);
    out[1] = fixed(sy1);
    out[2] = fixed(sx2);
    out[3] = fixed(sy2);
}

PrintSheet::PrintSheet(PrintLayout& printLayout, const ViewTransform& shownView, Canvas& canvas)
    : layout(printLayout)
    , view(shownView)
    , c(canvas)
{
}

bool PrintSheet::Place()
{
    PrintLayout& pl = layout;
    if (pl.shown == 0 || pl.scale < 1 || !(pl.pageWidth > 0) || !(pl.pageHeight > 0))
        return false;
    // Page millimetres at the print scale are metres; a geographic map
    // takes them in degrees through its metres per unit.
    mpu = view.geographic && view.metresPerUnit > 0 ? view.metresPerUnit : 1.0;
    pl.centreEast = view.mapCentreX;
    pl.centreNorth = view.mapCentreY;
    pl.halfWidth = pl.scale * pl.pageWidth / 2000.0 / mpu;
    pl.halfHeight = pl.scale * pl.pageHeight / 2000.0 / mpu;
    landscape = pl.halfWidth > pl.halfHeight;
    pageFactor = landscape ? pl.pageWidth / 420.0 : pl.pageHeight / 420.0;

    double mmUnits = landscape ? pl.halfWidth / 210.0 : pl.halfHeight / 210.0;
    uDouble = mmUnits * view.unitsPerMapUnit;
    double sheetPx = uDouble * (landscape ? 420.0 : 297.0) / 256.0;
    // Too small to see, or so large that its page coordinates would not fit
    // the canvas's fixed-point units.
    if (!std::isfinite(uDouble) || sheetPx < 32.0 || sheetPx > 2e6)
        return false;
    u = static_cast<int>(uDouble);
    line = std::max(1, static_cast<int>(uDouble * 0.18 / 2.0));
    PlaceBoxes();
    return true;
}

void PrintSheet::PlaceBoxes()
{
    if (landscape) {
        sheet = { 0, 0, 420, 297 };
        frame = { 10, 10, 410, 287 };
        scaleCell = { 15, 262, 125, 282 };
        titleCell = { 130, 262, 245, 282 };
        descriptionCell = { 250, 262, 360, 282 };
        logoCell = { 365, 262, 405, 282 };
        mapArea = { 15, 15, 405, 257 };
        northArrow = { 15, 15, 30, 30 };
        if (layout.legend == 1) {
            mapArea = { 60, 15, 405, 257 };
            legend = { 15, 15, 55, 257 };
            northArrow = { 60, 15, 75, 30 };
        } else if (layout.legend == 2) {
            mapArea = { 15, 15, 360, 257 };
            legend = { 365, 15, 405, 257 };
        }
    } else {
        sheet = { 0, 0, 297, 420 };
        frame = { 10, 10, 287, 410 };
        scaleCell = { 15, 15, 145, 30 };
        titleCell = { 15, 385, 237, 405 };
        descriptionCell = { 150, 15, 282, 30 };
        logoCell = { 242, 385, 282, 405 };
        mapArea = { 15, 35, 282, 380 };
        northArrow = { 15, 35, 30, 50 };
        if (layout.legend == 1) {
            mapArea = { 60, 35, 282, 380 };
            legend = { 15, 35, 55, 380 };
            northArrow = { 60, 35, 75, 50 };
        } else if (layout.legend == 2) {
            mapArea = { 15, 35, 237, 380 };
            legend = { 242, 35, 282, 380 };
        }
    }
}

void PrintSheet::Rect(const Box& box, int out[4]) const
{
    int r[4];
    layout.PageRectToScreen(view, box.x1, box.y1, box.x2, box.y2, r);
    out[0] = std::min(r[0], r[2]);
    out[1] = std::min(r[1], r[3]);
    out[2] = std::max(r[0], r[2]);
    out[3] = std::max(r[1], r[3]);
}

void PrintSheet::Outline(const Box& box, int radius)
{
    int r[4];
    Rect(box, r);
    c.PathRect(r[0], r[1], r[2], r[3], radius);
    c.StrokePath(0xFF000000, line, 1);
}

void PrintSheet::DrawPaper()
{
    int paper[4], area[4];
    Rect(sheet, paper);
    Rect(mapArea, area);
    bool savedRule = c.strokeRule;
    c.strokeRule = false;
    c.PathRect(paper[0], paper[1], paper[2], paper[3], 0);
    c.PathRect(area[0], area[1], area[2], area[3], 0);
    if (layout.shown != 1 && !layout.mapOpen)
        c.PathRect(area[0], area[1], area[2], area[3], 0);
    c.FillPath(layout.shown == 1 ? 0xD0FFFFFF : 0xFFFFFFFF, 1, 0);
    c.strokeRule = savedRule;
    Outline(sheet, 0);
    Outline(mapArea, 0);
    Outline(frame, 4 * u);
}

void PrintSheet::DrawNorthArrow()
{
    int r[4];
    Rect(northArrow, r);
    int side = std::min(r[2] - r[0], r[3] - r[1]);
    c.DrawIconPath(r[0], r[1], side, 0xFFFFFFFF, NorthHalo, 0xFFFFFFFF);
    c.DrawIconPath(r[0], r[1], side, 0xFF000000, NorthArrow, 0xFF000000);
}

void PrintSheet::DrawGrid()
{
    const PrintLayout& pl = layout;
    if (!pl.showGrid)
        return;
    double v = FirstStep([&](double metres) { return 1000.0 * metres / pl.scale > 40.0; });
    double step = v / mpu;
    double dx = landscape ? 210.0 : 148.5;
    double dy = landscape ? 148.5 : 210.0;
    double west = pl.centreEast - pl.halfWidth + mapArea.x1 * pl.halfWidth / dx;
    double east = pl.centreEast - pl.halfWidth + mapArea.x2 * pl.halfWidth / dx;
    double south = pl.centreNorth - pl.halfHeight + mapArea.y1 * pl.halfHeight / dy;
    double north = pl.centreNorth - pl.halfHeight + mapArea.y2 * pl.halfHeight / dy;
    double e0 = std::ceil(west / step) * step;
    double n0 = std::ceil(south / step) * step;
    // Labels readable on the paper itself: digits about 2.6 mm high, at
    // least as large as the sheet's own two units.
    int textSize = static_cast<int>(std::max(2.0, kGridLabelEmMm / pageFactor) * uDouble);
    char text[40];
    auto screen = [&](double e, double n, int& x, int& y) {
        double sx, sy;
        view.MapToScreen(e, n, sx, sy);
        x = static_cast<int>(std::clamp(sx * 256.0, -2e9, 2e9));
        y = static_cast<int>(std::clamp(sy * 256.0, -2e9, 2e9));
    };
    // Labels this large no longer fit the page's narrow margins: all but
    // the bottom row stand inside the map's frame, and none crosses it.
    int frameLeft, frameRight, frameY;
    screen(west, south, frameLeft, frameY);
    screen(east, south, frameRight, frameY);
    auto label = [&](int x, int y, double value, int align) {
        std::snprintf(text, sizeof text, "%.*g", 12, value);
        int len = static_cast<int>(std::strlen(text));
        int w = c.TextWidth(text, textSize, len);
        int left = align < 0 ? x - w : align == 0 ? x - w / 2 : x;
        left = std::max(frameLeft, std::min(left, frameRight - w));
        if (c.AddTextPath(left, y, textSize, text, len))
            c.FillPath(0xFF000000, 1, 0);
    };
    // At most a few hundred lines each way: the interval keeps them 40 mm
    // apart on paper.
    for (int i = 0; i < 400; ++i) {
        double e = e0 + i * step;
        if (e > east)
            break;
        int xb, yb, xt, yt;
        screen(e, south, xb, yb);
        screen(e, north, xt, yt);
        c.AddPathPoint(xb, yb, PathMove);
        c.AddPathPoint(xb, yb + u, PathLine);
        c.AddPathPoint(xt, yt, PathMove);
        c.AddPathPoint(xt, yt - u, PathLine);
        c.StrokePath(0xFF000000, line, 1);
        label(xb, yb + u, e, 0);
        label(xt, yt + u, e, 0);
        for (int j = 0; j < 400; ++j) {
            double n = n0 + j * step;
            if (n > north)
                break;
            int x, y;
            screen(e, n, x, y);
            c.AddPathPoint(x - u, y, PathMove);
            c.AddPathPoint(x + u, y, PathLine);
            c.AddPathPoint(x, y - u, PathMove);
            c.AddPathPoint(x, y + u, PathLine);
            c.StrokePath(0xFF000000, line, 1);
        }
    }
    for (int j = 0; j < 400; ++j) {
        double n = n0 + j * step;
        if (n > north)
            break;
        int xl, yl, xr, yr;
        screen(west, n, xl, yl);
        screen(east, n, xr, yr);
        c.AddPathPoint(xl, yl, PathMove);
        c.AddPathPoint(xl - u, yl, PathLine);
        c.AddPathPoint(xr, yr, PathMove);
        c.AddPathPoint(xr + u, yr, PathLine);
        c.StrokePath(0xFF000000, line, 1);
        label(xl + u, yl - textSize / 2, n, 1);
        label(xr - u, yr - textSize / 2, n, -1);
    }
}

void PrintSheet::DrawScaleCell()
{
    const PrintLayout& pl = layout;
    int cell[4];
    Rect(scaleCell, cell);
    double segmentMm = 0;
    double s = FirstStep([&](double metres) {
        segmentMm = 1000.0 * metres / pl.scale;
        return std::floor(100.0 * pageFactor / segmentMm) < 6.0;
    });
    segmentMm = 1000.0 * s / pl.scale;
    int n = static_cast<int>(std::floor(100.0 * pageFactor / segmentMm));
    double segment = s / mpu * view.unitsPerMapUnit; // 1/256 px
    int x0 = cell[0] + 2 * u;
    int y0 = cell[1] + 2 * u;
    int textSize = 4 * u;
    char text[32];
    for (int i = 0; i <= n && segment > 0 && segment * n < 2e9; ++i) {
        int x = x0 + static_cast<int>(segment * i);
        if (i < n) {
            c.PathRect(x, y0, x0 + static_cast<int>(segment * (i + 1)), y0 + 3 * u, 0);
            c.StrokePath(0xFF000000, line, 1);
        }
        // The last number names the unit of them all.
        std::snprintf(text, sizeof text, i == n ? "%d m" : "%d", static_cast<int>(i * s));
        int len = static_cast<int>(std::strlen(text));
        int w = c.TextWidth(text, textSize, len);
        if (c.AddTextPath(x - w / 2, y0 + 4 * u, textSize, text, len))
            c.FillPath(0xFF000000, 1, 0);
    }
    String scaleText;
    scaleText.Set(Translation::Lookup("Scale"));
    scaleText.Append(" 1 : ");
    scaleText.AppendInt(pl.scale);
    if (c.DrawTextBox(cell[0] + 2 * u, cell[1], cell[2] - cell[0] - 4 * u, cell[3] - cell[1], AlignBottomLeft,
            textSize, scaleText.GetText()))
        c.FillPath(0xFF000000, 1, 0);
}

void PrintSheet::TextCell(const Box& box, int radius, int inset, int size, const String& text)
{
    int r[4];
    Rect(box, r);
    c.PathRect(r[0], r[1], r[2], r[3], radius);
    c.StrokePath(0xFF000000, line, 1);
    if (HasVisible(text.GetText())
        && c.DrawTextBox(
            r[0] + inset, r[1], r[2] - r[0] - 2 * inset, r[3] - r[1], AlignCentre, size, text.GetText()))
        c.FillPath(0xFF000000, 1, 0);
}

void PrintSheet::DrawTextCells()
{
    String date, time;
    double now = GetNowTime();
    FormatDateTime(now, date, 2, DateOrder(), DateSeparator());
    {
        int year, month, day, hour, minute;
        double seconds;
        SplitTime(now, year, month, day, hour, minute, seconds);
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d", hour, minute);
        time.Set(text);
    }
    TextCell(titleCell, 4 * u, 4 * u, 8 * u, Placeholders(layout.title.GetText(), date, time));
    TextCell(descriptionCell, 5 * u, 5 * u, 5 * u, Placeholders(layout.description.GetText(), date, time));
}

void PrintSheet::DrawLogoCell()
{
    const PrintLayout& pl = layout;
    int r[4];
    Rect(logoCell, r);
    c.PathRect(r[0], r[1], r[2], r[3], 4 * u);
    c.StrokePath(0xFF000000, line, 1);
    if (pl.logoWidth > 0 && pl.logoHeight > 0 && pl.logo.GetCount() == pl.logoWidth * pl.logoHeight) {
        double ax = (r[0] + 4.0 * u) / 256.0, ay = (r[1] + 1.0 * u) / 256.0;
        double aw = (r[2] - r[0] - 8.0 * u) / 256.0, ah = (r[3] - r[1] - 2.0 * u) / 256.0;
        double fit = std::min(aw / pl.logoWidth, ah / pl.logoHeight);
        if (fit > 0) {
            double w = pl.logoWidth * fit, h = pl.logoHeight * fit;
            c.DrawImage(static_cast<int>(ax + (aw - w) / 2), static_cast<int>(ay + (ah - h) / 2),
                static_cast<int>(w), static_cast<int>(h), pl.logo.GetData(), pl.logoWidth, pl.logoHeight);
        }
    }
    int size = 3 * u;
    int w = c.TextWidth("Ravolin", size, 7);
    if (c.AddTextPath((r[0] + r[2]) / 2 - w / 2, r[3] - size - u / 2, size, "Ravolin", 7))
        c.FillPath(0xFF000000, 1, 0);
}

void PrintSheet::DrawLegend(Map* map)
{
    if ((layout.legend != 1 && layout.legend != 2) || !map)
        return;
    int r[4];
    Rect(legend, r);
    c.PathRect(r[0], r[1], r[2], r[3], 4 * u);
    c.StrokePath(0xFF000000, line, 1);
    const char* heading = Translation::Lookup("Legend");
    if (c.AddTextPath(r[0] + 2 * u, r[1] + 2 * u, 4 * u, heading, static_cast<int>(std::strlen(heading))))
        c.FillPath(0xFF000000, 1, 0);
    int y = r[1] + 8 * u;
    map->DrawLegend(&c, r[0] + 2 * u, &y, r[3], 4 * u, r[2] - r[0] - 4 * u);
}

void PrintSheet::DrawAttribution(Map* map)
{
    if (!map)
        return;
    String copyright;
    map->GetCopyRight(&copyright);
    if (!HasVisible(copyright.GetText()))
        return;
    int area[4];
    Rect(mapArea, area);
    int size = static_cast<int>(4.5 * uDouble) / 256;
    c.DrawBoxedText((area[0] + area[2]) / 2 / 256, (area[3] - 9 * u) / 256, std::max(size, 1),
        copyright.GetText(), 0xFF000000, 0x80FFFFFF);
}
