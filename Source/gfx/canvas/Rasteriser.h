#pragma once

#include <cstdint>

#include "foundation/Array.h"

// A cell's summed coverage as alpha under the non-zero or even-odd rule.
template <bool NonZero>
inline int CoverageToAlpha(int64_t c)
{
    if (c < 0)
        c = -c;
    if constexpr (NonZero) {
        return c > 255 ? 255 : int(c);
    } else {
        int e = int(c & 511);
        return e < 256 ? e : 511 - e;
    }
}

class Canvas;
struct PathPoint;

// Signed area and cover that the edges crossing one pixel cell leave there.
struct RasterCell {
    int x;
    int area;
    int cover;
};

// The clip the cells are cut to: absolute pixels, inclusive bounds.
struct CellClip {
    int xMin;
    int yMin;
    int xMax;
    int yMax;
};

// The exact-area cell rasteriser behind the canvas's fills and strokes:
// edges in 24.8 absolute coordinates leave cells per pixel row, and a sweep
// blends the rows into the canvas. Its state is its own; the canvas drives
// it and hands it the clip with every call.
class Rasteriser {
public:
    // Rows for a canvas of that size; false when they cannot be had.
    bool Resize(int width, int height);
    // Forgets the open cell and the rows touched so far.
    void Reset(int height);
    // Forgets the rows touched so far; their cells stay for the next sweep
    // that reaches them.
    void ForgetRows(int height)
    {
        if (boxActive)
            SpillBox();
        minRow = height;
        maxRow = -1;
    }

    // The cells of the quads and paths that follow, up to the next sweep,
    // summed straight into a dense box of columns (cells xMin..xMax by
    // yMin..yMax) instead of cell lists, when the box is small, lies in the
    // clip and its rows hold nothing yet; the sweep then walks the box's
    // rows as dense rows. Edges that leave the box, and every other way of
    // adding edges, move the sums back to the cell lists first. The pixels
    // are the same either way.
    void BeginBox(int xMin, int yMin, int xMax, int yMax, const CellClip& clip);
    // Whether BeginBox uses the box; tests turn it off to compare.
    static inline bool boxesUsed = true;

    // The current point, and edges from it.
    void MoveTo(int x, int y, const CellClip& clip);
    void LineTo(int x, int y, const CellClip& clip);
    void CubicTo(int c1x, int c1y, int c2x, int c2y, int x, int y, const CellClip& clip);
    int CurrentX() const { return rasterX; }
    int CurrentY() const { return rasterY; }
    // A closed polygon of count corners (x, y pairs, 24.8): the same cells
    // as MoveTo to the first and LineTo through the others back to it.
    void AddPolygon(const int* xy, int count, const CellClip& clip);
    // Quads of four corners each (eight ints, 24.8, already within the
    // coordinate clamp): the same cells as AddPolygon of each in turn.
    void AddQuads(const int* xy, int quadCount, const CellClip& clip);
    // The edges of a path shifted by (dx, dy) in 24.8.
    // dense: the path may go to the dense box (BeginBox) when it lies in it.
    void AddPath(const PathPoint* points, int count, int64_t dx, int64_t dy, const CellClip& clip, bool dense = false);

    // For a rasteriser sized to one glyph's box (clip 0..width-1 by
    // 0..height-1): the recorded cells resolved into 512 times the running
    // cover minus the cell area per pixel, row after row into out, and
    // cleared. False when a row's cover does not come back to zero at the
    // box's right (an open outline) or a value does not fit.
    bool TakeCoverage(int width, int height, const CellClip& clip, int32_t* out);

    // Blends the recorded cells into the canvas in colour, non-zero or
    // even-odd as the canvas's stroke rule says, and clears them.
    void Sweep(Canvas& canvas, uint32_t colour);

private:
    struct Walker;

    void RecordCell(const CellClip& clip);
    // The box's sums as cells of the rows, the box cleared and let go.
    void SpillBox();
    template <bool NonZero>
    void SweepBox(Canvas& canvas, uint32_t colour);
    void Edge(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const CellClip& clip);
    template <bool NonZero>
    void SweepRow(Canvas& canvas, int row, uint32_t colour);

    Array<Array<RasterCell>> cellRows;
    int cellX = 0x7FFF;
    int cellY = 0x7FFF;
    int64_t cellArea = 0;
    int64_t cellCover = 0;
    int minRow = 0;
    int maxRow = -1;
    int rasterX = 0; // the current point (24.8, absolute)
    int rasterY = 0;
    // Per-column area and cover of the row being swept (columns -1..width),
    // used instead of sorting when a row's cells are dense. Side by side, so
    // the column walk reads one place per column.
    struct SweepColumn {
        int64_t area;
        int64_t cover;
    };
    Array<SweepColumn> sweepColumns;
    // The dense box (BeginBox): boxWidth columns a row from boxLeft, rows
    // from boxTop; zero wherever the box is not in use.
    static constexpr int kBoxCells = 4096;
    Array<SweepColumn> boxColumns;
    int boxLeft = 0;
    int boxTop = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    bool boxActive = false;
};
