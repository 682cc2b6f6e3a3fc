#pragma once

// What the editing tools of the map view need from subsystems above it: the
// cloud save after an edit, record creation from a geometry, and the raster
// layer's georeference. The application installs the real one; until then a
// null one answers "not available".
#include "foundation/Point.h"

class Geometry;
class Layer;
class LayerVector;
class MapView;
class Record;

struct RasterControlPoint {
    bool set = false;
    Point image; // column, row
    Point map;   // east, north
};

// The part of a raster layer's georeference that the orientation tool edits.
struct RasterGeoref {
    RasterControlPoint points[3];
    bool checkMode = false;
    RasterControlPoint check;
};

class MapEditHost {
public:
    // The save step after every edit of a vector layer.
    virtual bool SaveVectorLayer(LayerVector* layer) = 0;
    // A new record of the layer from the geometry (mode 1: drawn); false
    // with the layer's own message when the geometry does not fit it.
    virtual bool CreateGeometry(LayerVector* layer, Geometry& geometry, Record& record, int mode,
        bool checkVertices) = 0;
    // The georeference of a raster layer; null for anything else.
    virtual RasterGeoref* GetGeoref(Layer* raster) = 0;
    // Map point to image point by the raster's transform.
    virtual bool MapToImage(Layer* raster, double east, double north, Point& image) = 0;
    virtual bool FitWorldToPoints(Layer* raster) = 0;
    virtual bool SaveWorldFile(Layer* raster) = 0;
    // Recomputes the samples of the view's raster profile.
    virtual bool UpdateRasterProfile(MapView* view) = 0;

protected:
    ~MapEditHost() = default;
};

MapEditHost& GetMapEditHost();
// Null puts the null one back.
void SetMapEditHost(MapEditHost* host);
