#!/usr/bin/env bash
# Makes the format samples the program's self tests load from its own
# folder (samples/, copied beside the program at every build):
#   08.shp set  three forest parcels, written by ogr2ogr (gdal-bin)
#   08.map/.tab the same parcels in the MAP/TAB layout (docs/formats/map-tab.md),
#               written here independently of the program's writer
#   08.crd      a coordinate list of the parcels' corner points
#   08.dxf, Erdoreszlet.mif/.mid  the parcels as DXF and MIF/MID, by ogr2ogr
# Run it again after changing the data.
set -euo pipefail
cd "$(dirname "$0")/.."
out=samples
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Parcels in EOV metres (whole centimetres), outer rings clockwise.
cat > "$work/parcels.json" <<'JSON'
[
 {"id": 1, "name": "Erdő 1A", "area": 2.5, "ring": [[650000.00, 240000.00], [650000.00, 240100.00], [650250.00, 240100.00], [650250.00, 240000.00]]},
 {"id": 2, "name": "Erdő 1B", "area": 1.75, "ring": [[650250.00, 240000.00], [650250.00, 240070.00], [650500.00, 240070.00], [650500.00, 240000.00]]},
 {"id": 3, "name": "Tisztás", "area": 0.62, "ring": [[650100.50, 240150.25], [650100.50, 240210.75], [650203.25, 240210.75], [650203.25, 240150.25]]}
]
JSON

/usr/bin/env python3 - "$work/parcels.json" "$out" <<'PY'
import json, struct, sys

parcels = json.load(open(sys.argv[1], encoding="utf-8"))
out = sys.argv[2]
PRECISION = 2

def varint(n):
    b = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            b.append(byte | 0x80)
        else:
            b.append(byte)
            return bytes(b)

def signed(n):
    return varint(2 * n if n >= 0 else 1 - 2 * n)

def scaled(v, decimals):
    x = v * 10 ** decimals
    return signed(int(x + 0.5) if x >= 0 else -int(-x + 0.5))

def geometry(ring):
    xs = [p[0] for p in ring]
    ys = [p[1] for p in ring]
    b = varint(3)  # area
    b += scaled(min(xs), PRECISION) + scaled(min(ys), PRECISION)
    b += scaled(max(xs) - min(xs), PRECISION) + scaled(max(ys) - min(ys), PRECISION)
    # The label point: the box centre (the reader recomputes it anyway).
    b += scaled((max(xs) - min(xs)) / 2, PRECISION) + scaled((max(ys) - min(ys)) / 2, PRECISION)
    b += varint(1) + varint(len(ring))
    last = [0, 0, 0]
    for x, y in ring:
        now = [round(x * 10 ** PRECISION), round(y * 10 ** PRECISION), 0]
        for k in range(3):
            b += signed(now[k] - last[k])
        last = now
    return b

FIELDS = [("Id", 4, 8, 0), ("Name", 16, 32, 0), ("Area", 12, 10, 2)]

def values(p):
    b = varint(len(FIELDS))
    b += signed(p["id"])
    b += p["name"].encode("utf-8") + b"\0"
    b += scaled(p["area"], 2)
    return b + varint(12062)

tab = bytearray(b"RVTAB" + bytes([1]) + struct.pack("<HH", 1209, len(FIELDS)))
for name, kind, width, decimals in FIELDS:
    raw = name.encode("utf-8")
    tab += bytes([kind]) + struct.pack("<H", width) + bytes([decimals, len(raw)]) + raw
mapfile = bytearray(b"RVMAP" + bytes([1, 3, 0, PRECISION]))
for p in parcels:
    row = values(p)
    offset = len(tab)
    tab += bytes([1]) + struct.pack("<I", len(row)) + row
    shape = geometry(p["ring"])
    mapfile += bytes([1]) + struct.pack("<IQ", len(shape), offset) + shape
open(f"{out}/08.tab", "wb").write(tab)
open(f"{out}/08.map", "wb").write(mapfile)

with open(f"{out}/08.crd", "w", encoding="utf-8", newline="") as crd:
    crd.write("PONT_ID\tPosX\tPosY\tPosZ\tParcel\r\n")
    number = 0
    for p in parcels:
        for x, y in p["ring"]:
            number += 1
            crd.write(f"{number}\t{x:.12g}\t{y:.12g}\t0\t{p['id']}\r\n")

features = []
for p in parcels:
    ring = p["ring"] + [p["ring"][0]]
    features.append({"type": "Feature", "properties": {"Id": p["id"], "Name": p["name"], "Area": p["area"]},
                     "geometry": {"type": "Polygon", "coordinates": [ring]}})
json.dump({"type": "FeatureCollection", "features": features}, open(f"{out}/parcels.geojson", "w", encoding="utf-8"),
          ensure_ascii=False)
PY
rm -f "$out"/08.shp "$out"/08.shx "$out"/08.dbf "$out"/08.cpg "$out"/08.prj
ogr2ogr -f "ESRI Shapefile" -a_srs EPSG:23700 -lco ENCODING=UTF-8 "$out/08.shp" "$out/parcels.geojson"
# The DXF and MIF/MID samples of the same parcels, also by ogr2ogr.
rm -f "$out/08.dxf" "$out/Erdoreszlet.mif" "$out/Erdoreszlet.mid"
ogr2ogr -f DXF "$out/08.dxf" "$out/parcels.geojson"
ogr2ogr -f "MapInfo File" -dsco FORMAT=MIF -a_srs EPSG:23700 -lco ENCODING=CP1250 "$out/Erdoreszlet.mif" \
  "$out/parcels.geojson"
rm -f "$out/parcels.geojson"
