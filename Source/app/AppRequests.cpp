#include "app/App.h"
#include "app/AppToolBar.h"
#include "cloud/CloudManager.h"

#include "foundation/CallTrace.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/ToolCommands.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/ProjectManager.h"
#include "settings/SettingsData.h"
#include "editing/RecordEditor.h"
#include "tables/FieldCalculatorPanel.h"
#include "foundation/BusyWorker.h"
#include "ui/controls/UiState.h"
#include "ui/files/FileSelector.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The names of the kinds whose handling runs in a call-trace scope.
const char* const kTraceNames[] = {
    "App::ProcessSingleRequest|RequestReloadMap",
    "App::ProcessSingleRequest|RequestModuleUiRefresh",
    "App::ProcessSingleRequest|RequestExecToolCommand",
    "App::ProcessSingleRequest|RequestOpenDownloaded",
    "App::ProcessSingleRequest|RequestOpenCloudSyncConfirmPanel",
    "App::ProcessSingleRequest|RequestSetCloudProjectRights",
    "App::ProcessSingleRequest|RequestBuildCurrentProjectPanel",
    "App::ProcessSingleRequest|RequestInvoke",
    "App::ProcessSingleRequest|RequestSidePanel",
    "App::ProcessSingleRequest|RequestChangeLayerManager",
    "App::ProcessSingleRequest|RequestDesktopSoftwareUpdate",
    "App::ProcessSingleRequest|RequestOpenFieldInput",
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One part: blanks, a sign, "0x" hex or decimal digits; stops at the first
// other character. Clamped to int so that long digit runs cannot overflow.
int ParsePart(const char* p, const char* end)
{
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    int base = 10;
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) {
        base = 16;
        p += 2;
    }
    int64_t value = 0;
    for (; p < end; ++p) {
        int digit = HexDigit(*p);
        if (digit < 0 || digit >= base)
            break;
        value = value * base + digit;
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return int(value);
}

// Characters of a UTF-8 text: the bytes that are not continuation bytes.
int CountCharacters(const char* text)
{
    int n = 0;
    for (const char* p = text; *p; ++p)
        n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return n;
}

bool IsVectorType(int type)
{
    return type >= TypeVectorMap && type <= TypeVectorLog;
}

bool Filter(LayerVector* layer)
{
    const char* expression = layer->FilterExpr.GetText();
    int count = 0;
    const int mode = layer->RecordPolicy.GetInt() == 4 ? 4 : 0;
    return layer->table.FilterExpr(expression ? expression : "", count, mode);
}

std::mutex& ReloadLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void SplitRequestNumbers(const char* text, int* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = 0;
    if (!text)
        return;
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        const char* end = p;
        while (*end && *end != '_')
            ++end;
        out[i] = ParsePart(p, end);
        if (!*end)
            return;
        p = end + 1;
    }
}

