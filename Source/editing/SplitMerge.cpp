#include "editing/SplitMerge.h"
#include "editing/ToolCommands.h"

#include "cloud/EditSave.h"
#include "features/OverlayGraph.h"
#include "features/Record.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerRecording.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace Editing {

namespace {

constexpr int32_t kSplitLineId = 100000;

bool Fail(const char* what)
{
    LogMessage(LogError, what, nullptr);
    return false;
}

// Splits one area record by the line. Every piece is built and completed
// before the source record goes, so a piece that fails leaves the table as
// it was. The number of pieces added; 0 when the line did not cut it.
} // namespace

bool SplitAreaGeometry(const Geometry& source, const Geometry& cut, std::vector<Geometry>& pieces)
{
    pieces.clear();
    OverlayGraph graph(0.01);
    Geometry line;
    line.CopyFrom(cut);
    if (!graph.AddPolyline(kSplitLineId, line))
        return Fail(TopoFailure::AddPolyline);
    Geometry area;
    area.CopyFrom(source);
    if (!graph.AddArea(1, area))
        return Fail(TopoFailure::AddArea);
    if (graph.GetVertexCount() == 0 || !graph.BuildEdges() || graph.GetPolylineNum() == 0)
        return Fail(TopoFailure::Build);
    graph.ClearVertices();
    if (!graph.MeasureEdges() || !graph.LinkEdges() || !graph.BuildFaces()
        || (graph.GetSourceCount() > 0 && (!graph.ComputeFaceCentroids() || !graph.AssignFaceSources(OverlayAll))))
        return Fail(TopoFailure::Build);
    for (int face = 1; face < graph.GetAreaNum(); ++face) {
        int32_t id = 0;
        Geometry piece;
        if (!graph.GetArea(face, id, piece, false))
            return Fail(TopoFailure::GetArea);
        if (id == 1 && piece.parts.GetCount() > 0)
            pieces.push_back(std::move(piece));
    }
    return true;
}

namespace {

// Each piece becomes a copy of the source record with its own geometry, a
// new RVID and RVACTION "O"; the source goes only after every piece was
// built. The count of pieces added, 0 when nothing changed.
int ReplaceByPieces(LayerVector& layer, int index, const CalculationUnits& units, std::vector<Geometry>& geoms,
    size_t fewest)
{
    Table& table = layer.table;
    const int rvid = table.FindField("RVID");
    const int action = table.FindField("RVACTION");
    std::vector<std::unique_ptr<Record>> pieces;
    for (Geometry& piece : geoms) {
        auto record = std::make_unique<Record>();
        if (!table.Populate(*record) || !table.GetRecord(index, *record, false, nullptr))
            return 0;
        piece.UpdateBox();
        if (!layer.CreateGeometry(piece, *record, units, 2, false))
            return 0;
        if (rvid >= 0) {
            String guid;
            NewGuid(guid);
            record->values[rvid].SetText(guid.GetText());
        }
        if (action >= 0)
            record->values[action].SetText("O");
        pieces.push_back(std::move(record));
    }
    if (pieces.size() < fewest)
        return 0;
    if (!table.DeleteRecord(index, 2))
        return 0;
    int added = 0;
    for (auto& piece : pieces) {
        if (!table.AddRecord(*piece, 3)) {
            LogMessage(LogError, "Record insert error!", nullptr);
            break;
        }
        ++added;
    }
    return added;
}

int SplitArea(LayerVector& layer, int index, const CalculationUnits& units, const Record& source, const Geometry& cut)
{
    CallTrace trace("App::ProcessSplitArea");
    std::vector<Geometry> faces;
    if (!SplitAreaGeometry(source.geometry, cut, faces))
        return 0;
    // One piece is the area itself: the line missed it or only touched it.
    return ReplaceByPieces(layer, index, units, faces, 2);
}

// Finite points within the range the overlay can snap.
bool UsableLine(const Geometry& g)
{
    if (g.GetPointCount() == 0)
        return false;
    for (int p = 0; p < g.parts.GetCount(); ++p) {
        for (int k = 0; k < g.parts[p].GetCount(); ++k) {
            const Point& q = g.parts[p][k];
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > OverlayGraph::MaxCoordinate
                || std::fabs(q.y) > OverlayGraph::MaxCoordinate)
                return false;
        }
    }
    return true;
}

