#include "app/AppButtons.h"
#include "app/AppToolBar.h"
#include "cloud/CloudManager.h"
#include "editing/ToolCommands.h"

#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "gfx/canvas/Canvas.h"
#include "foundation/BusyWorker.h"
#include "ui/controls/ButtonBox.h"
#include "ui/controls/UiState.h"
#include "tables/MediaHelper.h"

#include <cstring>

#include <algorithm>

namespace {

constexpr int kIconMenu = 27;
constexpr int kIconCoGoSet = 16;
constexpr int kIconBadge = 80;
constexpr int kIconOption = 94;
constexpr uint32_t kBadgeRed = 0xFFFF0000;

bool IsGeographic(const Map* map)
{
    return map && map->projection.grid.projectionType == 100;
}

bool HasPoint(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

// The box and its inset: one margin unit, two for the heavier box styles.
int Inset(const Canvas& c)
{
    return BoxMargin(c);
}

Property* FindLayerProperty(Layer* layer, const char* key)
{
    for (Property* p = layer->GetProperties(); p; p = p->next) {
        if (CompareText(p->name.GetText(), key, false) == 0)
            return p;
    }
    return nullptr;
}

void CollectRasters(Map& map, Array<Layer*>& out)
{
    const double scale = map.Scale.GetReal();
    for (Layer* layer : map.layers) {
        if (!layer->IsVisibleAtScale(scale))
            continue;
        if (layer->type == TypeLayerGroup || layer->type == TypeLayerGroupPrivate) {
            auto* group = static_cast<LayerGroup*>(layer);
            group->drawScale = scale;
            group->EnumLayers(&out, TypeLayerRaster, 0, true);
        } else if (layer->type >= TypeRasterTif && layer->type <= TypeRasterENVI) {
            out.Add(layer);
        }
    }
}

} // namespace


const char* CloudBadgeText(int count, String& out)
{
    out.Clear();
    if (count <= 0)
        return nullptr;
    if (count >= 100)
        out.Set("99+");
    else
        out.SetInt(count);
    return out.GetText();
}

// Menu ----------------------------------------------------------------------

App::MenuButton::MenuButton(App* owner, int translateMode)
    : app(owner)
    , mode(translateMode)
{
    ChangeFlags(ControlFlag::TranslateText, translateMode);
}

bool App::MenuButton::Draw(Canvas* canvas)
{
    if (id == kIconMenu && app && app->map) {
        String label(app->map->Name.GetText() ? app->map->Name.GetText() : "");
        if (app->map->LastRefreshTime.GetReal() > 0)
            label.Append(" (Cloud)");
        name = label;
    }
    return Button::Draw(canvas);
}

bool App::MenuButton::Click(int, int)
{
    if (!app)
        return false;
    Panel* left = app->leftPanel;
    switch (id) {
    case 0:
        app->OpenTestPanel();
        break;
    case 18:
        app->OpenExitPanel();
        break;
    case 19:
        if (app->settingsUi && left)
            app->settingsUi->Open(left);
        break;
    case kIconMenu:
        app->ShowMenuPanel(1);
        break;
    case 38:
        return app->layerManager ? app->layerManager->Open(left) : ReportNotAvailable("OpenLayerManager");
    case 41:
        return app->projectManager ? app->projectManager->Open(left) : ReportNotAvailable("OpenProjectManager");
    case 44:
        app->OpenHelpPanel();
        break;
    case 45:
        app->OpenSoftwarePanel();
        break;
    case 77:
        return app->cloudManager && app->cloudManager->Open(left);
    case 116:
        return app->OpenForestry(left);
    case 118:
        return app->OpenStock(left);
    default:
        break;
    }
    return true;
}

bool App::MenuTool::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);
    const int m = Inset(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    if (W <= 0 || H <= 0)
        return true;
    const int iconSize = H * 7 / 10;
    if (id)
        c.DrawIcon(m, m, W, iconSize, id, SlotButtonText, 0);
    // The product name on two lines under the icon, split at its first blank.
    String first(ShownText(name, flags & ControlFlag::TranslateName));
    String second;
    if (const char* text = first.GetText()) {
        if (const char* blank = std::strchr(text, ' ')) {
            second.Set(blank + 1);
            first.Truncate(int(blank - text));
        }
    }
    int size = 25;
    if (c.baseSize > 0)
        size = std::min(size, W * 100 / c.baseSize);
    const int band = H * 3 / 10;
    const int firstY = m + H * 35 / 100 + c.spacing * 9 / 2;
    const int secondY = m + H * 7 / 10 + c.spacing * 5 / 3;
    if (HasShowingText(first.GetText()))
        c.DrawTextInBox(m, firstY, W, band, first.GetText(), TextStyle {SlotButtonText, AlignBottomCentre, size});
    if (HasShowingText(second.GetText()))
        c.DrawTextInBox(m, secondY, W, band, second.GetText(), TextStyle {SlotButtonText, AlignBottomCentre, size});
    return true;
}

