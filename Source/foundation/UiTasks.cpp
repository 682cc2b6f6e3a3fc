#include "foundation/UiTasks.h"

#include <mutex>
#include <vector>

#include "platform/WindowHost.h"

namespace {

std::mutex taskLock;
std::vector<std::function<void()>> tasks;

} // namespace

bool PostUiTask(std::function<void()> task)
{
    if (!task)
        return false;
    {
        std::lock_guard<std::mutex> hold(taskLock);
        tasks.push_back(std::move(task));
    }
    Platform::InvalidateWindow();
    return true;
}

int RunUiTasks()
{
    std::vector<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> hold(taskLock);
        now.swap(tasks);
    }
    // Tasks posted while these run wait for the next redraw.
    for (auto& task : now)
        task();
    return int(now.size());
}
