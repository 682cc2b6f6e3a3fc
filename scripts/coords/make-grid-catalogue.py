#!/usr/bin/env python3
"""Writes Userdir/Projection/Grid.txt, the coordinate-system catalogue the
program ships, from the EPSG data of Debian's proj-data (proj.db, read with
sqlite3) and projinfo (package proj-bin) for the Proj4 column.

Which systems it lists is decided here: WGS84 and Web Mercator, every UTM
zone, the national grids of Europe and North America, and the systems the
program has formulas of its own for (the Hungarian, Swiss, Krovak and
polynomial types and the grid-corrected variants).

Catalogue ids are stable: the pinned ones below keep their meaning, every
other line gets 100000 + its EPSG code.

Run from the repository root:  scripts/coords/make-grid-catalogue.py
"""
import math
import os
import sqlite3
import subprocess
import sys

DB = "/usr/share/proj/proj.db"

COLUMNS = ["GridId", "EpsgCode", "EpsgCode2", "Region", "Country", "GridName", "Type", "Lon0", "Lat0", "Lat1",
           "Lat2", "GridScale", "FalseEasting", "FalseNorthing", "DatumName", "SemiMajorAxis", "InvFlattening",
           "DeltaX", "DeltaY", "DeltaZ", "RotX", "RotY", "RotZ", "DatumScale", "SouthBoundLat", "NorthBoundLat",
           "WestBoundLon", "EastBoundLon", "EllipsoidName", "TypeOld", "UnitScale", "VertScale", "DDx", "DDy",
           "DDz", "DRx", "DRy", "DRz", "DDs", "Proj4"]

WGS84_SHIFT = (0, 0, 0, 0, 0, 0, 0)
# A lone datum scale of exactly 1 ppm selects the HARN grids: on the way to
# WGS84 (taken as NAD83) their shift is removed.
HARN_SHIFT = (0, 0, 0, 0, 0, 0, 1)

# Geographic systems with a fixed shift: WGS84 itself, and NAD83(HARN) through
# the HARN grids. NAD27 keeps EPSG's Helmert steps: the NADCON selector (2
# ppm) removes the NAD27 to NAD83 shift on the way to WGS84, which suits
# coordinates on NAD83 rather than on NAD27.
GRID_DATUMS = {"4326": WGS84_SHIFT, "4152": HARN_SHIFT}

# Helmert transformations chosen by hand where the automatic choice below
# would take a regional or a superseded one.
PINNED_HELMERT = {
    "4237": "1448",   # HD72, the seven-parameter set for all of Hungary
    "4156": "5239",   # S-JTSK, Czechia
    "4179": "15497",  # Pulkovo 1942(58), Romania
    "4149": "1766",   # CH1903
    "4269": "1188",   # NAD83: taken as WGS84, as GNSS users do
    "4617": "1842",   # NAD83(CSRS) likewise
}

# Geographic systems that differ from another only by the prime meridian
# take that one's shift.
SAME_DATUM = {"4807": "4275"}  # NTF (Paris), NTF

# Region of each country named below.
REGIONS = {
    "World": "World",
    "Europe": "Europe",
    "Hungary": "Europe - Eastern", "Czechia": "Europe - Eastern", "Slovakia": "Europe - Eastern",
    "Poland": "Europe - Eastern", "Romania": "Europe - Eastern", "Bulgaria": "Europe - Eastern",
    "Slovenia": "Europe - Southern", "Croatia": "Europe - Southern", "Serbia": "Europe - Southern",
    "Greece": "Europe - Southern", "Italy": "Europe - Southern", "Portugal": "Europe - Southern",
    "Spain": "Europe - Southern",
    "Germany": "Europe - Western", "Austria": "Europe - Western", "Switzerland": "Europe - Western",
    "France": "Europe - Western", "Netherlands": "Europe - Western", "Belgium": "Europe - Western",
    "Luxembourg": "Europe - Western", "United Kingdom": "Europe - Western", "Ireland": "Europe - Western",
    "Northern Ireland": "Europe - Western",
    "Sweden": "Europe - Northern", "Finland": "Europe - Northern", "Estonia": "Europe - Northern",
    "Latvia": "Europe - Northern", "Lithuania": "Europe - Northern", "Norway": "Europe - Northern",
    "Denmark": "Europe - Northern",
    "USA": "North America", "Canada": "North America", "North America": "North America",
}

