// The cloud source of the Import page: the list of the user's cloud
// projects and the download of one into a new folder of the working folder.
#include "managers/ProjectCloud.h"

#include "features/CodeList.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/MainThread.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "layers/LayerCloud.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "managers/LayerManager.h"
#include "mapview/MapView.h"
#include "settings/SettingsData.h"
#include "foundation/BusyWorker.h"
#include "foundation/UiTasks.h"
#include "ui/files/FileSelector.h"
#include "ui/widgets/SectionWidgets.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kCloudProjectIcon = 77;

// Text files get the byte-order mark and CR LF. A temporary file that is
// there already may be another download's: refused.
bool WriteCloudLines(const char* path, const String& text, bool textFile)
{
    return WriteLinesReplacing(
        path, text.GetText() ? text.GetText() : "", textFile ? File::kText : 0, ".download.tmp", true);
}

// The file name of the project block's CdtFile in a project text.
String CloudCodeListName(const String& text)
{
    const char* p = text.GetText();
    while (*p) {
        const char* end = std::strchr(p, '\n');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        std::string line(p, n);
        const size_t start = line.find_first_not_of(" \t");
        if (start != std::string::npos && line.compare(start, 6, "Begin ") == 0 && line.compare(start, 13, "Begin Project") != 0)
            break; // the layers' blocks: the map's keys are behind
        if (start != std::string::npos && line.compare(start, 8, "CdtFile=") == 0) {
            std::string value = line.substr(start + 8);
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            for (char& c : value)
                c = c == '\\' ? '/' : c;
            const size_t slash = value.find_last_of('/');
            return String((slash == std::string::npos ? value : value.substr(slash + 1)).c_str());
        }
        p += n + (end ? 1 : 0);
    }
    return String();
}

String CloudProjectFileTitle(const char* path)
{
    String p(path ? path : "");
    String name;
    p.GetFileTitle('/', name);
    return name;
}

} // namespace

namespace ProjectCloud {

void Report(int kind, const char* title, const char* detail)
{
    if (IsMainThread()) {
        LogMessage(kind, title, detail);
        return;
    }
    const String t(title ? title : ""), d(detail ? detail : "");
    const bool hasDetail = detail != nullptr;
    PostUiTask([kind, t, d, hasDetail] { LogMessage(kind, t.GetText(), hasDetail ? d.GetText() : nullptr); });
}

bool SaveOpenProject(Map* map, bool withMessages)
{
    String path;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        path.Set(CurrentProjectPath().GetText());
    }
    const char* why = nullptr;
    if (!map)
        return false;
    if (path.GetLength() <= 1)
        why = "There is no loaded project, please load one!";
    else if (GetCoreHost().IsProjectFailed(path.GetText()))
        why = "The project could not be loaded, so it is not saved over!";
    else if (FileExists(path.GetText()) != 1)
        why = "Project's folder is missing, please reopen your project!";
    if (why) {
        if (withMessages)
            Report(LogError, "Project's saving failed!", why);
        return false;
    }
    return map->SaveProject(path.GetText(), 0);
}

bool ReadStamp(const char* text, double& out)
{
    // Digits where "0000-00-00 00:00:00" has zeros, its marks elsewhere.
    static const char kShape[] = "0000-00-00 00:00:00";
    if (!text || std::strlen(text) != sizeof kShape - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof kShape; ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if ((kShape[i] == '0') != digit || (kShape[i] != '0' && text[i] != kShape[i]))
            return false;
    }
    return ParseDateTime(out, text, 0);
}

void ReopenProject(Map* map, const char* path)
{
    const String previous(path ? path : "");
    map->Erase(CloudProjectFileTitle(previous.GetText()).GetText());
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        CurrentProjectPath().Set(previous.GetText());
    }
    CloudProjectOpen() = false;
    if (previous.GetLength() <= 1)
        return;
    if (FileExists(previous.GetText()) != 1 || !map->LoadProject(previous.GetText(), nullptr, nullptr, 0))
        GetCoreHost().MarkProjectFailed(previous.GetText());
}

} // namespace ProjectCloud

