#include "platform/CrashSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kSignals[] = {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGBUS};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

std::atomic<CrashWriter> g_writer {nullptr};
std::mutex g_installLock;

// What each signal had before our first installation; read by the handler.
struct sigaction g_previous[kSignalCount];
std::atomic<bool> g_previousSaved[kSignalCount];

int SignalIndex(int signal)
{
    for (int i = 0; i < kSignalCount; i++)
        if (kSignals[i] == signal)
            return i;
    return -1;
}

void OnSignal(int signal, siginfo_t* info, void* context)
{
    int savedErrno = errno;
    if (CrashWriter writer = g_writer.load())
        writer(signal);

    int i = SignalIndex(signal);
    if (i >= 0 && g_previousSaved[i].load(std::memory_order_acquire)) {
        const struct sigaction& prev = g_previous[i];
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction)
                prev.sa_sigaction(signal, info, context);
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(signal);
        }
    }

    // Die of the signal itself so the parent (and the shell) sees what happened.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    raise(signal);
    // The signal is blocked until we return; unblocking delivers it now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    errno = savedErrno;
}

// One alternate stack per thread, freed when the thread ends.
struct AltStack {
    void* memory = nullptr;
    size_t size = 0;

    void Ensure()
    {
        if (memory)
            return;
        stack_t current {};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
            return; // the thread has one already (a sanitizer's, for example)
        long minimum = sysconf(_SC_SIGSTKSZ);
        size = 64 * 1024;
        if (minimum > 0 && static_cast<size_t>(minimum) > size)
            size = static_cast<size_t>(minimum);
        memory = std::malloc(size);
        if (!memory)
            return;
        stack_t ss {};
        ss.ss_sp = memory;
        ss.ss_size = size;
        ss.ss_flags = 0;
        if (sigaltstack(&ss, nullptr) != 0) {
            std::free(memory);
            memory = nullptr;
        }
    }

    ~AltStack()
    {
        if (!memory)
            return;
        stack_t current {};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory) {
            stack_t off {};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        std::free(memory);
    }
};

thread_local AltStack t_altStack;

} // namespace

void InstallCrashSignals(CrashWriter writer)
{
    t_altStack.Ensure();
    std::lock_guard<std::mutex> lock(g_installLock);
    g_writer.store(writer);
    for (int i = 0; i < kSignalCount; i++) {
        struct sigaction action {};
        action.sa_sigaction = OnSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        struct sigaction old {};
        if (sigaction(kSignals[i], &action, &old) != 0)
            continue;
        bool oldIsOurs = (old.sa_flags & SA_SIGINFO) && old.sa_sigaction == OnSignal;
        if (!oldIsOurs && !g_previousSaved[i].load(std::memory_order_relaxed)) {
            g_previous[i] = old;
            g_previousSaved[i].store(true, std::memory_order_release);
        }
    }
}

int OpenCrashFile(const char* path)
{
    if (!path || !*path)
        return -1;
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool WriteCrashFile(int fd, const char* bytes, size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

void CloseCrashFile(int fd)
{
    if (fd >= 0)
        close(fd);
}

} // namespace Platform
