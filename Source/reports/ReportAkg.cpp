#include "reports/Report.h"

#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/Translation.h"
#include "mapview/MapView.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const char kDots50[] = "..................................................";

// The record's value of a field, as stored or as shown; has is false when
// the record has no such field.
String FieldText(const Record& record, const char* name, bool display, bool dropSeconds, bool* has = nullptr)
{
    String out;
    const int index = record.FindValue(name);
    if (has)
        *has = index >= 0;
    if (index < 0)
        return out;
    if (display) {
        record.FormatValue(index, out, true);
        // The seconds go: the captions ask for year to minute.
        if (dropSeconds && out.GetLength() >= 3)
            out.Truncate(out.GetLength() - 3);
    } else {
        const char* text = record.GetText(index);
        out.Set(text ? text : "");
    }
    return out;
}

// A caption and its value, split in two at the first blank past the middle
// when the line is wider than limit (at 6 points a byte). True when split.
// The text in lines no wider than limit points at the document's font,
// broken at blanks (a word wider than a line at a character); at most
// maxLines, the last ending in "..." when the text needs more.
std::vector<std::string> WrapToWidth(const PdfDocument& document, const char* text, int limit, int maxLines)
{
    std::vector<std::string> lines;
    const std::string all(text ? text : "");
    auto width = [&](const std::string& t) { return document.TextWidth(t.c_str()); };
    size_t at = 0;
    while (at < all.size()) {
        while (at < all.size() && all[at] == ' ')
            ++at;
        if (at >= all.size())
            break;
        // The longest run of whole characters that fits, then back to a blank.
        size_t end = at, fit = at;
        while (end < all.size()) {
            size_t next = end + 1;
            while (next < all.size() && (static_cast<unsigned char>(all[next]) & 0xC0) == 0x80)
                ++next;
            if (width(all.substr(at, next - at)) > limit)
                break;
            fit = end = next;
        }
        if (fit == at) { // not even one character fits: take it anyway
            fit = at + 1;
            while (fit < all.size() && (static_cast<unsigned char>(all[fit]) & 0xC0) == 0x80)
                ++fit;
        } else if (fit < all.size() && all[fit] != ' ') {
            const size_t blank = all.rfind(' ', fit);
            if (blank != std::string::npos && blank > at)
                fit = blank;
        }
        lines.push_back(all.substr(at, fit - at));
        at = fit;
        if (int(lines.size()) == maxLines && at < all.size()) {
            std::string& last = lines.back();
            while (!last.empty() && width(last + "...") > limit) {
                size_t cut = last.size() - 1;
                while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80)
                    --cut;
                last.resize(cut);
            }
            last += "...";
            break;
        }
    }
    if (lines.empty())
        lines.emplace_back();
    return lines;
}

} // namespace

void Report::ClearVertexGeometry()
{
    if (!printView)
        return;
    printView->ClearReportShape();
}

void Report::PrintSketchMap(Geometry& geometry, int y)
{
    const int w = document.PageWidth();
    const int h = document.PageHeight();
    const BoundingBox& box = geometry.UpdateBox();
    const double dx = (box.maxX - box.minX) * 0.05;
    const double dy = (box.maxY - box.minY) * 0.05;
    const double extent[4] = {box.minX - dx, box.minY - dy, box.maxX + dx, box.maxY + dy};
    if (!geometry.IsEmpty())
        PrintMap(extent, margin, y - h / 3, w - 2 * margin, h / 3);
    document.SetLineWidth(1);
    document.StrokeRect(margin, y - h / 3, w - 2 * margin, h / 3);
    ClearVertexGeometry();
}

