// The terrain profile of the RasterProfile tool.
#include "mapview/RasterProfile.h"

#include "layers/EditLayers.h"
#include "layers/Layer.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"

#include <cmath>

namespace {

constexpr double DegreeMetres = 111319.49;
constexpr double DegToRad = 0.017453292519943295;
// A profile across a continent at street scale would otherwise take
// billions of samples.
constexpr int MaxSamples = 100000;

} // namespace

RasterGeoreference* EditRaster()
{
    return AsRasterGeoreference(EditLayers().rasterLayer);
}

bool MapToRasterPixel(const RasterGeoreference& raster, double east, double north, Point& pixel)
{
    double at[2] = { east, north };
    raster.TransformPoint(at, true);
    if (!std::isfinite(at[0]) || !std::isfinite(at[1]))
        return false;
    pixel = Point { at[0], at[1], 0.0 };
    return true;
}

bool HasRasterControlPoint(RasterGeoreference& raster)
{
    const RasterControlPoint* points = raster.GetControlPoints();
    for (int slot = 0; slot < 3; ++slot)
        if (points[slot].valid)
            return true;
    return false;
}

void RefitRaster(RasterGeoreference& raster)
{
    raster.FitWorldToPoints();
    raster.SaveWorldFile(nullptr, true);
}

void RasterProfile::Clear()
{
    start = Point();
    end = Point();
    samples.Clear();
    minimum = maximum = 0.0;
    directionEast = directionNorth = 0.0;
}

bool RasterProfile::Update()
{
    if (!view || view->ActiveTool() != ToolRasterProfile || !EditLayers().rasterLayer || start.x == 0.0
        || end.x == 0.0)
        return false;
    samples.Clear();
    minimum = maximum = 0.0;
    directionEast = directionNorth = 0.0;
    RasterGeoreference* raster = EditRaster();
    int width = 0, height = 0;
    if (!raster || !raster->GetPixelSize(width, height))
        return false;
    const ViewTransform& v = view->Transform();
    double dN = start.y - end.y;
    double dE = start.x - end.x;
    if (v.geographic) {
        dN *= DegreeMetres;
        dE *= DegreeMetres * std::cos(start.y * DegToRad);
    }
    double length = std::sqrt(dN * dN + dE * dE);
    if (!std::isfinite(length) || length <= 0.0)
        return false;
    directionEast = (end.x - start.x) / length;
    directionNorth = (end.y - start.y) / length;
    double p = v.pixelSizeMm > 0 ? v.pixelSizeMm : 0.2;
    double step = 541.8666666666666 / (p * v.unitsPerMapUnit) * (v.geographic ? v.metresPerUnit : 1.0);
    if (!std::isfinite(step) || step <= 0.0)
        return false;
    if (length / step > MaxSamples)
        step = length / MaxSamples;
    for (int i = 0;; ++i) {
        double d = i * step;
        if (!(d < length))
            break;
        double e = start.x + d * directionEast;
        double n = start.y + d * directionNorth;
        Point pixel;
        // Points off the image have no value and leave a gap in the profile.
        if (!MapToRasterPixel(*raster, e, n, pixel) || !(pixel.x >= 0.0 && pixel.x < width)
            || !(pixel.y >= 0.0 && pixel.y < height))
            continue;
        const double value = raster->GetPixelValue(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
        if (!std::isfinite(value))
            continue;
        if (!samples.Add(Point { e, n, value }))
            return false;
    }
    if (samples.GetCount() == 0)
        return false;
    minimum = maximum = samples[0].z;
    for (const Point& s : samples) {
        minimum = std::fmin(minimum, s.z);
        maximum = std::fmax(maximum, s.z);
    }
    return true;
}