# National systems of Europe: (EPSG code, country).
EUROPE = [
    (5514, "Czechia"), (2180, "Poland"), (2176, "Poland"), (2177, "Poland"), (2178, "Poland"), (2179, "Poland"),
    (3844, "Romania"), (7801, "Bulgaria"),
    (3794, "Slovenia"), (3765, "Croatia"), (2100, "Greece"), (3003, "Italy"), (3004, "Italy"), (6875, "Italy"),
    (3763, "Portugal"),
    (31466, "Germany"), (31467, "Germany"), (31468, "Germany"), (31469, "Germany"),
    (31254, "Austria"), (31255, "Austria"), (31256, "Austria"), (31287, "Austria"), (3416, "Austria"),
    (21781, "Switzerland"), (2056, "Switzerland"),
    (2154, "France"), (3942, "France"), (3943, "France"), (3944, "France"), (3945, "France"), (3946, "France"),
    (3947, "France"), (3948, "France"), (3949, "France"), (3950, "France"), (27572, "France"),
    (28992, "Netherlands"), (31370, "Belgium"), (3812, "Belgium"), (2169, "Luxembourg"),
    (27700, "United Kingdom"), (29903, "Ireland"), (29902, "Ireland"), (2157, "Ireland"),
    (29901, "Northern Ireland"),
    (3006, "Sweden"), (3067, "Finland"), (3301, "Estonia"), (3059, "Latvia"), (3346, "Lithuania"),
]

# EOV: the centre latitude is the image of the EPSG centre on the Gauss
# sphere of the formulas (47.1 flat would move every northing by 1.3 mm).
EOV = ("HE", 19.04857177777778, 47.1000000118508, 0, 0, 0.99993, 650000, 200000)


def num(v):
    v = float(v)
    if v == 0:
        return "0"
    s = repr(v)
    return s[:-2] if s.endswith(".0") else s


def text(s):
    s = (s or "").replace("\t", " ").replace("\n", " ").strip()
    return s if s else "-"


