#include "reports/PDF.h"

#include "foundation/CallTrace.h"
#include "foundation/DownloadSupport.h"
#include "raster/JpegWriter.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char* const kFontNames[14] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Symbol", "Times-Roman",
    "Times-Bold", "Times-Italic", "Times-BoldItalic", "ZapfDingbats"};

constexpr int kFontCount = 14;
constexpr int kWrapWidth = 100;
constexpr int kJpegQuality = 90;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void AppendPoint(String& out, const PdfPoint& p, const char* op)
{
    out.AppendInt(p.x);
    out.AppendChar(' ');
    out.AppendInt(p.y);
    out.AppendChar(' ');
    out.Append(op);
    out.AppendChar('\n');
}

// The rows as a baseline JPEG; the buffer stays empty when they hold no
// pixels or more than the encoder takes.
void EncodeRows(PdfImage& image)
{
    if (image.width <= 0 || image.height <= 0 || image.width > 65535 || image.height > 65535)
        return;
    // ARGB words in memory are the blue, green, red, alpha bytes the
    // encoder reads; short rows are padded with black.
    std::vector<uint32_t> pixels(size_t(image.width) * size_t(image.height), 0);
    for (int r = 0; r < image.height; ++r) {
        const Array<uint32_t>& row = image.rows[r];
        for (int c = 0; c < image.width && c < row.GetCount(); ++c)
            pixels[size_t(r) * image.width + c] = row[c];
    }
    JpegWriter::InitColorTables();
    JpegWriter writer;
    writer.sink = &image.jpeg;
    writer.width = uint16_t(image.width);
    writer.height = uint16_t(image.height);
    writer.stride = image.width * 4;
    writer.pixels = reinterpret_cast<const uint8_t*>(pixels.data());
    writer.quality = kJpegQuality;
    if (!writer.Encode())
        image.jpeg.GetBytes().Clear();
}

// Counts what goes to the file, for the cross-reference offsets.
class CountingSink {
public:
    explicit CountingSink(File& file)
        : m_file(file)
    {
    }
    void Put(const char* text) { Put(text, int(std::strlen(text))); }
    void Put(const String& text) { Put(text.GetText(), text.GetLength()); }
    void Put(const void* bytes, int n)
    {
        if (n > 0)
            m_file.WriteExact(bytes, n);
        m_offset += n;
    }
    void Line(const char* text)
    {
        Put(text);
        Put("\n");
    }
    void Number(const char* before, int n, const char* after)
    {
        String s(before);
        s.AppendInt(n);
        s.Append(after);
        Line(s.GetText());
    }
    int64_t Offset() const { return m_offset; }
    // "<n> 0 obj" and "<<", its offset noted for the cross-reference table.
    void Open(int number, std::vector<int64_t>& offsets)
    {
        offsets[size_t(number)] = m_offset;
        Number("", number, " 0 obj");
        Line("<<");
    }
    // A dictionary line " <key> <n> 0 R" (key with its leading "/").
    void Reference(const char* key, int number)
    {
        String s(" ");
        s.Append(key);
        s.AppendChar(' ');
        s.AppendInt(number);
        s.Append(" 0 R");
        Line(s.GetText());
    }
    void EndObject() { Put("endobj\n\n"); }
    void Close()
    {
        Line(">>");
        EndObject();
    }

private:
    File& m_file;
    int64_t m_offset = 0;
};

} // namespace

String pdfRectOp(int x, int y, int w, int h, const char* op)
{
    String s;
    for (int v : {x, y, w, h}) {
        s.AppendInt(v);
        s.AppendChar(' ');
    }
    s.Append("re ");
    s.Append(op);
    s.AppendChar('\n');
    return s;
}

String pdfColorOp(int r, int g, int b, const char* op)
{
    String s;
    for (int v : {r, g, b}) {
        s.AppendReal((v & 0xFF) / 255.0, 12, false);
        s.AppendChar(' ');
    }
    s.Append(op);
    s.AppendChar('\n');
    return s;
}

