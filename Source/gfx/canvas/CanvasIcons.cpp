// The icon language: short path texts in a 256-unit square, drawn into any
// box at any size.
#include <algorithm>
#include <climits>

#include "gfx/canvas/Canvas.h"
#include "gfx/symbols/SymbolLibrary.h"

namespace {

// Operands beyond this are nonsense for a coordinate; keeping them below it
// keeps every product with a 24.8 size inside 64 bits.
constexpr int64_t kCoordinateLimit = int64_t(1) << 24;

inline int ClampInt(int64_t v)
{
    return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : int(v));
}

inline bool IsCommand(char c)
{
    switch (c) {
    case 'M': case 'L': case 'C': case 'E': case 'R': case 'O':
    case 'X': case 'Z': case 'F': case 'S':
        return true;
    default:
        return false;
    }
}

// A colour written as 0xAABBGGRR in a path text, as ARGB.
inline uint32_t SwapRedBlue(uint32_t n)
{
    return (n & 0xFF00FF00u) | ((n & 0xFFu) << 16) | ((n >> 16) & 0xFFu);
}

// Reads one icon text; it never looks past the terminating NUL.
class IconReader {
public:
    IconReader(Canvas& canvas, int x, int y, int size, uint32_t main, uint32_t second, const char* text)
        : canvas(canvas), left(x), bottom(int64_t(y) + size), size(size), main(main), second(second), s(text)
    {
    }

    void Run()
    {
        for (;;) {
            SkipSpaces();
            char c = s[pos];
            if (c == 0)
                return;
            ++pos;
            // Other letters, digits outside a command and stray characters
            // are skipped.
            if (!IsCommand(c))
                continue;
            SkipSpaces();
            if (s[pos] == 0 && c != 'F')
                return;
            for (;;) {
                int start = pos;
                if (!Command(c) || c == 'Z')
                    break;
                SkipSpaces();
                unsigned char next = static_cast<unsigned char>(s[pos]);
                // A digit repeats the command with new operands; anything
                // else below 64 ends it here and is skipped above.
                if (next == 0 || next >= 64 || pos == start)
                    break;
            }
        }
    }

private:
    void SkipSpaces()
    {
        while (s[pos] == ' ')
            ++pos;
    }