class Epsg:
    def __init__(self, path):
        self.db = sqlite3.connect(path)
        self.units = {str(r[0]): (r[1], r[2]) for r in
                      self.db.execute("select code, type, conv_factor from unit_of_measure where auth_name='EPSG'")}

    def one(self, sql, *args):
        rows = self.db.execute(sql, args).fetchall()
        return rows[0] if rows else None

    def angle(self, value, uom):
        uom = str(uom)
        if uom == "9110":  # sexagesimal DDD.MMSSsss
            sign = -1 if value < 0 else 1
            s = "%.10f" % abs(value)
            d, frac = s.split(".")
            return sign * (int(d) + int(frac[0:2]) / 60 + float(frac[2:4] + "." + frac[4:]) / 3600)
        return value * self.units[uom][1] / self.units["9102"][1]

    def length(self, value, uom):
        return value * self.units[str(uom)][1]

    def extent(self, table, code):
        row = self.one("select e.south_lat, e.north_lat, e.west_lon, e.east_lon, e.name from usage u join extent e "
                       "on e.auth_name=u.extent_auth_name and e.code=u.extent_code where u.object_table_name=? "
                       "and u.object_auth_name='EPSG' and u.object_code=? order by (e.north_lat-e.south_lat)*"
                       "(e.east_lon-e.west_lon) desc", table, str(code))
        return row

    def geodetic(self, code):
        """Datum name, ellipsoid (name, a, 1/f), prime meridian in degrees."""
        row = self.one("select d.name, e.name, e.semi_major_axis, e.uom_code, e.inv_flattening, e.semi_minor_axis, "
                       "pm.longitude, pm.uom_code from geodetic_crs g join geodetic_datum d on d.auth_name="
                       "g.datum_auth_name and d.code=g.datum_code join ellipsoid e on e.auth_name=d.ellipsoid_auth_name"
                       " and e.code=d.ellipsoid_code join prime_meridian pm on pm.auth_name=d.prime_meridian_auth_name"
                       " and pm.code=d.prime_meridian_code where g.auth_name='EPSG' and g.code=?", str(code))
        if not row:
            return None
        datum, ell, a, a_uom, rf, b, pm, pm_uom = row
        a = self.length(a, a_uom)
        if not rf:
            b = self.length(b, a_uom)
            rf = 0 if b == a else a / (a - b)
        return datum, ell, a, rf, self.angle(pm, pm_uom)

    def helmert(self, geog, area, code=None):
        """Position-vector shift of the geographic system to WGS84: the pinned
        one, else among EPSG's Helmert steps covering most of the area the
        most accurate and then the newest."""
        geog = SAME_DATUM.get(str(geog), str(geog))
        if str(geog) in GRID_DATUMS:
            return GRID_DATUMS[str(geog)]
        cols = ("select h.code, h.method_code, h.accuracy, h.tx, h.ty, h.tz, h.translation_uom_code, h.rx, h.ry, "
                "h.rz, h.rotation_uom_code, h.scale_difference, h.scale_difference_uom_code, e.south_lat, "
                "e.north_lat, e.west_lon, e.east_lon from helmert_transformation h join usage u on "
                "u.object_table_name='helmert_transformation' and u.object_auth_name=h.auth_name and "
                "u.object_code=h.code join extent e on e.auth_name=u.extent_auth_name and e.code=u.extent_code "
                "where h.auth_name='EPSG' and h.source_crs_auth_name='EPSG' and h.source_crs_code=? and "
                "h.target_crs_auth_name='EPSG' and h.target_crs_code='4326' and h.method_code in "
                "('9603','9606','9607','1031','1032','1033')")
        pinned = code or PINNED_HELMERT.get(str(geog))
        rows = self.db.execute(cols + (" and h.code=?" if pinned else " and h.deprecated=0"),
                               (str(geog), pinned) if pinned else (str(geog),)).fetchall()
        if not rows:
            return None

        def cover(r):
            s, n, w, e = r[13:17]
            if not area:
                return 1
            ow = max(0, min(e, area[3]) - max(w, area[2]))
            oh = max(0, min(n, area[1]) - max(s, area[0]))
            whole = max(1e-9, (area[1] - area[0]) * (area[3] - area[2]))
            return ow * oh / whole

        wide = [r for r in rows if cover(r) >= 0.5] or rows
        wide.sort(key=lambda r: (r[2] if r[2] is not None else 999, -int(r[0])))
        r = wide[0]
        t = [self.length(v, r[6]) for v in r[3:6]]
        if r[7] is None:
            return (t[0], t[1], t[2], 0, 0, 0, 0)
        rot = [self.angle(v, r[10]) * 3600 for v in r[7:10]]
        if str(r[1]) in ("9607", "1032"):  # coordinate frame: the rotations change sign
            rot = [-v for v in rot]
        ds = r[11] * self.units[str(r[12])][1] / 1e-6
        return (t[0], t[1], t[2], rot[0], rot[1], rot[2], ds)


def proj4(code):
    """PROJ's text of the system without a datum shift of its own choice: the
    catalogue appends the shift of its line."""
    out = subprocess.run(["projinfo", "-o", "PROJ", "--single-line", "-q", "EPSG:%d" % code], capture_output=True,
                         text=True).stdout.strip()
    return " ".join(w for w in out.split() if w != "+type=crs" and not w.startswith("+towgs84="))


