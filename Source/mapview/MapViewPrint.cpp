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
    // The print render's paper covers all but its map area, and its own
    // texts are noted as they are drawn over it.
    if (printLayout.mapOpen) {
        sheet.MapAreaRect(openArea);
        canvas.textLog = &overTexts;
    }
    sheet.DrawNorthArrow();
    sheet.DrawGrid();
    sheet.DrawScaleCell();
    sheet.DrawTextCells();
    sheet.DrawLogoCell();
    sheet.DrawLegend(map);
    sheet.DrawAttribution(map);
    canvas.textLog = nullptr;
}

void MapView::PlacedTexts(Array<TextLabel>& out) const
{
    // Only a text shown whole: the words of one the frame or the sheet cuts
    // would be found where nothing shows them.
    auto within = [](const TextLabel& t, const int area[4]) {
        return t.x >= area[0] && t.y >= area[1] && int64_t(t.x) + t.w <= area[2]
            && int64_t(t.y) + t.h <= area[3];
    };
    const int whole[4] = { 0, 0, canvas.width * 256, canvas.height * 256 };
    out.SetCount(0);
    for (const TextLabel& label : canvas.labels)
        if (within(label, openArea))
            out.Add(label);
    for (const TextLabel& text : overTexts)
        if (within(text, whole))
            out.Add(text);
}
