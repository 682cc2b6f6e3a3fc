#pragma once

#include <cstdint>

#include "features/Geometry.h"
#include "features/RTree.h"
#include "foundation/Array.h"
#include "foundation/Point.h"
#include "foundation/String.h"

// Planar overlay of lines and areas. Chains of vertices are noded as they
// are added (snapped within the tolerance and split where they meet), Build
// cuts them into edges between junctions, traces the faces and keeps or drops
// each face by the sources (input areas) that contain it.
//
// Source ids up to 0x3fffffff belong to the first operand, ids with bit 30
// set to the second. Build modes: 1 keep every face, 10 intersection, 11
// difference (first without second), anything else union; 2 and 3 also
// dissolve the edges between faces of equal text or value.

constexpr int32_t OverlaySecondOperand = 0x40000000;

// What code that drives a graph reports when a step fails: "topo." and the
// name of the operation. The graph itself writes no message.
namespace TopoFailure {
inline constexpr char AddPolyline[] = "topo.AddPolyline";
inline constexpr char AddPolylineAux[] = "topo.AddPolylineAux";
inline constexpr char AddArea[] = "topo.AddArea";
inline constexpr char AddPolygon[] = "topo.AddPolygon";
inline constexpr char Build[] = "topo.Build";
inline constexpr char GetArea[] = "topo.GetArea";
inline constexpr char GetAreaNum[] = "topo.GetAreaNum";
inline constexpr char GetPolyline[] = "topo.GetPolyline";
inline constexpr char GetPolylineNum[] = "topo.GetPolylineNum";
// An input area that crosses itself, has a ring of fewer than three points or
// unusable coordinates.
inline constexpr char InvalidGeometry[] = "Invalid geometry!";
} // namespace TopoFailure

enum OverlayMode : int {
    OverlayUnion = 0,
    OverlayAll = 1,
    OverlayDissolve = 2,
    OverlayDissolveKeep = 3,
    OverlayIntersection = 10,
    OverlayDifference = 11,
};

// A vertex of a chain. A negative id is the complement of the chain id and
// marks a node, where an edge must end. next < 1 means no successor: vertex
// 0 always starts a chain.
struct OverlayVertex {
    int32_t id = 0;
    int32_t next = -1;
    double x = 0;
    double y = 0;
};

// An edge between two nodes. Ends are coded j (start end of edge j) and ~j
// (its end end); link* hold the next end counter-clockwise around the node.
struct OverlayEdge {
    int32_t id = 0;
    int32_t pointCount = 0; // 0: dropped or dissolved
    Array<Point> points;
    int32_t top = 0, bottom = 0, left = 0, right = 0; // extreme point indexes
    double areaTerm = 0; // about a graph-wide height; only sums over closed walks mean anything
    double length = 0;
    int32_t linkStart = 0, linkEnd = 0;
    int32_t faceLeft = -1, faceRight = -1;
};

struct OverlayFace {
    int32_t slotA = -1;
    int32_t slotB = -1;
    Array<int> ringCounts;
    Array<Point> points; // rings one after another, not closed
    String text;
    double value = 0;
    double area = 0;
    double perimeter = 0;
    double labelX = 0;
    double labelY = 0;
};

struct OverlaySource {
    int32_t id = 0;
    int32_t ringCount = 0;
    Array<int32_t> ringCounts;
    int32_t pointCount = 0;
    Array<Point> points;
    String text;
    double value = 0;
    // Its outline was never added (others cover it), or it is one of many
    // piled shapes whose union is checked as a whole: the area check passes
    // it by.
    bool unchecked = false;
};

// An edge end while LinkEdges orders the ends around the nodes: its node's
// y and x and its angle as keys that sort as the values do.
struct OverlayEdgeEnd {
    uint64_t y;
    uint64_t x;
    uint64_t angle;
    int32_t code;
};

class OverlayGraph {
public:
    OverlayGraph(double tolerance = 0.01);
    ~OverlayGraph();
    OverlayGraph(const OverlayGraph&) = delete;
    OverlayGraph& operator=(const OverlayGraph&) = delete;

