#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "cloud/EditSave.h"
#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "tables/FieldCalculator.h"
#include "tables/MediaHelper.h"
#include "foundation/BusyWorker.h"
#include "foundation/UiTasks.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"

#include <string>
#include <vector>

namespace Editing {

OpenList& GetOpenList()
{
    static OpenList list;
    return list;
}

void OpenList::Show(const Panel* list, LayerVector* layer, Panel* pages, bool newRecord)
{
    // The covered list keeps the group it showed for when it is open again.
    if (!shown.empty())
        shown.back().group = currentGroup;
    Forget(list);
    // The layer has one edit record: the list shown last edits it.
    ReleaseNewRecord(layer);
    shown.push_back({list, layer, pages, currentGroup, newRecord && layer});
    openLayer = layer;
    groupPages = pages;
}

void OpenList::ReleaseNewRecord(const LayerVector* layer)
{
    for (Shown& s : shown) {
        if (s.layer == layer)
            s.newRecord = false;
    }
}

bool OpenList::HoldsNewRecord(const LayerVector* layer) const
{
    for (const Shown& s : shown) {
        if (s.layer == layer && s.newRecord)
            return true;
    }
    return false;
}

bool OpenList::Forget(const Panel* list)
{
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].list != list)
            continue;
        const bool open = i + 1 == shown.size();
        const bool held = shown[i].newRecord;
        shown.erase(shown.begin() + long(i));
        if (!open)
            return held;
        if (shown.empty()) {
            openLayer = nullptr;
            groupPages = nullptr;
        } else {
            openLayer = shown.back().layer;
            groupPages = shown.back().pages;
            // A list without groups leaves the group the user last chose.
            if (groupPages)
                currentGroup = shown.back().group;
        }
        return held;
    }
    return false;
}

void OpenList::ForgetAll()
{
    shown.clear();
    openLayer = nullptr;
    groupPages = nullptr;
}

std::vector<LayerVector*> OpenList::NewRecordLayers() const
{
    std::vector<LayerVector*> layers;
    for (const Shown& s : shown) {
        if (s.newRecord)
            layers.push_back(s.layer);
    }
    return layers;
}

std::vector<LayerVector*> OpenList::ShownLayers() const
{
    std::vector<LayerVector*> layers;
    for (const Shown& s : shown) {
        if (s.layer)
            layers.push_back(s.layer);
    }
    return layers;
}

