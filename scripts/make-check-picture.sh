#!/usr/bin/env bash
# Makes the picture the PNG self check carries (Source/selftests/CheckPicture.inc):
# 64 x 64 8-bit RGB, four 32 x 32 squares red, green, blue and black, each
# labelled with its colour's name in small letters. Needs python3-pil.
# After running it, put the sums the check prints on failure into PngTest.
set -euo pipefail
cd "$(dirname "$0")/.."
/usr/bin/python3 - Source/selftests/CheckPicture.inc <<'PY'
import io, sys
from PIL import Image, ImageDraw, ImageFont

img = Image.new("RGB", (64, 64))
d = ImageDraw.Draw(img)
font = ImageFont.load_default()
squares = [((0, 0), (255, 0, 0), "red"), ((32, 0), (0, 255, 0), "green"),
           ((0, 32), (0, 0, 255), "blue"), ((32, 32), (0, 0, 0), "black")]
for (x, y), colour, label in squares:
    d.rectangle([x, y, x + 31, y + 31], fill=colour)
    d.text((x + 1, y + 11), label, fill=(255, 255, 255), font=font)
buf = io.BytesIO()
img.save(buf, "PNG", optimize=True)
data = buf.getvalue()
with open(sys.argv[1], "w") as out:
    out.write("// Made by scripts/make-check-picture.sh; %d bytes.\n" % len(data))
    for i in range(0, len(data), 16):
        out.write("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",\n")
PY
