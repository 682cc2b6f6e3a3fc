#pragma once

// The companion library's one export: one position fix from the machine's
// location service (gpsd here). Ten outputs owned by the caller: latitude,
// longitude (degrees, WGS84), altitude (m), horizontal accuracy (m), three
// spares (0), PDOP, HDOP, VDOP (0 unless the fix came from satellites). True
// with all ten written, false when no fix could be had.
extern "C" __attribute__((visibility("default"))) bool GetGeolocation(double* latitude, double* longitude,
    double* altitude, double* accuracy, double* spare1, double* spare2, double* spare3, double* pdop,
    double* hdop, double* vdop);
