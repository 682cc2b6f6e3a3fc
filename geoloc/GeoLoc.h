#pragma once

// The companion library's one export: one position fix from the machine's
// location service (gpsd here). Ten outputs owned by the caller: latitude,
// longitude (degrees, WGS84), altitude (m), gpsd's estimate of the horizontal
// error (m), the fix quality on the GGA scale (1 autonomous, 2 differential,
// 4 RTK fixed, 5 RTK float...), the satellites used and those in view (0
// until gpsd reported them), PDOP, HDOP, VDOP (0 unless the fix came from
// satellites). True with all ten written, false when no fix could be had.
extern "C" __attribute__((visibility("default"))) bool GetGeolocation(double* latitude, double* longitude,
    double* altitude, double* accuracy, double* spare1, double* spare2, double* spare3, double* pdop,
    double* hdop, double* vdop);