void pdfPathOp(const Array<PdfPoint>& points, const char* op, String& out)
{
    int n = points.GetCount();
    if (n <= 2)
        return;
    AppendPoint(out, points[0], "m");
    for (int i = 1; i < n; ++i)
        AppendPoint(out, points[i], "l");
    if (points[n - 1].x != points[0].x || points[n - 1].y != points[0].y)
        AppendPoint(out, points[0], "l");
    out.Append(op);
    out.AppendChar('\n');
}

void pdfEllipsePoints(int cx, int cy, int rx, int ry, Array<PdfPoint>& out)
{
    out.Clear();
    for (int h = rx; h >= 0; --h) {
        double t = rx > 0 ? 1.0 - double(h) * h / (double(rx) * rx) : 0.0;
        PdfPoint p;
        p.x = cx + h;
        p.y = int(cy + std::sqrt(t * double(ry) * ry) + 0.5);
        out.Add(p);
    }
    for (int i = out.GetCount() - 2; i >= 0; --i) {
        PdfPoint p = out[i];
        p.x = 2 * cx - p.x;
        out.Add(p);
    }
    for (int i = out.GetCount() - 2; i >= 0; --i) {
        PdfPoint p = out[i];
        p.y = 2 * cy - p.y;
        out.Add(p);
    }
}

int pdfTextWidth(int fontNumber, int size, const String& text)
{
    if (fontNumber < 1 || fontNumber > kFontCount || text.IsEmpty())
        return 0;
    const uint16_t* widths = kPdfFontWidths[fontNumber - 1];
    double sum = 0;
    for (const char* p = text.GetText(); *p; ++p) {
        int w = widths[static_cast<unsigned char>(*p)];
        sum += size * (w ? w : 600) / 1000.0;
    }
    return int(sum + 0.5);
}

PDF::PDF(int pageWidth, int pageHeight)
    : width(pageWidth)
    , height(pageHeight)
{
}

PDF::~PDF()
{
    for (PdfImage* image : images)
        delete image;
}

void PDF::setFont(int fontNumber, int size)
{
    String s("/F");
    s.AppendInt(fontNumber);
    s.AppendChar(' ');
    s.AppendInt(size);
    s.Append(" Tf\n");
    page.Append(s.GetText());
    font = fontNumber;
    fontSize = size;
}

void PDF::drawText(const String& text, int x, int y)
{
    if (text.IsAbsent())
        return;
    String converted;
    converted.SetToCodePage(text.GetText(), 1250);
    String s("1 0 0 1 ");
    s.AppendInt(x);
    s.AppendChar(' ');
    s.AppendInt(y);
    s.Append(" Tm\n(");
    // The backslash as well: unescaped it would swallow the next byte.
    for (const char* p = converted.GetText(); *p; ++p) {
        if (*p == '(' || *p == ')' || *p == '\\')
            s.AppendChar('\\');
        s.AppendChar(*p);
    }
    s.Append(") Tj\n");
    page.Append(s.GetText());
}

void PDF::drawLine(int x1, int y1, int x2, int y2)
{
    PdfPoint a{x1, y1}, b{x2, y2};
    AppendPoint(page, a, "m");
    AppendPoint(page, b, "l");
    page.Append("S\n");
}

void PDF::drawPolyline(const Array<PdfPoint>& points)
{
    for (int i = 0; i < points.GetCount(); ++i)
        AppendPoint(page, points[i], i == 0 ? "m" : "l");
    page.Append("S\n");
}

void PDF::drawRect(int x, int y, int w, int h)
{
    page.Append(pdfRectOp(x, y, w, h, "S").GetText());
}

void PDF::drawEllipse(int cx, int cy, int rx, int ry)
{
    Array<PdfPoint> points;
    pdfEllipsePoints(cx, cy, rx, ry, points);
    pdfPathOp(points, "S", page);
}

void PDF::fillEllipse(int cx, int cy, int rx, int ry)
{
    Array<PdfPoint> points;
    pdfEllipsePoints(cx, cy, rx, ry, points);
    pdfPathOp(points, "f", page);
}

