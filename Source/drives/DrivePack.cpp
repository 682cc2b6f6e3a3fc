#include "drives/Drives.h"

#include "foundation/CallTrace.h"
#include "foundation/FileOps.h"
#include "foundation/HttpClient.h"
#include "foundation/LogWriter.h"
#include "foundation/TransferLists.h"
#include "ui/files/FileSelector.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Family {
    const char* main;
    const char* companions[4]; // null ends; "" is the base name alone
    uint8_t required;           // bit i: companion i must be there
};

const Family kFamilies[] = {
    { ".map", { ".tab" }, 0x1 },
    { ".shp", { ".shx", ".dbf", ".prj", ".cpg" }, 0x2 },
    { ".mif", { ".mid" }, 0x1 },
    { ".tif", { ".tfw" }, 0 },
    { ".jpg", { ".jgw" }, 0 },
    { ".png", { ".pgw" }, 0 },
    { ".bil", { ".hdr" }, 0x1 },
    { ".ers", { "" }, 0x1 },
};

struct Member {
    std::string suffix; // appended to the base name
    bool required = false;
    std::string remote;
    std::string local;
    bool fetched = false;
};

// The pieces of a requested name: its extension (from the last "." of the
// whole text), the file part and its base name.
struct Names {
    std::string extension;
    std::string base;
};

bool SplitName(const char* requested, Names& out)
{
    std::string text = requested ? requested : "";
    size_t dot = text.rfind('.');
    out.extension = dot == std::string::npos ? std::string() : text.substr(dot);
    // A dot in a folder name is no extension.
    if (out.extension.find('/') != std::string::npos)
        out.extension.clear();
    size_t slash = text.rfind('/');
    std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    size_t fileDot = file.rfind('.');
    out.base = fileDot == std::string::npos ? file : file.substr(0, fileDot);
    // The base names local files: it must stay one plain name in the folder.
    return !file.empty() && IsSafeFileName(file.c_str()) && !out.base.empty();
}

const Family* FamilyOf(const std::string& extension)
{
    String ext(extension.c_str());
    for (const Family& f : kFamilies)
        if (ext == f.main)
            return &f;
    return nullptr;
}

// Main file first, then the companions in table order.
std::vector<Member> MembersOf(const Family* family, const std::string& extension)
{
    std::vector<Member> members;
    if (!family) {
        members.push_back(Member { extension, true, {}, {}, false });
        return members;
    }
    members.push_back(Member { family->main, true, {}, {}, false });
    for (int i = 0; i < 4 && family->companions[i]; ++i)
        members.push_back(Member { family->companions[i], (family->required >> i & 1) != 0, {}, {}, false });
    return members;
}

void NameMembers(std::vector<Member>& members, const std::string& base, const std::string& localBase)
{
    for (Member& m : members) {
        m.remote = base + m.suffix;
        m.local = localBase + m.suffix;
    }
}

// Raises the local base's number until no member names an existing local
// path. False when the base reached its length limit while a name is still
// taken: the renumbering cannot advance any further.
bool FreeLocalNames(std::vector<Member>& members, const std::string& base, const std::string& folder)
{
    String localBase(base.c_str());
    for (;;) {
        NameMembers(members, base, localBase.GetText());
        bool taken = false;
        for (const Member& m : members)
            taken = taken || FileExists((folder + m.local).c_str()) != 0;
        if (!taken)
            return true;
        std::string before = localBase.GetText();
        localBase.IncrementNumber(64);
        if (before == localBase.GetText())
            return false;
    }
}

struct Ops {
    DriveResult (*list)(const char* folder, String& authURL, Array<FileInfo>& list);
    DriveResult (*get)(const char* id, const char* base, const char* name, String& authURL, int job);
    int progressKind;
};

// The single downloads find the job's progress holder in the transfer list;
// the pack puts it there for its job.
bool PrepareJob(int jobIndex, ProgressEntry**& holder)
{
    std::lock_guard<std::mutex> hold(SelectedFileLock());
    if (jobIndex < 0 || jobIndex >= SelectedFileList().GetCount() || !SelectedFileList()[jobIndex].progress)
        return false;
    holder = SelectedFileList()[jobIndex].progress.get();
    while (DriveTransferItems().GetCount() <= jobIndex)
        if (!DriveTransferItems().Add(DriveTransferItem()))
            return false;
    DriveTransferItems()[jobIndex].progress = holder;
    return true;
}

// A step that failed or asked for a sign-in ends the pack alike.
PackResult PackOf(DriveResult step)
{
    return step == DriveResult::SignIn ? PackResult::SignIn : PackResult::Failed;
}

