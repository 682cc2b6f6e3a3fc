#include "foundation/LogWriter.h"

#include "foundation/AppGlobals.h"
#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/Translation.h"

#include <new>
#include <string>

namespace {

std::mutex& LogLock()
{
    // Built on first use so logging from other static initialisers works.
    static std::mutex* lock = new std::mutex;
    return *lock;
}

Array<LogBaseEntry*>& Entries()
{
    static Array<LogBaseEntry*>* entries = new Array<LogBaseEntry*>;
    return *entries;
}

std::atomic<LogBaseDisplay*> g_messageDisplay {nullptr};
std::atomic<LogBaseDisplay*> g_progressDisplay {nullptr};

// The three log files, opened by the first line of the run; guarded by the lock.
struct LogFile {
    const char* name;
    int codePage;
    File* file;
};

LogFile g_logFiles[3] = {
    {"rvLog.txt", 1209, nullptr},
    {"rvNmeaLog.txt", 1250, nullptr},
    {"rvCloudLog.txt", 1209, nullptr},
};

bool WriteLogLine(int kind, const char* title, const char* detail)
{
    bool hasTitle = title && *title;
    bool hasDetail = detail && *detail;
    std::lock_guard<std::mutex> lock(LogLock());
    LogFile& log = g_logFiles[kind - LogGeneral];
    if (!log.file) {
        // Without a data root there is nowhere to write.
        if (DataRoot().IsEmpty())
            return false;
        String path(DataRoot().GetText());
        path.Append(log.name);
        File* file = new File;
        if (!file->Open(path.GetText(), 0x12, log.codePage)) {
            delete file;
            return false;
        }
        log.file = file;
    }
    File& file = *log.file;
    switch (kind) {
    case LogGeneral:
    case LogCloud:
        if (hasTitle)
            file.WriteText(title);
        if (hasTitle && hasDetail)
            file.WriteText(kind == LogGeneral ? " - " : ": ");
        if (hasDetail)
            file.WriteText(detail);
        break;
    case LogNmea:
        if (hasDetail)
            file.WriteText(detail);
        break;
    }
    file.PutChar('\n');
    file.Flush();
    return true;
}

bool AddEntry(LogBaseEntry* entry)
{
    std::lock_guard<std::mutex> lock(LogLock());
    return Entries().Add(entry);
}

void Notify(std::atomic<LogBaseDisplay*>& display, LogBaseEntry* entry)
{
    if (LogBaseDisplay* d = display.load())
        d->Show(entry);
}

struct FileErrorRow {
    int code;
    const char* title;
    const char* detail;
};

const char kCheckExists[] = "Please check if the file exists: %s!";
const char kCheckContent[] = "Please check the content of the file %s!";
const char kDeviceFull[] = "Make sure that the storage device is not full or write protected!";

const FileErrorRow kFileErrors[] = {
    {1, "Not enough memory!", "Please close other applications to free RAM!"},
    {2, "File cannot be opened!", kCheckExists},
    {3, "File cannot be opened for saving!", kDeviceFull},
    {4, "Unsupported file format!", kCheckContent},
    {5, "File cannot be loaded!", kCheckContent},
    {6, "Cannot write data into file!", kDeviceFull},
    {7, "File is damaged!", kCheckContent},
    {8, "Layer's index file cannot be opened!", kCheckExists},
    {9, "Layer's index file cannot be opened for saving!", kDeviceFull},
    {10, "Layer's projection file cannot be opened for saving!", kDeviceFull},
    {12, "Count of geometries and data records are different!", kDeviceFull},
};

} // namespace

LogBaseEntry::LogBaseEntry()
    : time(GetNowTime())
{
}

void LogBaseEntry::Clear()
{
    icon = 0;
    time = GetNowTime();
    displayFlags = LogPopupFlags;
    unread = false;
}

void LogEntry::Clear()
{
    LogBaseEntry::Clear();
    kind = 0;
}

void ProgressEntry::Clear()
{
    LogBaseEntry::Clear();
    icon = 0;
    current = 0;
    total = 0;
    displayFlags = 0x13080;
    done = false;
    mode = 0;
    drawing = false;
    shownOnce = false;
    cancel.reset();
}

