// The stake-out readout of the tool bar.
#include "mapview/CoordinateButton.h"

#include "coords/Grid.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "mapview/StakeoutOffset.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <cmath>

bool FormatCoordinate(double value, String& out)
{
    out.Set("");
    if (value == 0)
        out.Set(Translation::Lookup("No pos."));
    else
        out.AppendReal(value, 8, false);
    return true;
}

namespace {

// One line of the readout (24.8): a text wider than the cell shrinks to
// fit, down to half its size; what still does not fit keeps its end and is
// marked cut with "...". A position never loses its last digits unseen.
bool AddFittedLine(Canvas& c, int x, int y, int size, int width, const char* text)
{
    if (!text || !*text || size <= 0 || width <= 0)
        return false;
    const int wide = c.TextWidth(text, size, 0);
    if (wide <= width)
        return c.AddTextPath(x, y, size, text, 0);
    const int fitted = int(int64_t(size) * width / wide);
    if (fitted * 2 >= size)
        return c.AddTextPath(x, y + (size - fitted) / 2, fitted, text, 0);
    return c.DrawTextBoxTail(x, y + size / 4, width, size / 2, AlignTopLeft, size / 2, text);
}

} // namespace

CoordinateButton::CoordinateButton(MapView* view, int axisNumber)
    : mapView(view)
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
    const MapPoint& gnss = mapView->GetGnssPosition();
    const MapPoint& target = mapView->Stakeout().target;
    const double p[3] = { gnss.east, gnss.north, gnss.height };
    const double t[3] = { target.east, target.north, target.height };
    const bool geographic
        = mapView->GetMap() && mapView->GetMap()->projection.grid.projectionType == ProjGeographic;
    // The same differences as the map's stake-out line and turn.
    const Point offset = StakeoutOffset(Point { p[0], p[1], 0 }, Point { t[0], t[1], 0 }, geographic);
    double d = 0;
    bool shown = false;
    if (axis == 1) {
        label.Set(Translation::Lookup(geographic ? "Lon:" : "East:"));
        FormatCoordinate(p[0], valueLine);
        d = offset.x;
        shown = t[0] != 0 && p[0] != 0;
    } else if (axis == 2) {
        label.Set(Translation::Lookup(geographic ? "Lat:" : "North:"));
        FormatCoordinate(p[1], valueLine);
        d = offset.y;
        shown = t[1] != 0 && p[1] != 0;
    } else {
        label.Set(Translation::Lookup(geographic ? "Height:" : "Alt:"));
        if (p[2] == 0)
            valueLine.Set(Translation::Lookup("No pos."));
        else
            valueLine.AppendReal(std::floor(p[2] * 100 + 0.5) / 100, 12, false);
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
        any |= AddFittedLine(c, m * 256, m * 256, small * 256, W * 256, label.GetText());
        any |= AddFittedLine(c, m * 256, 7 * B * 256 / 10, small * 256, W * 256, valueLine.GetText());
    }
    if (large > 0)
        any |= AddFittedLine(c, m * 256, 3 * B * 256 / 10, large * 256, W * 256, number.GetText());
    if (any)
        c.FillPath(c.colorSlots[SlotButtonText], 1, 0);
    return true;
}
