#!/usr/bin/env bash
# Makes the JPEG 2000 fixtures of the raster tests with OpenJPEG's
# opj_compress (several resolutions, tiles, lossy) and GDAL's JP2OpenJPEG
# driver (a GeoJP2 box), and their references: <name>_r<L>.raw, the image
# opj_decompress gives at reduction L, the components one after the other.
# expected.txt lines: name width height bands levels A B C D E F
# Run from anywhere; writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.jp2 ./*.raw ./*.j2w expected.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
PY=/usr/bin/python3

$PY - "$tmp" <<'PY'
import sys, numpy as np
from osgeo import gdal
gdal.UseExceptions()
tmp = sys.argv[1]
rng = np.random.default_rng(11)
w, h = 100, 70
y, x = np.mgrid[0:h, 0:w]
r = ((x * 3 + rng.integers(0, 30, (h, w))) % 256).astype(np.uint8)
g = ((y * 2 + 40 * np.sin(x / 9.0)) % 256).astype(np.uint8)
b = ((x + y + rng.integers(0, 60, (h, w))) % 256).astype(np.uint8)
a = (255 - (x * y) % 200).astype(np.uint8)
def write(name, bands):
    ds = gdal.GetDriverByName("GTiff").Create(tmp + "/" + name, w, h, len(bands), gdal.GDT_Byte)
    for i, band in enumerate(bands):
        ds.GetRasterBand(i + 1).WriteArray(band)
    ds = None
write("rgb.tif", [r, g, b])
write("grey.tif", [g])
write("rgba.tif", [r, g, b, a])
PY

opj_compress -i "$tmp/rgb.tif" -o rgb_n5.jp2 -n 5 > /dev/null
opj_compress -i "$tmp/rgb.tif" -o rgb_tiles.jp2 -t 64,48 -n 3 > /dev/null
opj_compress -i "$tmp/rgb.tif" -o rgb_lossy.jp2 -r 20 -n 4 > /dev/null
opj_compress -i "$tmp/grey.tif" -o grey_n4.jp2 -n 4 > /dev/null
opj_compress -i "$tmp/rgba.tif" -o rgba_n2.jp2 -n 2 > /dev/null
opj_compress -i "$tmp/grey.tif" -o grey_world.jp2 -n 2 > /dev/null
printf '4\r\n0\r\n0\r\n-4\r\n302\r\n5998\r\n' > grey_world.j2w
gdal_translate -q -of JP2OpenJPEG -co RESOLUTIONS=3 -a_ullr 600000 4200000 601000 4199300 \
  "$tmp/rgb.tif" geo_rgb.jp2
rm -f ./*.aux.xml

for f in *.jp2; do
  name=${f%.jp2}
  levels=$(opj_dump -i "$f" 2>/dev/null | sed -n 's/.*numresolutions=\([0-9]*\).*/\1/p' | head -1)
  for ((l = 0; l < levels && l < 4; l++)); do
    opj_decompress -i "$f" -o "$tmp/${name}_r$l.raw" -r $l > /dev/null
    cp "$tmp/${name}_r$l.raw" "${name}_r$l.raw"
  done
  $PY - "$f" "$levels" >> expected.txt <<'PY'
import sys
from osgeo import gdal
gdal.UseExceptions()
name, levels = sys.argv[1], int(sys.argv[2])
ds = gdal.Open(name)
gt = ds.GetGeoTransform(can_return_null=True)
if name == "grey_world.jp2":
    gt = (300, 4, 0, 6000, 0, -4)
if gt is None or gt == (0, 1, 0, 0, 0, 1):
    gt = (0, 1, 0, ds.RasterYSize, 0, -1)
print("%s %d %d %d %d %.17g %.17g %.17g %.17g %.17g %.17g" % (name, ds.RasterXSize, ds.RasterYSize,
      ds.RasterCount, levels, gt[1], gt[2], gt[0], gt[4], gt[5], gt[3]))
PY
done
cat expected.txt
