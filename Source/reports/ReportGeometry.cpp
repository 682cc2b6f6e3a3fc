#include "reports/Report.h"

#include "coords/Grid.h"
#include "features/Geometry.h"
#include "foundation/CallTrace.h"
#include "foundation/Translation.h"
#include "layers/Map.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kMetresPerDegree = 111319.49;

double StepLength(const Point& a, const Point& b, bool geographic)
{
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    if (geographic) {
        dy *= kMetresPerDegree;
        dx *= std::cos(a.y * 0.017453292519943295) * kMetresPerDegree;
    }
    return std::sqrt(dx * dx + dy * dy);
}

// "<caption> = <value> <unit> (<value / divisor> <big unit>)".
String SumLine(const char* caption, double value, const char* unit, double divisor, const char* bigUnit)
{
    String line(Translation::Lookup(caption));
    line.Append(" = ");
    line.AppendReal(value, 2, true);
    line.Append(" ");
    line.Append(unit);
    line.Append(" (");
    line.AppendReal(value / divisor, 2, true);
    line.Append(" ");
    line.Append(bigUnit);
    line.Append(")");
    return line;
}

String Grouped(double value, int decimals)
{
    String text;
    text.AppendGroupedReal(value, decimals, true);
    return text;
}

} // namespace

bool Report::IsGeographic() const
{
    Grid* grid = map ? map->GetGrid() : nullptr;
    return grid && grid->projectionType == 100;
}

int Report::PrintGeometry(const Geometry& geometry, int y)
{
    CallTrace trace("Report::PrintGeometry");
    const bool geographic = IsGeographic();
    const int decimals = geographic ? 6 : 2;
    const int fs = document.fontSize;
    document.DrawText(Translation::Lookup("PointID, Easting, Northing, Length"), margin + fs / 5, y - fs / 5);
    y -= fs;
    int n = 1;
    for (int k = 0; k < geometry.parts.GetCount(); ++k) {
        const GeometryPart& part = geometry.parts[k];
        NewPdfPage(y, fs);
        String section;
        section.AppendInt(k + 1);
        section.Append(". ");
        section.Append(Translation::Lookup("section"));
        document.DrawText(section.GetText(), margin + fs / 5, y - fs / 5);
        y -= fs;
        for (int i = 0; i < part.GetCount(); ++i) {
            NewPdfPage(y, fs);
            // The last point's next is the part's first: rings show their
            // closing segment, lines the way back to their start.
            const Point& next = part[i + 1 < part.GetCount() ? i + 1 : 0];
            String line;
            line.AppendInt(n);
            line.Append(". ");
            line.AppendReal(part[i].x, decimals, true);
            line.Append(",  ");
            line.AppendReal(part[i].y, decimals, true);
            line.Append(",  ");
            line.AppendReal(StepLength(part[i], next, geographic), 2, true);
            document.DrawText(line.GetText(), margin + fs, y - fs / 5);
            y -= fs;
            ++n;
        }
        if (geometry.type == GeometryArea) {
            y -= fs / 2;
            NewPdfPage(y, fs);
            double area = std::fabs(part.GetSignedArea(geographic));
            document.DrawText(SumLine("Sum area", area, "m2", 10000, "ha").GetText(), margin + fs, y);
            y -= fs;
            NewPdfPage(y, fs);
            double perimeter = std::fabs(part.GetPerimeter(geographic));
            document.DrawText(SumLine("Sum perimeter", perimeter, "m", 1000, "km").GetText(), margin + fs, y);
            y -= fs;
        } else if (geometry.type == GeometryLine) {
            y -= fs / 2;
            NewPdfPage(y, fs);
            document.DrawText(SumLine("Sum length", part.GetLength(geographic), "m", 1000, "km").GetText(),
                margin + fs, y);
            y -= fs;
        }
        y -= fs;
    }
    if (geometry.type == GeometryArea) {
        y -= fs / 2;
        NewPdfPage(y, fs);
        double area = std::fabs(geometry.GetArea(geographic));
        document.DrawText(SumLine("Total area", area, "m2", 10000, "ha").GetText(), margin, y);
        y -= fs;
        NewPdfPage(y, fs);
        double perimeter = std::fabs(geometry.GetPerimeter(geographic));
        document.DrawText(SumLine("Total perimeter", perimeter, "m", 1000, "km").GetText(), margin, y);
        y -= fs;
    } else if (geometry.type == GeometryLine) {
        y -= fs / 2;
        NewPdfPage(y, fs);
        document.DrawText(SumLine("Total length", geometry.GetLength(geographic), "m", 1000, "km").GetText(), margin,
            y);
        y -= fs;
    }
    return y;
}

