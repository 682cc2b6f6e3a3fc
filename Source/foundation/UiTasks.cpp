#include "foundation/UiTasks.h"

#include <new>
#include <utility>
#include <vector>

#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "platform/WindowHost.h"

bool HandBackQueue::Append(Entry&& entry)
{
    try {
        std::lock_guard<std::mutex> hold(lock_);
        entries_.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool HandBackQueue::PostTask(std::function<void()> task)
{
    if (!task)
        return false;
    Entry entry;
    entry.task = std::move(task);
    return Append(std::move(entry));
}

bool HandBackQueue::PostRequest(AppRequest request)
{
    Entry entry;
    entry.request = std::move(request);
    return Append(std::move(entry));
}

bool HandBackQueue::PostRequest(int kind, int value)
{
    CallTrace trace("App::PostRequest-Int");
    AppRequest r;
    r.kind = kind;
    r.argument.SetInt(value, true);
    return PostRequest(std::move(r));
}

bool HandBackQueue::PostRequest(int kind, double value)
{
    CallTrace trace("App::PostRequest-Real");
    AppRequest r;
    r.kind = kind;
    r.argument.type = ValueReal;
    r.argument.SetReal(value);
    return PostRequest(std::move(r));
}

bool HandBackQueue::PostRequest(int kind, const char* text)
{
    CallTrace trace("App::PostRequest-Str");
    AppRequest r;
    r.kind = kind;
    r.argument.SetText(text ? text : "", true);
    return PostRequest(std::move(r));
}

int HandBackQueue::Drain(const RequestRule* rule)
{
    // The batch leaves the queue under the lock and runs without it, so
    // posts (and a nested drain while the shell waits) never block on it.
    std::vector<Entry> batch;
    {
        std::lock_guard<std::mutex> hold(lock_);
        batch.reserve(entries_.size());
        for (Entry& entry : entries_)
            batch.push_back(std::move(entry));
        entries_.clear();
    }
    // Only the requests may stay.
    std::vector<bool> keep(batch.size(), false);
    int gone = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (!batch[i].task) {
            keep[i] = true;
            continue;
        }
        auto task = std::move(batch[i].task);
        task();
        ++gone;
    }
    if (rule && rule->afterTasks)
        rule->afterTasks();
    for (size_t i = batch.size(); rule && i-- > 0;) {
        if (!keep[i])
            continue;
        AppRequest& request = batch[i].request;
        const bool handled = rule->handle && rule->handle(request);
        const int failures = request.failedDrains + 1;
        if (!handled && failures == 1)
            LogFailed(request);
        // A request that keeps failing would be retried and redrawn for ever.
        const bool drop = !handled && failures >= rule->maxFailedDrains && !(rule->waits && rule->waits(request));
        if (handled || drop) {
            keep[i] = false;
            ++gone;
        } else {
            request.failedDrains = failures;
        }
    }
    // What stays goes back in front of anything posted during the drain.
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = batch.size(); i-- > 0;)
        if (keep[i])
            entries_.push_front(std::move(batch[i]));
    return gone;
}

int HandBackQueue::CountRequests() const
{
    std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const Entry& entry : entries_)
        n += !entry.task;
    return n;
}

int HandBackQueue::CountTasks() const
{
    std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const Entry& entry : entries_)
        n += bool(entry.task);
    return n;
}

void HandBackQueue::DropRequests()
{
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(entries_, [](const Entry& entry) { return !entry.task; });
}

void HandBackQueue::LogFailed(const AppRequest& request)
{
    String detail("Error - requestCode:");
    detail.AppendInt(request.kind);
    detail.Append(" param:");
    const char* arg = request.argument.GetText();
    detail.Append(arg ? arg : "");
    LogMessage(LogNote, "ProcessSingleRequest", detail.GetText());
}

HandBackQueue& UiQueue()
{
    static HandBackQueue queue;
    return queue;
}

bool PostUiTask(std::function<void()> task)
{
    if (!UiQueue().PostTask(std::move(task)))
        return false;
    Platform::InvalidateWindow();
    return true;
}

int RunUiTasks()
{
    return UiQueue().Drain(nullptr);
}
