// The tool commands that select, query and delete records of the info
// layer, copy or move them to the change target and edit one field of a
// record hit on the map.
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "foundation/BusyWorker.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "tables/DeleteConfirmations.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Editing {

namespace {

MapView* InfoMainView()
{
    return Shell().mapView;
}

LayerVector* CurrentInfoVector()
{
    return dynamic_cast<LayerVector*>(EditLayers().infoLayer);
}

void SetViewHint(const std::string& text)
{
    if (MapView* view = InfoMainView()) {
        view->SetHint(text.c_str());
    }
}

std::string LayerLine(LayerVector* layer)
{
    std::string line = Translation::Lookup("layer");
    line += ": ";
    if (const char* name = layer->Name.GetText())
        line += name;
    return line;
}

void SetEmptyHint(LayerVector* layer)
{
    std::string text = Translation::Lookup("Selection");
    text += ": ";
    text += Translation::Lookup("No object nearby!");
    text += "\n";
    text += LayerLine(layer);
    SetViewHint(text);
}

// The selection shape starts afresh at the view's next click.
void ResetSelectionGeometry(MapView* view)
{
    view->ClearQuery();
    view->SetQueryDone(true);
}

bool HasPoint(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

int SelectByMode(int mode)
{
    static const char* const kScopes[] = {"App::ExecToolCommand::ToolCommandInfoDeselect",
        "App::ExecToolCommand::ToolCommandInfoSelectAll", "App::ExecToolCommand::ToolCommandInfoInverse"};
    CallTrace trace(kScopes[mode]);
    LayerVector* layer = CurrentInfoVector();
    MapView* view = InfoMainView();
    if (!layer || !layer->Select(mode))
        return 0;
    layer->table.MarkRowsChanged();
    if (view && HasPoint(view->Editing().query))
        view->ClearQuery();
    SetSelectionHint(layer);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    GetCore().ScheduleRedraw();
    if (mode == 2) {
        BoundingBox box;
        layer->table.GetSelectionExtent(box);
        if (layer->table.HasSelection())
            GetCore().ZoomTo(box.minX, box.minY, box.maxX, box.maxY, 1);
    }
    if (view)
        view->Render(false);
    return 1;
}

// The hits of a tap on the map: the hint when there are none, else the
// highlight and the Info panel.
int ShowInfoHits(MapView* view, Map* map, const std::string& measure)
{
    if (!map || map->infoHits.GetCount() == 0) {
        std::string hint = measure;
        hint += "\n";
        hint += Translation::Lookup("No results");
        SetViewHint(hint);
        GetCore().ShowToolPanel(ToolPanelHide, true);
        return 1;
    }
    view->Render(false);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    // The view's own tool opens a single vector hit directly.
    const bool direct = view->ActiveTool() != ToolInfo && view->ActiveTool() != ToolInfoWindow
        && dynamic_cast<LayerVector*>(map->infoHits[0].layer);
    return OpenInfoPanel(direct ? 1 : 0, nullptr) ? 1 : 0;
}

// A later tap owns the hit list: an earlier answer is then dropped.
int g_infoTap = 0;

// The servers' answers are awaited on the busy worker behind a progress
// entry with its stop mark; the hits the layers gave at once wait with them,
// as the shown result rows point into the map's list until it is replaced.
int AskInfoServers(std::vector<InfoAsk> asks, Array<InfoHit> found, const std::string& measure)
{
    auto pending = std::make_shared<std::vector<InfoAsk>>(std::move(asks));
    auto hits = std::make_shared<Array<InfoHit>>(std::move(found));
    const int tap = ++g_infoTap;
    BusyWorker::Progress progress = BusyWorker::Stoppable("Asking the map server", ProgressIconInfo);
    auto stop = progress.cancel;
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress,
        [pending, stop] {
            bool any = false;
            for (InfoAsk& ask : *pending)
                any = SendInfoAsk(ask, stop.get()) || any;
            return any;
        },
        [pending, hits, stop, tap, measure](bool) {
            MapView* view = InfoMainView();
            Map* map = view ? view->GetMap() : nullptr;
            if (tap != g_infoTap || !view)
                return;
            // The hits waited with the map free to change: a removed layer's go.
            if (map) {
                map->infoHits.Clear();
                for (InfoHit& hit : *hits)
                    if (hit.layer && InTree(map, hit.layer))
                        map->infoHits.Add(std::move(hit));
            }
            if (stop->load()) {
                LogMessage(LogWarning, "Map server request stopped", "The server's answer was not awaited.");
            } else if (map) {
                for (InfoAsk& ask : *pending) {
                    if (ask.alive.expired())
                        continue;
                    if (!ask.answered) {
                        LogMessage(LogWarning, "The map server did not answer", ask.layer->Name.GetText());
                        continue;
                    }
                    InfoHit hit;
                    hit.layer = ask.layer;
                    hit.text = std::move(ask.answer);
                    map->infoHits.Add(std::move(hit));
                }
            }
            ShowInfoHits(view, map, measure);
        });
    if (started == BusyWorker::Started)
        return 1;
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Map server not asked", "Please wait while all background jobs are finished.");
    MapView* view = InfoMainView();
    Map* map = view->GetMap();
    if (map)
        map->infoHits = std::move(*hits);
    return ShowInfoHits(view, map, measure);
}

int InfoQuery()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandInfoQuery");
    MapView* view = InfoMainView();
    if (!view || !HasPoint(view->Editing().query) || !view->GetToolLayer())
        return 0;
    // A copy: the layers widen its box while they search.
    Geometry query = view->Editing().query;
    // A tap elsewhere would replace a record list whose values were changed
    // and not saved: the list stays, and the user saves or cancels first.
    const LayerVector* editing = GetOpenList().openLayer;
    if (editing && (editing->attribChanged || editing->editMode > 0)) {
        LogMessage(LogWarning, "There are pending edits!", "Please save or cancel your edits!");
        view->RestartQuery();
        view->Render(false);
        return 1;
    }
    view->ClearHighlight();
    Map* map = view->GetMap();
    const int tool = GetCore().GetActiveTool();
    const bool info = tool == ToolInfo || tool == ToolInfoWindow;
    view->SetGeographic();
    if (info) {
        String measure;
        view->GetMeasureText(measure, query);
        const std::string measureText = measure.GetText() ? measure.GetText() : "";
        ++g_infoTap;
        if (map) {
            Layer* layer = view->GetToolLayer();
            Array<InfoHit> found;
            layer->GetInfo(&query, &found, view->Transform().scale, 20, view->Transform().geographic);
            std::vector<InfoAsk> asks;
            layer->AskInfo(&query, &asks);
            if (!asks.empty())
                return AskInfoServers(std::move(asks), std::move(found), measureText);
            map->infoHits = std::move(found);
        }
        return ShowInfoHits(view, map, measureText);
    }
    if (map)
        map->infoHits.Clear();
    auto* layer = dynamic_cast<LayerVector*>(view->GetToolLayer());
    if (!layer)
        return 0;
    const int mode = view->Editing().queryOptions.mode;
    layer->table.SelectByGeometry(query, view->Transform().scale, view->Transform().geographic,
        view->Editing().queryOptions.selectFlag, mode);
    layer->table.MarkRowsChanged();
    if (layer->table.GetSelectedCount() > 0 || mode == 2)
        SetSelectionHint(layer);
    else
        SetEmptyHint(layer);
    if (!view->Editing().queryOptions.keepGeometry)
        ResetSelectionGeometry(view);
    view->Render(false);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return CommonEnding();
}

int DeleteSelected()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandInfoDeleteSelected");
    LayerVector* layer = CurrentInfoVector();
    if (!layer)
        return 0;
    if (layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
        return 0;
    }
    const int policy = layer->RecordPolicy.GetInt();
    Table& table = layer->table;
    int deleted = 0;
    {
        CallTrace scope("Table::DeleteSelected");
        String owner;
        for (int i = table.GetRecordCount() - 1; i >= 0; --i) {
            const uint16_t flags = table.slots[i].flags;
            if (!(flags & RecordSelected) || (flags & RecordDeleted))
                continue;
            if (policy >= 1 && !table.IsRecordOwner(i, owner))
                continue;
            if (table.DeleteRecord(i, 2))
                ++deleted;
        }
    }
    std::string text = std::to_string(deleted) + " " + Translation::Lookup("records have been deleted");
    if (deleted > 0) {
        table.MarkRowsChanged();
        if (MapView* view = InfoMainView())
            view->Render(false);
        // A worker holding the map: the deletions stay marked for the next save.
        if (!WaitUntilFree())
            return 0;
        SaveLayerWhenFree(layer);
    }
    LogMessage(deleted > 0 ? LogInformation : LogWarning, text.c_str(), layer->Name.GetText());
    return CommonEnding();
}

