#!/usr/bin/python3
"""Writes the small TrueType fixtures of the font reader tests.

Run from this folder: python3 make_fonts.py (needs python3-fonttools).
"""
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent
import struct

ARGS_ARE_XY_VALUES = 0x0002


def bounded(g):
    xs = [x for x, y in g.coordinates]
    ys = [y for x, y in g.coordinates]
    g.xMin, g.yMin, g.xMax, g.yMax = min(xs), min(ys), max(xs), max(ys)
    return g


def square():
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((600, 0))
    pen.lineTo((600, 700))
    pen.lineTo((100, 700))
    pen.closePath()
    return bounded(pen.glyph())


def rounded():
    # Two contours: an outer one with quadratic runs (implied on-curve
    # points between off-curve ones) and an inner square.
    pen = TTGlyphPen(None)
    pen.moveTo((0, 300))
    pen.qCurveTo((0, 600), (300, 600), (600, 600), (600, 300))
    pen.lineTo((600, 0))
    pen.qCurveTo((300, -100), (0, 0))
    pen.closePath()
    pen.moveTo((200, 200))
    pen.lineTo((200, 400))
    pen.lineTo((400, 400))
    pen.lineTo((400, 200))
    pen.closePath()
    return bounded(pen.glyph())


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, x, y, transform in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = x, y
        c.flags = ARGS_ARE_XY_VALUES
        if transform:
            c.transform = transform
        g.components.append(c)
    g.xMin = g.yMin = g.xMax = g.yMax = 0
    return g


def empty():
    g = TTGlyphPen(None).glyph()
    g.xMin = g.yMin = g.xMax = g.yMax = 0
    return g


def build(cmap_kind, extra_tables=0, upem=2048):
    names = [".notdef", "space", "A", "B", "C", "D", "E", "F"] + ["L%d" % k for k in range(1, 10)]
    fb = FontBuilder(upem, isTTF=True)
    fb.setupGlyphOrder(names)
    glyphs = {
        ".notdef": empty(),
        "space": empty(),
        "A": square(),
        "B": rounded(),
        # Byte arguments 0xFF 0xFF: an offset of -1, -1.
        "C": composite([("A", -1, -1, None)]),
        # A full 2 x 2 transform: x' = 0.5x + 0.25y, y' = -0.5x + y, moved by 300, -40.
        "D": composite([("B", 300, -40, [[0.5, -0.5], [0.25, 1.0]])]),
        # A glyph that names itself, and one that reaches it through a component.
        "E": composite([("E", 0, 0, None)]),
        "F": composite([("A", 0, 0, None), ("E", 10, 10, None)]),
    }
    # L1 holds A, L2 holds L1 ... each one more composite level.
    prev = "A"
    for k in range(1, 10):
        glyphs["L%d" % k] = composite([(prev, 1, 0, None)])
        prev = "L%d" % k
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    fb.setupHorizontalMetrics({n: (700, 0) for n in names})
    fb.setupHorizontalHeader(ascent=1900, descent=-500, lineGap=67)
    mapping = {32: "space", 0xA0: "space", 65: "A", 66: "B", 67: "C", 68: "D", 69: "E", 70: "F", 71: "L8", 72: "L9"}
    fb.setupCharacterMap(mapping)
    fb.setupNameTable({"familyName": "Fixture", "styleName": "Regular", "fullName": "Fixture Regular"}, mac=True)
    fb.setupOS2()
    fb.setupPost()
    font = fb.font
    font.recalcBBoxes = False
    if cmap_kind != "format4":
        sub = CmapSubtable.newSubtable({"format0": 0, "format6": 6, "symbol": 4}[cmap_kind])
        sub.platformID, sub.platEncID, sub.language = 3, 1, 0
        if cmap_kind == "symbol":
            sub.cmap = {0xF000 + c: n for c, n in mapping.items() if c != 32}
        elif cmap_kind == "format6":
            sub.cmap = {65: "A", 66: "B", 67: "C"}
        else:
            sub.cmap = dict(mapping)
        font["cmap"].tables = [sub]
    for k in range(extra_tables):
        # Tags that sort before "name", so that it moves to the end.
        t = DefaultTable("a%03d" % k)
        t.data = b"\0\0\0\0"
        font["a%03d" % k] = t
    return font


def save(font, path, patch=None):
    font.save(path, reorderTables=True)
    if patch:
        data = bytearray(open(path, "rb").read())
        patch(data)
        open(path, "wb").write(bytes(data))


def rename_table(old, new):
    def patch(data):
        count = struct.unpack(">H", data[4:6])[0]
        for i in range(count):
            rec = 12 + 16 * i
            if bytes(data[rec:rec + 4]) == old:
                data[rec:rec + 4] = new
                return
        raise SystemExit("no table " + old.decode())
    return patch


save(build("format4"), "basic.ttf")
save(build("format0"), "format0.ttf")
save(build("format6"), "format6.ttf")
save(build("symbol"), "symbol.ttf")
# 8 tables sort before "name"; 32 more put it 41st, 31 more 40th.
save(build("format4", extra_tables=32), "tables41.ttf")
save(build("format4", extra_tables=31), "tables40.ttf")
save(build("format4"), "nohhea.ttf", rename_table(b"hhea", b"xhea"))
