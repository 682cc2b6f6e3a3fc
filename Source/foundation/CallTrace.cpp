#include "foundation/CallTrace.h"

#include "platform/CrashSignals.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

struct alignas(64) Slot {
    std::atomic<uint32_t> owner {0};
    std::atomic<int32_t> depth {-1};
    std::atomic<const char*> frames[CallTrace::FrameCount] {};
};

Slot g_slots[CallTrace::SlotCount];
std::atomic<bool> g_tracing {true};
std::atomic<bool> g_cloudProject {false};
std::atomic<bool> g_crashWritten {false};
std::atomic<uint32_t> g_nextThreadId {1};
std::mutex g_slotLock;

// Filled before any crash can be reported; read by the handler only.
char g_crashPath[4096 + 16];
char g_osName[512];
char g_buildDate[32];

// What a thread knows about itself: its trace identifier, the slot it holds
// (-1 while its stack is empty) and the slot it held last, which it tries to
// take back first without the lock.
struct ThreadTrace {
    uint32_t id = 0;
    int held = -1;
    int last = -1;
};

__attribute__((tls_model("initial-exec"))) thread_local ThreadTrace t_trace;

bool TryClaim(int slot, uint32_t id)
{
    uint32_t expected = 0;
    return g_slots[slot].owner.compare_exchange_strong(expected, id, std::memory_order_acquire,
        std::memory_order_relaxed);
}

int ClaimSlot(ThreadTrace& t)
{
    if (t.id == 0) {
        uint32_t id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
        if (id == 0) // wrapped after four billion threads
            id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
        t.id = id;
    }
    if (t.last >= 0 && TryClaim(t.last, t.id))
        return t.last;
    std::lock_guard<std::mutex> lock(g_slotLock);
    for (int i = 0; i < CallTrace::SlotCount; i++) {
        if (g_slots[i].owner.load(std::memory_order_relaxed) == 0 && TryClaim(i, t.id)) {
            t.last = i;
            return i;
        }
    }
    return -1;
}

void CopyText(char* to, size_t size, const char* from)
{
    if (!from)
        from = "";
    size_t n = std::strlen(from);
    if (n >= size)
        n = size - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

void WriteLine(int fd, const char* text)
{
    // A line end follows only a text that was written.
    if (Platform::WriteCrashFile(fd, text, std::strlen(text)))
        Platform::WriteCrashFile(fd, "\r\n", 2);
}

} // namespace

CallTrace::CallTrace(const char* name)
    : m_slot(-1)
{
    if (!g_tracing.load(std::memory_order_relaxed))
        return;
    ThreadTrace& t = t_trace;
    int s = t.held;
    if (s < 0) {
        s = ClaimSlot(t);
        if (s < 0)
            return;
        t.held = s;
    }
    Slot& slot = g_slots[s];
    int d = slot.depth.load(std::memory_order_relaxed);
    if (d >= FrameCount - 1)
        return;
    slot.frames[d + 1].store(name, std::memory_order_relaxed);
    slot.depth.store(d + 1, std::memory_order_release);
    m_slot = s;
}

CallTrace::~CallTrace()
{
    // A recorded frame is always taken off again, even while tracing is
    // paused for a report, so no thread is left with a stale stack.
    if (m_slot < 0)
        return;
    Slot& slot = g_slots[m_slot];
    int d = slot.depth.load(std::memory_order_relaxed) - 1;
    slot.depth.store(d, std::memory_order_release);
    if (d < 0) {
        slot.owner.store(0, std::memory_order_release);
        t_trace.held = -1;
    }
}

uint32_t CallTrace::GetOwner(int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return 0;
    return g_slots[slot].owner.load(std::memory_order_acquire);
}

int CallTrace::GetDepth(int slot)
{
    if (slot < 0 || slot >= SlotCount)
        return -1;
    return g_slots[slot].depth.load(std::memory_order_acquire);
}

const char* CallTrace::GetFrame(int slot, int depth)
{
    if (slot < 0 || slot >= SlotCount || depth < 0 || depth >= FrameCount)
        return nullptr;
    return g_slots[slot].frames[depth].load(std::memory_order_relaxed);
}

bool IsTracing()
{
    return g_tracing.load(std::memory_order_relaxed);
}

void SetTracing(bool on)
{
    g_tracing.store(on, std::memory_order_relaxed);
}

void SetCloudProjectOpen(bool open)
{
    g_cloudProject.store(open, std::memory_order_relaxed);
}

bool IsCloudProjectOpen()
{
    return g_cloudProject.load(std::memory_order_relaxed);
}

void SetCrashLogInfo(const char* dataRoot, const char* osName, const char* buildDate)
{
    if (dataRoot && *dataRoot) {
        size_t n = std::strlen(dataRoot);
        if (n + 1 + std::strlen("crash.log") < sizeof(g_crashPath)) {
            std::memcpy(g_crashPath, dataRoot, n);
            if (dataRoot[n - 1] != '/')
                g_crashPath[n++] = '/';
            std::strcpy(g_crashPath + n, "crash.log");
        } else {
            g_crashPath[0] = 0;
        }
    } else {
        g_crashPath[0] = 0;
    }
    CopyText(g_osName, sizeof(g_osName), osName);
    CopyText(g_buildDate, sizeof(g_buildDate), buildDate);
}

void InstallCrashHandler()
{
    Platform::InstallCrashSignals(OnCrashSignal);
}

void OnCrashSignal(int signal)
{
    g_tracing.store(false, std::memory_order_relaxed);
    // A fatal signal raised while the report is written (abort from a chained
    // handler, a second crashing thread) must not write a second block.
    if (signal != CallStackReportSignal && g_crashWritten.exchange(true))
        return;
    int fd = Platform::OpenCrashFile(g_crashPath);
    if (fd < 0)
        return;
    WriteLine(fd, "Ravolin");
    WriteLine(fd, g_osName);
    WriteLine(fd, g_buildDate);
    if (g_cloudProject.load(std::memory_order_relaxed))
        WriteLine(fd, "CloudProject");
    for (int i = 0; i < CallTrace::SlotCount; i++) {
        const Slot& slot = g_slots[i];
        if (slot.owner.load(std::memory_order_acquire) == 0)
            continue;
        char number[8];
        int n = 0;
        int v = i;
        char digits[4];
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        for (int k = 0; k < n; k++)
            number[k] = digits[n - 1 - k];
        number[n] = 0;
        WriteLine(fd, number);
        int depth = slot.depth.load(std::memory_order_acquire);
        if (depth >= CallTrace::FrameCount)
            depth = CallTrace::FrameCount - 1;
        for (int d = 0; d <= depth; d++) {
            const char* name = slot.frames[d].load(std::memory_order_relaxed);
            if (name)
                WriteLine(fd, name);
        }
    }
    Platform::CloseCrashFile(fd);
}