PackResult GetPack(const Ops& ops, const char* id, const char* folder, const char* localFolder, String& name,
    String& authURL, int jobIndex)
{
    ProgressEntry** holder = nullptr;
    if (!PrepareJob(jobIndex, holder))
        return PackResult::Failed;
    authURL.Clear();
    Names names;
    if (name.IsEmpty() || !SplitName(name.GetText(), names))
        return PackResult::Failed;
    std::string local = localFolder ? localFolder : "";
    if (local.empty() || local.back() != '/')
        return PackResult::Failed;
    const Family* family = FamilyOf(names.extension);
    std::vector<Member> members = MembersOf(family, names.extension);
    Array<FileInfo> listing;

    if (!family) {
        // A single file: fetched by its id, listed or not.
        const DriveResult listed = ops.list(folder ? folder : "", authURL, listing);
        if (listed != DriveResult::Done)
            return PackOf(listed);
        int64_t total = 0;
        for (const FileInfo& entry : listing) {
            if (entry.sortName == name) {
                total = entry.size;
                break;
            }
        }
        if (!FreeLocalNames(members, names.base, local))
            return PackResult::Failed;
        name.Set(members[0].local.c_str());
        ProgressEntry::Update(holder, name.GetText(), total, ops.progressKind);
        const DriveResult got
            = ops.get(id ? id : "", local.c_str(), members[0].local.c_str(), authURL, jobIndex);
        return got == DriveResult::Done ? PackResult::Complete : PackOf(got);
    }

    if (!FreeLocalNames(members, names.base, local))
        return PackResult::Failed;
    name.Set(members[0].local.c_str());
    const DriveResult listed = ops.list(folder ? folder : "", authURL, listing);
    if (listed != DriveResult::Done)
        return PackOf(listed);

    int64_t total = 0;
    size_t seen = 0;
    std::vector<bool> counted(members.size(), false);
    for (const FileInfo& entry : listing) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (!counted[i] && !entry.folder && entry.sortName == members[i].remote.c_str()) {
                counted[i] = true;
                total += entry.size;
                ++seen;
                break;
            }
        }
        if (seen == members.size())
            break;
    }
    ProgressEntry::Update(holder, name.GetText(), total, ops.progressKind);

    size_t fetched = 0;
    for (const FileInfo& entry : listing) {
        for (Member& m : members) {
            // The same name in two letter cases is fetched once.
            if (m.fetched || entry.folder || entry.sortName != m.remote.c_str())
                continue;
            const DriveResult got
                = ops.get(entry.name.GetText(), local.c_str(), m.local.c_str(), authURL, jobIndex);
            if (got != DriveResult::Done)
                return PackOf(got);
            m.fetched = true;
            ++fetched;
            break;
        }
        if (fetched == members.size())
            return PackResult::Complete;
    }
    bool complete = true;
    for (const Member& m : members)
        complete = complete && (m.fetched || !m.required);
    if (complete)
        return PackResult::Complete;
    for (const Member& m : members)
        DeletePath((local + m.local).c_str());
    return PackResult::MemberMissing;
}

PackResult UploadPack(
    DriveResult (*upload)(const String& local, const char* folder, String& authURL, HttpKeptConnection& kept),
    const String& localPath, const char* remoteFolder, String& authURL)
{
    std::string path = localPath.GetText() ? localPath.GetText() : "";
    size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return PackResult::Failed;
    std::string folder = path.substr(0, slash + 1);
    Names names;
    if (!SplitName(path.c_str(), names))
        return PackResult::Failed;
    const Family* family = FamilyOf(names.extension);
    std::vector<Member> members = MembersOf(family, names.extension);
    NameMembers(members, names.base, names.base);
    for (const Member& m : members)
        if (m.required && FileExists((folder + m.local).c_str()) == 0)
            return PackResult::MemberMissing;
    // One handshake for the whole pack; the transfer layer gives a member a
    // fresh connection when the last answer left bytes behind.
    HttpKeptConnection kept;
    for (const Member& m : members) {
        std::string member = folder + m.local;
        if (!m.required && FileExists(member.c_str()) == 0)
            continue;
        const DriveResult sent = upload(String(member.c_str()), remoteFolder ? remoteFolder : "", authURL, kept);
        if (sent != DriveResult::Done)
            return PackOf(sent);
    }
    return PackResult::Complete;
}

DriveResult DropboxList(const char* folder, String& authURL, Array<FileInfo>& list)
{
    return Dropbox::GetFileList("", folder, authURL, list);
}

DriveResult GoogleList(const char* folder, String& authURL, Array<FileInfo>& list)
{
    return GoogleDrive::GetFileList("", folder, authURL, list);
}

const Ops kDropboxOps { DropboxList, Dropbox::GetFile, 103 };
const Ops kOneDriveOps { OneDrive::GetFileList, OneDrive::GetFile, 106 };
const Ops kGoogleOps { GoogleList, GoogleDrive::GetFile, 100 };

} // namespace

PackResult Dropbox::GetFilePack(const char* id, const char* folder, const char* localFolder, String& name,
    String& authURL, int jobIndex)
{
    CallTrace trace("Dropbox::GetFilePack");
    return GetPack(kDropboxOps, id, folder, localFolder, name, authURL, jobIndex);
}

PackResult OneDrive::GetFilePack(const char* id, const char* folder, const char* localFolder, String& name,
    String& authURL, int jobIndex)
{
    CallTrace trace("OneDrive::GetFilePack");
    return GetPack(kOneDriveOps, id, folder, localFolder, name, authURL, jobIndex);
}

PackResult GoogleDrive::GetFilePack(const char* id, const char* folder, const char* localFolder, String& name,
    String& authURL, int jobIndex)
{
    CallTrace trace("GoogleDrive::GetFilePack");
    return GetPack(kGoogleOps, id, folder, localFolder, name, authURL, jobIndex);
}

PackResult Dropbox::UploadFilePack(const String& localPath, const char* remoteFolder, String& authURL)
{
    CallTrace trace("Dropbox::UploadFilePack");
    return UploadPack(Dropbox::UploadFile, localPath, remoteFolder, authURL);
}

PackResult OneDrive::UploadFilePack(const String& localPath, const char* remoteFolder, String& authURL)
{
    CallTrace trace("OneDrive::UploadFilePack");
    return UploadPack(OneDrive::UploadFile, localPath, remoteFolder, authURL);
}

PackResult GoogleDrive::UploadFilePack(const String& localPath, const char* remoteFolder, String& authURL)
{
    CallTrace trace("GoogleDrive::UploadFilePack");
    return UploadPack(GoogleDrive::UploadFile, localPath, remoteFolder, authURL);
}
