"""Waits until the program's window shows a given forestry panel, settled,
and then clicks into it.

    forestry_looks.py WINDOW LOOK [X Y]

A look is a few pixels whose colours only that panel shows at 1340x860. It
must hold in two screenshots in a row, so a row still pressed or a pop-up
still coming does not pass. Exits 1, naming the colours seen, when the look
did not come within RAVOLIN_E2E_WAIT seconds.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import looks  # noqa: E402

COLOURS = {
    "G": (0x24, 0x48, 0x24),  # bars and headers
    "W": (0xFF, 0xFF, 0xFF),  # rows, cells and inputs
    "D": (0x20, 0x20, 0x20),  # an empty panel
    "d": (0x7F, 0x7F, 0x7F),  # a cell dimmed under a pop-up
    "S": (0x70, 0xC0, 0x80),  # the chosen table row
    "R": (0xFF, 0xD9, 0xD9),  # a cell with trees and no height
    "H": (0xE5, 0xFF, 0xCC),  # a cell with trees and their height
    "O": (0xCC, 0x7A, 0x00),  # the chosen tab's mark
    "g": (0x12, 0x24, 0x12),  # a bar dimmed under a pop-up
    "k": (0x10, 0x10, 0x10),  # an empty panel dimmed under a pop-up
    "T": (0xFF, 0x00, 0x00),  # the outgo bar
    "N": (0x29, 0xA3, 0x29),  # the income bar
    "K": (0x10, 0x20, 0x40),  # a message card's frame
}
# "x,y=C" must show colour C, "x,y!C" must not.
LOOKS = {
    # The parcel list: title, layer picker, the grid's white, the module bar.
    "parcels": "640,25=G 640,105=G 640,400=W 640,825=D 60,800=G",
    # The parcel list as it opens: no row chosen.
    "parcels_none": "640,25=G 640,105=G 640,400=W 50,180!S 50,215!S 50,250!S",
    # The same with the first parcel chosen.
    "north": "640,25=G 640,105=G 50,177=S 50,247!S 640,825=D",
    # The estimation panel: title, species bar, the grid, Delete and Save.
    "grid": "700,25=G 640,105=D 150,175=W 1200,735=W 640,780=D 640,825=G",
    # Count and height of a cell over the dimmed grid.
    "popup": "150,175=d 670,325=G 670,395=W 670,465=W 670,535=G",
    # Three trees of 24 cm without height; one of 30 cm with it.
    "tallied": "700,25=G 150,175=W 880,265=R 340,335=H 1200,735=W",
    # The estimation list with one row, and with none.
    "list1": "640,25=G 640,105=W 640,175=D 640,825=G",
    "list0": "640,25=G 640,105=D 640,175=D 640,825=G",
    # The lumber record panel on its header tab.
    "lrec": "640,105=G 114,130=O 640,175=W 640,650=D 640,825=G",
    # A recording type's tab with no item and with one; all items with three.
    "lpile0": "640,105=G 340,130=O 640,175=W 640,245=D 640,825=G",
    "lpile1": "640,105=G 340,130=O 640,175=W 640,245=W 640,315=D",
    "lsingle0": "640,105=G 570,130=O 640,175=W 640,245=D 640,825=G",
    "lsingle1": "640,105=G 570,130=O 640,175=W 640,245=W 640,315=D",
    "lgroup0": "640,105=G 790,130=O 640,175=W 640,245=D 640,825=G",
    "lgroup1": "640,105=G 790,130=O 640,175=W 640,245=W 640,315=D",
    "lall3": "640,105=G 1225,130=O 640,175=W 640,315=W 640,385=D",
    # The item panel, and a choice list over it.
    "litem": "640,25=G 640,105=W 114,130=W 640,650=D 640,825=G",
    "lchoice": "640,25=g 150,105=d 670,150=G 670,430=G",
    # The diameter table, its count pop-up, and the table with 24 and 26 cm counted.
    "lgrid": "640,25=G 150,105=W 640,650=W 640,750=D 640,825=G",
    "lcount": "640,25=g 150,105=d 670,350=G 600,430=W 670,500=G",
    "lgrid2": "640,25=G 938,175=H 1205,175=H 150,175=W 640,825=G",
    # The fact list: no record (no bars), an outgo, an outgo and a larger
    # income; never under a message card.
    "fact0": "640,25=G 640,105=W 300,160=W 300,183=W 640,245=D 640,825=G 700,73!K",
    "fact1": "640,25=G 300,160=W 300,183=T 640,245=W 640,315=D 640,825=G 700,73!K",
    "fact2": "640,25=G 300,160=N 300,183=T 900,183=W 640,315=W 640,385=D 640,825=G 700,73!K",
    # The fact record panel, and its cost type choice with a group open.
    "factrec": "640,25=G 640,117=W 640,525=W 640,650=D 640,825=G",
    "fchoice": "150,150=d 670,80=G 670,150=W",
    "fsale": "150,150=d 670,150=W 670,220=G",
    "ffuel": "150,150=d 670,220=W 670,290=G",
    # The payment table, with and without the card that tells it is paid.
    "payment": "640,25=G 640,400=W 640,650=W 640,825=G 700,73!K",
    "paid": "640,25=G 640,650=W 700,73=K 943,100=K 640,825=G",
    # The owner list: the land parcel, the heading and two owners.
    "owners": "640,25=G 640,105=W 640,175=G 640,245=W 640,315=W 640,385=D",
}


sys.exit(looks.panel_main(sys.argv, LOOKS, COLOURS))
