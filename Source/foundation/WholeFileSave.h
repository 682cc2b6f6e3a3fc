#pragma once

#include "foundation/File.h"

#include <cstddef>
#include <functional>
#include <string>

// The one whole-file save. The new content goes to a temporary file beside
// the target (target + tempSuffix), which is written, closed, forced to the
// disk and renamed over the target; the folder is forced as well. Every step
// goes through File, so the save tests' fault seam (File::FailNth) reaches
// each of them. Whatever fails, the temporary file is removed and the target
// is left as it was: the old file whole, or no file.
//
// A target that is a folder is refused. A temporary file already there is a
// crash's leftover and is replaced, unless refuseStale says it may belong to
// another writer that is still at work.
enum class SaveResult {
    Saved,
    BadTarget,      // empty path, or a folder where the file should be
    StaleTemporary, // refuseStale and a temporary file already there
    CannotCreate,   // the temporary file could not be made (read-only folder, ...)
    WriteFailed,    // a write, the flush or the close failed (a full disk, ...)
    RenameFailed,   // forcing to the disk or the rename failed
};

struct WholeFileOptions {
    int flags = 0;             // File::kText and File::kPrivate are honoured
    int codePage = 1209;       // the File's code page for text writes
    const char* tempSuffix = ".rvtmp";
    bool refuseStale = false;
    // The path the body's File answers in GetPath (SaveWholeFile), for
    // texts that write paths relative to another file than the temporary one.
    const char* pathSeen = nullptr;
};

// body writes the whole content into the open temporary file; false stops
// the save (WriteFailed).
SaveResult SaveWholeFile(const char* path, const std::function<bool(File&)>& body,
    const WholeFileOptions& options = {});
// The same for bytes already in memory.
SaveResult SaveWholeFile(const char* path, const void* bytes, size_t size,
    const WholeFileOptions& options = {});

// The same save for writers that fill the file over several calls (records
// appended, a header sought back to): Start opens file on the temporary
// file, Finish closes it and renames it over the target when everything was
// written. A writer abandoned or destroyed before Finish removes the
// temporary file and leaves the target as it was.
class WholeFileWriter {
public:
    WholeFileWriter() = default;
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter&) = delete;
    WholeFileWriter& operator=(const WholeFileWriter&) = delete;

    SaveResult Start(File& file, const char* path, const WholeFileOptions& options = {});
    SaveResult Finish(bool written);
    void Abandon();
    bool Started() const { return m_file != nullptr; }

private:
    File* m_file = nullptr;
    std::string m_path;
    std::string m_temp;
};

inline bool Saved(SaveResult r) { return r == SaveResult::Saved; }
// A short English text for logs and messages ("the disk refused the write").
const char* SaveResultText(SaveResult r);
// True when saved; otherwise the user is told, with the file's path, that it
// could not be made or written.
bool SavedOrTold(SaveResult r, const char* path);
