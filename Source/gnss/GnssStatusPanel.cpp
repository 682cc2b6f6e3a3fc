#include "gnss/GnssStatusPanel.h"

#include "coords/Grid.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/GnssServices.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "gnss/Gnss.h"
#include "gnss/Ntrip.h"
#include "gnss/SatView.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr int kIconClose = 18;
constexpr int kIconEast = 169;
constexpr int kIconWest = 168;
constexpr int kIconNorth = 166;
constexpr int kIconSouth = 167;
constexpr int kIconHeight = 170;
constexpr int kIconGeoid = 76;
constexpr int kIconNtripStart = 123;
constexpr int kIconNtripStop = 124;
constexpr int kProjGeographic = 100;

// The margin and the inset of the strip and its readouts.
void Margins(const Canvas& c, int& m, int& inset)
{
    m = BoxMargin(c);
    inset = 2 * m;
}

// "Label value": the label translated, the value grouped.
String Labelled(const char* label, double value, int decimals)
{
    String out(Translation::Lookup(label));
    out.Append(" ");
    out.AppendGroupedReal(value, decimals, true);
    return out;
}

String Grouped(double value, int decimals)
{
    String out;
    out.AppendGroupedReal(value, decimals, true);
    return out;
}

bool MapIsGeographic(const MapView* view)
{
    return view && view->GetMap() && view->GetMap()->projection.grid.projectionType == kProjGeographic;
}

} // namespace

// The strip ------------------------------------------------------------------

bool GnssStatusPanel::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Panel::Draw(canvas);
    Canvas& c = *canvas;
    int m, inset;
    Margins(c, m, inset);
    const int s = (height - inset) / 3;
    if (s <= 0)
        return true;
    const int x0 = (vertical ? 0 : scrollOffset) + width - inset - s;
    const int y0 = (vertical ? scrollOffset : 0) + m;
    c.FillRect(x0, y0, s, s, c.colorSlots[SlotButtonBox]);
    c.DrawIcon(x0, y0, s, s, kIconClose, SlotButtonText, 0);
    return true;
}

bool GnssStatusPanel::Press(int px, int py)
{
    if (px > width - height / 2 && py < height / 2) {
        flags |= ControlFlag::Hidden;
        if (parent)
            parent->Layout();
        return true;
    }
    return Panel::Press(px, py);
}

// The readouts ---------------------------------------------------------------

GnssStatusContent::GnssStatusContent(MapView* mapView, GNSS* record, int contentKind)
    : view(mapView)
    , gnss(record)
    , kind(contentKind)
{
    value = contentKind;
}

void GnssStatusContent::MakeRows(GnssStatusRows& out) const
{
    out = GnssStatusRows();
    if (!gnss || kind < 1 || kind > 6)
        return;
    GnssStatusRows::Row* r = out.rows;
    const SettingsData& settings = SettingsData::Get();
    switch (kind) {
    case 1: {
        MapPoint p = view ? view->GetGnssPosition() : MapPoint();
        const int decimals = MapIsGeographic(view) ? 8 : 3;
        r[0].icon = kIconEast;
        r[0].text = Grouped(p.east, decimals);
        r[1].icon = kIconNorth;
        r[1].text = Grouped(p.north, decimals);
        r[2].icon = kIconHeight;
        r[2].text = Grouped(p.height, 3);
        Point wgs;
        {
            std::lock_guard<std::recursive_mutex> hold(gnss->lock);
            wgs = gnss->position;
        }
        if (wgs.x != 0) {
            // Asked only for the geoid state.
            Point ignored;
            int geoid = 0;
            if (GetCore().GnssToMap(wgs, ignored, geoid) && geoid == 1)
                out.markIcon = kIconGeoid;
        }
        break;
    }
    case 2: {
        double hrms, rms3d, age;
        int quality;
        uint32_t colour;
        bool service;
        {
            std::lock_guard<std::recursive_mutex> hold(gnss->lock);
            service = gnss->fromLocationService;
            hrms = gnss->hrms;
            rms3d = gnss->rms3d;
            age = gnss->correctionAge;
            quality = gnss->fixQuality;
            colour = gnss->GetFixColor(settings.extDevices.MinAccuracy.GetReal(),
                settings.extDevices.MaxPdop.GetReal(), int(settings.extDevices.GnssSoulution.GetInt()));
        }
        // gpsd's horizontal error estimate is no RMS, and it has no vertical one.
        r[0].text = Labelled(service ? "gpsd H.err" : "HRMS", hrms >= 1000 ? 999 : hrms, 3);
        if (!service)
            r[1].text = Labelled("VRMS", rms3d >= 1000 ? 999 : rms3d, 3);
        r[2].text = SatView::QualityName(quality);
        r[2].text.Append(" ");
        if (age > 0) {
            r[2].text.AppendGroupedReal(age, 0, true);
            r[2].text.Append(" ");
            r[2].text.Append(Translation::Lookup("sec"));
        }
        out.colourMark = true;
        out.markColour = colour;
        break;
    }
    case 3: {
        const double antenna = GetCore().GetAntennaHeight();
        const double offX = settings.extDevices.AntennaOffSetLeftRight.GetReal();
        const double offY = settings.extDevices.AntennaOffSetBackFront.GetReal();
        r[0].text.Set(Translation::Lookup("Antenna"));
        r[0].text.Append(" ");
        // Not "more than 0" also catches a NaN.
        if (!(antenna > 0))
            r[0].text.Append("0");
        else
            r[0].text.AppendGroupedReal(antenna, 3, true);
        r[0].text.Append(" ");
        r[0].text.Append(Translation::Lookup("m"));
        r[1].text.Set(Translation::Lookup(offX != 0 || offY != 0 ? "Offset" : "No offset"));
        if (offX != 0) {
            r[2].icon = offX > 0 ? kIconEast : kIconWest;
            r[2].text = Grouped(std::fabs(offX), 3);
        }
        if (offY != 0) {
            r[2].secondIcon = offY > 0 ? kIconNorth : kIconSouth;
            r[2].secondText = Grouped(std::fabs(offY), 3);
        }
        break;
    }
    case 4: {
        double pdop, hdop, vdop;
        {
            std::lock_guard<std::recursive_mutex> hold(gnss->lock);
            pdop = gnss->pdop;
            hdop = gnss->hdop;
            vdop = gnss->vdop;
        }
        r[0].text = Labelled("PDOP", pdop, 2);
        r[1].text = Labelled("HDOP", hdop, 2);
        r[2].text = Labelled("VDOP", vdop, 2);
        break;
    }
    case 5: {
        MapPoint before = view ? view->GetAntennaPosition() : MapPoint();
        MapPoint shown = before.east != 0 ? before : (view ? view->GetGnssPosition() : MapPoint());
        Point p {shown.east, shown.north, shown.height};
        if (view && view->GetMap() && !MapIsGeographic(view) && p.x != 0) {
            Grid wgs84;
            Grid::Tran(view->GetMap()->projection.grid, wgs84, p, false);
        }
        r[0].text = Labelled("Lon", p.x, 7);
        r[1].text = Labelled("Lat", p.y, 7);
        r[2].text = Labelled("H", p.z, 3);
        break;
    }
    case 6: {
        double dx, dy;
        {
            std::lock_guard<std::recursive_mutex> hold(gnss->lock);
            dx = gnss->localizationDx;
            dy = gnss->localizationDy;
        }
        r[0].text.Set(Translation::Lookup("Localization"));
        if (dx != 0 || dy != 0) {
            r[1].text = Labelled("DX", dx, 3);
            r[2].text = Labelled("DY", dy, 3);
        } else {
            r[1].text.Set(Translation::Lookup("OFF"));
        }
        break;
    }
    default:
        break;
    }
}

