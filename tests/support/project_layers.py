"""The names of a project file's top-level layers, in their order: the first
Name line of every block one tab in. As a program it prints them on one line.
with_fields writes a copy of a project whose shapefile layer lists the given
fields."""
import sys


def layer_names(path):
    names, top = [], False
    for line in open(path, encoding="utf-8-sig"):
        line = line.rstrip("\r\n")
        if line.startswith("\tBegin "):
            top = True
        elif top and line.startswith("\t\tName="):
            names.append(line[len("\t\tName="):])
            top = False
    return names


def with_fields(source, target, layer, fields):
    """fields: (name, type, width, decimals, calculate rule or "") in the
    file's order; they go at the end of the layer's block."""
    lines = open(source, encoding="utf-8-sig").read().replace("\r", "").split("\n")
    at = lines.index("\t\tName=" + layer)
    end = lines.index("\tEnd VectorShp", at)
    block = []
    for name, kind, width, decimals, rule in fields:
        block += ["\t\tBegin Field", "\t\t\tName=" + name, "\t\t\tType=" + kind, "\t\t\tWidth=%d" % width,
                  "\t\t\tDecimals=%d" % decimals] + (["\t\t\tCalculate=" + rule] if rule else []) + ["\t\tEnd Field"]
    open(target, "w", encoding="utf-8").write("\r\n".join(lines[:end] + block + lines[end:]))


if __name__ == "__main__":
    print(" ".join(layer_names(sys.argv[1])))