    // Adding. The points of the caller's geometry are snapped in place.
    bool AddPolyline(int32_t id, Geometry& geometry);
    bool AddArea(int32_t id, Geometry& geometry);
    // AddArea without the validity check, for faces a graph of the same
    // tolerance built (valid by construction): the check costs as much as
    // adding them. clear (optional, one flag a point over all rings): the
    // segment from that point to the next comes near nothing else in the
    // graph, so it goes in without noding.
    bool AddBuiltArea(int32_t id, Geometry& geometry, const char* clear = nullptr);
    OverlaySource* AddSourceArea(int32_t id, const Geometry& geometry, bool firstRingOnly);
    int NewVertex(int32_t id, Point& p, bool snap); // index, -1 on failure
    // mode 0 plain, 1 noded, 2 noded without duplicates, 3 clear: the caller
    // knows the new segment comes within no tolerance of any other.
    bool AddVertex(int32_t id, Point& p, int mode);
    int SnapPoint(Point& p);
    bool SegmentNearPoint(int s, int t, int v, Point& out, int& flag) const;
    int SplitSegment(int a, const Point& x); // index of the new node, -1 on failure
    void SetCurrentVertex(int index) { m_current = index; }
    // Whether AddArea refused an area as invalid since the last Clear.
    bool RefusedInvalidArea() const { return m_invalidInput; }
    // Whether the last Build (or a check below) failed because the faces
    // inside a source did not add up to its area, or a dissolve lost some of
    // what it joined: a fault, never a result.
    bool LostArea() const { return m_lostArea; }
    // Area of the faces the last AssignFaceSources kept.
    double KeptArea() const { return m_keptArea; }
    // Finite rings of three or more points that neither cross themselves
    // nor one another, within MaxCoordinate of the origin. With a tolerance,
    // two segments that cross with an end within it of the other segment
    // pass: the noding puts that end on the segment, so they only touch (a
    // hole touching its shell, moved across it by rounding to the layer's
    // decimals).
    static bool IsValidArea(const Geometry& geometry, double tolerance = 0.0);
    // Beyond this doubles are too coarse for the snap tolerance.
    static constexpr double MaxCoordinate = 1e12;

    // Building.
    bool Build(int mode);
    bool BuildEdges();
    bool MeasureEdges();
    bool LinkEdges();
    bool BuildFaces();
    bool ComputeFaceCentroids();
    bool AssignFaceSources(int mode);
    // Checks for callers that run the steps themselves: after AssignFaceSources,
    // and after the dissolve's second AssignFaceSources with the kept area of
    // the first. False (and LostArea) when area went missing.
    bool CoveredAreasHold();
    bool KeptAreaHolds(double before);
    int DissolveEqualFaces();
    // After DissolveEqualFaces: links what is left and builds its faces, each
    // taking the attributes and keep of the faces it joined, without the look
    // upward from holes or the source test (label points stay unset). Where
    // faces of different sources were joined it falls back to the full build,
    // unless anySource: the caller takes the faces without their sources.
    bool RebuildDissolvedFaces(int mode, bool anySource = false);
    bool Compact(int32_t id);
    // The last part of Compact: every edge left with points becomes a chain
    // again; edges and faces are cleared.
    bool RestartChains(int32_t id);

    // Reading.
    int GetAreaNum() const { return m_faces.GetCount(); }
    bool GetArea(int face, int32_t& sourceId, Geometry& area, bool append) const;
    int GetPolylineNum() const { return m_edges.GetCount(); }
    bool GetPolyline(int edge, Geometry& line) const;

    void ClearVertices();
    void ClearEdges();
    void ClearFaces();
    void Clear();

