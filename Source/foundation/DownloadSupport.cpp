#include "foundation/DownloadSupport.h"

#include "foundation/Downloads.h"
#include "foundation/FileOps.h"
#include "foundation/Paths.h"
#include "foundation/WholeFileSave.h"
#include "foundation/Workers.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace DownloadSupport {

namespace {

// Destinations being written by a download of this process. A ".tmp" file
// whose destination is not in here was left by an ended run and is stale.
std::mutex g_runLock;
std::condition_variable g_runChanged;
std::set<std::string> g_running;
int g_backgroundCount = 0;

// Background routines that have not returned yet; WaitForBackgroundDownloads
// waits for none to be left.
int g_routineCount = 0;
// Their threads, joined by the wait so that none outlives it.
std::vector<uint64_t> g_routineThreads;

// Counts a routine as ended however it leaves, a throw included.
struct RoutineEnd {
    ~RoutineEnd()
    {
        std::lock_guard<std::mutex> lock(g_runLock);
        --g_routineCount;
        g_runChanged.notify_all();
    }
};

// A name that may become the last component of a local path: not empty, not
// "." or "..", and free of folder separators and control characters.
bool IsSafeComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/')
            return false;
    }
    return true;
}

} // namespace

bool BuildDestination(const char* folder, const char* fileName, bool strict, std::string& out)
{
    if (!fileName)
        return false;
    std::string whole = fileName;
    size_t slash = whole.rfind('/');
    if (strict && slash != std::string::npos)
        return false;
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    if (!IsSafeComponent(name))
        return false;
    if (!folder || !*folder) {
        // No folder: the whole name is the path; it may not climb out.
        for (size_t start = 0;;) {
            size_t end = whole.find('/', start);
            std::string part = whole.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (part == ".." || part.find('\\') != std::string::npos)
                return false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    String path;
    if (!path.MakePath(folder, fileName, nullptr))
        return false;
    out = path.GetText();
    return out.size() + sizeof kTempSuffix - 1 <= static_cast<size_t>(kMaxPathBytes);
}

bool Claim(const std::string& destination)
{
    std::lock_guard<std::mutex> lock(g_runLock);
    return g_running.insert(destination).second;
}

void Release(const std::string& destination)
{
    std::lock_guard<std::mutex> lock(g_runLock);
    g_running.erase(destination);
}

bool ClaimWithMarker(const std::string& destination)
{
    std::string marker = destination + kTempSuffix;
    std::lock_guard<std::mutex> lock(g_runLock);
    if (g_running.count(destination))
        return false;
    // A stale marker, or a link planted under its name, goes first; the new
    // one is created exclusively.
    if (!Platform::IsSymbolicLink(marker) && FileExists(marker.c_str()) == 2)
        return false;
    if (!DeletePath(marker.c_str()))
        return false;
    File file;
    if (!file.Open(marker.c_str(), File::kWrite | File::kCreateNew, 1209) || !file.Close())
        return false;
    g_running.insert(destination);
    ++g_backgroundCount;
    return true;
}

void ReleaseBackground(const std::string& destination)
{
    std::lock_guard<std::mutex> lock(g_runLock);
    g_running.erase(destination);
    --g_backgroundCount;
    g_runChanged.notify_all();
}

bool StartBackground(void (*routine)(void*), void* argument)
{
    if (!routine)
        return false;
    {
        std::lock_guard<std::mutex> lock(g_runLock);
        ++g_routineCount;
    }
    uint64_t id = 0;
    const bool started = Workers::Start(
        [routine, argument] {
            RoutineEnd end;
            routine(argument);
        },
        &id);
    std::lock_guard<std::mutex> lock(g_runLock);
    if (started) {
        g_routineThreads.push_back(id);
    } else {
        --g_routineCount;
        g_runChanged.notify_all();
    }
    return started;
}

void RemoveTemporary(const std::string& path)
{
    if (Platform::IsSymbolicLink(path) || FileExists(path.c_str()) != 2)
        DeletePath(path.c_str());
}

bool IsSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

TempFile::TempFile(const std::string& destination)
    : m_destination(destination)
    , m_path(destination + kTempSuffix)
{
}

bool TempFile::Open()
{
    // Whatever holds the name (our own marker, a leftover, a planted link)
    // is removed, never written through; the file is then made anew.
    WholeFileOptions options;
    options.tempSuffix = kTempSuffix;
    return Saved(m_save.Start(m_file, m_destination.c_str(), options));
}

bool TempFile::Write(const char* data, int size)
{
    if (!m_file.WriteExact(data, size))
        return false;
    m_bytes += size;
    return true;
}

bool TempFile::Commit()
{
    return Saved(m_save.Finish(true));
}

void TempFile::Discard()
{
    m_save.Abandon();
    // A claim's marker is there before the file is opened.
    RemoveTemporary(m_path);
}

} // namespace DownloadSupport

void WaitForBackgroundDownloads()
{
    using namespace DownloadSupport;
    std::vector<uint64_t> threads;
    {
        std::unique_lock<std::mutex> lock(g_runLock);
        g_runChanged.wait(lock, [] { return g_backgroundCount == 0 && g_routineCount == 0; });
        threads.swap(g_routineThreads);
    }
    for (uint64_t id : threads)
        Workers::Join(id);
}