bool App::ProcessSingleRequest(const AppRequest& request)
{
    const int kind = request.kind;
    if (kind < RequestReloadMap || kind > RequestRefreshFileSync)
        return false;
    const char* argumentText = request.argument.GetText();
    const char* text = argumentText ? argumentText : "";
    std::unique_ptr<CallTrace> scope;
    if (kind <= RequestOpenFieldInput)
        scope = std::make_unique<CallTrace>(kTraceNames[kind - 1]);

    switch (kind) {
    case RequestReloadMap: {
        auto* panel = new ConfirmReloadMapPanel;
        panel->app = this;
        String message;
        message.AppendInt(request.argument.GetInt());
        message.Append(" ");
        message.Append(Translation::Lookup("files downloaded"));
        if (!panel->Build("Reload Map", message.GetText(), 18, 9, 18)) {
            delete panel;
            return false;
        }
        // Open owns the panel from here on, also when it fails.
        return Open(panel, 128, 5, 2, 0, 0);
    }
    case RequestModuleUiRefresh:
        return RefreshModuleUi();
    case RequestExecToolCommand: {
        const int code = request.argument.GetInt();
        // Owners register at start: a code nobody owns is said once, not retried.
        if (!HasToolCommand(code))
            return ExecToolCommand(code, 0, nullptr), true;
        return ExecToolCommand(code, 0, nullptr) != 0;
    }
    case RequestOpenDownloaded: {
        CallTrace add("App::AddLayerDirect");
        Array<String> paths;
        TakeFetchedFiles(paths);
        Invoke(ShellOpenLayerManager, 0, 0, nullptr);
        if (layerManager)
            layerManager->AddLayerDirect(paths);
        return true;
    }
    case RequestOpenCloudSyncConfirmPanel: {
        int numbers[2];
        SplitRequestNumbers(text, numbers, 2);
        CloudSyncConfirmPanel::Open(numbers[0], numbers[1], map, this);
        return true;
    }
    case RequestSetCloudProjectRights: {
        const char* id = map ? map->ID.GetText() : nullptr;
        SetCloudProjectRights(id ? id : "", text);
        return true;
    }
    case RequestBuildCurrentProjectPanel:
        // Only a page on screen is rebuilt, and not while a worker fills the map.
        if (BusyFlagHeld())
            return false;
        if (projectManager && projectManager->CurrentPage() && projectManager->BuildCurrentProjectPanel()
            && leftPanel)
            leftPanel->Draw(nullptr);
        return true;
    case RequestInvoke: {
        if (!*text)
            return true;
        int numbers[2];
        SplitRequestNumbers(text, numbers, 2);
        if (numbers[0] > 0)
            Invoke(numbers[0], numbers[1] < 0 ? 0 : numbers[1], 0, nullptr);
        return true;
    }
    case RequestSidePanel: {
        int numbers[3];
        SplitRequestNumbers(text, numbers, 3);
        if (numbers[0] != 0)
            ShowToolPanel(numbers[1], numbers[2] >= 1);
        else
            ShowMenuPanel(numbers[1]);
        return true;
    }
    case RequestChangeLayerManager: {
        const bool wasHidden = leftPanel && (leftPanel->flags & ControlFlag::Hidden);
        if (layerManager)
            layerManager->ChangeManager();
        if (wasHidden)
            ShowMenuPanel(1);
        return true;
    }
    case RequestDesktopSoftwareUpdate: {
        if (SettingsData::Get().app.desktopupdate.GetInt() == 0)
            return true;
        // The software-update pop-up.
        if (CountCharacters(text) >= 1)
            OpenDesktopUpdater(text);
        return true;
    }
    case RequestOpenFieldInput:
        if (rightPanel)
            Editing::OpenFieldInput(Editing::GetOpenList().openLayer, rightPanel->FindByName(text));
        return true;
    case RequestLogin:
        if (SettingsData::Get().app.VerifyLoginStartUp.GetInt() == 0)
            return true;
        return VerifyLoginPanel::OpenLogin(this);
    case RequestApplyFilters:
        return ApplyFilters(text);
    case RequestRefreshFileSync: {
        CallTrace refresh("CloudManager::RefreshFileSyncContentPanel");
        if (!leftPanel || !cloudManager)
            return false;
        auto* content = dynamic_cast<Panel*>(leftPanel->FindByName("FileSyncContentPanel"));
        if (!content || !cloudManager->BuildFileSyncContentPanel(content))
            return false;
        leftPanel->Layout();
        return true;
    }
    default:
        return false;
    }
}

bool App::RefreshModuleUi()
{
    if (!leftPanel)
        return false;
    if (auto* menu = dynamic_cast<Panel*>(leftPanel->FindByName("MenuPanel"))) {
        menu->DeleteChildren();
        BuildMenuPanel();
    }
    LoadToolDef();
    BuildToolSetPanel();
    activeToolSet = 2;
    SetTool(8);
    if (toolBar && toolDefs.GetCount() > 0) {
        toolBar->Build(2);
        toolBar->Refresh(true);
    }
    ApplySkin();
    RefreshTreeRegisterButton();
    ShowToolPanel(ToolPanelHide, true);
    if (auto* cloud = dynamic_cast<Panel*>(leftPanel->FindByName("CloudManagerPanel")))
        cloud->Destroy(false, true);
    return true;
}

bool App::ApplyFilters(const char* layerName)
{
    if (!map)
        return true;
    if (auto* named = dynamic_cast<LayerVector*>(map->FindLayer(layerName)))
        return Filter(named);
    CallTrace trace("LayerGroup::EnumLayers");
    Array<LayerVector*> collected;
    for (int i = 0; i < map->layers.GetCount(); ++i) {
        Layer* layer = map->layers[i];
        if (!layer)
            continue;
        if (layer->type == TypeLayerGroup || layer->type == TypeLayerGroupPrivate) {
            if (auto* group = dynamic_cast<LayerGroup*>(layer)) {
                Array<Layer*> inside;
                group->EnumLayers(&inside, 3, 0, false);
                for (int j = 0; j < inside.GetCount(); ++j)
                    if (auto* vector = dynamic_cast<LayerVector*>(inside[j]))
                        collected.Add(vector);
            }
            continue;
        }
        auto* vector = dynamic_cast<LayerVector*>(layer);
        if (!vector)
            continue;
        if (IsVectorType(layer->type) || layer->type == TypeVectorWFS
            || (vector->XPosField.GetInt() >= 2 && vector->YPosField.GetInt() >= 2))
            collected.Add(vector);
    }
    for (int i = 0; i < collected.GetCount(); ++i)
        Filter(collected[i]);
    return true;
}

// Dropped files -------------------------------------------------------------

