#include "app/App.h"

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
    survey = std::make_unique<Survey>(map, mainMapView);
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
    LayerVector* layer = EditLayers.cogoLayer;
    ShowToolPanel(ToolPanelShow, true);
    rightPanel->AddButton(new Editing::HideInfoPanelButton(1, 0, 0), kHeaderIcon, "Survey", 1,
        layer ? layer->Name.GetText() : "", 1, nullptr, 0, 1);
    bool built = survey->BuildPointSurveyPanel(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return built ? 1 : 0;
}
