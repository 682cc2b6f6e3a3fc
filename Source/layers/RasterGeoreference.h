#pragma once

#include "foundation/Point.h"

class Layer;

// What the map view's raster tools (orientation, profile, info) use of a
// raster layer. The raster library implements it; the map view sits below
// that library and reaches a raster layer only through this.

// A control point of the orientation tool: pixel (x column, y row) and the
// map position it should land on.
struct RasterControlPoint {
    bool valid = false;
    Point pixel;
    Point map;
};

class RasterGeoreference {
public:
    virtual ~RasterGeoreference() = default;

    // Pixel to map when inverse is false, map to pixel when it is true, by
    // the current (affine or bilinear) form; in place on point[0..1].
    virtual void TransformPoint(double* point, bool inverse) const = 0;
    // The three control points, in slot order.
    virtual RasterControlPoint* GetControlPoints() = 0;
    // The check point the tool sets once all three control points are set,
    // while the check-point mode is on.
    virtual bool IsCheckPointMode() const = 0;
    virtual void SetCheckPointMode(bool on) = 0;
    virtual RasterControlPoint& GetCheckPoint() = 0;
    // Affine georeference: pixel (column, row) lands on map east = a col +
    // b row + c, north = d col + e row + f; c, f at the outer corner of the
    // top-left pixel.
    virtual void SetWorld(double a, double b, double c, double d, double e, double f) = 0;
    // Refits the georeference to the valid control points and asks for a
    // redraw (nothing happens for degenerate points).
    virtual void FitWorldToPoints() = 0;
    // Writes the world file beside the image (the layer type's own extension
    // when none is given); with updateProperties also the World_ values.
    virtual bool SaveWorldFile(const char* extension, bool updateProperties) = 0;
    // First band at a full-resolution pixel; 0 outside or on failure.
    virtual float GetPixelValue(int x, int y) = 0;
    // The full-resolution image size in pixels; false while there is no image.
    virtual bool GetPixelSize(int& width, int& height) const = 0;
};

// The raster georeference of a layer; null for any other layer.
RasterGeoreference* AsRasterGeoreference(Layer* layer);
