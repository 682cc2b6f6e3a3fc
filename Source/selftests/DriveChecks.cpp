#include "selftests/UnitTest.h"

#include "drives/Drives.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/String.h"
#include "ui/files/FileSelector.h"

#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr const char* kMapName = "osm_places_free.map";
constexpr const char* kTabName = "osm_places_free.tab";

struct DriveOps {
    int kind; // the selector's source kind
    const char* header;
    PackResult (*upload)(const String&, const char*, String&);
    DriveResult (*list)(const char*, const char*, String&, Array<FileInfo>&);
    PackResult (*pack)(const char*, const char*, const char*, String&, String&, int);
};

const DriveOps kGoogle = {SourceGoogleDrive, "Google Drive Unit Test", GoogleDrive::UploadFilePack,
    GoogleDrive::GetFileList, GoogleDrive::GetFilePack};
const DriveOps kDropbox = {SourceDropbox, "Dropbox Unit Test", Dropbox::UploadFilePack, Dropbox::GetFileList,
    Dropbox::GetFilePack};

// The selector whose authorisation panel a run opened: it lives until the
// drive's next run, as the panel's code input points at it. Held by plain
// pointer: the selectors' registry may be gone when the program exits.
FileSelector*& Selector(int kind)
{
    static FileSelector* google = nullptr;
    static FileSelector* dropbox = nullptr;
    return kind == SourceGoogleDrive ? google : dropbox;
}

// A download job of our own with its progress entry, finished on leaving.
class DownloadJob {
public:
    DownloadJob()
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        SelectedFile job;
        job.progress = std::make_shared<ProgressEntry*>(nullptr);
        m_progress = job.progress;
        if (SelectedFileList().Add(job))
            index = SelectedFileList().GetCount() - 1;
    }
    ~DownloadJob()
    {
        std::lock_guard<std::mutex> hold(SelectedFileLock());
        ProgressEntry::Finish(m_progress.get());
        if (index >= 0 && index < SelectedFileList().GetCount())
            SelectedFileList()[index].state = 3;
    }
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;
    int index = -1;

private:
    std::shared_ptr<ProgressEntry*> m_progress;
};

// Removes the local pack a download brought: the main file by the name it
// came back under, and the companion of the same stem.
void RemovePack(const std::string& workDir, const String& name)
{
    std::string main = workDir + (name.GetText() ? name.GetText() : "");
    const size_t dot = main.rfind('.');
    if (dot == std::string::npos || dot < workDir.size())
        return;
    const std::string stem = main.substr(0, dot);
    DeletePath((stem + ".map").c_str());
    DeletePath((stem + ".tab").c_str());
}

bool RunDriveCheck(const DriveOps& d, const char* workDir, const char* folder, Panel* host)
{
    if (!workDir || !*workDir)
        return false;
    const std::string w(workDir);
    String code;
    FileSelector*& kept = Selector(d.kind);
    delete kept;
    kept = nullptr;
    auto selector = std::make_unique<FileSelector>(host);
    const PackResult uploaded = d.upload(String((w + "SampleProject/" + kMapName).c_str()), folder, code);
    if (uploaded == PackResult::SignIn) {
        if (!host || !selector->SetUp(d.header, "", d.kind, "/", "/", "/", "", false, 0, false, false))
            return false;
        selector->driveAuthText.Set(code.GetText());
        if (!selector->OpenDriveAuth())
            return false;
        kept = selector.release();
        return true;
    }
    if (uploaded != PackResult::Complete)
        return false;
    Array<FileInfo> list;
    const char* listed = d.kind == SourceDropbox ? "/" : folder;
    if (d.list(code.GetText(), listed, code, list) != DriveResult::Done)
        return false;
    std::string mapId, tabId;
    for (int i = 0; i < list.GetCount(); ++i) {
        const FileInfo& entry = list[i];
        const char* id = entry.name.GetText() ? entry.name.GetText() : "";
        if (entry.sortName == kMapName)
            mapId = id;
        else if (entry.sortName == kTabName)
            tabId = id;
    }
    if (mapId.empty() || tabId.empty())
        return false;
    DownloadJob job;
    if (job.index < 0)
        return false;
    String name(kMapName);
    // A failed pack removes what it wrote itself; the name it answers then
    // may be a file of the user's.
    if (d.pack(mapId.c_str(), listed, workDir, name, code, job.index) != PackResult::Complete)
        return false;
    RemovePack(w, name);
    name.Set(kTabName);
    if (d.pack(tabId.c_str(), listed, workDir, name, code, job.index) != PackResult::Complete)
        return false;
    RemovePack(w, name);
    return true;
}

} // namespace

namespace UnitTest {

bool GoogleDriveTest(const char* workDir, const char* folderId, Panel* host)
{
    return RunDriveCheck(kGoogle, workDir, folderId ? folderId : "", host);
}

bool DropboxTest(const char* workDir, Panel* host)
{
    return RunDriveCheck(kDropbox, workDir, "", host);
}

} // namespace UnitTest
