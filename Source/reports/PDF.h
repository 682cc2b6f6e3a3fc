#pragma once

#include "foundation/Array.h"
#include "foundation/File.h"
#include "foundation/String.h"

#include <cstdint>

// A small PDF 1.1 writer that needs no library: page content is collected as
// operator text in the 14 standard fonts, and toPdf writes fonts, images,
// one resource dictionary, catalog, page tree, pages, contents and the
// cross-reference table in one go. The self test writes its examples with it.

// The widths of the 14 fonts by character code, font number - 1 first.
extern const uint16_t kPdfFontWidths[14][256];

struct PdfPoint {
    int x = 0;
    int y = 0;
};

// One image: its ARGB rows and the baseline JPEG made of them.
struct PdfImage {
    Array<Array<uint32_t>> rows;
    MemFile jpeg;
    int objectNumber = 0;
    String name;
    int width = 0;
    int height = 0;
};

struct PdfImageRef {
    int objectNumber = 0;
    String name;
    int width = 0;
    int height = 0;
};

class PDF {
public:
    PDF(int pageWidth, int pageHeight);
    ~PDF();
    PDF(const PDF&) = delete;
    PDF& operator=(const PDF&) = delete;

    void setFont(int fontNumber, int size);
    void drawText(const String& text, int x, int y);
    void drawLine(int x1, int y1, int x2, int y2);
    void drawPolyline(const Array<PdfPoint>& points);
    void drawRect(int x, int y, int w, int h);
    void drawEllipse(int cx, int cy, int rx, int ry);
    void fillEllipse(int cx, int cy, int rx, int ry);
    void drawImage(const PdfImageRef& image, int x, int y, double sx, double sy);
    // Appends an operator text made by the free functions below.
    void append(const String& op) { page.Append(op.GetText()); }
    void newPage();
    // Keeps a copy of the rows (the first row's length is the width) and
    // encodes them as a baseline JPEG for the image stream.
    bool addImage(const Array<Array<uint32_t>>& rows, PdfImageRef& out);
    // Wraps text into lines of at most 100 points in the current font and
    // justifies every line of lines.
    void wrapText(const String& text, Array<String>& lines) const;

    // The whole file; always true.
    bool toPdf(File& file) const;
    // The file is written to a temporary file beside path and renamed over
    // it; false, with nothing changed, when that fails.
    bool writeToFile(const char* path) const;
    // example-0.pdf to example-2.pdf in the working folder; false at the
    // first that cannot be written.
    static bool WriteExamples();

    int width;
    int height;
    Array<String> pages;
    String page;
    Array<PdfImage*> images;
    int font = 0;
    int fontSize = 0;
};

String pdfRectOp(int x, int y, int w, int h, const char* op);
String pdfColorOp(int r, int g, int b, const char* op);
// Appends the closed path of more than two points to out.
void pdfPathOp(const Array<PdfPoint>& points, const char* op, String& out);
void pdfEllipsePoints(int cx, int cy, int rx, int ry, Array<PdfPoint>& out);
int pdfTextWidth(int fontNumber, int size, const String& text);
