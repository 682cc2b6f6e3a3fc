#include "reports/Report.h"

#include "features/Field.h"
#include "features/Record.h"
#include "foundation/ByteReader.h"
#include "foundation/CallTrace.h"
#include "foundation/DateTime.h"
#include "foundation/Fail.h"
#include "foundation/FileOps.h"
#include "foundation/Translation.h"
#include "foundation/WideString.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMaxColumns = 8;
// A header or footer image larger than this is no logo.
constexpr int64_t kMaxImageBytes = 64 << 20;

// Portrait width and height in points of the paper sizes 1 (A4) to 5 (A0).
constexpr int kPaper[5][2] = {{595, 841}, {841, 1190}, {1190, 1683}, {1683, 2383}, {2383, 3370}};

const char* HeaderText(const Property& cell)
{
    return cell.description.IsEmpty() ? cell.label.GetText() : cell.description.GetText();
}

// The value as the grid shows it: dates by the date settings, encoded texts
// hidden, every other kind as its own text.
String GridValueText(const Property& cell)
{
    String out;
    if (cell.type == ValueDate || cell.type == ValueTime) {
        if (cell.real != NoRealValue)
            FormatDateTime(cell.real, out, cell.type == ValueDate ? 2 : 3, DateOrder(), DateSeparator());
    } else if (cell.type == ValueEncoded) {
        out.Set(Translation::Lookup("**Encoded**"));
    } else {
        out.Set(cell.GetText());
    }
    return out;
}

int VisibleCount(const Record& record)
{
    int n = 0;
    for (int i = 0; i < record.GetCount(); ++i)
        n += record.values[i].hidden ? 0 : 1;
    return n;
}

std::string ByteOf(size_t at, size_t size)
{
    return "byte " + std::to_string(at) + " of " + std::to_string(size);
}

uint32_t PngCrc(const unsigned char* data, size_t size)
{
    static uint32_t table[256];
    static const bool made = [] {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        return true;
    }();
    (void)made;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The chunks of a PNG file, each whole and of its check sum, the header
// first and the end chunk last: else false and the byte where it stopped.
bool CheckPngBytes(const unsigned char* bytes, size_t size, size_t& stopped)
{
    static const unsigned char kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    stopped = 0;
    if (size < 8 || std::memcmp(bytes, kSignature, 8) != 0)
        return false;
    ByteReader r(bytes, size, ByteReader::Big);
    r.Seek(8);
    for (bool first = true;; first = false) {
        stopped = r.Position();
        const size_t length = r.U32();
        if (r.Failed() || length > 0x7FFFFFFFu || !r.Has(length + 8))
            return false;
        const unsigned char* type = bytes + r.Position();
        if (first != (std::memcmp(type, "IHDR", 4) == 0))
            return false;
        r.Skip(4 + length);
        if (r.U32() != PngCrc(type, length + 4))
            return false;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
    }
}

} // namespace

bool ReadPageImage(const char* path, MemFile& bytes)
{
    if (!path || !*path)
        return false;
    if (FileExists(path) != 1)
        return Fail(FileError::CannotOpen, path);
    File file;
    if (!file.Open(path, File::kRead, 1209))
        return Fail(FileError::CannotOpen, path);
    int64_t size = file.Seek(0, 2) ? file.Tell() : -1;
    if (size < 0 || !file.Seek(0, 0))
        return Fail(FileError::CannotLoad, path);
    if (size == 0)
        return Fail(FileError::Damaged, path, "empty");
    if (size > kMaxImageBytes)
        return Fail(FileError::CannotLoad, path, "larger than " + std::to_string(kMaxImageBytes) + " bytes");
    if (!bytes.GetBytes().SetCount(int(size)))
        return Fail(FileError::NoMemory, path);
    const unsigned char* data = &bytes.GetBytes()[0];
    if (!file.ReadExact(&bytes.GetBytes()[0], int(size)))
        return Fail(FileError::CannotLoad, path);
    const char* dot = std::strrchr(path, '.');
    const std::string kind = dot ? dot : "";
    size_t stopped = 0;
    if (CompareText(kind.c_str(), ".jpg", false) == 0 || CompareText(kind.c_str(), ".jpeg", false) == 0) {
        int w = 0, h = 0;
        if (!CheckJpegBytes(data, int(size), w, h, &stopped))
            return Fail(FileError::Damaged, path, "no JPEG image at " + ByteOf(stopped, size_t(size)));
    } else if (CompareText(kind.c_str(), ".png", false) == 0) {
        if (!CheckPngBytes(data, size_t(size), stopped))
            return Fail(FileError::Damaged, path, "no PNG image at " + ByteOf(stopped, size_t(size)));
    } else if (CompareText(kind.c_str(), ".tif", false) == 0 || CompareText(kind.c_str(), ".tiff", false) == 0) {
        const bool little = size >= 4 && std::memcmp(data, "II*\0", 4) == 0;
        const bool big = size >= 4 && std::memcmp(data, "MM\0*", 4) == 0;
        if (!little && !big)
            return Fail(FileError::Damaged, path, "no TIFF image at " + ByteOf(0, size_t(size)));
    } else {
        return Fail(FileError::UnsupportedFormat, path);
    }
    return true;
}

