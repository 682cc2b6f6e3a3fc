#include "editing/ToolBarButtons.h"

#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"
#include "features/FieldCalculation.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "gnss/Gnss.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "platform/WindowHost.h"
#include "settings/SettingsData.h"
#include "gfx/canvas/Canvas.h"
#include "ui/controls/ButtonBox.h"
#include "ui/controls/Panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <mutex>

namespace Editing {

namespace {

constexpr int kMeasureAverage = 2;

MapView* MainView()
{
    return Shell().mapView;
}

const char* Shown(const String& text, uint32_t flags, uint32_t flag)
{
    return (flags & flag) ? Translation::Lookup(text.GetText()) : text.GetText();
}

} // namespace

// The survey button ----------------------------------------------------------

void SurveyButton::UpdateText()
{
    LayerVector* layer = EditLayers().surveyLayer;
    if (!layer)
        return;
    const int state = layer->measureState;
    if (state < 0 || state > 2)
        return;
    static const int kIcons[] = {33, 35, 36};
    static const char* const kNames[] = {"Start", "Pause", "Continue"};
    id = kIcons[state];
    const char* heldBack = layer->averageHeldBack.GetText();
    if (state != 0 && layer->MeasureMode.GetInt() == kMeasureAverage && heldBack && *heldBack) {
        // The value over its limit, in place of a count that does not move.
        std::string shown = heldBack;
        shown.resize(std::min(shown.size(), shown.find(" is over")));
        name.Set(shown.c_str());
        flags &= ~ControlFlag::TranslateName;
    } else if (state != 0 && layer->MeasureMode.GetInt() == kMeasureAverage) {
        char text[32];
        std::snprintf(text, sizeof text, "%d/%d", int(layer->sampleCount), layer->AverageCount.GetInt());
        name.Set(text);
        flags &= ~ControlFlag::TranslateName;
    } else {
        name.Set(kNames[state]);
        flags |= ControlFlag::TranslateName;
    }
}

bool SurveyButton::Draw(Canvas* canvas)
{
    UpdateText();
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    DrawChosenBox(c, width, height, flags, target && *target == value,
        selectedStyle ? ControlFlag::Selected : ControlFlag::Pressed);
    if (gnss) {
        const auto& limits = SettingsData::Get().extDevices;
        uint32_t colour;
        {
            std::lock_guard<std::recursive_mutex> hold(gnss->lock);
            colour = gnss->GetFixColor(limits.MinAccuracy.GetReal(), limits.MaxPdop.GetReal(),
                int(limits.GnssSoulution.GetInt()));
        }
        c.FillRect(0, 0, width, height, colour);
    }
    DrawButtonContent(c, width, height, id, Shown(name, flags, ControlFlag::TranslateName),
        Shown(secondText, flags, ControlFlag::TranslateText), wideLayout);
    return true;
}

bool SurveyButton::Click(int, int)
{
    CallTrace trace("App::SurveyButton::Click");
    return ClickSurvey(dynamic_cast<Panel*>(parent));
}

bool ClickSurvey(Panel* toolBar)
{
    LayerVector* layer = EditLayers().surveyLayer;
    if (!layer) {
        LogMessage(LogError, "Please select layer!", "Please select layer to store survey data!");
        return false;
    }
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", "Please modify layer settings!");
        return false;
    }
    switch (layer->measureState) {
    case 1:
        layer->measureState = 2;
        break;
    case 2:
        layer->measureState = 1;
        ShowEccentricAntennaNotice();
        break;
    case 0: {
        Panel* side = Shell().rightPanel;
        if (side && !(side->flags & ControlFlag::Hidden) && layer->editMode == 1) {
            LogMessage(LogWarning, "There are pending edits!", "Please save or cancel your edits!");
            return false;
        }
        layer->measureState = 1;
        // A survey resumed after its record was kept keeps its points.
        Geometry& g = layer->surveyGeometry;
        if (g.parts.GetCount() == 0 || g.parts[0].GetCount() == 0)
            g.Init(layer->geomType);
        Map* map = Shell().map;
        if (!map && MainView())
            map = dynamic_cast<Map*>(MainView()->GetMap());
        // Every record of one survey in an inspection project shares one identity.
        const char* inspection = map ? map->Parlagfu.GetText() : nullptr;
        if (inspection && *inspection)
            NewGuid(SurveyGuid());
        ShowEccentricAntennaNotice();
        break;
    }
    default:
        return false;
    }
    layer->measureStat.Reset();
    GetCore().SetTool(ToolGnssSurveyStart);
    // The next position is taken at once.
    Platform::SetWindowTimer(Platform::TimerPosition, 10);
    if (toolBar) {
        toolBar->ScrollToChild(1);
        toolBar->Layout();
    }
    return true;
}

// The part switch ------------------------------------------------------------