    double GetTolerance() const { return m_tolerance; }
    int GetVertexCount() const { return m_vertices.GetCount(); }
    int GetSourceCount() const { return m_sources.GetCount(); }
    const OverlayVertex& GetVertex(int i) const { return m_vertices[i]; }
    const OverlayEdge& GetEdge(int i) const { return m_edges[i]; }
    const OverlayFace& GetFace(int i) const { return m_faces[i]; }
    OverlaySource& GetSource(int i) { return m_sources[i]; }

private:
    bool AddChain(int32_t id, GeometryPart& part, bool closed, const char* clear = nullptr);
    bool NodePieces(int start, bool nearFirst = false);
    bool FindSegments(double x1, double y1, double x2, double y2, double margin, Array<int>& out);
    bool NearSegments(double x1, double y1, double x2, double y2, double margin, Array<int>& out);
    int SnapToCandidates(Point& p);
    bool SettleNodes();
    int SettleSegment(int s);
    bool GrowDirty();
    int SpotAge(double x, double y);
    int SettleSplit(int a, const Point& x);
    bool JoinVertexToSegment(int v, int a, const Point& foot);
    bool MoveVertices(double px, double py, double qx, double qy);
    bool OrderNearTies();
    bool WalkSum(int end, double& sum, int& count);
    int FindContainingFace(int edge);
    bool TraceFace(int end, int face);
    static bool SplitPinchedRings(OverlayFace& face);
    static bool MarkRepeatedPoints(const OverlayFace& face, Array<char>& repeated, bool& any);
    int SourceRingHits(int source, double x, double y) const;
    double SourceAreaBound(int source, double& perimeter);

    double m_tolerance;
    double m_tolerance2;
    bool m_invalidInput = false;
    double m_refY = 0; // height the edges' area terms are taken about
    Array<OverlayVertex> m_vertices;
    int m_current = -1;
    RTree m_segmentIndex;
    Array<OverlayEdge> m_edges;
    RTree m_edgeIndex;
    bool m_edgeIndexBuilt = false;
    // Bounds of each run of EdgeBlockSegments segments of every edge, built
    // with the edge index: the look upward from a hole passes long edges
    // run by run instead of point by point.
    struct EdgeBlock {
        double minX, maxX, minY;
    };
    static constexpr int EdgeBlockSegments = 16;
    Array<EdgeBlock> m_edgeBlocks;
    Array<int32_t> m_edgeBlockStart; // first block of each edge
    // The ends as LinkEdges sorted them, while the edges stay the same.
    Array<OverlayEdgeEnd> m_ends;
    bool m_endsValid = false;
    // Scratch for grouping the ends by node.
    Array<OverlayEdgeEnd> m_rawEnds;
    Array<int32_t> m_endTable;
    Array<int32_t> m_endGroupOf;
    Array<int32_t> m_endGroupFirst;
    Array<int32_t> m_endGroupSize;
    double m_topY = 0; // highest point of all edges while faces are built
    Array<OverlayFace> m_faces;
    Array<OverlaySource> m_sources;
    RTree m_sourceIndex;
    // y ranges of runs of source ring points (see RingContains): where each
    // source's ranges start in m_sourceBands.
    Array<int> m_sourceBandStart;
    Array<double> m_sourceBands;
    Array<int> m_candidates; // scratch for index queries
    Array<double> m_covered; // area of the faces inside each source
    bool m_lostArea = false;
    double m_keptArea = 0;
    Array<double> m_sourceBounds; // per source: area bound and perimeter
    // Sources before this index were compacted into chains of their outline,
    // whose faces had this area and boundary length.
    int m_absorbedSources = 0;
    double m_absorbedArea = 0;
    double m_absorbedPerimeter = 0;
    Array<Point> m_pointScratch;
    Array<char> m_follows; // scratch for SettleNodes
    // SettleNodes: segments (by first vertex) to look at in the next round.
    Array<char> m_dirty;
    // Segments (by first vertex) that a split, an unnoded addition or the
    // pass limit left for SettleNodes to check.
    Array<char> m_touched;
    bool m_allTouched = false;
    Array<int> m_age; // where each vertex's chain starts
    Array<int> m_settleCandidates;
    Array<int> m_moveScratch;
    Array<int> m_moveKeys;
    Array<RTreeEntry> m_near; // AddVertex's one search, by id
};
