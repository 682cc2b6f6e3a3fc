"""Reading xwd screenshots (32-bit TrueColor, as Xvfb at depth 24 gives)."""
import struct


def load(path):
    """(width, height, bytes per line, pixel bytes)."""
    data = open(path, "rb").read()
    h = struct.unpack(">25I", data[:100])
    return h[4], h[5], h[12], data[h[0] + h[19] * 12:]


def pixel(img, x, y):
    w, h, bpl, px = img
    o = y * bpl + x * 4
    return px[o + 2], px[o + 1], px[o]


def row(img, y):
    w, h, bpl, px = img
    line = px[y * bpl:y * bpl + 4 * w]
    return [(line[i + 2], line[i + 1], line[i]) for i in range(0, 4 * w, 4)]


def runs(img, y, colour, line=None):
    """[start, end) runs of one colour along row y."""
    out, start = [], None
    line = line or row(img, y)
    for x, c in enumerate(line + [None]):
        if c == colour and start is None:
            start = x
        if c != colour and start is not None:
            out.append((start, x))
            start = None
    return out


def colours(img, box=None):
    """Pixel counts per colour, within (x0, y0, x1, y1) when given."""
    w, h, bpl, px = img
    x0, y0, x1, y1 = box or (0, 0, w, h)
    counts = {}
    for y in range(y0, y1):
        line = px[y * bpl + 4 * x0:y * bpl + 4 * x1]
        for i in range(0, len(line), 4):
            c = (line[i + 2], line[i + 1], line[i])
            counts[c] = counts.get(c, 0) + 1
    return counts


def count(img, colour):
    """Pixels of one colour, counted with numpy."""
    import numpy
    w, h, bpl, px = img
    rows = numpy.frombuffer(px, dtype=numpy.uint8, count=h * bpl).reshape(h, bpl)
    bgr = rows[:, :4 * w].reshape(h, w, 4)[:, :, :3]
    return int(numpy.all(bgr == colour[::-1], axis=2).sum())


def differing(a, b):
    """Pixels that differ between two screenshots of one size."""
    return sum(1 for i in range(0, min(len(a[3]), len(b[3])), 4) if a[3][i:i + 3] != b[3][i:i + 3])


def card_width(img):
    """The widest run of one colour centred in the window just below the
    set bar, where message cards open (about eight base units wide)."""
    w, h = img[0], img[1]
    base = min(70, min(w, h) // 5)
    widest = 0
    for y in range(base, 2 * base):
        line = row(img, y) + [None]
        a = 0
        for x in range(1, len(line)):
            if line[x] != line[a]:
                if abs((a + x) // 2 - w // 2) < base and x - a > widest:
                    widest = x - a
                a = x
    return widest
