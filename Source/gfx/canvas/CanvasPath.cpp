// Path building and the exact-area cell rasteriser of the canvas.
#include "gfx/canvas/BlendPixels.h"
#include "gfx/canvas/Canvas.h"
#include "gfx/canvas/Rasteriser.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace {

// Coordinates reaching the rasteriser are clamped to +-2^20 pixels (24.8), so
// every product below fits in 64 bits.
constexpr int64_t kCoordLimit = int64_t(1) << 28;

inline int64_t ClampCoord(int64_t v)
{
    return v < -kCoordLimit ? -kCoordLimit : (v > kCoordLimit ? kCoordLimit : v);
}

inline int ClampInt(int64_t v)
{
    return v < INT_MIN ? INT_MIN : (v > INT_MAX ? INT_MAX : int(v));
}

// Floor division with a non-negative remainder; q > 0.
template <bool Fits32 = false>
inline void DivMod(int64_t p, int64_t q, int64_t& quotient, int64_t& remainder)
{
    // Glyph-sized operands fit 32 bits, where the division is much cheaper;
    // Fits32 says the caller knows they do.
    if (Fits32 || (p == int32_t(p) && q == int32_t(q))) {
        int32_t p32 = int32_t(p), q32 = int32_t(q);
        quotient = p32 / q32;
        remainder = p32 % q32;
    } else {
        quotient = p / q;
        remainder = p % q;
    }
    // The sign is the edge's and predicts badly, so the fix-up is by mask.
    const int64_t negative = remainder >> 63;
    quotient += negative;
    remainder += q & negative;
}

// One step of a running division: lift, plus one when the remainder passes
// q. The carry is by mask, as it follows the edge's slope and predicts badly.
inline int64_t DivStep(int64_t lift, int64_t rem, int64_t q, int64_t& mod)
{
    mod += rem;
    const int64_t carry = (q - 1 - mod) >> 63; // -1 when mod >= q
    mod -= q & carry;
    return lift - carry;
}

// The way a non-zero extent runs, by mask rather than by its sign's branch:
// back is -1 when it runs towards smaller coordinates, else 0; the walk
// enters each cell at first (256 forwards, 0 backwards) and steps by incr.
struct Travel {
    int64_t back;
    int64_t first;
    int64_t incr;
    int64_t length;
};

inline Travel TravelOf(int64_t extent)
{
    const int64_t back = extent >> 63;
    return {back, 256 & ~back, 1 | back, (extent ^ back) - back};
}

// forward or backward as the travel's mask says.
inline int64_t Pick(int64_t back, int64_t forward, int64_t backward)
{
    return (forward & ~back) | (backward & back);
}

// One step count for about every four pixels of control-polygon extent.
int64_t CurveSteps(const int64_t* xs, const int64_t* ys, int count)
{
    int64_t minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int k = 1; k < count; ++k) {
        minX = std::min(minX, xs[k]);
        maxX = std::max(maxX, xs[k]);
        minY = std::min(minY, ys[k]);
        maxY = std::max(maxY, ys[k]);
    }
    return std::min<int64_t>(((maxX - minX) + (maxY - minY)) / 1024, 256);
}

inline int64_t CubicAt(int64_t a, int64_t b, int64_t c, int64_t d, int64_t i, int64_t n)
{
    int64_t w = d - 3 * c + 3 * b - a;
    return a + i * (3 * b - 3 * a + (3 * a - 6 * b + 3 * c + i * w / n) * i / n) / n;
}

inline int64_t QuadAt(int64_t a, int64_t b, int64_t c, int64_t i, int64_t n)
{
    return a + i * (2 * b - 2 * a + i * (a - 2 * b + c) / n) / n;
}

// Double to int for coordinates built in floating point; NaN gives 0.
inline int RoundTowardZero(double v)
{
    if (!(v == v))
        return 0;
    if (v <= double(INT_MIN))
        return INT_MIN;
    if (v >= double(INT_MAX))
        return INT_MAX;
    return int(v);
}

} // namespace

// ---------------------------------------------------------------- paths

bool Canvas::PathQuadTo(int cx, int cy, int x, int y)
{
    int64_t xs[3] = {currentX, cx, x};
    int64_t ys[3] = {currentY, cy, y};
    int64_t n = std::max<int64_t>(CurveSteps(xs, ys, 3), 2);
    if (n == 2) {
        // Small curves (most glyph outlines) take two steps: the same points
        // with the divisions by a constant.
        return AddPathPoint(ClampInt(QuadAt(xs[0], xs[1], xs[2], 1, 2)), ClampInt(QuadAt(ys[0], ys[1], ys[2], 1, 2)),
                   PathCurve)
            && AddPathPoint(ClampInt(QuadAt(xs[0], xs[1], xs[2], 2, 2)), ClampInt(QuadAt(ys[0], ys[1], ys[2], 2, 2)),
                PathCurve);
    }
    for (int64_t i = 1; i <= n; ++i) {
        int px = ClampInt(QuadAt(xs[0], xs[1], xs[2], i, n));
        int py = ClampInt(QuadAt(ys[0], ys[1], ys[2], i, n));
        if (!AddPathPoint(px, py, PathCurve))
            return false;
    }
    return true;
}

bool Canvas::PathCubicTo(int c1x, int c1y, int c2x, int c2y, int x, int y)
{
    int64_t xs[4] = {currentX, c1x, c2x, x};
    int64_t ys[4] = {currentY, c1y, c2y, y};
    int64_t n = std::max<int64_t>(CurveSteps(xs, ys, 4), 2);
    for (int64_t i = 1; i <= n; ++i) {
        int px = ClampInt(CubicAt(xs[0], xs[1], xs[2], xs[3], i, n));
        int py = ClampInt(CubicAt(ys[0], ys[1], ys[2], ys[3], i, n));
        if (!AddPathPoint(px, py, PathCurve))
            return false;
    }
    return true;
}

