// The map view's state and everything that moves the view.
#include "mapview/MapView.h"

#include "foundation/Core.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <strings.h>

namespace {

constexpr double DegreeMetres = 111319.49;
constexpr double DegToRad = 0.017453292519943295;
constexpr int ToolInfo = 8;
constexpr int ToolRotateView = 5;
constexpr int ToolGnssSurveyStart = 27;
constexpr int ToolStakeoutTarget = 30;
constexpr int ToolStakeoutLine = 31;

int SteadyMs()
{
    using namespace std::chrono;
    return static_cast<int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

Property* FindProperty(Property* chain, const char* name)
{
    for (Property* p = chain; p; p = p->next) {
        if (strcasecmp(p->name.GetText(), name) == 0)
            return p;
    }
    return nullptr;
}

double Normalise(double degrees)
{
    if (!std::isfinite(degrees))
        return 0.0;
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

} // namespace

MapView::MapView(Map* shown, GnssMotion* receiver)
{
    InitDefaults();
    map = shown;
    gnss = receiver;
    pressed = false;
}

MapView::MapView()
    : MapView(nullptr, nullptr)
{
}

MapView::~MapView()
{
    canvas.SetView(nullptr);
}

bool MapView::Finite(double v)
{
    return std::isfinite(v);
}

void MapView::InitDefaults()
{
    clock = SteadyMs;
    activeTool = ToolInfo;
    followed = false;
    reRender = false;
    showScaleBar = true;
    editing.record = -1;
    editing.query.Init(GeometryPoint);
    drawing.auxPoints.Init(GeometryPoint);
    drawing.auxLines.Init(GeometryLine);
    editing.merge.Init(GeometryPoint);
    for (MapToolButton& b : toolButtons)
        b.text.Set("0");
    canvas.SetView(&view);
    marks.report.Init(GeometryPoint);
    raster.profile.view = this;
    extentReload.SetRedraw([] { GetCore().ScheduleRedraw(); });
    extentReload.SetClock(SteadyMs);
    // Without the font file the view still draws; its texts stay empty.
    canvas.font.Open(FontFilePath("Corbel").GetText(), 102);
    printLayout.showGrid = true;
    printLayout.legend = 0;
    ResetPrintLayout(false);
}

int MapView::DrawLayersIntoCache(Map& layers)
{
    return layers.Draw(&canvas);
}

void MapView::SetViewSize(int newWidth, int newHeight)
{
    width = newWidth > 0 ? newWidth : 0;
    height = newHeight > 0 ? newHeight : 0;
    view.SetScreenSize(width, height);
    canvas.SetSize(width, height);
    canvas.SetView(&view);
    reRender = true;
}

bool MapView::Layout()
{
    // A tap between this layout and the next frame (the shell may hold the
    // frame while busy, or a press comes first) is read with the transform:
    // it must already have the new centre, not the one of the old size.
    if (view.screenWidth != width || view.screenHeight != height)
        view.SetScreenSize(width > 0 ? width : 0, height > 0 ? height : 0);
    return true;
}

void MapView::Redraw()
{
    Render(false);
    Draw(nullptr);
}

void MapView::SetTarget(double east, double north, bool redraw)
{
    // A broken fix or project value must not poison the transform.
    if (!Finite(east) || !Finite(north))
        return;
    view.mapCentreX = east;
    view.mapCentreY = north;
    view.mapCentreZ = 0.0;
    view.UpdateViewMatrix();
    SetGeographic();
    if (redraw)
        Redraw();
}

void MapView::SetView(double east, double north, double scale, bool redraw)
{
    if (!Finite(east) || !Finite(north) || !Finite(scale))
        return;
    SetTarget(east, north, false);
    view.SetScale(scale, false);
    if (redraw)
        Redraw();
}

void MapView::SetScale(double scale, bool redraw)
{
    if (!Finite(scale))
        return;
    SetGeographic();
    view.SetScale(scale, false);
    if (redraw)
        Redraw();
}

void MapView::ScaleBy(double factor)
{
    view.SetScale(factor, true);
}

void MapView::RotateTo(double degrees)
{
    view.SetRotation(degrees);
}

void MapView::SetPixelSizeMm(double mm)
{
    view.pixelSizeMm = mm;
}

void MapView::RestoreView()
{
    if (!map)
        return;
    Property* chain = map->GetProperties();
    Property* east = FindProperty(chain, "East");
    Property* north = FindProperty(chain, "North");
    Property* scale = FindProperty(chain, "Scale");
    if (!east || !north || !scale)
        return;
    SetView(east->GetReal(), north->GetReal(), scale->GetReal(), true);
}

void MapView::SetGeographic()
{
    view.geographic = map && map->projection.grid.projectionType == ProjGeographic;
    view.metresPerUnit = view.geographic ? DegreeMetres * std::cos(view.mapCentreY * DegToRad) : 1.0;
    view.SetScale(view.scale, false);
}

int MapView::ExtentMargin() const
{
    // An interface row is 14 mm, at most a fifth of the smaller side.
    const double pixelMm = view.pixelSizeMm > 0 ? view.pixelSizeMm : 0.2;
    const double row = std::min(14.0 / pixelMm, double(std::min(width, height)) / 5.0);
    return row > 0 ? int(row) : 0;
}

void MapView::ZoomToWindow(const double box[4], bool redraw, int margin)
{
    for (int k = 0; k < 4; ++k) {
        if (!Finite(box[k]))
            return;
    }
    SetTarget((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0, false);
    const int64_t room = std::max(0, margin) * int64_t(2);
    const double fitHeight = height > room ? double(height - room) : double(height);
    const double fitWidth = width > room ? double(width - room) : double(width);
    if (width > 0 && height > 0) {
        double kN = fitHeight * 256.0 / (box[3] - box[1]);
        double kE = fitWidth * 256.0 / (box[2] - box[0]);
        double kFit = std::fmin(std::fabs(kN), std::fabs(kE));
        double K = 260000.0;
        if (view.geographic)
            K *= DegreeMetres * std::cos(view.mapCentreY * DegToRad);
        double p = view.pixelSizeMm;
        double scale = K / (p * std::fmin(K / p, kFit));
        if (Finite(scale))
            view.SetScale(scale, false);
    }
    if (redraw)
        Redraw();
}

bool MapView::Zoom(int x, int y, double factor, int settle)
{
    // The profile samples at a step that depends on the scale.
    raster.profile.Update();
    if (settle) {
        if (dirty)
            Redraw();
        return true;
    }
    if (!Finite(factor) || factor <= 0.0)
        return true;
    double pe, pn;
    view.ScreenToMap(x, y, pe, pn);
    if (!view.SetScale(1.0 / factor, true)) {
        view.mapCentreX = (view.mapCentreX - pe) / factor + pe;
        view.mapCentreY = (view.mapCentreY - pn) / factor + pn;
    }
    view.UpdateViewMatrix();
    if (lastRenderMs <= 125) {
        Redraw();
    } else {
        if (DrawScaledCache(nullptr)) {
            if (Canvas* target = DrawingCanvas(nullptr)) {
                target->SetView(&view);
                DrawFrameOverlays(target);
            }
        }
        dirty = true; // the settle call renders
    }
    return true;
}

bool MapView::RotateToCourse()
{
    if (!gnss || SettingsData::Get().map.RotateView.GetInt() == 0)
        return false;
    if (!(gnss->speed > 0.5) || gnss->course == 0.0 || !Finite(gnss->course))
        return false;
    double course = Normalise(gnss->course);
    double rotation = Normalise(view.rotationDeg);
    double d = std::fabs(course - rotation);
    if (d > 180.0)
        d = 360.0 - d;
    if (!(d > 10.0))
        return false;
    if (!pressed || activeTool == ToolRotateView)
        view.SetRotation(course);
    return true;
}

void MapView::RoundScale()
{
    SetGeographic();
    double s = view.scale;
    double result = 1e8;
    for (double t = 1.0; t < 1e8; t *= 10.0) {
        if (t > s) {
            result = t;
            break;
        }
        if (2.0 * t > s) {
            result = 2.0 * t;
            break;
        }
        if (5.0 * t > s) {
            result = 5.0 * t;
            break;
        }
    }
    view.SetScale(result, false);
}

bool MapView::FollowPosition()
{
    int idle = SettingsData::Get().map.SmartGnssZoom.GetInt();
    if (idle < 1 || clock() - lastPressTime < idle * 1000)
        return false;
    if (!Finite(gnssPosition.east) || !Finite(gnssPosition.north))
        return false;
    if ((activeTool == ToolStakeoutTarget || activeTool == ToolStakeoutLine) && gnssPosition.east != 0.0
        && stakeout.target.east != 0.0) {
        RotateToCourse();
        double me = (gnssPosition.east + stakeout.target.east) / 2.0;
        double mn = (gnssPosition.north + stakeout.target.north) / 2.0;
        double r = std::hypot(gnssPosition.east - me, gnssPosition.north - mn);
        double box[4] = { me - r, mn - r, me + r, mn + r };
        ZoomToWindow(box, false);
        RoundScale();
        GetCore().ScheduleRedraw();
        return true;
    }
    if (followed && activeTool != ToolGnssSurveyStart) {
        RotateToCourse();
        GetCore().ScheduleRedraw();
        return false;
    }
    RotateToCourse();
    followed = true;
    // The scale first: a position on screen at a small scale may be far
    // outside the view once it is zoomed in.
    if (view.scale > 100000.0) {
        SetGeographic();
        view.SetScale(5000.0, false);
    }
    double x, y;
    view.MapToScreen(gnssPosition.east, gnssPosition.north, x, y);
    int m = view.screenWidth / 10;
    if (x < m || x > view.screenWidth - m || y < m || y > view.screenHeight - m)
        SetTarget(gnssPosition.east, gnssPosition.north, false);
    GetCore().ScheduleRedraw();
    return true;
}

void MapView::SetHint(const char* text)
{
    hintText.Set(text ? text : "");
    hintX = -1.0;
    hintY = -1.0;
}

void MapView::SetHintAt(double x, double y, const char* text)
{
    hintText.Set(text ? text : "");
    hintX = x;
    hintY = y;
}

void MapView::ClearHint()
{
    hintX = 0.0;
    hintY = 0.0;
    hintText.Set("");
}
