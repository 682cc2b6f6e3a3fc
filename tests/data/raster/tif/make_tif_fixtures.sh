#!/usr/bin/env bash
# Makes the TIFF fixtures of the raster tests: base images written by GDAL
# (python3-gdal with numpy), variants by libtiff's tiffcp, and for every file
# its pixels as GDAL reads them (<name>.ref: the bands one after the other,
# little-endian) and a line of expected.txt:
#   name width height bands bytes-per-sample A B C D E F nodata
# Run from anywhere; writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.tif ./*.ref ./*.tfw expected.txt
PY=/usr/bin/python3

$PY - <<'PY'
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
rng = np.random.default_rng(7)
w, h = 37, 23
y, x = np.mgrid[0:h, 0:w]

def write(name, bands, gdt, opts=(), geo=None, nodata=None, ct=None):
    ds = gdal.GetDriverByName("GTiff").Create(name, w, h, len(bands), gdt, list(opts))
    for i, b in enumerate(bands):
        band = ds.GetRasterBand(i + 1)
        band.WriteArray(b)
        if nodata is not None:
            band.SetNoDataValue(nodata)
        if ct is not None:
            band.SetRasterColorTable(ct)
    if geo:
        ds.SetGeoTransform(geo)
    ds = None

noise = lambda lo, hi: rng.integers(lo, hi, size=(h, w))
r = ((x * 7 + noise(0, 40)) % 256).astype(np.uint8)
g = ((y * 11 + noise(0, 40)) % 256).astype(np.uint8)
b = ((x * y + noise(0, 9)) % 256).astype(np.uint8)
plain = ["PROFILE=BASELINE", "TFW=NO"]
write("rgb.tif", [r, g, b], gdal.GDT_Byte, plain + ["INTERLEAVE=PIXEL"])
write("grey.tif", [r], gdal.GDT_Byte, plain)
write("u16.tif", [(x * 1500 + y * 37 + noise(0, 300)).astype(np.uint16)], gdal.GDT_UInt16, plain)
write("i16.tif", [(x * 900 - y * 1400 + noise(-300, 300)).astype(np.int16)], gdal.GDT_Int16, plain)
write("u16rgb.tif", [(x * 1700 + noise(0, 900)).astype(np.uint16), (y * 2800).astype(np.uint16),
                     (noise(0, 65535)).astype(np.uint16)], gdal.GDT_UInt16, plain + ["INTERLEAVE=PIXEL"])
write("f32.tif", [(x * 0.25 - y * 3.5 + rng.random((h, w))).astype(np.float32)], gdal.GDT_Float32, plain)
write("i32.tif", [(x * 100000 - y * 70000 + noise(-5000, 5000)).astype(np.int32)], gdal.GDT_Int32, plain)
ct = gdal.ColorTable()
for i in range(256):
    ct.SetColorEntry(i, (i, 255 - i, (i * 7) % 256, 255))
