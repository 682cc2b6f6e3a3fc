#include "features/GridUnion.h"

#include <cmath>

GridCell::GridCell() = default;

GridCell::~GridCell() = default;

bool GridUnion::Init(double minX, double minY, double maxX, double maxY)
{
    m_size = Size;
    m_minX = minX;
    m_minY = minY;
    m_maxX = maxX;
    m_maxY = maxY;
    m_cellWidth = std::fabs(maxX - minX) * 0.03125;
    m_cellHeight = std::fabs(maxY - minY) * 0.03125;
    m_cells.Clear();
    if (!m_cells.Reserve(Size * Size))
        return false;
    // Row by row from the minimum y, column by column within a row.
    for (int row = 0; row < Size; row++) {
        for (int column = 0; column < Size; column++) {
            GridCell* cell = m_cells.AddEmpty();
            cell->box = BoundingBox { minX + column * m_cellWidth, minY + row * m_cellHeight,
                minX + (column + 1) * m_cellWidth, minY + (row + 1) * m_cellHeight };
        }
    }
    return true;
}

namespace {

int CellIndex(double offset, double size)
{
    double k = size > 0 ? std::trunc(offset / size) : 0;
    // NaN and huge values fall to the border cells instead of overflowing.
    if (!(k >= 0))
        return 0;
    if (k > GridUnion::Size - 1)
        return GridUnion::Size - 1;
    return static_cast<int>(k);
}

} // namespace

void GridUnion::CellOf(double x, double y, int& column, int& row) const
{
    column = CellIndex(x - m_minX, m_cellWidth);
    row = CellIndex(y - m_minY, m_cellHeight);
}

double GridUnion::SimplifyTolerance(double distance)
{
    return std::fmin(0.5, std::fabs(distance) * 0.004);
}

bool GridUnion::AddBuffered(const Geometry& geometry, double distance)
{
    if (m_cells.GetCount() != Size * Size)
        return false;
    Geometry buffer;
    if (!m_builder.Build(geometry, buffer, distance, false, false))
        return false;
    buffer.Generalize(SimplifyTolerance(distance));

    double x = 0, y = 0;
    if (buffer.ComputeAreaLabelPoint()) {
        x = buffer.labelPoint.x;
        y = buffer.labelPoint.y;
    }
    int column, row;
    CellOf(x, y, column, row);
    GridCell& cell = m_cells[row * Size + column];
    if (!cell.graph) {
        cell.graph.reset(new (std::nothrow) OverlayGraph(0.01));
        if (!cell.graph)
            return false;
    }
    return cell.graph->AddArea(1, buffer);
}

namespace {

bool UniteCell(OverlayGraph& g)
{
    if (!g.BuildEdges())
        return false;
    g.ClearVertices();
    if (!g.MeasureEdges() || !g.LinkEdges() || !g.BuildFaces())
        return false;
    if (g.GetSourceCount() == 0)
        return true;
    if (!g.ComputeFaceCentroids() || !g.AssignFaceSources(OverlayDissolveKeep) || !g.CoveredAreasHold())
        return false;
    const double before = g.KeptArea();
    g.DissolveEqualFaces();
    return g.LinkEdges() && g.BuildFaces() && g.ComputeFaceCentroids() && g.AssignFaceSources(OverlayDissolveKeep)
        && g.KeptAreaHolds(before);
}

} // namespace

bool GridUnion::Merge(Array<Geometry>& output)
{
    bool ok = true;
    for (GridCell& cell : m_cells) {
        if (!cell.graph || cell.graph->GetVertexCount() == 0)
            continue;
        OverlayGraph& g = *cell.graph;
        cell.result.Init(GeometryArea);
        if (!UniteCell(g)) {
            // A cell that cannot be built is left out; one that lost area
            // would hand back a zone with a piece missing.
            if (g.LostArea())
                ok = false;
            continue;
        }
        for (int k = 1; k < g.GetAreaNum(); k++) {
            int32_t id;
            if (g.GetFace(k).points.GetCount() > 0)
                g.GetArea(k, id, cell.result, true);
        }
    }

    output.SetCount(0);
    for (GridCell& cell : m_cells) {
        if (cell.result.parts.GetCount() == 0 || cell.result.parts[0].GetCount() == 0)
            continue;
        if (!output.Add(cell.result)) {
            ok = false;
            break;
        }
    }
    m_cells.Clear();
    return ok;
}