void PDF::drawImage(const PdfImageRef& image, int x, int y, double sx, double sy)
{
    String s("q ");
    s.AppendInt(int(image.width * sx + 0.5));
    s.Append(" 0 0 ");
    s.AppendInt(int(image.height * sy + 0.5));
    s.AppendChar(' ');
    s.AppendInt(x);
    s.AppendChar(' ');
    s.AppendInt(y);
    s.Append(" cm ");
    s.Append(image.name.GetText());
    s.Append(" Do Q\n");
    page.Append(s.GetText());
}

void PDF::newPage()
{
    pages.Add(page);
    page.Clear();
    font = 0;
    fontSize = 0;
}

bool PDF::addImage(const Array<Array<uint32_t>>& rows, PdfImageRef& out)
{
    auto* image = new PdfImage;
    image->rows = rows;
    image->objectNumber = kFontCount + 1 + images.GetCount();
    image->name.Set("/Img");
    image->name.AppendInt(image->objectNumber);
    image->height = rows.GetCount();
    image->width = rows.GetCount() ? rows[0].GetCount() : 0;
    EncodeRows(*image);
    if (!images.Add(image)) {
        delete image;
        return false;
    }
    out.objectNumber = image->objectNumber;
    out.name = image->name;
    out.width = image->width;
    out.height = image->height;
    return true;
}