// The list ----------------------------------------------------------------------

Panel* ProjectManager::BuildCloudProjectPanel()
{
    auto* panel = new Panel;
    panel->name.Set("CloudProjPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 1;
    panel->AddButton(new CloseButton, 27, "Cloud Projects", 1, "Available cloud projects", 0, nullptr, 0, 1);
    Panel* list = panel->AddPanel(new Panel, 0, "CloudProjListPanel", 100, true, false, false);
    Array<CloudProjectInfo> found;
    Cloud::GetProjects(found);
    if (found.GetCount() == 0) {
        LogMessage(LogInformation, "No cloud projects!", "Available cloud project can not be found");
        return panel;
    }
    for (int i = 0; i < found.GetCount(); ++i) {
        String second;
        second.SetDateTime(found[i].lastChange, 3, DateOrder(), DateSeparator());
        second.Append(" - ");
        second.Append(found[i].owner.GetText());
        auto* row = new CloudProjectContent(*this, found[i], second);
        list->Add(row, kCloudProjectIcon, nullptr, 1);
        row->value = 0;
        row->flags &= ~uint32_t(ControlFlag::TranslateName | ControlFlag::TranslateText);
    }
    return panel;
}

bool ProjectManager::CloudProjectContent::Draw(Canvas* canvas)
{
    name.Set(entry.name.GetText());
    detailText.Set(secondLine.GetText());
    return Content::Draw(canvas);
}

bool ProjectManager::CloudProjectContent::Click(int, int)
{
    CallTrace trace("ProjectManager::CloudProjectContent::Click");
    if (!manager.map)
        return false;
    if (DownloadBusy().load()) {
        LogMessage(LogWarning, "Cannot start process", "Please wait while all background jobs are finished.");
        return false;
    }
    // The name becomes a folder of the working folder: never a path.
    if (!IsSafeFileName(entry.name.GetText())) {
        LogMessage(LogWarning, "Import failed!", "The cloud project's name cannot be a folder name.");
        return false;
    }
    String folder = WorkFolder();
    folder.Append(entry.name.GetText());
    folder.Append("/");
    if (FileExists(folder.GetText()) != 0) {
        LogMessage(LogWarning, "Folder is exists!", folder.GetText());
        return false;
    }
    LayerManager::SaveCurrentProjectSilently();
    String text(Translation::Lookup("Downloading"));
    text.Append(": ");
    text.Append(entry.name.GetText());
    // Held by another job: nothing is emptied.
    const CloudTask task(manager, entry);
    const BusyWorker::Outcome started = BusyWorker::Start(text.GetText(), kCloudProjectIcon,
        [task] { return CloudProjectImportAsync(task), true; }, [](bool) { GetCore().ScheduleRedraw(); });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, "Cannot start process", "Please wait while all background jobs are finished.");
    return started == BusyWorker::Started;
}

// The download worker ----------------------------------------------------------