bool Canvas::PathRect(int x0, int y0, int x1, int y1, int radius)
{
    if (radius == 0) {
        subpathX = x0;
        subpathY = y0;
        return AddPathPoint(x0, y0, PathMove) && AddPathPoint(x1, y0, PathLine)
            && AddPathPoint(x1, y1, PathLine) && AddPathPoint(x0, y1, PathLine)
            && AddPathPoint(x0, y0, PathLine);
    }
    int64_t xmin = std::min(x0, x1), xmax = std::max(x0, x1);
    int64_t ymin = std::min(y0, y1), ymax = std::max(y0, y1);
    int64_t r = radius;
    int64_t k = r * 115 / 256;
    auto P = [](int64_t v) { return ClampInt(v); };
    subpathX = P(xmin + r);
    subpathY = P(ymin);
    return AddPathPoint(P(xmin + r), P(ymin), PathMove)
        && AddPathPoint(P(xmax - r), P(ymin), PathLine)
        && PathCubicTo(P(xmax - k), P(ymin), P(xmax), P(ymin + k), P(xmax), P(ymin + r))
        && AddPathPoint(P(xmax), P(ymax - r), PathLine)
        && PathCubicTo(P(xmax), P(ymax - k), P(xmax - k), P(ymax), P(xmax - r), P(ymax))
        && AddPathPoint(P(xmin + r), P(ymax), PathLine)
        && PathCubicTo(P(xmin + k), P(ymax), P(xmin), P(ymax - k), P(xmin), P(ymax - r))
        && AddPathPoint(P(xmin), P(ymin + r), PathLine)
        && PathCubicTo(P(xmin), P(ymin + k), P(xmin + k), P(ymin), P(xmin + r), P(ymin))
        && AddPathPoint(subpathX, subpathY, PathLine);
}

bool Canvas::PathEllipse(int x0, int y0, int x1, int y1)
{
    int64_t cx = (int64_t(x0) + x1) / 2;
    int64_t cy = (int64_t(y0) + y1) / 2;
    int64_t rx = std::abs(int64_t(x1) - x0) / 2;
    int64_t ry = std::abs(int64_t(y1) - y0) / 2;
    int64_t kx = rx * 141 / 256;
    int64_t ky = ry * 141 / 256;
    auto P = [](int64_t v) { return ClampInt(v); };
    subpathX = P(cx + rx);
    subpathY = P(cy);
    return AddPathPoint(subpathX, subpathY, PathMove)
        && PathCubicTo(P(cx + rx), P(cy + ky), P(cx + kx), P(cy + ry), P(cx), P(cy + ry))
        && PathCubicTo(P(cx - kx), P(cy + ry), P(cx - rx), P(cy + ky), P(cx - rx), P(cy))
        && PathCubicTo(P(cx - rx), P(cy - ky), P(cx - kx), P(cy - ry), P(cx), P(cy - ry))
        && PathCubicTo(P(cx + kx), P(cy - ry), P(cx + rx), P(cy - ky), P(cx + rx), P(cy))
        && AddPathPoint(subpathX, subpathY, PathLine);
}

bool Canvas::PathArc(int cx, int cy, double startDeg, double endDeg, int radius)
{
    subpathX = cx;
    subpathY = cy;
    if (!AddPathPoint(cx, cy, PathMove))
        return false;
    if (!(startDeg < endDeg))
        return false;
    double a0 = startDeg * M_PI / 180.0;
    double sweep = (endDeg - startDeg) * M_PI / 180.0;
    double vx = radius * std::cos(a0);
    double vy = radius * std::sin(a0);
    if (!AddPathPoint(RoundTowardZero(cx + vx), RoundTowardZero(cy - vy), PathLine))
        return false;
    // One step per 8 pixels of arc; absurd sweeps are capped, not walked.
    double steps = std::floor(sweep * radius / 2048.0);
    int n = steps >= 1.0 ? int(std::min(steps, 65536.0)) : 1;
    double c = std::cos(sweep / n);
    double s = std::sin(sweep / n);
    for (int k = 0; k < n; ++k) {
        double nx = vx * c - vy * s;
        vy = vx * s + vy * c;
        vx = nx;
        if (!AddPathPoint(RoundTowardZero(cx + vx), RoundTowardZero(cy - vy), PathLine))
            return false;
    }
    return AddPathPoint(cx, cy, PathLine);
}

// ---------------------------------------------------------------- cells

// The cell state of the rasteriser, copied out for one walk. As locals the
// fields stay in registers: stores into the cells could otherwise alias the
// rasteriser's members and force them back to memory on every cell. The
// walks are inlined, as glyph edges are a pixel or two long.
struct Rasteriser::Walker {
    Array<RasterCell>* rows;
    int rowCount;
    int clipXMin, clipYMin, clipXMax, clipYMax;
    int cellX, cellY;
    int64_t cellArea, cellCover;
    int minRow, maxRow;
    // The rows cells are kept for: those of the clip that exist. One
    // unsigned comparison tests both ends.
    int keepFirst;
    unsigned keepSpan;
    // The dense box when it is in use, else null.
    SweepColumn* box;
    int boxLeft, boxTop, boxWidth, boxRight, boxBottom;

    Walker(Rasteriser& c, const CellClip& clip)
        : rows(c.cellRows.GetData()), rowCount(c.cellRows.GetCount()), clipXMin(clip.xMin),
          clipYMin(clip.yMin), clipXMax(clip.xMax), clipYMax(clip.yMax), cellX(c.cellX), cellY(c.cellY),
          cellArea(c.cellArea), cellCover(c.cellCover), minRow(c.minRow), maxRow(c.maxRow)
    {
        keepFirst = std::max(clipYMin, 0);
        const int last = std::min(clipYMax, rowCount - 1);
        keepSpan = last >= keepFirst ? unsigned(last - keepFirst) : 0;
        if (last < keepFirst)
            keepFirst = INT_MAX; // no row: every test fails
        box = c.boxActive ? c.boxColumns.GetData() : nullptr;
        boxLeft = c.boxLeft;
        boxTop = c.boxTop;
        boxWidth = c.boxWidth;
        boxRight = c.boxLeft + c.boxWidth - 1;
        boxBottom = c.boxTop + c.boxHeight - 1;
    }