bool Report::PrintAkgRecord2021(Record& record)
{
    CallTrace trace("Report::PrintAkgRecord2021");
    // The logos belong to this form alone: later reports of the run carry
    // none, however this one ends.
    struct ClearLogos {
        Report& r;
        ~ClearLogos()
        {
            r.headerImage = ReportImage();
            r.footerImage = ReportImage();
        }
    } clearLogos {*this};
    if (!NewPdfDocument())
        return false;
    const int w = document.PageWidth();
    const int h = document.PageHeight();
    int y = h - margin;
    if (printView)
        printView->ShowReportShape(record.geometry);
    String folder(DataRoot().GetText() ? DataRoot().GetText() : "");
    String header(folder), footer(folder);
    header.Append("Templates/akglogo1.jpg");
    footer.Append("Templates/akglogo2.jpg");
    headerImage.Set(header.GetText(), 71, 196);
    footerImage.Set(footer.GetText(), 109, 382);
    PrintImageFile(headerImage.path.GetText(), y, headerImage.height, headerImage.width, true, headerImage.dpi);
    const int y0 = y;

    auto line = [this](const char* caption, const String& value, int at) {
        String text(caption);
        text.Append(value.GetText() ? value.GetText() : "");
        document.DrawText(text.GetText(), margin, at);
    };
    document.SetFont(24, true);
    PrintText("Területmérési jegyzőkönyv", margin, y0, w - 2 * margin, 1);
    document.SetFont(16, true);
    document.DrawText("I. Általános adatok", margin, y0 - 48);
    document.SetFont(12, true);
    const String none;
    line("Mérést végző neve: ", FieldText(record, "Merest_vegzo_neve", false, false), y0 - 64);
    line("Mérés kezdete (év, hó, nap, óra, perc): ", FieldText(record, "Meres_kezdete", true, true), y0 - 88);
    line("Mérés vége (év, hó, nap, óra, perc): ", FieldText(record, "Meres_vege", true, true), y0 - 112);
    line("Mérőműszer megnevezése, típusa: ", FieldText(record, "Meromuszer_neve", false, false), y0 - 136);
    line("Támogatást igénylő neve: ", FieldText(record, "Igenylo_neve", false, false), y0 - 160);
    line("Támogatást igénylő ügyfél-azonosítója: ", FieldText(record, "Ugyfelazonosito", false, false), y0 - 184);
    const int a = y0 - 208;
    String address("Támogatást igénylő lakcíme/székhelye: ");
    address.Append(FieldText(record, "Igenylo_cime", false, false).GetText());
    const std::vector<std::string> lines = WrapToWidth(document, address.GetText(), w - 2 * margin, 3);
    for (size_t i = 0; i < lines.size(); ++i)
        document.DrawText(lines[i].c_str(), margin, a - 12 * int(i));
    const int b = lines.size() == 1 ? a - 12 : a - 12 * int(lines.size() - 1) - 24;
    line("Mért területhez tartozó helység: ", FieldText(record, "Helyseg", false, false), b);
    line("Mért terület fizikai blokkazonosítója: ", FieldText(record, "Blokkazonosito", false, false), b - 24);
    line("Kötelezettségvállalással érintett egybefüggő terület egyedi azonosítója (az elektronikus", none, b - 48);
    line("benyújtó felűlet által generált egyedi azonosító): ", FieldText(record, "KotvETerSorszam", false, false),
        b - 60);
    line("Kötelezettségvállalással érintett egybefüggő terület egyedi elnevezése (az elektronikus", none, b - 84);
    line("benyújtó felület által generált egyedi elnevezés): ",
        FieldText(record, "Kotvall_egyedi_elnevezes", false, false), b - 96);
    line("Tematikus előíráscsoport megnevezése: ", none, b - 120);
    line("", FieldText(record, "AKG_celprogram", false, false), b - 132);
    line("Támogatható területnagyság (hektár, két tizedesjegy pontossággal, a kerekítés szabályai", none, b - 156);
    const int areaIndex = record.FindValue("Tamterulet");
    double hectares = areaIndex >= 0 ? record.GetReal(areaIndex) : 0.0;
    // No supportable area given (or a broken one): the measured one, never
    // negative whichever way the rings run.
    if (!(hectares > 0) || !std::isfinite(hectares))
        hectares = std::fabs(record.geometry.GetArea(false)) / 10000.0;
    String area;
    area.AppendGroupedReal(hectares, 2, true);
    area.Append(" ha");
    line("szerint, körbemért terület és a kivett terület(ek) különbsége): ", area, b - 168);
    String perimeter;
    const int perimeterIndex = record.FindValue("KET_kerulete");
    if (perimeterIndex >= 0) {
        perimeter.AppendGroupedReal(record.GetReal(perimeterIndex), 1, true);
        perimeter.Append(" m");
    }
    line("Kötelezettségvállalással érintett egybefüggő terület kerülete: ", perimeter, b - 192);

    y = 2 * margin;
    NewPdfPage(y, 12);
    document.SetFont(16, true);
    // The heading is wider than the page at this size: it goes on two lines.
    for (const std::string& part : WrapToWidth(document,
             "II. Pontszámos területszámítási vázrajz (shape fájl a mellékelt adathordozón)", w - 2 * margin, 3)) {
        document.DrawText(part.c_str(), margin, y);
        y -= 18;
    }
    y += 18;
    document.SetFont(12, true);
    y -= 12;
    PrintSketchMap(record.geometry, y);
    y = y - h / 3 - 24;
    document.SetFont(16, true);
    document.DrawText("III. Területszámítási jegyzőkönyv, EOV koordináták", margin, y);
    document.SetFont(12, true);
    y -= 16;
    if (!PrintGeometryTable(record.geometry, y))
        return false;
    y -= 16;
    NewPdfPage(y, 80);
    const int column = (w - 2 * margin) / 3;
    const int right = margin + (2 * w - 4 * margin) / 3;
    String place(DonePlaceProp.GetText() ? DonePlaceProp.GetText() : "");
    if (place.IsEmpty())
        place.Set(kDots50);
    String date;
    date.SetDateTime(DoneDateProp.GetReal(), 2, DateOrder(), DateSeparator());
    String kelt("Kelt: ");
    kelt.Append(place.GetText());
    kelt.Append(", ");
    kelt.Append(date.GetText() ? date.GetText() : "");
    document.DrawText(kelt.GetText(), margin, y);
    document.DrawText(kDots50, margin, y - 32);
    document.DrawText(kDots50, right, y - 32);
    PrintText("mérést végző aláírása", margin, y - 64, column, 1);
    PrintText("PH", margin, y - 80, column, 1);
    PrintText(Translation::Lookup("támogatást igénylő aláírása"), right, y - 64, column, 1);
    PrintText("PH", right, y - 80, column, 1);
    int bottom = y;
    PrintImageFile(footerImage.path.GetText(), bottom, footerImage.height, footerImage.width, false, footerImage.dpi);
    return true;
}

