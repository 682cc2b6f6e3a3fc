#pragma once

#include "foundation/String.h"

// What the layer tree asks of the application: whether the caller runs on
// the user-interface thread, and the debounced redraw. The plain host
// answers through Core; tests install their own.
class LayerHost {
public:
    virtual ~LayerHost() = default;
    // True on the thread that started the program (or the one recorded by
    // RecordLayerMainThread).
    virtual bool IsMainThread();
    // Restarts the 100 ms redraw timer of the main window.
    virtual void ScheduleRedraw();
    // The signed-in cloud user name.
    virtual String GetCloudUser();
};

LayerHost& GetLayerHost();
// Installs a host (null puts the plain one back).
void SetLayerHost(LayerHost* host);
// Makes the calling thread the user-interface thread of the plain host.
void RecordLayerMainThread();