int ProjectManager::CloudProjectImportAsync(const CloudTask& job)
{
    InstallCrashHandler();
    CallTrace trace("ProjectManager::CloudProjectImportAsync");
    const CloudTask* task = &job;
    ProjectManager* m = &task->Manager();
    Map* map = m->map;
    Core& core = GetCore();
    String previous;
    {
        std::lock_guard<std::recursive_mutex> hold(SettingsData::GetLock());
        previous.Set(CurrentProjectPath().GetText());
    }
    const String name(task->Entry().name.GetText());
    String folder = WorkFolder();
    folder.Append(name.GetText());
    folder.Append("/");
    map->Erase(name.GetText());
    if (m->mapView)
        m->mapView->Reset(true, 0);
    SetParcelLayer(nullptr);
    Cloud::RecordsDownload result = Cloud::RecordsDownload::Refused;
    // Only a folder made here is filled, and deleted again on failure.
    if (CreateFolders(folder.GetText()) == 1)
        result = m->DownloadCloudProject(folder.GetText(), name.GetText(), task->Entry().id.GetText(),
            previous.GetText(), true);
    else
        ProjectCloud::ReopenProject(map, previous.GetText());

    // The view and the grid of whichever project is open now.
    if (m->mapView)
        m->mapView->SetView(map->East.GetReal(), map->North.GetReal(), map->Scale.GetReal(), false);
    auto grid = std::make_shared<Grid>();
    grid->CopyFrom(map->projection.grid);
    core.PostRequest(RequestInvoke, "6_2");
    core.PostRequest(RequestSidePanel, "1_1_0");
    // A last layer whose exchange failed still counts: the project is there.
    const bool ok = result != Cloud::RecordsDownload::Refused;
    if (ok) {
        ProjectCloud::Report(LogInformation, "Import succeeded!", "Cloud project import was successful.");
        String command;
        command.AppendInt(CommandOpenMediaRefresh);
        core.PostRequest(RequestExecToolCommand, command.GetText());
    } else {
        ProjectCloud::Report(LogWarning, "Import failed!", "Cloud project import failed.");
    }
    PostUiTask([m, grid] { m->grid.CopyFrom(*grid); });
    return 0;
}

Cloud::RecordsDownload ProjectManager::DownloadCloudProject(const char* folderText, const char* nameText,
    const char* cloudId, const char* previousText, bool textFile)
{
    using Cloud::RecordsDownload;
    const String folder(folderText), name(nameText), previous(previousText ? previousText : "");
    auto rollBack = [&](RecordsDownload result) {
        DeletePath(folder.GetText());
        ProjectCloud::ReopenProject(map, previous.GetText());
        return result;
    };
    String text, codes, stamp;
    if (!Cloud::DownloadProject(cloudId, "", text, codes, stamp, true))
        return rollBack(RecordsDownload::Refused);
    String file(folder.GetText());
    file.Append(name.GetText());
    file.Append(".rvp");
    if (!WriteCloudLines(file.GetText(), text, textFile))
        return rollBack(RecordsDownload::Refused);
    if (!map->LoadProject(file.GetText(), nullptr, nullptr, 2))
        return rollBack(RecordsDownload::Refused);
    RecordsDownload last = RecordsDownload::Done;

    if (codes.GetLength() > 1) {
        // The map drops a code list path it cannot load, and this one is not
        // written yet: the name comes from the downloaded text, and only the
        // file name counts, inside the folder.
        const String cdtName = CloudCodeListName(text);
        String target(folder.GetText());
        target.Append(cdtName.GetText());
        if (IsSafeFileName(cdtName.GetText()) && WriteCloudLines(target.GetText(), codes, textFile)) {
            map->CdtFile.SetText(target.GetText());
            GetGlobalEnums().Load(target.GetText());
        }
    }

    double when = 0;
    if (!ProjectCloud::ReadStamp(stamp.GetText(), when))
        return rollBack(RecordsDownload::Refused);
    map->LastRefreshTime.SetReal(when);
    CloudProjectOpen() = true;

    Array<Layer*> layers;
    map->EnumLayers(&layers, TypeLayerVector, 0, false);
    const char* mapId = map->ID.GetText();
    SyncFieldIndex index;
    for (Layer* base : layers) {
        auto* layer = dynamic_cast<LayerVector*>(base);
        if (!layer)
            continue;
        index = SyncFieldIndex();
        const char* layerId = layer->ID.GetText();
        last = Cloud::DownloadRecords(index, mapId ? mapId : "", layerId ? layerId : "", "", layer, stamp, true);
        if (last == RecordsDownload::Refused)
            return rollBack(RecordsDownload::Refused);
        if (last != RecordsDownload::Done)
            continue;
        if (!layer->Save())
            break;
        if (!ProjectCloud::ReadStamp(stamp.GetText(), when))
            return rollBack(RecordsDownload::Refused);
        layer->LastRefreshTime.SetReal(when);
    }
    ProjectCloud::SaveOpenProject(map, true);
    SettingsData::SaveSettings();
    return last;
}
