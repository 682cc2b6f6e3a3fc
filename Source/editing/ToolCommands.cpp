#include "editing/ToolCommands.h"

#include "cloud/Cloud.h"
#include "cloud/EditSave.h"
#include "cloud/CloudManager.h"
#include "foundation/BusyWorker.h"
#include "editing/RecordEditor.h"
#include "features/FieldCalculation.h"
#include "features/Geometry.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/HttpClient.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "tables/MediaHelper.h"

#include <string>

namespace Editing {

namespace {
ShellContextHold& EditingShellHold()
{
    static ShellContextHold hold;
    return hold;
}
} // namespace

void UseShell(ShellContext* shell)
{
    EditingShellHold().Use(shell);
}

ShellContext& Shell()
{
    return EditingShellHold().Get();
}

namespace {

MapView* View()
{
    return Shell().mapView;
}

Layer* ToolLayer()
{
    MapView* view = View();
    return view ? view->GetToolLayer() : nullptr;
}

LayerVector* ToolVectorLayer()
{
    return dynamic_cast<LayerVector*>(ToolLayer());
}

const Geometry* ToolGeometry()
{
    MapView* view = View();
    return view ? view->GetToolGeometry() : nullptr;
}

bool HasVertex(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

// Codes the Parts give a handler; every other code takes the default path.
bool HasHandler(int code)
{
    if (code == ToolCommandCoGoRestart || code == ToolCommandRasterInfoQuery
        || code == ToolCommandRasterSelectionPanel)
        return true;
    if (code < CommandZoomIn || code > CommandOpenMediaRefresh)
        return false;
    if ((code >= CommandRasterStretchOption && code <= CommandInfoTableView) || code == CommandDrawByCrossHair
        || code == CommandDrawFreeHand || (code >= CommandSelectInfoLayer && code <= CommandSelectRasterLayer)
        || code == CommandScaleInput || code == CommandSatView)
        return false;
    return true;
}

// A long press on these answers true and does nothing.
bool IgnoresLongPress(int code)
{
    switch (code) {
    case ToolCommandCoGoRestart:
    case CommandZoomAll:
    case CommandPdf:
    case CommandPrint:
    case CommandInfoAddPart:
    case CommandInfoRestart:
    case CommandDrawAddPart:
    case CommandDrawRestart:
    case CommandDrawInputVertex:
    case CommandDrawCreateGeom:
    case CommandSurveySwitchPart:
    case CommandSurveyUndo:
    case CommandSurveyRestart:
    case CommandSurveyCreateGeom:
    case CommandLayerGnssSettings:
    case CommandStakeOutPosition:
    case CommandStakeoutDeleteTarget:
    case CommandPointSurvey:
    case CommandPointToLine:
    case CommandGisFinishVertexEdit:
    case CommandGisCancelVertexEdit:
    case CommandGisVertexList:
    case CommandCloudRefresh:
        return true;
    default:
        return false;
    }
}

bool NotEditable(Layer* layer, const char* detail)
{
    if (layer->Edit.GetInt() != 0)
        return false;
    LogMessage(LogWarning, "Layer is not editable!", detail ? detail : layer->Name.GetText());
    return true;
}

bool SaveLayer(LayerVector* layer)
{
    return layer && Saved(SaveEditedLayer(*layer));
}

int Zoom(double factor)
{
    MapView* view = View();
    if (!view)
        return 0;
    view->SetGeographic();
    view->ScaleBy(factor);
    view->Render(false);
    view->Draw(nullptr);
    return CommonEnding();
}

int ZoomAll()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandZoomAll");
    MapView* view = View();
    if (!view || !view->GetMap())
        return 0;
    Layer* map = view->GetMap();
    map->CalcBound(view->Transform().scale);
    view->SetGeographic();
    if (double* box = map->GetBound())
        view->ZoomToWindow(box, false, view->ExtentMargin());
    view->Render(false);
    view->Draw(nullptr);
    return CommonEnding();
}

int CoGoRestart()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandCoGoRestart");
    MapView* view = View();
    if (!view)
        return 0;
    if (!view->RestartSurveyPoints())
        return 0;
    return CommonEnding();
}

int AddPart()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandAddPart|Info|Draw");
    if (!ToolGeometry() || GetCore().GetActiveTool() == ToolAuxPoint)
        return 0;
    if (!View()->AddToolPart())
        return 0;
    return CommonEnding();
}

int Restart()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandRestart");
    if (!ToolGeometry())
        return 0;
    View()->RestartToolGeometry();
    if (GetCore().GetActiveTool() == ToolGnssSurveyStart && View())
        View()->Reset(false, 0);
    return CommonEnding();
}

