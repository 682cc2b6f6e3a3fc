#!/usr/bin/env bash
# Makes the JPEG fixtures of the raster tests with libjpeg-turbo's cjpeg from
# synthetic pictures (smooth shading, edges and noise, so every coefficient
# range and run length occurs). Run from anywhere; writes beside itself.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# picture <width> <height> <seed> <out.ppm>
picture() {
  python3 - "$@" <<'PY'
import math, random, sys
w, h, seed, out = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rnd = random.Random(seed)
rows = []
for y in range(h):
    row = bytearray()
    for x in range(w):
        r = 128 + 100 * math.sin(x / 7.0 + seed) * math.cos(y / 11.0)
        g = 255 * x / max(1, w - 1)
        b = 255 * y / max(1, h - 1)
        if (x // 9 + y // 13) % 5 == 0:
            r, g, b = 250, 20, 30
        if abs(x - y) < 2:
            r, g, b = 0, 0, 0
        n = rnd.randint(-12, 12)
        row += bytes(max(0, min(255, int(v) + n)) for v in (r, g, b))
    rows.append(bytes(row))
with open(out, "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    f.write(b"".join(rows))
PY
}

picture 61 45 1 "$tmp/small.ppm"
picture 130 67 2 "$tmp/wide.ppm"
picture 1100 34 3 "$tmp/long.ppm"
picture 21 19 4 "$tmp/tiny.ppm"

cjpeg -quality 75 -grayscale "$tmp/small.ppm" > gray.jpg
cjpeg -quality 92 -grayscale -restart 2B "$tmp/wide.ppm" > gray_restart.jpg
cjpeg -quality 90 -sample 1x1 "$tmp/small.ppm" > rgb444.jpg
cjpeg -quality 85 -sample 2x1 "$tmp/wide.ppm" > rgb422.jpg
cjpeg -quality 75 -sample 2x2 "$tmp/wide.ppm" > rgb420.jpg
cjpeg -quality 60 -sample 2x2 -restart 1 "$tmp/wide.ppm" > rgb420_restart.jpg
cjpeg -quality 97 -sample 1x1 -restart 5B "$tmp/small.ppm" > rgb444_restart.jpg
cjpeg -quality 80 -sample 2x2 "$tmp/long.ppm" > long420.jpg
cjpeg -quality 80 -sample 1x1 -restart 7B "$tmp/long.ppm" > long444_restart.jpg
cjpeg -quality 70 -sample 2x2 -restart 1 "$tmp/tiny.ppm" > tiny420_restart.jpg
cjpeg -quality 50 -grayscale -restart 1 "$tmp/tiny.ppm" > tinygray_restart.jpg
cjpeg -quality 80 -progressive "$tmp/small.ppm" > progressive.jpg
cjpeg -quality 80 -arithmetic "$tmp/small.ppm" > arithmetic.jpg
# As GDAL writes them: arithmetic coding, and 12-bit samples.
gdal_translate -q -of JPEG -co ARITHMETIC=YES "$tmp/small.ppm" gdal_arithmetic.jpg
gdal_translate -q -of JPEG -ot UInt16 -scale 0 255 0 4095 "$tmp/small.ppm" gdal_12bit.jpg
rm -f ./*.aux.xml