void Report::GetPdfPageSize(int& width, int& height)
{
    int size = PdfPaperSize.GetInt();
    // Only the five sizes exist; anything else is A4.
    if (size < 1 || size > 5)
        size = 1;
    width = kPaper[size - 1][0];
    height = kPaper[size - 1][1];
    if (Landscape.GetInt() != 0)
        std::swap(width, height);
}

bool Report::NewPdfDocument()
{
    int width, height;
    GetPdfPageSize(width, height);
    return document.Create(width, height);
}

bool Report::NewPdfPage(int& y, int needed)
{
    int room = footerImage.height ? y - 2 * margin : y;
    if (room - needed >= margin)
        return false;
    if (footerImage.height) {
        int bottom = y;
        PrintImageFile(footerImage.path.GetText(), bottom, footerImage.height, footerImage.width, false,
            footerImage.dpi);
    }
    document.AddPage();
    y = document.PageHeight() - margin;
    if (headerImage.height)
        PrintImageFile(headerImage.path.GetText(), y, headerImage.height, headerImage.width, true, headerImage.dpi);
    return true;
}

bool Report::PrintImageFile(const char* path, int& y, int heightPx, int widthPx, bool atTop, int dpi)
{
    CallTrace trace("Report::PrintImageFile");
    if (dpi <= 0 || !path || !*path)
        return false;
    // A form without its logo file prints without it; one that is there
    // and cannot be used is said with its path and the place.
    if (FileExists(path) != 1)
        return false;
    MemFile bytes;
    if (!ReadPageImage(path, bytes))
        return false;
    const int64_t size = bytes.GetBytes().GetCount();
    int fileW = 0, fileH = 0;
    size_t stopped = 0;
    if (!CheckJpegBytes(&bytes.GetBytes()[0], int(size), fileW, fileH, &stopped))
        return Fail(FileError::Damaged, path,
            "no JPEG image at byte " + std::to_string(stopped) + " of " + std::to_string(size));
    // 0.3528 millimetres a point, as the page layout has always measured.
    double scale = (1 / 0.3528) / (dpi / 25.4);
    if (atTop) {
        document.DrawJpeg(bytes, margin, document.PageHeight() - 2 * margin, widthPx, heightPx, scale);
        y -= 2 * margin;
    } else {
        document.DrawJpeg(bytes, margin, margin, widthPx, heightPx, scale);
        y = margin;
    }
    return true;
}

bool Report::PrintText(const char* text, int x, int y, int width, int align)
{
    if (align != 0 && width != 0) {
        int w = document.TextWidth(text);
        int shift = align == 1 ? (width - w) / 2 : width - w;
        if (shift >= 0)
            x += shift;
    }
    document.DrawText(text, x, y);
    return true;
}

void Report::SetCurrentColWith(const Record& record)
{
    int n = std::min(record.GetCount(), RowColNum.GetInt());
    n = std::clamp(n, 0, kMaxColumns);
    int usable = document.PageWidth() - 2 * margin;
    colWidth = n > 0 ? int(std::lround(double(usable) / n)) : usable;
    RowColNum.SetInt(n);
}

int Report::PrintRecordGrid(const Record& record, int y, bool shade, bool recomputeWidths)
{
    CallTrace trace("Report::PrintRecordGrid");
    if (recomputeWidths)
        SetCurrentColWith(record);
    // A count the user typed below 1 gives no grid; nothing moves.
    int columns = std::min(RowColNum.GetInt(), kMaxColumns);
    if (columns <= 0)
        return y;
    const int lineH = document.fontSize;
    const int rowH = 2 * lineH; // a row of names above a row of values
    const int visible = VisibleCount(record);
    const int rows = (visible + columns - 1) / columns;
    Array<int> cells;
    for (int i = 0; i < record.GetCount(); ++i) {
        if (!record.values[i].hidden)
            cells.Add(i);
    }
    // Rows that fit below y on this page, as NewPdfPage judges room: the
    // first row reaches one line below y, each further row two more.
    auto fitting = [&](int at) {
        const int room = (footerImage.height ? at - 2 * margin : at) - margin;
        return room < lineH ? 0 : (room - lineH) / rowH + 1;
    };
    // A grid goes to the next page whole when a page can hold it, and is
    // split between rows when none can: every value is printed.
    const int pageRows = fitting(document.PageHeight() - margin);
    if (fitting(y) < rows && rows <= pageRows)
        NewPdfPage(y, rows * rowH - lineH);
    int row = 0;
    while (row < rows) {
        int chunk = std::min(fitting(y), rows - row);
        if (chunk == 0) {
            NewPdfPage(y, document.PageHeight());
            chunk = std::min(std::max(fitting(y), 1), rows - row);
        }
        if (shade) {
            document.SetFillColor(kShade, kShade, kShade);
            document.FillRect(margin, y + lineH - chunk * rowH, document.PageWidth() - 2 * margin, chunk * rowH);
            document.SetFillColor(0, 0, 0);
        }
        int x = margin;
        const int first = row * columns;
        const int last = std::min((row + chunk) * columns, cells.GetCount());
        for (int k = first; k < last; ++k) {
            const Property& cell = record.values[cells[k]];
            document.ApplyFont();
            document.DrawText(HeaderText(cell), x + pad(), y + pad());
            String value = GridValueText(cell);
            int valueX = colWidth ? x + std::max(colWidth - document.TextWidth(value.GetText()), 0) - pad() : x - pad();
            document.DrawText(value.GetText(), valueX, y - lineH + pad());
            if ((k + 1) % columns == 0 && k + 1 != last) {
                document.SetStrokeColor(0, 0, 0);
                document.SetLineWidth(1);
                document.StrokeLine(margin, y - lineH, document.PageWidth() - margin, y - lineH);
                y -= rowH;
                x = margin;
            } else {
                x += colWidth;
            }
        }
        for (int i = 0; i < columns; ++i) {
            document.SetLineWidth(1);
            document.StrokeRect(margin + i * colWidth, y - lineH, colWidth, chunk * rowH);
        }
        row += chunk;
        if (row < rows) {
            y -= rowH;
            NewPdfPage(y, document.PageHeight());
        }
    }
    return y - rowH;
}

