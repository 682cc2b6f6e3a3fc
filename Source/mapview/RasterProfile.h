#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"

class Layer;
class MapView;

struct ViewControlPoint {
    bool set = false;
    Point image; // column, row
    Point map;   // east, north
};

// The part of a raster layer's georeference that the orientation tool edits.
struct RasterGeoref {
    ViewControlPoint points[3];
    bool checkMode = false;
    ViewControlPoint check;
};

// What the map view reads and edits of a raster layer: its georeference
// (map to pixel, the control points and their refit) and the value of a
// pixel. The raster layer implements it.
class RasterSampler {
public:
    virtual ~RasterSampler() = default;
    // Column and row of a map point through the layer's georeference.
    virtual bool MapToPixel(double east, double north, double& column, double& row) = 0;
    // The value of a pixel; false outside the raster or when it cannot be read.
    virtual bool PixelValue(int column, int row, double& value) = 0;
    // The control points the orientation tool sets; null when the layer has
    // none to edit.
    virtual RasterGeoref* Georef() { return nullptr; }
    // Refits the georeference to the set points and writes the world file.
    virtual bool FitWorld() { return false; }
    // True when one of the three georeferencing control points is set.
    virtual bool HasControlPoint()
    {
        for (int slot = 0; slot < 3; ++slot)
            if (ControlPoint(slot))
                return true;
        return false;
    }
    // The map position of control point slot 0..2; null while it is unset.
    Point* ControlPoint(int slot)
    {
        RasterGeoref* g = Georef();
        return g && slot >= 0 && slot < 3 && g->points[slot].set ? &g->points[slot].map : nullptr;
    }
};

// The terrain profile of the RasterProfile tool: samples of the raster
// layer along the segment from the start to the end point.
struct RasterProfile {
    MapView* view = nullptr;
    Point start;
    Point end;
    Array<Point> samples; // east, north, raster value
    double minimum = 0.0;
    double maximum = 0.0;
    double directionEast = 0.0;
    double directionNorth = 0.0;

    // Samples again at the view's current scale; false unless the tool is
    // active with a raster layer and both ends are set.
    bool Update();
    void Clear();
};