namespace {

// The map the layer sits in: the top of its parents.
LayerGroup* MapOf(Layer* layer)
{
    Layer* top = layer;
    while (top && top->parent)
        top = top->parent;
    return top == layer ? nullptr : dynamic_cast<LayerGroup*>(top);
}

bool IsCloudProject(Layer* layer)
{
    LayerGroup* map = MapOf(layer);
    return map && map->LastRefreshTime.GetReal() != 0;
}

// A committed new record or redraw ends the geometry it was made of: left in
// place, the next survey or drawing would start with its vertices, and the
// map's OK would add the same record again.
void EndCommittedGeometry(LayerVector& layer)
{
    const int tool = GetCore().GetActiveTool();
    if (tool == ToolGnssSurveyStart) {
        layer.surveyGeometry.Init(layer.surveyGeometry.type);
        layer.surveyPart = 0;
    } else if (tool >= ToolDrawPoint && tool <= ToolDrawDeleteObject) {
        if (MapView* view = Shell().mapView) {
            view->ClearDrawing();
            view->Reset(false, view->Drawing().geometry.type);
        }
    }
}

// The Calculate rules of a record about to be written; a result its field
// cannot keep leaves the cell as it was, and the user is told as the field
// calculator tells.
void CalculateForSave(Table& table, LayerVector& layer, Record& record, const CalculationUnits& units)
{
    std::vector<int> refused;
    table.RecordCalculate(record, 2, layer.measureStat, units, layer.GetGrid(), -1, &refused);
    for (const int d : refused)
        ReportRefusedValues(1, table.fields[d]->Name.GetText());
}

// The table write and the layer save of one commit; false leaves the list
// open with the edit record and the edit mode as they were, and a new
// record out of the table, so that a retry adds it once and a drop loses it.
bool WriteRecord(AttribHeader& header, LayerVector& layer)
{
    const CalculationUnits units = CurrentCalculationUnits();
    Table& table = layer.table;
    Record& record = layer.activeRecord;
    bool extentChanged = false;
    int added = -1;
    switch (layer.editMode) {
    case 1:
        CalculateForSave(table, layer, record, units);
        if (!table.AddRecord(record, WriteUser)) {
            // Nothing reached the table: the record stays in the list.
            LogFileError(FileError::NoMemory, layer.Source.GetText());
            return false;
        }
        added = table.GetRecordCount() - 1;
        extentChanged = true;
        break;
    case 2:
    case 3: {
        String owner;
        if (layer.RecordPolicy.GetInt() >= 2 && !table.IsRecordOwner(header.recordIndex, owner)) {
            std::string detail = Translation::Lookup("Owner of the record: ");
            detail += owner.GetText();
            LogMessage(LogWarning, "Record is not editable!", detail.c_str());
            return false;
        }
        if (!table.UpdateRecord(header.recordIndex, record, WriteUser, true)) {
            LogFileError(FileError::NoMemory, layer.Source.GetText());
            return false;
        }
        if (layer.editMode == 2) {
            layer.ResetMeasure();
        } else {
            extentChanged = true;
        }
        break;
    }
    default: {
        String owner;
        if (layer.RecordPolicy.GetInt() >= 2 && !table.IsRecordOwner(header.recordIndex, owner)) {
            std::string detail = Translation::Lookup("Owner of the record: ");
            detail += owner.GetText();
            LogMessage(LogWarning, "Record is not editable!", detail.c_str());
            return false;
        }
        CalculateForSave(table, layer, record, units);
        if (header.recordIndex < 0 || !table.UpdateRecord(header.recordIndex, record, WriteUser, true)) {
            LogFileError(FileError::NoMemory, layer.Source.GetText());
            return false;
        }
        break;
    }
    }
    auto newExtent = [&table] {
        table.extent = BoundingBox();
        table.GetExtent(true);
    };
    if (extentChanged)
        newExtent();
    // The layer's files holding the record is what counts here; a project
    // file that could not follow has told the user.
    if (!LayerSaved(SaveEditedLayer(layer))) {
        if (added >= 0) {
            // Never stored: a later save of the layer must not bring it back.
            table.DeleteRecord(added, WriteLoad);
            table.MarkRowsChanged();
            newExtent();
        }
        return false;
    }
    if (layer.editMode == 1 || layer.editMode == 3) {
        header.recordIndex = added >= 0 ? added : layer.recaptureRecord;
        layer.recaptureRecord = -1;
        layer.editMode = 0;
        EndCommittedGeometry(layer);
    }
    return true;
}

} // namespace

bool AttribHeader::Draw(Canvas* canvas)
{
    String error;
    verified = !HasRecVerifyError(layer, error);
    if (layer) {
        name.Set(layer->Name.GetText());
        if (layer->Edit.GetInt() == 0 || ownerLocked) {
            saveIcon = 177;
            readOnlyShown = true;
            std::string text = name.GetText();
            text += " (";
            text += Translation::Lookup("Read only");
            text += ")";
            name.Set(text.c_str());
        } else {
            saveIcon = 9;
            readOnlyShown = false;
            saveEnabled = (layer->editMode > 0 || layer->attribChanged) ? 1 : 0;
        }
    } else {
        saveEnabled = 0;
    }
    saveHighlight = (verified && saveEnabled && saveIcon && !readOnlyShown) ? 1 : 0;
    return SaveCancelHeaderButton::Draw(canvas);
}

