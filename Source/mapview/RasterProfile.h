#pragma once

#include "foundation/Array.h"
#include "foundation/Point.h"

class MapView;
class RasterGeoreference;

// The raster layer the raster tools work on; null when there is none or it
// has no georeference.
RasterGeoreference* EditRaster();
// Column and row of a map point through the raster's georeference; false
// when they are not finite.
bool MapToRasterPixel(const RasterGeoreference& raster, double east, double north, Point& pixel);
// True when one of the three control points is set.
bool HasRasterControlPoint(RasterGeoreference& raster);
// Refits the georeference to the set control points and writes the world
// file with the layer type's own extension.
void RefitRaster(RasterGeoreference& raster);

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
