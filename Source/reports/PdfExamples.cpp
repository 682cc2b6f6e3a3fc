#include "reports/PDF.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "settings/SettingsData.h"

#include <cmath>

// The three documents of the self test: shapes, text and fonts; a web of
// lines; an image with the listing of the code that drew it. The listing is
// read from a copy of this file beside the program.

namespace {

const char* const kFontTitles[14] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Symbol", "Times-Roman",
    "Times-Bold", "Times-Italic", "Times-BoldItalic", "ZapfDingbats"};

constexpr const char* kDemoText
    = "A field survey ends on paper more often than one would think. This page is written without any "
      "library: every word is measured with the metrics of the standard fonts, wrapped into a narrow column "
      "and justified. Shapes, colours and images follow!";

constexpr const char* kSample = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,;:!?-+*/()";

void SetLineWidth(PDF& pdf, int width)
{
    String op;
    op.AppendInt(width);
    op.Append(" w\n");
    pdf.append(op);
}

void demoOne(PDF& pdf)
{
    pdf.setFont(5, 12);
    Array<String> lines;
    pdf.wrapText(String(kDemoText), lines);
    int y = 745;
    for (const String& line : lines) {
        pdf.drawText(line, 80, y);
        y -= 20;
    }
    pdf.drawLine(80, 760, 80, 300);
    pdf.drawLine(180, 760, 180, 300);
    pdf.drawEllipse(400, 550, 150, 75);
    pdf.append(pdfColorOp(255, 255, 0, "rg"));
    pdf.fillEllipse(400, 550, 40, 65);
    pdf.drawEllipse(400, 550, 40, 65);
    for (int j = 0; j < 12; ++j) {
        pdf.append(pdfColorOp(j * 20, j * 20, j * 20, "rg"));
        pdf.fillEllipse(480, 310 + 10 * j, 2 * j, 2 * j);
        pdf.drawEllipse(480, 310 + 10 * j, 3 * j, 3 * j);
    }
    pdf.append(pdfColorOp(255, 0, 0, "RG"));
    pdf.append(pdfColorOp(0, 0, 255, "rg"));
    String sample(kSample);
    for (int f = 1; f <= 14; ++f) {
        int line = 36 + 18 * (f - 1);
        pdf.setFont(f, 9);
        pdf.drawText(sample, 10, line);
        pdf.drawRect(10, line - 4, pdfTextWidth(f, 9, sample), 13);
    }
    pdf.append(pdfRectOp(300, 700, 40, 40, "f"));
    pdf.drawRect(400, 700, 40, 40);

    pdf.newPage();
    pdf.append(pdfColorOp(255, 0, 0, "RG"));
    for (int f = 1; f <= 14; ++f) {
        pdf.setFont(f, 20);
        pdf.drawText(String(kFontTitles[f - 1]), 100, 100 + 40 * (f - 1));
    }

    pdf.newPage();
    pdf.append(pdfColorOp(255, 0, 0, "RG"));
    for (int j = 0; j < 20; ++j) {
        pdf.drawLine(0, 0, 30 * j + 30, 500 - 15 * j);
        SetLineWidth(pdf, j / 2 + 1);
    }
    pdf.append(pdfColorOp(0, 255, 0, "RG"));
    Array<PdfPoint> zigzag;
    for (PdfPoint p : {PdfPoint{300, 500}, PdfPoint{325, 550}, PdfPoint{350, 480}, PdfPoint{375, 570},
             PdfPoint{400, 460}, PdfPoint{425, 590}, PdfPoint{450, 450}})
        zigzag.Add(p);
    pdf.drawPolyline(zigzag);
    Array<PdfPoint> triangle;
    for (PdfPoint p : {PdfPoint{100, 540}, PdfPoint{150, 700}, PdfPoint{80, 700}})
        triangle.Add(p);
    String path;
    pdf.append(pdfColorOp(200, 200, 200, "rg"));
    pdfPathOp(triangle, "f", path);
    pdf.append(path);
    pdf.append(pdfColorOp(0, 0, 255, "RG"));
    path.Clear();
    pdfPathOp(triangle, "S", path);
    pdf.append(path);

    pdf.newPage();
    Array<Array<uint32_t>> rows;
    Array<uint32_t> row;
    for (uint32_t c : {0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FF00u})
        row.Add(c);
    rows.Add(row);
    row.Clear();
    for (uint32_t c : {0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu})
        row.Add(c);
    rows.Add(row);
    PdfImageRef image;
    if (!pdf.addImage(rows, image))
        return;
    for (int j = 0; j < 10; ++j) {
        pdf.drawImage(image, 120 + 30 * j, 220 + 40 * j, 50, 50);
        pdf.drawRect(120 + 30 * j, 220 + 40 * j, 150, 100);
    }
}

