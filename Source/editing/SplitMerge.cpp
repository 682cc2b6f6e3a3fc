#include "editing/ToolCommands.h"

#include "cloud/Cloud.h"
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

#include <cmath>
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
int SplitArea(LayerVector& layer, int index, const CalculationUnits& units, const Record& source, const Geometry& cut)
{
    CallTrace trace("App::ProcessSplitArea");
    OverlayGraph graph(0.01);
    Geometry line;
    line.CopyFrom(cut);
    if (!graph.AddPolyline(kSplitLineId, line))
        return Fail(TopoFailure::AddPolyline), 0;
    Geometry area;
    area.CopyFrom(source.geometry);
    if (!graph.AddArea(1, area))
        return Fail(TopoFailure::AddArea), 0;
    if (graph.GetVertexCount() == 0 || !graph.BuildEdges() || graph.GetPolylineNum() == 0)
        return Fail(TopoFailure::Build), 0;
    graph.ClearVertices();
    if (!graph.MeasureEdges() || !graph.LinkEdges() || !graph.BuildFaces()
        || (graph.GetSourceCount() > 0 && (!graph.ComputeFaceCentroids() || !graph.AssignFaceSources(OverlayAll))))
        return Fail(TopoFailure::Build), 0;
    Table& table = layer.table;
    const int rvid = table.FindField("RVID");
    const int action = table.FindField("RVACTION");
    std::vector<std::unique_ptr<Record>> pieces;
    for (int face = 1; face < graph.GetAreaNum(); ++face) {
        int32_t id = 0;
        Geometry piece;
        if (!graph.GetArea(face, id, piece, false))
            return Fail(TopoFailure::GetArea), 0;
        if (id != 1 || piece.parts.GetCount() == 0)
            continue;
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
    // One piece is the area itself: the line missed it or only touched it.
    if (pieces.size() < 2)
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
bool MergeAreas(LayerVector& layer, const std::vector<int>& list, int primary, const CalculationUnits& units)
{
    CallTrace trace("App::ProcessMergeArea");
    Table& table = layer.table;
    Record work;
    if (!table.Populate(work))
        return false;
    OverlayGraph graph(0.01);
    for (int index : list) {
        if (!table.GetRecord(index, work, false, nullptr))
            continue;
        Geometry area;
        area.CopyFrom(work.geometry);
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
    Geometry merged;
    merged.Init(GeometryArea);
    for (int face = 1; face < graph.GetAreaNum(); ++face) {
        int32_t id = 0;
        if (graph.GetFace(face).points.GetCount() == 0)
            continue;
        if (!graph.GetArea(face, id, merged, true))
            return Fail(TopoFailure::GetArea);
    }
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
    MapView* view = GetCommandHost().mainView;
    LayerVector* layer = EditLayers.gisLayer;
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
    Geometry& cut = view->editing.merge;
    // Lines are neither split nor merged here yet: say so rather than pass.
    if (layer->geomType != GeometryArea)
        return ReportNotAvailable(cut.type == GeometryPoint ? "Merge lines" : "Split lines");
    const BoundingBox window = cut.UpdateBox();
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
                    if (!AreaHit(work.geometry, tap))
                        continue;
                    list.push_back(i);
                    // The first tap's last hit; else the first later hit.
                    if (first || primary < 0)
                        primary = i;
                }
            }
        }
        if (!list.empty() && MergeAreas(*layer, list, primary, units))
            count = 1;
    } else {
        for (int i = table.GetRecordCount() - 1; i >= 0; --i) {
            if (!table.GetRecord(i, work, false, &window))
                continue;
            String owner;
            if (layer->RecordPolicy.GetInt() >= 1 && !table.IsRecordOwner(i, owner))
                continue;
            count += SplitArea(*layer, i, units, work, cut);
        }
    }
    if (count <= 0) {
        LogMessage(LogWarning, "There are no objects nearby", nullptr);
        return false;
    }
    if (UiBusy.load() && !GetCore().WaitWhileBusy()) {
        LogMessage(LogWarning, "Layer not saved!", "Another task is running; the changes stay marked.");
        return false;
    }
    SyncFieldIndex index;
    Layer* top = layer;
    while (top->parent)
        top = top->parent;
    if (Cloud::SaveVectorLayer(index, layer, dynamic_cast<LayerGroup*>(top)) == 0)
        return false;
    cut.Init(GeometryLine);
    view->Render(false);
    const std::string detail = std::to_string(count) + " objects has been created!";
    LogMessage(LogInformation, "Area building is successful!", detail.c_str());
    return true;
}

} // namespace Editing
