"""Writes a CHC post-processing correction file (".rvCorrHCN") as the
receiver's software does: a first line holding "CHC HCN correction", then a
line a correction of six values joined by commas: the recorded x and y (in
the layer's coordinates), a third value the reader keeps, the corrected
latitude and longitude (WGS84 degrees) and the corrected height.

    make_chc_corrections.py OUT "X Y LAT LON H" ...
"""
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    lines = ["CHC HCN correction"]
    for text in argv[2:]:
        x, y, lat, lon, h = (float(v) for v in text.split())
        lines.append("%r,%r,0,%.11f,%.11f,%.4f" % (x, y, lat, lon, h))
    with open(argv[1], "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
