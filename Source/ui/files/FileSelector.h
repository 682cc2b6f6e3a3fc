#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/Array.h"
#include "foundation/FileOps.h"
#include "foundation/Property.h"
#include "foundation/String.h"
#include "ui/controls/Button.h"
#include "ui/controls/Input.h"
#include "ui/controls/Panel.h"
#include "ui/files/FileSources.h"
#include "ui/widgets/CheckList.h"
#include "ui/widgets/SectionWidgets.h"

class ProgressEntry;

// One listed item of the selector. It is the foundation's listing record
// read with the selector's meanings:
//   name     the item's identifier (local: its name; drives: the drive's id)
//   sortName the name shown
//   text3    the folder it was listed in, ending in "/"
//   flags    1 local, 3 Google Drive, 4 Dropbox, 5 OneDrive
using FolderEntry = FileInfo;

// One filter of the filter pop-up, or a section header over the next ones.
struct FileFilter {
    uint8_t isGroup = 0;
    int icon = 0;
    String label;
    String description;
    String extensions; // ".map.shp": each with its dot, no separator
};

// The one file chooser: walks the drives, the working folder and an online
// drive, filters by extension and hands the pick to a subclass's OpenFile.
class FileSelector : public Panel {
public:
    class FileSelectorHeader : public SaveCancelHeaderButton {
    public:
        bool PressSave() override;
        FileSelector* selector = nullptr; // not owned
        uint8_t opened = 0;
    };
    class ParentDirButton : public Button {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        void RefreshTexts();
        FileSelector* selector = nullptr; // not owned
    };
    class FileListPanel : public CheckListPanel {
    public:
        bool Drag(int x, int y, int dx, int dy) override;
        FileSelector* selector = nullptr; // not owned
        uint8_t anyChecked = 0;
    };
    class FileListItem : public CheckContent {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        FileSelector* selector = nullptr; // not owned
        FolderEntry entry;
        uint8_t opened = 0;
    };
    class MenuItemContent : public Content {
    public:
        bool Draw(Canvas* canvas) override;
        bool Click(int x, int y) override;
        FileSelector* selector = nullptr; // not owned
        int kind = 0; // 0 data source, 1 filter, 2 select all
    };
    class FilterListItem : public Button {
    public:
        bool Click(int x, int y) override;
        FileSelector* selector = nullptr; // not owned
    };
    class FileSaveButton : public Button {
    public:
        bool Click(int x, int y) override;
        FileSelector* selector = nullptr; // not owned
    };
    class OnlineDriveCodeInput : public Input {
    public:
        bool Change() override;
        FileSelector* selector = nullptr; // not owned
    };

    explicit FileSelector(Panel* hostPanel);
    ~FileSelector() override;

    bool Change() override { return false; }
    // The pick: selection holds the entries (folder + name is the path), in
    // save mode SaveFileName the typed name. With asyncOpen it runs on a
    // worker thread, so it must do only file work.
    virtual bool OpenFile() { return true; }
    virtual bool ConfirmSave() { return true; }

    bool SetUp(const char* title, const char* subtitle, int newSource, const char* startFolder,
        const char* startFolderIds, const char* root, const char* extensions, bool layerFilters,
        int newSaveMode, bool newFolderMode, bool newMultiSelect);
    // 1 listed, 0 failed, 2 the drive wants authorisation, 3 Google Drive,
    // 4 a drive folder is being listed on the busy worker (its rows, a
    // sign-in or a message follow in a UI task; the shown rows stay till then).
    int RefreshList();
    bool BuildFileListPanel();
    bool AddFilterSelectorItem(bool isGroup, int icon, const char* label, const char* description,
        const char* extensions);
    void SetFolderPath(const char* path);
    void SetFolderIdPath(const char* path);
    void GetCurrentPath(String& out) const;
    // The path text of the current folder: local "a/b/", drives "/a/b/".
    void GetListPath(String& out) const;
    bool OpenFilterSelectorPanel();
    bool OpenMenu(int px, int py);
    bool CollectSelectedFiles();
    bool GoUp();
    // Whether the extension of name (from its last ".") is one of the filter's.
    static bool MatchesFilter(const char* fileName, const char* filter);

    // Online drives.
    bool OpenDriveAuth();
    bool QueueDownload(const FolderEntry& row, String& targetFolder, String& fileName);
    // Starts the download worker; false when it could not start.
    static bool StartDownloadWorker();
    static void DownloadWorker();

    int saveMode = 0;
    uint8_t folderMode = 0;
    String rootFolder;
    uint8_t multiSelect = 0;
    uint8_t onlineDrives = 1;
    uint8_t downloadMode = 0;
    uint8_t asyncOpen = 0;
    int source = SourcePlaces;
    Array<String> folderNames;
    Array<String> folderIds;
    String filterText;
    Array<FolderEntry> selection;
    Array<FileFilter> filters;
    String driveAuthText;
    Property SaveFileName;
    Property GoogleDriveCode;
    Property DropboxCode;
    Property OneDriveCode;
    Panel* host = nullptr; // not owned
    FileListPanel* fileListPanel = nullptr; // a child
    Panel* filterPanel = nullptr; // owned by the pop-up host while open
    Panel* menuPanel = nullptr; // kept between openings; owned by the selector when closed

