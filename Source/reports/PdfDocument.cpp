#include "reports/PdfDocument.h"

#include "foundation/AppGlobals.h"
#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/DownloadSupport.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "foundation/WideString.h"

#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kStreamChunk = 4096;
constexpr int kMaxMeasuredChars = 65536;

void HPDF_STDCALL PdfErrorHandler(HPDF_STATUS error, HPDF_STATUS detail, void*)
{
    char text[96];
    std::snprintf(text, sizeof text, "ERROR: %u detail: %u", unsigned(error), unsigned(detail));
    LogMessage(LogError, "HPDF error", text);
}

// The text as the library may take it: valid UTF-8 of at most maxChars
// characters, broken sequences turned into ".".
String CleanUtf8(const char* text, int maxChars)
{
    String out;
    const char* cursor = text;
    char16_t c;
    for (int n = 0; n < maxChars && ReadUtf8Char(cursor, c) > 0; ++n)
        out.AppendCodePoint(c);
    return out;
}


// The Unicode map that readers use to search and copy text. The library
// writes its UTF-8 fonts' codes as Unicode values but gives them an
// identity CMap of CIDs as that map, which readers refuse; this one says
// the same in the form they take (ranges within one high byte; none for
// the surrogate halves, which no code is).
std::string UnicodeIdentityMap()
{
    std::string ranges;
    int count = 0;
    std::string body = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    auto flush = [&] {
        if (count)
            body += std::to_string(count) + " beginbfrange\n" + ranges + "endbfrange\n";
        ranges.clear();
        count = 0;
    };
    for (int high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF)
            continue;
        char line[40];
        std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", high, high, high);
        ranges += line;
        if (++count == 100)
            flush();
    }
    flush();
    body += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return body;
}

// Puts that map in place of every ToUnicode stream of the finished file and
// moves the cross-reference table's offsets after them. A file laid out
// otherwise than the library writes it is left as it is.
void ReplaceToUnicodeMaps(std::string& pdf)
{
    std::vector<long> targets;
    for (size_t at = pdf.find("/ToUnicode "); at != std::string::npos; at = pdf.find("/ToUnicode ", at + 1)) {
        const long n = std::strtol(pdf.c_str() + at + 11, nullptr, 10);
        if (n > 0 && std::find(targets.begin(), targets.end(), n) == targets.end())
            targets.push_back(n);
    }
    const size_t start = pdf.rfind("startxref\n");
    const size_t table = start == std::string::npos ? start : pdf.rfind("\nxref\n", start);
    if (targets.empty() || table == std::string::npos)
        return;
    size_t at = table + 6;
    char* end = nullptr;
    const long first = std::strtol(pdf.c_str() + at, &end, 10);
    const long size = std::strtol(end, &end, 10);
    if (first != 0 || size <= 0 || *end != '\n')
        return;
    const size_t entries = size_t(end - pdf.c_str()) + 1;
    if (entries + size_t(size) * 20 > start)
        return;
    std::vector<long> offsets(static_cast<size_t>(size));
    for (long k = 0; k < size; ++k)
        offsets[size_t(k)] = std::strtol(pdf.c_str() + entries + size_t(k) * 20, nullptr, 10);
    struct Cut {
        size_t from, to;
        std::string with;
    };
    std::vector<Cut> cuts;
    const std::string map = UnicodeIdentityMap();
    for (long n : targets) {
        if (n >= size)
            return;
        const size_t from = size_t(offsets[size_t(n)]);
        const std::string head = std::to_string(n) + " 0 obj\n";
        const size_t close = pdf.find("\nendobj\n", from);
        if (pdf.compare(from, head.size(), head) != 0 || close == std::string::npos || close > table)
            return;
        cuts.push_back({from, close + 8,
            head + "<<\n/Length " + std::to_string(map.size()) + "\n>>\nstream\n" + map + "endstream\nendobj\n"});
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.from < b.from; });
    std::string out;
    out.reserve(pdf.size() + cuts.size() * map.size());
    std::vector<long> moved(offsets);
    size_t copied = 0;
    long shift = 0;
    for (const Cut& c : cuts) {
        out.append(pdf, copied, c.from - copied);
        out += c.with;
        const long delta = long(c.with.size()) - long(c.to - c.from);
        for (long k = 0; k < size; ++k)
            if (size_t(offsets[size_t(k)]) >= c.to)
                moved[size_t(k)] += delta;
        shift += delta;
        copied = c.to;
    }
    out.append(pdf, copied, entries - copied);
    for (long k = 0; k < size; ++k) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010ld", moved[size_t(k)]);
        out += entry;
        out.append(pdf, entries + size_t(k) * 20 + 10, 10);
    }
    out.append(pdf, entries + size_t(size) * 20, start - (entries + size_t(size) * 20));
    out += "startxref\n" + std::to_string(long(table + 1) + shift) + "\n%%EOF\n";
    pdf = std::move(out);
}

} // namespace

