#include "foundation/MainThread.h"

#include <thread>

namespace {

// Dynamic initialisation runs on the thread that starts the program.
std::thread::id g_mainThread = std::this_thread::get_id();

} // namespace

bool IsMainThread()
{
    return std::this_thread::get_id() == g_mainThread;
}

void RecordMainThread()
{
    g_mainThread = std::this_thread::get_id();
}