def projection(db, code):
    """Our type and parameters of a projected EPSG system, or None when we have
    no formula for its method: (type, lon0, lat0, lat1, lat2, k0, FE, FN,
    unit scale, geographic code, name, extent)."""
    row = db.one("select p.name, p.geodetic_crs_code, p.coordinate_system_code, c.method_code, " + ", ".join(
        "c.param%d_code, c.param%d_value, c.param%d_uom_code" % (i, i, i) for i in range(1, 8)) +
        " from projected_crs p join conversion_table c on c.auth_name=p.conversion_auth_name and "
        "c.code=p.conversion_code where p.auth_name='EPSG' and p.code=? and p.deprecated=0", str(code))
    if not row:
        return None
    name, geog, cs, method = row[0], row[1], row[2], str(row[3])
    params = {}
    for i in range(7):
        pcode, value, uom = row[4 + 3 * i: 7 + 3 * i]
        if pcode is None:
            continue
        kind = db.units[str(uom)][0]
        if kind == "angle":
            value = db.angle(value, uom)
        elif kind == "length":
            value = db.length(value, uom)
        params[str(pcode)] = value
    axis_uom = db.one("select uom_code from axis where coordinate_system_auth_name='EPSG' and "
                      "coordinate_system_code=? order by coordinate_system_order", str(cs))[0]
    metres = db.units[str(axis_uom)][1]
    unit = 1 / metres
    g = db.geodetic(geog)
    if not g:
        return None
    pm = g[4]
    p = params.get
    if method == "9807":
        t = ("TM", p("8802") + pm, p("8801"), 0, 0, p("8805"), p("8806"), p("8807"))
    elif method == "9801":
        t = ("LA", p("8802") + pm, p("8801"), p("8801"), 0, p("8805"), p("8806"), p("8807"))
    elif method == "9802":
        t = ("LA", p("8822") + pm, p("8821"), p("8823"), p("8824"), 1, p("8826"), p("8827"))
    elif method == "9809":
        t = ("ST", p("8802") + pm, p("8801"), 0, 0, p("8805"), p("8806"), p("8807"))
    elif method == "9804":
        t = ("ME", p("8802") + pm, 0, 0, 0, p("8805"), p("8806"), p("8807"))
    elif method == "9805":
        a, rf = g[2], g[3]
        e2 = 0 if not rf else 2 / rf - 1 / rf ** 2
        s = math.sin(math.radians(p("8823")))
        k = math.cos(math.radians(p("8823"))) / math.sqrt(1 - e2 * s * s)
        t = ("ME", p("8802") + pm, 0, 0, 0, k, p("8806"), p("8807"))
    elif method == "9815":
        t = ("OM", p("8812") + pm, p("8811"), p("8813"), p("8814"), p("8815"), p("8816"), p("8817"))
    elif method == "9812":
        t = ("HO", p("8812") + pm, p("8811"), p("8813"), p("8814"), p("8815"), p("8806"), p("8807"))
    elif method == "1041":
        t = ("KC", p("8833") + pm, p("8811"), p("1036"), p("8818"), p("8819"), p("8806"), p("8807"))
    elif method == "1024":
        t = ("WM", 0, 0, 0, 0, 1, p("8806"), p("8807"))
    else:
        return None
    if any(v is None for v in t):
        return None
    # False offsets in grid units.
    t = t[:6] + (t[6] * unit, t[7] * unit)
    return t + (unit, geog, name, db.extent("projected_crs", code))