void demoTwo(PDF& pdf)
{
    const int cx = pdf.width / 2;
    const int cy = pdf.height / 2;
    const int r = int(0.9 * (cx < cy ? cx : cy));
    PdfPoint points[24];
    for (int i = 0; i < 24; ++i) {
        double a = i * 15 * 3.14159265358979323846 / 180;
        points[i].x = cx + int(r * std::cos(a) + 0.5);
        points[i].y = cy + int(r * std::sin(a) + 0.5);
    }
    for (const PdfPoint& from : points)
        for (const PdfPoint& to : points)
            if (&from != &to)
                pdf.drawLine(from.x, from.y, to.x, to.y);
}

// begin: demoThree
void demoThree(PDF& pdf)
{
    const int size = 500;
    const double d = 4.0 / 499;
    Array<Array<uint32_t>> rows;
    Array<uint32_t> blank;
    for (int i = 0; i < size; ++i)
        blank.Add(0);
    for (int i = 0; i < size; ++i)
        rows.Add(blank);
    int y = 0;
    for (double ci = -2; ci <= 2 && y < size; ci += d, ++y) {
        int x = 0;
        for (double cr = -2; cr <= 2 && x < size; cr += d, ++x) {
            double a = 0, b = 0;
            int m = 0;
            for (; m < 25; ++m) {
                a = a * a;
                b = b * b;
                if (std::sqrt(a + b) >= 1000)
                    break;
                a += cr;
                b += ci;
            }
            double v = m / 25.0;
            uint32_t red = uint32_t(v * 255 + 0.5);
            uint32_t green = uint32_t(std::sqrt(v) * 255 + 0.5);
            uint32_t blue = uint32_t(std::sqrt(std::sqrt(v)) * 255 + 0.5);
            rows[y][x] = 0xFF000000u | red << 16 | green << 8 | blue;
        }
    }
    PdfImageRef image;
    if (pdf.addImage(rows, image))
        pdf.drawImage(image, pdf.width / 2 - 250, pdf.height / 2 - 250, 1, 1);
}
// end: demoThree

// The lines of this file between the markers, in Courier 8 on as many pages
// as they need.
void ListSource(PDF& pdf)
{
    String path(AppFolder().GetText());
    path.Append("PdfExamples.cpp");
    File file;
    if (!file.Open(path.GetText(), File::kRead | File::kText, 1209))
        return;
    String begin("// begin: ");
    begin.Append("demoThree");
    String end("// end: ");
    end.Append("demoThree");
    bool inside = false;
    bool fresh = true;
    int y = 750;
    String line;
    while (file.ReadLine(line)) {
        if (!inside) {
            inside = line.FindNoCase(begin.GetText()) >= 0;
            continue;
        }
        if (line.FindNoCase(end.GetText()) >= 0)
            break;
        if (fresh) {
            pdf.newPage();
            pdf.setFont(1, 8);
            fresh = false;
        }
        pdf.drawText(line, 36, y);
        y -= 8;
        if (y < 37) {
            y = 750;
            fresh = true;
        }
    }
}

} // namespace

bool PDF::WriteExamples()
{
    CallTrace trace("PDF::WriteExamples");
    String folder = SettingsData::CopyText(SettingsData::Get().app.workDir);
    for (int i = 0; i < 3; ++i) {
        PDF pdf(595, 841);
        if (i == 0) {
            demoOne(pdf);
        } else if (i == 1) {
            demoTwo(pdf);
        } else {
            demoThree(pdf);
            ListSource(pdf);
        }
        String path(folder.GetText());
        path.Append("example-");
        path.AppendInt(i);
        path.Append(".pdf");
        if (!pdf.writeToFile(path.GetText()))
            return false;
    }
    return true;
}