bool GnssStatusContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    if (kind < 1 || kind > 6)
        return true;
    GnssStatusRows rows;
    MakeRows(rows);
    int m, inset;
    Margins(c, m, inset);
    const int w = width - inset;
    const int e = (height - inset) * 35 / 100;
    if (e <= 0 || w <= 0)
        return true;
    const int base = std::max(1, c.baseSize);
    const int sizePercent = std::max(1, std::min(25, e * 100 / base));
    const TextStyle style {SlotContentText, AlignMiddleLeft, sizePercent, TextKeepEnd, 0};
    for (int i = 0; i < 3; ++i) {
        const GnssStatusRows::Row& row = rows.rows[i];
        const int y = m + i * e;
        int textX = m;
        if (row.icon) {
            c.DrawIcon(m, y, e, e, row.icon, SlotContentText, 0);
            textX = m + e;
        }
        if (!row.secondIcon && row.secondText.IsEmpty()) {
            c.DrawTextInBox(textX, y, std::max(0, w - textX), e, row.text.GetText(), style);
            continue;
        }
        // Kind 3: the side offset first, the forward one from three row
        // heights further right.
        const int split = m + 3 * e;
        if (!row.text.IsEmpty())
            c.DrawTextInBox(textX, y, std::max(0, split - textX), e, row.text.GetText(), style);
        c.DrawIcon(split, y, e, e, row.secondIcon, SlotContentText, 0);
        c.DrawTextInBox(split + e, y, std::max(0, w - split - e), e, row.secondText.GetText(), style);
    }
    const int markX = w - e;
    const int markY = m + 2 * e;
    if (rows.markIcon)
        c.DrawIcon(markX, markY, e, e, rows.markIcon, SlotContentText, 0);
    if (rows.colourMark)
        c.FillRect(markX, markY, e, std::max(1, e - c.spacing), rows.markColour);
    return true;
}

// The NTRIP button --------------------------------------------------------------

NtripConnectButton::NtripConnectButton(GNSS* record)
    : gnss(record)
{
}

void NtripConnectButton::UpdateTexts()
{
    const bool running = gnss && NtripClient::Get(*gnss).IsRunning();
    name.Set(running ? "Stop NTRIP" : "Start NTRIP");
    id = running ? kIconNtripStop : kIconNtripStart;
    if (wideLayout && width > height) {
        secondText.Clear();
        if (running) {
            secondText.Set(Translation::Lookup("Received bytes:"));
            secondText.Append(" ");
            secondText.AppendInt64(NtripClient::Get(*gnss).GetReceivedBytes());
        }
    }
}

bool NtripConnectButton::Draw(Canvas* canvas)
{
    UpdateTexts();
    return Button::Draw(canvas);
}

bool NtripConnectButton::Click(int, int)
{
    CallTrace trace("DerivedControl::NtripConnectButton::Click");
    if (!gnss)
        return false;
    NtripClient& client = NtripClient::Get(*gnss);
    if (client.IsRunning()) {
        // The UART receiver's device goes with the corrections it took.
        UartGnssHelper& uart = UartGnssHelper::Get();
        if (SettingsData::Get().extDevices.locationSourceEnum.GetInt() == 9 && uart.handle >= 0)
            uart.Close();
        client.Close();
        client.running = false;
        client.receivedBytes = 0;
        return true;
    }
    // Only a receiver on a port can take the corrections; the other values
    // the settings file may hold start nothing.
    if (SettingsData::Get().extDevices.locationSourceEnum.GetInt() != 1)
        return false;
    if (!StartNtripClient())
        return false;
    client.receivedBytes = 0;
    return true;
}