class Catalogue:
    def __init__(self, db):
        self.db = db
        self.lines = []
        self.ids = set()

    def add(self, gid, epsg, country, name, proj, geog, area, shift=None, ellipsoid=None, p4=None, epsg2=None,
            datum_name=None):
        """proj: (type, lon0, lat0, lat1, lat2, k0, FE, FN, unit scale)."""
        if gid in self.ids:
            sys.exit("catalogue id %d used twice" % gid)
        self.ids.add(gid)
        datum, ell_name, a, rf, _ = self.db.geodetic(geog)
        datum = datum_name or datum
        if ellipsoid:
            ell_name, a, rf = ellipsoid
        if shift is None:
            shift = self.db.helmert(geog, area[:4] if area else None)
            if shift is None:
                sys.exit("no datum shift to WGS 84 for EPSG:%s (%s)" % (geog, name))
        s, n, w, e = (area[:4] if area else (-90, 90, -180, 180))
        fields = [str(gid), str(epsg), str(geog if epsg2 is None else epsg2), text(REGIONS[country]), text(country),
                  text(name), proj[0]] + [num(v) for v in proj[1:8]] + [text(datum), num(a), num(rf)] + \
            [num(round(v, 10)) for v in shift] + [num(s), num(n), num(w), num(e), text(ell_name), proj[0],
                                                  num(proj[8]), "1"] + ["0"] * 7
        if p4 is None:
            p4 = proj4(epsg) if epsg else "+proj=longlat +datum=WGS84 +no_defs"
            if any(shift[:6]):
                p4 += " +towgs84=" + ",".join(num(round(v, 10)) for v in shift)
        fields.append(p4)
        assert len(fields) == len(COLUMNS)
        self.lines.append("\t".join(fields))

    def add_epsg(self, epsg, country, gid=None, **kw):
        p = projection(self.db, epsg)
        if not p:
            sys.exit("EPSG:%d has no formula here" % epsg)
        proj, geog, name, area = p[:9], p[9], p[10], p[11]
        self.add(gid or 100000 + epsg, epsg, country, kw.pop("name", name), kw.pop("proj", proj), geog, area, **kw)
        return p

    def add_family(self, geog_codes, country_of_extent):
        """Every projected system on these geographic systems that we have
        formulas for, ordered by code; the country from its area's name."""
        rows = self.db.db.execute(
            "select code from projected_crs where auth_name='EPSG' and deprecated=0 and geodetic_crs_code in (%s) "
            "order by cast(code as integer)" % ",".join("'%s'" % g for g in geog_codes)).fetchall()
        count = 0
        for (code,) in rows:
            code = int(code)
            if 100000 + code in self.ids:
                continue
            p = projection(self.db, code)
            if not p:
                continue
            area = p[11]
            self.add_epsg(code, country_of_extent(area[4] if area else ""))
            count += 1
        return count


def north_american(extent_name):
    head = extent_name.split(" - ")[0].strip()
    return head if head in ("USA", "Canada") else "North America"


