#include "gnss/SatView.h"

#include "coords/Grid.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/Translation.h"
#include "gnss/Gnss.h"
#include "gnss/Ntrip.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double Radian = 0.017453292519943295;
constexpr int Fixed = 256;

const char* const QualityNames[17] = {
    "No Fix", "Auton.", "DGNSS", "PPS", "RTK", "FLRTK", "Diff", "_", "_", "SDGNSS", "_", "Geoloc.",
    "TrimbleRtx", "GnssTrimbleXfill", "TrimbleHdRtk", "TrimbleXfillRtx", "TrimbleRtcmCode",
};

const char* Tr(const char* text)
{
    return Translation::Lookup(text);
}

// A text in a pixel box, filled in a theme slot.
void Text(Canvas& c, int x, int y, int w, int h, TextAlign align, int size, const char* text, ColorSlot slot,
    bool middle = false)
{
    if (size <= 0 || w <= 0)
        return;
    if (middle)
        c.DrawTextBoxMiddle(x * Fixed, y * Fixed, w * Fixed, h * Fixed, align, size * Fixed, text);
    else
        c.DrawTextBox(x * Fixed, y * Fixed, w * Fixed, h * Fixed, align, size * Fixed, text);
    c.FillPath(c.colorSlots[slot], 1, 0);
}

void Circle(Canvas& c, int cx, int cy, int r)
{
    c.PathEllipse(cx - r, cy - r, cx + r, cy + r);
}

struct Snapshot {
    double x = 0, y = 0, z = 0;
    int quality = 0, used = 0, inView = 0;
    double hrms = 0, rms3d = 0, pdop = 0;
    String sentence;
    bool sbas = false;
    bool service = false;
};

Snapshot Take(GNSS& g)
{
    std::lock_guard<std::recursive_mutex> guard(g.lock);
    Snapshot s;
    s.x = g.position.x;
    s.y = g.position.y;
    s.z = g.position.z;
    s.quality = g.fixQuality;
    s.used = g.satellitesUsed;
    s.inView = std::clamp(g.satellitesInView, 0, GNSS::MaxSatellites);
    s.hrms = g.hrms;
    s.rms3d = g.rms3d;
    s.pdop = g.pdop;
    s.sentence = g.lastSentence;
    s.service = g.fromLocationService;
    for (const GnssSatellite& sat : g.satellites)
        s.sbas = s.sbas || sat.constellation == ConstellationSbas;
    return s;
}

} // namespace

SatView::SatView(GNSS* g, Grid* mapGrid)
    : gnss(g), grid(mapGrid)
{
}

SatView::~SatView() = default;

uint32_t SatView::ConstellationColour(int code)
{
    static const uint32_t colours[8] = {0xFFFFFFFF, 0xFF0099CC, 0xFF143250, 0xFFCC3333, 0xFFFFCC33, 0xFF666666,
        0xFF339933, 0xFF8080FF};
    return code >= 0 && code < 8 ? colours[code] : colours[0];
}

String SatView::QualityName(int quality)
{
    if (quality >= 0 && quality <= 16)
        return String(QualityNames[quality]);
    String number;
    number.AppendInt(quality);
    return number;
}

bool SatView::IsGeographic() const
{
    return grid && grid->projectionType == 100;
}

void SatView::GetSolutionNames(String& correction, String& solution) const
{
    correction.Set("-");
    solution.Set("-");
    if (!gnss)
        return;
    Snapshot s = Take(*gnss);
    bool ntrip = NtripClient::Get(*gnss).IsRunning();
    int source = SettingsData::Get().extDevices.locationSourceEnum.GetInt();
    int q = s.quality;
    if (s.x == 0)
        return;
    if (source == 7 || (!ntrip && (q == 4 || q == 5))) {
        correction.Set("External");
        solution = QualityName(q);
    } else if (ntrip && (q == 4 || q == 5)) {
        correction.Set(Tr("Phase diff."));
        solution = QualityName(q);
    } else if (ntrip) {
        correction.Set(Tr("Code diff."));
        solution.Set(Tr("GBAS Code"));
    } else if ((q == 2 || s.sbas) && q <= 11) {
        correction.Set(Tr("Code diff."));
        solution.Set(Tr("SBAS"));
    } else if (q == 2 || s.sbas) {
        // correction and solution stay "-"
    } else {
        correction.Set(Tr("None"));
        solution.Set(Tr("Auton."));
    }
}

