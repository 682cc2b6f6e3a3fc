#pragma once

#include <cstdint>

#include "features/Geometry.h"
#include "features/OverlayGraph.h"

// An edge's box, widened by the clearance, while a ring is tested.
struct RingEdgeBox {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    int edge = 0;
};

// Buffers of points, lines and areas. The geometry is covered with simple
// shapes (half-disks and sectors at vertices, rectangles along segments) that
// are united in an overlay graph; shrinking and bands take a second overlay
// of the area against that union. Along lines, runs of gentle turns go in as
// one ring each, with the inner corners where the offsets cross: the union
// of their shapes, without the overlaps for the graph to resolve. Distances
// are in map units.
class BufferBuilder {
public:
    BufferBuilder();
    ~BufferBuilder();
    BufferBuilder(const BufferBuilder&) = delete;
    BufferBuilder& operator=(const BufferBuilder&) = delete;

    // The buffer of source as an area in result. band: only the ring-shaped
    // band (outside for positive distances, inside for negative ones);
    // firstPart: only the first point, part or outer ring. Negative distances
    // are for areas only.
    bool Build(const Geometry& source, Geometry& result, double distance, bool band, bool firstPart);

    bool AddShapes(const Geometry& geometry, double distance, bool band, bool firstPart);
    // After AddShapes for many geometries (each at its own distance): unites
    // everything added; the united faces are then the graph's (GetGraph,
    // faces from 1). False when nothing was added or the union failed.
    bool UniteAdded();
    bool AddDisk(const Point& p);
    // kind 0 every turn, 1 right turns only... as the path walker asks: 1
    // skips right turns, 2 skips left turns; a reversal (p == r) is a cap.
    bool AddJoin(const Point& p, const Point& q, const Point& r, int kind);
    // kind 0 the full rectangle, 1 its right half, 2 its left half.
    bool AddSegment(const Point& a, const Point& b, int kind);
    // The join at q (kind 0) and the full rectangle of q -> r in one shape.
    bool AddJoinAndSegment(const Point& p, const Point& q, const Point& r);
    bool AddPathPoint(const Point& p, int kind);
    bool ClosePath(int kind);
    bool AddShape();

    OverlayGraph& GetGraph() { return m_graph; }

private:
    bool CanMitre(const Point& p, const Point& q, const Point& r) const;
    bool BuildRun(const Point* pts, int first, int last);
    bool AddRun(const Point* pts, int first, int last);
    bool AddLinePart(const Point* pts, int n);
    int JoinFan(const Point& p, const Point& q, const Point& r, int kind, bool& right);
    bool CollectFaces(Geometry& out);
    bool SetPieceAside();
    bool CompactOrSetAside();
    bool UnitePieces(const Geometry& source, double distance, bool band, bool firstPart);

    // A working graph whose outline outgrows this at a compaction is united
    // and set aside, so that compactions stay cheap on long lines.
    static constexpr int PieceVertices = 512;
    // Segments' worth of shapes added between compactions.
    static constexpr int CompactSegments = 384;
    // Turns a line may put into one ring.
    static constexpr int MaxRunSegments = 64;

    OverlayGraph m_graph;
    int32_t m_shapeId = 0;
    double m_distance = 100.0;
    int m_state = 0;
    int m_shapeCounter = 0;
    int m_shapeWeight = 1; // segments the shape being added stands for
    Point m_beforeLast;
    Point m_last;
    Point m_first;
    Point m_second;
    Geometry m_shape;
    Array<Point> m_fan; // arc of the join being added
    Array<Point> m_left; // left side of a run, in walking order
    Array<Point> m_line; // line part without repeated points
    Array<RingEdgeBox> m_boxes; // scratch for the clearance test
    Array<Geometry> m_pieces; // united outlines set aside
    Array<char> m_clear; // per point of the pieces: its segment needs no noding
    // Cells a line's buffer may reach, each stamped when a shape in the
    // working graph reaches it: a run's segment meeting no stamped cell is
    // near nothing in the graph and goes in without its search.
    bool SetUpCells(const Point* pts, int n);
    bool SegmentMeetsCells(const Point& a, const Point& b) const;
    void StampCells(const GeometryPart& ring);
    Array<int32_t> m_cells;
    int m_cellsX = 0, m_cellsY = 0;
    double m_cellX0 = 0, m_cellY0 = 0, m_cellInverse = 0, m_cellMargin = 0;
    int32_t m_stamp = 0;
    bool m_cellsReady = false; // set up for the line part being added
    bool m_cellsLive = false; // the stamps hold all the working graph holds
    bool m_shapeClear = false; // the shape being added keeps clear of itself
    Array<int> m_pieceFirst; // each piece's first point in m_clear
};
