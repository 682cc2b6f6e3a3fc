#include "app/App.h"

#include "app/AppButtons.h"
#include "app/AppToolBar.h"
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolBarButtons.h"
#include "editing/ToolCommands.h"
#include "app/AppWindow.h"
#include "cloud/CloudManager.h"
#include "cloud/CloudVersion.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/MainThread.h"
#include "foundation/SystemServices.h"
#include "foundation/ToolCommands.h"
#include "foundation/Translation.h"
#include "gnss/GnssToMap.h"
#include "gnss/Ntrip.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "reports/Report.h"
#include "layers/Map.h"
#include "platform/Clipboard.h"
#include "platform/WindowHost.h"
#include "settings/SettingsData.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"
#include "ui/input/InputManager.h"
#include "tools/AreaDivide.h"

#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace {

bool IsGeographic(Map* map)
{
    return map && map->projection.grid.projectionType == 100;
}

// A post asks for a paint, whose full redraw drains the queue.
bool Posted(bool added)
{
    if (added)
        Platform::InvalidateWindow();
    return added;
}

void AppendBound(String& text, double value)
{
    text.AppendReal(value, 3, true);
}

} // namespace

// Requests ------------------------------------------------------------------

bool App::PostRequest(int kind, double value)
{
    return Posted(requests.Post(kind, value));
}

bool App::PostRequest(int kind, int value)
{
    return Posted(requests.Post(kind, value));
}

bool App::PostRequest(int kind, const char* text)
{
    return Posted(requests.Post(kind, text ? text : ""));
}

void App::DrainRequests()
{
    // The surface's drain: newest first, a failed request retried at the next
    // drains until its limit.
    ProcessRequests();
}

// Core operations -----------------------------------------------------------

int App::ExecToolCommand(int code, int flag, const char* text)
{
    return Editing::ExecToolCommand(code, flag, text);
}

void App::DrawMap()
{
    if (mainMapView)
        mainMapView->Draw(nullptr);
}

bool App::ZoomTo(double xMin, double yMin, double xMax, double yMax, int flag)
{
    CallTrace trace("Core::App::ZoomTo");
    if (!mainMapView)
        return false;
    if ((yMax - yMin) * (xMax - xMin) != 0) {
        const double box[4] = {xMin, yMin, xMax, yMax};
        mainMapView->ZoomToWindow(box, flag != 0);
        return true;
    }
    if (xMin != 0 && xMax == xMin) {
        if (mainMapView->Transform().scale > 1000)
            mainMapView->SetScale(1000, false);
        mainMapView->SetTarget(xMin, yMin, flag != 0);
        return true;
    }
    return false;
}

bool App::GnssToMap(const Point& wgs84, Point& q, int& found)
{
    double course;
    {
        std::lock_guard<std::recursive_mutex> hold(gnss.lock);
        course = gnss.course;
    }
    GnssMapFix fix;
    if (!::GnssToMap(wgs84, course, gnss.wgs84, map ? &map->projection.grid : nullptr, geoid, fix))
        return false;
    q = fix.position;
    found = fix.geoid;
    positionBeforeEccentricity = fix.antenna;
    return true;
}

void App::ApplyAntennaEccentricity(Point* q)
{
    positionBeforeEccentricity = Point();
    if (!q)
        return;
    double course;
    {
        std::lock_guard<std::recursive_mutex> hold(gnss.lock);
        course = gnss.course;
    }
    positionBeforeEccentricity = ApplyAntennaOffset(*q, course, IsGeographic(map));
}

int App::SetCloudProjectRights(const char* projectId, const char* text)
{
    if (!leftPanel)
        return 0;
    if (!cloudManager)
        return 0;
    return cloudManager->OpenCloudProjectUserList(leftPanel, text, projectId, true) ? 1 : 0;
}

bool App::ShowMenuPanel(int mode)
{
    if (!leftPanel)
        return false;
    const bool hidden = leftPanel->flags & ControlFlag::Hidden;
    bool hide = mode == ToolPanelHide || (mode == ToolPanelToggle && !hidden);
    if (mode != ToolPanelToggle && hide == hidden)
        return false;
    if (hide)
        leftPanel->flags |= ControlFlag::Hidden;
    else
        leftPanel->flags &= ~ControlFlag::Hidden;
    Layout();
    if (!hide)
        FocusControl() = leftPanel;
    ScrollToChild(0);
    return true;
}

