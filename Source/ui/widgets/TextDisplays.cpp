// Controls that only show text: the long-text reader and three text tiles.
#include "ui/widgets/TextDisplays.h"

#include <algorithm>
#include <cstring>

#include "foundation/File.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"

namespace {

// Paragraphs longer than this are cut, so that one huge line never has to be
// wrapped as a whole.
constexpr int64_t kMaxParagraph = 16384;
// What a load reads at once, and then per step towards the file's end.
constexpr int64_t kFirstPiece = 256 * 1024;
constexpr int64_t kNextPiece = 4 * 1024 * 1024;

// Length of the valid UTF-8 sequence at p (end excluded), 0 when invalid.
int Utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned c = p[0];
    int n;
    unsigned min;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0)
        n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        n = 4, min = 0x10000;
    else
        return 0;
    if (end - p < n)
        return 0;
    unsigned code = c & (0x3F >> (n - 1));
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return n;
}

// Appends raw file bytes as clean UTF-8 text: carriage returns dropped, NUL
// bytes as blanks, bytes of broken sequences as '?'.
void AppendClean(std::string& out, const char* data, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned char* run = p;
        while (p < end && ((*p >= 0x20 && *p < 0x80) || *p == '\n' || *p == '\t'))
            ++p;
        out.append(reinterpret_cast<const char*>(run), size_t(p - run));
        if (p == end)
            break;
        if (*p == '\r') {
            ++p;
            continue;
        }
        if (*p == 0) {
            out.push_back(' ');
            ++p;
            continue;
        }
        const int n = Utf8Length(p, end);
        if (n == 0) {
            out.push_back('?');
            ++p;
        } else {
            out.append(reinterpret_cast<const char*>(p), size_t(n));
            p += n;
        }
    }
}

} // namespace

TextReaderControl::TextReaderControl()
{
    flags = 0x300;
    sizeSpec = 1;
}

struct TextReaderControl::PendingFile {
    File file;
    // Bytes of an unfinished UTF-8 sequence at the end of the last piece.
    std::string carry;
    int64_t left = 0; // bytes not yet read
};

TextReaderControl::~TextReaderControl() = default;

void TextReaderControl::SetText(const char* newText, int newSizeDivisor)
{
    pending.reset();
    sizeDivisor = newSizeDivisor;
    text.clear();
    if (newText)
        AppendClean(text, newText, std::strlen(newText));
    IndexParagraphs();
}

bool TextReaderControl::LoadText(const char* path)
{
    auto next = std::make_unique<PendingFile>();
    if (!path || !next->file.Open(path, File::kRead, 1209)) {
        LogMessage(LogError, "The text file cannot be opened", path ? path : "");
        return false;
    }
    // A file still loading goes first: texts are appended in order.
    LoadAll();
    if (next->file.Seek(0, 2)) {
        next->left = std::max<int64_t>(0, next->file.Tell());
        next->file.Seek(0, 0);
    }
    // A UTF-8 mark at the start is not text.
    char mark[3] = {};
    int got = next->left >= 3 ? next->file.Read(mark, 3) : 0;
    if (got == 3 && std::memcmp(mark, "\xEF\xBB\xBF", 3) == 0) {
        next->left -= 3;
    } else {
        next->file.Seek(0, 0);
    }
    pending = std::move(next);
    for (Wrapped& w : cache)
        w.paragraph = -1;
    // Earlier text stays indexed; the first piece is added to it.
    LoadMore(kFirstPiece);
    firstParagraph = firstSubLine = 0;
    firstLine = 0;
    return true;
}