bool CheckJpegBytes(const unsigned char* bytes, int size, int& width, int& height, size_t* stoppedAt)
{
    width = height = 0;
    const auto stop = [stoppedAt](size_t at) {
        if (stoppedAt)
            *stoppedAt = at;
        return false;
    };
    if (!bytes || size < 4)
        return stop(0);
    ByteReader r(bytes, size_t(size), ByteReader::Big);
    if (r.U16() != 0xFFD8)
        return stop(0);
    bool frame = false;
    while (!r.Failed()) {
        const size_t at = r.Position();
        if (r.U8() != 0xFF)
            return stop(at);
        int marker = r.U8();
        while (marker == 0xFF && !r.Failed())
            marker = r.U8();
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD9)
            return stop(at);
        size_t length = r.U16();
        if (r.Failed() || length < 2 || !r.Has(length - 2))
            return stop(at);
        size_t next = r.Position() + length - 2;
        // Baseline, extended and progressive Huffman frames.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            r.U8(); // precision
            height = r.U16();
            width = r.U16();
            int components = r.U8();
            if (r.Failed() || width == 0 || height == 0 || (components != 1 && components != 3 && components != 4))
                return stop(at);
            frame = true;
        } else if ((marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)) {
            return stop(at); // lossless and arithmetic frames
        } else if (marker == 0xDA) {
            if (!frame)
                return stop(at);
            // The scan runs to the end marker, which closes the file.
            if (bytes[size - 2] != 0xFF || bytes[size - 1] != 0xD9)
                return stop(size_t(size));
            return true;
        }
        r.Seek(next);
    }
    return stop(size_t(size));
}

PdfDocument::~PdfDocument()
{
    Free();
}

bool PdfDocument::Create(double width, double height)
{
    CallTrace trace("PdfDocument::Create");
    Free();
    doc = HPDF_New(PdfErrorHandler, nullptr);
    if (!doc)
        return false;
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_UseUTFEncodings(doc);
    HPDF_SetCurrentEncoder(doc, "UTF-8");
    page = HPDF_AddPage(doc);
    if (!page) {
        Free();
        return false;
    }
    pageCount = 1;
    SetFont(11, true);
    HPDF_Page_SetWidth(page, HPDF_REAL(width));
    HPDF_Page_SetHeight(page, HPDF_REAL(height));
    HPDF_Page_SetTextRenderingMode(page, HPDF_FILL);
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
    return true;
}

void PdfDocument::Free()
{
    if (doc)
        HPDF_Free(doc);
    doc = nullptr;
    page = nullptr;
    font = nullptr;
    fontName.Clear();
    pageCount = 0;
}

bool PdfDocument::IsUsable() const
{
    return doc && HPDF_GetError(doc) == HPDF_OK;
}

void PdfDocument::SetFont(int size, bool embed)
{
    if (!page)
        return;
    font = nullptr;
    // The library keeps one font per file, the first load deciding the
    // embedding; reading and parsing the file again would only find it.
    if (fontName.IsEmpty()) {
        String path(AppFolder().GetText());
        path.Append("NotoSans.ttf");
        const char* name = HPDF_LoadTTFontFromFile(doc, path.GetText(), embed ? HPDF_TRUE : HPDF_FALSE);
        if (!name)
            return;
        fontName.Set(name);
    }
    HPDF_Font loaded = HPDF_GetFont(doc, fontName.GetText(), "UTF-8");
    if (!loaded)
        return;
    font = loaded;
    fontSize = size;
    HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(size));
}

void PdfDocument::ApplyFont()
{
    SetFont(fontSize, false);
}

