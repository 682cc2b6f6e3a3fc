// What the view draws on top of the cached map: the GNSS position, the
// stake-out guidance, the snap mark, the WFS indicator, the hint and the
// crosshair.
#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"
#include "mapview/StakeoutOffset.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/TextChars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace overlay;

namespace {

constexpr double DegToRad = 0.017453292519943295;

bool Geographic(const Map* map)
{
    return map && map->projection.grid.projectionType == ProjGeographic;
}

bool DarkStyle()
{
    return SettingsData::Get().map.DarkStyle.GetInt() == 1;
}

// The night form of a colour when the dark style is on and the canvas does
// not transform by itself.
uint32_t Night(const Canvas& c, uint32_t colour)
{
    if (DarkStyle() && !c.nightMode)
        NightModeColor(colour);
    return colour;
}

bool InExtent(ViewTransform& v, double east, double north)
{
    double e[4];
    v.GetViewExtent(e);
    return east >= e[0] && east <= e[2] && north >= e[1] && north <= e[3];
}

int Half(int width)
{
    return std::max(1, width / 2);
}

bool Moving(const GnssMotion* g)
{
    return g && std::isfinite(g->course) && std::isfinite(g->speed) && g->course != 0.0 && g->speed > 1.0;
}

} // namespace

double overlay::StakeoutTurn(const Point& position, const Point& target, double course, bool geographic)
{
    const Point d = StakeoutOffset(position, target, geographic);
    double azimuth = std::atan2(d.x, d.y) / DegToRad;
    if (azimuth < 0)
        azimuth += 360.0;
    double r = azimuth - course;
    if (r > 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    return r;
}

bool MapView::DrawGnssPosition(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || gnssPosition.east == 0.0)
        return false;
    if (!InExtent(view, gnssPosition.east, gnssPosition.north))
        return false;
    double x, y;
    if (!ToScreen(view, gnssPosition.east, gnssPosition.north, x, y))
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int w = Sub(0.5, p);
    int b = c.baseSize;
    double arm = b / 6.0;
    auto cross = [&](double cx, double cy, double half) {
        Segment(c, cx - half, cy, cx + half, cy);
        Segment(c, cx, cy - half, cx, cy + half);
    };
    // Opaque red over a white casing, twice the thin line width: the mark
    // must stand out on a white map as well as on a photo.
    const uint32_t casing = 0xFFFFFFFF, red = 0xFFE00000;
    const int line = 2 * w, casingLine = 5 * w;
    double r = b / 4;
    Circle(c, x, y, Fix(r));
    c.FillPath(0x40FF0000, 1, 0);
    Cased(c, [&] { cross(x, y, arm); }, casing, casingLine, red, line);
    if (Moving(gnss)) {
        double a = (gnss->course - view.rotationDeg) * DegToRad;
        double ux = std::sin(a), uy = -std::cos(a);
        double tip = 5.0 * r / 3.0, base = r + w / 256.0;
        auto triangle = [&] {
            c.AddPathPoint(Fix(x + ux * tip), Fix(y + uy * tip), PathMove);
            c.AddPathPoint(Fix(x + ux * base - uy * r / 2), Fix(y + uy * base + ux * r / 2), PathLine);
            c.AddPathPoint(Fix(x + ux * base + uy * r / 2), Fix(y + uy * base - ux * r / 2), PathLine);
            c.AddPathPoint(Fix(x + ux * tip), Fix(y + uy * tip), PathLine);
        };
        triangle();
        c.StrokePath(casing, Half(2 * w), 1);
        triangle();
        c.FillPath(red, 1, 0);
    }
    Cased(c, [&] { Circle(c, x, y, Fix(r)); }, casing, casingLine, red, line);
    double ax, ay;
    if (antennaPosition.east != 0.0 && ToScreen(view, antennaPosition.east, antennaPosition.north, ax, ay)) {
        Cased(c, [&] { Segment(c, ax, ay, x, y); }, 0xFFFFFFFF, 2 * w, 0x80404040, w);
        Cased(c, [&] { cross(ax, ay, b / 10.0); }, 0xFFFFFFFF, 2 * w, 0x80404040, w);
    }
    return true;
}

bool MapView::DrawTargetMark(Canvas* target, const MapPoint& point, int radius, int& outX, int& outY, int width)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target)
        return false;
    double x, y;
    if (!ToScreen(view, point.east, point.north, x, y))
        return false;
    outX = static_cast<int>(x);
    outY = static_cast<int>(y);
    Canvas& c = *target;
    auto mark = [&] {
        Circle(c, x, y, radius);
        double arm = 2.0 * radius / 256.0;
        Segment(c, x - arm, y, x + arm, y);
        Segment(c, x, y - arm, x, y + arm);
    };
    Cased(c, mark, 0x80FFFFFF, 3 * width, 0x80000000, width);
    return true;
}

