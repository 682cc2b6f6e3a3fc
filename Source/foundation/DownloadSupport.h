#pragma once

// Shared by the download operations: destination names, the temporary file
// and the set of destinations being written by this process.

#include "foundation/File.h"
#include "foundation/WholeFileSave.h"

#include <cstdint>
#include <string>

namespace DownloadSupport {

constexpr char kTempSuffix[] = ".tmp";

// The destination of a download: String::MakePath of folder and file name
// (the folder, then the name's part after its last "/"). Names that come from remote listings (strict) must not
// hold a "/" at all. False for a name that could leave the folder.
bool BuildDestination(const char* folder, const char* fileName, bool strict, std::string& out);

// Marks a destination as being written; false when a download of this
// process already writes it. Release undoes Claim.
bool Claim(const std::string& destination);
void Release(const std::string& destination);

// For a background download: claims the destination and creates its empty
// marker (the temporary file) under one lock. A marker that no download of
// this process writes was left by an ended run and is replaced; a folder of
// that name is never touched. False when the destination is being written or
// the marker cannot be made.
bool ClaimWithMarker(const std::string& destination);
// Releases a background claim; WaitForBackgroundDownloads waits for these.
void ReleaseBackground(const std::string& destination);

// Runs routine(argument) on a worker thread; WaitForBackgroundDownloads
// ends only once the routine has returned.
bool StartBackground(void (*routine)(void*), void* argument);

// Deletes a temporary file; a folder that happens to bear its name stays.
void RemoveTemporary(const std::string& path);

bool IsSuccessStatus(int status);

// The temporary file of one download: opened (truncated) for writing, then
// either renamed over the destination or deleted.
class TempFile {
public:
    explicit TempFile(const std::string& destination);

    bool Open();
    bool Write(const char* data, int size);
    int64_t Bytes() const { return m_bytes; }
    // Closes the file and puts it in place; false (and no file left) when the
    // bytes could not all be stored.
    bool Commit();
    void Discard();

private:
    std::string m_destination;
    std::string m_path;
    File m_file;
    WholeFileWriter m_save;
    int64_t m_bytes = 0;
};

} // namespace DownloadSupport
