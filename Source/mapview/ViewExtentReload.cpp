// Reloading the layers of the visible extent on a worker thread.
#include "mapview/ViewExtentReload.h"

#include "layers/ExtentReload.h"
#include "layers/LayerGroup.h"
#include "layers/Map.h"

#include <chrono>

namespace {

int SteadyMs()
{
    using namespace std::chrono;
    return static_cast<int>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The layers of a group that reload by extent, visible at the scale,
// sub-groups included.
void CollectReloading(LayerGroup* group, double scale, Array<Layer*>& out)
{
    for (Layer* child : group->layers) {
        if (!child->IsVisibleAtScale(scale))
            continue;
        if (IsGroupType(child->type))
            CollectReloading(static_cast<LayerGroup*>(child), scale, out);
        else if (AsExtentReload(child))
            out.Add(child);
    }
}

} // namespace

ViewExtentReload::~ViewExtentReload()
{
    stopping = true;
    Wait();
}

void ViewExtentReload::Wait()
{
    if (worker.joinable())
        worker.join();
}

void ViewExtentReload::CopyExtent(double out[4]) const
{
    std::lock_guard<std::mutex> hold(extentLock);
    for (int k = 0; k < 4; ++k)
        out[k] = extent[k];
}

bool ViewExtentReload::Start(Map* shown, const double visible[4])
{
    if (!shown || ExtentReloadCount() <= 0)
        return false;
    if (done.exchange(false))
        return true; // the render the finished worker asked for
    {
        std::lock_guard<std::mutex> hold(extentLock);
        for (int k = 0; k < 4; ++k)
            extent[k] = visible[k];
    }
    if (running) {
        restart = true;
        return true;
    }
    // The previous worker has ended (running is false); collect its thread.
    Wait();
    running = true;
    layers.Clear();
    double scale = shown->drawScale;
    CollectReloading(shown, scale, layers);
    if (layers.GetCount() == 0) {
        running = false;
        return true;
    }
    map = shown;
    restart = false;
    worker = std::thread([this] { Run(); });
    return true;
}

void ViewExtentReload::Run()
{
    if (!map) {
        running = false;
        return;
    }
    // As a registered reader the worker keeps every layer alive: deleting
    // or erasing layers waits until it has finished.
    LayerTreeReader reader;
    int (*now)() = clock ? clock : SteadyMs;
    int t = now();
    for (int i = 0; i < layers.GetCount() && !stopping; ++i) {
        if (restart.exchange(false))
            i = 0;
        Layer* layer = layers[i];
        // A layer deleted between the start and this reader is skipped.
        if (!InTree(map, layer))
            continue;
        double current[4];
        {
            std::lock_guard<std::mutex> hold(extentLock);
            for (int k = 0; k < 4; ++k)
                current[k] = extent[k];
        }
        if (ExtentReload* source = AsExtentReload(layer))
            source->LoadExtent(current);
        if (now() - t > 1000) {
            t = now();
            if (redraw)
                redraw();
        }
        // A restart that came in during the last load begins again at the
        // first layer.
        if (restart && i == layers.GetCount() - 1)
            i = -1;
    }
    running = false;
    done = true;
    if (redraw && !stopping)
        redraw();
}
