#!/usr/bin/env python3
"""Writes <doc>.tokens beside every well-formed <doc>.xml: the token stream
the XML reader must give, as Python's xml.sax reads the document, and checks
that xml.sax rejects every bad-*.xml one. A truncated-*.xml document is cut
short on purpose after a whole token: its tokens are those of its
well-formed start, and the reader must end it with an error. Texts follow the reader's rules: leading
blanks dropped, blank-only texts left out, CDATA sections, comments and
processing instructions ending a text. Run it from this folder after
changing a document; the test reads the .tokens files only."""
import glob
import re
import xml.sax
import xml.sax.handler
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from oracle_text import quote  # noqa: E402


class Tokens(xml.sax.handler.ContentHandler):
    def __init__(self):
        super().__init__()
        self.lines = []
        self.stack = []
        self.text = ""
        self.cdata = None

    def top(self):
        return self.stack[-1] if self.stack else ""

    def emit(self, kind, elem, attr="", value=""):
        self.lines.append("|".join([str(kind), quote(elem), quote(attr), quote(value)]))

    def flush(self):
        text = self.text.lstrip(" \t\r\n")
        if text:
            self.emit(4, self.top(), "", text)
        self.text = ""

    def startElement(self, name, attrs):
        self.flush()
        self.stack.append(name)
        self.emit(1, name)
        for key in attrs.getNames():
            self.emit(3, name, key, attrs.getValue(key))

    def endElement(self, name):
        self.flush()
        self.emit(2, self.stack.pop())

    def characters(self, content):
        if self.cdata is not None:
            self.cdata += content
        else:
            self.text += content

    def processingInstruction(self, target, data):
        self.flush()

    # Lexical events.
    def comment(self, content):
        self.flush()

    def startCDATA(self):
        self.flush()
        self.cdata = ""

    def endCDATA(self):
        self.emit(4, self.top(), "", self.cdata)
        self.cdata = None

    def startDTD(self, *args):
        pass

    def endDTD(self):
        pass

    def startEntity(self, name):
        pass

    def endEntity(self, name):
        pass


def declaration(raw, handler):
    m = re.match(r"<\?xml(.*?)\?>", raw, re.S)
    if not m:
        return
    handler.emit(1, "?xml")
    for key, _, value in re.findall(r"(\w+)=(['\"])(.*?)\2", m.group(1)):
        handler.emit(3, "?xml", key, value)
    handler.emit(2, "?xml")


def parse(raw):
    handler = Tokens()
    declaration(raw, handler)
    parser = xml.sax.make_parser()
    parser.setContentHandler(handler)
    parser.setProperty(xml.sax.handler.property_lexical_handler, handler)
    try:
        parser.feed(raw)
        parser.close()
        return handler.lines, True, handler.top()
    except xml.sax.SAXParseException:
        return handler.lines, False, handler.top()


def main():
    failed = False
    for path in sorted(glob.glob("*.xml")):
        raw = open(path, encoding="utf-8").read()
        lines, ok, top = parse(raw)
        if path.startswith("bad-"):
            if ok:
                print(path, "should be rejected", file=sys.stderr)
                failed = True
            continue
        if path.startswith("truncated-"):
            if ok:
                print(path, "should be cut short", file=sys.stderr)
                failed = True
            lines.append("0|%s||" % quote(top))
        elif not ok:
            print(path, "is not well-formed", file=sys.stderr)
            failed = True
            continue
        else:
            lines.append("5|||")
        with open(path[:-4] + ".tokens", "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(lines) + "\n")
    sys.exit(1 if failed else 0)


main()