bool App::MenuTool::Click(int, int)
{
    if (app)
        app->ShowMenuPanel(2);
    return true;
}

// Tool sets and tools ---------------------------------------------------------

bool App::ToolSetButton::Click(int, int)
{
    if (!app)
        return false;
    if (IsGeographic(app->map) && id == kIconCoGoSet) {
        LogMessage(LogWarning, "Geographic projection!", "CoGo is not allowed in geographic (eg. WGS84) projection!");
        return true;
    }
    app->activeToolSet = value;
    app->SetTool(app->GetActiveTool());
    if (ToolBarPanel* bar = app->toolBar) {
        bar->Build(value);
        bar->Refresh(true);
        bar->ToolScroll(app->GetActiveTool(), true);
    }
    return true;
}

bool App::ToolButton::Draw(Canvas* canvas)
{
    const int active = app ? app->GetActiveTool() : 0;
    if (value == ToolMeasure && app && app->mainMapView) {
        const bool measured = HasPoint(app->mainMapView->Editing().query);
        if (measured && active == ToolMeasure)
            name.Set("Restart");
        else if (!measured)
            name.Set("Measure");
    }
    if (app && value == active)
        flags |= ControlFlag::Pressed;
    else
        flags &= ~ControlFlag::Pressed;
    return Button::Draw(canvas);
}

bool App::ToolButton::Click(int, int)
{
    if (!app)
        return false;
    if (value == ToolGisSampling && IsGeographic(app->map)) {
        LogMessage(LogWarning, "Geographic projection!",
            "Sampling is not allowed in geographic (eg. WGS84) projection!");
        return false;
    }
    if (value == ToolGisVertexEdit && !EditLayers().gisLayer) {
        LogMessage(LogWarning, "Please select layer!", "An editable, vector layer is required!");
        return false;
    }
    if (target)
        *target = value;
    MapView* view = app->mainMapView;
    const int current = view ? view->ActiveTool() : app->GetActiveTool();
    if (value != current) {
        app->SetTool(value);
        if (value == ToolMeasure && view)
            view->Reset(false, 0);
        return true;
    }
    if (value != ToolMeasure)
        return false;
    if (view) {
        view->ClearHint();
        view->Reset(false, 0);
    }
    return false;
}

// Commands --------------------------------------------------------------------

bool App::CommandButton::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);
    if (filled && !(flags & ControlFlag::Pressed))
        c.FillRect(0, 0, width, height, c.colorSlots[SlotAccent3]);
    const int S = c.spacing;
    const int m = Inset(c);
    const int W = width - 2 * m;
    const int t = height - 2 * m;
    const int u = t * 7 / 10;
    const char* label = ShownText(name, flags & ControlFlag::TranslateName);
    const char* second = ShownText(secondText, flags & ControlFlag::TranslateText);
    const bool wide = wideLayout && width > 2 * height;
    int badgeX = m;
    if (wide) {
        c.DrawTextInBox(m, m + u + S, W, t - u, second, TextStyle {SlotButtonText, AlignBottomLeft, 25, TextKeepStart});
        int labelX = m;
        if (id) {
            c.DrawIcon(m, m, u, u, id, SlotButtonText, 0);
            labelX = m + u;
        }
        badgeX = labelX;
        c.DrawTextInBox(labelX, m, W - (labelX - m), u, label, TextStyle {SlotButtonText, AlignMiddleLeft, 44});
    } else if (id) {
        c.DrawIcon(m, m, W, u, id, SlotButtonText, 0);
        c.DrawTextInBox(m, m + u + 2 * S, W, t - u, label, TextStyle {SlotButtonText, AlignTopCentre, 25});
    } else {
        const int band = t * 3 / 10;
        c.DrawTextInBox(m, m, W, band, label, TextStyle {SlotButtonText, AlignMiddleLeft, 25});
        c.DrawTextInBox(m, m + t / 2, W, band, second, TextStyle {SlotButtonText, AlignMiddleLeft, 25});
    }
    if (value == CommandCloudRefresh && app && app->map) {
        app->map->CountCloudChanges();
        String count;
        if (CloudBadgeText(app->map->GetChangedRecords(), count)) {
            const int w = W - (badgeX - m);
            c.DrawIcon(badgeX, m, w, u, kIconBadge, SlotButtonText, 0);
            c.DrawTextInBox(badgeX + S / 2, m + S, w, u, count.GetText(),
                TextStyle {SlotButtonText, AlignCentre, 25, TextWrap, kBadgeRed});
        }
    }
    return true;
}

