#pragma once

class Map;
class MapView;
class Panel;

// What the shell lends the subsystems that open panels beside the map: the
// map, its main view and the side panels. The App owns one, fills it when
// its window is laid out and hands it to each subsystem that needs it; the
// subsystem keeps the pointer. A test hands one of its own or fills the
// subsystem's empty one.
struct ShellContext {
    Map* map = nullptr;
    MapView* mapView = nullptr;
    Panel* rightPanel = nullptr; // the side panel of records, tables and tools
    // Where the layer manager opens its panels: the manager sets it when it
    // opens, the shell clears it when that panel goes or the menu is rebuilt.
    Panel* layerPanel = nullptr;
};

// A subsystem's hold of the context it was handed. Until one is handed (and
// after it is taken back) it answers an empty one of its own, so no lookup
// follows a pointer into a shell that is gone.
class ShellContextHold {
public:
    void Use(ShellContext* context) { held = context; }
    ShellContext& Get() { return held ? *held : own; }

private:
    ShellContext* held = nullptr;
    ShellContext own;
};
