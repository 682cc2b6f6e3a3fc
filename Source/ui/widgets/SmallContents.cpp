// The rating row, the income and outgo bars and the zoom-to-box button.
#include "ui/widgets/SmallContents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/Core.h"
#include "gfx/canvas/Canvas.h"

namespace {

constexpr int kIconExport = 110;
constexpr int kIconImport = 111;
constexpr int kIconStarEmpty = 125;
constexpr int kIconStarFilled = 126;

void AppendFormat(String& out, const char* format, int precision, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, precision, v);
    out.Append(buffer);
}

} // namespace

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
        { SlotContentText, AlignMiddleLeft, 44, TextWrap });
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
    return GetCore().ZoomTo(widened[0], widened[1], widened[2], widened[3], 1);
}
