// Merging the selected vector layers into one new layer file, and
// compressing them: their files written anew without the deleted records.
#include "managers/LayerMergePanel.h"

#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

#include <memory>
#include <string>

namespace {

class MergeLayersHeader final : public SaveCancelHeaderButton {
public:
    explicit MergeLayersHeader(MergeLayerPanel& owner) : panel(owner) {}
    bool PressSave() override { return panel.Save(); }

private:
    MergeLayerPanel& panel;
};

constexpr const char* kStillRunning = "A background job is still running, please wait!";

// A save may not run while a worker changes the map; after the wait the
// user is told and nothing is written.
bool WaitForWorkers()
{
    if (GetCore().WaitWhileBusy())
        return true;
    LogMessage(LogWarning, Translation::Lookup("Saving failed!"), Translation::Lookup(kStillRunning));
    return false;
}

void ReportCount(int count, const char* text, const char* detail)
{
    String title;
    title.AppendInt(count);
    title.Append(" ");
    title.Append(Translation::Lookup(text));
    LogMessage(LogInformation, title.GetText(), detail);
}

} // namespace

bool LayerManager::OpenMergeLayerPanel()
{
    CallTrace trace("LayerManager::OpenMergeLayerPanel");
    Panel* host = Host();
    if (!host || !map)
        return false;
    auto* panel = new MergeLayerPanel(*this, newLayer);
    if (!panel->Complete())
        return panel->Destroy(false, false);
    if (!host->Open(panel, 0, 0, 0, 0, 0)) {
        delete panel;
        return false;
    }
    host->Layout();
    return true;
}

MergeLayerPanel::MergeLayerPanel(LayerManager& owner, NewLayerInputs& inputs) : manager(owner)
{
    SetIdentity(0, "MergeLayerPanel", 100);
    AddButton(new MergeLayersHeader(*this), 0, "Merge layers", 1, manager.MapTitle().GetText(), 0, nullptr, 0, 1);
    Panel* buttons = AddPanel(new Panel, 0, "MergeButtonsPanel", 100, true, false, true);
    inputs.Name().SetText("");
    auto* name = new Input;
    name->hint.Set("Output file name...");
    if (!buttons->AddInput(name, 0, 1, &inputs.Name(), false, false))
        return;
    buttons->AddInput(new Input, 0, 1, &inputs.Format(), true, false);
    buttons->AddInput(new Input, 0, 1, &inputs.AddResultLayer(), false, false);
    complete = true;
}

bool MergeLayerPanel::Save()
{
    CallTrace trace("LayerManager::MergeLayersHeader::PressSave");
    if (manager.MergeSelected().outcome != LayerJob::Done)
        return false;
    return Destroy(true, true);
}

LayerJobResult LayerManager::MergeSelected()
{
    const bool inGroup = EditLayers().managerGroup != nullptr;
    if (!map)
        return LayerJobResult::Refused("There is no loaded project, please load one!");
    if (!newLayer.Name().GetText() || !*newLayer.Name().GetText()) {
        return LayerJobResult::Refused("Enter file name!");
    }
    // The name becomes a file name: nothing in it may lead elsewhere.
    String name(newLayer.Name().GetText());
    name.MakeSafeName();
    if (name.IsEmpty()) {
        return LayerJobResult::Refused("Name is empty!");
    }
    Array<LayerVector*> chosen;
    GetSelectedLayers(&chosen);
    if (chosen.GetCount() == 0)
        return LayerJobResult::Refused("No layer is selected!");
    const int format = newLayer.Format().GetInt();
    std::unique_ptr<Layer> created(CreateLayerObject(format));
    auto* result = dynamic_cast<LayerVector*>(created.get());
    if (!result)
        return LayerJobResult::Refused("Unsupported file format!");
    result->geomType = chosen[0]->geomType;
    // Heights only when a source has them: a new layer would otherwise
    // store 3D and write zeros as heights of 2D records.
    bool heights = false;
    for (LayerVector* source : chosen)
        heights = heights || source->Coordinates3d.GetInt() != 0;
    result->Coordinates3d.SetInt(heights ? 1 : 0);
    result->parent = map;
    String folder;
    std::string path;
    if (map->GetProjectFolder(&folder) && !folder.IsEmpty()) {
        path = folder.GetText();
        if (path.back() != '/')
            path += '/';
    }
    path += name.GetText();
    path += kLayerTypeInfo[format].extensions;
    // Every file of the result must be free: a merge never overwrites.
    String free;
    GetExportFilePath(path.c_str(), format, free, "");
    if (FileExists(path.c_str()) != 0 || free.IsEmpty() || CompareText(free.GetText(), path.c_str(), true) != 0) {
        return LayerJobResult::Refused("File already exists!", path.c_str());
    }
    result->Source.SetText(path.c_str());
    result->Name.SetText(name.GetText());
    int count = 0;
    for (LayerVector* source : chosen) {
        if (result->table.SyncRecords(&source->table))
            ++count;
    }
    if (count == 0) {
        // Nothing to write: no empty file, no layer without records.
        return LayerJobResult::Refused("No records have been merged!", path.c_str());
    }
    if (!WaitForWorkers())
        return {LayerJob::Refused, 0, Translation::Lookup(kStillRunning)};
    result->table.fieldsChanged = true;
    if (!result->Save()) {
        return LayerJobResult::Failed("Layer cannot be saved!", path.c_str());
    }
    if (newLayer.AddResultLayer().GetInt() != 0) {
        LayerGroup* target = inGroup ? EditLayers().managerGroup : map;
        result->parent = target;
        // Written but not added: the file stays for the user to add.
        if (!target->Insert(result, 0))
            return LayerJobResult::Failed("Layer cannot be added to the map!", path.c_str());
        created.release();
        result->CreateDefaultClass();
        BuildLayerList(inGroup, false);
        GetCore().ScheduleRedraw();
    }
    ClearSelection(map);
    ResreshToolBarPanel();
    ReportCount(count, "layer/s merged!", folder.GetText() ? folder.GetText() : "");
    return LayerJobResult::Done(count);
}

int LayerManager::CompressSelected()
{
    CallTrace trace("LayerManager::CompressLayerButton::Click");
    Array<LayerVector*> chosen;
    GetSelectedLayers(&chosen);
    if (chosen.GetCount() == 0)
        return 0;
    if (!WaitForWorkers())
        return 0;
    int count = 0;
    // What a failed save says comes after the count, so that the card,
    // which shows the newest message, tells why rather than "0".
    HeldMessages saving;
    {
        MessageHold hold(saving);
        for (LayerVector* layer : chosen) {
            // The whole files are written anew from the live records only.
            layer->table.fieldsChanged = true;
            if (layer->Save())
                ++count;
        }
    }
    ClearSelection(map);
    ResreshToolBarPanel();
    ReportCount(count, "layer/s compressed!", "");
    saving.Show();
    return count;
}