// The edges of the lines' noded graph with source id 1, each as one line.
// False when a step of the graph failed (the message said which).
bool NodedPieces(const Geometry* cut, const Geometry& source, std::vector<Geometry>& out, const char* sourceFailure)
{
    OverlayGraph graph(0.01);
    if (cut) {
        Geometry line;
        line.CopyFrom(*cut);
        if (!graph.AddPolyline(kSplitLineId, line))
            return Fail(TopoFailure::AddPolylineAux);
    }
    Geometry own;
    own.CopyFrom(source);
    if (!graph.AddPolyline(1, own))
        return Fail(sourceFailure);
    if (graph.GetVertexCount() == 0 || !graph.BuildEdges())
        return Fail(TopoFailure::Build);
    graph.ClearVertices();
    if (graph.GetPolylineNum() > 0 && (!graph.MeasureEdges() || !graph.LinkEdges()))
        return Fail(TopoFailure::Build);
    // How many edge ends meet at each node: a piece runs on through a node
    // where only it meets itself (the graph may end edges there too).
    std::map<std::pair<double, double>, int> degree;
    std::vector<std::vector<Point>> runs;
    for (int e = 0; e < graph.GetPolylineNum(); ++e) {
        const OverlayEdge& edge = graph.GetEdge(e);
        if (edge.pointCount < 2)
            continue;
        const Point& a = edge.points[0];
        const Point& b = edge.points[edge.pointCount - 1];
        ++degree[{a.x, a.y}];
        ++degree[{b.x, b.y}];
        if (edge.id != 1)
            continue;
        runs.emplace_back();
        for (int k = 0; k < edge.pointCount; ++k)
            runs.back().push_back(edge.points[k]);
    }
    const auto passes = [&](const Point& p) { return degree[{p.x, p.y}] == 2; };
    const auto same = [](const Point& p, const Point& q) { return p.x == q.x && p.y == q.y; };
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < runs.size() && !joined; ++i) {
            for (size_t j = 0; j < runs.size() && !joined; ++j) {
                if (i == j || runs[i].empty() || runs[j].empty())
                    continue;
                std::vector<Point>& a = runs[i];
                std::vector<Point>& b = runs[j];
                // A closed run (a ring of the line) stays as it is.
                if (same(a.front(), a.back()) || same(b.front(), b.back()))
                    continue;
                if (same(a.back(), b.back()))
                    std::reverse(b.begin(), b.end());
                else if (same(a.front(), b.front()))
                    std::reverse(a.begin(), a.end());
                else if (same(a.front(), b.back())) {
                    std::reverse(a.begin(), a.end());
                    std::reverse(b.begin(), b.end());
                }
                if (!same(a.back(), b.front()) || !passes(a.back()))
                    continue;
                a.insert(a.end(), b.begin() + 1, b.end());
                b.clear();
                joined = true;
            }
        }
    }
    out.clear();
    for (const std::vector<Point>& run : runs) {
        if (run.size() < 2)
            continue;
        Geometry piece;
        piece.Init(GeometryLine);
        GeometryPart* part = piece.parts.AddEmpty();
        if (!part)
            return false;
        part->SetCount(0);
        for (const Point& p : run) {
            if (!part->Add(p))
                return false;
        }
        out.push_back(std::move(piece));
    }
    return true;
}

double TotalLength(const std::vector<Geometry>& pieces)
{
    double sum = 0;
    for (const Geometry& g : pieces)
        sum += g.GetLength(false);
    return sum;
}

