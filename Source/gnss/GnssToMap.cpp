#include "gnss/GnssToMap.h"

#include "coords/Grid.h"
#include "coords/TranGrid.h"
#include "settings/SettingsData.h"

#include <cmath>

namespace {

constexpr int kProjGeographic = 100;

} // namespace

bool GnssToMap(
    const Point& wgs84, double course, Grid& wgs84Grid, Grid* target, TranGrid& geoid, GnssMapFix& out)
{
    if (wgs84.x == 0 && wgs84.y == 0)
        return false;
    Point q = wgs84;
    Point shift;
    Point at = q;
    out.geoid = geoid.Interpolate(target ? target->projectionType : 0, at, shift);
    if (target)
        Grid::Tran(wgs84Grid, *target, q, false);
    if (out.geoid == 1) {
        double base = SettingsData::Get().extDevices.geoidWgs.GetInt() ? wgs84.z : q.z;
        q.z = base - shift.z;
    }
    out.antenna = ApplyAntennaOffset(q, course, target && target->projectionType == kProjGeographic);
    out.position = q;
    return true;
}

Point ApplyAntennaOffset(Point& q, double course, bool geographic)
{
    SettingsData& settings = SettingsData::Get();
    double forward = settings.extDevices.AntennaOffSetBackFront.GetReal();
    double right = settings.extDevices.AntennaOffSetLeftRight.GetReal();
    if ((forward == 0 && right == 0) || !std::isfinite(forward) || !std::isfinite(right))
        return Point();
    const Point before = q;
    const double theta = (90.0 - course) * M_PI / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // Offsets in metres, east and north.
    double east = forward * c + right * s;
    double north = forward * s - right * c;
    if (geographic) {
        north /= MetresPerDegree;
        // A degree of longitude shrinks with the latitude.
        double lat = std::cos(q.y * M_PI / 180.0);
        east = std::fabs(lat) > 1e-9 ? east / (MetresPerDegree * lat) : 0;
    }
    q.x += east;
    q.y += north;
    return before;
}
