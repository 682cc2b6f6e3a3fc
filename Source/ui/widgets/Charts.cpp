// Statistics rows, the frequency chart and its header.
#include "ui/widgets/Charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/UiState.h"
#include "gfx/symbols/Palette.h"

namespace {

constexpr uint32_t kOtherColour = 0xFFA6A6A6;
constexpr double kPi = 3.14159265358979323846;

void AppendFormat(String& out, const char* format, int precision, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, precision, v);
    out.Append(buffer);
}

// Each channel less 64, or 0 when 63 or less; alpha kept.
uint32_t Darken(uint32_t colour)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const int v = int((colour >> shift) & 0xFF);
        out |= uint32_t(v <= 63 ? 0 : v - 64) << shift;
    }
    return out;
}

int Brightest(uint32_t colour)
{
    return std::max({ int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF) });
}

} // namespace

bool StatContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int B = c.baseSize;
    c.DrawControlBox(width, height, int(flags), 0);
    const int nameSize = std::min({ W, B * 48 / 100, H * 35 / 100 });
    if (nameSize > 0)
        c.FillText(m * 256, m * 256, nameSize * 256, Translation::Lookup(name.GetText()), 0,
            c.colorSlots[SlotContentText]);
    c.DrawTextInBox(m, m + H * 40 / 100, W, H * 60 / 100, detailText.GetText(),
        { SlotContentText, AlignBottomRight, width > 2 * height ? 38 : 25 });
    return true;
}

bool StatContent::Click(int, int)
{
    String text;
    text.Set(Translation::Lookup(name.GetText()));
    text.Append(": ");
    text.Append(detailText.GetText());
    GetCoreHost().SetClipboardText(text.GetText());
    LogMessage(LogInformation, "Value has been copied to clipboard", text.GetText());
    return true;
}

ChartControl::ChartControl()
{
    palette.DefineInt(ValuePalette, 102, "PaletteProp", "Palette", nullptr, nullptr);
}

bool ChartControl::AddNumber(double v)
{
    if (!std::isfinite(v))
        return false;
    return numbers.Add(v, 1);
}

bool ChartControl::AddText(const char* text)
{
    return texts.Add(text ? text : "");
}

bool ChartControl::Ready()
{
    if (dataKind == 1)
        return numbers.ComputeFrequencies();
    if (dataKind == 2)
        return texts.ComputeFrequencies();
    return dataKind == 3;
}

int ChartControl::ItemCount()
{
    if (!Ready())
        return 0;
    if (dataKind == 1)
        return numbers.runs.GetCount();
    if (dataKind == 2)
        return texts.runs.GetCount();
    return int(channel.classCounts.size());
}

int ChartControl::ItemCountOf(int k, bool byValue)
{
    if (k < 1)
        return 0;
    if (dataKind == 3)
        return k <= int(channel.classCounts.size()) ? channel.classCounts[size_t(k - 1)] : 0;
    const Array<ValueCount>& list = dataKind == 1 ? (byValue ? numbers.runs : numbers.frequencies)
                                                  : (byValue ? texts.runs : texts.frequencies);
    return k <= list.GetCount() ? list[k - 1].count : 0;
}

double ChartControl::ItemPercent(int k)
{
    if (dataKind == 3) {
        if (channel.total <= 0)
            return 0;
        return double(int64_t(ItemCountOf(k, true)) * 100 / channel.total);
    }
    const int samples = dataKind == 1 ? numbers.count : texts.count;
    if (samples <= 0)
        return 0;
    return ItemCountOf(k, false) * 100.0 / samples;
}

double ChartControl::OtherPercent(int shown)
{
    const int n = ItemCount();
    double sum = 0;
    for (int k = shown + 1; k <= n; ++k)
        sum += ItemPercent(k);
    return std::min(sum, 1e20);
}

bool ChartControl::BuildSlices(int n)
{
    if (n < 0 || int(slices.size()) >= n + 1)
        return true;
    // The items in value order come from the frequency pass.
    Ready();
    const int id = palette.GetInt();
    std::vector<uint32_t> colours(size_t(n) + 1, 0xFFFFFFFF);
    Palette::GetColors(id, n + 1, colours.data(), dataKind != 3);
    slices.assign(size_t(n) + 1, ChartSlice {});
    for (int i = 0; i <= n; ++i) {
        ChartSlice& slice = slices[size_t(i)];
        slice.colour = colours[size_t(i)];
        if (i == 0) {
            slice.number = 0;
            continue;
        }
        if (dataKind == 1 && i <= numbers.runs.GetCount())
            slice.number = numbers.runs[i - 1].value.real;
        else if (dataKind == 2 && i <= texts.runs.GetCount())
            slice.text = texts.runs[i - 1].value.text ? texts.runs[i - 1].value.text : "";
        else if (dataKind == 3)
            slice.number = ItemCountOf(i, true);
    }
    return true;
}