bool ProgressEntry::Start(ProgressEntry** owner, const char* text, int64_t total, int icon, int mode,
    bool firstShowing, std::shared_ptr<std::atomic<bool>> cancel)
{
    if (!owner)
        return false;
    ProgressEntry* entry = new ProgressEntry;
    *owner = entry;
    entry->icon = icon;
    entry->title.Set(text);
    entry->total = total;
    entry->id = Random(1000000000);
    entry->owner = owner;
    // Set before the entry is published: the user-interface thread reads
    // them under the log lock as soon as it is in the list.
    entry->mode = mode;
    entry->cancel = std::move(cancel);
    if (!firstShowing)
        entry->shownOnce = true;
    if (!AddEntry(entry)) {
        delete entry;
        *owner = nullptr;
        return false;
    }
    Notify(g_progressDisplay, entry);
    if (mode != 0) {
        std::lock_guard<std::mutex> lock(LogLock());
        entry->total = 100;
    }
    return true;
}

bool ProgressEntry::Update(ProgressEntry** owner, const char* text, int64_t total, int icon)
{
    if (!owner || !*owner)
        return false;
    ProgressEntry* entry = *owner;
    std::lock_guard<std::mutex> lock(LogLock());
    entry->icon = icon;
    entry->title.Set(text);
    entry->total = total;
    entry->mode = 0;
    return true;
}

void ProgressEntry::Finish(ProgressEntry** owner)
{
    if (!owner || !*owner)
        return;
    // The slot empties too: a finished entry is no one's to touch again.
    ProgressEntry* entry = *owner;
    *owner = nullptr;
    entry->owner = nullptr;
    entry->done = true;
    Notify(g_progressDisplay, entry);
}

void ShowProgress(ProgressEntry* entry)
{
    if (entry)
        Notify(g_progressDisplay, entry);
}

void SetLogDisplays(LogBaseDisplay* messages, LogBaseDisplay* progress)
{
    g_messageDisplay.store(messages);
    g_progressDisplay.store(progress);
}

namespace {

thread_local HeldMessages* t_held = nullptr;

} // namespace

MessageHold::MessageHold(HeldMessages& into) : previous(t_held)
{
    t_held = &into;
}

MessageHold::~MessageHold()
{
    t_held = previous;
}

void HeldMessages::Show()
{
    std::vector<Held> pending;
    pending.swap(list);
    for (const Held& m : pending)
        LogMessage(m.kind, m.title.c_str(), m.hasDetail ? m.detail.c_str() : nullptr, m.displayFlags);
}

bool LogMessage(int kind, const char* title, const char* detail, int displayFlags)
{
    if (HeldMessages* held = t_held) {
        try {
            held->list.push_back({kind, title ? title : "", detail ? detail : "", detail != nullptr, displayFlags});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    if (kind >= LogGeneral && kind <= LogCloud)
        return WriteLogLine(kind, title, detail);
    LogEntry* entry = new LogEntry;
    entry->kind = kind;
    entry->title.Set(title);
    if (detail)
        entry->detail.Set(detail);
    entry->displayFlags = displayFlags;
    if (!AddEntry(entry)) {
        delete entry;
        return false;
    }
    // The display may wait for the user-interface thread, so it is told after
    // the lock is released.
    Notify(g_messageDisplay, entry);
    return true;
}

bool LogMessageForward(int kind, const char* title, const char* detail, int displayFlags)
{
    return LogMessage(kind, title, detail, displayFlags);
}

bool LogFileError(FileError error, const char* fileName)
{
    const int code = static_cast<int>(error);
    for (const FileErrorRow& row : kFileErrors) {
        if (row.code != code)
            continue;
        // Details that name the file are shown in the user's language.
        String detail(code >= 2 && code <= 8 ? Translation::Lookup(row.detail) : row.detail);
        if (fileName)
            detail.Replace("%s", fileName);
        return LogMessage(LogError, row.title, detail.GetText(), LogPopupFlags);
    }
    return false;
}

void LogRefusedFile(const char* what, const char* path)
{
    String title(what);
    title.Append(path && FileExists(path) == 1 ? " is damaged!" : " cannot be opened!");
    LogMessage(LogNote, title.GetText(), path ? path : "");
}

std::mutex& GetLogLock()
{
    return LogLock();
}

Array<LogBaseEntry*>& GetLogEntries()
{
    return Entries();
}

int LogEntryCount()
{
    std::lock_guard<std::mutex> lock(GetLogLock());
    return GetLogEntries().GetCount();
}

void CloseLogFiles()
{
    std::lock_guard<std::mutex> lock(LogLock());
    for (LogFile& log : g_logFiles) {
        delete log.file;
        log.file = nullptr;
    }
}

String PeerText(const char* text, int maxBytes)
{
    std::string clean;
    for (const char* p = text ? text : ""; *p && int(clean.size()) < maxBytes; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\r' || c == '\n' || c == '\t')
            clean += ' ';
        else if (c < 0x20 || c == 0x7F)
            clean += '?';
        else
            clean += char(c);
    }
    return String(clean.c_str());
}
