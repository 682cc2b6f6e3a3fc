#!/usr/bin/python3
# Writes query_table.txt with shapely: records (point, line, area as the
# layer's geometry text), then GetInfo queries at 1:1000 (tolerance
# 1000 * 1016 / 360000 m) with the hit record numbers, then one area with the
# record vertices strictly inside it (vertices on the boundary excluded).
# Run: /usr/bin/python3 make_query_table.py > query_table.txt
import random
from shapely.geometry import Point, LineString, Polygon

random.seed(11)
d = 1000 * 1016 / 360000.0


def text(g):
    if g.geom_type == "Point":
        return "point:[%r,%r]" % (g.x, g.y)
    if g.geom_type == "LineString":
        return "line:[" + " ".join("%r,%r" % c for c in g.coords) + "]"
    return "area:[" + " ".join("%r,%r" % c for c in list(g.exterior.coords)[:-1]) + "]"


# Quarters are exact in binary, so the table's scaled integers keep them.
def q(v):
    return round(v * 4) / 4


def coord():
    return q(random.uniform(0, 200))


records = []
for k in range(60):
    kind = k % 3
    x, y = coord(), coord()
    if kind == 0:
        records.append(Point(x, y))
    elif kind == 1:
        records.append(LineString([(x, y), (x + q(random.uniform(-20, 20)), y + q(random.uniform(-20, 20))),
                                   (x + q(random.uniform(-20, 20)), y)]))
    else:
        w, h = q(random.uniform(2, 15)), q(random.uniform(2, 15))
        records.append(Polygon([(x, y), (x + w, y), (x + w, y + h), (x, y + h)]))

for g in records:
    print("R " + text(g))

queries = [Point(coord(), coord()) for _ in range(40)]
queries += [Polygon([(x, y), (x + 30, y), (x + 15, y + 25)]) for x, y in [(coord(), coord()) for _ in range(6)]]
for q in queries:
    if q.geom_type == "Point":
        hit = [i for i, g in enumerate(records) if g.distance(q) <= d]
    else:
        hit = [i for i, g in enumerate(records) if g.intersects(q)]
    print("Q " + text(q) + ";" + ",".join(str(i) for i in hit))

# A vertex of the area on purpose: records 0 (a point) lie exactly on it.
area = Polygon([(20, 20), (180, 30), (170, 170), (records[0].x, records[0].y), (30, 160)])
inside = []
for g in records:
    coords = [g.coords[0]] if g.geom_type == "Point" else (
        list(g.coords) if g.geom_type == "LineString" else list(g.exterior.coords)[:-1])
    inside += ["%r,%r" % c for c in coords if area.contains(Point(c))]
print("V " + text(area) + ";" + " ".join(inside))
