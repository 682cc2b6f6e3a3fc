"""The text of a box of a program window, read by tesseract from an xwd
screenshot: coloured pixels (legend bars, marks) become white, so only the
dark text on light boxes is read; the box is scaled up three times, which
tesseract reads far better at the window's small sizes. With invert, light
text on a dark bar (a header) is read instead.
    screen_text.py SHOT.xwd X0 Y0 X1 Y1   prints the text"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import load


def read(path, box, scale=3, invert=False):
    w, h, bpl, px = load(path)
    x0, y0, x1, y1 = box
    rows = []
    for y in range(max(0, y0), min(h, y1)):
        line = bytearray()
        for x in range(max(0, x0), min(w, x1)):
            o = y * bpl + 4 * x
            b, g, r = px[o], px[o + 1], px[o + 2]
            v = 255 if max(r, g, b) - min(r, g, b) > 60 else (r + g + b) // 3
            if invert:
                v = 255 - v
            line += bytes([v]) * scale
        rows += [bytes(line)] * scale
    with tempfile.NamedTemporaryFile(suffix=".pgm", delete=False) as f:
        f.write(b"P5 %d %d 255\n" % (len(rows[0]), len(rows)) + b"".join(rows))
        name = f.name
    try:
        out = subprocess.run(["timeout", "30", "tesseract", name, "-", "--psm", "6"],
                             capture_output=True, text=True)
        return out.stdout
    finally:
        os.unlink(name)


if __name__ == "__main__":
    print(read(sys.argv[1], tuple(int(v) for v in sys.argv[2:6])))