void PDF::wrapText(const String& text, Array<String>& lines) const
{
    int first = lines.GetCount();
    String line;
    const char* p = text.GetText();
    while (*p) {
        while (*p && IsBlank(*p))
            ++p;
        if (!*p)
            break;
        const char* start = p;
        while (*p && !IsBlank(*p))
            ++p;
        String word;
        word.Set(std::string(start, size_t(p - start)).c_str());
        // Without a font nothing breaks: the words just join.
        if (font == 0) {
            if (!line.IsEmpty()) {
                char last = line.GetText()[line.GetLength() - 1];
                line.Append(last == '.' || last == '!' || last == '?' ? "  " : " ");
            }
            line.Append(word.GetText());
            continue;
        }
        String candidate;
        if (line.IsEmpty()) {
            candidate = word;
        } else {
            candidate = line;
            char last = line.GetText()[line.GetLength() - 1];
            candidate.Append(last == '.' || last == '!' || last == '?' ? "  " : " ");
            candidate.Append(word.GetText());
        }
        if (pdfTextWidth(font, fontSize, candidate) > kWrapWidth) {
            lines.Add(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    lines.Add(line);
    if (font == 0 || fontSize <= 0)
        return;
    String blank(" ");
    const int space = pdfTextWidth(font, fontSize, blank);
    for (int i = first; i < lines.GetCount(); ++i) {
        String& l = lines[i];
        if (pdfTextWidth(font, fontSize, l) + space > kWrapWidth)
            continue;
        Array<int> gaps;
        const char* t = l.GetText();
        for (int k = 1; k < l.GetLength(); ++k)
            if (!IsBlank(t[k - 1]) && IsBlank(t[k]))
                gaps.Add(k);
        if (gaps.GetCount() == 0 || space <= 0)
            continue;
        for (int g = 0;; g = (g + 1) % gaps.GetCount()) {
            if (pdfTextWidth(font, fontSize, l) + space > kWrapWidth)
                break;
            std::string s(l.GetText());
            s.insert(size_t(gaps[g]), 1, ' ');
            l.Set(s.c_str());
            for (int later = g + 1; later < gaps.GetCount(); ++later)
                ++gaps[later];
        }
    }
}

bool PDF::toPdf(File& file) const
{
    CallTrace trace("PDF::toPdf");
    CountingSink out(file);
    const int n = images.GetCount();
    const int k = pages.GetCount() + (page.IsEmpty() ? 0 : 1);
    const int resources = 15 + n;
    const int catalog = 16 + n;
    const int tree = 17 + n;
    const int firstPage = 18 + n;
    const int firstContent = 18 + n + k;
    const int count = 18 + n + 2 * k;
    std::vector<int64_t> offsets(size_t(count), 0);

    out.Put("%PDF-1.1\n\n");
    for (int f = 1; f <= kFontCount; ++f) {
        out.Open(f, offsets);
        out.Line(" /Type /Font");
        out.Line(" /Subtype /Type1");
        String base(" /BaseFont /");
        base.Append(kFontNames[f - 1]);
        out.Line(base.GetText());
        out.Line(" /Encoding /WinAnsiEncoding");
        out.Close();
    }
    for (const PdfImage* image : images) {
        out.Open(image->objectNumber, offsets);
        out.Line("/Intent/RelativeColorimetric");
        out.Line(" /Type /XObject");
        out.Line(" /Subtype /Image");
        out.Number(" /Width ", image->width, "");
        out.Number(" /Height ", image->height, "");
        out.Line(" /BitsPerComponent 8");
        out.Line(" /ColorSpace /DeviceRGB");
        out.Line(" /Filter /DCTDecode");
        const Array<unsigned char>& bytes = image->jpeg.GetBytes();
        out.Number(" /Length ", bytes.GetCount(), "");
        out.Line(">>");
        out.Line("stream");
        out.Put(bytes.GetData(), bytes.GetCount());
        out.Line("endstream");
        out.EndObject();
    }
    out.Open(resources, offsets);
    out.Line(" /Font <<");
    for (int f = 1; f <= kFontCount; ++f) {
        String key("/F");
        key.AppendInt(f);
        out.Reference(key.GetText(), f);
    }
    out.Line(" >>");
    if (n > 0) {
        out.Line(" /XObject <<");
        for (const PdfImage* image : images)
            out.Reference(image->name.GetText(), image->objectNumber);
        out.Line(" >>");
    }
    out.Close();

    out.Open(catalog, offsets);
    out.Line(" /Type /Catalog");
    out.Reference("/Pages", tree);
    out.Close();

    out.Open(tree, offsets);
    out.Line(" /Type /Pages");
    String box(" /MediaBox [ 0 0 ");
    box.AppendInt(width);
    box.AppendChar(' ');
    box.AppendInt(height);
    box.Append(" ]");
    out.Line(box.GetText());
    out.Number(" /Count ", k, "");
    String kids(" /Kids [");
    for (int p = 0; p < k; ++p) {
        kids.AppendChar(' ');
        kids.AppendInt(firstPage + p);
        kids.Append(" 0 R");
    }
    kids.Append(" ]");
    out.Line(kids.GetText());
    out.Close();

    for (int p = 0; p < k; ++p) {
        out.Open(firstPage + p, offsets);
        out.Line(" /Type /Page");
        out.Reference("/Parent", tree);
        out.Reference("/Contents", firstContent + p);
        out.Reference("/Resources", resources);
        out.Close();
    }
    for (int p = 0; p < k; ++p) {
        const String& content = p < pages.GetCount() ? pages[p] : page;
        String stream("BT\n");
        stream.Append(content.GetText());
        stream.Append("ET");
        out.Open(firstContent + p, offsets);
        out.Number(" /Length ", stream.GetLength(), "");
        out.Line(">>");
        out.Line("stream");
        out.Line(stream.GetText());
        out.Line("endstream");
        out.EndObject();
    }

    const int64_t xref = out.Offset();
    out.Line("xref");
    out.Number("0 ", count, "");
    out.Put("0000000000 65535 f \n");
    for (int i = 1; i < count; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets[size_t(i)]));
        out.Put(entry);
    }
    out.Line("trailer");
    out.Line("<<");
    out.Number(" /Size ", count, "");
    out.Reference("/Root", catalog);
    out.Line(">>");
    out.Line("startxref");
    String end;
    end.AppendInt64(xref);
    end.Append("\n%%EOF\n");
    out.Put(end);
    return true;
}

bool PDF::writeToFile(const char* path) const
{
    CallTrace trace("PDF::writeToFile");
    if (!path || !*path)
        return false;
    MemFile bytes;
    toPdf(bytes);
    DownloadSupport::TempFile out(path);
    if (!out.Open())
        return false;
    const Array<unsigned char>& data = bytes.GetBytes();
    if (data.GetCount() && !out.Write(reinterpret_cast<const char*>(data.GetData()), data.GetCount())) {
        out.Discard();
        return false;
    }
    return out.Commit();
}
