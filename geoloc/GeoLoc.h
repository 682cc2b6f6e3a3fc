#pragma once

// The companion library's exports: one position fix from the machine's
// location service (gpsd here). Ten outputs owned by the caller: latitude,
// longitude (degrees, WGS84), altitude (m), gpsd's estimate of the horizontal
// error (m), the fix quality on the GGA scale (1 autonomous, 2 differential,
// 4 RTK fixed, 5 RTK float...), the satellites used and those in view (0
// until gpsd reported them), PDOP, HDOP, VDOP (0 unless the fix came from
// satellites). True with all ten written, false when no fix could be had.
extern "C" __attribute__((visibility("default"))) bool GetGeolocation(double* latitude, double* longitude,
    double* altitude, double* accuracy, double* spare1, double* spare2, double* spare3, double* pdop,
    double* hdop, double* vdop);

// The satellites of gpsd's last satellite report that the last GetGeolocation
// saw, at most capacity of them: PRN, elevation and azimuth (degrees, NaN
// where gpsd has none), 1 when used in the fix, else 0, and the system
// (gpsd's gnssid: 0 GPS, 1 SBAS, 2 Galileo, 3 BeiDou, 5 QZSS, 6 GLONASS, ...).
// Answers how many were written; 0 before any report.
extern "C" __attribute__((visibility("default"))) int GetGeolocationSatellites(int* prn, double* elevation,
    double* azimuth, int* used, int* system, int capacity);
