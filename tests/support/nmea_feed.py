"""A receiver on a serial device: every 200 ms one fix at the position the
control file names, each fix with a time of its own. The control file holds
"LAT LON [HRMS]": latitude (north) and longitude (east) as NMEA writes them
(ddmm.mmmm, dddmm.mmmm) and metres; a changed
file moves the receiver at the next fix. Each fix is a GGA (altitude 120 m,
geoid 40 m) and a ZEV sentence whose latitude and longitude errors give
that HRMS (0: none known). Each fix sent adds its "LAT LON [HRMS]" line
to SENT.
    nmea_feed.py DEVICE CONTROL SENT"""
import math
import os
import sys
import time


def nmea(body):
    s = 0
    for ch in body.encode():
        s ^= ch
    return "$%s*%02X\r\n" % (body, s)


device, control, sent = sys.argv[1], sys.argv[2], sys.argv[3]
fd = os.open(device, os.O_WRONLY | os.O_NOCTTY)
k = 0
while True:
    try:
        words = open(control).read().split()
        lat, lon = words[0], words[1]
        hrms = float(words[2]) if len(words) > 2 else 0.0
    except (OSError, ValueError, IndexError):
        time.sleep(0.05)
        continue
    stamp = "%02d%02d%02d.00" % (10 + k // 3600, k // 60 % 60, k % 60)
    out = nmea("GPGGA,%s,%s,N,%s,E,1,10,0.8,120.0,M,40.0,M,," % (stamp, lat, lon))
    # Sent with every fix: the receiver's HRMS is the last one it was told.
    side = hrms / math.sqrt(2)
    out += nmea("GPZEV,%s,0,0,0,0,%.3f,%.3f,%.1f" % (stamp, side, side, 1.0 if hrms > 0 else 0.0))
    os.write(fd, out.encode())
    with open(sent, "a") as f:
        f.write("%s %s%s\n" % (lat, lon, " %g" % hrms if hrms > 0 else ""))
    k += 1
    time.sleep(0.2)
