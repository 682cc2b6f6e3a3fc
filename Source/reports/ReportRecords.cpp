#include "reports/Report.h"

#include <algorithm>

#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/Translation.h"
#include "mapview/MapView.h"

namespace {

const char kDots[] = "...............................................";

} // namespace

String Report::MakeSubTitle() const
{
    const char* raw = ReportSubTitle.GetText();
    String text(raw ? raw : "");
    const double now = GetNowTime();
    String date;
    FormatDateTime(now, date, 2, DateOrder(), DateSeparator());
    text.Replace("<date>", date.GetText());
    String stamp;
    FormatDateTime(now, stamp, 3, DateOrder(), DateSeparator());
    const char* time = stamp.GetText() ? stamp.GetText() : "";
    const int length = stamp.GetLength();
    if (length > 8)
        time += length - 8;
    text.Replace("<time>", time);
    return text;
}

void RecordMapExtent(double minX, double minY, double maxX, double maxY, double out[4])
{
    const double side = std::max(maxX - minX, maxY - minY);
    const double room = side > 0 ? side / 6 : 10;
    out[0] = minX - room;
    out[1] = minY - room;
    out[2] = maxX + room;
    out[3] = maxY + room;
}

bool Report::PrintRecord(Record& record, Table* table)
{
    CallTrace trace("Report::PrintRecord");
    if (!NewPdfDocument())
        return false;
    if (printView)
        printView->ClearReportShape();
    const int pageW = document.PageWidth();
    const int pageH = document.PageHeight();
    const int inner = pageW - 2 * margin;
    int y = pageH - margin;
    document.SetFont(14, true);
    const char* title = ReportTitle.GetText();
    PrintText(title ? title : "", margin, y, inner, 1);
    y -= 14;
    document.SetFont(12, true);
    String sub = MakeSubTitle();
    PrintText(sub.GetText() ? sub.GetText() : "", margin, y, inner, 1);
    y -= 12;

    Geometry& geometry = record.geometry;
    if (PrintMapView.GetInt() != 0) {
        if (DisplayVerticesOnMap.GetInt() != 0 && printView)
            printView->ShowReportShape(geometry);
        document.SetFont(14, true);
        document.DrawText(Translation::Lookup("Map with Vertices"), margin, y);
        y -= 12;
        document.SetFont(12, true);
        const int s = pageH / 3;
        const BoundingBox& box = geometry.UpdateBox();
        double extent[4];
        RecordMapExtent(box.minX, box.minY, box.maxX, box.maxY, extent);
        // A map that cannot be rendered leaves its frame empty; the rest of
        // the report still holds.
        if (!geometry.IsEmpty())
            PrintMap(extent, margin, y - s, inner, s);
        document.SetLineWidth(1);
        document.StrokeRect(margin, y - s, inner, s);
        y = y - s - margin;
    }
    if (PrintCoordList.GetInt() != 0) {
        document.SetFont(14, true);
        const char* heading = Translation::Lookup("Report with Vertices");
        NewPdfPage(y, 14);
        document.DrawText(heading, margin, y);
        document.SetFont(12, true);
        y = PrintGeometry(geometry, y - 14) - 14;
    }
    if (PrintAttributes.GetInt() != 0) {
        document.SetFont(14, true);
        const char* heading = Translation::Lookup("Attributes");
        int shown = 0;
        for (int i = 0; i < record.values.GetCount(); ++i)
            shown += record.values[i].hidden ? 0 : 1;
        const int columns = RowColNum.GetInt() > 0 ? RowColNum.GetInt() : 1;
        NewPdfPage(y, 2 * 14 + 14 * shown / columns);
        document.DrawText(heading, margin, y);
        document.SetFont(12, true);
        Array<Field*> none;
        y = PrintTableFormat(record, y - 28, table ? table->fields : none) - margin;
    }
    NewPdfPage(y, 72);
    document.SetFont(11, true);
    String done(Translation::Lookup("Done:"));
    done.Append(" ");
    done.Append(kDots);
    done.Append(", ");
    String stamp;
    FormatDateTime(GetNowTime(), stamp, 3, DateOrder(), DateSeparator());
    done.Append(stamp.GetText() ? stamp.GetText() : "");
    document.DrawText(done.GetText(), margin, y);
    y -= 24;
    const int dotsWidth = document.TextWidth(kDots);
    const int rightX = pageW - dotsWidth - 2 * margin;
    document.DrawText(kDots, 2 * margin, y);
    document.DrawText(kDots, rightX, y);
    y -= 24;
    PrintText(Translation::Lookup("Surveyor's signature"), 2 * margin, y, dotsWidth, 1);
    PrintText(Translation::Lookup("Customer's signature"), rightX, y, dotsWidth, 1);
    return true;
}

bool Report::PrintTable(Table& table)
{
    CallTrace trace("Report::PrintTable");
    if (!NewPdfDocument())
        return false;
    const int y0 = document.PageHeight() - margin;
    document.SetFont(14, true);
    const char* title = ReportTitle.GetText();
    document.DrawText(title ? title : "", margin, y0);
    document.SetFont(12, true);
    String sub = MakeSubTitle();
    document.DrawText(sub.GetText() ? sub.GetText() : "", margin, y0 - 14);
    return PrintDataTable(table, y0 - 14 - 24);
}

bool Report::PrintDataTable(Table& table, int y)
{
    CallTrace trace("Report::PrintDataTable");
    Record record;
    if (!table.Populate(record))
        return false;
    const bool selectedOnly = SelectedRecords.GetInt() != 0;
    int printed = 0;
    const int count = table.GetRecordCount();
    for (int i = 0; i < count && y != 0; ++i) {
        if (!table.GetRecord(i, record, false, nullptr))
            continue;
        if (selectedOnly && (record.flags & RecordSelected) == 0)
            continue;
        y = PrintRecordGrid(record, y, printed % 2 == 1, printed == 0);
        ++printed;
    }
    return true;
}