    // Whether cells in this box (and the open cell) go to the dense box.
    bool InBox(int xMin, int xMax, int yMin, int yMax) const
    {
        return box && xMin >= boxLeft && xMax <= boxRight && yMin >= boxTop && yMax <= boxBottom;
    }

    // Whether a walk whose corners' cells lie in this box may go without the
    // clip's tests. An edge stays in the box of its ends and leaves at most
    // 2^17 in a cell's area and 2^8 in its cover, so with few corners and a
    // modest open cell no sum comes near the int's edge; a box under 2^15
    // cells a side keeps the walk's products and divisions in 32 bits.
    bool BoxInside(int xMin, int xMax, int yMin, int yMax, int corners) const
    {
        return xMin >= clipXMin && xMax <= clipXMax && xMax - xMin < (1 << 15) && yMax - yMin < (1 << 15)
            && unsigned(yMin) - unsigned(keepFirst) <= keepSpan && unsigned(yMax) - unsigned(keepFirst) <= keepSpan
            && corners <= 4096 && std::abs(cellArea) < (int64_t(1) << 30) && std::abs(cellCover) < (int64_t(1) << 30);
    }

    void Save(Rasteriser& c) const
    {
        c.cellX = cellX;
        c.cellY = cellY;
        c.cellArea = cellArea;
        c.cellCover = cellCover;
        c.minRow = minRow;
        c.maxRow = maxRow;
    }

    // Inside: every cell the walk can reach lies in the clip and the kept
    // rows and its sums fit an int, so the tests that fold, drop or clamp
    // cells are left out.
    template <bool Inside = false, bool Box = false>
    [[gnu::always_inline]] void StoreCell()
    {
        int64_t area = cellArea;
        int64_t cover = cellCover;
        cellArea = 0;
        cellCover = 0;
        int row = cellY;
        if (area == 0 && cover == 0)
            return;
        if constexpr (Box) {
            SweepColumn& sums = box[(row - boxTop) * boxWidth + (cellX - boxLeft)];
            sums.area += area;
            sums.cover += cover;
            return;
        }
        if (!Inside && unsigned(row) - unsigned(keepFirst) > keepSpan)
            return;
        RasterCell* cell = rows[row].AddEmpty();
        if (!cell)
            return; // lost: that pixel draws lighter
        cell->x = cellX;
        cell->area = Inside ? int(area) : ClampInt(area);
        cell->cover = Inside ? int(cover) : ClampInt(cover);
        // Inside, the polygon's caller marks its rows once.
        if (Inside)
            return;
        if (row < minRow)
            minRow = row;
        if (row > maxRow)
            maxRow = row;
    }

    template <bool Inside = false, bool Box = false>
    [[gnu::always_inline]] void SetCell(int ex, int ey)
    {
        // Columns outside the clip fold into one cell on either side: only their
        // cover reaches the visible pixels.
        if (!Inside) {
            if (ex < clipXMin)
                ex = clipXMin - 1;
            else if (ex > clipXMax)
                ex = clipXMax + 1;
        }
        if (ex != cellX || ey != cellY) {
            if (cellArea != 0 || cellCover != 0)
                StoreCell<Inside, Box>();
            cellX = ex;
            cellY = ey;
        }
    }

    template <bool Inside = false, bool Box = false>
    [[gnu::always_inline]] void ScanlineCells(int row, int x1, int y1, int x2, int y2)
    {
        int ex1 = x1 >> 8;
        int ex2 = x2 >> 8;
        if (y1 == y2 || (!Inside && (row < clipYMin || row > clipYMax))) {
            SetCell<Inside, Box>(ex2, row);
            return;
        }
        int fx1 = x1 & 255;
        int fx2 = x2 & 255;
        int dy = y2 - y1;
        if (ex1 == ex2) {
            cellArea += int64_t(fx1 + fx2) * dy;
            cellCover += dy;
            return;
        }
        // Wholly left or right of the clip: one folded cell takes the cover.
        if (!Inside && ((ex1 < clipXMin && ex2 < clipXMin) || (ex1 > clipXMax && ex2 > clipXMax))) {
            cellCover += dy;
            SetCell(ex2, row);
            return;
        }

        // The ends lie in different columns, so the extent is not 0.
        const Travel across = TravelOf(int64_t(x2) - x1);
        const int64_t p = Pick(across.back, 256 - fx1, fx1) * dy;
        const int64_t first = across.first, incr = across.incr;
        int64_t dx = across.length;
        int64_t delta, mod;
        DivMod<Inside>(p, dx, delta, mod);
        cellArea += (fx1 + first) * delta;
        cellCover += delta;
        int64_t y = y1 + delta;
        int ex = ex1 + int(incr);
        SetCell<Inside, Box>(ex, row);
        if (ex != ex2) {
            int64_t lift, rem;
            DivMod<Inside>(256 * int64_t(dy), dx, lift, rem);
            // Columns before the clip fold into one cell that only passes its
            // cover on: jump to the last of them with the exact rise.
            int64_t skip = Inside ? 0 : incr > 0 ? std::min(clipXMin - 1, ex2) - ex : ex - std::max(clipXMax + 1, ex2);
            if (skip > 0) {
                int64_t acc = mod + skip * rem;
                delta = skip * lift + acc / dx;
                mod = acc % dx;
                cellCover += delta;
                y += delta;
                ex += int(incr * skip);
                SetCell(ex, row);
            }
            while (ex != ex2) {
                // Beyond the clip the rest folds into one cell as well.
                if (!Inside && (incr > 0 ? ex > clipXMax : ex < clipXMin)) {
                    cellCover += y2 - y;
                    SetCell(ex2, row);
                    return;
                }
                delta = DivStep(lift, rem, dx, mod);
                cellArea += 256 * delta;
                cellCover += delta;
                y += delta;
                ex += int(incr);
                SetCell<Inside, Box>(ex, row);
            }
        }
        int64_t rest = y2 - y;
        cellArea += (fx2 + 256 - first) * rest;
        cellCover += rest;
    }

