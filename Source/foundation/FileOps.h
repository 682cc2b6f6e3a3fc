#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

// File and folder operations by path. Paths are UTF-8 with "/" between
// folders, and a folder path ends with "/". Results are plain values; nothing
// here logs. Moves and copies never overwrite an existing target, and folder
// deletes never follow symbolic links.

// One entry of a file listing. Folder listings fill it as commented; the
// drive, cloud and file-selector lists give the texts their own meanings.
struct FileInfo {
    String name;       // the entry's name, no folder
    String sortName;   // the name again: listings sort by it, tree copies build paths from it
    String text3;      // empty in a folder listing
    double modified = 0; // local last-write time on the system's day count, whole seconds
    int64_t size = 0;  // bytes; 0 for folders
    uint8_t folder = 0; // 1 for a folder
    int flags = 1;
    String text4;      // empty in a folder listing
};

// 0: missing, empty or absent path; 2: a folder; 1: anything else that exists.
int FileExists(const char* path);

// Creates the path and every missing folder above it; the last segment is
// always taken for a folder. 1: created; 0: the path already existed or is
// empty; -1: a folder could not be created.
int CreateFolders(const char* path);

// Copies a file (never over an existing destination) or a folder tree. A
// missing or empty source gives true with nothing copied.
bool CopyPath(const char* source, const char* destination);

// Copies the files and folders of sourceFolder into destinationFolder, which
// is created when missing. Stops with false at the first file that cannot be
// copied (an existing target included), keeping what was copied so far.
bool CopyFolderTree(const char* sourceFolder, const char* destinationFolder);

// Renames a file or folder; an existing destination is never replaced. For a
// file the result is true when it moved. For a folder the result is
// inverted: false when it moved, true when it did not (callers rely on this).
// A missing or empty source gives true.
bool MovePath(const char* source, const char* destination);

// Deletes a file, or a folder with all its content (links inside are removed,
// never followed). A missing or empty path gives true.
bool DeletePath(const char* path);

// Three earlier generations (".bk1" to ".bk3", newest first) kept through a
// save that renames a new file over the path, in two steps so that a failed
// save changes none of them.
// StageBackupFiles gives each generation to come a name of its own beside
// the old ones (".bk1.next" a second name of the file, ".bk2.next" of
// ".bk1", ".bk3.next" of ".bk2"; copies forced to the disk where the file
// system has no links) and changes nothing else; run again it keeps what is
// staged right and redoes the rest. False when a generation could not be
// staged. A path that is no file stages nothing.
bool StageBackupFiles(const char* path);
// Once the new file is in place: each staged name renamed over its
// generation, oldest first (the old ".bk3" goes), so that at every moment
// each name holds its old generation or its new one; run again after a
// crash it finishes the rest. A missing generation is filled by the one
// before it and the older ones stay. False when a rename failed: the rest
// stay staged and the generations not yet renamed are the old ones.
bool PromoteStagedBackups(const char* path);
// Undoes a stage that is not promoted: every staged name removed.
void DropStagedBackups(const char* path);
// The staged name of the file itself: the old file, while a save that
// failed after its rename puts it back.
inline constexpr const char* kStagedFileSuffix = ".bk1.next";

// Fills list with the entries of folder, sorted by CompareFileInfo. With a
// filter, files stay only when their extension (from the last ".") occurs in
// the filter text, ignoring case; folders always stay. A folder whose name
// starts with "." is listed as a file. False when the folder cannot be read.
bool ListFolderFiles(const char* folder, Array<FileInfo>& list, const char* filter);

// Order of a listing: by sortName, folded to lower case, compared bytewise
// under the case fold; an entry without a sortName sorts last.
int CompareFileInfo(const FileInfo* a, const FileInfo* b);

// Size in bytes, -1 when the path cannot be examined.
int64_t GetFileSize(const char* path);

// Local modification time on the system's day count, -1 when the path cannot
// be examined.
double GetFileModifiedTime(const char* path);

// Writes text as lines (cut at LF, CR bytes dropped, a line end after each;
// File::kText in flags gives the byte-order mark and CR LF) to the new
// temporary file path + tempSuffix, renamed over path when all of it was
// written. An existing temporary file is refused when it may be another
// writer's (refuseStale), else taken for a crash's leftover and deleted.
bool WriteLinesReplacing(const char* path, const char* text, int flags, const char* tempSuffix, bool refuseStale);