def main():
    db = Epsg(DB)
    cat = Catalogue(db)
    world_area = (-90, 90, -180, 180)
    wgs = ("WGS 84", 6378137, 298.257223563)

    # World.
    cat.add(3812, 4326, "World", "WGS84", ("GEO", 0, 0, 0, 0, 1, 0, 0, 1), "4326", world_area, WGS84_SHIFT,
            p4="+proj=longlat +datum=WGS84 +no_defs", datum_name="WGS84")
    cat.add(3623, 3857, "World", "WGS84 / Web Mercator", ("WM", 0, 0, 0, 0, 1, 0, 0, 1), "4326",
            (-85.06, 85.06, -180, 180), WGS84_SHIFT,
            p4="+proj=merc +a=6378137 +b=6378137 +lat_ts=0.0 +lon_0=0.0 +x_0=0.0 +y_0=0 +k=1.0 +units=m "
               "+nadgrids=@null +wktext  +no_defs", datum_name="WGS84")
    cat.add_epsg(3395, "World")
    for zone in range(1, 61):
        cat.add_epsg(32600 + zone, "World")
    for zone in range(1, 61):
        cat.add_epsg(32700 + zone, "World")

    # Europe: ETRS89 geographic and UTM zones, then each country.
    cat.add(104258, 4258, "Europe", "ETRS89", ("GEO", 0, 0, 0, 0, 1, 0, 0, 1), "4258",
            db.extent("geodetic_crs", 4258), p4="+proj=longlat +ellps=GRS80 +no_defs")
    for code in range(25828, 25838):
        cat.add_epsg(code, "Europe")
    cat.add_epsg(3034, "Europe")

    eov = cat.add_epsg(23700, "Hungary", gid=3816, proj=EOV + (1,))
    hd72 = db.helmert("4237", None)
    cat.add(3817, 23700, "Hungary", "HD72 / EOV with national correction grid", ("HV",) + EOV[1:] + (1,), "4237",
            eov[11], hd72)
    # The polynomial maps WGS84 straight to EOV: no datum step of its own.
    cat.add(3818, 23700, "Hungary", "HD72 / EOV polynomial", ("PO1", 0, 0, 0, 0, 1, 0, 0, 1), "4237", eov[11],
            WGS84_SHIFT, ellipsoid=wgs, p4=proj4(23700))

    for code, country in EUROPE:
        if code in (21781, 2056):
            # Our own formulas of the Swiss oblique cylinder.
            p = projection(db, code)
            cat.add_epsg(code, country, proj=("SC",) + p[1:3] + (0, 0, 1) + p[6:9])
            continue
        p = cat.add_epsg(code, country)
        if code == 5514:
            # The grid-corrected variants: the Slovak JTSK03 grid goes with a
            # shift without scale, the Czech S-JTSK05 grid with the Czech one.
            proj = ("KCRT",) + p[1:9]
            cat.add(3830, 5514, "Slovakia", "S-JTSK / Krovak East North with JTSK03 correction grid", proj, "4156",
                    p[11], db.helmert("4156", None, code="4836"))
            cat.add(3831, 5514, "Czechia", "S-JTSK / Krovak East North with S-JTSK05 correction grid",
                    ("KCRT_CZ",) + p[1:9], "4156", p[11])
        elif code == 3844:
            # Transdat: ETRS89 through the stereographic formulas, the plane
            # Helmert step and the national correction grid.
            cat.add(3832, 3844, "Romania", "Stereo70 (Transdat with correction grid)", ("RTD",) + p[1:9], "4258",
                    p[11], WGS84_SHIFT, ellipsoid=("GRS 1980", 6378137, 298.257222101))
            cat.add(3833, 3844, "Romania", "Stereo70 polynomial", ("PO2", 0, 0, 0, 0, 1, 0, 0, 1), "4326", p[11],
                    WGS84_SHIFT, p4=proj4(3844))
        elif 31466 <= code <= 31469:
            # DHDN zones with the NTv2 shift grid "DatumShift.gsb".
            cat.add(3820 + code - 31466, code, country, p[10] + " with datum-shift grid", ("TMDS",) + p[1:9], p[9],
                    p[11])
        elif 31254 <= code <= 31256:
            cat.add(3958 + code - 31254, code, country, p[10] + " with datum-shift grid", ("TMDS",) + p[1:9], p[9],
                    p[11])
        elif code == 27700:
            cat.add(3834, 27700, country, "British National Grid (OSTN02/OSGM02)", ("OS",) + p[1:9], "4258", p[11],
                    WGS84_SHIFT, ellipsoid=("GRS 1980", 6378137, 298.257222101))
            cat.add(3835, 27700, country, "British National Grid polynomial", ("PO3", 0, 0, 0, 0, 1, 0, 0, 1),
                    "4326", p[11], WGS84_SHIFT, p4=proj4(27700))
        elif code == 29903:
            cat.add(3836, 29903, country, "Irish Grid polynomial", ("PO4", 0, 0, 0, 0, 1, 0, 0, 1), "4326", p[11],
                    WGS84_SHIFT, p4=proj4(29903))
        elif code == 29901:
            cat.add(3837, 29901, country, "Irish National Grid polynomial", ("PO5", 0, 0, 0, 0, 1, 0, 0, 1), "4326",
                    p[11], WGS84_SHIFT, p4=proj4(29901))

    # North America.
    for geog, label in (("4269", "NAD83"), ("4152", "NAD83(HARN)"), ("4267", "NAD27"), ("4617", "NAD83(CSRS)")):
        cat.add(100000 + int(geog), int(geog), "North America", label, ("GEO", 0, 0, 0, 0, 1, 0, 0, 1), geog,
                db.extent("geodetic_crs", geog), p4=proj4(int(geog)))
    count = cat.add_family(["4269", "4152", "4267", "4617"], north_american)

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = os.path.join(root, "Userdir", "Projection", "Grid.txt")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for line in cat.lines:
            f.write(line + "\n")
    print("%d systems (%d North American) written to %s" % (len(cat.lines), count, path))


if __name__ == "__main__":
    main()
