#include "foundation/CallTrace.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A fresh folder for one crash log.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/ravolin-trace-XXXXXX";
        m_path = mkdtemp(pattern);
        m_path += "/";
    }
    ~TempFolder()
    {
        std::remove(LogPath().c_str());
        rmdir(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }
    std::string LogPath() const { return m_path + "crash.log"; }
    std::string ReadLog() const
    {
        std::ifstream in(LogPath(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string m_path;
};

// A simple gate threads wait at until it opens.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
};

int Nest(int levels, int maxDepth)
{
    CallTrace scope("Nest");
    if (levels > 1)
        return Nest(levels - 1, maxDepth);
    return CallTrace::GetDepth(scope.GetSlot() >= 0 ? scope.GetSlot() : 0);
}

std::vector<uint32_t> Owners()
{
    std::vector<uint32_t> owners;
    for (int i = 0; i < CallTrace::SlotCount; ++i)
        owners.push_back(CallTrace::GetOwner(i));
    return owners;
}

} // namespace

TEST(CallTrace, NestedScopesFillAndFreeTheThreadsSlot)
{
    std::thread([] {
        int slot;
        {
            CallTrace a("Outer::Run");
            slot = a.GetSlot();
            ASSERT_GE(slot, 0);
            EXPECT_NE(CallTrace::GetOwner(slot), 0u);
            {
                CallTrace b("Outer::Run-Step");
                CallTrace c("Inner::Work");
                EXPECT_EQ(b.GetSlot(), slot);
                EXPECT_EQ(CallTrace::GetDepth(slot), 2);
                EXPECT_STREQ(CallTrace::GetFrame(slot, 0), "Outer::Run");
                EXPECT_STREQ(CallTrace::GetFrame(slot, 1), "Outer::Run-Step");
                EXPECT_STREQ(CallTrace::GetFrame(slot, 2), "Inner::Work");
            }
            EXPECT_EQ(CallTrace::GetDepth(slot), 0);
        }
        EXPECT_EQ(CallTrace::GetDepth(slot), -1);
        EXPECT_EQ(CallTrace::GetOwner(slot), 0u);
    }).join();
}

TEST(CallTrace, FramesBeyondSixtyFourAreNotRecorded)
{
    std::vector<uint32_t> before = Owners();
    std::thread([] {
        CallTrace outer("Deep");
        int slot = outer.GetSlot();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(Nest(69, 70), CallTrace::FrameCount - 1);
        EXPECT_EQ(CallTrace::GetDepth(slot), 0);
    }).join();
    EXPECT_EQ(Owners(), before);
}

TEST(CallTrace, A65thThreadWaitsForAFreeSlot)
{
    const int n = CallTrace::SlotCount;
    std::vector<Gate> leave(n);
    Gate allIn;
    std::mutex lock;
    int entered = 0;
    std::vector<int> slots(n, -1);
    std::vector<std::thread> holders;
    for (int i = 0; i < n; ++i) {
        holders.emplace_back([&, i] {
            CallTrace scope("Holder");
            slots[i] = scope.GetSlot();
            {
                std::lock_guard<std::mutex> g(lock);
                if (++entered == n)
                    allIn.Open();
            }
            leave[i].Wait();
        });
    }
    allIn.Wait();
    for (int i = 0; i < n; ++i)
        ASSERT_GE(slots[i], 0);

    const int quitter = 5;
    std::thread([&] {
        {
            CallTrace late("Late");
            EXPECT_EQ(late.GetSlot(), -1);
            CallTrace nested("Late-Nested");
            EXPECT_EQ(nested.GetSlot(), -1);
        }
        // One holder empties its stack: the late thread's next scope gets its slot.
        leave[quitter].Open();
        holders[quitter].join();
        CallTrace again("Late-Again");
        EXPECT_EQ(again.GetSlot(), slots[quitter]);
    }).join();

    for (int i = 0; i < n; ++i) {
        if (i == quitter)
            continue;
        leave[i].Open();
        holders[i].join();
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(CallTrace::GetOwner(i), 0u);
}

TEST(CallTrace, ReportOnDemandWritesTheBlockAndTracingPausesUntilSwitchedOn)
{
    TempFolder folder;
    SetCrashLogInfo(folder.Path().c_str(), "Debian GNU/Linux 12, x86_64", "24.04.15.0933");
    SetCloudProjectOpen(true);
    {
        CallTrace a("App::SendCallStack");
        CallTrace b("Report");
        OnCrashSignal(CallStackReportSignal);
        EXPECT_FALSE(IsTracing());
        CallTrace paused("Ignored");
        EXPECT_EQ(paused.GetSlot(), -1);
        SetTracing(true);
        CallTrace again("Again");
        EXPECT_EQ(again.GetSlot(), a.GetSlot());
        EXPECT_EQ(CallTrace::GetDepth(a.GetSlot()), 2);
    }
    SetCloudProjectOpen(false);
    const std::string first = "Ravolin\r\nDebian GNU/Linux 12, x86_64\r\n24.04.15.0933\r\nCloudProject\r\n"
                              "0\r\nApp::SendCallStack\r\nReport\r\n";
    EXPECT_EQ(folder.ReadLog(), first);

    // A second report appends a block: no cloud line now, and no thread holds a slot.
    OnCrashSignal(CallStackReportSignal);
    SetTracing(true);
    EXPECT_EQ(folder.ReadLog(), first + "Ravolin\r\nDebian GNU/Linux 12, x86_64\r\n24.04.15.0933\r\n");
}

TEST(CallTrace, ReportWithoutAWritableFolderWritesNothing)
{
    SetCrashLogInfo("/nonexistent-ravolin/folder/", "os", "date");
    OnCrashSignal(CallStackReportSignal);
    SetTracing(true);
    SetCrashLogInfo("", "os", "date");
    OnCrashSignal(CallStackReportSignal);
    SetTracing(true);
    EXPECT_TRUE(IsTracing());
}

namespace {

enum class Crash { Segv, Abort, Fpe, StackOverflow, AbortAfterTwoInstalls };

int Recurse(volatile int* depth)
{
    volatile char pad[4096];
    pad[0] = static_cast<char>(*depth);
    *depth = *depth + 1;
    if (*depth < 0) // never: the stack runs out long before
        return 0;
    return Recurse(depth) + pad[0];
}

// Runs in the forked child: two traced threads, then the crash.
[[noreturn]] void CrashChild(const std::string& folder, Crash crash, bool cloud)
{
    alarm(8); // a hang shows up as SIGALRM, not as a stuck test
    // Sanitizer handlers would take the signal first; the child uses only ours.
    for (int s : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        signal(s, SIG_DFL);
    SetCrashLogInfo(folder.c_str(), "TestOS, x86_64", "24.04.15.0933");
    SetCloudProjectOpen(cloud);
    InstallCrashHandler();
    if (crash == Crash::AbortAfterTwoInstalls)
        InstallCrashHandler();

    CallTrace main("MainThread");
    Gate workerIn;
    Gate never;
    std::thread worker([&] {
        InstallCrashHandler();
        CallTrace a("Worker::Run");
        CallTrace b("Worker::Run-Loop");
        if (crash == Crash::StackOverflow) {
            volatile int depth = 0;
            Recurse(&depth);
        }
        workerIn.Open();
        never.Wait();
    });
    if (crash == Crash::StackOverflow)
        never.Wait();
    workerIn.Wait();
    CallTrace a("App::Draw");
    CallTrace b("Map::Draw-Layers");
    switch (crash) {
    case Crash::Segv:
        raise(SIGSEGV);
        break;
    case Crash::Fpe:
        raise(SIGFPE);
        break;
    case Crash::Abort:
    case Crash::AbortAfterTwoInstalls:
        abort();
    case Crash::StackOverflow:
        break;
    }
    _exit(0);
}

} // namespace

TEST(CallTrace, FatalSignalWritesTheCrashBlockAndTheProcessDiesOfIt)
{
    const std::string header = "Ravolin\r\nTestOS, x86_64\r\n24.04.15.0933\r\n";
    const std::string mainStack = "0\r\nMainThread\r\nApp::Draw\r\nMap::Draw-Layers\r\n";
    const std::string workerStack = "1\r\nWorker::Run\r\nWorker::Run-Loop\r\n";
    struct Case {
        Crash crash;
        bool cloud;
        int signal;
        std::string log;
    } cases[] = {
        {Crash::Segv, false, SIGSEGV, header + mainStack + workerStack},
        {Crash::Abort, true, SIGABRT, header + "CloudProject\r\n" + mainStack + workerStack},
        {Crash::Fpe, false, SIGFPE, header + mainStack + workerStack},
        {Crash::AbortAfterTwoInstalls, false, SIGABRT, header + mainStack + workerStack},
        // The worker overflows its stack: the alternate stack still lets the
        // handler run; its frames are there, with the recursion untraced.
        {Crash::StackOverflow, false, SIGSEGV, header + "0\r\nMainThread\r\n" + workerStack},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            CrashChild(folder.Path(), c.crash, c.cloud);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "case " << static_cast<int>(c.crash) << " status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal) << "case " << static_cast<int>(c.crash);
        EXPECT_EQ(folder.ReadLog(), c.log) << "case " << static_cast<int>(c.crash);
    }
}
