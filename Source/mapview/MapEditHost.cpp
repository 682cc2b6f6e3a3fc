// The null editing host: every service answers "not available".
#include "mapview/MapEditHost.h"

namespace {

class NullEditHost final : public MapEditHost {
public:
    bool SaveVectorLayer(LayerVector*) override { return false; }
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
