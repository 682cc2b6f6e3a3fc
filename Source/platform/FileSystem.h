#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// File-system primitives by path. Moves and copies never overwrite an
// existing target and tree deletes never follow symbolic links, so a crafted
// link can neither redirect a delete nor make a move clobber a file.
namespace Platform {

struct PathStat {
    bool folder = false;
    int64_t size = 0;
    // Last modification in local time, whole seconds.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Follows symbolic links, like a plain stat. False when the path cannot be
// examined.
bool StatPath(const std::string& path, PathStat& out);

// True when the path names a symbolic link (never followed).
bool IsSymbolicLink(const std::string& path);

// Creates one folder; false when it cannot (also when something is there).
bool MakeFolder(const std::string& path);

// Copies a regular file's bytes, permissions and modification time. Fails
// when the destination exists; a failed copy leaves no destination behind.
bool CopyFileNoReplace(const std::string& source, const std::string& destination);

// Renames a file or folder; fails when the destination exists. A file moves
// across file systems by copy and delete; a folder does not.
bool MoveNoReplace(const std::string& source, const std::string& destination);

// Renames a finished temporary file over its destination in one step, so the
// destination is always either the old or the new file. The file reaches the
// disk before the rename and the folder after it, so a power cut leaves one
// of the two as well; without sync the caller has done both or does them.
bool ReplaceFile(const std::string& source, const std::string& destination, bool sync = true);

// A file's bytes, or a folder's entries (renames, new and removed names),
// forced to the disk. False when the path cannot be opened or the disk fails.
bool SyncFile(const std::string& path);
bool SyncFolder(const std::string& folder);

// Gives an existing file a second name in the same file system; fails when
// the new name exists or the file system has no hard links.
bool LinkFile(const std::string& existing, const std::string& newName);

// True when both paths name the same file (one with two names).
bool SameFile(const std::string& a, const std::string& b);

// Cuts or extends a regular file to length bytes.
bool ResizeFile(const std::string& path, int64_t length);

// Creates a new file for binary writing: fails when anything, a symbolic
// link included, already has the name, so a planted link is never followed
// and no other file is truncated. privateFile makes it readable by its owner
// only. Null on failure; the caller closes the stream.
std::FILE* CreateNewFile(const std::string& path, bool privateFile);

// Opens a regular file (a link to one too) for binary reading. Anything else
// is refused, without waiting: a FIFO would block until a writer came.
std::FILE* OpenRegularFile(const std::string& path);

// The descriptor form of OpenRegularFile; -1 on failure.
int OpenRegularDescriptor(const std::string& path);

// Removes a file or a symbolic link itself (never the link's target).
bool RemoveFile(const std::string& path);

// Removes a folder with everything below it; links inside are removed as
// links. A path that is itself a link only loses the link.
bool RemoveTree(const std::string& path);

struct FolderEntry {
    std::string name;
    PathStat stat;
};

// Calls visit for every entry of the folder except "." and "..". Entries that
// cannot be examined (a dangling link) are reported with the link's own data.
// False when the folder cannot be opened.
// With wanted, an entry whose type the listing itself gives (a file or a
// folder, not a link) is first offered by name and type, and one it declines
// is passed over without being examined.
bool ListFolder(const std::string& folder, const std::function<void(const FolderEntry&)>& visit,
    const std::function<bool(const char* name, bool folder)>& wanted = nullptr);

// The names of the folder's entries except "." and ".." and whether each is
// a folder, for a caller that needs nothing more: only an entry whose type
// the listing does not give (a link) is examined, and is a folder when it
// leads to one. False when the folder cannot be opened.
bool ListFolderKinds(
    const std::string& folder, const std::function<void(const char* name, bool folder)>& visit);

} // namespace Platform
