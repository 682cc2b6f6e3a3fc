// The cloud buttons of the Current page: share, upload, download, stop
// sharing and make offline the open project.
#include "managers/ProjectCloud.h"

#include "cloud/CloudAccount.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "layers/LayerCloud.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "managers/ProjectCurrent.h"
#include "mapview/MapView.h"
#include "platform/FileSystem.h"
#include "settings/SettingsData.h"
#include "foundation/BusyWorker.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCloudButtonIcon = 77;
constexpr int kCloudButtonPopup = 0x80;

bool CloudButtonIsOwner(const Map* map)
{
    if (!map || map->LastRefreshTime.GetReal() <= 0)
        return false;
    const String user = GetCore().GetCloudUser();
    const char* owner = map->OwnerUser.GetText();
    return CompareText(owner ? owner : "", user.GetText() ? user.GetText() : "", false) == 0;
}

const char* CloudActionWord(int action)
{
    static const char* const kWords[] = {"Uploading", "Stop sharing", "Uploading", "Refreshing"};
    return action >= 0 && action <= 3 ? kWords[action] : "";
}

String CloudMapName(const Map* map)
{
    const char* name = map ? map->Name.GetText() : nullptr;
    return String(name ? name : "");
}

// Saves as the shell does: directly under a worker's busy flag, through the
// shell otherwise (which answers false when it wrote nothing).
bool CloudSaveForShare(Map* map)
{
    if (BusyFlagHeld())
        return ProjectCloud::SaveOpenProject(map, true);
    return LayerManager::SaveCurrentProject();
}

// Moves every entry of from into to; a file already in to is replaced, a
// folder already there is merged. False at the first entry that would not
// move.
bool CloudMergeFolderInto(const std::string& from, const std::string& to)
{
    std::vector<std::pair<std::string, bool>> entries;
    if (!Platform::ListFolder(from, [&](const Platform::FolderEntry& e) { entries.emplace_back(e.name, e.stat.folder); }))
        return false;
    for (const auto& [entry, isFolder] : entries) {
        const std::string source = from + entry;
        const std::string target = to + entry;
        const int there = FileExists(target.c_str());
        if (isFolder && !Platform::IsSymbolicLink(source) && there == 2 && !Platform::IsSymbolicLink(target)) {
            if (!CloudMergeFolderInto(source + "/", target + "/"))
                return false;
            continue;
        }
        if (there != 0 && !DeletePath(target.c_str()))
            return false;
        if (!Platform::MoveNoReplace(source, target))
            return false;
    }
    return true;
}

Panel* CloudButtonRoot(Control* c)
{
    Control* top = c;
    while (top->parent)
        top = top->parent;
    return dynamic_cast<Panel*>(top);
}

} // namespace

bool ProjectManager::CloudButton::Click(int, int)
{
    if (!manager.map)
        return false;
    Map* map = manager.map;
    const bool owner = CloudButtonIsOwner(map);
    if (!IsNetworkAvailable()) {
        LogMessage(LogWarning, "Please check your internet connection!", "");
        return false;
    }
    if (DownloadBusy().load()) {
        LogMessage(LogWarning, "Cannot start process", "Please wait while all background jobs are finished.");
        return false;
    }
    GetCore().ShowToolPanel(ToolPanelHide, true);
    const int action = value;
    using Cloud::ProjectCheck;
    ProjectCheck inCloud = ProjectCheck::Unasked;
    if (owner || action == 3) {
        const char* id = map->ID.GetText();
        inCloud = Cloud::CheckProject(id ? id : "");
    }
    bool start = false;
    bool result = false;
    switch (action) {
    case 0: {
        CallTrace trace("ProjectManager::CloudButton::Click::commit");
        start = result = owner && inCloud == ProjectCheck::InCloud;
        break;
    }
    case 1: {
        CallTrace trace("ProjectManager::CloudButton::Click::unlink");
        if (owner) {
            start = result = true;
            break;
        }
        Panel* root = CloudButtonRoot(this);
        if (!root)
            return false;
        auto* confirm = new MakeOfflinePanel(manager);
        confirm->SetButtonTexts("OK", "Cancel");
        const int rows = confirm->Build("Make this project offline?", "Make offline project from cloud project", 18, 9, 18);
        if (rows <= 0 || !root->Open(confirm, kCloudButtonPopup, 8, 2, 0, 0)) {
            delete confirm;
            return false;
        }
        root->Draw(nullptr);
        return true;
    }
    case 2: {
        CallTrace trace("ProjectManager::CloudButton::Click::import");
        result = true;
        start = inCloud == ProjectCheck::Unasked || inCloud == ProjectCheck::NotInCloud;
        // The name becomes the folder the shared project is fetched into.
        if (start && !IsSafeFileName(CloudMapName(map).GetText())) {
            LogMessage(LogWarning, "Operation failed!", "The project's name cannot be a folder name.");
            return false;
        }
        break;
    }
    case 3: {
        CallTrace trace("ProjectManager::CloudButton::Click::update");
        result = true;
        start = !owner && inCloud == ProjectCheck::InCloud;
        break;
    }
    default:
        return false;
    }
    if (!start)
        return result;
    String text(Translation::Lookup(CloudActionWord(action)));
    text.Append(": ");
    text.Append(CloudMapName(map).GetText());
    const CloudTask task(manager, action, owner, inCloud);
    const BusyWorker::Outcome started = BusyWorker::Start(text.GetText(), kCloudButtonIcon,
        [task] { return CloudButtonAsync(task), true; }, [](bool) { GetCore().ScheduleRedraw(); });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Cannot start process", "Please wait while all background jobs are finished.");
    if (started != BusyWorker::Started)
        return false;
    return result;
}

