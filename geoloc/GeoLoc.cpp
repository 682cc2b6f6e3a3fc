#include "GeoLoc.h"

#include <gps.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// gpsd's address: GPSD_HOST / GPSD_PORT, else localhost:2947.
void Address(std::string& host, std::string& port)
{
    const char* h = std::getenv("GPSD_HOST");
    const char* p = std::getenv("GPSD_PORT");
    host = h && *h ? h : "localhost";
    port = p && *p ? p : DEFAULT_GPSD_PORT;
}

double Finite(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

// gpsd's fix status as a GGA quality, the scale the receiver state keeps:
// 1 autonomous, 2 differential, 3 PPS, 4 RTK fixed, 5 RTK float, 6 dead
// reckoning, 8 simulated.
double Quality(int status)
{
    switch (status) {
    case STATUS_DGPS_FIX: return 2;
    case STATUS_PPS_FIX: return 3;
    case STATUS_RTK_FIX: return 4;
    case STATUS_RTK_FLT: return 5;
    case STATUS_DR:
    case STATUS_GNSSDR: return 6;
    case STATUS_SIM: return 8;
    default: return 1;
    }
}

constexpr int WaitMs = 5000;

// The last satellite report, kept for GetGeolocationSatellites.
struct Satellite {
    int prn;
    double elevation, azimuth;
    int used, system;
};
std::mutex g_skyLock;
std::vector<Satellite> g_sky;

void KeepSky(const gps_data_t& data)
{
    std::vector<Satellite> sky;
    const int n = std::clamp(data.satellites_visible, 0, int(MAXCHANNELS));
    for (int i = 0; i < n; ++i) {
        const satellite_t& s = data.skyview[i];
        if (s.PRN <= 0)
            continue;
        sky.push_back({s.PRN, s.elevation, s.azimuth, s.used ? 1 : 0, int(s.gnssid)});
    }
    std::lock_guard<std::mutex> guard(g_skyLock);
    g_sky.swap(sky);
}

} // namespace

extern "C" int GetGeolocationSatellites(int* prn, double* elevation, double* azimuth, int* used, int* system,
    int capacity)
{
    if (!prn || !elevation || !azimuth || !used || !system || capacity <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(g_skyLock);
    const int n = std::min(capacity, int(g_sky.size()));
    for (int i = 0; i < n; ++i) {
        prn[i] = g_sky[size_t(i)].prn;
        elevation[i] = g_sky[size_t(i)].elevation;
        azimuth[i] = g_sky[size_t(i)].azimuth;
        used[i] = g_sky[size_t(i)].used;
        system[i] = g_sky[size_t(i)].system;
    }
    return n;
}

extern "C" bool GetGeolocation(double* latitude, double* longitude, double* altitude, double* accuracy,
    double* spare1, double* spare2, double* spare3, double* pdop, double* hdop, double* vdop)
{
    if (!latitude || !longitude || !altitude || !accuracy || !spare1 || !spare2 || !spare3 || !pdop
        || !hdop || !vdop)
        return false;
    *pdop = *hdop = *vdop = 0;
    std::string host, port;
    Address(host, port);
    gps_data_t data;
    std::memset(&data, 0, sizeof data);
    if (gps_open(host.c_str(), port.c_str(), &data) != 0)
        return false;
    gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
    // The first fix of mode 2 or 3; a 3-D fix still without a height is kept
    // only until a fuller one arrives within the wait.
    struct Fix {
        double lat, lon, alt, acc, pdop, hdop, vdop, quality, used, visible;
    } fix {};
    bool found = false, complete = false, dops = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (!complete) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !gps_waiting(&data, int(left.count())))
            break;
        if (gps_read(&data, nullptr, 0) < 0)
            break;
        // Dilutions come with the satellite report, usually after the first
        // fix; the library leaves them NaN until then.
        if (std::isfinite(data.dop.hdop) && data.fix.mode >= MODE_2D) {
            fix.pdop = Finite(data.dop.pdop);
            fix.hdop = Finite(data.dop.hdop);
            fix.vdop = Finite(data.dop.vdop);
            dops = true;
        }
        // The satellite report: those used in the fix and those in view.
        if (data.set & SATELLITE_SET) {
            fix.used = std::max(0, data.satellites_used);
            fix.visible = std::max(0, data.satellites_visible);
            KeepSky(data);
        }
        if (found && dops && fix.alt != 0) {
            complete = true;
            continue;
        }
        if (!(data.set & MODE_SET) || data.fix.mode < MODE_2D)
            continue;
        if (!std::isfinite(data.fix.latitude) || !std::isfinite(data.fix.longitude))
            continue;
        // Ellipsoidal height where gpsd has it, else mean sea level plus separation.
        double h = data.fix.altHAE;
        if (!std::isfinite(h) && std::isfinite(data.fix.altMSL))
            h = data.fix.altMSL + Finite(data.fix.geoid_sep);
        double eph = data.fix.eph;
        if (!std::isfinite(eph))
            eph = std::hypot(Finite(data.fix.epx), Finite(data.fix.epy));
        fix.lat = data.fix.latitude;
        fix.lon = data.fix.longitude;
        fix.alt = Finite(h);
        fix.acc = Finite(eph);
        fix.quality = Quality(data.fix.status);
        if (!found) // no more than a second longer for the dilutions and height
            deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(1500));
        found = true;
        complete = dops && (data.fix.mode == MODE_2D || std::isfinite(h));
    }
    gps_stream(&data, WATCH_DISABLE, nullptr);
    gps_close(&data);
    if (!found)
        return false;
    *latitude = fix.lat;
    *longitude = fix.lon;
    *altitude = fix.alt;
    *accuracy = fix.acc;
    *pdop = fix.pdop;
    *hdop = fix.hdop;
    *vdop = fix.vdop;
    *spare1 = fix.quality;
    *spare2 = fix.used;
    *spare3 = fix.visible;
    return true;
}
