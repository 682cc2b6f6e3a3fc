#include "tables/DeleteConfirmations.h"

#include "cloud/EditSave.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/LayerVector.h"

#include <string>

namespace {


} // namespace

bool WaitUntilFree()
{
    if (BusyFlagHeld() && !GetCore().WaitWhileBusy()) {
        LogMessage(LogWarning, "Layer not saved!", "Another task is running; the changes stay marked.");
        return false;
    }
    return true;
}

bool SaveLayerWhenFree(LayerVector* layer)
{
    return layer && Saved(SaveEditedLayer(*layer));
}

ConfirmDeleteRecordsPanel::ConfirmDeleteRecordsPanel()
{
    SetButtonTexts("Yes", "No");
}

bool ConfirmDeleteRecordsPanel::PressOk()
{
    CallTrace trace("ConfirmDeleteRecordsPanel::PressOk");
    return GetCore().ExecToolCommand(CommandInfoDeleteSelected, 0, nullptr) != 0;
}

RecordDeleteConfirmPanel::RecordDeleteConfirmPanel()
{
    SetButtonTexts("Yes", "No");
}

bool RecordDeleteConfirmPanel::PressOk()
{
    CallTrace trace("RecordDeleteConfirmPanel::PressOk");
    if (!layer)
        return false;
    GetCore().ShowToolPanel(ToolPanelHide, true);
    // The layer may have been locked since the list was opened.
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
        return false;
    }
    // Where the layer's policy guards deletions, only the owner deletes.
    String owner;
    if (layer->RecordPolicy.GetInt() >= 1 && !layer->table.IsRecordOwner(recordIndex, owner)) {
        std::string detail = Translation::Lookup("Owner of the record: ");
        detail += owner.GetText() ? owner.GetText() : "";
        LogMessage(LogWarning, "Record is not editable!", detail.c_str());
        return false;
    }
    if (!layer->table.DeleteRecord(recordIndex, 2))
        return false;
    return SaveLayerWhenFree(layer);
}
