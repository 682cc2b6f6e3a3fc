#!/usr/bin/env python3
"""Writes <doc>.tokens beside every valid <doc>.json: the token stream the
JSON reader must give, as Python's json module reads the document. jq checks
the same documents: it must accept the valid ones with the same string values
and reject every bad-*.json one. Run it from this folder after changing a
document; the test reads the .tokens files only."""
import glob
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle_text import quote  # noqa: E402


def scalar(v):
    if v is True:
        return "true"
    if v is False:
        return "false"
    if v is None:
        return "null"
    return v  # strings, and numbers kept as their text


class Pairs(list):
    pass


def walk(node, name, lines):
    if isinstance(node, (Pairs, list)):
        lines.append("3 " + quote(name) if name is not None else "1")
        items = node if isinstance(node, Pairs) else [(None, x) for x in node]
        for key, child in items:
            walk(child, key, lines)
        lines.append("4")
    else:
        lines.append("2 %s=%s" % (quote(name or ""), quote(scalar(node))))


def strings(node, out):
    if isinstance(node, Pairs):
        for _, child in node:
            strings(child, out)
    elif isinstance(node, list):
        for child in node:
            strings(child, out)
    elif isinstance(node, str) and not isinstance(node, Number):
        out.append(node)


class Number(str):
    pass


def jq_strings(path):
    res = subprocess.run(["jq", "-j", '.. | strings | (. + "\\u0000")'], stdin=open(path, "rb"),
                         capture_output=True)
    if res.returncode != 0:
        return None
    return res.stdout.decode("utf-8").split("\0")[:-1]


def main():
    failed = False
    for path in sorted(glob.glob("*.json")):
        raw = open(path, "rb").read().decode("utf-8")
        valid = not path.startswith("bad-")
        try:
            doc = json.loads(raw, object_pairs_hook=Pairs, parse_float=Number,
                             parse_int=Number, parse_constant=Number)
        except json.JSONDecodeError:
            doc = None
        jq = jq_strings(path)
        if not valid:
            if doc is not None or jq is not None:
                print(path, "should be rejected by both", file=sys.stderr)
                failed = True
            continue
        ours = []
        strings(doc, ours)
        if jq != ours:
            print(path, "jq and python disagree:", jq, ours, file=sys.stderr)
            failed = True
        lines = []
        walk(doc, None, lines)
        lines.append("5")
        with open(path[:-5] + ".tokens", "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
    sys.exit(1 if failed else 0)


main()
