#pragma once

#include "foundation/Value.h"

#include <deque>
#include <functional>
#include <limits>
#include <mutex>

// One queued request of the shell: a kind from 1 to 16 and its argument (an
// int, real or text Value; the other stores stay 0 or empty).
struct AppRequest {
    int kind = 0;
    Value argument;
    // How many drains this request has failed.
    int failedDrains = 0;
};

// The one hand-back queue from any thread to the interface thread. An entry
// is a task (run once, then dropped) or a request (offered to the shell's
// handler, which may answer "not yet").
//
// The rule of a drain: it takes the entries present when it starts, entries
// posted meanwhile wait for the next drain. It runs the tasks first, oldest
// first, then offers the requests, newest first. Requests go newest first
// because posters rely on it: the import posts "select the tool set" before
// the panels it opens so that it runs last, and the start-up's login pop-up,
// posted before the media-refresh question, opens last and lies on top.
// A handled request goes; a failed one stays, in its place before anything
// posted since, and is logged on its first failure only; after
// maxFailedDrains failed drains it goes unless waits(request) says it waits
// for something to appear. A drain without a request rule leaves the
// requests as they are (a worker's completions may be run while the shell
// waits).
class HandBackQueue {
public:
    bool PostTask(std::function<void()> task);
    bool PostRequest(AppRequest request);
    bool PostRequest(int kind, int value);
    bool PostRequest(int kind, double value);
    bool PostRequest(int kind, const char* text);

    struct RequestRule {
        std::function<bool(const AppRequest&)> handle;
        int maxFailedDrains = std::numeric_limits<int>::max();
        std::function<bool(const AppRequest&)> waits;
        // Runs between the tasks and the requests (the tasks may have
        // cleared the busy flag).
        std::function<void()> afterTasks;
    };
    // Interface thread: one drain by the rule above; the number of entries
    // that left the queue.
    int Drain(const RequestRule* requests);

    int CountRequests() const;
    int CountTasks() const;
    // The shell that handles the requests is gone.
    void DropRequests();

    // The note a request that was not handled leaves in the log.
    static void LogFailed(const AppRequest& request);

private:
    struct Entry {
        std::function<void()> task; // empty: a request
        AppRequest request;
    };
    bool Append(Entry&& entry);

    mutable std::mutex lock_;
    std::deque<Entry> entries_;
};

// The process's one queue.
HandBackQueue& UiQueue();

// Work that a worker thread hands back to the interface thread: the surface
// drains the queue at the start of every full redraw, so tasks never overlap
// drawing or input.
// From any thread; asks for a redraw. False when the task could not be queued.
bool PostUiTask(std::function<void()> task);
// Interface thread: a drain without a request rule; the tasks it ran.
int RunUiTasks();