// Splits one line record where the line crosses it. As for areas, every
// piece is complete before the source goes; pieces that do not add up to
// the source's length (a stretch running along the cut) split nothing.
int SplitLine(LayerVector& layer, int index, const CalculationUnits& units, const Record& source, const Geometry& cut)
{
    CallTrace trace("App::ProcessSplitLine");
    if (!UsableLine(cut) || !UsableLine(source.geometry))
        return 0;
    // The record's own crossings cut it too: only more pieces than those mean
    // the line met it.
    std::vector<Geometry> alone;
    std::vector<Geometry> cutPieces;
    if (!NodedPieces(nullptr, source.geometry, alone, TopoFailure::AddPolyline)
        || !NodedPieces(&cut, source.geometry, cutPieces, TopoFailure::AddPolyline))
        return 0;
    if (cutPieces.size() <= alone.size())
        return 0;
    const double length = source.geometry.GetLength(false);
    if (std::fabs(TotalLength(cutPieces) - length) > 1e-6 * std::max(1.0, length)) {
        LogMessage(LogError, TopoFailure::Build, "The pieces do not cover the line.");
        return 0;
    }
    return ReplaceByPieces(layer, index, units, cutPieces, 1);
}

// Whether the tap is closer than half a map unit to a vertex or, beside it,
// to a segment of the geometry.
bool LineHit(const Geometry& g, const Point& tap)
{
    constexpr double kNear = 0.25; // squared
    const bool ring = g.type == GeometryArea;
    for (int p = 0; p < g.parts.GetCount(); ++p) {
        const GeometryPart& part = g.parts[p];
        const int n = part.GetCount();
        for (int k = 0; k < n; ++k) {
            const Point& b = part[k];
            const double dx = tap.x - b.x, dy = tap.y - b.y;
            if (dx * dx + dy * dy < kNear)
                return true;
            if (g.type == GeometryPoint || (k == 0 && !ring))
                continue;
            const Point& a = part[k == 0 ? n - 1 : k - 1];
            const double sx = b.x - a.x, sy = b.y - a.y;
            const double length2 = sx * sx + sy * sy;
            if (length2 == 0)
                continue;
            const double t = ((tap.x - a.x) * sx + (tap.y - a.y) * sy) / length2;
            if (!(t > 0 && t < 1))
                continue;
            const double cross = (tap.x - a.x) * sy - (tap.y - a.y) * sx;
            if (cross * cross / length2 < kNear)
                return true;
        }
    }
    return false;
}

// Merges the listed line records into one record with a part per edge of
// their noded graph, built on the primary one. The new record is in the
// table before any source goes.
bool MergeLines(LayerVector& layer, const std::vector<int>& list, int primary, const CalculationUnits& units)
{
    CallTrace trace("App::ProcessMergeLine");
    Table& table = layer.table;
    Record work;
    if (!table.Populate(work))
        return false;
    OverlayGraph graph(0.01);
    for (int index : list) {
        if (!table.GetRecord(index, work, false, nullptr) || !UsableLine(work.geometry))
            continue;
        Geometry line;
        line.CopyFrom(work.geometry);
        if (!graph.AddPolyline(1, line))
            return Fail(TopoFailure::AddPolyline);
    }
    if (graph.GetVertexCount() > 0) {
        if (!graph.BuildEdges())
            return Fail(TopoFailure::Build);
        graph.ClearVertices();
        if (graph.GetPolylineNum() > 0 && (!graph.MeasureEdges() || !graph.LinkEdges()))
            return Fail(TopoFailure::Build);
    }
    if (graph.GetPolylineNum() == 0)
        return Fail(TopoFailure::GetPolylineNum);
    Geometry merged;
    merged.Init(GeometryLine);
    for (int e = 0; e < graph.GetPolylineNum(); ++e) {
        if (graph.GetEdge(e).pointCount < 2)
            continue;
        GeometryPart* part = merged.parts.AddEmpty();
        if (!part)
            return false;
        part->SetCount(0);
        if (!part->Append(graph.GetEdge(e).points))
            return false;
    }
    if (merged.GetPointCount() < 2)
        return false;
    merged.UpdateBox();
    if (!table.GetRecord(primary, work, false, nullptr) || !layer.CreateGeometry(merged, work, units, 2, false))
        return false;
    const int rvid = table.FindField("RVID");
    const int action = table.FindField("RVACTION");
    if (rvid >= 0) {
        String guid;
        NewGuid(guid);
        work.values[rvid].SetText(guid.GetText());
    }
    if (action >= 0)
        work.values[action].SetText("O");
    if (!table.AddRecord(work, 3)) {
        LogMessage(LogError, "Record insert error!", nullptr);
        return false;
    }
    std::vector<int> gone;
    for (int index : list) {
        if (std::find(gone.begin(), gone.end(), index) != gone.end())
            continue;
        if (!table.DeleteRecord(index, 2))
            return false;
        gone.push_back(index);
    }
    return true;
}