void PdfDocument::DrawText(const char* text, int x, int y)
{
    // Without a font the library would refuse the text and spoil the
    // document; its load failure has been reported already.
    if (!page || !font || !text)
        return;
    String clean = CleanUtf8(text, kMaxDrawnChars);
    HPDF_Page_BeginText(page);
    HPDF_Page_MoveTextPos(page, HPDF_REAL(x), HPDF_REAL(y));
    HPDF_Page_ShowText(page, clean.GetText());
    HPDF_Page_EndText(page);
}

void PdfDocument::DrawHiddenText(const char* text, double x, double top, double size, double width)
{
    if (!page || !font || !text || !(size > 0) || !(width > 0) || !std::isfinite(x) || !std::isfinite(top))
        return;
    String clean = CleanUtf8(text, kMaxDrawnChars);
    double natural = 0;
    const char* cursor = clean.GetText();
    char16_t c;
    while (ReadUtf8Char(cursor, c) > 0)
        natural += HPDF_Font_GetUnicodeWidth(font, HPDF_UNICODE(c));
    natural *= size / 1000;
    if (!(natural > 0))
        return;
    // The library's limits of horizontal scaling, in per cent.
    const double stretch = std::clamp(100 * width / natural, 10.0, 300.0);
    // The em box's top is the ascender's height above the baseline.
    const double baseline = top - size * HPDF_Font_GetAscent(font) / 1000.0;
    HPDF_Page_GSave(page);
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(size));
    HPDF_Page_SetTextRenderingMode(page, HPDF_INVISIBLE);
    HPDF_Page_SetHorizontalScalling(page, HPDF_REAL(stretch));
    HPDF_Page_MoveTextPos(page, HPDF_REAL(x), HPDF_REAL(baseline));
    HPDF_Page_ShowText(page, clean.GetText());
    HPDF_Page_EndText(page);
    HPDF_Page_GRestore(page);
}

int PdfDocument::TextWidth(const char* text) const
{
    if (!text || !*text || !font)
        return 0;
    long long sum = 0;
    const char* cursor = text;
    char16_t c;
    for (int n = 0; n < kMaxMeasuredChars && ReadUtf8Char(cursor, c) > 0; ++n)
        sum += HPDF_Font_GetUnicodeWidth(font, HPDF_UNICODE(c));
    return int(sum * fontSize / 1000);
}

int PdfDocument::CharWidth(unsigned code) const
{
    return font ? int(HPDF_Font_GetUnicodeWidth(font, HPDF_UNICODE(code))) : 0;
}

int PdfDocument::PageWidth() const
{
    return page ? int(HPDF_Page_GetWidth(page)) : 0;
}

int PdfDocument::PageHeight() const
{
    return page ? int(HPDF_Page_GetHeight(page)) : 0;
}

bool PdfDocument::DrawJpeg(const MemFile& jpeg, int x, int y, int w, int h, double scale)
{
    if (!page)
        return false;
    int fileW, fileH;
    const Array<unsigned char>& bytes = jpeg.GetBytes();
    if (!CheckJpegBytes(bytes.GetCount() ? &bytes[0] : nullptr, bytes.GetCount(), fileW, fileH)) {
        LogMessage(LogError, "The image is not a valid JPEG file!", "");
        return false;
    }
    HPDF_Image image = HPDF_LoadJpegImageFromMem(doc, &bytes[0], HPDF_UINT(bytes.GetCount()));
    if (!image)
        return false;
    int drawnW = int(w * scale + 0.5);
    int drawnH = int(h * scale + 0.5);
    HPDF_Page_GSave(page);
    HPDF_Page_Concat(page, HPDF_REAL(drawnW), 0, 0, HPDF_REAL(drawnH), HPDF_REAL(x), HPDF_REAL(y));
    HPDF_Page_ExecuteXObject(page, image);
    HPDF_Page_GRestore(page);
    return true;
}