int ChangeLayer(bool move)
{
    CallTrace trace(move ? "App::ExecToolCommand::ToolCommandChangeLayerMove"
                         : "App::ExecToolCommand::ToolCommandChangeLayerCopy");
    LayerVector* target = EditLayers().ChangeTargetLayer;
    const bool neverRefreshed = target && target->LastRefreshTime.GetReal() == 0;
    Layer* info = EditLayers().infoLayer;
    if (!info)
        return 0;
    if (!target) {
        LogMessage(LogWarning, "Please select a layer!", nullptr);
        return 0;
    }
    auto* layer = dynamic_cast<LayerVector*>(info);
    if (!layer || layer->geomType != target->geomType || layer == target)
        return 0;
    if (!layer->table.HasSelection()) {
        LogMessage(LogWarning, "No selected object!", layer->Name.GetText());
        return 0;
    }
    if (move && layer->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
        return 0;
    }
    if (target->Edit.GetInt() == 0) {
        LogMessage(LogWarning, "Layer is not editable!", target->Name.GetText());
        return 0;
    }
    MapView* view = InfoMainView();
    Grid* grid = view && view->GetMap() ? view->GetMap()->GetGrid() : nullptr;
    if (!target->SyncRecords(&layer->table, CurrentCalculationUnits(), target->measureStat, grid, move,
            neverRefreshed))
        return 0;
    target->table.MarkRowsChanged();
    layer->table.MarkRowsChanged();
    if (view)
        view->Render(false);
    if (!WaitUntilFree())
        return 0;
    SaveLayerWhenFree(target);
    if (move)
        SaveLayerWhenFree(layer);
    return CommonEnding();
}