bool App::ShowToolPanel(int mode, bool clear)
{
    if (!leftPanel || !rightPanel)
        return false;
    if (clear && rightPanel->firstChild)
        rightPanel->DeleteChildren();
    const bool hidden = rightPanel->flags & ControlFlag::Hidden;
    bool hide = mode == ToolPanelHide || (mode == ToolPanelToggle && !hidden);
    if (mode != ToolPanelToggle && hide == hidden)
        return false;
    if (hide) {
        rightPanel->flags |= ControlFlag::Hidden;
    } else {
        rightPanel->flags &= ~ControlFlag::Hidden;
        if (mode == ToolPanelShow && canvas.baseSize > 0 && width / canvas.baseSize < 10)
            ShowMenuPanel(1);
    }
    if (hide) {
        if (mainMapView)
            mainMapView->ClearHighlight();
    } else {
        ScrollToChild(2);
        ClampScroll();
    }
    Layout();
    return true;
}

Property* App::FindMapProperty(const char* propertyName)
{
    if (!map)
        return nullptr;
    for (Property* p = map->GetProperties(); p; p = p->next) {
        if (!propertyName ? p->name.IsEmpty() : CompareText(p->name.GetText(), propertyName, false) == 0)
            return p;
    }
    return nullptr;
}

double App::GetAntennaHeight()
{
    return SettingsData::Get().extDevices.AntHeight.GetReal();
}

void App::SetRecordBuffer(const Record* record)
{
    // The input editor's expressions read the record's cells and geometry.
    if (!record || !inputManager)
        return;
    Record& buffer = inputManager->exprRecord;
    buffer.values = record->values;
    buffer.geometry.CopyFrom(record->geometry);
    buffer.precision = record->precision;
}

bool App::SetTool(int tool)
{
    CallTrace trace("App::SetTool");
    if (activeToolSet < 0 || activeToolSet > 9) {
        String detail;
        detail.AppendInt(activeToolSet);
        LogMessage(LogError, "ActiveToolSet Error", detail.GetText());
        return false;
    }
    if (tool >= 64 || tool < 0) {
        String detail;
        detail.AppendInt(tool);
        LogMessage(LogError, "SetTool Error", detail.GetText());
        return false;
    }
    toolOfSet[activeToolSet] = tool;
    if (mainMapView)
        mainMapView->SetTool(tool);
    return true;
}

int App::GetActiveTool()
{
    if (activeToolSet < 1 || activeToolSet > 8) {
        String detail;
        detail.AppendInt(activeToolSet);
        LogMessage(LogError, "ActiveToolSet Error", detail.GetText());
        return 0;
    }
    return toolOfSet[activeToolSet];
}

int App::GetActiveToolSet()
{
    return activeToolSet;
}

void App::SetTarget(double x, double y)
{
    if (mainMapView)
        mainMapView->SetTarget(x, y, true);
}

int App::Reserved()
{
    return 0;
}

bool App::Speak(const char* text, int level)
{
    if (!text || !SettingsData::Get().ui.ShouldSpeak(level))
        return false;
    SpeakText(text);
    return true;
}

bool App::StartSyncProgress(const char* text, int flag, int icon)
{
    return StartSync(text, flag, icon, nullptr);
}

bool App::StartStoppableProgress(const char* text, int icon, std::shared_ptr<std::atomic<bool>> cancel)
{
    return StartSync(text, 1, icon, std::move(cancel));
}

bool App::StartSync(const char* text, int flag, int icon, std::shared_ptr<std::atomic<bool>> cancel)
{
    // Of two workers asking at once, only one gets the flag.
    if (!TakeBusyFlag())
        return false;
    String copy(text ? text : "");
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard<std::mutex> hold(syncWorkersLock);
    // Handles of workers that have ended are let go here.
    for (size_t i = syncWorkers.size(); i-- > 0;) {
        if (syncWorkers[i].ended->load()) {
            syncWorkers[i].thread.join();
            syncWorkers.erase(syncWorkers.begin() + long(i));
        }
    }
    try {
        std::thread thread([this, copy, flag, icon, ended, cancel] {
            WaitingforSyncProcessing(copy, flag, icon, cancel);
            ended->store(true);
        });
        syncWorkers.push_back({std::move(thread), ended});
    } catch (const std::system_error&) {
        // Without a thread the busy flag still holds; only the moving entry is missing.
    }
    return true;
}

