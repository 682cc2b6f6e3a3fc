// The analysis tools the shell opens in the side panel: sampling,
// generalisation, buffer and area division, each under its save/cancel header.
#include "app/App.h"
#include "editing/ToolBarButtons.h"
#include "layers/LayerVector.h"
#include "tools/AreaDivide.h"
#include "tools/Sampling.h"
#include "tools/PickedFeatureTools.h"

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
    ShowToolPanel(0, true);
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
    ShowToolPanel(0, true);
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
    ShowToolPanel(0, true);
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
    ShowToolPanel(0, true);
    Buffer* tool = buffer.get();
    AddHeader(rightPanel, Editing::AnalysisHeaderButton::Buffer, "Buffer", layer, [tool] { return tool->Save(); });
    buffer->Build(rightPanel);
    rightPanel->Layout();
    rightPanel->Draw(nullptr);
    return true;
}