int CreateGeom()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandDrawCreateGeom");
    const CalculationUnits units = CurrentCalculationUnits();
    MapView* view = View();
    const Geometry* g = ToolGeometry();
    if (!view || !g)
        return 0;
    view->ValidateToolGeometry();
    Layer* layer = ToolLayer();
    LayerVector* vector = dynamic_cast<LayerVector*>(layer);
    if (!layer || !vector) {
        LogMessage(LogWarning, "Layer does not exist!", nullptr);
        return 0;
    }
    if (NotEditable(layer, nullptr))
        return 0;
    if (vector->editMode == 3) {
        const int record = vector->recaptureRecord;
        if (!vector->UpdateGeometry(record, *g, units, nullptr))
            return 0;
        OpenRecord(vector, record);
    } else {
        if (!vector->CreateGeometry(view->Drawing().geometry, vector->activeRecord, units, 1, false))
            return 0;
        vector->editMode = 1;
        OpenRecord(vector, -1);
    }
    GetCoreHost().RequestRedraw(RedrawScheduled);
    return CommonEnding();
}

int ResetAux(bool points)
{
    MapView* view = View();
    if (!view)
        return 0;
    CallTrace trace(points ? "App::ExecToolCommand::ToolCommandDrawResetAuxPoints"
                           : "App::ExecToolCommand::ToolCommandDrawResetAuxLines");
    if (points)
        view->ClearAuxPoints();
    else
        view->ClearAuxLines();
    return CommonEnding();
}

int SurveySwitchPart()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandSurveySwitchPart");
    LayerVector* layer = ToolVectorLayer();
    if (!layer || layer->surveyPart < 0)
        return 0;
    if (layer->surveyPart == 0) {
        if (!layer->surveyGeometry.parts.Add(GeometryPart()))
            return 0;
        layer->surveyPart = layer->surveyGeometry.parts.GetCount() - 1;
    } else {
        layer->surveyPart = 0;
    }
    return CommonEnding();
}

int SurveyUndo()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandSurveyUndo");
    const Geometry* g = ToolGeometry();
    if (!g)
        return 0;
    if (LayerVector* layer = ToolVectorLayer()) {
        if (!View()->UndoToolVertex(layer->surveyPart))
            return 0;
        if (g == &layer->surveyGeometry)
            KeepSurveyJournal(*layer);
    }
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return CommonEnding();
}

int SurveyCreateGeom()
{
    if (GetCore().GetActiveTool() != ToolGnssSurveyStart)
        return CommonEnding();
    LayerVector* layer = ToolVectorLayer();
    if (!layer)
        return 0;
    static const char* const kScopes[] = {"App::ExecToolCommand::ToolCommandSurveyCreateGeom-None",
        "App::ExecToolCommand::ToolCommandSurveyCreateGeom-Point",
        "App::ExecToolCommand::ToolCommandSurveyCreateGeom-Line",
        "App::ExecToolCommand::ToolCommandSurveyCreateGeom-Area",
        "App::ExecToolCommand::ToolCommandSurveyCreateGeom-Multi"};
    const int type = layer->geomType;
    CallTrace trace(kScopes[type >= 1 && type <= 4 ? type : 0]);
    if (NotEditable(layer, "Please modify layer settings!"))
        return 0;
    if (GetCore().GetSurveyState() == 0 || (layer->MeasureMode.GetInt() == 2 && layer->sampleCount != 0))
        return 0;
    layer->measureState = 0;
    GetCore().SetTool(ToolGnssSurveyStart);
    if (type == GeometryPoint && layer->MeasureMode.GetInt() == 3) {
        if (!SaveLayer(layer))
            return 0;
        LogMessage(LogInformation, "Survey has been saved successfully!", layer->Name.GetText());
        layer->surveyGeometry.Init(GeometryPoint);
        GetCoreHost().RequestRedraw(RedrawScheduled);
        return 1;
    }
    const CalculationUnits units = CurrentCalculationUnits();
    layer->surveyGeometry.Validate();
    if (layer->editMode == 2) {
        const int record = layer->recaptureRecord;
        if (record < 0 || !OpenRecord(layer, record))
            return 0;
        layer->activeRecord.geometry.CopyFrom(layer->surveyGeometry);
        layer->table.RecordCalculate(layer->activeRecord, 2, layer->measureStat, units, layer->GetGrid(), -1);
    } else {
        if (!layer->CreateGeometry(layer->surveyGeometry, layer->activeRecord, units, 1, false))
            return 0;
        layer->editMode = 1;
        OpenRecord(layer, -1);
    }
    // The record holds the walk now.
    DropSurveyJournal(*layer);
    GetCoreHost().RequestRedraw(RedrawScheduled);
    return CommonEnding();
}

