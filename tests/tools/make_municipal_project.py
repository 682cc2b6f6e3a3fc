#!/usr/bin/python3
"""Makes a small municipal project for the tree register in FOLDER:

  make_municipal_project.py FOLDER      ->  FOLDER/Varos.rvp and its shapefiles

A town quarter of 240 x 180 m: three streets running east and three running
north ("Közterület", the public space), water mains under the first with the
protective distance "3", gas pipes under the others whose distance is their
field TAV ("[TAV]"), a short service pipe of a thin zone and a few electric
manholes (points), each layer in its own sub-group of "Közmű"; single trees
("Egyesfa") along both sides of every street, and value zones ("Zonak") of
codes 1 to 8 in a 3 x 3 grid. A few trees carry a mark in JEL whose values
are known (see CHECKPOINTS). The shapefiles are written by ogr2ogr from
GeoJSON. The layers' geometry is printed to FOLDER/layers.json for checks.
"""
import json
import os
import subprocess
import sys

E0, N0 = 547000.0, 5264200.0
WIDTH, HEIGHT = 240.0, 180.0
ROWS = (30.0, 90.0, 150.0)  # centre lines of the streets running east
COLUMNS = (40.0, 120.0, 200.0)  # of the streets running north
ZONE_CODES = ((1, 2, 3), (4, 5, 6), (4, 7, 8))  # from the south, west to east

# Mark: zone code the tree must lie in, diameter, health, height, species.
CHECKPOINTS = {
    "z4-s3": (4, 85, 3.0, 12.0, "Acer campestre"),
    "z4-s45": (4, 85, 4.5, 12.0, "Acer campestre"),
    "z4-s2": (4, 85, 2.0, 12.0, "Acer campestre"),
    "z7": (7, 85, 3.0, 12.0, "Acer campestre"),
    "z8": (8, 85, 3.0, 12.0, "Acer campestre"),
    "tilia": (None, 40, 4.0, 10.0, "Tilia europaea"),
    "quercus": (None, 40, 4.0, 10.0, "Quercus robur"),
}
SPECIES = ("Tilia europaea", "Quercus robur", "Acer negundo", "Populus nigra ''Italica''", "Betula pendula",
           "PLATANUS ACERIFOLIA", "Celtis occidentalis")


def at(x, y):
    return [E0 + x, N0 + y]


def rectangle(x0, y0, x1, y1):
    return [[at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1), at(x0, y0)]]


