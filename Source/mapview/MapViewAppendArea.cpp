// The area a drawn line cuts off beside the existing areas of the GIS layer,
// and the outline of one record.
#include "features/OverlayGraph.h"
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "mapview/MapView.h"

#include <cmath>

namespace {

// The drawn line's source id: above every record index a table can hold.
constexpr int32_t DrawnLineId = 0x3FFFFFFF;

bool FaceContains(const Geometry& face, const Point& p)
{
    return face.CountContainingRings(p) % 2 == 1;
}

} // namespace

bool MapView::AppendArea()
{
    CallTrace trace("MapView::AppendArea");
    LayerVector* layer = EditLayers().gisLayer;
    if (!layer) {
        LogMessage(LogWarning, "No edit layer", nullptr);
        return false;
    }
    if (layer->geomType != GeometryArea) {
        LogMessage(LogWarning, "GIS layer is not area!", "Please select an editable area type layer!");
        return false;
    }
    editing.geometry.Init(GeometryArea);
    Table& table = layer->table;
    const int n = table.GetRecordCount();
    Record record;
    if (!table.Populate(record) || n == 0)
        return false;
    const GeometryPart* drawn = drawing.auxLines.parts.GetCount() > 0 ? &drawing.auxLines.parts[0] : nullptr;
    if (!drawn || drawn->GetCount() == 0)
        return false;
    for (const Point& q : *drawn) {
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return false;
    }

    // Side test points half a map unit either side of the first segment.
    Point side[2] = { (*drawn)[0], (*drawn)[0] };
    if (drawn->GetCount() > 1) {
        const Point a = (*drawn)[0];
        const Point b = (*drawn)[1];
        const double dE = b.x - a.x;
        const double dN = b.y - a.y;
        const double length = std::sqrt(dE * dE + dN * dN);
        if (length == 0.0)
            return false;
        const Point m { (a.x + b.x) / 2, (a.y + b.y) / 2, 0.0 };
        side[0] = Point { m.x + dN * 0.5 / length, m.y - dE * 0.5 / length, 0.0 };
        side[1] = Point { m.x - dN * 0.5 / length, m.y + dE * 0.5 / length, 0.0 };
    }

    // Large layers: only the areas near the drawn line take part.
    const double* bound = layer->GetBound();
    BoundingBox window { bound[0], bound[1], bound[2], bound[3] };
    if (n > 1000) {
        const double w = bound[2] - bound[0];
        const double h = bound[3] - bound[1];
        const double e = std::sqrt(w * h * 1000.0 / n) / 2;
        Geometry box;
        box.CopyFrom(drawing.auxLines);
        const BoundingBox& lineBox = box.UpdateBox();
        window = BoundingBox { lineBox.minX - e, lineBox.minY - e, lineBox.maxX + e, lineBox.maxY + e };
    }

    OverlayGraph graph(0.01);
    // The graph snaps what it is given: the user's line stays as drawn.
    Geometry line;
    line.Init(GeometryLine);
    for (const Point& q : *drawn)
        line.AddPoint(q);
    if (!graph.AddPolyline(DrawnLineId, line)) {
        LogMessage(LogError, TopoFailure::AddPolyline, nullptr);
        return false;
    }
    // Areas that cross themselves have no one inside: they stay out, and a
    // result they might have cut is refused below.
    Array<BoundingBox> invalid;
    for (int i = 0; i < n; ++i) {
        if (!table.GetRecord(i, record, false, &window))
            continue;
        if (record.geometry.type != GeometryArea)
            continue;
        if (!OverlayGraph::IsValidArea(record.geometry, graph.GetTolerance())) {
            invalid.Add(record.geometry.UpdateBox());
            continue;
        }
        if (!graph.AddArea(i, record.geometry)) {
            LogMessage(LogError, TopoFailure::AddPolygon, nullptr);
            return false;
        }
    }
    if (graph.GetVertexCount() == 0 || !graph.BuildEdges() || graph.GetPolylineNum() == 0) {
        LogMessage(LogError, TopoFailure::Build, nullptr);
        return false;
    }
    graph.ClearVertices();
    if (!graph.MeasureEdges() || !graph.LinkEdges() || !graph.BuildFaces() || !graph.ComputeFaceCentroids()) {
        LogMessage(LogError, TopoFailure::Build, nullptr);
        return false;
    }
    // A face left unlabelled inside a neighbour would come back as the new
    // area over it: a build that lost area gives no answer.
    if (graph.GetSourceCount() > 0 && graph.AssignFaceSources(OverlayAll) && !graph.CoveredAreasHold()) {
        LogMessage(LogError, TopoFailure::Build, nullptr);
        return false;
    }
    const int faces = graph.GetAreaNum();
    if (faces < 2)
        return false;
    Geometry face;
    for (int k = 1; k < faces; ++k) {
        const OverlayFace& f = graph.GetFace(k);
        if (f.ringCounts.GetCount() == 0 || f.slotA != -1)
            continue;
        int32_t source = -1;
        if (!graph.GetArea(k, source, face, false))
            continue;
        if (FaceContains(face, side[0]) || FaceContains(face, side[1])) {
            const BoundingBox& box = face.UpdateBox();
            for (const BoundingBox& other : invalid) {
                if (other.minX < box.maxX && box.minX < other.maxX && other.minY < box.maxY && box.minY < other.maxY) {
                    LogMessage(LogError, TopoFailure::InvalidGeometry, nullptr);
                    return false;
                }
            }
            editing.geometry.CopyFrom(face);
            editing.geometry.UpdateBox();
            editing.geometry.ComputeAreaLabelPoint();
            return true;
        }
    }
    return false;
}

bool MapView::LoadSelectionGeometry(LayerVector* layer, int recordIndex)
{
    if (!layer || recordIndex < 0) {
        editing.selection.Init(GeometryPoint);
        Draw(nullptr);
        return true;
    }
    Record record;
    if (!layer->table.Populate(record) || !layer->table.GetRecord(recordIndex, record, false, nullptr))
        return true;
    Geometry& g = record.geometry;
    if (g.parts.GetCount() == 0 || g.parts[0].GetCount() == 0)
        return true;
    if (layer->geomType == GeometryPoint) {
        Canvas* target = parent ? parent->GetCanvas(nullptr) : nullptr;
        if (!target)
            return false;
        const double k = view.unitsPerMapUnit;
        if (!(k > 0))
            return false;
        // k already holds the metres per degree of a geographic view, so
        // 256 / k is in map units either way.
        const double r = (target->baseSize / 2) * 256.0 / k;
        const Point centre = g.parts[0][0];
        Geometry circle;
        if (!circle.MakeEllipse(centre.x, centre.y, r, r, 0.0, 360.0))
            return false;
        editing.selection.CopyFrom(circle);
    } else {
        editing.selection.CopyFrom(g);
    }
    Draw(nullptr);
    return true;
}

void MapView::HoldEditedObject(LayerVector* layer, int record, const Geometry& shape)
{
    editing.layer = layer;
    editing.record = record;
    editing.geometry.CopyFrom(shape);
}
