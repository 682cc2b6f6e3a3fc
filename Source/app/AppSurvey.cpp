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
#include "mapview/MapEditHost.h"
#include "mapview/MapView.h"

namespace {

// The map view's save after an edit as the App gives it: the cloud-aware
// layer save, and for a layer outside the cloud the project as before.
class AppEditHost final : public MapEditHost {
public:
    bool SaveVectorLayer(LayerVector* layer) override { return app && app->SaveVectorLayerAndProject(layer); }

    App* app = nullptr;
};

AppEditHost editHost;

constexpr int kHeaderIcon = 18;

} // namespace

void App::CreateSurvey()
{
    survey = std::make_unique<Survey>(map, mainMapView);
    editHost.app = this;
    SetMapEditHost(&editHost);
}

void App::ReleaseSurvey()
{
    if (editHost.app == this) {
        SetMapEditHost(nullptr);
        editHost.app = nullptr;
    }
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
