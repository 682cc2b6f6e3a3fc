// Tool geometries, sampling plots, the division line, report and highlight
// areas and the on-map buttons: the drawing steps of a frame.
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "settings/Units.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t Halo = 0xC0FFFFFF;
constexpr uint32_t Band = 0x80FFFFFF;

// n typographic points in 1/256 pixel at pixel size p (mm).
int Points(double n, double p)
{
    return static_cast<int>(n * 25.4 / 72.0 / p * 256.0);
}

// A map point in 24.8 screen units of the view; false when it cannot be
// placed (a broken coordinate or one far outside any screen).
bool ToScreen(const ViewTransform& v, const Point& p, int& x, int& y)
{
    double sx, sy;
    v.MapToScreen(p.x, p.y, sx, sy);
    if (!std::isfinite(sx) || !std::isfinite(sy) || std::fabs(sx) > 4e6 || std::fabs(sy) > 4e6)
        return false;
    x = static_cast<int>(std::lround(sx * 256.0));
    y = static_cast<int>(std::lround(sy * 256.0));
    return true;
}

// Queues a text centred on cx with its top at y, on a white halo.
void QueueText(Canvas& c, const char* text, int cx, int y, int size, uint32_t halo)
{
    int w = c.TextWidth(text, size, static_cast<int>(std::strlen(text)));
    if (w <= 0)
        return;
    c.QueueLabel(text, cx - w / 2, y, w, size, 0xFF000000, 2, halo);
}

const UnitDef* ChosenUnit(bool area)
{
    UnitCodes units;
    SettingsData::GetUnits(units);
    const UnitDef* u = FindUnit(area ? units.area : units.length);
    if (!u)
        u = &UnitTable[area ? kFirstAreaUnit : kFirstLengthUnit];
    return u;
}

String Measured(double metres, const UnitDef* unit)
{
    String s;
    s.AppendGroupedReal(metres / unit->factor, 2, true);
    s.AppendChar(' ');
    s.Append(Translation::Lookup(unit->name));
    return s;
}

void AddPart(Canvas& c, const GeometryPart& part, bool close)
{
    if (part.GetCount() == 0)
        return;
    c.MapMoveTo(part[0]);
    for (int i = 1; i < part.GetCount(); ++i)
        c.MapLineTo(part[i]);
    if (close && part.GetCount() > 2)
        c.MapLineTo(part[0]);
}

bool IsMeasuredTool(int t)
{
    switch (t) {
    case ToolInfoLine:
    case ToolInfoArea:
    case ToolMeasure:
    case ToolDrawLine:
    case ToolDrawArea:
    case ToolCoGoAvg:
    case ToolGisSplit:
    case ToolGisVertexEdit:
    case ToolGisAppendArea:
    case ToolRasterInfoArea:
        return true;
    default:
        return false;
    }
}

// The cross that marks the vertices of an object about to be deleted.
const char* const DeleteCross = "M56 56 L200 200 M200 56 L56 200 S28";

} // namespace