bool SatView::Draw(Canvas* given)
{
    CallTrace trace("SatView::Draw");
    Canvas* canvas = DrawingCanvas(given);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, 8, 0);
    Frame f;
    f.base = c.baseSize;
    int sp = c.spacing;
    f.pad = c.boxStyle < 3 ? sp : 2 * sp;
    f.innerWidth = width - 2 * f.pad;
    if (!parent || !gnss)
        return false;
    int r = (width - width / 4) / 2;
    bool clamped = false;
    for (int candidate : {parent->width / 2 - f.base / 2, parent->height / 2 - f.base / 2, 3 * f.base})
        if (candidate < r) {
            r = candidate;
            clamped = true;
        }
    f.radius = std::max(r, 1);
    f.cx = f.cy = clamped ? f.radius + f.base / 2 + f.pad : f.innerWidth / 2;
    DrawLabels(c, f);
    DrawLegend(c, f);
    DrawSkyPlotFrame(c, f);
    DrawCardinal(c, f);
    DrawSats(c, f);
    return true;
}

void SatView::DrawSkyPlotFrame(Canvas& c, const Frame& f)
{
    int rf = f.radius * Fixed;
    int cx = f.cx * Fixed, cy = f.cy * Fixed;
    for (int r : {rf, 2 * (rf / 3), rf / 3})
        c.PathEllipse(cx - r, cy - r, cx + r, cy + r);
    int arm = 2 * (rf / 3);
    c.AddPathPoint(cx, cy - arm, PathMove);
    c.AddPathPoint(cx, cy + arm, PathLine);
    c.AddPathPoint(cx - arm, cy, PathMove);
    c.AddPathPoint(cx + arm, cy, PathLine);
    c.StrokePath(c.colorSlots[SlotButtonBox], 64, 1);
    int size = f.base / 5;
    int y = f.cy - f.base / 5;
    const int xs[3] = {f.cx - (f.radius / 3) * 2 + 2, f.cx - f.radius / 3 + 2, f.cx + 2};
    const char* labels[3] = {"30\xC2\xB0", "60\xC2\xB0", "90\xC2\xB0"};
    for (int i = 0; i < 3; ++i)
        Text(c, xs[i], y, 3 * size, size, AlignTopLeft, size, labels[i], SlotContentText);
}

void SatView::DrawCardinal(Canvas& c, const Frame& f)
{
    int fs = f.base / 5;
    int rf = f.radius * Fixed;
    int cx = f.cx * Fixed, cy = f.cy * Fixed;
    Circle(c, cx, cy - rf, fs * Fixed);
    c.FillPath(c.colorSlots[SlotContentSelected], 1, 0);
    Circle(c, cx, cy - rf, fs * Fixed);
    c.StrokePath(c.colorSlots[SlotButtonBox], 64, 1);
    const int marks[3][2] = {{cx + rf, cy}, {cx, cy + rf}, {cx - rf, cy}};
    for (const auto& m : marks) {
        Circle(c, m[0], m[1], rf / 10);
        c.FillPath(c.colorSlots[SlotContentBox], 1, 0);
        Circle(c, m[0], m[1], rf / 10);
        c.StrokePath(c.colorSlots[SlotButtonBox], 64, 1);
    }
    int R = f.radius;
    Text(c, f.cx - fs / 2, f.cy - fs / 2 - R, fs, fs, AlignTopCentre, fs, "N", SlotContentText);
    Text(c, f.cx + R - fs / 2, f.cy - fs / 2, fs, fs, AlignTopRight, fs, "E", SlotContentText);
    Text(c, f.cx - fs / 2, f.cy - fs / 2 + R, fs, fs, AlignBottomCentre, fs, "S", SlotContentText);
    Text(c, f.cx - R - fs / 2, f.cy - fs / 2, fs, fs, AlignTopLeft, fs, "W", SlotContentText);
}

