#include "layers/LayerPaths.h"

#include "features/CodeList.h"
#include "foundation/FileOps.h"
#include "foundation/Paths.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsIgnoredValue(const char* value)
{
    return !value || !*value || std::strcmp(value, "0") == 0;
}

// The segments of a path after "." and ".." are worked out; false when a
// ".." climbs above the start.
bool NormaliseSegments(const char* path, std::vector<std::string>& out)
{
    out.clear();
    std::string segment;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == 0) {
            if (segment == "..") {
                if (out.empty())
                    return false;
                out.pop_back();
            } else if (segment != "." && !(segment.empty() && !out.empty())) {
                // An empty first segment keeps a leading "/" apart.
                out.push_back(segment);
            }
            segment.clear();
            if (*p == 0)
                return true;
        } else {
            segment += *p;
        }
    }
}

// The part after the last "/"; "." and ".." are no file names.
std::string FileNameOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    std::string name = slash ? slash + 1 : path;
    if (name == "." || name == "..")
        name.clear();
    return name;
}

} // namespace

int LayerFileAccess::Exists(const char* path)
{
    return FileExists(path);
}

int LayerFileAccess::MakeFolders(const char* path)
{
    return CreateFolders(path);
}

bool LayerFileAccess::LoadCodeLists(const char* path)
{
    return GetGlobalEnums().Load(path);
}

bool IsPathInsideFolder(const char* path, const char* folder)
{
    if (!path || !folder || !*folder)
        return false;
    std::vector<std::string> inner;
    std::vector<std::string> outer;
    if (!NormaliseSegments(path, inner) || !NormaliseSegments(folder, outer))
        return false;
    // A folder path ends in "/", which leaves an empty last segment.
    if (!outer.empty() && outer.back().empty())
        outer.pop_back();
    if (outer.empty() || inner.size() <= outer.size())
        return false;
    for (size_t k = 0; k < outer.size(); ++k) {
        if (inner[k] != outer[k])
            return false;
    }
    return true;
}

bool ResolveSourcePath(const char* projectPath, const char* value, int mode, LayerFileAccess& files, String& out)
{
    if (IsIgnoredValue(value))
        return false;
    String slashed(value);
    slashed.BackslashToSlash();
    String projectFolder;
    GetFolderOfPath(projectPath ? projectPath : "", projectFolder);

    String first;
    ResolveRelativePath(first, projectPath, slashed.GetText());
    // A received project names its files inside its own folder: anything
    // else would let the empty data file saved after a cloud load overwrite
    // a file elsewhere.
    if (mode == 2 && !IsPathInsideFolder(first.GetText(), projectFolder.GetText())) {
        std::string name = FileNameOf(first.GetText());
        if (name.empty())
            return false;
        first.Set((std::string(projectFolder.GetText()) + name).c_str());
    }

    String folder;
    GetFolderOfPath(first.GetText(), folder);
    if (!folder.IsEmpty() && IsPathInsideFolder(first.GetText(), projectFolder.GetText())
        && files.Exists(folder.GetText()) == 0)
        files.MakeFolders(folder.GetText());

    if (files.Exists(first.GetText()) != 0) {
        out = first;
        return true;
    }
    String second;
    ResolveRelativePath(second, projectPath, FileNameOf(first.GetText()).c_str());
    out = !second.IsEmpty() && files.Exists(second.GetText()) != 0 ? second : first;
    return true;
}

bool ResolveCdtPath(const char* projectPath, const char* value, const char* dataFolder, LayerFileAccess& files,
    String& out)
{
    if (IsIgnoredValue(value))
        return false;
    String slashed(value);
    slashed.BackslashToSlash();
    ResolveRelativePath(out, projectPath, slashed.GetText());
    if (files.Exists(out.GetText()) == 0)
        out.MakePath(dataFolder, "general.cdt", nullptr);
    return true;
}

void MakeStoredPath(const char* projectPath, const char* value, String& out)
{
    if (IsIgnoredValue(value)) {
        out.Set(value ? value : "");
        return;
    }
    String folder;
    GetFolderOfPath(projectPath ? projectPath : "", folder);
    if (folder.IsEmpty() || !out.MakeRelativePath(folder.GetText(), value))
        out.Set(value);
}