// The caption of a record: the values of the layer's label fields joined
// with "- ".
std::string RecordCaption(LayerVector* layer, const Record& record)
{
    std::string caption;
    for (Property* label : {&layer->Label1, &layer->Label2, &layer->Label3}) {
        const int field = label->GetInt() - 2;
        if (field < 0 || field >= record.GetCount())
            continue;
        String value;
        record.FormatValue(field, value, true);
        if (!caption.empty())
            caption += "- ";
        caption += value.GetText() ? value.GetText() : "";
    }
    return caption;
}

// The one-field editor of the layer's record buffer over the whole window.
bool OpenOneFieldEditor(LayerVector* layer, int record, int field)
{
    MapView* view = InfoMainView();
    Panel* root = view ? dynamic_cast<Panel*>(view->GetRoot()) : nullptr;
    if (!root && Shell().rightPanel)
        root = dynamic_cast<Panel*>(Shell().rightPanel->GetRoot());
    if (!root)
        return false;
    auto* panel = new Panel;
    panel->name.Set("EditOneFieldPanel");
    panel->sizeSpec = 1;
    panel->noScrolling = 0;
    auto* header = new EditOneFieldHeaderButton;
    header->layer = layer;
    header->recordIndex = record;
    header->reselect = true;
    header->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
    panel->AddButton(header, 18, layer->Name.GetText(), 1, RecordCaption(layer, layer->activeRecord).c_str(), 0,
        nullptr, 0, 1);
    auto* input = new FieldInput;
    input->layer = layer;
    input->fieldIndex = field;
    input->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
    panel->AddInput(input, 0, 1, &layer->activeRecord.values[field], false, false);
    if (!root->Open(panel, ControlFlag::Popup, 5, 2, 0, 0)) {
        delete panel;
        return false;
    }
    return true;
}