def zone_code(x, y):
    return ZONE_CODES[min(int(y // 60), 2)][min(int(x // 80), 2)]


def trees():
    spots = []
    for c in ROWS:
        for side in (-7.0, 7.0):
            spots += [(x, c + side) for x in range(3, 240, 6)]
    for c in COLUMNS:
        for side in (-6.0, 6.0):
            for y0, y1 in ((40, 80), (100, 140)):
                spots += [(c + side, y) for y in range(y0 + 3, y1, 6)]
    marks = dict.fromkeys(CHECKPOINTS)
    features = []
    for i, (x, y) in enumerate(spots):
        props = {
            "TORZSATM_2": (15, 25, 30, 40, 55, 60, 80, 85, 120, 200, 28, 29)[i % 12],
            "EG_K_PONT": (1.5, 2.5, 3.0, 3.5, 4.0, 4.5, 2.49)[i % 7],
            "MAGASSAG_1": 4.0 + (i * 7 % 17) + 0.25,
            "LATIN_NEV": SPECIES[i % len(SPECIES)],
            "JEL": "",
        }
        for mark, (zone, d, health, height, species) in CHECKPOINTS.items():
            if marks[mark] is None and (zone is None or zone == zone_code(x, y)) and i % 5 == 2:
                marks[mark] = i
                props.update(TORZSATM_2=d, EG_K_PONT=health, MAGASSAG_1=height, LATIN_NEV=species, JEL=mark)
                break
        features.append({"type": "Feature", "properties": props,
                         "geometry": {"type": "Point", "coordinates": at(x, y)}})
    missing = [m for m, i in marks.items() if i is None]
    if missing:
        sys.exit("no place for %s" % missing)
    return features


def public_space():
    features = []
    for c in ROWS:
        features.append(rectangle(0, c - 10, WIDTH, c + 10))
    for c in COLUMNS:
        for y0, y1 in ((40, 80), (100, 140)):
            features.append(rectangle(c - 8, y0, c + 8, y1))
    return [{"type": "Feature", "properties": {"NEV": "utca %d" % i},
             "geometry": {"type": "Polygon", "coordinates": r}} for i, r in enumerate(features)]


def water():
    # A bend half-way along each main.
    return [{"type": "Feature", "properties": {"ATMERO": 150},
             "geometry": {"type": "LineString",
                          "coordinates": [at(5, c - 2), at(120, c - 3.5), at(235, c - 2)]}} for c in ROWS]


def gas():
    features = []
    for k, c in enumerate(COLUMNS):
        features.append(({"TAV": (1.5, 2.5, 4.0)[k]}, [at(c + 3, 25), at(c + 3, 155)]))
    # A service pipe of 6 m with a thin zone, off the mains.
    features.append(({"TAV": 0.8}, [at(70, 95), at(70, 101)]))
    return [{"type": "Feature", "properties": p,
             "geometry": {"type": "LineString", "coordinates": line}} for p, line in features]


def manholes():
    return [{"type": "Feature", "properties": {"TIPUS": "akna"},
             "geometry": {"type": "Point", "coordinates": at(x, y)}} for x, y in ((60, 87), (180, 147), (140, 33))]


def zones():
    features = []
    for row in range(3):
        for column in range(3):
            features.append({"type": "Feature", "properties": {"zonakod": ZONE_CODES[row][column]},
                             "geometry": {"type": "Polygon", "coordinates": rectangle(
                                 column * 80, row * 60, column * 80 + 80, row * 60 + 60)}})
    return features


LAYERS = [
    # file, features, name, class lines
    ("egyesfa", trees, "Egyesfa", "Symbol=1001\nSymbolSize=10\nSymbolColor=-14125026"),
    ("kozterulet", public_space, "Közterület", "LineSize=0.5\nLineColor=-8355712\nFillColor=-2039584"),
    ("zonak", zones, "Zonak", "LineSize=1\nLineColor=-16776961"),
    ("vizvezetek", water, "Vízvezeték", "Line=2001\nLineSize=2\nLineColor=-16776961"),
    ("gazvezetek", gas, "Gázvezeték", "Line=2001\nLineSize=2\nLineColor=-256"),
    ("akna", manholes, "Akna", "Symbol=1001\nSymbolSize=8\nSymbolColor=-65536"),
]
UTILITIES = {"vizvezetek": ("Víz", "3"), "gazvezetek": ("Gáz", "[TAV]"), "akna": ("Elektromos", "1")}


def layer_block(file, name, style, indent, expression=None):
    lines = ["Begin VectorShp", "\tName=" + name, "\tSource=%s.shp" % file, "\tVisible=1", "\tEdit=1",
             "\tBegin Class", "\t\tVisible=1", "\t\tLabel=" + name]
    lines += ["\t\t" + s for s in style.split("\n")]
    lines += ["\tEnd Class"]
    if expression:
        lines += ["\tBegin Expression", "\t\tName=vedotav", "\t\tExpr=" + expression, "\tEnd Expression"]
    lines += ["End VectorShp"]
    return "".join("\t" * indent + line + "\n" for line in lines)


PROJECTION = """\tBegin Projection
\t\tGridId=132634
\t\tEpsgCode=32634
\t\tEpsgCode2=4326
\t\tRegion=World
\t\tCountry=World
\t\tGridName=WGS 84 / UTM zone 34N
\t\tType=TM
\t\tLon0=21
\t\tLat0=0
\t\tLat1=0
\t\tLat2=0
\t\tGridScale=0.9996
\t\tFalseEasting=500000
\t\tFalseNorthing=0
\t\tDatumName=WGS84
\t\tSemiMajorAxis=6378137
\t\tInvFlattening=298.257223563
\t\tSouthBoundLat=0
\t\tNorthBoundLat=84
\t\tWestBoundLon=18
\t\tEastBoundLon=24
\t\tEllipsoidName=WGS 84
\t\tUnitScale=1
\t\tVertScale=1
\tEnd Projection
"""


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    dump = {}
    for file, make, name, _ in LAYERS:
        features = make()
        dump[file] = features
        source = os.path.join(folder, file + ".geojson")
        with open(source, "w", encoding="utf-8") as out:
            json.dump({"type": "FeatureCollection", "features": features}, out)
        subprocess.run(["ogr2ogr", "-q", "-f", "ESRI Shapefile", "-a_srs", "EPSG:32634",
                        os.path.join(folder, file + ".shp"), source], check=True)
        os.remove(source)
    with open(os.path.join(folder, "layers.json"), "w", encoding="utf-8") as out:
        json.dump(dump, out)

    text = "Begin Project\n\tName=Varos\n\tScale=4000\n\tEast=%.1f\n\tNorth=%.1f\n" % (
        E0 + WIDTH / 2, N0 + HEIGHT / 2)
    # Drawn from the last: the trees on top, then the utilities, the areas below.
    groups = ""
    areas = ""
    for file, _, name, style in LAYERS:
        if file in UTILITIES:
            group, expression = UTILITIES[file]
            groups += "\t\tBegin LayerGroup\n\t\t\tName=%s\n\t\t\tVisible=1\n" % group
            groups += layer_block(file, name, style, 3, expression)
            groups += "\t\tEnd LayerGroup\n"
        elif file == "egyesfa":
            text += layer_block(file, name, style, 1)
        else:
            areas += layer_block(file, name, style, 1)
    text += "\tBegin LayerGroup\n\t\tName=Közmű\n\t\tVisible=1\n" + groups + "\tEnd LayerGroup\n" + areas
    text += PROJECTION + "End Project\n"
    with open(os.path.join(folder, "Varos.rvp"), "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main()