bool MapView::DrawStakeout(Canvas* target)
{
    if (activeTool != ToolStakeoutTarget && activeTool != ToolStakeoutLine)
        return false;
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target)
        return false;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    int w = Sub(0.5, p);
    int b = c.baseSize;
    uint32_t textColour = c.colorSlots[7];
    int mx = 0, my = 0;
    if ((stakeout.pending.east != stakeout.target.east || stakeout.pending.north != stakeout.target.north)
        && stakeout.pending.east != 0.0) {
        if (DrawTargetMark(&c, stakeout.pending, Sub(5, p), mx, my, w / 2))
            c.DrawBoxedText(mx, my + b / 5, b / 4, Translation::Lookup("Press again to set!"), textColour,
                0x80800000);
    }
    if (stakeout.target.east == 0.0)
        return false;
    int tx = 0, ty = 0;
    DrawTargetMark(&c, stakeout.target, Sub(5, p), tx, ty, w);
    if (gnssPosition.east == 0.0)
        return true;
    Point position { gnssPosition.east, gnssPosition.north, 0.0 };
    Point aim { stakeout.target.east, stakeout.target.north, 0.0 };
    bool geographic = Geographic(map);
    const Point offset = StakeoutOffset(position, aim, geographic);
    double d = std::hypot(offset.x, offset.y);
    if (!std::isfinite(d))
        return true;
    double last = stakeout.lastDistance;
    const char* say = nullptr;
    if (d > 5 && d <= 10) {
        if (last > 10)
            say = "Target is in 10 meters";
    } else if (d > 1 && d <= 5) {
        if (last > 5)
            say = "Target is in 5 meters";
    } else if (d > 0.5 && d <= 1) {
        if (last > 1)
            say = "Target is in 1 meter";
    } else if (d > 0.1 && d <= 0.5) {
        if (last > 0.5)
            say = "Target is in 50 centimeters";
    } else if (d <= 0.1) {
        if (last > 0.1)
            say = "Target is in 10 centimeters";
    }
    if (say)
        GetCore().Speak(say, 2);
    stakeout.lastDistance = d;

    c.SetView(&view);
    c.MapMoveTo(aim);
    c.MapLineTo(position);
    c.StrokePath(0x80800000, Half(w), 1);

    String number, unit;
    SettingsData::FormatLength(d, number, unit);
    String text;
    text.Set(number.GetText());
    text.Append(" ");
    text.Append(Translation::Lookup(unit.GetText()));

    double px, py, gx, gy;
    if (!ToScreen(view, position.x, position.y, px, py) || !ToScreen(view, aim.x, aim.y, gx, gy))
        return true;
    int x, y;
    if (InExtent(view, position.x, position.y) && InExtent(view, aim.x, aim.y)) {
        if (std::hypot(px - gx, py - gy) < b) {
            x = static_cast<int>(px) - b / 2;
            y = static_cast<int>(py) - b / 2;
        } else {
            x = static_cast<int>((px + gx) / 2) - 6 * b / 8;
            y = static_cast<int>((py + gy) / 2);
        }
    } else {
        x = static_cast<int>(px) - b / 2;
        y = static_cast<int>(py) - b;
    }
    c.DrawBoxedText(x, y, b / 4, text.GetText(), textColour, 0x80800000);

    if (Moving(gnss)) {
        double r = StakeoutTurn(position, aim, gnss->course, geographic);
        char degrees[48];
        std::snprintf(degrees, sizeof degrees, ": %d\xC2\xB0", static_cast<int>(r < 0 ? -r : r));
        String turn;
        turn.Set(Translation::Lookup(r < 0 ? "Left" : "Right"));
        turn.Append(degrees);
        c.DrawBoxedText(x, y + b / 4, b / 4, turn.GetText(), textColour, 0x80800000);
    }
    return true;
}

bool MapView::DrawSnapMark(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || snap.hitKind == 0)
        return false;
    double x, y;
    if (!ToScreen(view, snap.snapped.x, snap.snapped.y, x, y))
        return true;
    Canvas& c = *target;
    double p = view.pixelSizeMm;
    double g = Sub(4, p) / 256.0;
    int kind = snap.hitKind;
    if (kind < SnapNearest)
        return true;
    if (kind == SnapVertex) {
        Segment(c, x - 2 * g, y, x + 2 * g, y);
        Segment(c, x, y - 2 * g, x, y + 2 * g);
    } else if (kind == SnapPerpendicular) {
        Segment(c, x - g, y, x + g, y);
        Segment(c, x, y, x, y + g);
    } else {
        Segment(c, x - g, y - g, x + g, y + g);
        Segment(c, x - g, y + g, x + g, y - g);
    }
    c.StrokePath(0xFF000080, Half(Sub(0.5, p)), 1);
    return true;
}