int StakeoutDeleteTarget()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandStakeoutDeleteTarget");
    if (!View())
        return 0;
    View()->Reset(false, 0);
    return CommonEnding();
}

int FinishVertexEdit()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandGisFinishVertexEdit");
    MapView* view = View();
    if (!view)
        return 0;
    const Geometry& working = view->Editing().geometry;
    if (!HasVertex(working))
        return CommonEnding();
    LayerVector* layer = ToolVectorLayer();
    if (!layer)
        return 0;
    // The same refusals as the attribute editor's: a locked layer, and a
    // record of another owner where the layer's policy guards them.
    if (NotEditable(layer, nullptr))
        return 0;
    const int record = view->Editing().record;
    String owner;
    if (layer->RecordPolicy.GetInt() >= 2 && !layer->table.IsRecordOwner(record, owner)) {
        std::string detail = Translation::Lookup("Owner of the record: ");
        detail += owner.GetText();
        LogMessage(LogWarning, "Record is not editable!", detail.c_str());
        return 0;
    }
    if (!layer->UpdateGeometry(record, working, CurrentCalculationUnits(), nullptr))
        return 0;
    if (SaveLayer(layer)) {
        view->Reset(false, 0);
        GetCore().ShowToolPanel(ToolPanelHide, true);
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        view->Render(false);
    }
    return CommonEnding();
}

int CancelVertexEdit()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandGisCancelVertexEdit");
    if (!View())
        return 0;
    View()->Reset(false, 0);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    GetCore().ShowToolPanel(ToolPanelHide, true);
    return CommonEnding();
}

int FinishSplitMerge()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandGisFinishSplit|Merge");
    MapView* view = View();
    if (!view)
        return 0;
    CommitSplitMerge();
    view->ClearMerge();
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    view->Render(false);
    return CommonEnding();
}

int CancelSplitMerge()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandGisCancelSplit|Merge");
    if (!View())
        return 0;
    View()->ClearMerge();
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return CommonEnding();
}

int FinishAppend()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandGisFinishAppend");
    const CalculationUnits units = CurrentCalculationUnits();
    MapView* view = View();
    if (!view)
        return 0;
    view->ValidateEditGeometry();
    const Geometry& working = view->Editing().geometry;
    Layer* layer = ToolLayer();
    LayerVector* vector = dynamic_cast<LayerVector*>(layer);
    if (!layer || !vector) {
        LogMessage(LogWarning, "Layer does not exist!", nullptr);
        return 0;
    }
    if (NotEditable(layer, nullptr))
        return 0;
    if (!vector->CreateGeometry(working, vector->activeRecord, units, 1, false))
        return 0;
    vector->editMode = 1;
    OpenRecord(vector, -1);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    GetCoreHost().RequestRedraw(RedrawScheduled);
    return CommonEnding();
}

int CancelAppend()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandGisCancelAppend");
    if (!View())
        return 0;
    View()->Reset(false, 0);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return CommonEnding();
}

// True when a layer's refresh left out records the service sent.
bool AnyLayerLoadedPartially(Map& map)
{
    Array<Layer*> layers;
    map.EnumLayers(&layers);
    for (Layer* layer : layers) {
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (vector && vector->loadedPartially)
            return true;
    }
    return false;
}

// The worker of the cloud refresh: the project, then its layers.
void RefreshCloudProjectAsync(Map* map, const std::string& path)
{
    InstallCrashHandler();
    CallTrace trace("App::RefreshCloudProjectAsync");
    if (map) {
        Cloud::RefreshProject(path.c_str(), map);
        SyncFieldIndex index;
        if (Cloud::RefreshLayers(index, map) && SettingsData::Get().app.SyncMedia.GetInt() != 0)
            GetAppMediaHelper().RefreshMedia(map);
    }
}

// Interface thread, the layers the user's again. The layer manager is
// rebuilt only now: the rebuild takes down the open pages, whose teardown
// saves the project, and a save waits for the flag the worker held.
void FinishCloudRefresh(Map* map)
{
    GetCore().PostRequest(RequestChangeLayerManager, 1);
    if (map && AnyLayerLoadedPartially(*map))
        LogMessage(LogWarning, "Some layers were loaded partially!",
            "Some layers were loaded partially due to missing Cloud access");
    GetCore().ScheduleRedraw();
}