bool ChartControl::GetItemTexts(int k, String& label, String& valueText, uint32_t& colour)
{
    label.Set("");
    valueText.Set("");
    colour = 0;
    const bool pie = chartMode != 1 && dataKind != 3;
    if (dataKind == 3) {
        const double lower = channel.start + (k - 1) * channel.classWidth;
        AppendFormat(label, "%.*g", 12, lower);
        label.Append(" - ");
        AppendFormat(label, "%.*g", 12, lower + channel.classWidth);
        valueText.AppendInt(ItemCountOf(k, true));
        valueText.Append(", ");
        AppendFormat(valueText, "%.*f", 1, ItemPercent(k));
        valueText.Append("%");
        if (k >= 0 && k < int(slices.size()))
            colour = slices[size_t(k)].colour;
        return true;
    }
    const Array<ValueCount>& list
        = dataKind == 1 ? (pie ? numbers.frequencies : numbers.runs) : (pie ? texts.frequencies : texts.runs);
    if (k < 1 || k > list.GetCount())
        return false;
    const ValueCount& item = list[k - 1];
    if (dataKind == 1) {
        AppendFormat(label, "%.*g", 12, item.value.real);
        for (const ChartSlice& slice : slices)
            if (slice.number == item.value.real) {
                colour = slice.colour;
                break;
            }
    } else {
        const char* text = item.value.text ? item.value.text : "";
        label.Set(*text ? text : Translation::Lookup("Empty"));
        for (const ChartSlice& slice : slices)
            if (strcasecmp(slice.text.c_str(), text) == 0) {
                colour = slice.colour;
                break;
            }
    }
    if (pie) {
        AppendFormat(valueText, "%.*f", 1, ItemPercent(k));
        valueText.Append("%");
    } else {
        valueText.AppendInt(item.count);
    }
    return true;
}

bool ChartControl::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    return chartMode == 1 ? DrawBars(*canvas) : DrawPie(*canvas);
}

bool ChartControl::DrawBars(Canvas& c)
{
    const int S = c.spacing;
    const int B = c.baseSize;
    const int m = c.boxStyle >= BoxBlock ? 4 * S : 2 * S;
    const int W = width - m;
    const int H = height - m;
    c.DrawControlBox(width, height, ControlFlag::Vertical, 0);
    const int n = ItemCount();
    if (n <= 0)
        return false;
    BuildSlices(n);
    int top = 0;
    for (int k = 1; k <= n; ++k)
        top = std::max(top, ItemCountOf(k, true));
    const int R = (H - n * S) / n;
    String label, valueText;
    std::vector<int> lengths(size_t(n) + 1, 0);
    for (int k = 1; k <= n; ++k) {
        uint32_t colour;
        GetItemTexts(k, label, valueText, colour);
        const int y = S + (k - 1) * (R + S);
        // The largest count 0 draws no bars instead of dividing by it.
        const int length = top > 0 ? int(int64_t(ItemCountOf(k, true)) * W / top) : 0;
        lengths[size_t(k)] = length;
        if (length <= 0 || R - S <= 0)
            continue;
        if (c.PathRect(S * 256, y * 256, (S + length) * 256, (y + R - S) * 256, 0))
            c.FillPath(colour, 1, 0);
        if (c.PathRect(S * 256, y * 256, (S + length) * 256, (y + R - S) * 256, 0))
            c.StrokePath(Darken(colour), 128, 1);
    }
    const int T = B / 4;
    for (int k = 1; k <= n; ++k) {
        uint32_t colour;
        GetItemTexts(k, label, valueText, colour);
        String text;
        text.Set(label.GetText());
        text.Append(dataKind == 3 ? " (" : " - ");
        text.Append(valueText.GetText());
        if (dataKind == 3)
            text.Append(")");
        const int textWidth = T > 0 ? c.TextWidth(text.GetText(), T * 256, 0) / 256 : 0;
        const int length = lengths[size_t(k)];
        const int y = S + (k - 1) * (R + S);
        TextStyle style { SlotContentText, AlignMiddleLeft, 25 };
        int x;
        if (textWidth < W - length) {
            x = S + length + 2 * S;
        } else {
            x = (length > textWidth ? S + length : W) - textWidth;
            if (colour == 0)
                style.slot = SlotButtonText;
            else if (Brightest(colour) < 121)
                style.colour = 0xFF999999;
        }
        x = std::max(x, 2 * S);
        c.DrawTextInBox(x, y + (R - S - T) / 2, W, T, text.GetText(), style);
    }
    return true;
}