bool AttribHeader::PressSave()
{
    CallTrace trace("App::AttribHeader::PressSave");
    if (!layer)
        return false;
    if (layer->Edit.GetInt() == 0) {
        if (IsCloudProject(layer))
            return false;
        auto* panel = new EditLayerConfirmPanel;
        panel->header = this;
        panel->SetButtonTexts("Yes", "No");
        panel->Build("Layer is not editable!", "Do you want to edit?", 0, 9, 18);
        Panel* root = dynamic_cast<Panel*>(GetRoot());
        if (!root || !root->Open(panel, ControlFlag::Popup, 5, 2, 0, 0)) {
            delete panel;
            return false;
        }
        return true;
    }
    if (ownerLocked)
        return false;
    layer->table.VerifyRecord(layer->activeRecord);
    String error;
    if (HasRecVerifyError(layer, error)) {
        std::string title = error.GetText();
        title += " ";
        title += Translation::Lookup("Record validation error!");
        LogMessage(LogWarning, title.c_str(), "Please check recorded data!");
        return false;
    }
    // Local first: the record is saved naming its files as they are; the
    // upload then rewrites the lists and saves again, so a death during it
    // loses nothing and the next sync sends what did not go.
    bool sendMedia = false;
    if (mediaPending != 0) {
        if (!media)
            media = std::make_shared<MediaHelper>();
        sendMedia = media->Init(layer, &layer->activeRecord, true);
    }
    if (!WriteRecord(*this, *layer))
        return false;
    // Committed: the edit state goes, the list closes.
    layer->activeRecord.Clear();
    layer->attribChanged = false;
    mediaPending = -1;
    if (sendMedia)
        StartMediaUpload();
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    if (!nested)
        return GetCore().ShowToolPanel(ToolPanelHide, true) || true;
    Panel* host = dynamic_cast<Panel*>(parent);
    if (!host)
        return false;
    if (Shell().rightPanel) {
        Control* linked = Shell().rightPanel->FindByName("LinkRecordViewPanel");
        if (linked)
            linked->Change();
    }
    return host->Destroy(true, true);
}

bool AttribHeader::StartMediaUpload()
{
    std::shared_ptr<MediaHelper> helper = media;
    LayerVector* target = layer;
    const BusyWorker::Outcome started = BusyWorker::Start(Translation::Lookup("Uploading media..."), ProgressIconCloud,
        [helper, target] {
            InstallCrashHandler();
            CallTrace trace("App::AttribHeader::PressSave::UploadMedia");
            // A failed save has said so itself; the files go with the next sync.
            return helper->UploadLayer(target).saved;
        },
        [](bool) { GetCore().ScheduleRedraw(); });
    if (started == BusyWorker::Busy) {
        // Another synchronisation runs: the record is saved, its files go
        // with the next sync.
        LogMessage(LogWarning, "Media upload postponed!", "The record is saved; its files go with the next sync.");
    } else if (started == BusyWorker::NotStarted) {
        LogMessage(LogError, "Media upload failed!", "The upload could not be started.");
    }
    return started == BusyWorker::Started;
}

bool AttribHeader::PressCancel()
{
    if (!layer)
        return false;
    const Geometry& survey = layer->surveyGeometry;
    if (GetCore().GetActiveToolSet() == 3 && survey.parts.GetCount() > 0 && survey.parts[0].GetCount() > 0) {
        auto* panel = new SurveyConfirmPanel;
        panel->layer = layer;
        panel->SetButtonTexts("Drop", "Save");
        panel->Build("Unsaved survey!", "", 18, 18, 36);
        Panel* root = dynamic_cast<Panel*>(GetRoot());
        if (!root || !root->Open(panel, ControlFlag::Popup, 8, 2, 0, 0)) {
            delete panel;
            return false;
        }
        return true;
    }
    if (layer->editMode == 2) {
        layer->ResetMeasure();
    } else if (layer->editMode == 3) {
        layer->editMode = 0;
    }
    if (nested) {
        Panel* host = dynamic_cast<Panel*>(parent);
        return host ? host->Destroy(true, true) : false;
    }
    return HideInfoPanel(true);
}

