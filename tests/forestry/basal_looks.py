"""Waits until the program's window shows a given basal area look, settled,
and then clicks into it.

    basal_looks.py WINDOW LOOK [X Y]

The photo is the synthetic stand of basal_photos.py at 1340x860: its two
counted trunks get bands whose end squares (white, black edged) lie at
423,536 / 468,536 and 1197,536 / 1233,536. A look must hold in two
screenshots in a row. Exits 1, naming the colours seen, when the look did
not come within RAVOLIN_E2E_WAIT seconds.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import looks  # noqa: E402

COLOURS = {
    "G": (0x24, 0x48, 0x24),  # bars, headers, a species not chosen
    "C": (0x60, 0xB0, 0x70),  # the chosen species
    "W": (0xFF, 0xFF, 0xFF),  # rows, the empty view, band end squares
    "K": (0x00, 0x00, 0x00),  # the edge of a band end square
    "S": (0x70, 0xC0, 0x80),  # the photo row shown
    "D": (0x20, 0x20, 0x20),  # an empty panel
}
# "x,y=C" must show colour C, "x,y!C" must not.
LOOKS = {
    # The measurement panel without a photo shown; one photo file listed
    # (probed beside its texts: the row shows the file's time).
    "measure": "640,25=G 180,150=W 800,450=W 45,825!D 100,400=D",
    # The photo shown with its two bands, "KTT" the only species.
    "bands": "640,25=G 180,150=S 423,536=W 418,530=K 1197,536=W 1192,530=K 105,100=C 175,100!G",
    # "B" added to the bar and chosen, and "KTT" chosen again.
    "b": "105,100=G 175,100=C 423,536=W 1197,536=W",
    "ktt": "105,100=C 175,100=G 423,536=W 1197,536=W",
    # The second band deleted, the first kept.
    "one": "105,100=C 423,536=W 1197,536!W 1192,530!K",
    # The measurement list over the parcel list, its one row.
    "list": "640,25=G 640,105=W 640,175=D 640,825=G",
}


sys.exit(looks.panel_main(sys.argv, LOOKS, COLOURS))
