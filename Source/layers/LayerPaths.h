#pragma once

#include "foundation/String.h"

// What the layer block reader asks of the disk about the paths it reads.
// The plain object works on the real disk; tests give their own answers.
class LayerFileAccess {
public:
    virtual ~LayerFileAccess() = default;
    // 0 missing, 1 a file, 2 a folder.
    virtual int Exists(const char* path);
    // Creates every missing folder of a "/"-separated path; -1 on failure.
    virtual int MakeFolders(const char* path);
    // Replaces the global code lists from a ".cdt" file; true when it loaded.
    virtual bool LoadCodeLists(const char* path);
};

// True when path lies inside folder (a path ending in "/"), comparing the
// two after "." and ".." segments are worked out; a path that climbs above
// its start, or an empty folder, is never inside.
bool IsPathInsideFolder(const char* path, const char* folder);

// The Source of a layer block read from the project file at projectPath:
// false when the value is to be ignored ("0", empty). Backslashes become
// "/", the value is resolved against the project's folder and its missing
// folder is created, but only inside the project's folder. When that path
// does not exist, its file name in the project's folder is taken if that
// exists. In mode 2 (a project text from the cloud) a path outside the
// project's folder becomes its file name inside it.
bool ResolveSourcePath(const char* projectPath, const char* value, int mode, LayerFileAccess& files, String& out);

// The CdtFile of a layer block: the value resolved against the project's
// folder, or "general.cdt" of dataFolder when that is missing; false when
// the value is to be ignored.
bool ResolveCdtPath(const char* projectPath, const char* value, const char* dataFolder, LayerFileAccess& files,
    String& out);

// A path value as the layer block stores it: relative to the folder of the
// project file being written; "0" and the empty text stay as they are.
void MakeStoredPath(const char* projectPath, const char* value, String& out);