bool MapView::DrawGeometry(uint32_t stroke, uint32_t fill, uint32_t vertex, Geometry* g, Canvas* target,
    bool showVertices, bool showMeasures, bool ownLabels, const char* label)
{
    uint32_t halo = Halo;
    uint32_t band = Band;
    if (SettingsData::Get().map.DarkStyle.GetInt() == 1) {
        NightModeColor(stroke);
        NightModeColor(fill);
        NightModeColor(vertex);
        NightModeColor(halo);
        NightModeColor(band);
    }
    if (!g || g->IsEmpty() || !target || target->width <= 0 || target->height <= 0)
        return false;
    Canvas& c = *target;
    if (ownLabels) {
        if (!c.labelMask.Reset(c.width, c.height))
            return false;
        c.labels.SetCount(0);
    }
    const ViewTransform* saved = c.GetView();
    c.SetView(&view);
    double p = view.pixelSizeMm > 0 ? view.pixelSizeMm : 0.2;
    int w = Points(0.5, p);
    int m = Points(3, p);
    int labelSize = Points(9, p);
    int areaLabelSize = Points(11, p);
    bool lonLat = view.geographic;
    const UnitDef* lengthUnit = ChosenUnit(false);
    const UnitDef* areaUnit = ChosenUnit(true);
    int t = activeTool;
    char number[32];

    if (g->type == GeometryPoint) {
        int running = 0;
        int total = g->GetPointCount();
        for (const GeometryPart& part : g->parts) {
            for (const Point& pt : part) {
                ++running;
                int x, y;
                if (!ToScreen(view, pt, x, y))
                    continue;
                if (running == 1 && (t == ToolGisMerge || t == ToolDrawPoint)) {
                    c.PathEllipse(x - 2 * m, y - 2 * m, x + 2 * m, y + 2 * m);
                    c.FillPath(vertex, 1, 0);
                    c.StrokePath(stroke, w / 2, 1);
                }
                c.PathRect(x - m, y - m, x + m, y + m, 0);
                c.FillPath(vertex, 1, 0);
                c.StrokePath(stroke, w / 2, 1);
                c.PathRect(x - w, y - w, x + w, y + w, 0);
                c.FillPath(stroke, 1, 0);
                const char* text = label;
                if (!text || !*text || total > 1) {
                    std::snprintf(number, sizeof number, "%d", running);
                    text = number;
                }
                QueueText(c, text, x, y + 2 * m, labelSize, halo);
            }
        }
    } else {
        bool area = g->type == GeometryArea;
        if (area && showMeasures && g->GetPointCount() >= 3) {
            g->UpdateLabelPoint();
            int x, y;
            if (ToScreen(view, g->labelPoint, x, y)) {
                String text = Measured(std::fabs(g->GetArea(lonLat)), areaUnit);
                QueueText(c, text.GetText(), x, y - areaLabelSize / 2, areaLabelSize, halo);
            }
        }
        if (area) {
            for (const GeometryPart& part : g->parts)
                AddPart(c, part, true);
            c.FillPath(fill, 1, 0);
        }
        for (const GeometryPart& part : g->parts) {
            AddPart(c, part, false);
            c.StrokePath(stroke, w / 2, 1);
            if (area && part.GetCount() > 2) {
                c.MapMoveTo(part[part.GetCount() - 1]);
                c.MapLineTo(part[0]);
                c.StrokePath(stroke, w / 2, 4);
            }
        }
        Point previous, last;
        if (t == ToolMeasure && g->GetLastSegment(previous, last)) {
            c.MapMoveTo(previous);
            c.MapLineTo(last);
            c.StrokePath(stroke, w * 7 / 8, 1);
        }
    }

    if (showVertices) {
        bool deleting = (t == ToolDrawDeleteObject || t == ToolGisDeleteObject) && g == &editing.geometry;
        int base = c.baseSize > 0 ? c.baseSize : 32;
        for (const GeometryPart& part : g->parts) {
            int n = part.GetCount();
            for (int i = 0; i < n; ++i) {
                int x, y;
                if (!ToScreen(view, part[i], x, y))
                    continue;
                if (deleting) {
                    c.DrawIconPath(x - 2 * m, y - 2 * m, 4 * m, 0xFF800000, DeleteCross, 0);
                } else {
                    c.PathRect(x - m, y - m, x + m, y + m, 0);
                    c.FillPath(0x80FFFFFF, 1, 0);
                    c.StrokePath(stroke, w / 2, 1);
                    std::snprintf(number, sizeof number, "%d", i + 1);
                    QueueText(c, number, x, y + 2 * m, labelSize, halo);
                }
                if (!showMeasures || g->type == GeometryPoint)
                    continue;
                bool closing = i == n - 1;
                if (closing && !(g->type == GeometryArea && n > 2))
                    continue;
                const Point& a = part[i];
                const Point& b = part[closing ? 0 : i + 1];
                GeometryPart segment;
                segment.Add(a);
                segment.Add(b);
                String text = Measured(segment.GetLength(lonLat), lengthUnit);
                Point mid { (a.x + b.x) / 2, (a.y + b.y) / 2, 0 };
                int mx, my, bx, by;
                if (!ToScreen(view, mid, mx, my) || !ToScreen(view, b, bx, by))
                    continue;
                QueueText(c, text.GetText(), mx, my - labelSize / 2, labelSize, halo);
                if (std::hypot(double(bx - x), double(by - y)) > 128.0 * base) {
                    c.PathRect(mx - m / 2, my - m / 2, mx + m / 2, my + m / 2, 0);
                    c.FillPath(0x80FFFFFF, 1, 0);
                    c.StrokePath(stroke, w / 2, 1);
                }
            }
        }
    }

    if (t == ToolGnssSurveyStart && EditLayers().surveyLayer && EditLayers().surveyLayer->measureState != 0) {
        String rows;
        GetMeasureRows(rows, *g);
        SetHint(rows.GetText());
    } else if (t == ToolMeasure) {
        String text;
        GetMeasureText(text, *g);
        SetHint(text.GetText());
    }

    if (editing.gripPoint && editing.gripOffset != 0) {
        int x, y;
        if (ToScreen(view, *editing.gripPoint, x, y)) {
            int o = editing.gripOffset * 256;
            c.AddPathPoint(x, y, PathMove);
            c.AddPathPoint(x + o + 8 * 256, y + o, PathLine);
            c.AddPathPoint(x + o, y + o + 8 * 256, PathLine);
            c.AddPathPoint(x, y, PathLine);
            c.StrokePath(0x80FFFFFF, 256, 1);
            c.AddPathPoint(x, y, PathMove);
            c.AddPathPoint(x + o + 8 * 256, y + o, PathLine);
            c.AddPathPoint(x + o, y + o + 8 * 256, PathLine);
            c.AddPathPoint(x, y, PathLine);
            c.StrokePath(0xFF000080, 128, 1);
        }
    }
    if (ownLabels)
        c.DrawLabels();
    c.SetView(saved);
    return true;
}