bool SurveySwitchPartButton::Draw(Canvas* canvas)
{
    if (LayerVector* layer = EditLayers().surveyLayer) {
        const bool sub = layer->surveyPart > 0;
        name.Set(sub ? "Sub part" : "Main part");
        flags |= ControlFlag::TranslateName;
        id = sub ? 50 : 49;
    }
    return Button::Draw(canvas);
}

bool SurveySwitchPartButton::Click(int, int)
{
    return GetCore().ExecToolCommand(CommandSurveySwitchPart, 0, nullptr) != 0;
}

// The scale input ------------------------------------------------------------

ScaleInputButton::ScaleInputButton()
{
    // An input's white box, not a button's face.
    flags &= ~ControlFlag::Pressable;
}

bool ScaleInputButton::Draw(Canvas* canvas)
{
    MapView* view = MainView();
    if (view && property) {
        if (KindOfType(property->type) == ValueKind::Integer)
            property->SetInt(int(std::lround(view->Transform().scale)));
        else
            property->SetReal(view->Transform().scale);
    }
    // Drawn as an input, so the scale itself stays readable on the bar.
    return Input::Draw(canvas);
}

bool ScaleInputButton::Change()
{
    if (!property)
        return true;
    double scale = property->GetReal();
    // Text that is no number, and numbers out of range, end at the limits.
    if (!(scale >= 10))
        scale = 10;
    if (scale > 100000000)
        scale = 100000000;
    scale = std::trunc(scale);
    if (KindOfType(property->type) == ValueKind::Integer)
        property->SetInt(int(scale));
    else
        property->SetReal(scale);
    if (MapView* view = MainView()) {
        view->SetScale(scale, true);
        GetCore().ScheduleRedraw();
    }
    return true;
}

// The drawing-mode toggles ---------------------------------------------------

bool DrawByCrossHairButton::Draw(Canvas* canvas)
{
    MapView* view = MainView();
    id = view && view->CrosshairMode() ? 160 : 1;
    return Button::Draw(canvas);
}

bool DrawByCrossHairButton::Click(int, int)
{
    MapView* view = MainView();
    if (!view)
        return false;
    view->SetCrosshairMode(!view->CrosshairMode());
    if (view->CrosshairMode())
        view->SetFreehandMode(false);
    GetCore().ScheduleRedraw();
    return true;
}

bool DrawFreeHandButton::Draw(Canvas* canvas)
{
    MapView* view = MainView();
    id = view && view->FreehandMode() ? 162 : 1;
    return Button::Draw(canvas);
}

bool DrawFreeHandButton::Click(int, int)
{
    MapView* view = MainView();
    if (!view)
        return false;
    view->SetFreehandMode(!view->FreehandMode());
    if (view->FreehandMode())
        view->SetCrosshairMode(false);
    GetCore().ScheduleRedraw();
    return true;
}

// The eccentric antenna notice -----------------------------------------------

void ShowEccentricAntennaNotice()
{
    const auto& settings = SettingsData::Get().extDevices;
    const double x = settings.AntennaOffSetLeftRight.GetReal();
    const double y = settings.AntennaOffSetBackFront.GetReal();
    MapView* view = MainView();
    if (!view || (x == 0 && y == 0))
        return;
    String text(Translation::Lookup("Eccentric antenna"));
    text.Append("!\nX=");
    text.AppendGroupedReal(x, 2, true);
    text.Append(", Y=");
    text.AppendGroupedReal(y, 2, true);
    view->SetHint(text.GetText());
}

// The analysis tools' headers --------------------------------------------------

AnalysisHeaderButton::AnalysisHeaderButton(Tool which)
    : tool(which)
{
    saveEnabled = 1;
    cancelIcon = 18;
    saveIcon = 9;
    saveHighlight = 1;
}

namespace {

const char* const kHeaderNames[] = {"App::SamplingHeaderButton", "App::GeneralizeHeaderButton",
    "App::BufferHeaderButton", "App::AreaDivideHeaderButton"};
const char* const kToolNames[] = {"Sampling", "Generalize", "Buffer", "AreaDivide"};

} // namespace

bool AnalysisHeaderButton::PressSave()
{
    String scope(kHeaderNames[tool]);
    scope.Append("::PressSave");
    CallTrace trace(scope.GetText());
    if (save)
        return save();
    // A header the shell gave no store to (no tool behind it) stores nothing.
    return ReportNotAvailable(kToolNames[tool]);
}

bool AnalysisHeaderButton::PressCancel()
{
    String scope(kHeaderNames[tool]);
    scope.Append("::PressCancel");
    CallTrace trace(scope.GetText());
    // The generalisation keeps the view's overlays; the others drop their
    // preview. Never the full reset: it would drop a pending survey or drawing.
    if (MapView* view = MainView()) {
        if (tool != Generalize)
            view->Reset(false, 0);
    }
    return HideInfoPanel(false);
}

} // namespace Editing