    template <bool Inside = false, bool Box = false>
    [[gnu::always_inline]] void EdgeCells(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
    {
        int64_t ey1 = y1 >> 8;
        int64_t ey2 = y2 >> 8;
        if (!Inside && ((ey1 < clipYMin && ey2 < clipYMin) || (ey1 > clipYMax && ey2 > clipYMax))) {
            SetCell(int(x2 >> 8), int(ey2));
            return;
        }

        int64_t fy1 = y1 & 255;
        int64_t fy2 = y2 & 255;
        SetCell<Inside, Box>(int(x1 >> 8), int(ey1));
        if (ey1 == ey2) {
            ScanlineCells<Inside, Box>(int(ey1), int(x1), int(fy1), int(x2), int(fy2));
            return;
        }

        // The ends lie in different rows, so the extent is not 0.
        int64_t dx = x2 - x1;
        const Travel down = TravelOf(y2 - y1);
        const int64_t first = down.first, incr = down.incr;
        const int64_t toBoundary = Pick(down.back, 256 - fy1, fy1);
        int64_t dy = down.length;
        int64_t delta, mod;
        DivMod<Inside>(toBoundary * dx, dy, delta, mod);
        int64_t x = x1 + delta;
        ScanlineCells<Inside, Box>(int(ey1), int(x1), int(fy1), int(x), int(first));
        int64_t row = ey1 + incr;

        // Rows before the clip in the direction of travel are jumped over with
        // the exact x of the boundary where drawing resumes.
        int64_t skip = Inside ? 0 : incr > 0 ? clipYMin - row : row - clipYMax;
        int64_t before = incr > 0 ? ey2 - row : row - ey2;
        skip = std::min(skip, before);
        if (skip > 0) {
            DivMod((toBoundary + 256 * skip) * dx, dy, delta, mod);
            x = x1 + delta;
            row += incr * skip;
        }
        SetCell<Inside, Box>(int(x >> 8), int(row));

        if (row != ey2) {
            int64_t lift, rem;
            DivMod<Inside>(256 * dx, dy, lift, rem);
            do {
                if (!Inside && (incr > 0 ? row > clipYMax : row < clipYMin)) {
                    SetCell(int(x2 >> 8), int(ey2));
                    return;
                }
                delta = DivStep(lift, rem, dy, mod);
                int64_t next = x + delta;
                ScanlineCells<Inside, Box>(int(row), int(x), int(256 - first), int(next), int(first));
                x = next;
                row += incr;
                SetCell<Inside, Box>(int(x >> 8), int(row));
            } while (row != ey2);
        }
        ScanlineCells<Inside, Box>(int(row), int(x), int(256 - first), int(x2), int(fy2));
    }
};

bool Rasteriser::Resize(int w, int h)
{
    if (!cellRows.SetCount(h))
        return false;
    // Without the dense sweep buffers rows are sorted instead.
    if (sweepColumns.SetCount(w + 2))
        std::fill(sweepColumns.begin(), sweepColumns.end(), SweepColumn{0, 0});
    else
        sweepColumns.SetCount(0);
    for (Array<RasterCell>& row : cellRows)
        row.SetCount(0);
    // The box's sums go with the rows' cells.
    if (boxActive)
        std::fill(boxColumns.begin(), boxColumns.begin() + size_t(boxWidth) * size_t(boxHeight), SweepColumn{0, 0});
    boxActive = false;
    return true;
}

void Rasteriser::Reset(int height)
{
    if (boxActive)
        SpillBox();
    minRow = height;
    maxRow = -1;
    cellX = cellY = 0x7FFF;
    cellArea = cellCover = 0;
}

void Rasteriser::RecordCell(const CellClip& clip)
{
    Walker w(*this, clip);
    w.StoreCell();
    w.Save(*this);
}

void Rasteriser::BeginBox(int xMin, int yMin, int xMax, int yMax, const CellClip& clip)
{
    if (!boxesUsed || boxActive || cellArea != 0 || cellCover != 0 || minRow <= maxRow)
        return;
    const int64_t w = int64_t(xMax) - xMin + 1, h = int64_t(yMax) - yMin + 1;
    if (w <= 0 || h <= 0 || w * h > kBoxCells || xMin < clip.xMin || xMax > clip.xMax || yMin < std::max(clip.yMin, 0)
        || yMax > std::min(clip.yMax, cellRows.GetCount() - 1))
        return;
    // Cells a clip change left in these rows sweep with the next shape.
    for (int row = yMin; row <= yMax; ++row) {
        if (cellRows[row].GetCount() != 0)
            return;
    }
    // Made at the first use: glyph rasterisers, sized for every glyph,
    // never need it. Without it every shape goes to the cell lists.
    if (boxColumns.GetCount() != kBoxCells) {
        if (!boxColumns.SetCount(kBoxCells))
            return;
        std::fill(boxColumns.begin(), boxColumns.end(), SweepColumn{0, 0});
    }
    boxLeft = xMin;
    boxTop = yMin;
    boxWidth = int(w);
    boxHeight = int(h);
    boxActive = true;
}

void Rasteriser::SpillBox()
{
    boxActive = false;
    for (int r = 0; r < boxHeight; ++r) {
        const int row = boxTop + r;
        SweepColumn* sums = boxColumns.GetData() + size_t(r) * size_t(boxWidth);
        for (int x = 0; x < boxWidth; ++x) {
            int64_t area = sums[x].area, cover = sums[x].cover;
            sums[x] = SweepColumn{0, 0};
            // Sums beyond an int go as several cells of the same column.
            while (area != 0 || cover != 0) {
                RasterCell* cell = cellRows[row].AddEmpty();
                if (!cell)
                    break; // lost: that pixel draws lighter
                cell->x = boxLeft + x;
                cell->area = ClampInt(area);
                cell->cover = ClampInt(cover);
                area -= cell->area;
                cover -= cell->cover;
                minRow = std::min(minRow, row);
                maxRow = std::max(maxRow, row);
            }
        }
    }
}

void Rasteriser::MoveTo(int x, int y, const CellClip& clip)
{
    if (boxActive)
        SpillBox();
    int64_t cx = ClampCoord(x);
    int64_t cy = ClampCoord(y);
    Walker w(*this, clip);
    w.SetCell(int(cx >> 8), int(cy >> 8));
    w.Save(*this);
    rasterX = int(cx);
    rasterY = int(cy);
}

void Rasteriser::Edge(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const CellClip& clip)
{
    if (boxActive)
        SpillBox();
    Walker w(*this, clip);
    w.EdgeCells(x1, y1, x2, y2);
    w.Save(*this);
}

void Rasteriser::LineTo(int x, int y, const CellClip& clip)
{
    Edge(rasterX, rasterY, ClampCoord(x), ClampCoord(y), clip);
    rasterX = int(ClampCoord(x));
    rasterY = int(ClampCoord(y));
}

void Rasteriser::AddPath(const PathPoint* points, int n, int64_t ox, int64_t oy, const CellClip& clip, bool dense)
{
    int lastX = rasterX, lastY = rasterY;
    if (n <= 0)
        return;
    // As for polygons: a path whose points' box lies in the clip and the
    // kept rows (most fills of a map) walks without the clip's tests.
    int cellXMin = INT_MAX, cellXMax = INT_MIN, cellYMin = INT_MAX, cellYMax = INT_MIN;
    for (int i = 0; i < n; ++i) {
        const int ex = int(ClampCoord(points[i].x + ox)) >> 8, ey = int(ClampCoord(points[i].y + oy)) >> 8;
        cellXMin = std::min(cellXMin, ex);
        cellXMax = std::max(cellXMax, ex);
        cellYMin = std::min(cellYMin, ey);
        cellYMax = std::max(cellYMax, ey);
    }
    if (dense)
        BeginBox(cellXMin, cellYMin, cellXMax, cellYMax, clip);
    Walker w(*this, clip);
    const bool inside = w.BoxInside(cellXMin, cellXMax, cellYMin, cellYMax, n);
    const bool boxed = inside && w.InBox(cellXMin, cellXMax, cellYMin, cellYMax);
    if (boxActive && !boxed) {
        SpillBox();
        w = Walker(*this, clip);
    }
    auto walk = [&](auto insideTag, auto boxTag) {
        constexpr bool Inside = decltype(insideTag)::value, Box = decltype(boxTag)::value;
        for (int i = 0; i < n; ++i) {
            const PathPoint& p = points[i];
            int x = int(ClampCoord(p.x + ox));
            int y = int(ClampCoord(p.y + oy));
            // A path that does not open with a move still starts at its first
            // point; the cell left open before may lie anywhere (in the box
            // when the box is in use).
            if (i == 0 && !Box)
                w.SetCell(x >> 8, y >> 8);
            else if (i == 0 || p.kind == PathMove)
                w.SetCell<Inside, Box>(x >> 8, y >> 8);
            else
                w.EdgeCells<Inside, Box>(lastX, lastY, x, y);
            lastX = x;
            lastY = y;
        }
    };
    if (boxed) {
        walk(std::true_type {}, std::true_type {});
    } else if (inside) {
        walk(std::true_type {}, std::false_type {});
        w.minRow = std::min(w.minRow, cellYMin);
        w.maxRow = std::max(w.maxRow, cellYMax);
    } else {
        walk(std::false_type {}, std::false_type {});
    }
    w.Save(*this);
    rasterX = lastX;
    rasterY = lastY;
}

void Rasteriser::AddPolygon(const int* xy, int count, const CellClip& clip)
{
    if (boxActive)
        SpillBox();
    Walker w(*this, clip);
    const int firstX = int(ClampCoord(xy[0])), firstY = int(ClampCoord(xy[1]));
    // The cell left open before may lie anywhere: the checked walk stores it.
    w.SetCell(firstX >> 8, firstY >> 8);
    // A straight edge stays in the box of its ends, so when the corners' box
    // lies in the clip and the kept rows (the pieces of most thin strokes) no
    // cell needs folding or dropping.
    int cellXMin = firstX >> 8, cellXMax = cellXMin, cellYMin = firstY >> 8, cellYMax = cellYMin;
    for (int k = 1; k < count; ++k) {
        const int ex = int(ClampCoord(xy[2 * k])) >> 8, ey = int(ClampCoord(xy[2 * k + 1])) >> 8;
        cellXMin = std::min(cellXMin, ex);
        cellXMax = std::max(cellXMax, ex);
        cellYMin = std::min(cellYMin, ey);
        cellYMax = std::max(cellYMax, ey);
    }
    const bool inside = w.BoxInside(cellXMin, cellXMax, cellYMin, cellYMax, count);
    auto walk = [&](auto insideTag) {
        constexpr bool Inside = decltype(insideTag)::value;
        int lastX = firstX, lastY = firstY;
        for (int k = 1; k < count; ++k) {
            const int x = int(ClampCoord(xy[2 * k])), y = int(ClampCoord(xy[2 * k + 1]));
            w.EdgeCells<Inside>(lastX, lastY, x, y);
            lastX = x;
            lastY = y;
        }
        w.EdgeCells<Inside>(lastX, lastY, firstX, firstY);
    };
    if (inside) {
        walk(std::true_type {});
        // Rows of the box without a cell sweep as nothing.
        w.minRow = std::min(w.minRow, cellYMin);
        w.maxRow = std::max(w.maxRow, cellYMax);
    } else {
        walk(std::false_type {});
    }
    w.Save(*this);
    rasterX = firstX;
    rasterY = firstY;
}

void Rasteriser::AddQuads(const int* xy, int quadCount, const CellClip& clip)
{
    if (quadCount <= 0)
        return;
    // One walker for the run: the thin pieces of a line are many and small,
    // so copying the state in and out for each would weigh.
    Walker w(*this, clip);
    for (int q = 0; q < quadCount; ++q) {
        const int* c = xy + 8 * q;
        const int cellXMin = std::min(std::min(c[0], c[2]), std::min(c[4], c[6])) >> 8;
        const int cellXMax = std::max(std::max(c[0], c[2]), std::max(c[4], c[6])) >> 8;
        const int cellYMin = std::min(std::min(c[1], c[3]), std::min(c[5], c[7])) >> 8;
        const int cellYMax = std::max(std::max(c[1], c[3]), std::max(c[5], c[7])) >> 8;
        if (w.box) {
            if (w.BoxInside(cellXMin, cellXMax, cellYMin, cellYMax, 4) && w.InBox(cellXMin, cellXMax, cellYMin, cellYMax)) {
                // The open cell lies in the box too.
                w.SetCell<true, true>(c[0] >> 8, c[1] >> 8);
                w.EdgeCells<true, true>(c[0], c[1], c[2], c[3]);
                w.EdgeCells<true, true>(c[2], c[3], c[4], c[5]);
                w.EdgeCells<true, true>(c[4], c[5], c[6], c[7]);
                w.EdgeCells<true, true>(c[6], c[7], c[0], c[1]);
                continue;
            }
            w.Save(*this);
            SpillBox();
            w = Walker(*this, clip);
        }
        w.SetCell(c[0] >> 8, c[1] >> 8);
        if (w.BoxInside(cellXMin, cellXMax, cellYMin, cellYMax, 4)) {
            w.EdgeCells<true>(c[0], c[1], c[2], c[3]);
            w.EdgeCells<true>(c[2], c[3], c[4], c[5]);
            w.EdgeCells<true>(c[4], c[5], c[6], c[7]);
            w.EdgeCells<true>(c[6], c[7], c[0], c[1]);
            w.minRow = std::min(w.minRow, cellYMin);
            w.maxRow = std::max(w.maxRow, cellYMax);
        } else {
            w.EdgeCells(c[0], c[1], c[2], c[3]);
            w.EdgeCells(c[2], c[3], c[4], c[5]);
            w.EdgeCells(c[4], c[5], c[6], c[7]);
            w.EdgeCells(c[6], c[7], c[0], c[1]);
        }
    }
    w.Save(*this);
    rasterX = xy[8 * (quadCount - 1)];
    rasterY = xy[8 * (quadCount - 1) + 1];
}

void Rasteriser::CubicTo(int c1x, int c1y, int c2x, int c2y, int x, int y, const CellClip& clip)
{
    int64_t xs[4] = {rasterX, c1x, c2x, x};
    int64_t ys[4] = {rasterY, c1y, c2y, y};
    // A curve wholly above, below or beside the clip leaves in each row only
    // the cover its end points decide, so its chord leaves the same cells.
    // Strokes of huge boxes (round joins far off the canvas) rely on this.
    const int64_t minX = std::min({xs[0], xs[1], xs[2], xs[3]});
    const int64_t maxX = std::max({xs[0], xs[1], xs[2], xs[3]});
    const int64_t minY = std::min({ys[0], ys[1], ys[2], ys[3]});
    const int64_t maxY = std::max({ys[0], ys[1], ys[2], ys[3]});
    const bool outside = maxY < int64_t(clip.yMin) * 256 || minY >= (int64_t(clip.yMax) + 1) * 256 ||
        maxX < int64_t(clip.xMin) * 256 || minX >= (int64_t(clip.xMax) + 1) * 256;
    int64_t n = outside ? 1 : CurveSteps(xs, ys, 4);
    if (n <= 1) {
        LineTo(x, y, clip);
        return;
    }
    // The same holds for a run of steps that all lie on one outer side of
    // the clip: left of it a row keeps only the cover, which the run's ends
    // decide (the cover of consecutive steps adds up to that of the chord);
    // elsewhere nothing shows. Such a run goes in as one chord, so a huge
    // round cap that passes near the clip costs an edge only for the steps
    // beside it, and every pixel inside stays as the steps leave it.
    const int64_t left = int64_t(clip.xMin) * 256, right = (int64_t(clip.xMax) + 1) * 256;
    const int64_t top = int64_t(clip.yMin) * 256, bottom = (int64_t(clip.yMax) + 1) * 256;
    auto sides = [&](int64_t px, int64_t py) {
        return (px < left ? 1 : 0) | (px >= right ? 2 : 0) | (py < top ? 4 : 0) | (py >= bottom ? 8 : 0);
    };
    // The sides that a piece of the curve, from step i0 to step i1, lies on
    // whole: those of the box of its control points, widened by more than
    // the steps' rounding, so that every step of the piece is on them too.
    auto pieceSides = [&](int64_t i0, int64_t i1) {
        const double t0 = double(i0) / double(n), t1 = double(i1) / double(n), third = (t1 - t0) / 3;
        double bx[4], by[4];
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t* v = axis == 0 ? xs : ys;
            double* out = axis == 0 ? bx : by;
            const double p0 = double(v[0]), p1 = double(v[1]), p2 = double(v[2]), p3 = double(v[3]);
            auto at = [&](double t) {
                const double u = 1 - t;
                return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            };
            auto slope = [&](double t) {
                const double u = 1 - t;
                return 3 * (u * u * (p1 - p0) + 2 * u * t * (p2 - p1) + t * t * (p3 - p2));
            };
            out[0] = at(t0);
            out[3] = at(t1);
            out[1] = out[0] + third * slope(t0);
            out[2] = out[3] - third * slope(t1);
        }
        constexpr double kSlack = 16;
        const double x0 = std::min({bx[0], bx[1], bx[2], bx[3]}) - kSlack;
        const double x1 = std::max({bx[0], bx[1], bx[2], bx[3]}) + kSlack;
        const double y0 = std::min({by[0], by[1], by[2], by[3]}) - kSlack;
        const double y1 = std::max({by[0], by[1], by[2], by[3]}) + kSlack;
        return (x1 < double(left) ? 1 : 0) | (x0 >= double(right) ? 2 : 0) | (y1 < double(top) ? 4 : 0)
            | (y0 >= double(bottom) ? 8 : 0);
    };
    constexpr int64_t kPiece = 16;
    int run = sides(rasterX, rasterY);
    bool held = false;
    int heldX = 0, heldY = 0;
    for (int64_t i = 1; i <= n;) {
        // A piece of steps on a side of the run is passed over to its last.
        if (run != 0 && n - i >= kPiece) {
            const int64_t last = i + kPiece - 1;
            const int whole = pieceSides(i - 1, last) & run;
            if (whole != 0) {
                run = whole;
                held = true;
                heldX = ClampInt(CubicAt(xs[0], xs[1], xs[2], xs[3], last, n));
                heldY = ClampInt(CubicAt(ys[0], ys[1], ys[2], ys[3], last, n));
                i = last + 1;
                continue;
            }
        }
        int px = ClampInt(CubicAt(xs[0], xs[1], xs[2], xs[3], i, n));
        int py = ClampInt(CubicAt(ys[0], ys[1], ys[2], ys[3], i, n));
        const int at = sides(ClampCoord(px), ClampCoord(py));
        ++i;
        if ((run & at) != 0) {
            run &= at;
            held = true;
            heldX = px;
            heldY = py;
            continue;
        }
        if (held)
            LineTo(heldX, heldY, clip);
        held = false;
        LineTo(px, py, clip);
        run = at;
    }
    if (held)
        LineTo(heldX, heldY, clip);
}

