#include "foundation/FileOps.h"
#include "foundation/WholeFileSave.h"

#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "platform/FileSystem.h"

#include <cstring>
#include <string>

namespace {

bool IsEmptyPath(const char* path)
{
    return !path || !*path;
}

double ToTimeValue(const Platform::PathStat& st)
{
    return MakeTime(st.year, st.month, st.day, st.hour, st.minute, st.second);
}

std::string WithSlash(const char* folder)
{
    std::string s = folder ? folder : "";
    if (!s.empty() && s.back() != '/')
        s += '/';
    return s;
}

// The extension of a name: from its last "." to the end, empty without one.
const char* ExtensionOf(const char* name)
{
    return std::strrchr(name, '.');
}

} // namespace

int FileExists(const char* path)
{
    Platform::PathStat st;
    if (IsEmptyPath(path))
        return 0;
    // "\" counts as "/", as in File::Open.
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    if (!Platform::StatPath(native, st))
        return 0;
    return st.folder ? 2 : 1;
}

int CreateFolders(const char* path)
{
    if (IsEmptyPath(path) || FileExists(path) != 0)
        return 0;
    std::string text = path;
    // A folder made at the same moment by another thread is as good as ours.
    auto ensure = [](const std::string& prefix) {
        return FileExists(prefix.c_str()) != 0 || Platform::MakeFolder(prefix)
            || FileExists(prefix.c_str()) == 2;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && !ensure(text.substr(0, i + 1)))
            return -1;
    }
    if (text.back() != '/' && !ensure(text + '/'))
        return -1;
    return 1;
}

bool CopyPath(const char* source, const char* destination)
{
    switch (FileExists(source)) {
    case 0:
        return true;
    case 2:
        return CopyFolderTree(source, destination);
    default:
        return !IsEmptyPath(destination) && Platform::CopyFileNoReplace(source, destination);
    }
}

bool CopyFolderTree(const char* sourceFolder, const char* destinationFolder)
{
    // A folder reached as a plain entry (a name starting with ".") arrives
    // without its "/"; paths are built below it all the same.
    std::string from = WithSlash(sourceFolder);
    std::string to = WithSlash(destinationFolder);
    if (to.empty())
        return false;
    if (FileExists(to.c_str()) == 0)
        CreateFolders(to.c_str());
    Array<FileInfo> list;
    ListFolderFiles(from.c_str(), list, nullptr);
    for (const FileInfo& entry : list) {
        std::string src = from + entry.sortName.GetText();
        std::string dst = to + entry.sortName.GetText();
        if (entry.folder)
            CopyFolderTree((src + '/').c_str(), (dst + '/').c_str());
        else if (!CopyPath(src.c_str(), dst.c_str()))
            return false;
    }
    return true;
}

bool MovePath(const char* source, const char* destination)
{
    switch (FileExists(source)) {
    case 0:
        return true;
    case 2:
        return IsEmptyPath(destination) || !Platform::MoveNoReplace(source, destination);
    default:
        return !IsEmptyPath(destination) && Platform::MoveNoReplace(source, destination);
    }
}

bool DeletePath(const char* path)
{
    if (IsEmptyPath(path))
        return true;
    // A link goes as a link, whatever it points at (or if it points nowhere).
    if (Platform::IsSymbolicLink(path))
        return Platform::RemoveFile(path);
    switch (FileExists(path)) {
    case 0:
        return true;
    case 2:
        return Platform::RemoveTree(path);
    default:
        return Platform::RemoveFile(path);
    }
}

namespace {

// Each generation after the path, newest first: ".bk1", ".bk2", ".bk3".
constexpr int kGenerations = 3;

std::string GenerationPath(const std::string& base, int n)
{
    return n == 0 ? base : base + ".bk" + std::to_string(n);
}

// The name generation n waits under until the save has taken.
std::string StagedPath(const std::string& base, int n)
{
    return GenerationPath(base, n) + ".next";
}

} // namespace

