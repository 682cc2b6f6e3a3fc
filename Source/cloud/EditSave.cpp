#include "cloud/EditSave.h"

#include "cloud/Cloud.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/MainThread.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"

namespace {

LayerGroup* MapOf(Layer& layer)
{
    Layer* top = &layer;
    while (top->parent)
        top = top->parent;
    return top == &layer ? nullptr : dynamic_cast<LayerGroup*>(top);
}

} // namespace

EditSave SaveEditedLayer(LayerVector& layer)
{
    const bool mainThread = IsMainThread();
    if (mainThread && BusyFlagHeld() && !(GetCore().WaitWhileBusy() && !BusyFlagHeld())) {
        LogMessage(LogWarning, "Layer not saved!", "Another task is running; the changes stay marked.");
        return EditSave::Busy;
    }
    LayerGroup* map = MapOf(layer);
    SyncFieldIndex index;
    // Without the map the cloud save leaves the project file alone: on the
    // interface thread it is saved once, below, whether or not a
    // synchronisation ran. A worker's step cannot use the shell's save (it
    // waits for that very worker), so there the cloud save writes it.
    if (const EditSave layerSave = Cloud::SaveVectorLayer(index, &layer, mainThread ? nullptr : map);
        layerSave != EditSave::Saved)
        return layerSave;
    if (!mainThread)
        return EditSave::Saved;
    if (map && layer.LastRefreshTime.GetReal() > 0)
        map->CountCloudChanges();
    if (CurrentProjectPath().IsEmpty())
        return EditSave::Saved;
    return GetCore().Invoke(ShellSaveProject, 0, 0, nullptr) ? EditSave::Saved : EditSave::ProjectFailed;
}

EditSave SaveAddedRecords(LayerVector& layer, int firstAdded, bool allAdded)
{
    if (!allAdded) {
        for (int i = layer.table.GetRecordCount() - 1; i >= firstAdded; --i)
            layer.table.DeleteRecord(i, 0);
        LogMessage(LogError, "Layer not saved!", "The new features could not be added.");
        return EditSave::NotAdded;
    }
    layer.RecalcBound();
    return SaveEditedLayer(layer);
}