bool PdfDocument::DrawJpegRect(const MemFile& jpeg, double x, double y, double w, double h)
{
    if (!page)
        return false;
    int fileW, fileH;
    const Array<unsigned char>& bytes = jpeg.GetBytes();
    if (!CheckJpegBytes(bytes.GetCount() ? &bytes[0] : nullptr, bytes.GetCount(), fileW, fileH)) {
        LogMessage(LogError, "The image is not a valid JPEG file!", "");
        return false;
    }
    HPDF_Image image = HPDF_LoadJpegImageFromMem(doc, &bytes[0], HPDF_UINT(bytes.GetCount()));
    if (!image)
        return false;
    HPDF_Page_GSave(page);
    HPDF_Page_Concat(page, HPDF_REAL(w), 0, 0, HPDF_REAL(h), HPDF_REAL(x), HPDF_REAL(y));
    HPDF_Page_ExecuteXObject(page, image);
    HPDF_Page_GRestore(page);
    return true;
}

void PdfDocument::FillRect(int x, int y, int w, int h)
{
    if (!page)
        return;
    HPDF_Page_SetLineWidth(page, 1);
    HPDF_Page_Rectangle(page, HPDF_REAL(x), HPDF_REAL(y), HPDF_REAL(w), HPDF_REAL(h));
    HPDF_Page_Fill(page);
}

void PdfDocument::SetFillColor(double r, double g, double b)
{
    if (page)
        HPDF_Page_SetRGBFill(page, HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b));
}

void PdfDocument::SetStrokeColor(double r, double g, double b)
{
    if (page)
        HPDF_Page_SetRGBStroke(page, HPDF_REAL(r), HPDF_REAL(g), HPDF_REAL(b));
}

void PdfDocument::SetLineWidth(double width)
{
    if (page)
        HPDF_Page_SetLineWidth(page, HPDF_REAL(width));
}

void PdfDocument::StrokeLine(int x1, int y1, int x2, int y2)
{
    if (!page)
        return;
    HPDF_Page_MoveTo(page, HPDF_REAL(x1), HPDF_REAL(y1));
    HPDF_Page_LineTo(page, HPDF_REAL(x2), HPDF_REAL(y2));
    HPDF_Page_Stroke(page);
}

void PdfDocument::StrokeRect(int x, int y, int w, int h)
{
    if (!page)
        return;
    HPDF_Page_Rectangle(page, HPDF_REAL(x), HPDF_REAL(y), HPDF_REAL(w), HPDF_REAL(h));
    HPDF_Page_Stroke(page);
}

bool PdfDocument::AddPage()
{
    if (!doc || !page)
        return false;
    HPDF_REAL width = HPDF_Page_GetWidth(page);
    HPDF_REAL height = HPDF_Page_GetHeight(page);
    HPDF_Page added = HPDF_AddPage(doc);
    if (!added)
        return false;
    page = added;
    ApplyFont();
    HPDF_Page_SetWidth(page, width);
    HPDF_Page_SetHeight(page, height);
    HPDF_Page_SetTextRenderingMode(page, HPDF_FILL);
    HPDF_Page_SetRGBFill(page, 0, 0, 0);
    ++pageCount;
    return true;
}

bool PdfDocument::writeToFile(const char* path)
{
    CallTrace trace("PDF::writeToFile");
    if (!IsUsable() || !path || !*path || HPDF_SaveToStream(doc) != HPDF_OK) {
        Free();
        return false;
    }
    HPDF_ResetStream(doc);
    // Exactly the stream's size is read, so the library never meets its end.
    HPDF_UINT32 remaining = HPDF_GetStreamSize(doc);
    std::string pdf;
    bool ok = true;
    unsigned char chunk[kStreamChunk];
    while (ok && remaining > 0) {
        HPDF_UINT32 size = remaining < HPDF_UINT32(kStreamChunk) ? remaining : HPDF_UINT32(kStreamChunk);
        ok = HPDF_ReadFromStream(doc, chunk, &size) == HPDF_OK && size > 0;
        if (ok)
            pdf.append(reinterpret_cast<const char*>(chunk), size);
        remaining -= ok ? size : 0;
    }
    if (ok)
        ReplaceToUnicodeMaps(pdf);
    DownloadSupport::TempFile out(path);
    ok = ok && out.Open();
    for (size_t done = 0; ok && done < pdf.size(); done += kStreamChunk)
        ok = out.Write(pdf.data() + done, int(std::min(pdf.size() - done, size_t(kStreamChunk))));
    ok = ok ? out.Commit() : (out.Discard(), false);
    Free();
    return ok;
}