bool TextReaderControl::LoadMore(int64_t budget)
{
    if (!pending)
        return false;
    PendingFile& f = *pending;
    const int64_t want = std::min(budget, f.left);
    std::string piece;
    piece.swap(f.carry);
    const size_t had = piece.size();
    piece.resize(had + size_t(want));
    int64_t got = 0;
    while (got < want) {
        const int n = f.file.Read(piece.data() + had + got, int(std::min<int64_t>(want - got, 1 << 22)));
        if (n <= 0)
            break;
        got += n;
    }
    piece.resize(had + size_t(got));
    f.left = got < want ? 0 : f.left - got;
    const bool last = f.left == 0;
    if (!last) {
        // An unfinished character waits for the next piece.
        size_t k = piece.size();
        for (int back = 1; back <= 3 && k >= size_t(back); ++back) {
            const unsigned char c = static_cast<unsigned char>(piece[k - size_t(back)]);
            if ((c & 0xC0) == 0x80)
                continue;
            const int need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (need > back) {
                f.carry.assign(piece, k - size_t(back), std::string::npos);
                piece.resize(k - size_t(back));
            }
            break;
        }
    }
    // The last paragraph may go on in this piece: index it again.
    int64_t resume = int64_t(text.size());
    if (!paragraphs.empty() && !text.empty() && text.back() != '\n') {
        resume = paragraphs.back();
        const int redone = int(paragraphs.size()) - 1;
        paragraphs.pop_back();
        for (Wrapped& w : cache)
            if (w.paragraph == redone)
                w.paragraph = -1;
    }
    AppendClean(text, piece.data(), piece.size());
    if (last) {
        pending.reset();
        if (!text.empty() && text.back() != '\n')
            text.push_back('\n');
    }
    IndexFrom(resume);
    return !last;
}

void TextReaderControl::LoadAll()
{
    while (LoadMore(kNextPiece)) {
    }
}

void TextReaderControl::LoadAhead(int count)
{
    while (pending && int(paragraphs.size()) - firstParagraph <= count)
        LoadMore(kNextPiece);
}

int TextReaderControl::ParagraphCount()
{
    LoadAll();
    return int(paragraphs.size());
}

void TextReaderControl::IndexParagraphs()
{
    paragraphs.clear();
    for (Wrapped& w : cache)
        w.paragraph = -1;
    firstParagraph = firstSubLine = 0;
    IndexFrom(0);
}

void TextReaderControl::IndexFrom(int64_t start)
{
    const int64_t size = int64_t(text.size());
    const char* data = text.data();
    while (start < size) {
        paragraphs.push_back(start);
        const void* hit = std::memchr(data + start, '\n', size_t(std::min(size - start, kMaxParagraph)));
        if (hit) {
            start = static_cast<const char*>(hit) - data + 1;
            continue;
        }
        int64_t cut = start + kMaxParagraph;
        if (cut >= size)
            break;
        // Never in the middle of a character.
        while (cut > start + 1 && (static_cast<unsigned char>(data[cut]) & 0xC0) == 0x80)
            --cut;
        start = cut;
    }
}

const Array<TextLine>& TextReaderControl::LinesOf(int paragraph)
{
    for (Wrapped& w : cache)
        if (w.paragraph == paragraph && w.width == textWidth)
            return w.lines;
    Wrapped& w = cache[cacheNext];
    cacheNext = (cacheNext + 1) % int(std::size(cache));
    w.paragraph = paragraph;
    w.width = textWidth;
    w.lines.SetCount(0);
    const int64_t start = paragraphs[size_t(paragraph)];
    const int64_t end = size_t(paragraph) + 1 < paragraphs.size() ? paragraphs[size_t(paragraph) + 1]
                                                                  : int64_t(text.size());
    std::string piece(text, size_t(start), size_t(end - start));
    while (!piece.empty() && piece.back() == '\n')
        piece.pop_back();
    if (lastCanvas && !piece.empty() && textWidth > 0 && textSize > 0)
        lastCanvas->WrapText(textWidth, textSize, piece.c_str(), w.lines);
    if (w.lines.GetCount() == 0)
        w.lines.Add(TextLine { 0, 0, 0 }); // an empty line still takes a row
    // Lines are kept relative to the paragraph.
    return w.lines;
}

void TextReaderControl::StepForward(int& paragraph, int& sub, int count)
{
    int last = int(paragraphs.size()) - 1;
    while (count > 0 && paragraph <= last) {
        if (paragraph + 1 >= last && pending) {
            LoadMore(kNextPiece);
            last = int(paragraphs.size()) - 1;
        }
        const int have = LinesOf(paragraph).GetCount();
        if (sub + 1 < have) {
            const int step = std::min(count, have - 1 - sub);
            sub += step;
            count -= step;
        } else if (paragraph < last) {
            ++paragraph;
            sub = 0;
            --count;
        } else {
            break;
        }
    }
}

