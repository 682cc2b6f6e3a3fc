#pragma once

#include <cstdint>

// Per-thread stack of operation names, written into "crash.log" when the
// process dies of a fatal signal. A scope costs a few stores: a thread claims
// one of the slots on its first traced call and keeps it while it has frames.
class CallTrace {
public:
    static constexpr int SlotCount = 64;
    static constexpr int FrameCount = 64;

    // name is kept by pointer: it must outlive the scope (a literal, usually).
    explicit CallTrace(const char* name);
    ~CallTrace();

    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    // Slot this scope pushed a frame onto, -1 when it recorded nothing.
    int GetSlot() const { return m_slot; }

    // Read-only views of a slot (for the report and for checks).
    static uint32_t GetOwner(int slot);
    static int GetDepth(int slot);
    static const char* GetFrame(int slot, int depth);

private:
    int m_slot;
};

// Tracing is on from the start; the crash handler switches it off.
bool IsTracing();
void SetTracing(bool on);

// Set while the open project is a cloud project; the crash log says so.
void SetCloudProjectOpen(bool open);
bool IsCloudProjectOpen();

// Where the crash log goes and what identifies the program in it, prepared
// once at start so the handler itself never allocates. An empty dataRoot
// means no crash log is written.
void SetCrashLogInfo(const char* dataRoot, const char* osName, const char* buildDate);

// Installs the handler for the fatal signals; call at start and at the top of
// every worker thread (each thread gets its own alternate signal stack).
void InstallCrashHandler();

// The handler: writes one block into "crash.log". The signal number 999 asks
// for a call-stack report without ending the program.
constexpr int CallStackReportSignal = 999;
void OnCrashSignal(int signal);
