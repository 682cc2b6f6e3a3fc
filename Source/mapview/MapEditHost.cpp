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