bool StageBackupFiles(const char* path)
{
    if (IsEmptyPath(path) || FileExists(path) != 1)
        return true;
    const std::string base = path;
    bool gap = false;
    for (int n = 1; n <= kGenerations; ++n) {
        const std::string from = GenerationPath(base, n - 1), staged = StagedPath(base, n);
        if (Platform::SameFile(from, staged))
            continue;
        if (FileExists(staged.c_str()) == 2)
            return false; // somebody's folder, not a leftover of ours
        // A leftover of an earlier stage is replaced. A missing generation
        // is filled by the one before it; the older ones stay where they are.
        if (!DeletePath(staged.c_str()))
            return false;
        gap = gap || FileExists(from.c_str()) != 1;
        if (gap)
            continue;
        if (!Platform::LinkFile(from, staged)
            && !(Platform::CopyFileNoReplace(from, staged) && Platform::SyncFile(staged)))
            return false;
    }
    return true;
}

bool PromoteStagedBackups(const char* path)
{
    if (IsEmptyPath(path))
        return true;
    const std::string base = path;
    for (int n = kGenerations; n >= 1; --n) {
        const std::string staged = StagedPath(base, n);
        if (FileExists(staged.c_str()) == 1
            && !Platform::ReplaceFile(staged, GenerationPath(base, n), false))
            return false;
    }
    return true;
}

void DropStagedBackups(const char* path)
{
    if (IsEmptyPath(path))
        return;
    for (int n = 1; n <= kGenerations; ++n)
        DeletePath(StagedPath(path, n).c_str());
}

bool ListFolderFiles(const char* folder, Array<FileInfo>& list, const char* filter)
{
    list.Clear();
    if (IsEmptyPath(folder))
        return false;
    String filterText;
    if (filter)
        filterText.Set(filter);
    // Entries the filter drops are dropped before they are examined.
    auto kept = [&](const char* name, bool folder) {
        if (!filter || (folder && name[0] != '.'))
            return true;
        const char* ext = ExtensionOf(name);
        return ext && filterText.FindNoCase(ext) >= 0;
    };
    bool ok = Platform::ListFolder(folder, [&](const Platform::FolderEntry& entry) {
        const bool isFolder = entry.stat.folder && entry.name[0] != '.';
        if (!kept(entry.name.c_str(), entry.stat.folder))
            return;
        FileInfo* info = list.AddEmpty();
        if (!info)
            return;
        *info = FileInfo();
        info->name.Set(entry.name.c_str());
        info->sortName.Set(entry.name.c_str());
        info->modified = ToTimeValue(entry.stat);
        info->size = entry.stat.size;
        info->folder = isFolder ? 1 : 0;
    }, kept);
    if (!ok)
        return false;
    if (list.GetCount() > 1)
        list.Sort(0, list.GetCount() - 1, CompareFileInfo);
    return true;
}

int CompareFileInfo(const FileInfo* a, const FileInfo* b)
{
    return CompareTextPtrNoCase(&a->sortName, &b->sortName);
}

int64_t GetFileSize(const char* path)
{
    Platform::PathStat st;
    if (IsEmptyPath(path) || !Platform::StatPath(path, st))
        return -1;
    return st.size;
}

double GetFileModifiedTime(const char* path)
{
    Platform::PathStat st;
    if (IsEmptyPath(path) || !Platform::StatPath(path, st))
        return -1;
    return ToTimeValue(st);
}

bool WriteLinesReplacing(const char* path, const char* text, int flags, const char* tempSuffix, bool refuseStale)
{
    if (IsEmptyPath(path) || !text)
        return false;
    WholeFileOptions options;
    options.flags = flags & File::kText;
    options.tempSuffix = tempSuffix;
    options.refuseStale = refuseStale;
    return Saved(SaveWholeFile(path, [text](File& file) {
        std::string line;
        const char* p = text;
        while (*p) {
            const char* end = std::strchr(p, '\n');
            const size_t n = end ? size_t(end - p) : std::strlen(p);
            line.clear();
            for (size_t k = 0; k < n; ++k) {
                if (p[k] != '\r')
                    line.push_back(p[k]);
            }
            if (!file.WriteLine(line.c_str()))
                return false;
            p += n + (end ? 1 : 0);
        }
        return true;
    }, options));
}