write("palette.tif", [((x + y * 3) % 256).astype(np.uint8)], gdal.GDT_Byte, ["TFW=NO"], ct=ct)
write("nodata.tif", [(x * 10 - 20 * (y % 3 == 0) * 9999 // 20).astype(np.int16)], gdal.GDT_Int16, plain, nodata=-9999)
write("u16lzw2.tif", [(x * 1500 + y * 37 + noise(0, 300)).astype(np.uint16)], gdal.GDT_UInt16,
      ["COMPRESS=LZW", "PREDICTOR=2", "BLOCKYSIZE=5"])
write("f32lzw2.tif", [(x * 0.25 - y * 3.5).astype(np.float32)], gdal.GDT_Float32,
      ["COMPRESS=LZW", "PREDICTOR=2"])
PY

# Variants of the RGB image by libtiff.
tiffcp -c none rgb.tif rgb_none.tif
tiffcp -c lzw rgb.tif rgb_lzw.tif
tiffcp -c lzw:2 rgb.tif rgb_lzw2.tif
tiffcp -c packbits rgb.tif rgb_packbits.tif
tiffcp -c lzw -r 5 rgb.tif rgb_lzw_r5.tif
tiffcp -c packbits -r 4 rgb.tif rgb_packbits_r4.tif
tiffcp -B -c none rgb.tif rgb_mm.tif
tiffcp -L -c none rgb.tif rgb_ll.tif
tiffcp -B -c lzw:2 rgb.tif rgb_mm_lzw2.tif
tiffcp -8 -c lzw rgb.tif rgb_big_lzw.tif
tiffcp -8 -B -c packbits rgb.tif rgb_big_mm_packbits.tif
tiffcp -p separate -c none rgb.tif rgb_separate.tif
tiffcp -p separate -c none -r 6 rgb.tif rgb_separate_r6.tif
tiffcp -B -c lzw:2 u16rgb.tif u16rgb_mm_lzw2.tif
tiffcp -B -c none i16.tif i16_mm.tif
tiffcp -B -c lzw:2 f32.tif f32_mm_lzw2.tif
tiffcp -c lzw:2 i32.tif i32_lzw2.tif
tiffcp -p separate -c lzw rgb.tif rgb_separate_lzw.tif
tiffcp -p separate -c packbits -r 6 rgb.tif rgb_separate_packbits_r6.tif
# One plane per band as GDAL writes them, in strips of 5 rows.
gdal_translate -q -co TFW=NO -co INTERLEAVE=BAND -co COMPRESS=LZW -co BLOCKYSIZE=5 rgb.tif rgb_band_lzw.tif
gdal_translate -q -co TFW=NO -co INTERLEAVE=BAND -co COMPRESS=LZW -co PREDICTOR=2 -co BLOCKYSIZE=5 \
  u16rgb.tif u16rgb_band_lzw2.tif
# Refused: tiled, JPEG-compressed, DEFLATE-compressed, the floating-point predictor.
tiffcp -t -c none rgb.tif bad_tiled.tif
tiffcp -c jpeg rgb.tif bad_jpeg.tif
gdal_translate -q -co TFW=NO -co COMPRESS=DEFLATE rgb.tif bad_deflate.tif
gdal_translate -q -co TFW=NO -co COMPRESS=LZW -co PREDICTOR=3 f32.tif bad_predictor3.tif

# Georeferenced.
gdal_translate -q -co TFW=NO -a_ullr 500000 5300000 500370 5299770 grey.tif geo_ullr.tif
gdal_translate -q -co TFW=NO -a_ullr 500000 5300000 500370 5299770 -a_nodata -9999 i16.tif geo_nodata.tif
# A rotated and sheared transform (this gdal_edit.py lacks -a_gt).
cp grey.tif geo_rotated.tif
$PY -c 'from osgeo import gdal; d = gdal.Open("geo_rotated.tif", 1); d.SetGeoTransform((1000, 8, 2, 2000, 1.5, -9))'
gdal_translate -q -co TFW=NO -a_ullr 100 200 137 177 grey.tif geo_tfw.tif
printf '2\r\n0\r\n0\r\n-3\r\n7001\r\n9002\r\n' > geo_tfw.tfw
rm -f grey.tif.aux.xml ./*.aux.xml

# References by GDAL.
$PY - <<'PY'
import glob, numpy as np
from osgeo import gdal
gdal.UseExceptions()
with open("expected.txt", "w") as out:
    for name in sorted(glob.glob("*.tif")):
        if name.startswith("bad_"):
            continue
        ds = gdal.Open(name)
        data = ds.ReadAsArray()
        if data.ndim == 2:
            data = data[np.newaxis]
        data.astype(data.dtype.newbyteorder("<")).tofile(name[:-4] + ".ref")
        gt = ds.GetGeoTransform(can_return_null=True)
        if name == "geo_tfw.tif":
            gt = (7001 - 1, 2, 0, 9002 + 1.5, 0, -3)
        if gt is None:
            gt = (0, 1, 0, ds.RasterYSize, 0, -1)
        nd = ds.GetRasterBand(1).GetNoDataValue()
        a, b, c, d, e, f = gt[1], gt[2], gt[0], gt[4], gt[5], gt[3]
        out.write("%s %d %d %d %d %.17g %.17g %.17g %.17g %.17g %.17g %s\n" % (
            name, ds.RasterXSize, ds.RasterYSize, ds.RasterCount, data.dtype.itemsize,
            a, b, c, d, e, f, "none" if nd is None else repr(nd)))
PY

# Display statistics (numpy over every pixel: min, max, mean, standard
# deviation with ddof 1) and the statistics of the pixels whose centres
# gdal_rasterize puts inside one polygon (count, sum, min, max), given in
# the map units of the default placement (x = column, y = height - row).
$PY - <<'PY'
import numpy as np
from osgeo import gdal, ogr
gdal.UseExceptions()
ring = [(3.2, 2.5), (30.7, 5.1), (25.3, 20.2), (8.1, 18.9), (12.0, 10.0), (3.2, 2.5)]
with open("stats.txt", "w") as out:
    for name in ("grey.tif", "u16.tif", "i16.tif", "f32.tif"):
        ds = gdal.Open(name)
        a = ds.GetRasterBand(1).ReadAsArray().astype(np.float64)
        out.write("stretch %s %.17g %.17g %.17g %.17g\n" % (name, a.min(), a.max(), a.mean(), a.std(ddof=1)))
        h, w = a.shape
        mask_ds = gdal.GetDriverByName("MEM").Create("", w, h, 1, gdal.GDT_Byte)
        mask_ds.SetGeoTransform((0, 1, 0, h, 0, -1))
        src = ogr.GetDriverByName("Memory").CreateDataSource("")
        layer = src.CreateLayer("area")
        feature = ogr.Feature(layer.GetLayerDefn())
        wkt = "POLYGON((" + ",".join("%g %g" % p for p in ring) + "))"
        feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        layer.CreateFeature(feature)
        gdal.RasterizeLayer(mask_ds, [1], layer, burn_values=[1])
        inside = a[mask_ds.GetRasterBand(1).ReadAsArray() == 1]
        out.write("area %s %d %.17g %.17g %.17g\n" % (name, inside.size, inside.sum(), inside.min(), inside.max()))
PY