namespace {

String WithSlashes(const String& path)
{
    String out(path.GetText());
    out.Replace("\\", "/");
    return out;
}

bool ContainsIgnoringCase(const char* text, const char* part)
{
    const size_t n = std::strlen(part);
    for (const char* p = text; p && *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && std::tolower(static_cast<unsigned char>(p[i])) == part[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

} // namespace

void App::AddFromDragNDrop(const Array<String>& paths)
{
    if (leftPanel && leftPanel->FindByName("LayerManagerPanel")) {
        Array<String> files;
        for (int i = 0; i < paths.GetCount(); ++i)
            files.Add(WithSlashes(paths[i]));
        if (layerManager)
            layerManager->AddLayerDirect(files);
        return;
    }
    if (paths.GetCount() > 0 && ContainsIgnoringCase(paths[0].GetText(), ".rvp") && leftPanel
        && leftPanel->FindByName("ProjectsPanel")) {
        const String path = WithSlashes(paths[0]);
        if (!projectManager || !projectManager->OpenProject(path.GetText(), true))
            LogMessage(LogError, "Project loading failed!", path.GetText());
        return;
    }
    LogMessage(LogWarning, "Layer is not loaded!", "The file drop is only active when the layer manager is open.");
}

// The reload confirmation ----------------------------------------------------

bool App::ConfirmReloadMapPanel::PressOk()
{
    if (!app || !app->WaitWhileBusy())
        return false;
    // The reload changes the map: it starts only with the busy flag its own.
    // The cloud manager's reload asks about pending records afterwards.
    CloudManager::ReloadTarget target;
    target.map = app->map;
    target.mapView = app->mainMapView;
    auto counts = std::make_shared<std::pair<int, int>>(0, 0);
    return BusyWorker::Start("Loading Project", ProgressIconCloud,
               [target, counts] { return CloudManager::ReloadMap(&target, counts->first, counts->second); },
               [counts](bool loaded) { CloudManager::FinishReload(loaded, counts->first, counts->second); })
        == BusyWorker::Started;
}

bool App::ReloadProject(int& changedRecords, int& changedLayers)
{
    CallTrace trace("App::ReloadProject");
    changedRecords = changedLayers = 0;
    std::lock_guard<std::mutex> hold(ReloadLock());
    projectLoading = true;
    bool loaded = false;
    if (map) {
        String path(CurrentProjectPath().GetText());
        map->Erase("");
        if (mainMapView)
            mainMapView->Reset(true, 0);
        loaded = !path.IsEmpty() && map->LoadProject(path.GetText(), &changedRecords, &changedLayers, 0);
        // A failed load leaves the map half filled: never save it over the file.
        if (!loaded)
            failedProjectPath.Set(path.GetText());
        else
            failedProjectPath.Clear();
    }
    projectLoading = false;
    return loaded;
}

// The synchronisation wait -----------------------------------------------------

void App::WaitingforSyncProcessing(
    const String& text, int, int icon, uint64_t ticket, std::shared_ptr<std::atomic<bool>> cancel)
{
    InstallCrashHandler();
    CallTrace trace("App::WaitingforSyncProcessing");
    const int kind = CompareText(text.GetText(), "Loading Project", false) == 0 ? ProgressIconLayers : icon;
    constexpr int64_t kTotal = 100;
    ProgressEntry* entry = nullptr;
    // A failed append leaves entry null; the wait goes on without one. The
    // entry wraps: its bar starts again when full, for a wait of no known end.
    constexpr int kWrapping = 1;
    ProgressEntry::Start(&entry, text.GetText(), kTotal, kind, kWrapping, true, std::move(cancel));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Only this job's hold counts: the next job may take the flag within
    // one poll of this one ending, and its own wait shows it.
    const auto running = [&] { return BusyFlagHeldFor(ticket) && !syncStopping.load(); };
    // A work that ended within the first 100 ms leaves the map alone: setting
    // the flag then would blank the frames drawn until the loop below ends,
    // and clear a suppression someone else set meanwhile.
    bool suppress = false;
    {
        std::lock_guard<std::mutex> hold(suppressionLock);
        if (BusyFlagHeldFor(ticket)) {
            suppress = true;
            suppressionTicket = ticket;
            mapDrawingSuppressed = true;
        }
    }
    int counter = 0;
    while (running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!running())
            break;
        if (entry && !entry->done.load() && entry->current.load() < kTotal) {
            int64_t position = counter < 0 ? 0 : (counter > kTotal ? kTotal : counter);
            entry->current = position;
            ShowProgress(entry);
            if (position >= kTotal)
                entry->current = 0;
        }
        if (counter + 5 > 100)
            counter -= 100;
        counter += 5;
    }
    if (suppress) {
        std::lock_guard<std::mutex> hold(suppressionLock);
        if (suppressionTicket == ticket) {
            suppressionTicket = 0;
            mapDrawingSuppressed = false;
        }
    }
    if (entry) {
        entry->current = -kTotal / 5;
        ProgressEntry::Finish(&entry);
    }
    ScheduleRedraw();
}

void App::JoinSyncWorkers(bool stopping)
{
    if (stopping)
        syncStopping = true;
    std::vector<SyncWorker> workers;
    {
        std::lock_guard<std::mutex> hold(syncWorkersLock);
        workers.swap(syncWorkers);
    }
    for (SyncWorker& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}
