#pragma once

#include "foundation/File.h"

// The library's handles, as its own header spells them; only
// PdfDocument.cpp sees the library itself.
typedef struct _HPDF_Doc_Rec* HPDF_Doc;
typedef struct _HPDF_Dict_Rec* HPDF_Page;
typedef struct _HPDF_Dict_Rec* HPDF_Font;

// The drawing surface of every report PDF: one open document with its
// current page and font, in PDF points with the origin at the lower left.
// Text is UTF-8, drawn in the embedded "NotoSans.ttf" of the program folder.
// After writeToFile (whatever its result) or Free the document is empty.
class PdfDocument {
public:
    PdfDocument() = default;
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // A new document of one page width x height points (an open one is
    // dropped), NotoSans at 11 points, black text; false when the library
    // cannot make the document or its page.
    bool Create(double width, double height);
    void Free();
    bool IsOpen() const { return doc != nullptr; }
    // True while the library has reported no error on the document.
    bool IsUsable() const;

    // Makes NotoSans at size the page's font; a load that fails leaves no
    // current font (widths 0) and the page's font as it was.
    void SetFont(int size, bool embed);
    // The current size again on the current page (after a new page).
    void ApplyFont();
    // One line with its baseline starting at (x, y). Broken UTF-8 is shown
    // as "."; a line is cut after kMaxDrawnChars characters.
    void DrawText(const char* text, int x, int y);
    // Text that is found, searched and copied but not seen (text render
    // mode 3), for the words of a picture: the box's top left at (x, top),
    // its em size and width in points, the text stretched to that width.
    // The page's font and size stay as they were.
    void DrawHiddenText(const char* text, double x, double top, double size, double width);
    // Width in points of the first 65536 characters in the current font.
    int TextWidth(const char* text) const;
    // Advance of one character in thousandths of the font size; 0 without
    // a font.
    int CharWidth(unsigned code) const;
    int PageWidth() const;
    int PageHeight() const;
    // Draws a JPEG of w x h pixels with its lower-left corner at (x, y),
    // each side scaled and rounded to whole points. Bytes that are no
    // complete baseline or progressive JPEG are refused with a message and
    // draw nothing; the document stays usable.
    bool DrawJpeg(const MemFile& jpeg, int x, int y, int w, int h, double scale);
    // The same into an exact rectangle: tiles of one picture meet without
    // the seams whole points would leave.
    bool DrawJpegRect(const MemFile& jpeg, double x, double y, double w, double h);
    void FillRect(int x, int y, int w, int h);

    // Colours (components 0 to 1), line width, lines and outlines of the
    // layouts; nothing happens without a page.
    void SetFillColor(double r, double g, double b);
    void SetStrokeColor(double r, double g, double b);
    void SetLineWidth(double width);
    void StrokeLine(int x1, int y1, int x2, int y2);
    void StrokeRect(int x, int y, int w, int h);

    // Adds a page of the current page's size and makes it current, with the
    // current font and black text; false without a document.
    bool AddPage();

    // Writes the document to a temporary file beside path and renames it
    // over path, then frees the document; false (no file changed) when the
    // document is missing or unusable or the file cannot be written.
    bool writeToFile(const char* path);

    static constexpr int kMaxDrawnChars = 8192;

    int pageCount = 0;
    HPDF_Doc doc = nullptr;
    HPDF_Page page = nullptr;
    HPDF_Font font = nullptr;
    int fontSize = 11;

private:
    String fontName; // the library's name of the loaded NotoSans
};

// True when bytes hold a JPEG the document can take: SOI, a frame header of
// a non-empty image with 1, 3 or 4 components before the scan, and EOI at
// the end. width and height receive the frame's size; stoppedAt, when
// given, the byte where the check failed (the start of the segment that
// made no sense, the length when the end marker is missing).
bool CheckJpegBytes(
    const unsigned char* bytes, int size, int& width, int& height, size_t* stoppedAt = nullptr);