bool ChartControl::DrawPie(Canvas& c)
{
    const int S = c.spacing;
    const int B = c.baseSize;
    const int m = c.boxStyle >= BoxBlock ? 4 * S : 2 * S;
    const int innerW = width - m;
    const int innerH = height - m;
    c.DrawControlBox(width, height, ControlFlag::Vertical, 0);
    const int items = ItemCount();
    const int n = std::min(maxSlices, items);
    BuildSlices(n);
    const int r = (std::min(innerW, innerH) - S) / 2;
    const int cx = width / 2, cy = height / 2;
    const int T = B / 4;
    const int box = 2 * r / 3;
    String label, valueText;
    double a = 0;
    std::vector<double> starts(size_t(n) + 2, 0);
    for (int k = 1; k <= n; ++k) {
        uint32_t colour;
        GetItemTexts(k, label, valueText, colour);
        const double end = a + ItemPercent(k) * 3.6;
        starts[size_t(k)] = a;
        if (c.PathArc(cx * 256, cy * 256, a, end, r * 256)) {
            c.FillPath(colour, 1, 0);
            c.PathArc(cx * 256, cy * 256, a, end, r * 256);
            c.StrokePath(Darken(colour), 128, 1);
        }
        a = end;
    }
    starts[size_t(n) + 1] = a;
    int bottomY = innerH - T, topY = S;
    for (int k = 1; k <= n; ++k) {
        uint32_t colour;
        GetItemTexts(k, label, valueText, colour);
        const double a0 = starts[size_t(k)], a1 = starts[size_t(k) + 1];
        const double sweep = a1 - a0;
        const double mid = (a0 + a1) / 2 * kPi / 180;
        const int f = (sweep >= 10 || k % 2 == 1) ? 8 : 6;
        const int ax = cx + int(std::cos(mid) * f * r / 10);
        const int ay = cy - int(std::sin(mid) * f * r / 10);
        if (sweep < 3) {
            String text;
            text.Set(label.GetText());
            text.Append(" - ");
            text.Append(valueText.GetText());
            int y;
            if (ay > cy) {
                y = bottomY;
                bottomY -= T;
            } else {
                y = topY;
                topY += T;
            }
            c.FillRect(S, y, T, T, colour);
            c.DrawTextInBox(
                T + 2 * S, y, innerW / 2, T, text.GetText(), { SlotContentText, AlignMiddleLeft, 25 });
        } else {
            c.DrawTextInBox(ax, ay, box, T, label.GetText(), { SlotContentText, AlignMiddleLeft, 25 });
            c.DrawTextInBox(
                ax, ay + T, box, T, valueText.GetText(), { SlotContentText, AlignMiddleLeft, 25 });
            c.FillRect(ax - 3 * S, ay, 2 * S, 2 * S, Darken(colour));
        }
    }
    if (a < 360) {
        if (c.PathArc(cx * 256, cy * 256, a, 360, r * 256)) {
            c.FillPath(kOtherColour, 1, 0);
            c.PathArc(cx * 256, cy * 256, a, 360, r * 256);
            c.StrokePath(0, 128, 1);
        }
        const double mid = (a + 360) / 2 * kPi / 180;
        const int ax = cx + int(std::cos(mid) * 0.8 * r);
        const int ay = cy - int(std::sin(mid) * 0.8 * r);
        String percent;
        AppendFormat(percent, "%.*f", 1, OtherPercent(n));
        percent.Append("%");
        c.FillRect(ax - 3 * S, ay, 2 * S, 2 * S, c.colorSlots[SlotContentText]);
        c.DrawTextInBox(
            ax, ay, box, T, Translation::Lookup("Other"), { SlotContentText, AlignMiddleLeft, 25 });
        c.DrawTextInBox(ax, ay + T, box, T, percent.GetText(), { SlotContentText, AlignMiddleLeft, 25 });
    }
    return true;
}

bool ChartHeaderButton::Draw(Canvas* canvas)
{
    saveIcon = chart && chart->chartMode == 1 ? 172 : 171;
    return SaveCancelHeaderButton::Draw(canvas);
}

bool ChartHeaderButton::PressSave()
{
    if (chart)
        chart->chartMode = chart->chartMode == 1 ? 2 : 1;
    return true;
}