void Report::DrawTableRow(const char* const* cells, int count, int b, int c, bool header)
{
    const int fs = 12;
    const int p = fs / 8;
    if (header) {
        document.SetFillColor(kShade, kShade, kShade);
        document.FillRect(margin, b - 2 * p, count * c, fs + p);
        document.SetFillColor(0, 0, 0);
    }
    for (int j = 0; j < count; ++j) {
        document.SetLineWidth(1);
        document.StrokeRect(margin + j * c, b - 2 * p, c, fs + p);
        PrintText(cells[j], margin + j * c, b, c, 1);
    }
}

bool Report::PrintGeometryTable(const Geometry& geometry, int& y)
{
    CallTrace trace("Report::PrintGeometryTable");
    const int fs = 12;
    const int p = fs / 8;
    const int c = document.PageWidth() / 5;
    document.SetFont(fs, false);
    document.DrawText("Körbemért terület", margin, y);
    y -= 24;
    if (geometry.type != GeometryArea || geometry.parts.GetCount() == 0)
        return false;
    const char* header2[] = {"X koordináta", "Y koordináta"};
    DrawTableRow(header2, 2, y, c, true);
    y -= fs + p;
    const GeometryPart& outer = geometry.parts[0];
    for (int i = 0; i < outer.GetCount(); ++i) {
        NewPdfPage(y, fs);
        String x = Grouped(outer[i].x, 2);
        String yText = Grouped(outer[i].y, 2);
        const char* cells[] = {x.GetText(), yText.GetText()};
        DrawTableRow(cells, 2, y, c, false);
        y -= fs + p;
    }
    y -= fs + p;
    NewPdfPage(y, fs);
    const double a0 = std::fabs(outer.GetSignedArea(false));
    const double p0 = outer.GetPerimeter(false);
    String line("Terület: ");
    line.Append(Grouped(a0, 0).GetText());
    line.Append(" m2");
    document.DrawText(line.GetText(), margin, y);
    y -= fs;
    NewPdfPage(y, fs);
    line.Set("Kerület: ");
    line.Append(Grouped(p0, 0).GetText());
    line.Append(" m");
    document.DrawText(line.GetText(), margin, y);
    y -= 2 * fs;
    if (geometry.parts.GetCount() == 1)
        return true;

    document.DrawText("Kivett területek", margin, y);
    y -= 2 * fs;
    const char* header3[] = {"Belső gyűrű sorszáma", "X koordináta", "Y koordináta"};
    DrawTableRow(header3, 3, y, c, true);
    y -= fs + p;
    double holes = 0;
    double holePerimeter = 0;
    for (int r = 1; r < geometry.parts.GetCount(); ++r) {
        const GeometryPart& hole = geometry.parts[r];
        holes += std::fabs(hole.GetSignedArea(false));
        holePerimeter += std::fabs(hole.GetPerimeter(false));
        for (int i = 0; i < hole.GetCount(); ++i) {
            NewPdfPage(y, fs);
            String ring;
            ring.AppendInt(r);
            String x = Grouped(hole[i].x, 2);
            String yText = Grouped(hole[i].y, 2);
            const char* cells[] = {ring.GetText(), x.GetText(), yText.GetText()};
            DrawTableRow(cells, 3, y, c, false);
            y -= fs + p;
        }
    }
    y -= fs + p;
    NewPdfPage(y, fs);
    line.Set("Terület: ");
    line.Append(Grouped(holes, 0).GetText());
    line.Append(" m2");
    document.DrawText(line.GetText(), margin, y);
    line.Set("Kerület: ");
    line.Append(Grouped(holePerimeter, 0).GetText());
    line.Append(" m");
    document.DrawText(line.GetText(), margin, y - fs);
    y -= fs + 2 * fs;
    NewPdfPage(y, fs);
    line.Set("Terület számítás: ");
    line.Append(Grouped(a0, 0).GetText());
    line.Append(" - ");
    line.Append(Grouped(holes, 0).GetText());
    line.Append(" = ");
    line.Append(Grouped(a0 - holes, 0).GetText());
    line.Append(" m2 ( ");
    line.Append(Grouped((a0 - holes) / 10000, 2).GetText());
    line.Append(" ha )");
    document.DrawText(line.GetText(), margin, y);
    y -= fs;
    return true;
}