void SatView::DrawSats(Canvas& c, const Frame& f)
{
    int R = f.radius, rf = R * Fixed;
    int cx = f.cx * Fixed, cy = f.cy * Fixed;
    int size = f.base / 5;
    for (int a = 0; a < 360; a += 15) {
        double dir = (a - 90) * Radian;
        bool labelled = a % 10 == 0 && a % 90 != 0;
        int inner = labelled ? rf - rf / 15 : rf - rf / 25;
        c.AddPathPoint(cx + int(rf * std::cos(dir)), cy + int(rf * std::sin(dir)), PathMove);
        c.AddPathPoint(cx + int(inner * std::cos(dir)), cy + int(inner * std::sin(dir)), PathLine);
        c.StrokePath(c.colorSlots[SlotButtonBox], labelled ? 128 : 64, 1);
        if (labelled) {
            char text[16];
            std::snprintf(text, sizeof text, "%d\xC2\xB0", a);
            int lx = f.cx + int(R * 9 / 8.0 * std::cos(dir)) - (a < 180 ? f.base / 10 : f.base / 5);
            int ly = f.cy + int(R * 9 / 8.0 * std::sin(dir)) - f.base / 10;
            Text(c, lx, ly, 3 * size, size, AlignTopLeft, size, text, SlotContentText);
        }
    }
    GNSS& g = *gnss;
    std::lock_guard<std::recursive_mutex> guard(g.lock);
    int count = std::clamp(g.satellitesInView, 0, GNSS::MaxSatellites);
    for (int i = 0; i < count; ++i) {
        const GnssSatellite& s = g.satellites[i];
        if (s.constellation == 0 || (s.azimuth == 0 && s.elevation == 0))
            continue;
        double dir = (s.azimuth - 90) * Radian;
        int r = rf - rf * s.elevation / 90;
        int px = cx + int(r * std::cos(dir)), py = cy + int(r * std::sin(dir));
        char prn[16];
        std::snprintf(prn, sizeof prn, "%d", s.prn);
        // The disc holds its whole number: light digits beyond a filled
        // disc would vanish on the plot's light ground.
        const int disc = std::max(f.base * 32, c.TextWidth(prn, size * 256, 0) / 2 + 2 * c.spacing * 256);
        // One not in the fix is a ring of its system's colour.
        const bool unused = s.used == 0;
        Circle(c, px, py, disc);
        c.FillPath(unused ? c.colorSlots[SlotContentBox] : ConstellationColour(s.constellation), 1, 0);
        if (unused) {
            Circle(c, px, py, disc);
            c.StrokePath(ConstellationColour(s.constellation), std::max(128, f.base * 4), 1);
        }
        int ri = R - R * s.elevation / 90;
        int tx = f.cx + int(ri * std::cos(dir)) - size, ty = f.cy + int(ri * std::sin(dir)) - f.base / 10;
        Text(c, tx, ty, 2 * size, size, AlignCentre, size, prn, unused ? SlotContentText : SlotContentBox);
    }
}

void SatView::DrawLegend(Canvas& c, const Frame& f)
{
    int R = f.radius, W = f.innerWidth;
    int x0 = f.pad + R * 3 / 2;
    int y0 = f.cy + R + R / 14;
    double mm = c.pixelSizeMm > 0 ? c.pixelSizeMm : 0.2;
    int row = int(722.4888888888888 / mm) / 256;
    int first = y0 + int(903.1111111111111 / mm) / 256;
    int wide = std::max(W - x0, 0);
    Text(c, x0, y0, wide, f.base / 4, AlignTopLeft, std::min(wide, f.base / 4), Tr("Legend"), SlotAccent2);
    static const struct {
        const char* name;
        int code;
    } bars[6] = {{"Gps", 1}, {"Glonass", 3}, {"Gallileo", 4}, {"Beidou", 6}, {"SBAS", 2}, {"Other", 5}};
    int barWidth = 5 * (R / 7);
    int nameSize = std::min({barWidth, row, int(0.48 * f.base)});
    int y = first;
    for (int i = 0; i < 6; ++i, y += row) {
        c.FillRect(x0 + 2 * c.spacing, y, barWidth, row, ConstellationColour(bars[i].code));
        Text(c, x0 + c.spacing * 10 / 4, y, barWidth, row, AlignMiddleLeft, nameSize, bars[i].name, SlotContentBox);
    }
}

