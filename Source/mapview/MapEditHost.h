#pragma once

// What the editing tools of the map view need from subsystems above it: the
// cloud save after an edit and record creation from a geometry. The
// application installs the real one; until then a null one answers "not
// available". Raster layers answer for themselves through RasterGeoreference.
#include "foundation/Point.h"

class Geometry;
class LayerVector;
class Record;

class MapEditHost {
public:
    // The save step after every edit of a vector layer.
    virtual bool SaveVectorLayer(LayerVector* layer) = 0;
    // A new record of the layer from the geometry (mode 1: drawn); false
    // with the layer's own message when the geometry does not fit it.
    virtual bool CreateGeometry(LayerVector* layer, Geometry& geometry, Record& record, int mode,
        bool checkVertices) = 0;

protected:
    ~MapEditHost() = default;
};

MapEditHost& GetMapEditHost();
// Null puts the null one back.
void SetMapEditHost(MapEditHost* host);
