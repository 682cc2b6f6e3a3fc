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
#include "ui/input/InputManager.h"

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

} // namespace

// Requests ------------------------------------------------------------------

bool App::PostRequest(int kind, double value)
{
    return Posted(UiQueue().PostRequest(kind, value));
}

bool App::PostRequest(int kind, int value)
{
    return Posted(UiQueue().PostRequest(kind, value));
}

bool App::PostRequest(int kind, const char* text)
{
    return Posted(UiQueue().PostRequest(kind, text ? text : ""));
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
    uint64_t ticket = 0;
    if (!TakeBusyFlag(ticket))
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
        std::thread thread([this, copy, flag, icon, ticket, ended, cancel] {
            WaitingforSyncProcessing(copy, flag, icon, ticket, cancel);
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
    while (BusyFlagHeld()) {
        if (mainThread && RunUiTasks() > 0 && !BusyFlagHeld())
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
    String path(DataRoot().GetText());
    path.Append("crash.log");
    Cloud::StartCrashLogSend(path.GetText());
}

int App::GetSurveyState()
{
    LayerVector* survey = EditLayers().surveyLayer;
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

// Map view commands -----------------------------------------------------------

void App::RegisterMapViewCommands()
{
    OwnShellCommand(ShellResetMapView, [this](int a, int b, const char*) {
        if (mainMapView)
            mainMapView->Reset(a == 1, b);
        return true;
    });
}

bool App::OpenRecordReport(Layer* layer, int kind, bool withRecord)
{
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!report || !vector || !rightPanel)
        return ReportNotAvailable("Report");
    return report->BuildSettingsPanel(rightPanel, withRecord ? &vector->activeRecord : nullptr, &vector->table,
        kind == 2);
}