// ---------------------------------------------------------------- sweep

bool Rasteriser::TakeCoverage(int width, int height, const CellClip& clip, int32_t* out)
{
    if (boxActive)
        SpillBox();
    if (cellArea != 0 || cellCover != 0)
        RecordCell(clip);
    cellX = cellY = 0x7FFF;
    cellArea = cellCover = 0;
    bool ok = height <= cellRows.GetCount() && sweepColumns.GetCount() >= width + 2;
    for (int row = 0; row < cellRows.GetCount(); ++row) {
        Array<RasterCell>& list = cellRows[row];
        if (!ok || row >= height) {
            list.SetCount(0);
            continue;
        }
        // Columns -1 and width take whatever the clip folded there.
        SweepColumn* col = sweepColumns.GetData() + 1;
        for (const RasterCell& cell : list) {
            col[cell.x].area += cell.area;
            col[cell.x].cover += cell.cover;
        }
        list.SetCount(0);
        int64_t cover = 0;
        int32_t* line = out + size_t(row) * size_t(width);
        for (int x = -1; x <= width; ++x) {
            cover += col[x].cover;
            const int64_t v = 512 * cover - col[x].area;
            col[x] = SweepColumn{0, 0};
            if (x >= 0 && x < width) {
                if (v < INT32_MIN / 4 || v > INT32_MAX / 4)
                    ok = false;
                line[x] = int32_t(v);
            } else if (v != 0) {
                ok = false;
            }
        }
        if (cover != 0)
            ok = false;
    }
    minRow = height;
    maxRow = -1;
    return ok;
}