// Whether the tap lies inside the area: inside an odd number of its rings.
bool AreaHit(const Geometry& area, const Point& tap)
{
    int inside = 0;
    for (int p = 0; p < area.parts.GetCount(); ++p)
        inside += area.parts[p].ContainsPoint(tap) ? 1 : 0;
    return inside % 2 == 1;
}

// Merges the listed area records into one new record built on the primary
// one. The new record is in the table before any source goes.
} // namespace

bool MergeAreaGeometry(const std::vector<const Geometry*>& areas, Geometry& merged)
{
    OverlayGraph graph(0.01);
    for (const Geometry* source : areas) {
        Geometry area;
        area.CopyFrom(*source);
        if (!graph.AddArea(1, area))
            return Fail(TopoFailure::AddArea);
    }
    if (graph.GetVertexCount() == 0 || !graph.BuildEdges() || graph.GetPolylineNum() == 0)
        return Fail(TopoFailure::Build);
    graph.ClearVertices();
    if (!graph.MeasureEdges() || !graph.LinkEdges() || !graph.BuildFaces())
        return Fail(TopoFailure::Build);
    if (graph.GetSourceCount() > 0
        && (!graph.ComputeFaceCentroids() || !graph.AssignFaceSources(OverlayDissolveKeep)
            || graph.DissolveEqualFaces() < 0 || !graph.LinkEdges() || !graph.BuildFaces()
            || !graph.ComputeFaceCentroids() || !graph.AssignFaceSources(OverlayDissolveKeep)))
        return Fail(TopoFailure::Build);
    if (graph.GetAreaNum() == 0)
        return Fail(TopoFailure::GetAreaNum);
    merged.Init(GeometryArea);
    for (int face = 1; face < graph.GetAreaNum(); ++face) {
        int32_t id = 0;
        if (graph.GetFace(face).points.GetCount() == 0)
            continue;
        if (!graph.GetArea(face, id, merged, true))
            return Fail(TopoFailure::GetArea);
    }
    return true;
}

namespace {

bool MergeAreas(LayerVector& layer, const std::vector<int>& list, int primary, const CalculationUnits& units)
{
    CallTrace trace("App::ProcessMergeArea");
    Table& table = layer.table;
    Record work;
    if (!table.Populate(work))
        return false;
    // The records' outlines, read first: the working record is reused.
    std::vector<Geometry> outlines;
    for (int index : list) {
        if (!table.GetRecord(index, work, false, nullptr))
            continue;
        outlines.emplace_back();
        outlines.back().CopyFrom(work.geometry);
    }
    std::vector<const Geometry*> areas;
    for (const Geometry& g : outlines)
        areas.push_back(&g);
    Geometry merged;
    if (!MergeAreaGeometry(areas, merged))
        return false;
    int vertices = 0;
    for (int p = 0; p < merged.parts.GetCount(); ++p)
        vertices += merged.parts[p].GetCount();
    if (vertices < 3)
        return false;
    merged.UpdateBox();
    if (!table.GetRecord(primary, work, false, nullptr) || !layer.CreateGeometry(merged, work, units, 2, false))
        return false;
    const int rvid = table.FindField("RVID");
    const int action = table.FindField("RVACTION");
    if (rvid >= 0) {
        String guid;
        NewGuid(guid);
        work.values[rvid].SetText(guid.GetText());
    }
    if (action >= 0)
        work.values[action].SetText("O");
    if (!table.AddRecord(work, 3)) {
        LogMessage(LogError, "Record insert error!", nullptr);
        return false;
    }
    // A record tapped twice is listed twice but goes once.
    std::vector<int> gone;
    for (int index : list) {
        bool seen = false;
        for (int g : gone)
            seen = seen || g == index;
        if (seen)
            continue;
        if (!table.DeleteRecord(index, 2))
            return false;
        gone.push_back(index);
    }
    return true;
}

} // namespace

