#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Display flags of an ordinary message pop-up: non-modal, centred at the top,
// no dimming, no focus.
inline constexpr int LogPopupFlags = 0x33080;

// Kinds of LogMessage.
enum LogKind {
    LogError = 1,
    LogWarning = 2,
    LogInformation = 3,
    LogNote = 4, // message history only, no pop-up
    LogGeneral = 5, // "rvLog.txt"
    LogNmea = 6, // "rvNmeaLog.txt"
    LogCloud = 7, // "rvCloudLog.txt"
};

// An entry of the process-wide message list. Entries are created by the log
// writer and live for the whole run.
class LogBaseEntry {
public:
    LogBaseEntry();
    virtual ~LogBaseEntry() = default;
    // Icon 0, time now, the ordinary pop-up flags, read.
    virtual void Clear();

    int32_t icon = 0; // 0 for messages: their kind picks the icon
    String title;
    String detail;
    double time = 0; // local time of creation
    int32_t displayFlags = LogPopupFlags;
    bool unread = true;
};

class LogEntry : public LogBaseEntry {
public:
    void Clear() override;

    int32_t kind = 0;
};

// Running work shown with its progress. The worker that owns it keeps a
// ProgressEntry* slot, starts the entry into it, writes current as it goes
// and finishes it at the end.
class ProgressEntry : public LogBaseEntry {
public:
    void Clear() override;

    // Creates an entry, stores it in *owner and adds it to the list; a mode
    // other than 0 makes the total 100 (current is then a percentage).
    // A cancel flag makes the work stoppable: the progress rows then draw a
    // stop mark that sets it.
    static bool Start(ProgressEntry** owner, const char* text, int64_t total, int icon, int mode,
        bool firstShowing, std::shared_ptr<std::atomic<bool>> cancel = nullptr);
    // New text, total and icon for the owner's entry; false when the slot is empty.
    static bool Update(ProgressEntry** owner, const char* text, int64_t total, int icon);
    // Marks the owner's entry done and detaches it from the owner.
    static void Finish(ProgressEntry** owner);

    int64_t total = 0;
    std::atomic<int64_t> current {0}; // written by the worker while the UI draws
    std::atomic<bool> done {false};
    int64_t id = 0; // identifies the entry to the progress list
    int32_t mode = 0; // 2 is the compact form
    bool drawing = false; // display state kept for the progress display
    bool shownOnce = false;
    ProgressEntry** owner = nullptr;
    // Shared with the worker, which may outlive its entry's display; set
    // before the entry is published, null when the work cannot be stopped.
    std::shared_ptr<std::atomic<bool>> cancel;

    bool Stoppable() const { return cancel && !done.load(); }
    void RequestCancel()
    {
        if (cancel)
            cancel->store(true);
    }
    bool CancelRequested() const { return cancel && cancel->load(); }
};

// What the user interface registers to hear of new or changed entries.
class LogBaseDisplay {
public:
    virtual ~LogBaseDisplay() = default;
    virtual bool Show(LogBaseEntry* entry) = 0;
};

// Either may be null: then nobody is told.
void SetLogDisplays(LogBaseDisplay* messages, LogBaseDisplay* progress);

// Tells the registered progress display that a worker moved the entry on.
void ShowProgress(ProgressEntry* entry);

// Kinds 1 to 4 (and 8 and above, like 4) become entries of the message list;
// kinds 5 to 7 write one line to their log file in the data root. True when
// the entry was added or the line written.
bool LogMessage(int kind, const char* title, const char* detail, int displayFlags = LogPopupFlags);

// The messages of a worker whose answer may yet be dropped (a listing the
// user stopped or left): kept until its completion knows, then shown in
// order by Show or let go with the holder.
struct HeldMessages {
    struct Held {
        int kind = 0;
        std::string title;
        std::string detail;
        bool hasDetail = false;
        int displayFlags = LogPopupFlags;
    };
    std::vector<Held> list;
    // Logs every held message as LogMessage would have, then empties.
    void Show();
};

// While alive, every LogMessage of this thread (log file lines included)
// goes into its HeldMessages instead; holds nest.
class MessageHold {
public:
    explicit MessageHold(HeldMessages& into);
    ~MessageHold();
    MessageHold(const MessageHold&) = delete;
    MessageHold& operator=(const MessageHold&) = delete;

private:
    HeldMessages* previous;
};

bool LogMessageForward(int kind, const char* title, const char* detail, int displayFlags = LogPopupFlags);

// Text a peer sent (a server's raw answer) made fit for a message: control
// characters and escapes become '?' (line ends and tabs a space), and at
// most maxBytes are kept, so a peer can neither forge lines nor drive a
// terminal that shows the log.
String PeerText(const char* text, int maxBytes = 256);

// The file errors a load or save reports.
enum class FileError {
    NoMemory = 1,
    CannotOpen = 2,
    CannotOpenForSaving = 3,
    UnsupportedFormat = 4,
    CannotLoad = 5,
    CannotWrite = 6,
    Damaged = 7,
    IndexCannotOpen = 8,
    IndexCannotOpenForSaving = 9,
    ProjectionCannotOpenForSaving = 10,
    CountMismatch = 12, // geometries and data records
};

// Reports a file error as an error message, "%s" in its detail replaced by
// fileName; false for a value outside the enumeration.
bool LogFileError(FileError code, const char* fileName);

// Records in the message history (kind 4, no pop-up) why a loader refused a
// file: "<what> cannot be opened!" when the path names no file, "<what> is
// damaged!" when it does; the path is the detail.
void LogRefusedFile(const char* what, const char* path);

// The log writer's critical section and the message list it guards; hold the
// lock while reading the list or an entry's texts, or marking entries read.
std::mutex& GetLogLock();
Array<LogBaseEntry*>& GetLogEntries();
// How many messages the list holds: a caller compares it before and after a
// step, to add a message of its own only when the step's cause said nothing.
int LogEntryCount();

// Closes the three log files; the next line of a kind opens (and empties) its
// file again.
void CloseLogFiles();