String App::GetCloudUser()
{
    return SettingsData::CopyText(SettingsData::Get().CloudUser);
}

String App::GetWebApiUrl()
{
    String url = SettingsData::CopyText(SettingsData::Get().app.CloudBaseUrl);
    if (url.IsEmpty())
        url.Set(kDefaultCloudBaseUrl);
    return url;
}

void App::GetGnssPosition(Point& out)
{
    if (!mainMapView)
        return;
    const MapPoint& p = mainMapView->GetGnssPosition();
    out.x = p.east;
    out.y = p.north;
    out.z = p.height;
}

bool App::WaitWhileBusy()
{
    // A worker that changes the map holds the flag until its completion has
    // run on this thread: waiting here runs the completions queued so far.
    int waited = 0;
    const bool mainThread = IsMainThread();
    while (UiBusy.load()) {
        if (mainThread && RunUiTasks() > 0 && !UiBusy.load())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(busyWaitStepMs));
        waited += 100;
        if (waited > 4000)
            return false;
    }
    return true;
}

void App::SendCallStack()
{
    int tool = GetActiveTool();
    int now = clock();
    if (callStackSent && unsigned(now - lastCallStackSend) < 1000u)
        return;
    String scopeName("SendCallStack - ActTool: ");
    scopeName.AppendInt(tool);
    CallTrace trace(scopeName.GetText());
    OnCrashSignal(CallStackReportSignal);
    SetTracing(true);
    lastCallStackSend = now;
    callStackSent = true;
    String path(DataRoot.GetText());
    path.Append("crash.log");
    Cloud::StartCrashLogSend(path.GetText());
}

int App::GetSurveyState()
{
    LayerVector* survey = EditLayers.surveyLayer;
    return survey ? survey->measureState : 0;
}

// CoreHost ------------------------------------------------------------------

void App::RequestRedraw(int kind)
{
    if (kind == RedrawSyncPanelThrottled || kind == RedrawSyncPanelNow || kind == RedrawNow) {
        // The panel test reads the tree, so it runs on the window's thread.
        Platform::PostWindowMessage(Platform::WmCrossThread, kind == RedrawNow ? 0 : kind);
        return;
    }
    ScheduleRedraw();
}

void App::SendRedrawMessage()
{
    Platform::SendWindowMessage(Platform::WmCrossThread, 0);
}

bool App::GetProjectFolder(String& out)
{
    return map && map->GetProjectFolder(&out);
}

bool App::SetClipboardText(const char* text)
{
    return text && Platform::PutClipboardText(text);
}

Platform::SpeechVoice* App::GetVoice()
{
    return voice.get();
}

bool App::StartNtripClient()
{
    return NtripClient::Get(gnss).Start();
}

void App::MarkProjectFailed(const char* path)
{
    failedProjectPath.Set(path ? path : "");
}

bool App::IsProjectFailed(const char* path)
{
    return path && !failedProjectPath.IsEmpty() && CompareText(failedProjectPath.GetText(), path, true) == 0;
}

// Invoke --------------------------------------------------------------------

bool App::SaveProjectFromInvoke(bool withMessages, int a)
{
    if (withMessages && a == 1)
        SettingsData::SaveSettings();
    // The loud form answers whether it wrote the file: callers that go on
    // only after a save need to know. The silent form keeps answering true.
    const bool quiet = !withMessages;
    if (!map)
        return quiet;
    const String& path = CurrentProjectPath();
    if (projectLoading.load()) {
        // Saving now would write a half-loaded tree over the project file.
        if (withMessages)
            LogMessage(LogError, "Project's saving failed!", "The project is still loading, please wait!");
        return quiet;
    }
    // A worker that changes the map holds the busy flag: the tree is not
    // written while it runs.
    if (!WaitWhileBusy()) {
        LogMessage(LogWarning, "Project's saving failed!", "A background job is still running, please wait!");
        return false;
    }
    if (path.IsEmpty()) {
        if (withMessages)
            LogMessage(LogError, "Project's saving failed!", "There is no loaded project, please load one!");
        return quiet;
    }
    if (!failedProjectPath.IsEmpty() && CompareText(failedProjectPath.GetText(), path.GetText(), true) == 0) {
        if (withMessages)
            LogMessage(LogError, "Project's saving failed!",
                "The project could not be loaded, so it is not saved over!");
        return quiet;
    }
    if (FileExists(path.GetText()) == 1)
        return map->SaveProject(path.GetText(), 0) || quiet;
    if (withMessages)
        LogMessage(LogError, "Project's saving failed!", "Project's folder is missing, please reopen your project!");
    return quiet;
}