void TextReaderControl::StepBack(int& paragraph, int& sub, int count)
{
    while (count > 0) {
        if (sub > 0) {
            const int step = std::min(count, sub);
            sub -= step;
            count -= step;
        } else if (paragraph > 0) {
            --paragraph;
            sub = LinesOf(paragraph).GetCount() - 1;
            --count;
        } else {
            break;
        }
    }
}

void TextReaderControl::ClampToEnd()
{
    // The end of what is loaded is not the end while more follows.
    LoadAhead(visibleLines + 1);
    if (paragraphs.empty() || visibleLines <= 0) {
        firstParagraph = firstSubLine = 0;
        firstLine = 0;
        return;
    }
    // The last page starts visibleLines - 1 lines before the last line.
    int p = int(paragraphs.size()) - 1;
    int s = LinesOf(p).GetCount() - 1;
    StepBack(p, s, visibleLines - 1);
    if (firstParagraph > p || (firstParagraph == p && firstSubLine > s)) {
        firstParagraph = p;
        firstSubLine = s;
    }
    if (firstParagraph < 0)
        firstParagraph = firstSubLine = 0;
    firstLine = firstParagraph;
}

void TextReaderControl::ScrollLines(int count)
{
    if (paragraphs.empty())
        return;
    if (count > 0)
        StepForward(firstParagraph, firstSubLine, count);
    else
        StepBack(firstParagraph, firstSubLine, -count);
    ClampToEnd();
}

void TextReaderControl::ScrollToEnd()
{
    LoadAll();
    if (paragraphs.empty())
        return;
    firstParagraph = int(paragraphs.size()) - 1;
    firstSubLine = LinesOf(firstParagraph).GetCount() - 1;
    ClampToEnd();
}

int TextReaderControl::ThumbTop() const
{
    // With everything on one page (or nothing) the thumb stays at the top.
    const int range = int(paragraphs.size()) - 1;
    if (range <= 0 || lineHeight <= 0)
        return 0;
    if (pending) {
        // By bytes while the end is not read yet.
        const double whole = double(text.size()) + double(pending->left);
        const double at = firstParagraph < int(paragraphs.size()) ? double(paragraphs[size_t(firstParagraph)]) : 0;
        return whole > 0 ? int(at / whole * (height - lineHeight)) : 0;
    }
    return int(double(firstParagraph) / range * (height - lineHeight));
}

bool TextReaderControl::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int B = c.baseSize;
    const int S = c.spacing;
    lineHeight = sizeDivisor > 0 ? B / sizeDivisor : 0;
    visibleLines = lineHeight > 0 ? std::max(0, (height - 2 * S) / lineHeight) : 0;
    lastCanvas = &c;
    textSize = lineHeight * 256;
    textWidth = std::max(0, width - 2 * S) * 256;
    c.DrawControlBox(width, height, ControlFlag::Vertical, 0);
    LoadAhead(visibleLines + 1);
    if (width != wrapWidth)
        ClampToEnd();
    if (visibleLines > 0 && !paragraphs.empty()) {
        const int d = c.boxStyle >= BoxBlock ? 2 * S : S;
        int p = firstParagraph;
        int s = firstSubLine;
        bool any = false;
        for (int row = 0; row < visibleLines && p < int(paragraphs.size()); ++row) {
            const Array<TextLine>& lines = LinesOf(p);
            if (s < lines.GetCount() && lines[s].length > 0) {
                const TextLine& line = lines[s];
                const char* start = text.data() + paragraphs[size_t(p)] + line.start;
                any |= c.AddTextPath(d * 256, (d + row * lineHeight) * 256, textSize, start, line.length);
            }
            if (++s >= lines.GetCount()) {
                ++p;
                s = 0;
            }
        }
        if (any)
            c.FillPath(c.colorSlots[SlotContentText], 1, 0);
    }
    if (lineHeight > 0) {
        const int f = lineHeight;
        const int g = f / 2;
        const int t = ThumbTop();
        const uint32_t colour = (c.colorSlots[SlotAccent] & 0x00FFFFFF) | 0xC0000000;
        if (thumbDrag)
            c.FillRect(width - 2 * g, t - f, 2 * g, 3 * f, colour);
        else
            c.FillRect(width - g, t, g, f, colour);
    }
    wrapWidth = width;
    return true;
}

