"""Reads the first item row of the stock items page from an xwd screenshot:
its cells are the white boxes between the row's thin borders; tesseract
reads each cell's first line, the column's label, and the line under it.

    item_labels.py SHOT [SPECIES PRODUCT VOLUME]

Without values, the cells must read "Tree species", "Product" and
"Volume" from left to right; with them, the cell showing each value (the
species and product by their start, the volume as a number within 0.01)
must carry its label above it. Exits 1, printing what was read, otherwise.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from screen_text import read  # noqa: E402
from xwd import load, pixel  # noqa: E402

shot = sys.argv[1]
img = load(shot)
w = img[0]
# The row under the header and the tab strip.
top, bottom = 140, 210
# A border is a column that is not white from the row's top to its foot;
# no text or icon stands that tall.
border = [x for x in range(w) if all(min(pixel(img, x, y)) < 245 for y in range(top + 3, bottom - 3, 2))]
edges = [-1] + border + [w]
cells = [(a + 1, b) for a, b in zip(edges, edges[1:]) if b - a > 60]
texts = [[l.strip() for l in read(shot, (x0, top, x1, bottom)).split("\n") if l.strip()] for x0, x1 in cells]
print("cells %s read %s" % (cells, texts))
key = lambda t: re.sub(r"[^a-z0-9.]", "", t.lower())
labels = ["treespecies", "product", "volume"]
if len(cells) != 3 or any(not t or key(t[0]) != want for t, want in zip(texts, labels)):
    sys.exit(1)
if len(sys.argv) > 2:
    species, product, volume = sys.argv[2], sys.argv[3], float(sys.argv[4])
    below = [key(" ".join(t[1:])) for t in texts]
    number = re.search(r"\d+\.\d+", below[2])
    ok = below[0].startswith(key(species)[:4]) and below[1].startswith(key(product)[:4]) \
        and number and abs(float(number.group()) - volume) < 0.01
    sys.exit(0 if ok else 1)