bool App::Invoke(int number, int a, int b, const char* text)
{
    switch (number) {
    case ShellLineDivision: {
        LayerVector* layer = EditLayers.cogoLayer;
        if (!layer) {
            LogMessage(LogWarning, "Please select layer!", "An editable, point type vector layer is required!");
            return true;
        }
        if (!rightPanel)
            return true;
        ShowToolPanel(ToolPanelShow, true);
        rightPanel->AddButton(new Editing::HideInfoPanelButton(1, 0, 0), 18, "Divide", 1, layer->Name.GetText(), 1,
            nullptr, 0, 1);
        if (survey)
            survey->BuildDividePanel(rightPanel);
        rightPanel->Layout();
        rightPanel->Draw(nullptr);
        return true;
    }
    case ShellRebuildMenu:
        if (!leftPanel)
            return true;
        leftPanel->DeleteChildren();
        LayerManagerShell().layerPanel = nullptr;
        BuildMenuPanel();
        leftPanel->Draw(nullptr);
        return true;
    case ShellOpenLayerManager:
        if (leftPanel) {
            if (auto* button = dynamic_cast<MenuButton*>(leftPanel->FindByName("Layers")))
                button->Click(button->x, button->y);
        }
        return true;
    case ShellOpenFirstProject:
        return projectManager ? projectManager->OpenFirstProject(this) : ReportNotAvailable("OpenFirstProject");
    case ShellSaveProject:
        return SaveProjectFromInvoke(true, a);
    case ShellSaveProjectQuietly:
        return SaveProjectFromInvoke(false, a);
    case ShellSelectToolSet: {
        Panel* sets = centrePanel ? dynamic_cast<Panel*>(centrePanel->FindByName("ToolSetPanel")) : nullptr;
        Control* button = sets ? sets->FindByValue(a) : nullptr;
        if (dynamic_cast<Button*>(button)) {
            button->Click(button->x + 1, button->y);
        } else if (a >= 0 && a <= 9) {
            // Until the tool-set bar exists the set is chosen directly.
            activeToolSet = a;
        }
        if (b != 0)
            SetTool(b);
        return true;
    }
    case ShellSampling:
    case ShellGeneralize:
    case ShellBuffer:
    case ShellAreaDivide: {
        static const struct {
            int number;
            const char* need;
        } kinds[] = {
            {ShellSampling, "An editable, vector layer is required!"},
            {ShellGeneralize, "An editable, line or area type vector layer is required!"},
            {ShellBuffer, "An editable, area type vector layer is required!"},
            {ShellAreaDivide, "An editable, area type vector layer is required!"},
        };
        for (const auto& k : kinds) {
            if (k.number != number)
                continue;
            LayerVector* layer = EditLayers.gisLayer;
            if (!layer) {
                LogMessage(LogWarning, "Please select layer!", k.need);
                return true;
            }
            if (number == ShellSampling)
                return OpenSampling(layer);
            if (number == ShellGeneralize)
                return OpenGeneralize(layer);
            if (number == ShellBuffer)
                return OpenBuffer(layer);
            return OpenAreaDivide(layer);
        }
        return true;
    }
    case ShellOpenGeoid: {
        String path = SettingsData::CopyText(SettingsData::Get().extDevices.Geoid);
        if (!path.IsEmpty() && FileExists(path.GetText()) == 1 && geoid.Open(path.GetText(), 0, 4, 1, 999.0)) {
            String detail(Translation::Lookup("Lon"));
            detail.Append(" =  ");
            AppendBound(detail, geoid.EastMin);
            detail.Append(" - ");
            AppendBound(detail, geoid.EastMax);
            detail.Append(", ");
            detail.Append(Translation::Lookup("Lat"));
            detail.Append(" =  ");
            AppendBound(detail, geoid.NorthMin);
            detail.Append(" - ");
            AppendBound(detail, geoid.NorthMax);
            LogMessage(LogInformation, "Geoid file is opened!", detail.GetText());
            return true;
        }
        LogMessage(LogInformation, "Geoid file cannot be opened!", path.GetText());
        return false;
    }
    case ShellOpenRecord: {
        Layer* layer = text && map ? map->FindLayerByGuid(text) : nullptr;
        if (!layer)
            layer = EditLayers.infoLayer;
        Panel* panel = new Panel;
        panel->name.Set("InvokeOpenRecordPanel");
        panel->sizeSpec = 100;
        if (rightPanel && Editing::BuildRecFieldList(panel, layer, a, b == 1, true)) {
            rightPanel->Open(panel, 0, 0, 0, 0, 0);
        } else {
            delete panel;
        }
        return true;
    }
    case ShellResetReceiver:
        gnss.Reset();
        return true;
    case ShellOpenCloudManager:
        return leftPanel && cloudManager && cloudManager->Open(leftPanel);
    case ShellSatellitePanel:
        if (a == 1)
            Invoke(ShellRebuildMenu, 0, 0, nullptr);
        OpenSatPanel();
        return true;
    case ShellDrawSurveyPoints:
        if (survey)
            survey->DrawSurveyPoints();
        return true;
    case ShellRefreshToolBar:
        if (toolBar)
            toolBar->Refresh(true);
        return true;
    case ShellScrollToolBar:
        if (toolBar)
            toolBar->ToolScroll(a, b == 1);
        return true;
    case ShellCogoAverage:
        return OpenCogoAvgConfirm();
    case ShellStartSurvey: {
        Panel* focused = dynamic_cast<Panel*>(FocusControl());
        bool popup = focused && (focused->flags & ControlFlag::Popup);
        if (popup || GetSurveyState() == 1)
            return true;
        if (activeToolSet == 3 || Invoke(ShellSelectToolSet, 3, 0, nullptr)) {
            Editing::ClickSurvey(toolBar);
            RequestRedraw(RedrawScheduled);
        }
        return true;
    }
    case ShellDivideArea:
        if (areaDivide)
            areaDivide->Divide();
        return true;
    case ShellInfoPanel:
        if (mainMapView)
            mainMapView->ClearHighlight();
        ShowToolPanel(ToolPanelShow, true);
        if (rightPanel && map)
            Editing::BuildInfoPanel(rightPanel, map->infoHits, a == 1, nullptr);
        return true;
    case ShellGnssSettings:
        if (leftPanel && settingsUi)
            settingsUi->OpenSettingsGnss(leftPanel, 0, 0);
        return true;
    case ShellRefreshProjectList:
        if (!leftPanel || !leftPanel->FindByName("ProjectsPanel"))
            return true;
        return projectManager && projectManager->RefreshProjectList();
    case ShellRefreshFileSelector:
        if (auto* files = leftPanel ? dynamic_cast<FileSelector*>(leftPanel->FindByName("FileSelectorPanel")) : nullptr)
            files->RefreshList();
        return true;
    case ShellStartDrawing: {
        Panel* focused = dynamic_cast<Panel*>(FocusControl());
        if (focused && (focused->flags & ControlFlag::Popup))
            return true;
        // The draw layer's record recaptureRecord is drawn again.
        if ((activeToolSet == 4 || Invoke(ShellSelectToolSet, 4, 0, nullptr)) && EditLayers.drawLayer)
            EditLayers.drawLayer->editMode = 3;
        return true;
    }
    case ShellResetMapView:
        if (mainMapView)
            mainMapView->Reset(a == 1, b);
        return true;
    default:
        // 13, 24 and numbers outside 0..29 do nothing.
        return true;
    }
}

bool App::OpenRecordReport(Layer* layer, int kind, bool withRecord)
{
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!report || !vector || !rightPanel)
        return ReportNotAvailable("Report");
    return report->BuildSettingsPanel(rightPanel, withRecord ? &vector->activeRecord : nullptr, &vector->table,
        kind == 2);
}