namespace {

void SortCells(RasterCell* cells, int n)
{
    if (n <= 24) {
        for (int i = 1; i < n; ++i) {
            RasterCell c = cells[i];
            int j = i - 1;
            while (j >= 0 && cells[j].x > c.x) {
                cells[j + 1] = cells[j];
                --j;
            }
            cells[j + 1] = c;
        }
        return;
    }
    std::sort(cells, cells + n, [](const RasterCell& a, const RasterCell& b) { return a.x < b.x; });
}

} // namespace

namespace {

// The blends of one row of a sweep: single pixels and short spans here,
// longer spans and patterns through BlendSpan.
struct RowPainter {
    Canvas& canvas;
    int row;
    uint32_t colour;
    uint32_t* line;
    uint32_t a, rb, g;
    int clipLeft, clipRight;
    // Cells lie at most a column outside the clip (the folded ones), so one
    // unsigned comparison tests both sides.
    unsigned clipSpan;
    bool patterned, shortSpans;

    // Locals, so that the blends below need not read the canvas back per
    // pixel.
    RowPainter(Canvas& c, int y, uint32_t colourIn)
        : canvas(c), row(y), colour(colourIn), line(c.RowPixels(y)), a(colourIn >> 24), rb(colourIn & 0x00FF00FFu),
          g((colourIn >> 8) & 0xFFu), clipLeft(c.clipXMin), clipRight(c.clipXMax),
          clipSpan(unsigned(c.clipXMax - c.clipXMin)), patterned(c.pattern != nullptr),
          shortSpans(c.pattern == nullptr && !c.Batching())
    {
    }

