// The print layout on the view: reset, page rectangles on screen and the
// sheet drawn into the cached image like a map feature.
#include "mapview/MapView.h"
#include "mapview/PrintLayout.h"

void MapView::ResetPrintLayout(bool render)
{
    printLayout.Reset();
    if (render)
        Render(false);
}

void MapView::PageRectToScreen(double x1, double y1, double x2, double y2, int out[4])
{
    printLayout.PageRectToScreen(view, x1, y1, x2, y2, out);
}

void MapView::DrawPrintLayout()
{
    PrintSheet sheet(printLayout, view, canvas);
    if (!sheet.Place())
        return;
    sheet.DrawPaper();
    sheet.DrawNorthArrow();
    sheet.DrawGrid();
    sheet.DrawScaleCell();
    sheet.DrawTextCells();
    sheet.DrawLogoCell();
    sheet.DrawLegend(map);
    sheet.DrawAttribution(map);
}
