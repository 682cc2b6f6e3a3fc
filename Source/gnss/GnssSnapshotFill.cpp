#include "gnss/GnssSnapshotFill.h"

#include "gnss/Gnss.h"

#include <mutex>

namespace {

// The caller holds the state's lock.
void Fill(const GNSS& gnss, GnssSnapshot& out)
{
    out = GnssSnapshot();
    out.longitude = gnss.position.x;
    out.latitude = gnss.position.y;
    out.utcTime = gnss.utcTime;
    out.utcDate = gnss.utcDate;
    out.fixType = gnss.fixType;
    gnss.FillFix(out.fix);
}

} // namespace

void FillSnapshot(GNSS& gnss, GnssSnapshot& out)
{
    std::lock_guard<std::recursive_mutex> guard(gnss.lock);
    Fill(gnss, out);
}

int TakeRefreshSnapshot(GNSS& gnss, GnssSnapshot& out)
{
    std::lock_guard<std::recursive_mutex> guard(gnss.lock);
    Fill(gnss, out);
    const int previous = gnss.previousFixQuality;
    gnss.previousFixQuality = gnss.fixQuality;
    return previous;
}
