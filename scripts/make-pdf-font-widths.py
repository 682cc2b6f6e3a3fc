#!/usr/bin/python3
"""Writes Source/reports/PdfFontWidths.cpp: the advance widths (thousandths of
an em) of the 14 standard PDF fonts by character code in each font's built-in
encoding, from reportlab's font metrics (python3-reportlab)."""
import os
import sys

from reportlab.pdfbase import _fontdata as metrics

# In the writer's font-number order, 1 to 14.
FONTS = ["Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
         "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
         "Symbol", "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic",
         "ZapfDingbats"]


def encoding_of(font):
    if font == "Symbol":
        return metrics.encodings["SymbolEncoding"]
    if font == "ZapfDingbats":
        return metrics.encodings["ZapfDingbatsEncoding"]
    return metrics.encodings["StandardEncoding"]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "Source", "reports", "PdfFontWidths.cpp")
    lines = ["// Made by scripts/make-pdf-font-widths.py; do not edit.",
             '#include "reports/PDF.h"', "",
             "// Advance widths by character code in each font's built-in encoding;",
             "// 0 where the code has no character.",
             "const uint16_t kPdfFontWidths[14][256] = {"]
    for font in FONTS:
        widths = metrics.widthsByFontGlyph[font]
        codes = [widths.get(glyph, 0) if glyph else 0 for glyph in encoding_of(font)]
        lines.append("    // %s" % font)
        lines.append("    {")
        for row in range(0, 256, 16):
            lines.append("        " + ", ".join(str(w) for w in codes[row:row + 16]) + ",")
        lines.append("    },")
    lines.append("};")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