bool ProjectManager::MakeOfflinePanel::PressOk()
{
    if (!manager.map)
        return false;
    return manager.map->PrepareForCloud();
}

int ProjectManager::CloudButtonAsync(const CloudTask& job)
{
    InstallCrashHandler();
    CallTrace trace("ProjectManager::CloudButtonAsync");
    const CloudTask* task = &job;
    ProjectManager* m = &task->Manager();
    Map* map = m->map;
    Core& core = GetCore();
    const String name = CloudMapName(map);
    bool done = false;
    switch (task->Action()) {
    case 0:
        CloudProjectOpen() = true;
        done = ProjectCloud::SaveOpenProject(map, true) && Cloud::UploadProject(map, name.GetText(), false);
        break;
    case 1: {
        bool ok = true;
        if (task->InCloud() == Cloud::ProjectCheck::InCloud) {
            SyncFieldIndex index;
            const String id(map->ID.GetText());
            ok = Cloud::RefreshLayers(index, map) && Cloud::DeleteProject(id.GetText());
        }
        done = ok && map->PrepareForCloud() && ProjectCloud::SaveOpenProject(map, true);
        break;
    }
    case 2: {
        const bool shared = m->UploadProjectToCloud(name.GetText())
            && m->UpdateFromCloud(name.GetText(), String(map->ID.GetText()).GetText());
        if (!shared) {
            ProjectCloud::Report(LogWarning, "Operation failed!", "The project is not shared.");
            return 0;
        }
        done = true;
        break;
    }
    case 3: {
        String path;
        {
            std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
            path.Set(CurrentProjectPath().GetText());
        }
        done = ProjectCloud::SaveOpenProject(map, true) && Cloud::RefreshProject(path.GetText(), map);
        break;
    }
    default:
        break;
    }

    // The flag stays held through the report: the view is set under it.
    switch (task->Action()) {
    case 0:
        if (done) {
            ProjectCloud::Report(LogInformation, "Upload succeeded!", "Upload of project stucture changes was successful.");
        } else {
            CloudProjectOpen() = false;
            ProjectCloud::Report(LogWarning, "Upload failed!", "Upload of project stucture changes failed.");
        }
        break;
    case 1:
        if (done) {
            CloudProjectOpen() = false;
            ProjectCloud::Report(LogInformation, "Operation succeeded!", "This project isn't shared any longer.");
            core.PostRequest(RequestBuildCurrentProjectPanel, 0);
        } else {
            ProjectCloud::Report(LogWarning, "Operation failed!", "This project is shared yet.");
        }
        break;
    case 2: {
        ProjectCloud::Report(LogInformation, "Upload succeeded!", "Project has been succesfully uploaded to cloud");
        core.PostRequest(RequestSetCloudProjectRights, String(map->ID.GetText()).GetText());
        if (m->mapView)
            m->mapView->SetView(map->East.GetReal(), map->North.GetReal(), map->Scale.GetReal(), false);
        auto grid = std::make_shared<Grid>();
        grid->CopyFrom(map->projection.grid);
        PostUiTask([m, grid] { m->grid.CopyFrom(*grid); });
        core.PostRequest(RequestInvoke, "6_2");
        core.PostRequest(RequestSidePanel, "1_1_0");
        core.PostRequest(RequestBuildCurrentProjectPanel, 0);
        break;
    }
    case 3:
        if (done)
            ProjectCloud::Report(LogInformation, "Download succeeded!", "Download of project stucture changes was successful.");
        else
            ProjectCloud::Report(LogWarning, "Download failed!", "Download of project stucture changes failed.");
        break;
    default:
        break;
    }
    return 0;
}

