#pragma once

#include "foundation/Array.h"

#include <atomic>
#include <mutex>
#include <thread>

class Layer;
class Map;

// What the reload asks of a WFS layer: fetch the features of an extent (min
// east, min north, max east, max north). The layer guards its own data.
class WfsExtentSource {
public:
    virtual ~WfsExtentSource() = default;
    virtual bool LoadExtent(const double extent[4]) = 0;
};

// The process-wide count of live WFS layers: each raises it when built and
// lowers it when freed, so a map without any never looks for them.
void WfsLayerCreated();
void WfsLayerDestroyed();
int WfsLayerCount();

// Reloads the visible WFS layers of a map on a worker thread after each
// render, so the user-interface thread never waits for a server.
class WfsViewReload {
public:
    WfsViewReload() = default;
    // Waits for a running worker: it reads this record to the end.
    ~WfsViewReload();
    WfsViewReload(const WfsViewReload&) = delete;
    WfsViewReload& operator=(const WfsViewReload&) = delete;

    // extent: min east, min north, max east, max north. False without a map
    // or without any WFS layer in the process.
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
