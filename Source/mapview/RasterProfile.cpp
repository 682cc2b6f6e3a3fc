// The terrain profile of the RasterProfile tool.
#include "mapview/RasterProfile.h"

#include "layers/EditLayers.h"
#include "layers/Layer.h"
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
    if (!view || view->activeTool != ToolRasterProfile || !EditLayers.rasterLayer || start.x == 0.0 || end.x == 0.0)
        return false;
    samples.Clear();
    minimum = maximum = 0.0;
    directionEast = directionNorth = 0.0;
    auto* raster = dynamic_cast<RasterSampler*>(EditLayers.rasterLayer);
    if (!raster)
        return false;
    const ViewTransform& v = view->view;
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
        double column, row, value;
        if (!raster->MapToPixel(e, n, column, row) || !std::isfinite(column) || !std::isfinite(row)
            || std::fabs(column) > 2e9 || std::fabs(row) > 2e9)
            continue;
        if (!raster->PixelValue(static_cast<int>(column), static_cast<int>(row), value) || !std::isfinite(value))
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