bool CommitSplitMerge()
{
    MapView* view = Shell().mapView;
    LayerVector* layer = EditLayers().gisLayer;
    if (!layer) {
        LogMessage(LogWarning, "No edit layer", nullptr);
        return false;
    }
    if (layer->geomType < GeometryLine) {
        LogMessage(LogWarning, "GIS layer is not area!", "Please select an editable area type layer!");
        return false;
    }
    if (!view)
        return false;
    // A copy: the search updates its box.
    Geometry cut = view->Editing().merge;
    const bool areas = layer->geomType == GeometryArea;
    BoundingBox window = cut.UpdateBox();
    if (cut.type == GeometryPoint && !areas) {
        // A tap picks a line up to half a unit beside it: the search takes
        // in the records that near.
        window.minX -= 0.5;
        window.minY -= 0.5;
        window.maxX += 0.5;
        window.maxY += 0.5;
    }
    const CalculationUnits units = CurrentCalculationUnits();
    Table& table = layer->table;
    Record work;
    if (!table.Populate(work))
        return false;
    int count = 0;
    if (cut.type == GeometryPoint) {
        std::vector<int> list;
        int primary = -1;
        int taps = 0;
        for (int p = 0; p < cut.parts.GetCount(); ++p) {
            for (int k = 0; k < cut.parts[p].GetCount(); ++k) {
                const Point tap = cut.parts[p][k];
                const bool first = taps++ == 0;
                if (!std::isfinite(tap.x) || !std::isfinite(tap.y))
                    continue;
                for (int i = 0; i < table.GetRecordCount(); ++i) {
                    String owner;
                    if (!table.GetRecord(i, work, false, &window)
                        || (layer->RecordPolicy.GetInt() >= 1 && !table.IsRecordOwner(i, owner)))
                        continue;
                    if (!(areas ? AreaHit(work.geometry, tap) : LineHit(work.geometry, tap)))
                        continue;
                    list.push_back(i);
                    // The first tap's last hit; else the first later hit.
                    if (first || primary < 0)
                        primary = i;
                }
            }
        }
        if (!list.empty() && (areas ? MergeAreas(*layer, list, primary, units) : MergeLines(*layer, list, primary, units)))
            count = 1;
    } else {
        for (int i = table.GetRecordCount() - 1; i >= 0; --i) {
            if (!table.GetRecord(i, work, false, &window))
                continue;
            String owner;
            if (layer->RecordPolicy.GetInt() >= 1 && !table.IsRecordOwner(i, owner))
                continue;
            count += areas ? SplitArea(*layer, i, units, work, cut) : SplitLine(*layer, i, units, work, cut);
        }
    }
    if (count <= 0) {
        LogMessage(LogWarning, "There are no objects nearby", nullptr);
        return false;
    }
    if (!Saved(SaveEditedLayer(*layer)))
        return false;
    view->ClearMerge(GeometryLine);
    view->Render(false);
    const std::string detail = std::to_string(count) + " objects has been created!";
    LogMessage(LogInformation, areas ? "Area building is successful!" : "Line building is successful!", detail.c_str());
    return true;
}

} // namespace Editing