bool App::CommandButton::Click(int, int)
{
    if (!app)
        return false;
    app->ExecToolCommand(value, 0, nullptr);
    if (value == CommandSurveyCreateGeom && app->toolBar)
        app->toolBar->ToolScroll(ToolGnssSurveyStart, false);
    return true;
}

bool App::CommandButton::LongClick(int, int)
{
    if (!app)
        return false;
    app->ExecToolCommand(value, 1, nullptr);
    return true;
}

bool App::RasterStretchOptionButton::Draw(Canvas* canvas)
{
    const int option = app ? app->rasterStretch : 0;
    name.Set(option == 0 ? "On" : option == 1 ? "Keep" : "Off");
    return CommandButton::Draw(canvas);
}

bool App::RasterStretchOptionButton::Click(int, int)
{
    if (!app || !app->map)
        return false;
    app->rasterStretch = app->rasterStretch == 0 ? 1 : app->rasterStretch == 1 ? 2 : 0;
    Array<Layer*> rasters;
    CollectRasters(*app->map, rasters);
    if (rasters.GetCount() == 0)
        return false;
    static const int kModeOfOption[3] = {3, 0, 1};
    const int mode = kModeOfOption[app->rasterStretch];
    for (Layer* layer : rasters) {
        Property* autoStretch = FindLayerProperty(layer, "AutoStretch");
        Property* stretchMode = FindLayerProperty(layer, "StretchMode");
        if (!autoStretch || !stretchMode || autoStretch->GetInt() == 0)
            continue;
        // The draw computes the stretch of the new mode itself.
        stretchMode->SetInt(mode);
    }
    app->ScheduleRedraw();
    return true;
}

// Selection tools -------------------------------------------------------------

bool App::SelectToolButton::AlongY() const
{
    return flags & ControlFlag::Vertical;
}

bool App::SelectToolButton::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const bool chosen = app && value == app->GetActiveTool();
    if (chosen)
        flags |= ControlFlag::Pressed;
    else
        flags &= ~ControlFlag::Pressed;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = Inset(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const char* label = ShownText(name, flags & ControlFlag::TranslateName);
    int icon;
    int squareX;
    int squareY;
    if (AlongY()) {
        icon = W * 7 / 10;
        c.DrawIcon(m, m, icon, icon, id, SlotButtonText, 0);
        c.DrawTextInBox(m, m + icon, W, W / 4, label, TextStyle {SlotButtonText, AlignMiddleLeft, 25});
        squareX = m;
        squareY = m + H - icon;
    } else {
        icon = H * 7 / 10;
        squareX = m + W - icon;
        squareY = m;
        c.DrawIcon(m, m, icon, icon, id, SlotButtonText, 0);
        // Each half names what a click on it does (Click splits at the middle).
        c.DrawTextInBox(m, m + icon, W / 2, W / 4, label, TextStyle {SlotButtonText, AlignMiddleLeft, 25});
        c.DrawTextInBox(m + W / 2, m + icon, W - W / 2, W / 4, Translation::Lookup("Options"),
            TextStyle {SlotButtonText, AlignMiddleRight, 25});
    }
    c.FillRect(squareX, squareY, icon, icon, c.colorSlots[optionPressed ? SlotAccent3 : SlotButtonBox]);
    c.DrawIcon(squareX, squareY, icon, icon, kIconOption, SlotButtonText, 0);
    return true;
}

