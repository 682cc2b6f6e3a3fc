#pragma once

#include <memory>

#include "features/BufferBuilder.h"
#include "features/Geometry.h"
#include "features/OverlayGraph.h"
#include "foundation/Array.h"

// One cell of the grid: its own overlay of the buffers whose label points
// fall inside it.
struct GridCell {
    GridCell();
    ~GridCell();
    GridCell(GridCell&&) = default;
    GridCell& operator=(GridCell&&) = default;

    BoundingBox box;
    std::unique_ptr<OverlayGraph> graph; // made with the cell's first buffer
    Geometry result;                     // the united area after Merge
};

// Unites the buffers of many geometries cell by cell over a 32 x 32 grid, so
// that each overlay stays small. Buffers in different cells are not united
// with each other. Use: Init once, AddBuffered for each geometry, Merge once.
class GridUnion {
public:
    static constexpr int Size = 32;

    bool Init(double minX, double minY, double maxX, double maxY);
    bool AddBuffered(const Geometry& geometry, double distance);
    bool Merge(Array<Geometry>& output);

    double GetCellWidth() const { return m_cellWidth; }
    double GetCellHeight() const { return m_cellHeight; }
    // Column and row of the cell that holds a label point, clamped to the grid.
    void CellOf(double x, double y, int& column, int& row) const;
    int GetCellCount() const { return m_cells.GetCount(); }
    // How far a zone of that distance is simplified before it enters its
    // cell: half a unit at most, and less than its arcs' vertices stand off
    // their neighbours' chords, so that a thin zone keeps its width and the
    // rounded ends that reach the full distance.
    static double SimplifyTolerance(double distance);

private:
    double m_cellWidth = 0;
    double m_cellHeight = 0;
    int m_size = Size;
    double m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
    Array<GridCell> m_cells;
    BufferBuilder m_builder;
};