    [[gnu::always_inline]] void Pixel(int x, int alpha)
    {
        if (unsigned(x - clipLeft) > clipSpan)
            return;
        if (patterned) {
            canvas.BlendSpan(row, x, x, alpha, colour);
            return;
        }
        uint32_t f = (a * uint32_t(alpha + 1)) >> 8;
        if (f >= 255)
            line[x] = colour | 0xFF000000u;
        else if (f != 0)
            line[x] = BlendPixel(line[x], rb * f, g * f, 256 - f);
    }

    // The spans inside thin strokes and small fills are a few pixels:
    // blended here with the sums BlendSpan makes, longer ones and patterns
    // go to BlendSpan.
    [[gnu::always_inline]] void Span(int x0, int x1, int alpha)
    {
        constexpr int kShortSpan = 16;
        if (shortSpans && x1 - x0 < kShortSpan) {
            x0 = std::max(x0, clipLeft);
            x1 = std::min(x1, clipRight);
            const uint32_t f = (a * uint32_t(alpha + 1)) >> 8;
            if (f >= 255) {
                for (int x = x0; x <= x1; ++x)
                    line[x] = colour | 0xFF000000u;
            } else if (f != 0) {
                BlendPixelRun(line + x0, x1 - x0 + 1, colour, f);
            }
            return;
        }
        canvas.BlendSpan(row, x0, x1, alpha, colour);
    }
};

// A row summed per column, columns first..last (col[i] is pixel i + shift,
// first and last hold sums), walked and cleared. A column whose sums are
// zero reads as no cell, which sweeps the same. The running cover restarts
// on every row, so an open contour cannot bleed into the rows below it.
template <bool NonZero, typename Column>
[[gnu::always_inline]] inline void WalkDenseRow(Column* col, int first, int last, int shift, RowPainter& paint)
{
    int64_t cover = 0;
    int x = first;
    while (x <= last) {
        cover += col[x].cover;
        int64_t ar = col[x].area;
        col[x] = Column{0, 0};
        if (ar != 0) {
            int alpha = CoverageToAlpha<NonZero>(cover - (ar >> 9));
            if (alpha)
                paint.Pixel(x + shift, alpha);
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < last && (col[end].area | col[end].cover) == 0)
            ++end;
        if (end <= last && cover != 0) {
            int alpha = CoverageToAlpha<NonZero>(cover);
            if (alpha)
                paint.Span(x + shift, end - 1 + shift, alpha);
        }
        x = end;
    }
}

} // namespace