bool App::SelectToolButton::Press(int px, int py)
{
    const int along = AlongY() ? py : px;
    const int length = AlongY() ? height : width;
    if (3 * along > 2 * length)
        optionPressed = true;
    return false;
}

bool App::SelectToolButton::Release(int, int)
{
    optionPressed = false;
    return false;
}

bool App::SelectToolButton::Click(int px, int py)
{
    if (!app)
        return false;
    const int along = AlongY() ? py : px;
    const int length = AlongY() ? height : width;
    if (EditLayers().infoLayer && 2 * along <= length)
        return ToolButton::Click(px, py);
    app->ExecToolCommand(command, 1, nullptr);
    return true;
}

// Coordinate entries ------------------------------------------------------------

bool App::AddStakeOutCoordPanel::Change()
{
    if (!app || !app->mainMapView)
        return false;
    const Point p = GetPoint();
    MapView& view = *app->mainMapView;
    view.SetStakeoutTarget(MapPoint { p.x, p.y, p.z });
    view.Draw(nullptr);
    return true;
}

bool App::AddDrawCoordPanel::Change()
{
    if (!app || !app->mainMapView)
        return false;
    const int tool = app->GetActiveTool();
    if (tool < ToolDrawPoint || tool > ToolDrawArea)
        return false;
    MapView& view = *app->mainMapView;
    if (!HasPoint(view.Drawing().geometry))
        view.StartDrawing(tool - ToolDrawPoint + 1);
    view.AddDrawnVertex(GetPoint());
    if (tool == ToolDrawPoint) {
        app->ExecToolCommand(CommandDrawCreateGeom, 0, nullptr);
        return true;
    }
    if (app->toolBar)
        app->toolBar->Refresh(true);
    view.UpdateToolButtons(false, false);
    view.Draw(nullptr);
    return true;
}

// Media refresh -----------------------------------------------------------------

bool App::MediaRefreshConfirmPanel::PressOk()
{
    if (!app)
        return false;
    App* owner = app;
    const BusyWorker::Outcome started = BusyWorker::Start("Media refresh ... ", ProgressIconInfo,
        [owner] {
            GetAppMediaHelper().RefreshMedia(owner->map);
            return true;
        },
        [owner](bool) { owner->ScheduleRedraw(); });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Media refresh failed!", "Please wait while all background jobs are finished.");
    if (started == BusyWorker::NotStarted)
        LogMessage(LogError, "Media refresh failed!", "The refresh could not be started.");
    return started == BusyWorker::Started;
}

bool App::MediaRefreshConfirmPanel::PressCancel()
{
    if (app)
        app->ScheduleRedraw();
    return true;
}

int App::OpenCoordPanel(int code)
{
    if (!mainMapView || !map)
        return 0;
    MapView& view = *mainMapView;
    AddCoordinatePanel* panel = nullptr;
    Point proposed;
    int icon = 21;
    const char* title = "Vertex";
    const char* text = "Specify new vertex";
    if (code == 137) {
        CallTrace trace("App::ExecToolCommand::ToolCommandStakeOutPosition");
        panel = new AddStakeOutCoordPanel(this);
        const MapPoint& target = view.Stakeout().target;
        proposed = Point {target.east, target.north, target.height};
        icon = 47;
        title = "Target";
        text = "Specify stakeout target";
    } else {
        CallTrace trace("App::ExecToolCommand::ToolCommandInputVertex");
        panel = new AddDrawCoordPanel(this);
        const Geometry& drawn = view.Drawing().geometry;
        if (drawn.parts.GetCount() > 0 && drawn.parts[0].GetCount() > 0) {
            const GeometryPart& last = drawn.parts[drawn.parts.GetCount() - 1];
            proposed = last.GetCount() > 0 ? last[last.GetCount() - 1] : Point {0, 0, 0};
        } else {
            proposed = Point { view.Transform().mapCentreX, view.Transform().mapCentreY,
                view.Transform().mapCentreZ };
        }
    }
    if (!panel->SetUp(proposed, &map->projection.grid, icon) || !panel->BuildPanel(title, text)
        || !Open(panel, ControlFlag::Popup, 5, 8, 0, 0)) {
        delete panel;
        return 0;
    }
    return Editing::CommonEnding();
}
