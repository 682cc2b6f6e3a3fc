#!/bin/sh
# Builds the raw band fixtures from one small GeoTIFF and records what
# gdallocationinfo reads from them. Needs gdal-bin and python3.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A 37 x 23 three-band byte image: band b, row r, column c holds
# (b * 70 + r * 5 + c * 3) mod 256.
python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
w, h, n = 37, 23, 3
data = bytearray()
for r in range(h):
    for b in range(n):
        data += bytes((b * 70 + r * 5 + c * 3) % 256 for c in range(w))
open(d + "/seed.bil", "wb").write(data)
open(d + "/seed.hdr", "w").write(
    "BYTEORDER I\nLAYOUT BIL\nNROWS 23\nNCOLS 37\nNBANDS 3\nNBITS 8\n"
    "ULXMAP 500015\nULYMAP 6200985\nXDIM 30\nYDIM 30\n")
PY
gdal_translate -q -of GTiff "$tmp/seed.bil" "$tmp/seed.tif"
gdal_translate -q -of EHdr "$tmp/seed.tif" rgb.bil
rm -f rgb.bil.aux.xml rgb.prj
gdal_translate -q -of EHdr -b 2 -ot Int16 -scale 0 255 -300 1000 "$tmp/seed.tif" dem.bil
rm -f dem.bil.aux.xml dem.prj

# ENVI: band sequential bytes (data file named by ".bsq"), band interleaved
# 16-bit and band sequential 32-bit float; ERS: bytes and 16-bit.
gdal_translate -q -of ENVI -co INTERLEAVE=BSQ "$tmp/seed.tif" rgb_bsq.bsq
gdal_translate -q -of ENVI -co INTERLEAVE=BIL -b 2 -b 3 -ot Int16 -scale 0 255 -300 1000 "$tmp/seed.tif" dem_bil
gdal_translate -q -of ENVI -co INTERLEAVE=BSQ -b 1 -b 3 -ot Float32 -scale 0 255 -1.5 2.25 "$tmp/seed.tif" flt
gdal_translate -q -of ERS "$tmp/seed.tif" rgb.ers
gdal_translate -q -of ERS -b 2 -ot UInt16 -scale 0 255 0 60000 "$tmp/seed.tif" u16.ers
rm -f ./*.aux.xml

# Big-endian twins: the same samples swapped, the header saying so.
python3 - <<'PY2'
import re
def swap(src, dst, size):
    data = open(src, "rb").read()
    out = bytearray(len(data))
    for i in range(0, len(data), size):
        out[i:i + size] = data[i:i + size][::-1]
    open(dst, "wb").write(bytes(out))
swap("dem_bil", "dem_bil_be", 2)
swap("flt", "flt_be", 4)
swap("u16", "u16_be", 2)
for src, dst in (("dem_bil.hdr", "dem_bil_be.hdr"), ("flt.hdr", "flt_be.hdr")):
    text = open(src).read().replace("byte order = 0", "byte order = 1")
    open(dst, "w").write(text)
text = open("u16.ers").read().replace("LSBFirst", "MSBFirst").replace('"u16.ers"', '"u16_be.ers"')
open("u16_be.ers", "w").write(text)
PY2

# A four-bit LAN file of two bands, 6 x 3, written by hand (an even width:
# GDAL places the lines of odd widths half a byte short).
python3 - <<'PY'
import struct
w, h, n = 6, 3, 2
head = bytearray(128)
head[0:6] = b"HEAD74"
struct.pack_into("<HH", head, 6, 1, n)
struct.pack_into("<ii", head, 16, w, h)
struct.pack_into("<ffff", head, 112, 1005.0, 2995.0, 10.0, 10.0)
data = bytearray()
for r in range(h):
    for b in range(n):
        vals = [(r * 5 + c + b * 7) % 16 for c in range(w)]
        data += bytes((vals[i] << 4) | vals[i + 1] for i in range(0, w, 2))
open("nib.lan", "wb").write(bytes(head) + bytes(data))
PY

# Expected values: file, level, column, row, value of band 1 (and 2, 3).
{
    for f in rgb.bil dem.bil nib.lan rgb_bsq.hdr dem_bil.hdr dem_bil_be.hdr flt.hdr flt_be.hdr \
        rgb.ers u16.ers u16_be.ers; do
        # gdallocationinfo reads an ENVI file through its data file.
        g=$f
        case $f in
        rgb_bsq.hdr) g=rgb_bsq.bsq ;;
        *.hdr) g=${f%.hdr} ;;
        esac
        for level in 0 1 2 3; do
            s=$((1 << level))
            for x in 0 1 2 5 11 36; do
                for y in 0 1 4 9 22; do
                    x2=$((x / s * s)); y2=$((y / s * s))
                    # Only pixels inside the image.
                    [ -n "$(gdallocationinfo -valonly "$g" "$x" "$y" 2>/dev/null)" ] || continue
                    v=$(gdallocationinfo -valonly "$g" "$x2" "$y2" | tr '\n' ' ' | sed 's/ *$//')
                    [ -n "$v" ] && echo "$f $level $x $y $v"
                done
            done
        done
    done
} > expected.txt
# Corners of each fixture as gdalinfo gives them.
for f in rgb.bil dem.bil nib.lan rgb_bsq.hdr dem_bil.hdr flt_be.hdr rgb.ers u16_be.ers; do
    g=$f
    case $f in
    rgb_bsq.hdr) g=rgb_bsq.bsq ;;
    *.hdr) g=${f%.hdr} ;;
    esac
    gdalinfo "$g" | awk -v f="$f" '/^Upper Left|^Lower Right/ {gsub(/[(),]/, " "); print f, $1, $3, $4}'
done > corners.txt
# numpy (python3-numpy) computes the colour modes from the same samples.
/usr/bin/python3 make_modes.py
