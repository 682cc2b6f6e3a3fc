"""The text of a box of a program window, read by tesseract from an xwd
screenshot: coloured pixels (legend bars, marks) become white, so only the
dark text on light boxes is read; the box is scaled up three times, which
tesseract reads far better at the window's small sizes. With invert, light
text on a dark bar (a header) is read instead.
    screen_text.py SHOT.xwd X0 Y0 X1 Y1   prints the text
    screen_text.py --invert SHOT.xwd X0 Y0 X1 Y1
                                           prints the light text on dark
    screen_text.py --find LABEL SHOT.xwd X0 Y0 X1 Y1
                                           prints "x y", the middle of LABEL"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import load


def _image(path, box, scale, invert):
    # A path, or an image as xwd.load gives it.
    w, h, bpl, px = load(path) if isinstance(path, str) else path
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
    return b"P5 %d %d 255\n" % (len(rows[0]), len(rows)) + b"".join(rows)


def _tesseract(image, *args):
    with tempfile.NamedTemporaryFile(suffix=".pgm", delete=False) as f:
        f.write(image)
        name = f.name
    try:
        # One thread: on a loaded machine tesseract's own threads make it
        # a hundred times slower.
        out = subprocess.run(["timeout", "30", "tesseract", name, "-", *args],
                             capture_output=True, text=True,
                             env=dict(os.environ, OMP_THREAD_LIMIT="1"))
        return out.stdout
    finally:
        os.unlink(name)


def read(path, box, scale=3, invert=False):
    return _tesseract(_image(path, box, scale, invert), "--psm", "6")


def _word(text):
    return "".join(c for c in text.lower() if c.isalnum())


def find(path, label, box, scale=3):
    """The middle (x, y) in window pixels of the words of label standing in a
    row inside box, or None. Light text on dark and dark on light are tried."""
    want = "".join(_word(w) for w in label.split())
    for invert, psm in ((True, "11"), (False, "11"), (True, "6"), (False, "6")):
        words = []
        tsv = _tesseract(_image(path, box, scale, invert), "--psm", psm, "tsv")
        for row in tsv.splitlines()[1:]:
            f = row.split("\t")
            if len(f) >= 12 and f[0] == "5" and _word(f[11]):
                words.append((_word(f[11]), *map(int, f[6:10])))
        words.sort(key=lambda w: w[1])
        for i, first in enumerate(words):
            run, text = [first], first[0]
            for w in words[i + 1:]:
                if len(text) >= len(want):
                    break
                last = run[-1]
                if abs((w[2] + w[4] / 2) - (last[2] + last[4] / 2)) < last[4] / 2 \
                        and 0 <= w[1] - (last[1] + last[3]) < 2 * last[4]:
                    run.append(w)
                    text += w[0]
            if text == want:
                x0 = min(w[1] for w in run)
                x1 = max(w[1] + w[3] for w in run)
                y0 = min(w[2] for w in run)
                y1 = max(w[2] + w[4] for w in run)
                return (box[0] + (x0 + x1) // (2 * scale), box[1] + (y0 + y1) // (2 * scale))
    return None


if __name__ == "__main__":
    if sys.argv[1] == "--find":
        at = find(sys.argv[3], sys.argv[2], tuple(int(v) for v in sys.argv[4:8]))
        if at is None:
            sys.exit(1)
        print(*at)
    else:
        invert = sys.argv[1] == "--invert"
        args = sys.argv[2:] if invert else sys.argv[1:]
        print(read(args[0], tuple(int(v) for v in args[1:5]), invert=invert))