int EditOneFieldAt(const char* fieldName)
{
    CallTrace trace("App::ExecToolCommand::ToolCommandEditOneField");
    LayerVector* layer = CurrentInfoVector();
    MapView* view = InfoMainView();
    if (!fieldName || !*fieldName || !layer || !view)
        return 0;
    Table& table = layer->table;
    view->SetGeographic();
    // A copy: the selection widens its box.
    Geometry query = view->Editing().query;
    table.SelectByGeometry(
        query, view->Transform().scale, view->Transform().geographic, true, 0);
    table.MarkRowsChanged();
    int record = -1;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        RecordSlot& slot = table.slots[i];
        if (!(slot.flags & RecordSelected))
            continue;
        if (record < 0 && !(slot.flags & RecordDeleted))
            record = i;
        else
            slot.flags &= uint16_t(~RecordSelected);
    }
    if (record < 0) {
        SetEmptyHint(layer);
        return 0;
    }
    view->ClearHint();
    Record& buffer = layer->activeRecord;
    if (!table.Populate(buffer) || !table.GetRecord(record, buffer, false, nullptr))
        return 0;
    const int field = table.FindField(fieldName);
    if (field < 0 || field >= buffer.GetCount())
        return 0;
    view->Render(false);
    bool opened = OpenOneFieldEditor(layer, record, field);
    ResetSelectionGeometry(view);
    CommonEnding();
    return opened ? 1 : 0;
}

int HandleInfoCommand(int code, int, const char* text)
{
    switch (code) {
    case CommandInfoDeselect:
        return SelectByMode(0);
    case CommandInfoSelectAll:
        return SelectByMode(1);
    case CommandInfoInverse:
        return SelectByMode(2);
    case CommandInfoQuery:
        return InfoQuery();
    case CommandInfoDeleteSelected:
        return DeleteSelected();
    case CommandChangeLayerCopy:
        return ChangeLayer(false);
    case CommandChangeLayerMove:
        return ChangeLayer(true);
    case CommandEditOneField:
        return EditOneFieldAt(text);
    case CommandGisVertexList:
        return OpenGisVertexListPanel() ? 1 : 0;
    default:
        return 0;
    }
}

// The two export commands belong to the export panel.
constexpr int kInfoRanges[][2] = {{CommandInfoDeselect, CommandInfoQuery},
    {CommandInfoDeleteSelected, CommandInfoDeleteSelected}, {CommandChangeLayerCopy, CommandEditOneField},
    {CommandGisVertexList, CommandGisVertexList}};

} // namespace

void SetSelectionHint(LayerVector* layer)
{
    if (!layer)
        return;
    std::string text = std::to_string(layer->table.GetSelectedCount()) + " "
        + Translation::Lookup("selected object(s)") + "\n" + LayerLine(layer);
    SetViewHint(text);
}

bool RegisterInfoCommands()
{
    int done = 0;
    for (const auto& range : kInfoRanges) {
        if (!RegisterToolCommands(range[0], range[1], HandleInfoCommand)) {
            for (int i = 0; i < done; ++i)
                UnregisterToolCommands(kInfoRanges[i][0], kInfoRanges[i][1]);
            return false;
        }
        ++done;
    }
    return true;
}

void UnregisterInfoCommands()
{
    for (const auto& range : kInfoRanges)
        UnregisterToolCommands(range[0], range[1]);
}

} // namespace Editing