bool AttribHeader::EditLayerConfirmPanel::PressOk()
{
    LayerVector* layer = header ? header->layer : nullptr;
    if (layer) {
        // Kept in the value's own kind.
        Property& edit = layer->Edit;
        if (edit.type == ValueReal)
            edit.SetReal(1.0);
        else if (edit.type == ValueString)
            edit.SetText("1");
        else
            edit.SetInt(1);
    }
    return HideInfoPanel(true);
}

bool AttribHeader::SurveyConfirmPanel::PressOk()
{
    if (layer && layer->editMode == 2)
        layer->ResetMeasure();
    return HideInfoPanel(true);
}

bool AttribHeader::SurveyConfirmPanel::PressCancel()
{
    if (layer) {
        // The collected points stay and the survey goes on.
        layer->measureStat.Reset();
        layer->measureState = 1;
    }
    GetCore().SetTool(27);
    HideInfoPanel(false);
    return true;
}

bool HasRecVerifyError(LayerVector* layer, String& out)
{
    out.Clear();
    if (!layer)
        return false;
    Record& record = layer->activeRecord;
    for (int i = 0; i < record.values.GetCount(); ++i) {
        const char* message = record.values[i].message.GetText();
        if (message && message[0] == '#' && message[1] == 'E') {
            std::string text = "[";
            text += record.values[i].name.GetText();
            text += "]";
            out.Set(text.c_str());
            return true;
        }
    }
    return false;
}

void DropNewRecord(LayerVector* layer)
{
    Map* map = Shell().map;
    if (!layer || !map || !InTree(map, layer) || layer->editMode != 1)
        return;
    layer->editMode = 0;
    layer->activeRecord.Clear();
    layer->attribChanged = false;
}

bool HideInfoPanel(bool drop)
{
    ShellContext& shell = Shell();
    OpenList& openList = GetOpenList();
    MapView* view = shell.mapView;
    if (drop) {
        // The collected geometry goes with the dropped record: left in place
        // it would be committed with the next one.
        const int tool = GetCore().GetActiveTool();
        if (tool == 27 && EditLayers().surveyLayer) {
            LayerVector& survey = *EditLayers().surveyLayer;
            survey.surveyGeometry.Init(survey.surveyGeometry.type);
            survey.measureStat.Reset();
            survey.measureState = 0;
        } else if (tool >= 19 && tool <= 21) {
            if (view)
                view->ClearDrawing();
            if (EditLayers().drawLayer) {
                EditLayers().drawLayer->measureStat.Reset();
                EditLayers().drawLayer->measureState = 0;
            }
        }
        // Every list goes with the panel, those an open one covered too.
        std::vector<LayerVector*> layers = openList.ShownLayers();
        layers.push_back(openList.openLayer);
        layers.push_back(EditLayers().surveyLayer);
        layers.push_back(EditLayers().drawLayer);
        for (LayerVector* layer : layers) {
            if (!layer)
                continue;
            layer->editMode = 0;
            layer->activeRecord.Clear();
            layer->recaptureRecord = -1;
            layer->attribChanged = false;
        }
        if (view)
            view->Reset(false, view->Drawing().geometry.type);
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    }
    for (LayerVector* layer : openList.NewRecordLayers())
        DropNewRecord(layer);
    openList.ForgetAll();
    GetCore().ShowToolPanel(ToolPanelHide, true);
    if (auto* root = shell.rightPanel ? dynamic_cast<Panel*>(shell.rightPanel->GetRoot()) : nullptr) {
        // Back to the menu side, or to the map when the menu is hidden.
        Control* left = root->FindByName("LeftPanel");
        root->Layout();
        root->ScrollToChild(left && left->parent == root && (left->flags & ControlFlag::Hidden) ? 1 : 0);
    }
    GetCore().ScheduleRedraw();
    return true;
}

HideInfoPanelButton::HideInfoPanelButton(int nameMode, int textMode, int dropFlag)
    : drop(dropFlag)
{
    ChangeFlags(ControlFlag::TranslateName, nameMode);
    ChangeFlags(ControlFlag::TranslateText, textMode);
}

bool HideInfoPanelButton::Click(int, int)
{
    return HideInfoPanel(drop != 0);
}

} // namespace Editing