bool MapView::DrawWfsProgress(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || !extentReload.Running())
        return false;
    Canvas& c = *target;
    int b = c.baseSize, s = c.spacing;
    int margin = c.boxStyle >= 3 ? 4 * s : 2 * s;
    int top = c.boxStyle >= 3 ? 2 * s : s;
    int u = 3 * b / 5;
    if (view.rotationDeg != 0.0)
        top += 5 * u / 4;
    int progress = extentReload.Progress();
    if (progress < 1 || progress > 3)
        progress = 1;
    char text[8] = "WFS ";
    for (int i = 0; i < progress; ++i)
        text[4 + i] = '>';
    text[4 + progress] = 0;
    c.DrawBoxedText(width - margin - u, top, u / 2, text, c.colorSlots[5],
        progress == 3 ? 0x64FF9999 : 0x64FFFFFF);
    extentReload.SetProgress(progress < 3 ? progress + 1 : 1);
    return true;
}

bool MapView::DrawHint(Canvas* target)
{
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target || hintText.GetLength() == 0 || hintX == 0.0)
        return false;
    Canvas& c = *target;
    const char* text = Translation::Lookup(hintText.GetText());
    uint32_t colour = Night(c, 0xFF103050);
    uint32_t band = Night(c, 0xC0FFFFFF);
    int b = c.baseSize, s = c.spacing;
    int f = width - (toolButtons[0].icon != 0 ? 2 * b / 3 : 0);
    if (f < b / 2)
        return false;
    double p = view.pixelSizeMm;
    int t = Px(11, p);
    if (t <= 0)
        return false;
    if (hintX != -1.0) {
        double x, y;
        if (!ToScreen(view, hintX, hintY, x, y))
            return false;
        c.DrawBoxedText(static_cast<int>(x), static_cast<int>(y) + t / 2, t, text, colour, band);
        return true;
    }
    int x = f / 2;
    int top = height - s - t;
    int64_t wide = c.TextWidth(text, t * 256, 0) / 256;
    if (wide <= f && !std::strchr(text, '\n')) {
        c.DrawBoxedText(x, top, t, text, colour, band);
        return true;
    }
    Array<TextLine> lines;
    if (!c.WrapText(std::max(1, f - 2 * s) * 256, t * 256, text, lines))
        return false;
    int pad = Px(2, p);
    for (int i = lines.GetCount() - 1; i >= 0 && top + t > 0; --i, top -= t) {
        const TextLine& line = lines[i];
        std::string part(text + line.start, static_cast<size_t>(std::max(0, line.length)));
        if (!HasVisibleText(part.c_str()))
            continue;
        int lw = line.width / 256;
        c.FillRect(x - lw / 2 - pad, top, lw + 2 * pad, t, band);
        c.AddTextPath((x - lw / 2) * 256, top * 256, t * 256, part.c_str(), static_cast<int>(part.size()));
        c.FillPath(colour, 1, 0);
    }
    return true;
}

bool MapView::DrawCrosshair(Canvas* target)
{
    if (!crosshairMode || activeTool < ToolDrawPoint || activeTool > ToolAuxLine)
        return false;
    OverlayCanvas use(*this, target);
    target = use.Target();
    if (!target)
        return false;
    Canvas& c = *target;
    uint32_t fill = Night(c, 0xFF000080);
    uint32_t frame = Night(c, 0xFFFFFFFF);
    double p = view.pixelSizeMm;
    int cx = width / 2, cy = height / 2;
    int g = Px(1, p), m = Px(32, p), o = Px(6, p);
    int l = 2 * g + 1;
    c.FrameRect(cx - g, cy - g, l, l, fill, frame);
    c.FrameRect(cx - m, cy - g, m - o, l, fill, frame);
    c.FrameRect(cx + o, cy - g, m - o, l, fill, frame);
    c.FrameRect(cx - g, cy - m, l, m - o, fill, frame);
    c.FrameRect(cx - g, cy + o, l, m - o, fill, frame);
    c.DrawBoxedText(cx, cy + m + 2 * c.spacing, Px(11, p), Translation::Lookup("Press: add vertex"), frame, fill);
    SetHint(Translation::Lookup("Insert vertex to crosshair position: tap/click anywhere in the map!"));
    return true;
}