bool Report::PrintAkgRecord(Record& record)
{
    CallTrace trace("Report::PrintAkgRecord");
    if (!NewPdfDocument())
        return false;
    const int w = document.PageWidth();
    const int h = document.PageHeight();
    if (printView)
        printView->ShowReportShape(record.geometry);
    const int top = h - margin;
    document.SetFont(24, true);
    PrintText("Területmérési jegyzőkönyv", margin, top, w - 2 * margin, 1);
    document.SetFont(16, true);
    document.DrawText("I. Általános adatok", margin, top - 48);
    document.SetFont(12, true);
    const int y2 = top - 64;
    auto line = [this](const char* caption, const String& value, int x, int at) {
        String text(caption);
        text.Append(value.GetText() ? value.GetText() : "");
        document.DrawText(text.GetText(), x, at);
    };
    const String none;
    line("Mérés adatai", none, margin, y2);
    line("-kezdete: ", FieldText(record, "Meres_kezdete", true, false), margin, y2 - 12);
    line("-vége:     ", FieldText(record, "Meres_vege", true, false), margin, y2 - 24);
    line("-mérőműszer: ", FieldText(record, "Meromuszer_neve", false, false), margin, y2 - 36);
    line("-felmérte: ", FieldText(record, "Merest_vegzo_neve", false, false), margin, y2 - 48);
    line("Tamogatást igénylő", none, margin, y2 - 60);
    line("-neve: ", FieldText(record, "Igenylo_neve", false, false), margin, y2 - 72);
    line("-azonosítoszáma: ", FieldText(record, "Ugyfelazonosito", false, false), margin, y2 - 84);
    String address("-címe: ");
    address.Append(FieldText(record, "Igenylo_cime", false, false).GetText());
    // The left column ends a blank's width before the right one starts.
    const std::vector<std::string> lines = WrapToWidth(document, address.GetText(), w / 2 - margin - 6, 4);
    for (size_t i = 0; i < lines.size(); ++i)
        document.DrawText(lines[i].c_str(), margin, y2 - 96 - 12 * int(i));

    const int x = w / 2;
    line("Felmért terület", none, x, y2);
    line("-községhatár: ", FieldText(record, "Helyseg", false, false), x, y2 - 12);
    line("-fizikai blokk: ", FieldText(record, "Blokkazonosito", false, false), x, y2 - 24);
    line("Kötelezettségvállalással érintett ef. terület", none, x, y2 - 36);
    line("-sorszáma: ", FieldText(record, "KotvETerSorszam", false, false), x, y2 - 48);
    line("-megnevezése: ", FieldText(record, "Kotvall_egyedi_elnevezes", false, false), x, y2 - 60);
    line("Támogatható ", none, x, y2 - 72);
    bool has = false;
    String value = FieldText(record, "Tamterulet", false, false, &has);
    if (has)
        value.Append(" ha");
    line("-terület:  ", value, x, y2 - 84);
    value = FieldText(record, "KET_kerulete", false, false, &has);
    if (has)
        value.Append(" m");
    line("-kerület:  ", value, x, y2 - 96);
    line("AKG/ÖKO célprogram megnevezése:", none, x, y2 - 108);
    line("", FieldText(record, "AKG_celprogram", false, false), x, y2 - 120);

    document.SetFont(16, true);
    document.DrawText("II. Pontszámos területszámítási vázrajz", margin, y2 - 144);
    document.SetFont(12, true);
    int y = y2 - 156;
    PrintSketchMap(record.geometry, y);
    y = y - h / 3 - margin;
    document.SetFont(16, true);
    NewPdfPage(y, 16);
    document.DrawText("III. Pontszámos területszámítási jegyzőkönyv", margin, y);
    document.SetFont(12, true);
    y = PrintGeometry(record.geometry, y - 16) - 16;
    NewPdfPage(y, 48);
    String stamp("Dátum: ");
    String now;
    FormatDateTime(GetNowTime(), now, 3, DateOrder(), DateSeparator());
    stamp.Append(now.GetText() ? now.GetText() : "");
    document.DrawText(stamp.GetText(), margin, y);
    y -= 16;
    const int column = (w - 2 * margin) / 3;
    const int left = margin + column;
    const int right = margin + 2 * (w - 2 * margin) / 3;
    document.DrawText(kDots50, left, y);
    document.DrawText(kDots50, right, y);
    y -= 16;
    PrintText(Translation::Lookup("Surveyor's signature"), left, y, column, 1);
    PrintText(Translation::Lookup("Customer's signature"), right, y, column, 1);
    return true;
}