void SatView::DrawLabels(Canvas& c, const Frame& f)
{
    int W = f.innerWidth, R = f.radius, pad = f.pad, base = f.base;
    Text(c, pad, pad, W, base / 4, AlignTopLeft, std::min(W, base / 4), Tr("GNSS SkyPlot"), SlotContentText);
    SettingsData& settings = SettingsData::Get();
    String source;
    if (settings.extDevices.locationSourceEnum.GetInt() == 1) {
        source.Set("COM ");
        const char* port = settings.comPort.input.COMport.GetText();
        source.Append(port ? port : "");
    } else {
        settings.extDevices.locationSourceEnum.GetEnumNameByValue(
            settings.extDevices.locationSourceEnum.GetInt(), source);
    }
    Text(c, W / 2, pad, W / 2, base / 4, AlignBottomRight, std::min(W / 2, base / 4), Tr(source.GetText()),
        SlotContentText, true);

    Snapshot s = Take(*gnss);
    String correction, solution;
    GetSolutionNames(correction, solution);
    int rowSize = std::min({base / 5, R / 7, int(0.48 * base)});
    int x1 = pad + R / 14;
    int y = f.cy + R + R / 14;
    auto heading = [&](const char* text) {
        Text(c, pad, y, W / 2, base / 4, AlignMiddleLeft, base / 4, Tr(text), SlotAccent2);
        y += base / 4;
    };
    auto row = [&](const String& text) {
        Text(c, x1, y, W, base / 5, AlignTopLeft, rowSize, text.GetText(), SlotContentText);
        y += base / 5;
    };
    auto real = [](String& t, double v, int digits) {
        char n[64];
        std::snprintf(n, sizeof n, "%.*g", digits, v);
        t.Append(n);
    };
    heading("Satellites:");
    String t(Tr("Used: "));
    t.AppendInt(s.used);
    row(t);
    t.Set(Tr("View: "));
    t.AppendInt(s.inView);
    row(t);
    t.Set(Tr("Correction"));
    t.Append(": ");
    t.Append(correction.GetText());
    row(t);
    t.Set(Tr("Solution"));
    t.Append(": ");
    t.Append(solution.GetText());
    row(t);
    heading("Precision:");
    t.Set("PDOP: ");
    real(t, s.pdop, 3);
    row(t);
    // The location service gives no RMS: its own estimate, named as such.
    t.Set(s.service ? Tr("gpsd horizontal error: ") : "HRMS: ");
    real(t, s.hrms, 3);
    t.Append(" m");
    row(t);
    if (!s.service) {
        t.Set("VRMS: ");
        real(t, s.rms3d, 3);
        t.Append(" m");
        row(t);
    }
    heading("Position:");
    Point map;
    int geoid = -1;
    if (s.x != 0) {
        Point wgs {s.x, s.y, s.z};
        if (!GetCore().GnssToMap(wgs, map, geoid)) {
            map = Point();
            geoid = -1;
        }
    }
    bool geographic = IsGeographic();
    int decimals = geographic ? 8 : 2;
    t.Set(Tr(geographic ? "Lon:" : "East:"));
    t.AppendChar(' ');
    t.AppendGroupedReal(map.x, decimals, true);
    row(t);
    t.Set(Tr(geographic ? "Lat:" : "North:"));
    t.AppendChar(' ');
    t.AppendGroupedReal(map.y, decimals, true);
    row(t);
    t.Set(Tr("Elevation: "));
    real(t, map.z, map.z > 999 ? 6 : 5);
    row(t);
    t.Set(Tr("Height: "));
    real(t, s.z, s.z > 999 ? 6 : 5);
    if (geoid >= 0) {
        static const char* const states[3] = {"No geoid", "Geoid is in use", "Out of geoid bound!"};
        t.Append(" - ");
        if (geoid <= 2)
            t.Append(Tr(states[geoid]));
    }
    row(t);
    // The antenna and the corrections as rows of their own: beside the
    // legend they ran into the long rows on the left.
    t.Set(Tr("Ant. height"));
    t.Append(": ");
    char height[64];
    std::snprintf(height, sizeof height, "%.2f m", GetCore().GetAntennaHeight());
    t.Append(height);
    row(t);
    NtripClient& client = NtripClient::Get(*gnss);
    if (client.IsRunning()) {
        t.Set(Tr("NTRIP bytes:"));
        t.AppendChar(' ');
        t.AppendInt64(client.GetReceivedBytes());
        row(t);
    }
    if (!s.sentence.IsEmpty()) {
        t.Set("NMEA: ");
        t.Append(s.sentence.GetText());
        row(t);
    }
}
