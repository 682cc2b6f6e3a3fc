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

    Map* map = nullptr;
    double extent[4] = { 0, 0, 0, 0 };
    std::atomic<bool> running { false };
    std::atomic<bool> restart { false };
    std::atomic<bool> done { false };
    std::atomic<int> progress { 1 };
    Array<Layer*> layers; // not owned

    // Arms the application's debounced redraw; the worker calls it for
    // progress and at the end. Tests replace it.
    void (*redraw)() = nullptr;
    // Milliseconds of a steady clock.
    int (*clock)() = nullptr;

private:
    std::mutex extentLock;
    std::thread worker;
    std::atomic<bool> stopping { false };
};
