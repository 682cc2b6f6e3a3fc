"""The names of a project file's top-level layers, in their order: the first
Name line of every block one tab in. As a program it prints them on one line."""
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


if __name__ == "__main__":
    print(" ".join(layer_names(sys.argv[1])))
