#pragma once

#include <atomic>
#include <functional>
#include <memory>

// A worker that changes the map or its layer tree. Start takes the busy
// flag with its test-and-set (and shows the moving progress entry); the body
// runs on a worker thread the program's exit waits for; the completion runs
// on the interface thread through the UI tasks: that task clears the flag,
// whether the body succeeded, failed or threw, and then runs it. Nothing
// else runs on the interface thread in between, so the completion still
// finds the map as the body left it.
namespace BusyWorker {

enum Outcome {
    Started,
    Busy, // the flag was held: nothing done
    NotStarted, // no thread: the flag is free again, nothing ran
};

struct Progress {
    const char* text = "";
    int icon = 0;
    int flag = 1; // Core::StartSyncProgress's
    // Set: the progress entry draws a stop mark that sets it.
    std::shared_ptr<std::atomic<bool>> cancel;
    // Runs on the starting thread once the flag is taken, before the body.
    std::function<void()> prepare;
};

// An entry with a stop mark: its flag, made here, is what the body hands
// to its transfer limits.
Progress Stoppable(const char* text, int icon);

// Answers whether the work succeeded; a throw counts as false.
using Body = std::function<bool()>;
// Interface thread, the flag free again (it may save or start the next
// worker): ok is the body's answer.
using Done = std::function<void(bool ok)>;

Outcome Start(const Progress& progress, Body body, Done done = nullptr);
Outcome Start(const char* text, int icon, Body body, Done done = nullptr);

} // namespace BusyWorker