bool TextReaderControl::Press(int px, int py)
{
    const int t = ThumbTop();
    thumbDrag = px > width - lineHeight && py > t - lineHeight / 2 && py < t + lineHeight * 3 / 2;
    pressFirstLine = firstParagraph;
    pressSubLine = firstSubLine;
    pressY = py;
    return false;
}

bool TextReaderControl::Drag(int, int py, int, int)
{
    if (paragraphs.empty() || lineHeight <= 0)
        return true;
    if (thumbDrag) {
        LoadAll();
        const int track = height - 3 * lineHeight;
        const double at = track > 0 ? double(py) / track : 0.0;
        const int range = int(paragraphs.size()) - 1;
        firstParagraph = std::clamp(int(at * range), 0, std::max(0, range));
        firstSubLine = 0;
        ClampToEnd();
    } else {
        // The text follows the finger.
        firstParagraph = pressFirstLine;
        firstSubLine = pressSubLine;
        ScrollLines(-(py - pressY) / lineHeight);
    }
    firstLine = firstParagraph;
    Draw(nullptr);
    return true;
}

bool TextReaderControl::Zoom(int, int, double factor, int)
{
    const int step = std::max(1, visibleLines / 4);
    ScrollLines(factor < 1.0 ? step : -step);
    Draw(nullptr);
    return true;
}

bool TextReaderControl::Release(int, int)
{
    thumbDrag = 0;
    return true;
}

PanelTextControl::PanelTextControl(const char* newText)
{
    text.Set(newText ? newText : "");
}

bool PanelTextControl::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int B = c.baseSize;
    const int m = BoxMargin(c);
    const int a = width - 2 * m;
    c.FillRect(m, m, a, B, 0x90E0E000);
    c.DrawTextInBox(
        m, m, a, B, Translation::Lookup(text.GetText()), { SlotContentText, AlignMiddleLeft, 25 });
    return true;
}

bool LabelContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    c.DrawControlBox(width, height, int(flags), 0);
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int S = c.spacing;
    c.FillRect(m, m, W, H, c.colorSlots[SlotButtonSelected]);
    c.DrawTextInBox(S + m, S + m, W, H * 9 / 10, Translation::Lookup(name.GetText()),
        { SlotButtonText, AlignMiddleLeft, 48 });
    return true;
}

bool ToolTipContent::Draw(Canvas* canvas)
{
    canvas = DrawingCanvas(canvas);
    if (!canvas)
        return false;
    Canvas& c = *canvas;
    const int m = BoxMargin(c);
    const int W = width - 2 * m;
    const int H = height - 2 * m;
    const int S = c.spacing;
    const int B = c.baseSize;
    const int x1 = (m + W) * 256, y1 = (m + H) * 256;
    if (c.PathRect(m * 256, m * 256, x1, y1, 8 * 256))
        c.FillPath((c.colorSlots[SlotContentBox] & 0x00FFFFFF) | 0xEB000000, 1, 0);
    if (c.PathRect(m * 256, m * 256, x1, y1, 8 * 256))
        c.StrokePath(c.colorSlots[SlotContentText], 128, 1);
    const int g = B * 38 / 100;
    int x0 = m + S;
    int w0 = W - 2 * S;
    if (id != 0) {
        c.DrawIcon(x0, x0, g, g, id, SlotContentText, 0);
        x0 += g;
        w0 -= g;
    }
    c.DrawTextInBox(x0, m + g + 5 * S, w0, H - 6 * S - g,
        ShownText(detailText, flags & ControlFlag::TranslateText), { SlotContentText, AlignTopLeft, 25 });
    c.DrawTextInBox(x0 + 2 * S, m + 3 * S, w0, g, ShownText(name, flags & ControlFlag::TranslateName),
        { SlotContentText, AlignTopLeft, 100 });
    return true;
}