// Inlined into the sweep's loop: the rows of a small fill hold two or three
// cells each, so a call for every row weighed.
template <bool NonZero>
[[gnu::always_inline]] inline void Rasteriser::SweepRow(Canvas& canvas, int row, uint32_t colour)
{
    Array<RasterCell>& list = cellRows[row];
    int n = list.GetCount();
    if (n == 0)
        return;
    RasterCell* cells = list.GetData();
    RowPainter paint(canvas, row, colour);

    if (n > 2 && sweepColumns.GetCount() == canvas.width + 2) {
        // Sum the cells per column while finding the row's extent; a sparse
        // row takes its sums back out and is sorted instead. Even the three
        // to eight cells of a thin stroke's row walk their few columns for
        // less than a sort, whose branches the cells' order defeats.
        SweepColumn* col = sweepColumns.GetData() + 1;
        int minX = cells[0].x, maxX = cells[0].x;
        for (int i = 0; i < n; ++i) {
            int cx = cells[i].x;
            minX = std::min(minX, cx);
            maxX = std::max(maxX, cx);
            col[cx].area += cells[i].area;
            col[cx].cover += cells[i].cover;
        }
        if (int64_t(maxX) - minX < 8 * int64_t(n) + 64) {
            WalkDenseRow<NonZero>(col, minX, maxX, 0, paint);
            list.SetCount(0);
            return;
        }
        for (int i = 0; i < n; ++i) {
            col[cells[i].x] = SweepColumn{0, 0};
        }
    }

    // Most rows of small fills and thin strokes hold one or two cells.
    if (n == 2) {
        if (cells[1].x < cells[0].x)
            std::swap(cells[0], cells[1]);
    } else if (n > 2) {
        SortCells(cells, n);
    }
    int64_t cover = 0;
    int i = 0;
    while (i < n) {
        int x = cells[i].x;
        int64_t ar = cells[i].area;
        cover += cells[i].cover;
        for (++i; i < n && cells[i].x == x; ++i) {
            ar += cells[i].area;
            cover += cells[i].cover;
        }
        int start = x;
        if (ar != 0) {
            int alpha = CoverageToAlpha<NonZero>(cover - (ar >> 9));
            if (alpha)
                paint.Pixel(x, alpha);
            start = x + 1;
        }
        // Neighbouring cells leave no span between them (thin strokes).
        if (i < n && cover != 0 && start < cells[i].x) {
            int alpha = CoverageToAlpha<NonZero>(cover);
            if (alpha)
                paint.Span(start, cells[i].x - 1, alpha);
        }
    }
    list.SetCount(0);
}

// The box's rows walked as dense rows, from each row's first column that
// holds sums to its last, as the cell lists of the same cells would be.
template <bool NonZero>
void Rasteriser::SweepBox(Canvas& canvas, uint32_t colour)
{
    SweepColumn* const box = boxColumns.GetData();
    if (boxHeight <= 64) {
        for (int r = 0; r < boxHeight; ++r)
            __builtin_prefetch(canvas.RowPixels(boxTop + r) + boxLeft, 1);
    }
    for (int r = 0; r < boxHeight; ++r) {
        SweepColumn* col = box + size_t(r) * size_t(boxWidth);
        int first = 0, last = boxWidth - 1;
        while (first <= last && (col[first].area | col[first].cover) == 0)
            ++first;
        if (first > last)
            continue;
        while ((col[last].area | col[last].cover) == 0)
            --last;
        RowPainter paint(canvas, boxTop + r, colour);
        WalkDenseRow<NonZero>(col, first, last, boxLeft, paint);
    }
}

void Rasteriser::Sweep(Canvas& canvas, uint32_t colour)
{
    if (boxActive) {
        // The open cell lies in the box, as every cell since it began.
        if (cellArea != 0 || cellCover != 0) {
            if (cellX >= boxLeft && cellX < boxLeft + boxWidth && cellY >= boxTop && cellY < boxTop + boxHeight) {
                SweepColumn& sums = boxColumns[(cellY - boxTop) * boxWidth + (cellX - boxLeft)];
                sums.area += cellArea;
                sums.cover += cellCover;
            } else {
                SpillBox();
            }
        }
    }
    if (boxActive) {
        boxActive = false;
        cellX = cellY = 0x7FFF;
        cellArea = cellCover = 0;
        if (!canvas.clipValid || !canvas.pixels)
            std::fill(boxColumns.begin(), boxColumns.begin() + size_t(boxWidth) * size_t(boxHeight), SweepColumn{0, 0});
        else if (canvas.strokeRule)
            SweepBox<true>(canvas, colour);
        else
            SweepBox<false>(canvas, colour);
        minRow = canvas.height;
        maxRow = -1;
        return;
    }
    if (cellArea != 0 || cellCover != 0)
        RecordCell(canvas.Clip());
    cellX = cellY = 0x7FFF;
    // The pixels of a small shape somewhere on a large canvas are seldom in
    // the cache: ask for every row's first one before blending any, so the
    // reads overlap instead of waiting one after another.
    if (canvas.clipValid && canvas.pixels && maxRow - minRow < 64) {
        for (int row = minRow; row <= maxRow; ++row) {
            const Array<RasterCell>& list = cellRows[row];
            if (list.GetCount() > 0)
                __builtin_prefetch(canvas.RowPixels(row) + std::clamp(list[0].x, 0, canvas.width - 1), 1);
        }
    }
    if (!canvas.clipValid || !canvas.pixels) {
        for (int row = minRow; row <= maxRow; ++row)
            cellRows[row].SetCount(0);
    } else if (canvas.strokeRule) {
        for (int row = minRow; row <= maxRow; ++row)
            SweepRow<true>(canvas, row, colour);
    } else {
        for (int row = minRow; row <= maxRow; ++row)
            SweepRow<false>(canvas, row, colour);
    }
    minRow = canvas.height;
    maxRow = -1;
    cellArea = cellCover = 0;
}
