// The analysis tools the shell opens in the side panel: sampling,
// generalisation, buffer and area division, each under its save/cancel header,
// and points to line under its closing header.
#include "app/App.h"
#include "layers/EditLayers.h"
#include "editing/RecordEditor.h"
#include "editing/ToolBarButtons.h"
#include "editing/ToolCommands.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"
#include "tools/AreaDivide.h"
#include "tools/Sampling.h"
#include "tools/PickedFeatureTools.h"
#include "tools/Point2LinePanel.h"

namespace {

Editing::AnalysisHeaderButton* AddHeader(Panel* panel, Editing::AnalysisHeaderButton::Tool tool, const char* name,
    LayerVector* layer, std::function<bool()> save)
{
    auto* header = new Editing::AnalysisHeaderButton(tool);
    header->save = std::move(save);
    Button* button = panel->AddButton(header, 0, name, 1, layer->Name.GetText(), 1, nullptr, 0, 1);
    if (button)
        button->value = 1;
    return header;
}

} // namespace

bool App::OpenSampling(LayerVector* layer)
{
    if (!rightPanel || !sampling || !layer)
        return true;
    ShowToolPanel(ToolPanelShow, true);
    Sampling* tool = sampling.get();
    AddHeader(rightPanel, Editing::AnalysisHeaderButton::Sampling, "Sampling", layer, [tool] { return tool->Save(); });
    sampling->Build(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return true;
}

bool App::OpenAreaDivide(LayerVector* layer)
{
    if (!rightPanel || !areaDivide || !layer)
        return true;
    ShowToolPanel(ToolPanelShow, true);
    AreaDivide* tool = areaDivide.get();
    AddHeader(rightPanel, Editing::AnalysisHeaderButton::AreaDivide, "Divide area", layer,
        [tool] { return tool->Save(); });
    areaDivide->Build(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return true;
}

bool App::OpenGeneralize(LayerVector* layer)
{
    if (!rightPanel || !generalize || !layer)
        return true;
    ShowToolPanel(ToolPanelShow, true);
    Generalize* tool = generalize.get();
    AddHeader(rightPanel, Editing::AnalysisHeaderButton::Generalize, "Generalize", layer,
        [tool] { return tool->Save(); });
    generalize->Build(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return true;
}

bool App::OpenBuffer(LayerVector* layer)
{
    if (!rightPanel || !buffer || !layer)
        return true;
    ShowToolPanel(ToolPanelShow, true);
    Buffer* tool = buffer.get();
    AddHeader(rightPanel, Editing::AnalysisHeaderButton::Buffer, "Buffer", layer, [tool] { return tool->Save(); });
    buffer->Build(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return true;
}

int App::OpenPointToLine(int flag)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandPointToLine");
    if (!map || !rightPanel)
        return 0;
    auto* panel = new Point2LinePanel(map);
    if (!panel->Build()) {
        delete panel;
        return 0;
    }
    if (flag) {
        delete panel;
        return 1;
    }
    Layer* toolLayer = mainMapView ? mainMapView->GetToolLayer() : nullptr;
    if (!dynamic_cast<LayerVector*>(toolLayer)) {
        delete panel;
        LogMessage(LogWarning, "Please select layer!", "An editable, point type vector layer is required!");
        return Editing::CommonEnding();
    }
    ShowToolPanel(ToolPanelShow, true);
    rightPanel->AddButton(new Editing::HideInfoPanelButton(1, 0, 0), 18, "Connect Points to Polylines", 1,
        toolLayer->Name.GetText(), 1, nullptr, 0, 1);
    if (!rightPanel->AddPanel(panel, 0, "Point2LinePanel", 100, true, false, false)) {
        delete panel;
        return 0;
    }
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return Editing::CommonEnding();
}

// The analysis commands: each opens its panel for the GIS edit layer, or
// warns what layer it needs.
void App::RegisterAnalysisCommands()
{
    const struct {
        int number;
        const char* need;
        bool (App::*open)(LayerVector*);
    } kinds[] = {
        {ShellSampling, "An editable, vector layer is required!", &App::OpenSampling},
        {ShellGeneralize, "An editable, line or area type vector layer is required!", &App::OpenGeneralize},
        {ShellBuffer, "An editable, area type vector layer is required!", &App::OpenBuffer},
        {ShellAreaDivide, "An editable, area type vector layer is required!", &App::OpenAreaDivide},
    };
    for (const auto& k : kinds) {
        OwnShellCommand(k.number, [this, need = k.need, open = k.open](int, int, const char*) {
            LayerVector* layer = EditLayers().gisLayer;
            if (!layer) {
                LogMessage(LogWarning, "Please select layer!", need);
                return true;
            }
            return (this->*open)(layer);
        });
    }
    OwnShellCommand(ShellDivideArea, [this](int, int, const char*) {
        if (areaDivide)
            areaDivide->Divide();
        return true;
    });
}
