// The file selector on online drives: authorisation with a pasted code,
// the download list and its worker, and the hand-over of fetched files.
#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/BusyWorker.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/SystemServices.h"
#include "foundation/Translation.h"
#include "foundation/Workers.h"
#include "ui/controls/UiState.h"
#include "foundation/UiTasks.h"
#include "settings/WorkingFolder.h"
#include "ui/files/FileSelector.h"

Array<SelectedFile>& SelectedFileList()
{
    static Array<SelectedFile> value;
    return value;
}

std::atomic<uint8_t>& DownloadBusy()
{
    static std::atomic<uint8_t> value {0};
    return value;
}

DownloadPauses& DownloadWorkerPauses()
{
    static DownloadPauses value;
    return value;
}

std::mutex& SelectedFileLock()
{
    static std::mutex lock;
    return lock;
}

namespace {

DriveClient nullClient;
DriveClient* currentClient = &nullClient;

const char* AuthPanelName(int kind)
{
    return kind == SourceGoogleDrive ? "GoogleDriveAuthPanel"
        : kind == SourceDropbox      ? "DropboxAuthPanel"
                                     : "OneDriveAuthPanel";
}

// Opens its address in the browser.
class OnlineDriveAuthButton final : public Button {
public:
    bool Click(int, int) override { return !address.IsEmpty() && OpenWebPage(address.GetText()); }
    String address;
};

void Pause(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

DriveClient& GetDriveClient()
{
    return *currentClient;
}

void SetDriveClient(DriveClient* client)
{
    currentClient = client ? client : &nullClient;
}

DriveResult DriveClient::GetFileList(
    int, const char*, const char*, String&, Array<FolderEntry>& out, const std::atomic<bool>*)
{
    out.Clear();
    LogMessage(LogError, Translation::Lookup("Online drives are not available"), "");
    return DriveResult::Failed;
}

bool DriveClient::GetRefreshToken(const char*, const std::atomic<bool>*)
{
    return false;
}

PackResult DriveClient::GetFilePack(
    int, const char*, const char*, const char*, String&, const char*, int, ProgressEntry**)
{
    return PackResult::Failed;
}

PackResult DriveClient::UploadFilePack(int, const char*, const char*, const char*)
{
    return PackResult::Failed;
}

bool DriveClient::OpenAuthPanel(int kind, const char* address, Input* codeInput, Property* code, Panel* host)
{
    // Without a host nothing opens and the input stays the caller's.
    if (!host)
        return false;
    Panel* panel = new Panel;
    panel->name.Set(AuthPanelName(kind));
    panel->sizeSpec = 100;
    const char* title = kind == SourceGoogleDrive ? "Google Drive credential"
        : kind == SourceDropbox               ? "Dropbox credential"
                                              : "OneDrive credential";
    panel->AddButton(new CloseButton, 18, title, 1, "You don't have any credential", 0, nullptr, 0, 1);
    OnlineDriveAuthButton* get = new OnlineDriveAuthButton;
    get->address.Set(address);
    // Each drive's "Get one" has its own icon.
    panel->AddButton(get,
        kind == SourceGoogleDrive   ? 98
            : kind == SourceDropbox ? 101
                                    : 104,
        "Get one", 1, "", 0, nullptr, 0, 1);
    panel->AddInput(codeInput, 0, 3, code, false, false);
    return host->Open(panel, ControlFlag::Popup, 6, 5, 0, 0);
}

bool DriveClient::IsNetworkAvailable()
{
    return ::IsNetworkAvailable();
}

bool IsSafeFileName(const char* name)
{
    if (!name || !name[0])
        return false;
    if ((name[0] == '.' && !name[1]) || (name[0] == '.' && name[1] == '.' && !name[2]))
        return false;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool FileSelector::OpenDriveAuth()
{
    if (driveAuthText.IsEmpty())
        return true;
    Property* code = source == SourceGoogleDrive ? &GoogleDriveCode
        : source == SourceDropbox             ? &DropboxCode
        : source == SourceOneDrive            ? &OneDriveCode
                                              : nullptr;
    if (!code)
        return true;
    OnlineDriveCodeInput* input = new OnlineDriveCodeInput;
    input->selector = this;
    if (!host) {
        delete input;
        return false;
    }
    return GetDriveClient().OpenAuthPanel(source, driveAuthText.GetText(), input, code, host);
}

bool FileSelector::OnlineDriveCodeInput::Change()
{
    CallTrace trace("FileSelector::OnlineDriveCodeInput::Change");
    FileSelector* s = selector;
    if (!FileSelector::IsAlive(s) || !property)
        return false;
    String code(property->GetText());
    if (code.IsEmpty())
        return false;
    const int kind = s->source;
    if (kind == SourceGoogleDrive) {
        LogMessage(LogError, Translation::Lookup("Google Drive authentication error!"),
            Translation::Lookup("Check internet connection!"));
        return false;
    }
    // The drive may keep the window waiting: the code goes over on a
    // worker with the listing it opens, and the rows are built afterwards.
    // What the drive says meanwhile is held with the answer: a sign-in the
    // user stopped ends with the stop's message alone.
    struct Answer {
        bool signedIn = false;
        const char* title = "";
        FetchedListing listing;
        HeldMessages messages;
    };
    auto answer = std::make_shared<Answer>();
    answer->listing.source = kind;
    if (s->folderIds.GetCount() > 0)
        answer->listing.folderId = s->folderIds[s->folderIds.GetCount() - 1];
    const String dropboxCode(s->DropboxCode.GetText());
    // Where the OneDrive client stores its token.
    String tokenFile = WorkingFolder();
    tokenFile.Append("rv-one-drive-api.txt");
    BusyWorker::Progress progress = BusyWorker::Stoppable(kind == SourceDropbox ? "Signing in to Dropbox" : "Signing in to OneDrive", ProgressIconInfo);
    auto stop = progress.cancel;
    const BusyWorker::Outcome started = BusyWorker::Start(
        progress,
        [kind, code, dropboxCode, tokenFile, answer, stop] {
            MessageHold hold(answer->messages);
            DriveClient& client = GetDriveClient();
            if (kind == SourceDropbox) {
                Array<FolderEntry> probe;
                String authText;
                answer->title = "Dropbox authentication error!";
                if (client.GetFileList(SourceDropbox, dropboxCode.GetText(), "", authText, probe, stop.get())
                    != DriveResult::Done)
                    return false;
            } else if (kind == SourceOneDrive) {
                if (!client.GetRefreshToken(code.GetText(), stop.get()))
                    return false;
                answer->title = "OneDrive authentication error!";
                if (FileExists(tokenFile.GetText()) == 0)
                    return false;
            }
            answer->signedIn = true;
            FetchedListing& l = answer->listing;
            l.result = client.GetFileList(kind, "", l.folderId.GetText(), l.authText, l.entries, stop.get());
            l.held = !stop->load();
            return true;
        },
        [s, kind, answer, stop](bool) {
            if (stop->load()) {
                LogMessage(LogWarning, Translation::Lookup("Sign-in stopped"),
                    Translation::Lookup("The drive was not signed in: enter the code again to retry."));
                return;
            }
            answer->messages.Show();
            if (!answer->signedIn) {
                // The token request says its own failure.
                if (answer->title[0])
                    LogMessage(LogError, Translation::Lookup(answer->title),
                        Translation::Lookup("Check internet connection!"));
                return;
            }
            if (!FileSelector::IsAlive(s) || s->source != kind)
                return;
            s->fetched = std::move(answer->listing);
            if (s->RefreshList() != 1)
                return;
            Panel* host = s->host;
            if (!host)
                return;
            Control* found = host->FindByName(AuthPanelName(kind));
            if (Panel* panel = dynamic_cast<Panel*>(found); panel && panel->parent == host)
                panel->Destroy(true, true);
        });
    if (started == BusyWorker::Busy)
        LogMessage(LogWarning, Translation::Lookup("Sign-in not started"),
            Translation::Lookup("Please wait while all background jobs are finished."));
    return started == BusyWorker::Started;
}

bool FileSelector::QueueDownload(const FolderEntry& row, String& targetFolder, String& fileName)
{
    if (row.flags < 2)
        return true;
    String folder;
    if (!GetProjectFolder(folder) || folder.IsEmpty()) {
        // Without a project there is no folder the file may go into.
        LogMessage(LogWarning, Translation::Lookup("Cannot start download"),
            Translation::Lookup("Open a project first: downloaded files go into its folder."));
        return false;
    }
    if (!IsSafeFileName(row.sortName.GetText())) {
        LogMessage(LogError, Translation::Lookup("Cannot start download"), Translation::Lookup("The file name is not valid."));
        return false;
    }
    SelectedFile job;
    job.fileId = row.name;
    if (folderIds.GetCount() > 0)
        job.driveFolder = folderIds[folderIds.GetCount() - 1];
    job.targetFolder = folder;
    job.fileName = row.sortName;
    job.authText = driveAuthText;
    job.kind = row.flags;
    job.progress = std::make_shared<ProgressEntry*>(nullptr);
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        if (!SelectedFileList().Add(job))
            return false;
    }
    targetFolder = folder;
    fileName = row.sortName;
    return true;
}

bool FileSelector::StartDownloadWorker()
{
    uint8_t idle = 0;
    // Claimed here, so a second start cannot slip in before the worker runs.
    if (!DownloadBusy().compare_exchange_strong(idle, 1))
        return false;
    if (!Workers::Start(DownloadWorker)) {
        DownloadBusy() = 0;
        return false;
    }
    return true;
}

void FileSelector::DownloadWorker()
{
    InstallCrashHandler();
    std::vector<int> jobs;
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        for (int i = 0; i < SelectedFileList().GetCount(); ++i) {
            if (SelectedFileList()[i].state == 0)
                SelectedFileList()[i].state = 1;
            if (SelectedFileList()[i].state == 1)
                jobs.push_back(i);
        }
    }
    DriveClient& client = GetDriveClient();
    for (int i : jobs) {
        SelectedFile job;
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            job = SelectedFileList()[i];
        }
        ProgressEntry** holder = job.progress.get();
        ProgressEntry::Start(holder, Translation::Lookup("Downloading"), 1, ProgressIconDownload, 0, false);
        String fileName = job.fileName;
        PackResult result = client.GetFilePack(job.kind, job.fileId.GetText(), job.driveFolder.GetText(),
            job.targetFolder.GetText(), fileName, job.authText.GetText(), i, holder);
        // A numbered name from the client is checked like a listed one.
        if (!IsSafeFileName(fileName.GetText()))
            result = PackResult::Failed;
        if (ProgressEntry* entry = *holder; entry && !entry->done) {
            if (entry->current < entry->total)
                entry->current = std::max<int64_t>(entry->total, 0);
            ShowProgress(entry);
        }
        Pause(DownloadWorkerPauses().perJob);
        if (ProgressEntry* entry = *holder) {
            entry->current = entry->total / (result == PackResult::Complete ? -5 : -10);
            ShowProgress(entry);
        }
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        SelectedFile& stored = SelectedFileList()[i];
        stored.fileName = fileName;
        stored.failed = result == PackResult::Complete ? 0 : 1;
        stored.state = 2;
    }
    Pause(DownloadWorkerPauses().beforeMessage);
    GetCoreHost().RequestRedraw(RedrawNow);
    Pause(DownloadWorkerPauses().afterMessage);
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        for (SelectedFile& job : SelectedFileList()) {
            if (job.state == 2 && job.progress && *job.progress) {
                ProgressEntry::Finish(job.progress.get());
            }
        }
    }
    // The request goes out while the flag still holds teardown off; the
    // flag goes on the interface thread, as the busy flag does.
    if (GetCore().PostRequest(RequestOpenDownloaded, 0))
        GetCore().ScheduleRedraw();
    if (!PostUiTask([] { DownloadBusy() = 0; }))
        DownloadBusy() = 0;
}

void TakeFetchedFiles(Array<String>& paths)
{
    paths.Clear();
    std::lock_guard<std::mutex> hold(SelectedFileLock());
    for (SelectedFile& job : SelectedFileList()) {
        if (job.state != 2)
            continue;
        job.state = 3;
        if (job.failed)
            continue;
        String path(job.targetFolder.GetText());
        path.Append(job.fileName.GetText());
        paths.Add(path);
    }
}
