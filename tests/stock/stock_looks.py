"""Waits until the program's window shows a given stock panel, settled, and
then clicks into it.

    stock_looks.py WINDOW LOOK [X Y]

A look is a few pixels whose colours only that panel shows at 1340x860
(rows, bars, dimming under a pop-up). It must hold in two screenshots in a
row: a row still pressed or a pop-up still coming shows other colours. A
click waits for its panel, never for time, so a busy program cannot take it
on the panel before. Exits 1, naming the colours seen, when the look did
not come within RAVOLIN_E2E_WAIT seconds.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import looks  # noqa: E402

COLOURS = {
    "G": (0x24, 0x48, 0x24),  # bars and headers
    "W": (0xFF, 0xFF, 0xFF),  # rows and inputs
    "D": (0x20, 0x20, 0x20),  # the empty panel
    "d": (0x7F, 0x7F, 0x7F),  # a row dimmed under a pop-up
    "O": (0xCC, 0x7A, 0x00),  # the key pad's Enter
    "S": (0x60, 0xB0, 0x70),  # the key pad's selected value
}
# "x,y=C" must show colour C, "x,y!C" must not.
LOOKS = {
    # User and password, the Login bar at the bottom.
    "auth": "1100,105=W 1100,175=W 150,300=D 150,825=G 20,230=D",
    # The main menu: two rows, the synchronisation header, two rows.
    "menu": "1100,105=W 1100,175=W 20,230=G 600,300=W 150,825=D",
    # The movement list, empty, and with one movement.
    "list0": "150,105=D 150,175=D 20,230=D 150,825=G",
    "list1": "1100,105=W 150,175=D 20,230=D 150,825=G",
    # The movement list with two movements.
    "list2": "1100,105=W 1100,175=W 150,245=D 20,300=D 150,825=G",
    # The movement list with three movements.
    "list3": "1100,105=W 1100,175=W 1100,245=W 150,300=D 20,300=D 150,825=G",
    # The five movement types.
    "types": "1100,105=W 1100,175=W 20,230=W 150,380!D 150,450=D 150,825=D",
    # The movement's header page (tabs, the store input, Delete), no pop-up.
    "header": "150,105=G 1000,105=G 1200,175=W 300,150=W 150,825=G",
    # A sale's header page: its shipment section's header in the middle.
    "sale": "150,105=G 1000,105=G 1200,175=W 300,150=W 640,530=G 150,825=G",
    # The same with a message over the tabs.
    "refused": "150,105=G 1200,175=W 300,150=W 640,530=G 150,825=G 640,100!G",
    # The items page: one item row and the item buttons under it.
    "items": "150,105=G 400,175=W 1200,175=W 150,230=G 1200,230=G 150,300=D 150,825=D",
    # A list pop-up over a dimmed page: its title, one row, its empty body.
    "pick": "300,150=d 430,80=G 910,80=G 640,150=G 640,230=D 640,810=D",
    # The recording types' list: three rows, the chosen one lighter.
    "pick3": "300,150=d 430,80=G 910,80=G 640,150=S 640,230=G 640,290=G 640,360=D",
    # The diameter grid: the length over nine rows of cells.
    "grid": "150,60=G 640,105=W 50,335=W 300,150=W 640,760=W 640,800=D",
    # The keyboard of a text input over the dimmed login panel.
    "keyboard": "100,150=d 1000,740=O 640,230=G 340,115=G",
    # The same list with the third row chosen.
    "pick3g": "300,150=d 430,80=G 910,80=G 640,150=G 640,230=G 640,290=S 640,360=D",
    # The grid with the 30 and 32 cm cells empty.
    "grid0": "150,60=G 640,105=W 50,335=W 330,335=W 600,335=W 640,760=W 640,800=D",
    # The key pad over the items page, its value selected, then typed over.
    "keypad": "300,150=d 600,474=G 802,605=O 500,300=S",
    "typed": "300,150=d 600,474=G 802,605=O 500,300!S",
}


sys.exit(looks.panel_main(sys.argv, LOOKS, COLOURS))
