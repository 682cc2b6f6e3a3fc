#!/usr/bin/python3
"""Synthetic stand photos with trunks at known columns.

usage: basal_photos.py trunks OUT.png   photo 1536 x 1024 over plasma noise
       basal_photos.py grey OUT.png     uniform grey 640 x 480
       basal_photos.py small OUT.png    20 x 20 noise
       basal_photos.py box OUT.png      32 x 32 noise
       basal_photos.py thin OUT.png     1 x 100,000 noise

"trunks" prints one "left right top bottom kind" line per trunk drawn."""
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

W, H = 1536, 1024
# left, right, top row, bottom row, what the recogniser should make of it
TRUNKS = [
    (200, 262, 150, 1000, "band"),     # wider than the critical width
    (500, 514, 150, 1000, "none"),     # narrower than the critical width
    (640, 1060, 150, 1000, "none"),    # wider than a quarter of the image
    (1180, 1236, 589, 620, "none"),    # crosses only three scan lines
    (1340, 1390, 250, 900, "band"),    # a second wide one
]


def plasma(w, h, seed):
    """ImageMagick's plasma fractal, with fine noise so that undergrowth has
    texture everywhere."""
    with tempfile.NamedTemporaryFile(suffix=".ppm") as f:
        subprocess.run(["convert", "-seed", str(seed), "-size", "%dx%d" % (w // 4, h // 4), "plasma:green-brown",
                        "-resize", "%dx%d!" % (w, h), f.name], check=True)
        img = np.asarray(Image.open(f.name).convert("RGB"), dtype=np.float64)
    rng = np.random.default_rng(seed)
    img += rng.normal(0, 28, img.shape)
    return img


def draw_trunk(img, left, right, top, bottom, rng):
    w = img.shape[1]
    x = np.arange(w, dtype=np.float64)
    # Soft edges: full cover inside, a 3-pixel ramp outside.
    cover = np.clip(np.minimum(x - (left - 3), (right + 3) - x) / 3.0, 0, 1)
    bark = np.array([92.0, 78.0, 64.0]) + rng.normal(0, 3, 3)
    # Little change from row to row: a slow shading across the trunk.
    across = 1.0 + 0.15 * np.cos((x - left) / max(right - left, 1) * np.pi)
    rows = slice(top, bottom)
    colour = bark[None, None, :] * across[None, :, None]
    img[rows] = img[rows] * (1 - cover[None, :, None]) + colour * cover[None, :, None]


def main():
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "trunks":
        img = plasma(W, H, 11)
        rng = np.random.default_rng(5)
        for left, right, top, bottom, what in TRUNKS:
            draw_trunk(img, left, right, top, bottom, rng)
            print(left, right, top, bottom, what)
    elif kind == "grey":
        img = np.full((480, 640, 3), 128.0)
    elif kind == "small":
        img = np.random.default_rng(3).uniform(0, 255, (20, 20, 3))
    elif kind == "box":
        img = np.random.default_rng(4).uniform(0, 255, (32, 32, 3))
    elif kind == "thin":
        img = np.random.default_rng(6).uniform(0, 255, (100000, 1, 3))
    else:
        sys.exit("unknown kind " + kind)
    Image.fromarray(np.clip(img, 0, 255).astype(np.uint8)).save(out)


if __name__ == "__main__":
    main()
