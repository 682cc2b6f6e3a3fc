#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

class Canvas;
class Map;
class ViewTransform;

// The print layout drawn into the cached image while printing is
// prepared; page sizes in millimetres, the sheet centred on the view.
struct PrintLayout {
    // Back to the default sheet: hidden, A3 landscape at 1:10,000, the
    // default texts.
    void Reset();
    // Screen corners (24.8) of a page rectangle in page millimetres.
    void PageRectToScreen(
        const ViewTransform& view, double x1, double y1, double x2, double y2, int out[4]) const;

    int shown = 0; // 1 map visible in the map area, other non-zero opaque sheet
    int legend = 0; // 0 none, 1 left column, 2 right column
    double pageWidth = 420.0;
    double pageHeight = 297.0;
    int scale = 10000;
    String title;
    String description;
    double centreEast = 0.0;
    double centreNorth = 0.0;
    double halfWidth = 0.0;
    double halfHeight = 0.0;
    Array<uint32_t> logo; // ARGB rows, top first; empty: no logo
    int logoWidth = 0;
    int logoHeight = 0;
    bool showGrid = true;
    // An opaque sheet that leaves the map area open: the print render.
    bool mapOpen = false;
};

// One frame's drawing of the layout: Place puts the sheet on the view's
// centre at the print scale, then each stage draws one part of it.
class PrintSheet {
public:
    PrintSheet(PrintLayout& layout, const ViewTransform& view, Canvas& canvas);
    // False when the layout is hidden, or the sheet too small to see or too
    // large for the canvas's fixed-point units: nothing is drawn then.
    bool Place();
    // The paper with the map area open (shown 1) or covered, and the
    // outlines of sheet, map area and frame.
    void DrawPaper();
    void DrawNorthArrow();
    // Ticks and crosses of the coordinate grid over the map area.
    void DrawGrid();
    // The scale bar and the scale text.
    void DrawScaleCell();
    // Title and description with their date and time placeholders filled.
    void DrawTextCells();
    void DrawLogoCell();
    void DrawLegend(Map* map);
    // Attribution of the layers visible now.
    void DrawAttribution(Map* map);
    // The map area's screen rectangle (24.8), corners ordered.
    void MapAreaRect(int out[4]) const { Rect(mapArea, out); }

private:
    struct Box {
        double x1, y1, x2, y2;
    };
    // Screen rectangle (24.8) of a page box, corners ordered.
    void Rect(const Box& box, int out[4]) const;
    void Outline(const Box& box, int radius);
    void TextCell(const Box& box, int radius, int inset, int size, const String& text);
    void PlaceBoxes();

    PrintLayout& layout;
    const ViewTransform& view;
    Canvas& c;
    bool landscape = true;
    double mpu = 1.0; // metres per map unit
    double pageFactor = 1.0;
    double uDouble = 0.0; // one page millimetre on screen, 1/256 px
    int u = 0;
    int line = 1; // half of the 0.18 mm line width
    Box sheet {}, frame {}, scaleCell {}, titleCell {}, descriptionCell {}, logoCell {}, mapArea {},
        legend {}, northArrow {};
};
