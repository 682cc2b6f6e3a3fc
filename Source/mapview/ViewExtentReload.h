#pragma once

#include "foundation/Array.h"

#include <atomic>
#include <mutex>
#include <thread>

class Layer;
class Map;

// Reloads the visible layers of a map that fetch their features by extent
// (layers/ExtentReload.h) on a worker thread after each render, so the
// user-interface thread never waits for a server.
class ViewExtentReload {
public:
    ViewExtentReload() = default;
    // Waits for a running worker: it reads this record to the end.
    ~ViewExtentReload();
    ViewExtentReload(const ViewExtentReload&) = delete;
    ViewExtentReload& operator=(const ViewExtentReload&) = delete;

    // extent: min east, min north, max east, max north. False without a map
    // or without any such layer in the process.
    bool Start(Map* shown, const double visible[4]);
    // The worker's body.
    void Run();
    // Blocks until no worker runs (tests and destruction).
    void Wait();

    // Arms the application's debounced redraw; the worker calls it for
    // progress and at the end. Tests replace it.
    void SetRedraw(void (*call)()) { redraw = call; }
    // Milliseconds of a steady clock; null for the system's.
    void SetClock(int (*call)()) { clock = call; }

    // A worker is loading; a pan asked it to begin again; it has finished
    // and the render it asked for has not started yet.
    bool Running() const { return running; }
    bool RestartAsked() const { return restart; }
    bool Done() const { return done; }
    // The indicator's say that a load runs, without a worker (its tests).
    void MarkRunning(bool on) { running = on; }
    // The indicator's step, 1 to 3.
    int Progress() const { return progress; }
    void SetProgress(int step) { progress = step; }
    // The extent the worker loads, as the last start gave it.
    void CopyExtent(double out[4]) const;

private:
    Map* map = nullptr;
    double extent[4] = { 0, 0, 0, 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> restart { false };
    std::atomic<bool> done { false };
    std::atomic<int> progress { 1 };
    Array<Layer*> layers; // not owned
    void (*redraw)() = nullptr;
    int (*clock)() = nullptr;
    mutable std::mutex extentLock;
    std::thread worker;
    std::atomic<bool> stopping { false };
};
