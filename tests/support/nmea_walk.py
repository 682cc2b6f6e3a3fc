"""Writes a replay log of a receiver walking north: COUNT (sixty unless
given) GGA sentences at longitude LON (NMEA ddmm.mmmm), latitude 47 degrees
and START minutes, STEP minutes further each fix, a second apart.
    nmea_walk.py FILE LON START STEP [COUNT]"""
import sys


def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X\r\n" % (body, s)


path, lon, start, step = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
count = int(sys.argv[5]) if len(sys.argv) > 5 else 60
with open(path, "w", newline="") as f:
    for k in range(count):
        f.write(nmea("GPGGA,12%02d%02d,47%07.4f,N,%s,E,1,10,0.8,120.0,M,40.0,M,,"
                     % (k // 60, k % 60, start + k * step, lon)))
