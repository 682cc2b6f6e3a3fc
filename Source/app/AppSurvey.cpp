#include "app/App.h"
#include "ui/controls/UiState.h"
#include "foundation/LogWriter.h"
#include "editing/ToolBarButtons.h"
#include "editing/InfoViews.h"

#include "app/AppToolBar.h"
#include "app/AppWindow.h"
#include "cloud/EditSave.h"
#include "editing/RecordEditor.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"

namespace {

constexpr int kHeaderIcon = 18;

} // namespace

void App::CreateSurvey()
{
    survey = std::make_unique<Survey>(map);
}

bool App::GetSurveyBase(Point& a, Point& b)
{
    a = mainMapView ? mainMapView->GetSurveyBaseA() : Point {};
    b = mainMapView ? mainMapView->GetSurveyBaseB() : Point {};
    return mainMapView != nullptr;
}

void App::SetSurveyBase(const Point& a, const Point& b)
{
    if (mainMapView)
        mainMapView->SetSurveyBase(a, b);
}

Array<Point> App::GetSurveyPoints()
{
    return mainMapView ? mainMapView->GetSurveyPoints() : Array<Point>();
}

bool App::SetSurveyPoints(const Array<Point>& points)
{
    if (!mainMapView)
        return false;
    mainMapView->SetSurveyPoints(points);
    return true;
}

bool App::DrawSurvey()
{
    return mainMapView && mainMapView->DrawSurvey();
}

bool App::RenderSurvey()
{
    return mainMapView && mainMapView->RenderSurvey();
}

void App::SetSurveyAzimuthMode(bool azimuth)
{
    if (mainMapView)
        mainMapView->SetSurveyAzimuthMode(azimuth);
}

bool App::GetSurveyGnssPosition(Point& out)
{
    out = mainMapView ? mainMapView->GetSurveyGnssPosition() : Point {};
    return mainMapView != nullptr;
}

Layer* App::GetDivideSelection(int& record)
{
    record = -1;
    return mainMapView ? mainMapView->GetDivideSelection(record) : nullptr;
}

void App::ReleaseSurvey()
{
    survey.reset();
}

bool App::SaveVectorLayerAndProject(LayerVector* layer)
{
    CallTrace trace("App::SaveVectorLayerAndProject");
    return layer && Saved(SaveEditedLayer(*layer));
}

int App::OpenPointSurveyPanel()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandPointSurvey");
    if (!survey || !rightPanel)
        return 0;
    LayerVector* layer = EditLayers().cogoLayer;
    ShowToolPanel(ToolPanelShow, true);
    rightPanel->AddButton(new Editing::HideInfoPanelButton(1, 0, 0), kHeaderIcon, "Survey", 1,
        layer ? layer->Name.GetText() : "", 1, nullptr, 0, 1);
    bool built = survey->BuildPointSurveyPanel(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return built ? 1 : 0;
}

// The survey commands: the line division panel, the computed points drawn,
// the average of the coordinate-geometry points and the start of a survey.
void App::RegisterSurveyCommands()
{
    OwnShellCommand(ShellLineDivision, [this](int, int, const char*) {
        LayerVector* layer = EditLayers().cogoLayer;
        if (!layer) {
            LogMessage(LogWarning, "Please select layer!", "An editable, point type vector layer is required!");
            return true;
        }
        if (!rightPanel)
            return true;
        ShowToolPanel(ToolPanelShow, true);
        rightPanel->AddButton(new Editing::HideInfoPanelButton(1, 0, 0), kHeaderIcon, "Divide", 1,
            layer->Name.GetText(), 1, nullptr, 0, 1);
        if (survey)
            survey->BuildDividePanel(rightPanel);
        rightPanel->Layout();
        rightPanel->Draw(nullptr);
        return true;
    });
    OwnShellCommand(ShellDrawSurveyPoints, [this](int, int, const char*) {
        if (survey)
            survey->DrawSurveyPoints();
        return true;
    });
    OwnShellCommand(ShellCogoAverage, [this](int, int, const char*) { return OpenCogoAvgConfirm(); });
    OwnShellCommand(ShellStartSurvey, [this](int, int, const char*) {
        Panel* focused = dynamic_cast<Panel*>(FocusControl());
        bool popup = focused && (focused->flags & ControlFlag::Popup);
        if (popup || GetSurveyState() == 1)
            return true;
        if (activeToolSet == 3 || Invoke(ShellSelectToolSet, 3, 0, nullptr)) {
            Editing::ClickSurvey(toolBar);
            RequestRedraw(RedrawScheduled);
        }
        return true;
    });
}
