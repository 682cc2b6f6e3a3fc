#include "editing/SurveyRecovery.h"

#include "features/Geometry.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "mapview/MapTool.h"
#include "ui/surface/ConfirmPanel.h"

#include <string>

namespace {

class SurveyRecoveryPanel final : public ConfirmPanel {
public:
    bool PressOk() override
    {
        if (!layer)
            return true;
        layer->surveyGeometry.CopyFrom(geometry);
        layer->surveyPart = 0;
        layer->measureStat.Reset();
        layer->measureState = 2; // paused: Continue or Create
        SetSurveyLayer(layer);
        KeepSurveyJournal(*layer);
        GetCore().SetTool(ToolGnssSurveyStart);
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        GetCore().ScheduleRedraw();
        return true;
    }
    bool PressCancel() override
    {
        if (layer)
            DropSurveyJournal(*layer);
        return true;
    }

    LayerVector* layer = nullptr; // not owned
    Geometry geometry;
};

// The first line or area layer with a journal, depth first in tree order.
LayerVector* FindJournal(LayerGroup& group, int depth)
{
    for (int i = 0; i < group.GetCount() && depth < 32; ++i) {
        Layer* layer = group.GetAt(i);
        if (auto* child = dynamic_cast<LayerGroup*>(layer)) {
            if (LayerVector* found = FindJournal(*child, depth + 1))
                return found;
            continue;
        }
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (!vector || (vector->geomType != GeometryLine && vector->geomType != GeometryArea))
            continue;
        const std::string path = SurveyJournalPath(*vector);
        if (!path.empty() && FileExists(path.c_str()) == 1)
            return vector;
    }
    return nullptr;
}

} // namespace

bool OfferUnfinishedSurvey(Panel& root, LayerGroup& map)
{
    LayerVector* layer = FindJournal(map, 0);
    if (!layer)
        return false;
    auto* panel = new SurveyRecoveryPanel;
    std::string why;
    if (!ReadSurveyJournal(*layer, panel->geometry, why)) {
        delete panel;
        LogMessage(LogWarning, "The unfinished survey cannot be read!", why.c_str());
        return false;
    }
    panel->layer = layer;
    const char* name = layer->Name.GetText();
    const std::string question = std::string("Recover the unfinished ")
        + (layer->geomType == GeometryArea ? "area" : "line") + " of " + (name ? name : "") + " ("
        + std::to_string(panel->geometry.GetPointCount()) + " vertices)?";
    panel->SetButtonTexts("Recover", "Drop");
    if (!panel->Build("Unfinished survey", question.c_str(), 15, 9, 18)) {
        delete panel;
        return false;
    }
    // Open owns the panel from here on, also when it fails.
    return root.Open(panel, 0x8080, 8, 2, 0, 0);
}
