#!/usr/bin/python3
# Reference masks for the drawing test, made by gdal_rasterize (gdal-bin).
# Writes draw_shapes.geojson and draw_shapes.txt (the same shapes in the
# layer's geometry text) and draw_mask_<scale>.txt: for a 1340 x 860 view
# centred on (5000, 5000) at 0.2 mm pixels, one line per row holding the
# runs "start+length" of the pixels burnt. Lines are burnt as their outline
# at the drawn width (3 points), round ends and joins as the stroke draws
# pixels. Run: /usr/bin/python3 make_draw_masks.py
import json
import os
import random
import subprocess
import tempfile
from shapely.geometry import Polygon, LineString, mapping

W, H, PIXEL_MM, CX, CY = 1340, 860, 0.2, 5000.0, 5000.0
LINE_POINTS = 3.0
SCALES = [1000, 25000, 200000]
random.seed(5)


def q(v):
    return round(v * 4) / 4


areas, lines = [], []
# Large parcels that cross the edges of the 1:1000 view, and spread ones.
areas.append(Polygon([(4800, 4950), (4960, 4900), (4990, 5120), (4850, 5100)]))
areas.append(Polygon([(5100, 4850), (5300, 4990), (5120, 5200)]))
for _ in range(40):
    x, y = q(random.uniform(-9000, 19000)), q(random.uniform(-4000, 14000))
    w, h = q(random.uniform(300, 3000)), q(random.uniform(300, 3000))
    areas.append(Polygon([(x, y), (x + w, y), (x + w * 0.8, y + h), (x - w * 0.1, y + h * 0.7)]))
# Parcels of the 1:25,000 view, so that areas outweigh the thin lines there.
for _ in range(15):
    x, y = q(random.uniform(1000, 8500)), q(random.uniform(2500, 7000))
    w, h = q(random.uniform(300, 1500)), q(random.uniform(300, 1500))
    areas.append(Polygon([(x, y), (x + w, y), (x + w * 0.9, y + h), (x + w * 0.1, y + h * 0.8)]))
lines.append(LineString([(4700, 5000), (5000, 5060), (5300, 4990)]))
for _ in range(15):
    x, y = q(random.uniform(-9000, 19000)), q(random.uniform(-4000, 14000))
    lines.append(LineString([(x, y), (q(x + random.uniform(-6000, 6000)), q(y + random.uniform(-6000, 6000)))]))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "draw_shapes.geojson"), "w") as out:
    json.dump({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": mapping(g)} for g in areas + lines]}, out)
with open(os.path.join(here, "draw_shapes.txt"), "w") as out:
    for g in areas:
        out.write("area:[" + " ".join("%r,%r" % c for c in list(g.exterior.coords)[:-1]) + "]\n")
    for g in lines:
        out.write("line:[" + " ".join("%r,%r" % c for c in g.coords) + "]\n")

for scale in SCALES:
    metres = scale * PIXEL_MM / 1000.0
    half = LINE_POINTS * 25.4 / 72.0 / PIXEL_MM / 2.0 * metres
    shapes = areas + [g.buffer(half, cap_style=1, join_style=1) for g in lines]
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "shapes.geojson")
        with open(src, "w") as out:
            json.dump({"type": "FeatureCollection", "features": [
                {"type": "Feature", "properties": {}, "geometry": mapping(g)} for g in shapes]}, out)
        dst = os.path.join(tmp, "mask.raw")
        subprocess.run(["gdal_rasterize", "-q", "-burn", "255", "-ot", "Byte", "-of", "ENVI",
                        "-te", str(CX - W / 2 * metres), str(CY - H / 2 * metres),
                        str(CX + W / 2 * metres), str(CY + H / 2 * metres),
                        "-ts", str(W), str(H), src, dst], check=True)
        data = open(dst, "rb").read()
    with open(os.path.join(here, "draw_mask_%d.txt" % scale), "w") as out:
        for row in range(H):
            bits = data[row * W:(row + 1) * W]
            runs, x = [], 0
            while x < W:
                if bits[x]:
                    start = x
                    while x < W and bits[x]:
                        x += 1
                    runs.append("%d+%d" % (start, x - start))
                else:
                    x += 1
            out.write(" ".join(runs) + "\n")