void MapView::DrawToolGeometry(Canvas* target)
{
    int t = activeTool;
    Geometry* g = ToolGeometryInPlace();
    if (t == ToolGnssSurveyStart)
        g = EditLayers().surveyLayer ? &EditLayers().surveyLayer->surveyGeometry : nullptr;
    bool measured = IsMeasuredTool(t);
    bool infoFamily = (t >= 0 && t <= 19) || (t >= 53 && t <= 58);
    // First pass.
    if (infoFamily) {
        if (measured)
            DrawGeometry(0xFF606000, 0x40E0E000, 0x80FFFFFF, g, target, true, true, true, nullptr);
        else
            DrawGeometry(0xFF606000, 0x80E0E000, 0x80FFFFFF, g, target, t != ToolInfoCircle && t != ToolInfoEllipse,
                false, true, nullptr);
    } else if (t == ToolGnssSurveyStart) {
        DrawGeometry(0xFF800000, 0x40800000, 0x80FFFFFF, g, target, true, false, true, nullptr);
    } else if (t == ToolDrawLine || t == ToolDrawArea || t == ToolDrawDeleteObject || t == ToolGisDeleteObject) {
        DrawGeometry(
            0xFF000080, 0x40000080, 0x80FFFFFF, &drawing.geometry, target, true, measured, true, nullptr);
    }
    // Second pass.
    if (t == ToolDrawDeleteObject || t == ToolGisDeleteObject) {
        DrawGeometry(0xFF800000, 0x40800000, 0x80FFFFFF, g, target, true, false, true, nullptr);
    } else if (t >= ToolGisSampling && t <= ToolGisVertexEdit) {
        DrawGeometry(0xFF800000, 0x40800000, 0x80FFFFFF, g, target, true, measured, true, nullptr);
    } else if (t == ToolCoGoAvg) {
        DrawGeometry(0xFF800000, 0x40800000, 0x80FFFFFF, g, target, true, true, false, nullptr);
    } else if (t == ToolAuxPoint || t == ToolAuxLine) {
        DrawGeometry(
            0x8000E6E6, 0x40800000, 0x40800000, &drawing.auxPoints, target, true, true, true, nullptr);
        DrawGeometry(
            0x8000E6E6, 0x40800000, 0x40800000, &drawing.auxLines, target, true, true, true, nullptr);
    } else if (t == ToolGisAppendArea) {
        DrawGeometry(
            0xFF800000, 0x40800000, 0x80FFFFFF, &editing.geometry, target, false, false, false, nullptr);
        DrawGeometry(0xFF800000, 0x40800000, 0x80FFFFFF, g, target, true, true, true, nullptr);
    }
}

String MapView::NextPlotLabel(const String& label)
{
    const char* text = label.GetText();
    int n = static_cast<int>(std::strlen(text));
    String out;
    if (n < 1 || n > 62) {
        out.Set(text);
        return out;
    }
    int digits = n;
    while (digits > 1 && text[digits - 1] >= '0' && text[digits - 1] <= '9')
        --digits;
    long long value = 1;
    if (digits < n) {
        value = 0;
        for (int i = digits; i < n && value < 100000000000000LL; ++i)
            value = value * 10 + (text[i] - '0');
    }
    char head[64];
    std::snprintf(head, sizeof head, "%.*s%lld", digits, text, value + 1);
    out.Set(head);
    return out;
}

void MapView::DrawSamplingPlots(Canvas* target)
{
    if (activeTool != ToolGisSampling || editing.geometry.IsEmpty() || sampling.plots.GetCount() == 0)
        return;
    bool vertices = sampling.plots[0].type == GeometryPoint;
    String label;
    label.Set(sampling.label.GetText());
    for (int i = 0; i < sampling.plots.GetCount(); ++i) {
        if (i > 0)
            label = NextPlotLabel(label);
        DrawGeometry(0xFF000080, 0x40000080, 0x80FFFFFF, &sampling.plots[i], target, vertices, false, true,
            label.GetText());
    }
}