bool ProjectManager::UploadProjectToCloud(const char* name)
{
    CallTrace trace("ProjectManager::UploadProjectToCloud");
    if (!map)
        return false;
    const bool worker = BusyFlagHeld();
    String outside;
    if (!map->CheckCloudUploadPath(&outside)) {
        ProjectCloud::Report(LogWarning, "Layer is outside the project folder!", outside.GetText());
        return false;
    }
    // A map that could not be prepared is neither saved nor sent.
    bool ok = map->PrepareForCloud();
    if (ok) {
        CloudSaveForShare(map);
        ok = Cloud::UploadProject(map, name, true);
    }
    if (ok) {
        Array<Layer*> layers;
        map->EnumLayers(&layers, TypeLayerVector, 0, false);
        const String mapId(map->ID.GetText());
        for (Layer* base : layers) {
            auto* layer = dynamic_cast<LayerVector*>(base);
            if (!layer || layer->type == TypeVectorWFS)
                continue;
            const String layerId(layer->ID.GetText());
            if (!Cloud::UploadRecords(mapId.GetText(), layerId.GetText(), layer->table, true)) {
                ok = false;
                break;
            }
            UploadedLayerIds().Add(layerId);
        }
        // No half-uploaded project stays on the service.
        if (!ok)
            Cloud::DeleteProject(mapId.GetText());
    }
    if (!worker) {
        if (ok) {
            LogMessage(LogInformation, "Upload succeeded!", "Project has been succesfully uploaded to cloud");
            GetCore().SetCloudProjectRights(CloudMapName(map).GetText(), map->ID.GetText());
        } else {
            LogMessage(LogWarning, "Upload failed!", "Project has not been uploaded to cloud");
        }
    }
    return ok;
}

bool ProjectManager::UpdateFromCloud(const char* nameText, const char* cloudId)
{
    CallTrace trace("ProjectManager::UpdateFromCloud");
    if (!map)
        return false;
    const String name(nameText ? nameText : ""), id(cloudId ? cloudId : "");
    const bool worker = BusyFlagHeld();
    if (!IsSafeFileName(name.GetText())) {
        ProjectCloud::Report(LogWarning, "Download failed!", "The project's name cannot be a folder name.");
        return false;
    }
    String previous;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        previous.Set(CurrentProjectPath().GetText());
    }
    const String work = WorkFolder();
    String folder(work.GetText());
    folder.Append(name.GetText());
    folder.Append("/");
    // The service's copy goes into a fresh sibling first: the folder keeps
    // what it held until the whole download worked.
    String staging;
    for (int n = 1;; ++n) {
        staging.Set(work.GetText());
        staging.Append(name.GetText());
        staging.Append(".download");
        if (n > 1)
            staging.AppendInt(n);
        staging.Append("/");
        if (FileExists(staging.GetText()) == 0)
            break;
    }
    if (worker)
        ProjectCloud::SaveOpenProject(map, false);
    else
        LayerManager::SaveCurrentProjectSilently();
    map->Erase(name.GetText());
    if (mapView)
        mapView->Reset(true, 0);
    SetParcelLayer(nullptr);
    if (CreateFolders(staging.GetText()) != 1) {
        ProjectCloud::ReopenProject(map, previous.GetText());
        return false;
    }
    const Cloud::RecordsDownload last
        = DownloadCloudProject(staging.GetText(), name.GetText(), id.GetText(), previous.GetText(), false);
    bool ok = last == Cloud::RecordsDownload::Done || last == Cloud::RecordsDownload::MissingSystemField;
    if (ok) {
        // Into the real folder, then opened from there.
        CreateFolders(folder.GetText());
        ok = CloudMergeFolderInto(staging.GetText(), folder.GetText());
        String file(folder.GetText());
        file.Append(name.GetText());
        file.Append(".rvp");
        map->Erase(name.GetText());
        if (ok) {
            {
                std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
                CurrentProjectPath().Set(file.GetText());
            }
            ok = map->LoadProject(file.GetText(), nullptr, nullptr, 0);
        }
        if (!ok)
            ProjectCloud::ReopenProject(map, previous.GetText());
        DeletePath(staging.GetText());
    }
    if (!worker) {
        if (mapView)
            mapView->RestoreView();
        grid.CopyFrom(map->projection.grid);
        GetCore().Invoke(ShellSelectToolSet, 2, 0, nullptr);
        GetCore().ShowToolPanel(ToolPanelHide, false);
    }
    return ok;
}
