#pragma once

// What the editing tools of the map view need from subsystems above it: the
// save after an edit (the cloud step joins there). The application installs
// the real one; until then a null one answers "not available". Records come
// from the layer itself; raster layers answer through RasterGeoreference.
class LayerVector;

class MapEditHost {
public:
    // The save step after every edit of a vector layer.
    virtual bool SaveVectorLayer(LayerVector* layer) = 0;

protected:
    ~MapEditHost() = default;
};

MapEditHost& GetMapEditHost();
// Null puts the null one back.
void SetMapEditHost(MapEditHost* host);
