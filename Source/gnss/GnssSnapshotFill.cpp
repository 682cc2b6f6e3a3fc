#include "gnss/GnssSnapshotFill.h"

#include "gnss/Gnss.h"

#include <mutex>

void FillSnapshot(GNSS& gnss, GnssSnapshot& out)
{
    std::lock_guard<std::recursive_mutex> guard(gnss.lock);
    out = GnssSnapshot();
    out.longitude = gnss.position.x;
    out.latitude = gnss.position.y;
    out.utcTime = gnss.utcTime;
    out.utcDate = gnss.utcDate;
    out.fixType = gnss.fixType;
    gnss.FillFix(out.fix);
}