    // One operand; a missing one reads as 0. False when a character that has
    // no place among operands stands there.
    bool Number(uint32_t& v)
    {
        SkipSpaces();
        v = 0;
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < '0' || c > '9')
            return c == 0 || c >= 64;
        uint64_t n = 0;
        while (s[pos] >= '0' && s[pos] <= '9') {
            n = std::min<uint64_t>(n * 10 + uint64_t(s[pos] - '0'), 0xFFFFFFFFu);
            ++pos;
        }
        v = uint32_t(n);
        return true;
    }

    bool Numbers(uint32_t* v, int count)
    {
        for (int k = 0; k < count; ++k)
            if (!Number(v[k]))
                return false;
        return true;
    }

    int Scale(uint32_t v) const
    {
        return ClampInt(std::min<int64_t>(v, kCoordinateLimit) * size >> 8);
    }
    int X(uint32_t p) const { return ClampInt(left + Scale(p)); }
    int Y(uint32_t q) const { return ClampInt(bottom - Scale(q)); }

    uint32_t FillColour(uint32_t n) const
    {
        if (n == 0 || n == 8)
            return main;
        if (n == 9)
            return second ? second : IconPalette[9];
        if (n <= 27)
            return IconPalette[n];
        return SwapRedBlue(n);
    }

    uint32_t StrokeColour(uint32_t n) const
    {
        if (n == 0 || n == 9)
            return second ? second : main;
        if (n == 8)
            return main ? main : IconPalette[8];
        if (n <= 27)
            return IconPalette[n];
        return SwapRedBlue(n);
    }

    // Reads the operands of c and carries it out; false ends the command.
    bool Command(char c)
    {
        uint32_t v[6];
        switch (c) {
        case 'M':
            if (!Numbers(v, 2))
                return false;
            canvas.AddPathPoint(X(v[0]), Y(v[1]), PathMove);
            canvas.subpathX = X(v[0]);
            canvas.subpathY = Y(v[1]);
            return true;
        case 'L':
            if (!Numbers(v, 2))
                return false;
            canvas.AddPathPoint(X(v[0]), Y(v[1]), PathLine);
            return true;
        case 'C':
            if (!Numbers(v, 6))
                return false;
            canvas.PathCubicTo(X(v[0]), Y(v[1]), X(v[2]), Y(v[3]), X(v[4]), Y(v[5]));
            return true;
        case 'E':
            if (!Numbers(v, 4))
                return false;
            canvas.PathEllipse(X(v[0]), Y(v[1]), X(v[2]), Y(v[3]));
            return true;
        case 'R':
            if (!Numbers(v, 4))
                return false;
            canvas.PathRect(X(v[0]), Y(v[1]), X(v[2]), Y(v[3]), 0);
            return true;
        case 'O':
            if (!Numbers(v, 5))
                return false;
            canvas.PathRect(X(v[0]), Y(v[1]), X(v[2]), Y(v[3]), Scale(v[4]));
            return true;
        case 'X':
            return Text();
        case 'Z':
            if (!canvas.pathConsumed && canvas.path.GetCount() > 0)
                canvas.AddPathPoint(canvas.subpathX, canvas.subpathY, PathLine);
            return true;
        case 'F':
            if (!Number(v[0]))
                return false;
            canvas.FillPath(FillColour(v[0]), 1, 0);
            return true;
        case 'S':
            if (!Numbers(v, 2))
                return false;
            canvas.StrokePath(StrokeColour(v[1]), Scale(uint32_t(std::min<uint64_t>(uint64_t(v[0]) + 1, 0xFFFFFFFFu))), 1);
            return true;
        default:
            return false;
        }
    }

    // X p q h word: the outlines of the word, (p, q) the bottom-left of its
    // em box.
    bool Text()
    {
        uint32_t v[3];
        if (!Numbers(v, 3))
            return false;
        SkipSpaces();
        int start = pos;
        while (s[pos] != 0 && s[pos] != ' ')
            ++pos;
        if (pos > start) {
            uint64_t top = uint64_t(std::min<int64_t>(v[1], kCoordinateLimit)) + std::min<int64_t>(v[2], kCoordinateLimit);
            canvas.AddTextPath(X(v[0]), Y(uint32_t(top)), Scale(v[2]), s + start, pos - start);
        }
        return true;
    }

    Canvas& canvas;
    int64_t left;
    int64_t bottom;
    int size;
    uint32_t main;
    uint32_t second;
    const char* s;
    int pos = 0;
};

} // namespace

bool Canvas::DrawIconPath(int x, int y, int size, uint32_t main, const char* text, uint32_t second)
{
    if (!text)
        return false;
    // An icon is drawn by itself: it takes up no path the caller left open,
    // and one it leaves open (no F or S after it) is not continued by the
    // next icon or path, where it would pile up and be filled by a stranger.
    path.SetCount(0);
    pathConsumed = false;
    IconReader(*this, x, y, size, main, second, text).Run();
    pathConsumed = true;
    return true;
}

bool Canvas::DrawIcon(int x, int y, int w, int h, int id, ColorSlot slot, uint32_t colour)
{
    if (id == 0)
        return false;
    int64_t bx = int64_t(x) + spacing, by = int64_t(y) + spacing;
    int64_t bw = int64_t(w) - 2 * int64_t(spacing), bh = int64_t(h) - 2 * int64_t(spacing);
    int64_t d = std::min(bw, bh);
    bx += (bw - d) / 2;
    by += (bh - d) / 2;
    const SymbolEntry* entry = SymbolLibrary::DrawableEntry(id);
    if (!entry || d <= 0)
        return false;
    uint32_t main, second;
    if (id >= kPointSymbolFirst && id < kLineSymbolFirst) {
        main = 0xFFFFFFFF;
        second = 0xFF808080;
    } else {
        main = colour;
        if (colour == 0 && slot >= 0 && slot < kColorSlotCount)
            main = colorSlots[slot];
        second = 0;
    }
    if (!entry->path)
        return true;
    DrawIconPath(ClampInt(bx * 256), ClampInt(by * 256), ClampInt(d * 256), main, entry->path, second);
    return true;
}
