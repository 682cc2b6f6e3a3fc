#pragma once

class Layer;

// A layer whose features come from a server area by area: after each
// render the map view asks it, on a worker thread, for the visible extent.
// The layer guards its own data. Every live one is counted, so a map
// without any never looks for them.
class ExtentReload {
public:
    ExtentReload();
    ExtentReload(const ExtentReload&) = delete;
    ExtentReload& operator=(const ExtentReload&) = delete;
    virtual ~ExtentReload();

    // Worker thread: fetches the features of the extent (min east, min
    // north, max east, max north).
    virtual bool LoadExtent(const double extent[4]) = 0;
};

// The extent reload of a layer; null for a layer that keeps its own data.
ExtentReload* AsExtentReload(Layer* layer);
// How many layers that reload by extent live in the process.
int ExtentReloadCount();
