#pragma once

#include <cstddef>

// Fatal-signal plumbing for the crash log. Everything here may run inside a
// signal handler: no allocation, no locks, only write(2)-class calls.
namespace Platform {

// Called on the alternate stack with the signal number before the signal is
// passed on.
using CrashWriter = void (*)(int signal);

// Installs writer for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and gives the
// calling thread an alternate signal stack (so a stack overflow still reaches
// the writer). The handler a signal had before the first installation is kept
// and called after the writer when it was a real handler; then the default
// action is restored and the signal raised again. Calling it again (on this or
// another thread) only adds the calling thread's alternate stack.
void InstallCrashSignals(CrashWriter writer);

// Append-only file for the crash report: -1 when it cannot be opened.
int OpenCrashFile(const char* path);
// Writes all n bytes; false when any write fails.
bool WriteCrashFile(int fd, const char* bytes, size_t n);
void CloseCrashFile(int fd);

} // namespace Platform