void Report::DrawGroupHeader(const char* group, int y, int cw)
{
    const int fs = document.fontSize;
    document.SetFillColor(kShade, kShade, kShade);
    document.FillRect(margin, y - 2 * fs, 2 * cw, 2 * fs);
    document.SetLineWidth(1);
    document.StrokeRect(margin, y - 2 * fs, 2 * cw, 2 * fs);
    document.SetFillColor(0, 0, 0);
    document.DrawText(group, margin + pad(), y - fs - fs / 2);
}

namespace {

// Drops characters from the front of text until it is at most width points
// wide, then puts "..." in place of its first three characters.
void FitFromFront(const PdfDocument& document, String& text, int width)
{
    if (document.TextWidth(text.GetText()) <= width)
        return;
    // One pass over the characters: their offsets and widths.
    Array<int> offsets;
    Array<int> widths;
    long long total = 0;
    const char* start = text.GetText();
    const char* cursor = start;
    char16_t c;
    for (int offset = 0; ReadUtf8Char(cursor, c) > 0; offset = int(cursor - start)) {
        int w = document.CharWidth(c);
        offsets.Add(offset);
        widths.Add(w);
        total += w;
    }
    int first = 0;
    while (first < widths.GetCount() && total * document.fontSize / 1000 > width)
        total -= widths[first++];
    String kept;
    if (widths.GetCount() - first >= 3) {
        kept.Set("...");
        kept.Append(first + 3 < offsets.GetCount() ? start + offsets[first + 3] : "");
    } else {
        kept.Set(first < offsets.GetCount() ? start + offsets[first] : "");
    }
    text = kept;
}

} // namespace

int Report::PrintTableFormat(const Record& record, int y, const Array<Field*>& fields)
{
    CallTrace trace("Report::PrintTableFormat");
    const int fs = document.fontSize;
    const int cw = (document.PageWidth() - 2 * margin) / 2;
    const int visible = VisibleCount(record);
    const int rows = (visible + 1) / 2;
    String group;
    if (fields.GetCount() > 0 && fields[0] && !fields[0]->Group.IsEmpty())
        group.Set(fields[0]->Group.GetText());
    if (!group.IsEmpty()) {
        NewPdfPage(y, 3 * fs);
        DrawGroupHeader(group.GetText(), y, cw);
        y -= 3 * fs;
    } else {
        NewPdfPage(y, rows * fs);
    }
    int x = margin;
    int placed = 0;
    for (int i = 0; i < record.GetCount(); ++i) {
        const Property& cell = record.values[i];
        if (cell.hidden)
            continue;
        const Field* field = i < fields.GetCount() ? fields[i] : nullptr;
        if (field && !field->Group.IsEmpty() && (group.IsEmpty() || field->Group != group)) {
            y -= 2 * fs;
            x = margin;
            NewPdfPage(y, 3 * fs);
            group.Set(field->Group.GetText());
            DrawGroupHeader(group.GetText(), y, cw);
            y -= 3 * fs;
            if (placed % 2 == 1)
                ++placed;
        }
        if (NewPdfPage(y, 3 * fs))
            y -= fs;
        document.ApplyFont();
        document.DrawText(HeaderText(cell), x + pad(), y);
        String value;
        if (cell.type == ValueEncoded)
            value.Set(Translation::Lookup("**Encoded**"));
        else if (cell.type == ValueBool)
            value.Set(Translation::Lookup(cell.GetInt() != 0 ? "Yes" : "No"));
        else
            record.FormatValue(i, value, true);
        FitFromFront(document, value, cw);
        document.DrawText(value.GetText(), x - pad() + std::max(cw - document.TextWidth(value.GetText()), 0),
            y - fs + pad());
        document.SetLineWidth(1);
        document.StrokeRect(x, y - fs, cw, 2 * fs);
        if (placed % 2 == 1) {
            y -= 2 * fs;
            x = margin;
        } else {
            x += cw;
        }
        ++placed;
    }
    return y - 2 * fs;
}
