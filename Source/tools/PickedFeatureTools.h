#pragma once

// Two tools on the feature picked on the map: the generalisation thins its
// vertices and writes them back into the same record; the buffer builds the
// zone around it and adds the zone to the GIS edit layer. Each input change
// recomputes the preview the map view draws; the header's save stores it.

#include "features/Geometry.h"
#include "foundation/Property.h"
#include "ui/controls/Input.h"

class Core;
class LayerVector;
class Map;
class MapView;
class Panel;

class Generalize {
public:
    class GeneralizeInput : public Input {
    public:
        bool Change() override;
        Generalize* owner = nullptr; // not owned
    };

    Generalize(MapView* mapView, Map* map, Core* core);

    bool Build(Panel* panel);
    bool GeneralizeGeom();
    bool Save();

    MapView* mapView = nullptr; // not owned
    Map* map = nullptr; // not owned
    Core* core = nullptr; // not owned
    Property PropDist;

private:
    // The layer and record picked when the panel opened; the layer is
    // looked up in the map again before it is written.
    LayerVector* pickedLayer = nullptr;
    int pickedRecord = -1;
};

class Buffer {
public:
    class BufferInput : public Input {
    public:
        bool Change() override;
        Buffer* owner = nullptr; // not owned
    };

    Buffer(MapView* mapView, Map* map, Core* core);

    bool Build(Panel* panel);
    bool BufferGeom();
    bool Save();

    MapView* mapView = nullptr; // not owned
    Map* map = nullptr; // not owned
    Core* core = nullptr; // not owned
    Property PropDist;
    Property BandOnly;
    Property MainOnly;
};

// The entered distance in map units: degrees on a geographic map.
double ToolDistance(const Map* map, double metres);