int CloudRefresh()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandCloudRefresh");
    GetCore().ShowToolPanel(ToolPanelHide, true);
    MapView* view = View();
    Map* map = view ? view->GetMap() : nullptr;
    if (!map || map->LastRefreshTime.GetReal() == 0)
        return 1;
    if (!IsNetworkAvailable()) {
        LogMessage(LogWarning, "Please check your internet connection!", nullptr);
        return 1;
    }
    if (BusyFlagHeld() && !GetCore().WaitWhileBusy())
        return 0;
    // The flag is taken here with the test-and-set, so no second refresh or
    // other worker starts in between.
    String path;
    map->GetProjectPath(&path);
    std::string projectPath = path.GetText() ? path.GetText() : "";
    const BusyWorker::Outcome started = BusyWorker::Start("Cloud Syncing", ProgressIconCloud,
        [map, projectPath] { return RefreshCloudProjectAsync(map, projectPath), true; },
        [map](bool) { FinishCloudRefresh(map); });
    if (started == BusyWorker::NotStarted)
        LogMessage(LogError, "Synchronization failed!", "The refresh could not be started.");
    return started == BusyWorker::Started ? 1 : 0;
}

int Handle(int code, int flag, const char*)
{
    (void)flag;
    switch (code) {
    case ToolCommandCoGoRestart:
        return CoGoRestart();
    case CommandZoomIn: {
        CallTrace trace("App::ExecToolCommand::ToolCommandZoomIn");
        return Zoom(0.5);
    }
    case CommandZoomOut: {
        CallTrace trace("App::ExecToolCommand::ToolCommandZoomOut");
        return Zoom(2.0);
    }
    case CommandZoomAll:
        return ZoomAll();
    case CommandInfoAddPart:
    case CommandDrawAddPart:
        return AddPart();
    case CommandInfoRestart:
    case CommandDrawRestart:
    case CommandSurveyRestart:
        return Restart();
    case CommandDrawCreateGeom:
        return CreateGeom();
    case CommandBuildArea: {
        // Building areas from lines is not part of this system.
        CallTrace trace("App::ExecToolCommand::ToolCommandBuildArea");
        return ReportNotAvailable("BuildArea");
    }
    case CommandDrawResetAuxPoints:
        return ResetAux(true);
    case CommandDrawResetAuxLines:
        return ResetAux(false);
    case CommandSurveySwitchPart:
        return SurveySwitchPart();
    case CommandSurveyUndo:
        return SurveyUndo();
    case CommandSurveyCreateGeom:
        return SurveyCreateGeom();
    case CommandStakeoutDeleteTarget:
        return StakeoutDeleteTarget();
    case CommandGisFinishVertexEdit:
        return FinishVertexEdit();
    case CommandGisCancelVertexEdit:
        return CancelVertexEdit();
    case CommandGisFinishSplit:
    case CommandGisFinishMerge:
        return FinishSplitMerge();
    case CommandGisCancelSplit:
    case CommandGisCancelMerge:
        return CancelSplitMerge();
    case CommandGisFinishAppend:
        return FinishAppend();
    case CommandGisCancelAppend:
        return CancelAppend();
    case CommandCloudRefresh:
        return CloudRefresh();
    default:
        return 0;
    }
}

// The ranges this library owns.
constexpr int kRanges[][2] = {
    {ToolCommandCoGoRestart, ToolCommandCoGoRestart},
    {CommandZoomIn, CommandZoomAll},
    {CommandInfoAddPart, CommandInfoRestart},
    {CommandDrawAddPart, CommandDrawRestart},
    {CommandDrawCreateGeom, CommandBuildArea},
    {CommandDrawResetAuxPoints, CommandSurveyCreateGeom},
    {CommandStakeoutDeleteTarget, CommandStakeoutDeleteTarget},
    {CommandGisFinishVertexEdit, CommandGisCancelMerge},
    {CommandGisFinishAppend, CommandGisCancelAppend},
    {CommandCloudRefresh, CommandCloudRefresh},
};

} // namespace

int CommonEnding()
{
    if (MapView* view = View())
        view->UpdateToolButtons(false, false);
    return 1;
}

int ExecToolCommand(int code, int flag, const char* text)
{
    if (flag && IgnoresLongPress(code))
        return 1;
    if (HasToolCommand(code) || HasHandler(code))
        return RunToolCommand(code, flag, text);
    return CommonEnding();
}

bool RegisterEditingCommands()
{
    int done = 0;
    for (const auto& range : kRanges) {
        if (!RegisterToolCommands(range[0], range[1], Handle)) {
            // All or none: a partial set would leave the caller unsure what to take back.
            for (int i = 0; i < done; ++i)
                UnregisterToolCommands(kRanges[i][0], kRanges[i][1]);
            return false;
        }
        ++done;
    }
    return true;
}

void UnregisterEditingCommands()
{
    for (const auto& range : kRanges)
        UnregisterToolCommands(range[0], range[1]);
}

} // namespace Editing
