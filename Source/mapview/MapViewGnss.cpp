// The receiver's position on the view and the stake-out target it leads to.
#include "features/SnapEngine.h"
#include "mapview/MapView.h"

bool MapView::SetGnssPosition(const MapPoint& position, const MapPoint& antenna)
{
    lastGnssPosition = gnssPosition;
    gnssPosition = position;
    antennaPosition = antenna;
    return lastGnssPosition.east != position.east || lastGnssPosition.north != position.north;
}

void MapView::ClearGnssPosition()
{
    gnssPosition = MapPoint();
    lastGnssPosition = MapPoint();
    followed = false;
}

void MapView::SetStakeoutTarget(const MapPoint& target)
{
    stakeout.target = target;
    stakeout.pending = target;
}

void MapView::SnapStakeoutTo(const Point& m)
{
    const Geometry& line = editing.geometry;
    if (line.parts.GetCount() == 0 || line.parts[0].GetCount() == 0)
        return;
    auto search = [&](int32_t mode, SnapEngine& engine) {
        engine.modes = mode;
        engine.cursor = m;
        engine.reference = m;
        engine.tolerance = 1e24; // a radius of 1e12 map units, squared
        engine.searchBox.minX = m.x - 1e6;
        engine.searchBox.minY = m.y - 1e6;
        engine.searchBox.maxX = m.x + 1e6;
        engine.searchBox.maxY = m.y + 1e6;
        engine.hitKind = SnapNone;
        engine.bestDistance = 0;
        return engine.Snap(line) != SnapNone;
    };
    SnapEngine segment;
    SnapEngine vertex;
    const bool onSegment = search(SnapNearest, segment);
    if (!search(SnapVertex, vertex))
        return;
    const Point& hit
        = onSegment && segment.bestDistance <= vertex.bestDistance ? segment.snapped : vertex.snapped;
    SetStakeoutTarget(MapPoint { hit.x, hit.y, m.z });
}
