"""Whether an xwd screenshot shows a message card: the widest run of one
colour centred in the window just below the set bar, where the message
pop-ups open as a card of about eight base units. As a program it prints
"card" or "none" and that width; with --colour R G B N it also wants N
pixels of that colour, and answers by its exit status."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwd import card_width, count, load  # noqa: E402


if __name__ == "__main__":
    img = load(sys.argv[1])
    widest = card_width(img)
    base = min(70, min(img[0], img[1]) // 5)
    shown = widest >= 6 * base
    if len(sys.argv) > 2 and sys.argv[2] == "--colour":
        r, g, b, n = (int(v) for v in sys.argv[3:7])
        sys.exit(0 if shown and count(img, (r, g, b)) >= n else 1)
    print("card" if shown else "none", widest)