    // Whether the selector is still alive: a worker's completion, run later
    // on the interface thread, checks before it touches the selector.
    static bool IsAlive(const FileSelector* selector);

    // A drive listing fetched on a worker: the next ListRows of that folder
    // builds its rows from it instead of asking the drive again.
    struct FetchedListing {
        bool held = false;
        int source = 0;
        String folderId;
        DriveResult result = DriveResult::Failed;
        String authText;
        Array<FolderEntry> entries;
    };
    FetchedListing fetched;

    // Where the shown rows were listed: a drive listing that fails or is
    // stopped goes back there, so the path and the rows still agree.
    struct ListedPlace {
        bool held = false;
        int source = 0;
        Array<String> names;
        Array<String> ids;
    };
    ListedPlace shown;
    // A drive listing of this selector runs on the worker.
    uint8_t listing = 0;
    // Stepped by every listing asked for, the running one's included: a
    // completion whose number is no longer the last was stopped or left.
    uint32_t listingTicket = 0;

private:
    // The rows of the current folder: 1 listed, 0 failed, 2 the drive wants
    // authorisation.
    int ListRows();
    int StartListing();
    void KeepShown();
    void BackToShown();
    const char* CurrentFolderId() const;
    void LayOutAgain();
    bool AddRow(const FolderEntry& entry, int icon, const char* second, int box, bool checkable);
    void DriveListError(const char* title, const char* detail, int kind);
    bool StartOpenWorker(FileListItem* row, int px, int py);
    static bool StartOpen(FileSelector* s, std::function<void(bool ok)> next);
};

// The extensions of every supported layer: the "All layers" filter.
extern const char* const kAllLayerExtensions;

// What the selector needs of the online drives; the drives subsystem puts
// its clients here. Until then the null client answers that drives are not
// available. Tests put a fake here.
class DriveClient {
public:
    virtual ~DriveClient() = default;
    // A folder of an online drive (a FileSource): listed, sign-in wanted
    // (authText then holds the address to visit), or failed after its own
    // message. Entries come as FolderEntry with the drive's ids. A set stop
    // ends the request (Failed, no message).
    virtual DriveResult GetFileList(int kind, const char* code, const char* folderId, String& authText,
        Array<FolderEntry>& out, const std::atomic<bool>* stop = nullptr);
    // OneDrive: exchanges a pasted code for a stored token.
    virtual bool GetRefreshToken(const char* code, const std::atomic<bool>* stop = nullptr);
    // Fetches a file and its companions into targetFolder: Complete when
    // all arrived. fileName may come back numbered when the name was taken.
    // progress is the job's entry holder.
    virtual PackResult GetFilePack(int kind, const char* fileId, const char* driveFolder,
        const char* targetFolder, String& fileName, const char* authText, int jobIndex,
        ProgressEntry** progress);
    // Sends a local file and its companions into the drive folder of kind:
    // Complete when all arrived (otherwise after the drive's own messages).
    // Called on an upload worker.
    virtual PackResult UploadFilePack(
        int kind, const char* localPath, const char* driveFolder, const char* authText);
    // The authorisation pop-up: a close header, "Get one" (icon 98, 101 or
    // 104 for Google Drive, Dropbox, OneDrive) that opens the address in the
    // browser, and the code input three units high. Answers what opening
    // answered; without a host nothing happens and the input stays the
    // caller's.
    virtual bool OpenAuthPanel(int kind, const char* address, Input* codeInput, Property* code, Panel* host);
    // Whether the machine has a default route.
    virtual bool IsNetworkAvailable();
};

DriveClient& GetDriveClient();
// Null puts back the client that answers nothing.
void SetDriveClient(DriveClient* client);

// One picked drive file on its way into the project folder.
struct SelectedFile {
    String fileId;
    String driveFolder;
    String targetFolder;
    String fileName;
    String authText;
    int kind = 0;
    int state = 0; // 0 new, 1 being fetched, 2 fetched or failed, 3 handed over
    uint8_t failed = 0; // the fetch did not bring the file
    // Where the worker keeps the job's progress entry; shared so the holder
    // stays put while the list grows.
    std::shared_ptr<ProgressEntry*> progress;
    // Uploads (states 4 queued, 5 done): the local file sent, and whether
    // an upload worker has taken the job, so that no two workers send it.
    String localPath;
    uint8_t claimed = 0;
};

// The program-wide download list; entries are never removed. Reach it only
// under SelectedFileLock.
Array<SelectedFile>& SelectedFileList();
std::mutex& SelectedFileLock();
// Taken (test-and-set) by the download worker's starter; cleared in a UI
// task once the worker is done.
std::atomic<uint8_t>& DownloadBusy();
// The worker's pauses in milliseconds: after each job, then before and
// after the message to the window. Tests shorten them.
struct DownloadPauses {
    int perJob = 300;
    int beforeMessage = 1000;
    int afterMessage = 4000;
};
DownloadPauses& DownloadWorkerPauses();

// For the handler of RequestOpenDownloaded, which the worker posts when its
// jobs are done: the paths of the jobs fetched since the
// last call, moved to state 3. Failed jobs move to state 3 too, but are not
// handed over.
void TakeFetchedFiles(Array<String>& paths);

// A name from a drive listing that may become the last component of a
// local path: not empty, no "/", "\", no "." or "..", no control bytes.
bool IsSafeFileName(const char* name);
