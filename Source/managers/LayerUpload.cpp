// Uploading the selected layers' files to a folder of an online drive: one
// job per layer on the program-wide transfer list, a worker that sends them
// and one animated progress entry per layer. The workers never touch the map.
#include "managers/LayerManager.h"

#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "raster/LayerRaster.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

UploadPauses& UploadWorkerPauses()
{
    static UploadPauses value;
    return value;
}

namespace {

constexpr int kDriveOneDrive = 5;
constexpr int kStateQueued = 4;
constexpr int kStateDone = 5;

// Guards the position of every upload's progress entry between the upload
// worker and the animation workers.
std::mutex& ProgressLock()
{
    static std::mutex lock;
    return lock;
}

void Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int DriveIcon(int kind)
{
    switch (kind) {
    case 3:
        return 99;
    case 4:
        return 102;
    case 5:
        return 105;
    default:
        return 82;
    }
}

// Moves the entry 0, 5, ..., 100, 5, ... every step until the upload worker
// gives it a negative position (or it was finished).
void Animate(std::shared_ptr<ProgressEntry*> holder)
{
    InstallCrashHandler();
    CallTrace trace("LayerManager::OnlineDrivePathSelector::Upload2DriveAsync");
    Sleep(UploadWorkerPauses().step);
    int step = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(ProgressLock());
            ProgressEntry* entry = *holder;
            if (!entry || entry->done || entry->current < 0)
                return;
            if (entry->current < entry->total) {
                entry->current = std::clamp<int64_t>(step, 0, entry->total);
                ShowProgress(entry);
            }
        }
        Sleep(UploadWorkerPauses().step);
        step = step >= 100 ? 5 : step + 5;
    }
}

// The drive folder picker of the upload: a folder is checked, then Save.
class OnlineDrivePathSelector final : public FileSelector {
public:
    OnlineDrivePathSelector(Panel* host, LayerManager& owner) : FileSelector(host), manager(owner) {}
    bool OpenFile() override { return true; }
    bool Change() override
    {
        CallTrace trace("LayerManager::OnlineDrivePathSelector::Change");
        if (selection.GetCount() == 0)
            return false;
        const FolderEntry& folder = selection[0];
        if (!manager.QueueUploads(folder.name.GetText(), driveAuthText.GetText(), source))
            return false;
        return Destroy(true, true);
    }

private:
    LayerManager& manager;
};

} // namespace

bool LayerManager::QueueUploads(const char* driveFolder, const char* authText, int kind)
{
    if (!driveFolder || !*driveFolder)
        return false;
    Array<SelectedFile> jobs;
    if (listPanel) {
        for (Control* c = listPanel->firstChild; c; c = c->next) {
            auto* row = dynamic_cast<LayerContent*>(c);
            if (!row || !row->GetLayer() || !row->GetLayer()->marked)
                continue;
            const char* path = nullptr;
            if (auto* vector = dynamic_cast<LayerVector*>(row->GetLayer()))
                path = vector->Source.GetText();
            else if (auto* raster = dynamic_cast<LayerRaster*>(row->GetLayer()))
                path = raster->Source.GetText();
            else
                continue;
            SelectedFile job;
            job.driveFolder.Set(driveFolder);
            job.localPath.Set(path ? path : "");
            job.fileName.Set(LayerNameOf(row->GetLayer()).GetText());
            job.authText.Set(authText ? authText : "");
            job.kind = kind;
            job.state = kStateQueued;
            jobs.Add(job);
        }
    }
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        for (const SelectedFile& job : jobs)
            SelectedFileList().Add(job);
    }
    StartUploadWorker();
    ClearSelection(map);
    for (Control* c = listPanel ? listPanel->firstChild : nullptr; c; c = c->next) {
        if (auto* row = dynamic_cast<LayerContent*>(c); row && row->GetLayer())
            row->GetLayer()->marked = false;
    }
    ResreshToolBarPanel();
    return true;
}

bool LayerManager::StartUploadWorker()
{
    if (!Workers::Start(UploadWorker)) {
        LogMessage(LogError, Translation::Lookup("File uploading failed!"), "");
        return false;
    }
    return true;
}

void LayerManager::UploadWorker()
{
    InstallCrashHandler();
    CallTrace trace("LayerManager::OnlineDrivePathSelector::Upload2DriveAsync");
    DriveClient& client = GetDriveClient();
    for (;;) {
        // Each queued job is claimed under the list's lock by one worker only.
        int index = -1;
        SelectedFile job;
        auto holder = std::make_shared<ProgressEntry*>(nullptr);
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            for (int i = 0; i < SelectedFileList().GetCount(); ++i) {
                SelectedFile& queued = SelectedFileList()[i];
                if (queued.state == kStateQueued && !queued.claimed) {
                    queued.claimed = 1;
                    queued.progress = holder;
                    job = queued;
                    index = i;
                    break;
                }
            }
        }
        if (index < 0)
            break;
        {
            // The holder is the list's too: the list's readers see it come.
            std::lock_guard<std::mutex> list(SelectedFileLock());
            std::lock_guard<std::mutex> hold(ProgressLock());
            ProgressEntry::Start(holder.get(), job.fileName.GetText(), 100, DriveIcon(job.kind), 1, false);
        }
        // Without a thread the upload goes on without the animation.
        Workers::Start([holder] { Animate(holder); });
        const PackResult result = client.UploadFilePack(
            job.kind, job.localPath.GetText(), job.driveFolder.GetText(), job.authText.GetText());
        {
            std::lock_guard<std::mutex> hold(ProgressLock());
            if (ProgressEntry* entry = *holder) {
                // Negative ends the animation: -20 % shows "Ready", -10 % "Error".
                entry->current = entry->total / (result == PackResult::Complete ? -5 : -10);
                ShowProgress(entry);
            }
        }
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            SelectedFileList()[index].state = kStateDone;
            SelectedFileList()[index].failed = result == PackResult::Complete ? 0 : 1;
        }
        Sleep(UploadWorkerPauses().perJob);
    }
    Sleep(UploadWorkerPauses().beforeFinish);
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        std::lock_guard<std::mutex> progress(ProgressLock());
        for (SelectedFile& done : SelectedFileList()) {
            if (done.state != kStateDone || !done.progress || !*done.progress)
                continue;
            ProgressEntry::Finish(done.progress.get());
        }
    }
    // The window redraws through its timer, never from here.
    GetCore().ScheduleRedraw();
}

bool LayerManager::OpenUpload()
{
    CallTrace trace("LayerManager::OpenUpload");
    if (!GetDriveClient().IsNetworkAvailable()) {
        LogMessage(LogWarning, "File uploading failed!", "Please check your internet connection!");
        return false;
    }
    if (DownloadBusy().load() != 0) {
        LogMessage(LogWarning, "Upload is not allowed!", "Please wait while all background jobs are finished.");
        return false;
    }
    Panel* host = Host();
    if (!host)
        return false;
    auto* selector = new OnlineDrivePathSelector(host, *this);
    if (!selector->SetUp("Select  OneDrive folder", "", kDriveOneDrive, "", "", nullptr, "", false, 0, true, false)) {
        delete selector;
        return false;
    }
    // The drive's root, not the local folder the set-up starts in.
    selector->folderNames.Clear();
    selector->folderIds.Clear();
    selector->RefreshList();
    return host->Open(selector, 0, 0, 0, 0, 0);
}