void MapView::DrawDivisionLine(Canvas* target)
{
    if (activeTool != ToolGisAreaDivide || sampling.divisionA.x == 0.0 || !target)
        return;
    Canvas& c = *target;
    double p = view.pixelSizeMm > 0 ? view.pixelSizeMm : 0.2;
    int thin = Points(0.5, p);
    int thick = Points(1.5, p);
    int radius = Points(4, p);
    int size = Points(10, p);
    int ax, ay, bx = 0, by = 0;
    if (!ToScreen(view, Point { sampling.divisionA.x, sampling.divisionA.y, 0 }, ax, ay))
        return;
    bool hasB = sampling.divisionB.x != 0.0
        && ToScreen(view, Point { sampling.divisionB.x, sampling.divisionB.y, 0 }, bx, by);
    if (hasB) {
        for (int pass = 0; pass < 2; ++pass) {
            c.AddPathPoint(ax, ay, PathMove);
            c.AddPathPoint(bx, by, PathLine);
            c.StrokePath(pass == 0 ? 0xFFFFFFFF : 0xFF800000, (pass == 0 ? thick : thin) / 2, 1);
        }
    }
    auto mark = [&](int x, int y, const char* name) {
        for (int pass = 0; pass < 2; ++pass) {
            c.PathEllipse(x - radius, y - radius, x + radius, y + radius);
            c.StrokePath(pass == 0 ? 0xFFFFFFFF : 0xFF800000, (pass == 0 ? thick : thin) / 2, 1);
        }
        if (c.AddTextPath(x + radius + thin, y + size / 3, size, name, 1))
            c.FillPath(0xFF800000, 1, 0);
    };
    mark(ax, ay, "A");
    if (sampling.divisionB.x != 0.0 && hasB)
        mark(bx, by, "B");
}

void MapView::DrawReportGeometry()
{
    if (marks.report.type != GeometryArea || marks.report.parts.GetCount() == 0)
        return;
    Canvas& c = canvas;
    double p = view.pixelSizeMm > 0 ? view.pixelSizeMm : 0.2;
    int w = Points(0.5, p);
    int size = Points(9, p);
    int below = Points(6, p);
    for (const GeometryPart& part : marks.report.parts) {
        AddPart(c, part, true);
        c.StrokePath(0xFF800000, w / 2, 1);
    }
    char text[64];
    int number = 0;
    for (const GeometryPart& part : marks.report.parts) {
        int n = part.GetCount();
        for (int i = 0; i < n; ++i) {
            ++number;
            int x, y;
            if (ToScreen(view, part[i], x, y)) {
                std::snprintf(text, sizeof text, "%d", number);
                c.DrawBoxedText(x >> 8, (y + below) >> 8, size >> 8, text, 0xFF000000, Band);
            }
            const Point& a = part[i];
            const Point& b = part[(i + 1) % n];
            double length = std::fmin(std::hypot(b.x - a.x, b.y - a.y), 1e20);
            if (!std::isfinite(length))
                length = 1e20;
            std::snprintf(text, sizeof text, "%.*f", 2, length);
            int mx, my;
            if (ToScreen(view, Point { (a.x + b.x) / 2, (a.y + b.y) / 2, 0 }, mx, my))
                c.DrawBoxedText(mx >> 8, my >> 8, size >> 8, text, 0xFF000000, Band);
        }
    }
}

void MapView::DrawHighlightGeometry()
{
    if (marks.highlight.type != GeometryArea || marks.highlight.parts.GetCount() == 0)
        return;
    double p = view.pixelSizeMm > 0 ? view.pixelSizeMm : 0.2;
    for (const GeometryPart& part : marks.highlight.parts)
        AddPart(canvas, part, true);
    canvas.FillPath(0x40000080, 1, 0);
    for (const GeometryPart& part : marks.highlight.parts)
        AddPart(canvas, part, true);
    canvas.StrokePath(0xFF800000, Points(0.5, p) / 2, 1);
}

void MapView::DrawToolButtons(Canvas* target)
{
    if (!target || toolButtons[0].icon == 0)
        return;
    Canvas& c = *target;
    int base = c.baseSize > 0 ? c.baseSize : 32;
    int c5 = (4 * base) / 5;
    int m = 2 * (c.spacing > 0 ? c.spacing : 2);
    int x = width - m - c5;
    int y0 = height - m - c5;
    for (int i = 0; i < 3; ++i) {
        MapToolButton& b = toolButtons[i];
        if (b.icon == 0)
            break;
        // The step grows with the index: 0, 1 and 3 button heights up.
        int step = i == 2 ? 3 : i;
        int y = y0 - step * (c5 + m);
        uint32_t colour = b.pressed ? c.colorSlots[SlotButtonSelected]
            : b.icon == 9           ? c.colorSlots[SlotAccent]
                                    : c.colorSlots[SlotButtonBox];
        c.FillRect(x, y, c5, c5, colour);
        c.DrawIcon(x, y, c5, c5, b.icon, SlotButtonText, 0);
        b.box[0] = x;
        b.box[1] = y;
        b.box[2] = x + c5;
        b.box[3] = y + c5;
    }
}
