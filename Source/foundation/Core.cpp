#include "foundation/Core.h"

#include "foundation/LogWriter.h"
#include "foundation/ShellCommands.h"
#include "foundation/SystemServices.h"
#include "foundation/ToolCommands.h"

#include <atomic>

namespace {

// Stands in until the application installs itself: each operation logs its
// name to the general log once and answers "not available".
class NullCore final : public QuietCore {
public:
    // No shell handles requests yet: taken and dropped, as they always were.
    bool PostRequest(int, double) override { return true; }
    bool PostRequest(int, int) override { return true; }
    bool PostRequest(int, const char*) override { return true; }
    // Registered owners answer without an application.
    int ExecToolCommand(int code, int flag, const char* text) override { return RunToolCommand(code, flag, text); }
    bool ZoomTo(double, double, double, double, int) override { return Missing(3, "ZoomTo"); }
    bool GnssToMap(const Point&, Point&, int&) override { return Missing(4, "GnssToMap"); }
    int SetCloudProjectRights(const char*, const char*) override { return Missing(5, "SetCloudProjectRights"), 0; }
    bool ShowMenuPanel(int) override { return Missing(6, "ShowMenuPanel"); }
    bool ShowToolPanel(int, bool) override { return Missing(7, "ShowToolPanel"); }
    Property* FindMapProperty(const char*) override { return Missing(8, "FindMapProperty"), nullptr; }
    bool SetTool(int) override { return Missing(9, "SetTool"); }
    void SetTarget(double, double) override { Missing(10, "SetTarget"); }
    // The busy flag needs no application; only the progress entry is missing.
    bool StartSyncProgress(const char*, int, int) override
    {
        Missing(11, "StartSyncProgress");
        return TakeBusyFlag();
    }
    bool StartStoppableProgress(const char*, int, std::shared_ptr<std::atomic<bool>>) override
    {
        Missing(14, "StartStoppableProgress");
        return TakeBusyFlag();
    }
    // The system clipboard needs no application.
    bool SetClipboardText(const char* text) override { return text && ::SetClipboardText(text); }
    bool StartNtripClient() override { return Missing(13, "StartNtripClient"); }
    bool ReloadProject(int& records, int& layers) override
    {
        records = layers = 0;
        return Missing(15, "ReloadProject");
    }
    bool OpenRecordReport(Layer*, int, bool) override { return Missing(16, "OpenRecordReport"); }

private:
    bool Missing(int slot, const char* name)
    {
        if (!(logged.fetch_or(1u << slot) & (1u << slot)))
            LogMessage(LogGeneral, "Application not available", name);
        return false;
    }

    std::atomic<unsigned> logged {0};
};

NullCore& Null()
{
    static NullCore* none = new NullCore; // lives past every static destructor
    return *none;
}

std::atomic<Core*> core {nullptr};
std::atomic<CoreHost*> host {nullptr};

// Odd while held; each take and each release steps it by one, so the odd
// value of a hold names that hold alone.
std::atomic<uint64_t> busyState {0};

} // namespace

bool TakeBusyFlag(uint64_t& ticket)
{
    uint64_t state = busyState.load();
    while (!(state & 1)) {
        if (busyState.compare_exchange_weak(state, state + 1)) {
            ticket = state + 1;
            return true;
        }
    }
    ticket = 0;
    return false;
}

bool TakeBusyFlag()
{
    uint64_t ticket = 0;
    return TakeBusyFlag(ticket);
}

bool BusyFlagHeld()
{
    return busyState.load() & 1;
}

bool BusyFlagHeldFor(uint64_t ticket)
{
    return ticket != 0 && busyState.load() == ticket;
}

void ReleaseBusyFlag()
{
    uint64_t state = busyState.load();
    while ((state & 1) && !busyState.compare_exchange_weak(state, state + 1)) {
    }
}

bool ReportNotAvailable(const char* what)
{
    LogMessage(LogWarning, "Not available!", what);
    LogMessage(LogGeneral, "Not available", what);
    return false;
}

bool Core::Invoke(int number, int a, int b, const char* text)
{
    return RunShellCommand(number, a, b, text);
}

Core& GetCore()
{
    Core* c = core.load(std::memory_order_acquire);
    return c ? *c : Null();
}

CoreHost& GetCoreHost()
{
    CoreHost* h = host.load(std::memory_order_acquire);
    return h ? *h : Null();
}

void SetCore(Core* c, CoreHost* h)
{
    core.store(c, std::memory_order_release);
    host.store(h, std::memory_order_release);
}
