"""The satellites a sky plot shows in a screenshot: discs (in the fix) and
rings (not in it) of strong colour in a box, the compass's green north mark
left out; each one's centre in pixels and its number read by tesseract from
inside it. Small digits read unevenly, so each disc is read from a few
renderings (sizes, ink rules) and the readings are all given.
    sky_read.py SHOT.xwd X0 Y0 X1 Y1   prints "X Y FILLED READINGS..." lines"""
import os, subprocess, sys, tempfile
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import load, pixel


def strong(p):
    return max(p) - min(p) > 80 and not (p[1] > p[0] + 30 and p[1] > p[2] + 30)


def blobs(img, box):
    x0, y0, x1, y1 = box
    seen, found = set(), []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if (x, y) in seen or not strong(pixel(img, x, y)):
                continue
            todo, part = [(x, y)], []
            seen.add((x, y))
            while todo:
                px, py = todo.pop()
                part.append((px, py))
                for q in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if q not in seen and x0 <= q[0] < x1 and y0 <= q[1] < y1 and strong(pixel(img, *q)):
                        seen.add(q)
                        todo.append(q)
            if len(part) >= 20:
                found.append(part)
    return found


def read_digits(img, disc, filled, scale, rule):
    cx, cy, r = disc
    x0, y0, x1, y1 = int(cx - r) - 2, int(cy - r) - 2, int(cx + r) + 3, int(cy + r) + 3
    rows = []
    for y in range(y0, y1):
        line = bytearray()
        for x in range(x0, x1):
            p = pixel(img, x, y)
            inside = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= (r - 1.5) ** 2
            if not inside:
                v = 255
            elif rule == 0:  # the fill or ring as paper, the rest by lightness
                v = 255 if max(p) - min(p) > 80 else (255 - sum(p) // 3 if filled else sum(p) // 3)
            else:  # by the channel that tells digits from the fill
                v = 255 - min(p) if filled else (255 if max(p) - min(p) > 80 else max(p))
            line += bytes([int(v)]) * scale
        rows += [bytes(line)] * scale
    pad = 10 * scale
    width = len(rows[0]) + 2 * pad
    rows = [b"\xff" * width] * pad + [b"\xff" * pad + r + b"\xff" * pad for r in rows] + [b"\xff" * width] * pad
    with tempfile.NamedTemporaryFile(suffix=".pgm", delete=False) as f:
        f.write(b"P5 %d %d 255\n" % (width, len(rows)) + b"".join(rows))
        name = f.name
    try:
        out = subprocess.run(["timeout", "30", "tesseract", name, "-", "--psm", "7", "-c",
                              "tessedit_char_whitelist=0123456789"], capture_output=True, text=True)
        # A read cut short says nothing of the disc: the look is not judged.
        if out.returncode != 0:
            raise RuntimeError("tesseract ended with %d: %s" % (out.returncode, out.stderr.strip()))
        return out.stdout.strip()
    finally:
        os.unlink(name)


def satellites(path, box):
    """(x, y, filled, readings) of each disc or ring."""
    img = load(path)
    out = []
    for part in blobs(img, box):
        xs, ys = [p[0] for p in part], [p[1] for p in part]
        bx0, by0, bx1, by1 = min(xs), min(ys), max(xs) + 1, max(ys) + 1
        cx, cy = (bx0 + bx1) / 2, (by0 + by1) / 2
        # A ring leaves its inside light: far fewer strong pixels than a disc.
        filled = len(part) > (bx1 - bx0) * (by1 - by0) * 0.45
        disc = (cx, cy, max(bx1 - bx0, by1 - by0) / 2)
        readings = {read_digits(img, disc, filled, scale, rule) for scale in (3, 4) for rule in (0, 1)}
        out.append((cx, cy, filled, sorted(r for r in readings if r)))
    return out


if __name__ == "__main__":
    for x, y, filled, readings in satellites(sys.argv[1], tuple(map(int, sys.argv[2:6]))):
        print("%.1f %.1f %d %s" % (x, y, filled, " ".join(readings)))
