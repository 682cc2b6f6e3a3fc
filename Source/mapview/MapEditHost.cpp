// The null editing host: every service answers "not available".
#include "mapview/MapEditHost.h"

#include "foundation/LogWriter.h"

namespace {

class NullEditHost final : public MapEditHost {
public:
    bool SaveVectorLayer(LayerVector*) override { return false; }
    bool CreateGeometry(LayerVector*, Geometry&, Record&, int, bool) override
    {
        LogMessage(2, "Not available", "Records cannot be created yet.");
        return false;
    }
    RasterGeoref* GetGeoref(Layer*) override { return nullptr; }
    bool MapToImage(Layer*, double, double, Point&) override { return false; }
    bool FitWorldToPoints(Layer*) override { return false; }
    bool SaveWorldFile(Layer*) override { return false; }
    bool UpdateRasterProfile(MapView*) override { return false; }
};

NullEditHost nullHost;
MapEditHost* current = &nullHost;

} // namespace

MapEditHost& GetMapEditHost()
{
    return *current;
}

void SetMapEditHost(MapEditHost* host)
{
    current = host ? host : &nullHost;
}
