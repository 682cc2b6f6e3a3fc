#!/usr/bin/env bash
# Makes the references of the drawing, stretch and aspect tests with GDAL
# (python3-gdal, numpy, gdal-bin). Run from anywhere; writes beside itself.
#   rgb.tif            96 x 72 three-band image, LZW strips of 5 rows
#   north_<case>.rgb   the image drawn north-up at an integer reduction:
#                      numpy slicing through the display tables, rows of R G B
#   warp.txt           per placement: name, canvas width and height, the
#                      view's geotransform (screen pixel centres), the
#                      placement (gt: six numbers, corners: tl tr br bl)
#   warp_<name>.rgba   gdalwarp -r near of rgb.tif into that geotransform,
#                      R G B A per pixel, A 0 where the image does not reach
#   equalize.txt       per display colour: the "Equalize" and gamma 115
#                      tables from numpy's cumulative histogram of rgb.tif
#   plane_<k>.tif      tilted planes; aspect.txt: name, column, row and
#                      gdaldem aspect's value there
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.tif ./*.rgb ./*.rgba ./*.txt ./*.aux.xml
PY=/usr/bin/python3

$PY - <<'PY'
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
rng = np.random.default_rng(11)
w, h = 96, 72
y, x = np.mgrid[0:h, 0:w]
bands = [((x * 5 + y * 2 + rng.integers(0, 60, (h, w))) % 256).astype(np.uint8),
         ((y * 7 + rng.integers(0, 90, (h, w))) % 256).astype(np.uint8),
         rng.integers(0, 256, (h, w)).astype(np.uint8)]
ds = gdal.GetDriverByName("GTiff").Create("rgb.tif", w, h, 3, gdal.GDT_Byte,
    ["INTERLEAVE=PIXEL", "COMPRESS=LZW", "BLOCKYSIZE=5", "TFW=NO"])
for i, b in enumerate(bands):
    ds.GetRasterBand(i + 1).WriteArray(b)
ds.SetGeoTransform((1000, 2, 0, 2000, 0, -2))
ds = None
a = gdal.Open("rgb.tif").ReadAsArray()

# Display tables of the "Manual" ranges the test sets: red 20..230, green
# 0..255, blue 60..180 (truncated, clamped).
def table(lo, hi):
    return np.clip(np.trunc((np.arange(256) - lo) * 255.0 / (hi - lo)), 0, 255).astype(np.uint8)
tables = [table(20, 230), table(0, 255), table(60, 180)]
shown = np.stack([tables[k][a[k]] for k in range(3)], axis=-1)  # rows, columns, RGB

# Screen column sx shows column factor * sx. Draw reads a row at the level L
# where factor * 256, halved L times, is at most 256; that level holds every
# 2^L-th pixel, so its pick is rounded down to a multiple of 2^L.
def level_of(factor):
    span, level = factor * 256, 0
    while span > 256 and level < 8:
        span //= 2
        level += 1
    return level
for factor, pyramid in ((1, True), (2, True), (3, True), (3, False), (4, True), (5, False)):
    mask = ~((1 << level_of(factor)) - 1) if pyramid else -1
    rows = (np.arange(0, h, factor)) & mask
    cols = (np.arange(0, w, factor)) & mask
    name = "north_f%d%s.rgb" % (factor, "" if pyramid else "_flat")
    shown[rows][:, cols].tofile(name)

# Placements drawn through gdalwarp. The view geotransform maps screen pixel
# centres (sx + 0.5, sy + 0.5) onto the map point Draw samples for (sx, sy).
src = gdal.Open("rgb.tif")
cases = [
    ("rotated", 160, 150, (930, 1.3, 0, 2090, 0, -1.3), ("gt", (1000, 1.8, 0.9, 2000, 0.7, -1.9))),
    ("rotview", 170, 160, (960, 1.05, 0.55, 1990, 0.5, -1.1), ("gt", (1000, 2, 0, 2000, 0, -2))),
    ("enlarged", 150, 120, (1010.3, 0.37, 0, 1979.7, 0, -0.37), ("gt", (1000, 2, 0, 2000, 0, -2))),
    ("corners", 170, 160, (960, 1.4, 0, 2060, 0, -1.4),
     ("corners", ((1000, 2000), (1190, 2030), (1175, 1850), (985, 1865)))),
]
with open("warp.txt", "w") as out:
    for name, cw, ch, view, (kind, place) in cases:
        mem = gdal.GetDriverByName("MEM").CreateCopy("", src)
        if kind == "gt":
            mem.SetGeoTransform(place)
            extra = " ".join("%.17g" % v for v in place)
            order = 0
        else:
            # The layer inverts a four-corner placement with the bilinear form
            # from map to pixel through the corners; control points on a grid
            # of that form let a second-order polynomial reproduce it exactly.
            tl, tr, br, bl = place
            m = np.array([[px, py, px * py, 1.0] for px, py in (tl, tr, br, bl)])
            col = np.linalg.solve(m, [0, w, w, 0])
            row = np.linalg.solve(m, [0, 0, h, h])
            gcps = []
            for gx in np.linspace(960, 1210, 11):
                for gy in np.linspace(1830, 2050, 11):
                    v = np.array([gx, gy, gx * gy, 1.0])
                    gcps.append(gdal.GCP(gx, gy, 0, float(v @ col), float(v @ row)))
            mem.SetGeoTransform((0, 1, 0, 0, 0, 1))
            mem.SetGCPs(gcps, "")
            extra = " ".join("%.17g %.17g" % p for p in place)
            order = 2
        dst = gdal.GetDriverByName("MEM").Create("", cw, ch, 4, gdal.GDT_Byte)
        dst.SetGeoTransform((view[0] - 0.5 * view[1] - 0.5 * view[2], view[1], view[2],
                             view[3] - 0.5 * view[4] - 0.5 * view[5], view[4], view[5]))
        opts = dict(resampleAlg="near", errorThreshold=0, dstAlpha=True)
        if order:
            opts["polynomialOrder"] = order
            opts["transformerOptions"] = ["METHOD=GCP_POLYNOMIAL"]
        gdal.Warp(dst, mem, **opts)
        np.moveaxis(dst.ReadAsArray(), 0, -1).astype(np.uint8).tofile("warp_%s.rgba" % name)
        out.write("%s %d %d %s %s %s\n" % (name, cw, ch, " ".join("%.17g" % v for v in view), kind, extra))

# "Equalize": table entry j is the smallest i with i / 256 above the share
# of samples below j, at most 255; gamma 115 raises the table to 1 / 1.15.
with open("equalize.txt", "w") as out:
    for k, colour in enumerate(("red", "green", "blue")):
        hist = np.bincount(a[k].ravel(), minlength=256)
        below = np.concatenate(([0], np.cumsum(hist)[:-1])) / hist.sum()
        lut = np.minimum(np.floor(256 * below) + 1, 255)
        gamma = np.clip(np.trunc(np.power(lut / 255.0, 1.0 / (115 * 0.01)) * 255), 0, 255)
        out.write("%s %s\n" % (colour, " ".join("%d" % v for v in lut)))
        out.write("%s+gamma %s\n" % (colour, " ".join("%d" % v for v in gamma)))
PY

# Tilted planes z = 500 + gx x + gy y (x east, y north, map units) on square
# and oblong pixels; gdaldem aspect gives the reference at an inner pixel.
# gdaldem takes every pixel as square, so an oblong plane's reference is the
# same plane sampled on square pixels: the aspect belongs to the plane.
$PY - <<'PY'
import subprocess
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
planes = [(1, 0, 1, 1), (-1, 0, 1, 1), (0, 1, 1, 1), (0, -1, 1, 1), (1, 1, 1, 1), (-2, 1, 1, 1),
          (0.3, -0.8, 1, 1), (-0.6, -0.25, 1, 1), (1, 1, 2, 3), (0.5, -1.5, 2, 3), (-3, 2, 30, 30)]
n = 9
def plane(name, gx, gy, pw, ph):
    row, col = np.mgrid[0:n, 0:n]
    z = (500 + gx * (col + 0.5) * pw + gy * (n - row - 0.5) * ph).astype(np.float32)
    ds = gdal.GetDriverByName("GTiff").Create(name, n, n, 1, gdal.GDT_Float32, ["TFW=NO"])
    ds.GetRasterBand(1).WriteArray(z)
    ds.SetGeoTransform((0, pw, 0, n * ph, 0, -ph))
    ds = None
with open("aspect.txt", "w") as out:
    for k, (gx, gy, pw, ph) in enumerate(planes):
        name = "plane_%d.tif" % k
        plane(name, gx, gy, pw, ph)
        plane("square.tmp.tif", gx, gy, 1, 1)
        subprocess.run(["gdaldem", "aspect", "-q", "square.tmp.tif", "aspect.tmp.tif"], check=True)
        value = gdal.Open("aspect.tmp.tif").ReadAsArray()[4, 4]
        for tmp in ("aspect.tmp.tif", "square.tmp.tif"):
            gdal.GetDriverByName("GTiff").Delete(tmp)
        out.write("%s 4 4 %.9g\n" % (name, value))
PY
rm -f ./*.aux.xml
