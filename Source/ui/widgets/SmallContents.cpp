// The stake-out readout, the rating row, the income and outgo bars and the
// zoom-to-box button.
#include "ui/widgets/SmallContents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Translation.h"
#include "settings/SettingsData.h"
#include "ui/canvas/Canvas.h"
#include "ui/widgets/WidgetShell.h"

namespace {

constexpr int kIconExport = 110;
constexpr int kIconImport = 111;
constexpr int kIconStarEmpty = 125;
constexpr int kIconStarFilled = 126;
constexpr double kMetresPerDegree = 111319.49;

void AppendFormat(String& out, const char* format, int precision, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, precision, v);
    out.Append(buffer);
}

} // namespace

bool FormatCoordinate(double value, String& out)
{
    out.Set("");
    if (value == 0)
        out.Set(Translation::Lookup("No pos."));
    else
        AppendFormat(out, "%.*g", 8, value);
    return true;
}

CoordinateButton::CoordinateButton(PositionSource* source, int axisNumber)
    : mapView(source)
    , axis(axisNumber)
{
}

void CoordinateButton::GetTexts(String& label, String& number, String& valueLine) const
{
    label.Set("");
    number.Set("-");
    valueLine.Set("");
    if (!mapView || axis < 1 || axis > 3)
        return;
    double p[3] = { 0, 0, 0 }, t[3] = { 0, 0, 0 };
    mapView->GetGnssPosition(p[0], p[1], p[2]);
    mapView->GetTargetPoint(t[0], t[1], t[2]);
    const bool geographic = mapView->GetProjectionType() == 100;
    double d = 0;
    bool shown = false;
    if (axis == 1) {
        label.Set(Translation::Lookup(geographic ? "Lon:" : "East:"));
        FormatCoordinate(p[0], valueLine);
        d = (t[0] - p[0]) * (geographic ? kMetresPerDegree : 1.0);
        shown = t[0] != 0 && p[0] != 0;
    } else if (axis == 2) {
        label.Set(Translation::Lookup(geographic ? "Lat:" : "North:"));
        FormatCoordinate(p[1], valueLine);
        d = (t[1] - p[1]) * (geographic ? kMetresPerDegree : 1.0);
        shown = t[1] != 0 && p[1] != 0;
    } else {
        label.Set(Translation::Lookup(geographic ? "Height:" : "Alt:"));
        if (p[2] == 0)
            valueLine.Set(Translation::Lookup("No pos."));
        else
            AppendFormat(valueLine, "%.*g", 12, std::floor(p[2] * 100 + 0.5) / 100);
        d = t[2] - p[2];
        shown = t[1] != 0 && p[1] != 0;
    }
    if (shown) {
        String unit;
        SettingsData::FormatLength(d, number, unit);
        label.Append(" ");
        label.Append(Translation::Lookup(unit.GetText()));
    }
}

bool CoordinateButton::Draw(Canvas* canvas)
{
    const bool handed = canvas != nullptr;
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    if (handed)
        c.DrawControlBox(width, height, int(flags), 0);
    String label, number, valueLine;
    GetTexts(label, number, valueLine);
    if (axis < 1 || axis > 3)
        return true;
    const int B = c.baseSize;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int small = std::min({ B * 25 / 100, B / 3, W });
    const int large = std::min({ B * 38 / 100, B / 2, W });
    bool any = false;
    if (small > 0) {
        any |= c.AddTextPath(m * 256, m * 256, small * 256, label.GetText(), 0);
        any |= c.AddTextPath(m * 256, 7 * B * 256 / 10, small * 256, valueLine.GetText(), 0);
    }
    if (large > 0)
        any |= c.AddTextPath(m * 256, 3 * B * 256 / 10, large * 256, number.GetText(), 0);
    if (any)
        c.FillPath(c.colorSlots[SlotButtonText], 1, 0);
    return true;
}

bool RateContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int E = H * 6 / 10;
    c.DrawTextInBox(m, m, W, E, ShownText(name, flags & ControlFlag::TranslateName),
        { SlotContentText, AlignMiddleLeft, 44, TextKeepEnd });
    for (int i = 0; i < 5; ++i)
        c.DrawIcon(m + i * (W / 5), m + E, W / 5, H - E, rating > i ? kIconStarFilled : kIconStarEmpty,
            SlotButtonSelected, 0);
    return true;
}

bool RateContent::Click(int px, int)
{
    if (width <= 0)
        return false;
    const double w = width;
    rating = std::clamp(int(std::floor((w / 20 + px) / (w / 5) + 0.5)), 0, 5);
    return true;
}

void IncomeOutgoContent::BarLengths(int longest, int& incomeLength, int& outgoLength) const
{
    // Negative and non-finite amounts draw no bar.
    const double in = std::isfinite(income) && income > 0 ? income : 0.0;
    const double out = std::isfinite(outgo) && outgo > 0 ? outgo : 0.0;
    const double top = std::max(in, out);
    incomeLength = outgoLength = 0;
    if (top <= 0)
        return;
    incomeLength = int(in / top * longest);
    outgoLength = int(out / top * longest);
}

bool IncomeOutgoContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int B = c.baseSize;
    const int m = BoxMargin(c);
    const int H = height - 2 * m;
    const int g = H / 3;
    const int L = width - 2 * m - 2 * H;
    int incomeLength, outgoLength;
    BarLengths(L, incomeLength, outgoLength);
    const bool bars = income != 0 || outgo != 0;
    struct Line {
        int y;
        int icon;
        uint32_t colour;
        int length;
        double amount;
    } lines[2] = { { H / 6, kIconImport, 0xFF29A329, incomeLength, income },
        { H - g - H / 6, kIconExport, 0xFFFF0000, outgoLength, outgo } };
    for (const Line& line : lines) {
        c.DrawIcon(m, line.y, g, g, line.icon, SlotContentText, line.colour);
        if (!bars)
            continue;
        c.FillRect(m + g, line.y, line.length, g, line.colour);
        name.Set("");
        AppendFormat(name, "%.*f", 0, line.amount);
        c.DrawTextInBox(
            m + g, line.y, line.length, g, name.GetText(), { SlotButtonText, AlignMiddleLeft, 25 });
    }
    detailText.Set("");
    AppendFormat(detailText, "%.*f", 1, income - outgo);
    c.DrawTextInBox(L + g, g, 2 * H - g, g, detailText.GetText(), { SlotContentText, AlignMiddleRight, 25 });
    (void)B;
    return true;
}

void ZoomToBoundButton::WidenBox(const double in[4], int marginPercent, double out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = in[i];
    if (marginPercent == 0)
        return;
    const double grow = 1.0 + marginPercent / 100.0;
    for (int axisIndex = 0; axisIndex < 2; ++axisIndex) {
        const double centre = (in[axisIndex] + in[axisIndex + 2]) / 2;
        const double half = (in[axisIndex + 2] - in[axisIndex]) / 2 * grow;
        out[axisIndex] = centre - half;
        out[axisIndex + 2] = centre + half;
    }
}

bool ZoomToBoundButton::Click(int, int)
{
    if (!box)
        return false;
    double widened[4];
    WidenBox(box, margin, widened);
    return GetWidgetShell().ZoomTo(widened[0], widened[1], widened[2], widened[3], 1);
}
