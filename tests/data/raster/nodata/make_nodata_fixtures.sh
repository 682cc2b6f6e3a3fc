#!/usr/bin/env bash
# Makes the No Data fixtures of the drawing tests with GDAL (python3-gdal,
# numpy). Run from anywhere; writes beside itself.
#   <type>.tif     12 x 9 single-band images (Float32, Int16, Byte), each
#                  with its file's No Data value in a scattered pattern
#   <type>.mask    GDAL's mask band of it: one line per row, 0 for a No
#                  Data pixel, 1 for a valid one
set -euo pipefail
cd "$(dirname "$0")"
/usr/bin/python3 - <<'PY'
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
w, h = 12, 9
y, x = np.mgrid[0:h, 0:w]
hole = (x * 3 + y * 5) % 7 == 0
for name, kind, nodata, valid in (("float32", gdal.GDT_Float32, -9999.0, 100.5 + x * 2.25 + y),
                                  ("int16", gdal.GDT_Int16, -32768, 40 + x * 7 - y * 3),
                                  ("byte", gdal.GDT_Byte, 0, 20 + x * 9 + y * 4)):
    ds = gdal.GetDriverByName("GTiff").Create(name + ".tif", w, h, 1, kind, ["TFW=NO"])
    band = ds.GetRasterBand(1)
    band.SetNoDataValue(nodata)
    band.WriteArray(np.where(hole, nodata, valid))
    ds.SetGeoTransform((1000, 2, 0, 2000, 0, -2))
    # The band first: it must not outlive its data set.
    band = ds = None
    src = gdal.Open(name + ".tif")
    mask = src.GetRasterBand(1).GetMaskBand().ReadAsArray()
    src = None
    with open(name + ".mask", "w") as f:
        for row in mask:
            f.write("".join("1" if v else "0" for v in row) + "\n")
PY
rm -f ./*.aux.xml
