// Click handlers of the tools that pick existing objects or construct points:
// deleting, stake-out, CoGo, the GIS editing tools, raster orientation and
// profile, and the tile offset.
#include "features/Record.h"
#include "features/Table.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecording.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "mapview/MapViewDrawing.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace {

constexpr double DegreeMetres = 111319.49;
constexpr double DegToRad = 0.017453292519943295;
// Tool command codes run from here.
constexpr int CommandPointSurvey = 139;

// What the dispatcher worked out for one click.
struct EditClick {
    MapView& v;
    int tool;
    Point p;
    double t;
    int snapKind;
    LayerVector* vector;
    Layer* raster;
    bool geographic;
};

DrawingTools& ToolDrawing(MapView& v)
{
    return MapViewToolState::Drawing(v);
}

EditingTools& ToolEditing(MapView& v)
{
    return MapViewToolState::Editing(v);
}

bool Picked(const Point& p)
{
    return p.x != 0.0;
}

bool SegmentPicked(const Point* s)
{
    return s[0].x != 0.0 || s[0].y != 0.0;
}

MapPoint ToMapPoint(const Point& p)
{
    return MapPoint { p.x, p.y, p.z };
}

Point ToPoint(const MapPoint& p)
{
    return Point { p.east, p.north, p.height };
}

double Planar(const Point& a, const Point& b)
{
    const double de = a.x - b.x;
    const double dn = a.y - b.y;
    return std::sqrt(de * de + dn * dn);
}

// Distance in metres on a geographic map (the cosine taken at the click).
double Metric(const EditClick& c, const Point& b)
{
    double de = c.p.x - b.x;
    double dn = c.p.y - b.y;
    if (c.geographic) {
        de *= DegreeMetres * std::cos(c.p.y * DegToRad);
        dn *= DegreeMetres;
    }
    return std::sqrt(de * de + dn * dn);
}

double MetricTolerance(const EditClick& c, double t)
{
    return c.geographic ? t * DegreeMetres : t;
}

bool HasPoint(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

bool NotEditable(Layer* layer)
{
    return layer->Edit.GetReal() == 0.0;
}

bool WarnNotEditable(Layer* layer)
{
    LogMessage(LogWarning, "Layer is not editable!", layer->Name.GetText());
    return false;
}

bool Warn(const char* title, const char* detail)
{
    LogMessage(LogWarning, title, detail);
    return false;
}

bool CommonEnding(MapView& v)
{
    v.UpdateToolButtons(false, true);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
    return true;
}

// The hit record of the snap, read into record; false when it cannot be.
bool ReadHit(LayerVector* layer, int index, Record& record)
{
    if (!layer || index < 0)
        return false;
    return layer->table.Populate(record) && layer->table.GetRecord(index, record, false, nullptr);
}

LayerVector* HitVector(MapView& v)
{
    return dynamic_cast<LayerVector*>(v.Snap().layer);
}

// The ending shared by GisSampling, GisBuffer and GisGeneralize without a hit.
bool NoHitEnding(EditClick& c)
{
    c.v.Reset(false, 0);
    GetCore().ShowToolPanel(ToolPanelHide, false);
    c.v.SetHintAt(c.p.x, c.p.y, "No object nearby!");
    return CommonEnding(c.v);
}

bool ClickTmsOffset(EditClick& c)
{
    Layer* tiles = c.v.GetMap() ? c.v.GetMap()->FindLayer(true) : nullptr;
    const LayerTypeInfo* info = tiles ? GetLayerTypeInfo(tiles->type) : nullptr;
    if (info && info->GetCategory() == TypeRasterTMS) {
        for (Property* p = tiles->GetProperties(); p; p = p->next) {
            if (strcasecmp(p->name.GetText(), "Dx") != 0 && strcasecmp(p->name.GetText(), "Dy") != 0)
                continue;
            switch (p->GetKind()) {
            case ValueKind::Integer:
                p->SetInt(0);
                break;
            case ValueKind::Real:
                p->SetReal(0.0);
                break;
            case ValueKind::Text:
                p->SetText("0");
                break;
            }
        }
        c.v.Render(false);
        c.v.Draw(nullptr);
    }
    return CommonEnding(c.v);
}

void ClearMark(MapView& v)
{
    ToolEditing(v).geometry.Init(GeometryPoint);
    ToolEditing(v).layer = nullptr;
    ToolEditing(v).record = -1;
}

// Deletes a record the way every deletion does: the table marks it, the
// layer's bound follows, the cloud save runs.
bool DeleteRecordNow(LayerVector* layer, int record)
{
    if (!layer->table.DeleteRecord(record, WriteAction))
        return false;
    layer->RecalcBound();
    GetCoreHost().SaveVectorLayer(layer);
    return true;
}

bool ClickDeleteObject(EditClick& c)
{
    MapView& v = c.v;
    if (!c.vector)
        return false;
    LayerVector* hit = HitVector(v);
    if (c.snapKind == 0 || hit != c.vector) {
        ClearMark(v);
        v.SetHintAt(c.p.x, c.p.y, "No object nearby!");
        return CommonEnding(v);
    }
    const int index = v.Snap().recordIndex;
    String owner;
    if (c.vector->RecordPolicy.GetInt() >= 1 && !c.vector->table.IsRecordOwner(index, owner)) {
        v.SetHint("Deletion is not allowed!");
        ClearMark(v);
        return true;
    }
    Record record;
    if (!ReadHit(hit, index, record))
        return CommonEnding(v);
    ToolEditing(v).geometry.CopyFrom(record.geometry);
    if (hit != ToolEditing(v).layer || index != ToolEditing(v).record) {
        v.SetHintAt(c.p.x, c.p.y, "Press again to delete!");
        ToolEditing(v).layer = hit;
        ToolEditing(v).record = index;
        return CommonEnding(v);
    }
    ToolEditing(v).record = -1;
    if (!record.geometry.IsEmpty())
        ToolEditing(v).layer = nullptr;
    ToolEditing(v).geometry.Init(GeometryPoint);
    if (owner.IsEmpty()) {
        const int field = record.FindValue("RVUSER");
        if (field >= 0 && record.GetText(field))
            owner.Set(record.GetText(field));
    }
    const String user = GetCore().GetCloudUser();
    if (!owner.IsEmpty() && strcasecmp(owner.GetText(), user.GetText()) != 0) {
        Control* root = v.GetRoot();
        Panel* host = dynamic_cast<Panel*>(root);
        auto* confirm = new MapView::DeleteConfirmPanel(&v, hit, index);
        confirm->SetButtonTexts("Yes", "No");
        String text(Translation::Lookup("Created by an other user!"));
        text.Append(" (");
        text.Append(owner.GetText());
        text.Append(")");
        confirm->Build("Do You want to delete?", text.GetText(), 18, 9, 18);
        if (!host) {
            delete confirm;
            return false;
        }
        return host->Open(confirm, 0x80, 8, 2, 0, 0);
    }
    if (!DeleteRecordNow(hit, index))
        return false;
    ClearMark(v);
    v.Render(false);
    return CommonEnding(v);
}

bool ClickStakeoutTarget(EditClick& c)
{
    if (Metric(c, ToPoint(c.v.Stakeout().pending)) <= MetricTolerance(c, c.t))
        c.v.ConfirmStakeoutTarget(ToMapPoint(c.p));
    c.v.ProposeStakeoutTarget(ToMapPoint(c.p));
    return CommonEnding(c.v);
}

bool ClickStakeoutLine(EditClick& c)
{
    MapView& v = c.v;
    ToolEditing(v).geometry.Init(GeometryPoint);
    LayerVector* hit = HitVector(v);
    if (c.snapKind != 0 && hit && (hit->geomType == GeometryLine || hit->geomType == GeometryArea)) {
        Record record;
        if (ReadHit(hit, v.Snap().recordIndex, record))
            ToolEditing(v).geometry.CopyFrom(record.geometry);
    }
    return CommonEnding(v);
}

double SegmentAzimuth(const Point* s)
{
    double a = std::atan2(s[0].x - s[1].x, s[0].y - s[1].y) * 57.29577951308232;
    return a < 0 ? a + 360.0 : a;
}

bool ClickCoGoIntersect(EditClick& c)
{
    MapView& v = c.v;
    if (Planar(c.p, ToolDrawing(v).intersectionPoint) < c.t) {
        if (c.vector) {
            Geometry point;
            point.Init(GeometryPoint);
            point.AddPoint(ToolDrawing(v).intersectionPoint);
            Record record;
            if (c.vector->table.Populate(record)
                && c.vector->CreateGeometry(point, record, CurrentCalculationUnits(), 1, false)
                && c.vector->table.AddRecord(record, WriteUser))
                GetCoreHost().SaveVectorLayer(c.vector);
            v.Render(false);
        }
        ToolDrawing(v).intersectionPoint = Point();
        return CommonEnding(v);
    }
    if (c.snapKind != SnapNearest && c.snapKind != SnapPerpendicular && c.snapKind != SnapMiddle)
        return CommonEnding(v);
    const Point hit[2] = { v.Snap().segmentStart, v.Snap().segmentEnd };
    if (!SegmentPicked(ToolDrawing(v).firstSegment)) {
        ToolDrawing(v).firstSegment[0] = hit[0];
        ToolDrawing(v).firstSegment[1] = hit[1];
        v.SetHint("Select second segment!");
    } else {
        if (!SegmentPicked(ToolDrawing(v).secondSegment)) {
            ToolDrawing(v).secondSegment[0] = hit[0];
            ToolDrawing(v).secondSegment[1] = hit[1];
        } else {
            const Point best = v.Snap().snapped;
            const double d1 = std::fmin(
                Planar(best, ToolDrawing(v).firstSegment[0]), Planar(best, ToolDrawing(v).firstSegment[1]));
            const double d2 = std::fmin(
                Planar(best, ToolDrawing(v).secondSegment[0]), Planar(best, ToolDrawing(v).secondSegment[1]));
            Point* target = d2 > d1 ? ToolDrawing(v).firstSegment : ToolDrawing(v).secondSegment;
            target[0] = hit[0];
            target[1] = hit[1];
        }
        Point crossing;
        if (IntersectLines(ToolDrawing(v).firstSegment[0], ToolDrawing(v).firstSegment[1],
                ToolDrawing(v).secondSegment[0], ToolDrawing(v).secondSegment[1], crossing)) {
            ToolDrawing(v).intersectionPoint.x = crossing.x;
            ToolDrawing(v).intersectionPoint.y = crossing.y;
        }
    }
    if (ToolDrawing(v).intersectionPoint.x != 0.0 && ToolDrawing(v).intersectionPoint.y != 0.0) {
        const double a1 = SegmentAzimuth(ToolDrawing(v).firstSegment);
        const Point end2 = ToolDrawing(v).secondSegment[1];
        const double a2 = end2.AzimuthTo(ToolDrawing(v).secondSegment[0]);
        char angle[64];
        std::snprintf(angle, sizeof angle, "%.4f", std::fabs(a2 - a1));
        String text(Translation::Lookup("Click on the point to save!"));
        text.Append(" (");
        text.Append(Translation::Lookup("Azimuth"));
        text.Append(": ");
        text.Append(angle);
        text.Append(" \xC2\xB0)");
        v.SetHintAt(ToolDrawing(v).intersectionPoint.x, ToolDrawing(v).intersectionPoint.y, text.GetText());
    }
    return CommonEnding(v);
}

bool ClickCoGoBaseLine(EditClick& c)
{
    MapView& v = c.v;
    const Point p = c.p;
    if (!Picked(ToolDrawing(v).baseA)) {
        ToolDrawing(v).baseA = p;
        if (!ToolDrawing(v).azimuthMode) {
            v.SetHint("Select second point!");
        } else {
            ToolDrawing(v).baseB = Point { p.x, p.y + 50.0, p.z };
            GetCore().ExecToolCommand(CommandPointSurvey, 0, nullptr);
        }
    } else if (!Picked(ToolDrawing(v).baseB)) {
        if (ToolDrawing(v).azimuthMode) {
            ToolDrawing(v).baseA = p;
        } else {
            ToolDrawing(v).baseB = p;
            GetCore().ExecToolCommand(CommandPointSurvey, 0, nullptr);
        }
    } else if (ToolDrawing(v).azimuthMode) {
        ToolDrawing(v).baseA = p;
    } else if (Planar(c.p, ToolDrawing(v).baseB) > Planar(c.p, ToolDrawing(v).baseA)) {
        ToolDrawing(v).baseA = p;
    } else {
        ToolDrawing(v).baseB = p;
    }
    if (ToolDrawing(v).cogoPoints.GetCount() > 0)
        GetCore().Invoke(ShellDrawSurveyPoints, 0, 0, nullptr);
    return CommonEnding(v);
}

bool ClickCoGoDivide(EditClick& c)
{
    if (c.snapKind == 0)
        return CommonEnding(c.v);
    LayerVector* hit = HitVector(c.v);
    if (!hit)
        return false;
    if (hit->geomType != GeometryLine) {
        c.v.SetHintAt(c.p.x, c.p.y, "No line object nearby!");
        return true;
    }
    c.v.SetDivideSelection(hit, c.v.Snap().recordIndex);
    GetCore().Invoke(ShellLineDivision, 0, 0, nullptr);
    return CommonEnding(c.v);
}

bool ClickCoGoAvg(EditClick& c)
{
    MapView& v = c.v;
    if (!c.vector)
        return CommonEnding(v);
    Geometry& g = ToolDrawing(v).averageGeometry;
    if (g.type != GeometryArea) {
        g.Init(GeometryArea);
        ToolDrawing(v).cogoPoints.SetCount(0);
        ToolDrawing(v).averagePoint = Point();
    }
    if (Metric(c, ToolDrawing(v).averagePoint) < MetricTolerance(c, c.t)) {
        v.ClearHint();
        GetCore().Invoke(ShellCogoAverage, 0, 0, nullptr);
        return CommonEnding(v);
    }
    Point p = c.p;
    if (!v.ClickDeleteVertex(&g, p, true))
        g.AddPoint(p);
    ToolDrawing(v).cogoPoints.SetCount(0);
    if (v.GetMap())
        v.GetMap()->SelectVerticesInArea(&g, &ToolDrawing(v).cogoPoints, v.Transform().scale);
    Point mean;
    ToolDrawing(v).cogoPoints.GetAverage(mean);
    ToolDrawing(v).averagePoint = mean;
    return CommonEnding(v);
}

// The hit record's geometry into editing.geometry; false when it cannot be read.
bool TakeHitGeometry(MapView& v, LayerVector* hit)
{
    Record record;
    if (!ReadHit(hit, v.Snap().recordIndex, record))
        return false;
    ToolEditing(v).geometry.CopyFrom(record.geometry);
    return true;
}

bool ClickGisSampling(EditClick& c)
{
    if (c.geographic)
        return Warn("Geographic projection!", "Sampling is not allowed in geographic (eg. WGS84) projection!");
    if (c.snapKind != 0) {
        LayerVector* hit = HitVector(c.v);
        if (!hit || hit->geomType != GeometryArea)
            return false;
        if (TakeHitGeometry(c.v, hit))
            GetCore().Invoke(ShellSampling, 0, 0, nullptr);
        return CommonEnding(c.v);
    }
    return NoHitEnding(c);
}

bool ClickGisBuffer(EditClick& c)
{
    if (!c.vector)
        return Warn("Select Layer!", "Please select an editable area type layer!");
    if (NotEditable(c.vector))
        return WarnNotEditable(c.vector);
    if (c.snapKind != 0 && c.v.Snap().layer) {
        LayerVector* hit = HitVector(c.v);
        Record probe;
        if (!hit || !hit->table.Populate(probe))
            return false;
        if (TakeHitGeometry(c.v, hit))
            GetCore().Invoke(ShellBuffer, 0, 0, nullptr);
        return CommonEnding(c.v);
    }
    return NoHitEnding(c);
}

bool ClickGisMergeSplit(EditClick& c)
{
    MapView& v = c.v;
    SnapEngine engine;
    engine.modes = 177;
    if (!c.vector)
        return false;
    if (NotEditable(c.vector))
        return WarnNotEditable(c.vector);
    Geometry& g = ToolEditing(v).merge;
    const bool split = c.tool == ToolGisSplit;
    Point p = c.p;
    if (split && v.ClickDeleteVertex(&g, p, true))
        return CommonEnding(v);
    if (split && g.type != GeometryLine)
        g.Init(GeometryLine);
    if (!split && g.type != GeometryPoint)
        g.Init(GeometryPoint);
    engine.modes = split ? (SnapVertex | SnapNearest) : SnapVertex;
    engine.tolerance = c.t * c.t;
    engine.searchBox = BoundingBox { p.x - c.t, p.y - c.t, p.x + c.t, p.y + c.t };
    engine.cursor = p;
    engine.reference = p;
    engine.snapped = p;
    const int kind = engine.Snap(g);
    if (kind == SnapNearest) {
        g.AddPoint(p);
        g.AddPoint(p);
    } else if (kind == SnapVertex && !split && g.GetPointCount() > 1) {
        g.RemovePoint(engine.partIndex, engine.pointIndex);
    } else {
        g.AddPoint(p);
    }
    if (!split && g.GetPointCount() == 1)
        v.SetHintAt(p.x, p.y, "Target area");
    GetCore().Invoke(ShellScrollToolBar, c.tool, 0, nullptr);
    return CommonEnding(v);
}

bool ClickGisGeneralize(EditClick& c)
{
    if (!c.vector)
        return Warn("Select Layer!", "Please select an editable line or area type layer!");
    if (c.snapKind != 0 && c.v.Snap().layer == c.vector) {
        if (TakeHitGeometry(c.v, c.vector))
            GetCore().Invoke(ShellGeneralize, 0, 0, nullptr);
        return CommonEnding(c.v);
    }
    return NoHitEnding(c);
}

bool ClickGisAreaDivide(EditClick& c)
{
    MapView& v = c.v;
    if (!c.vector)
        return false;
    if (NotEditable(c.vector))
        return WarnNotEditable(c.vector);
    const Point p = c.p;
    if (HasPoint(ToolEditing(v).geometry)) {
        SamplingTools& sampling = MapViewToolState::Sampling(v);
        if (!Picked(sampling.divisionA)) {
            sampling.divisionA = p;
            v.SetHint("Select second point!");
        } else if (!Picked(sampling.divisionB)) {
            sampling.divisionB = p;
            GetCore().Invoke(ShellAreaDivide, 0, 0, nullptr);
        } else if (Planar(c.p, sampling.divisionB) > Planar(c.p, sampling.divisionA)) {
            sampling.divisionA = p;
        } else {
            sampling.divisionB = p;
        }
        if (sampling.divisionParts.GetCount() > 0)
            GetCore().Invoke(ShellAreaDivide, 0, 0, nullptr);
        return CommonEnding(v);
    }
    ToolEditing(v).record = -1;
    if (c.snapKind != 0 && v.Snap().layer) {
        LayerVector* hit = HitVector(v);
        if (hit && hit->geomType == GeometryArea && TakeHitGeometry(v, hit)) {
            ToolEditing(v).record = v.Snap().recordIndex;
            v.SetHint("Please, draw a cutting line!");
        }
        return CommonEnding(v);
    }
    ToolEditing(v).geometry.Init(GeometryPoint);
    v.SetHintAt(c.p.x, c.p.y, "No object nearby!");
    return CommonEnding(v);
}

bool ClickGisVertexEdit(EditClick& c)
{
    MapView& v = c.v;
    if (!c.vector)
        return false;
    if (NotEditable(c.vector))
        return WarnNotEditable(c.vector);
    Point p = c.p;
    if (v.ClickDeleteVertex(&ToolEditing(v).geometry, p, false)) {
        v.BuildGeomVertexPanel();
        if (!HasPoint(ToolEditing(v).geometry))
            ToolEditing(v).record = -1;
        return CommonEnding(v);
    }
    if (c.snapKind != 0 && v.Snap().layer == c.vector) {
        const int index = v.Snap().recordIndex;
        String owner;
        if (c.vector->RecordPolicy.GetInt() >= 2 && !c.vector->table.IsRecordOwner(index, owner)) {
            v.SetHint("Edit is not allowed!");
            ClearMark(v);
            return true;
        }
        if (index == ToolEditing(v).record)
            return CommonEnding(v);
        if (!TakeHitGeometry(v, c.vector))
            return CommonEnding(v);
        v.CloseVertexEditor();
        ToolEditing(v).layer = c.vector;
        ToolEditing(v).record = index;
        if (ToolEditing(v).geometry.type == GeometryLine || ToolEditing(v).geometry.type == GeometryArea)
            v.SetHint("New vertex: drag at midpont. \n Delete vertex: click on existing.");
        v.BuildGeomVertexPanel();
        GetCore().Invoke(ShellScrollToolBar, ToolGisVertexEdit, 0, nullptr);
        return CommonEnding(v);
    }
    v.SetHintAt(c.p.x, c.p.y, "No object nearby!");
    return CommonEnding(v);
}

bool ClickGisAppendArea(EditClick& c)
{
    MapView& v = c.v;
    Point p = c.p;
    if (!v.ClickDeleteVertex(&ToolDrawing(v).auxLines, p, true))
        ToolDrawing(v).auxLines.AddPoint(p);
    v.AppendArea();
    return CommonEnding(v);
}

bool ClickGisFlipLine(EditClick& c)
{
    MapView& v = c.v;
    if (!c.vector || c.vector->geomType != GeometryLine)
        return Warn("Select Layer!", "Please select an editable line type layer!");
    if (c.snapKind != 0 && v.Snap().layer == c.vector) {
        Record record;
        const int index = v.Snap().recordIndex;
        if (ReadHit(c.vector, index, record) && record.geometry.Reverse()
            && c.vector->table.UpdateRecord(index, record, WriteUser, false)) {
            GetCoreHost().SaveVectorLayer(c.vector);
            GetCoreHost().RequestRedraw(RedrawScheduled);
        }
        return CommonEnding(v);
    }
    v.SetHintAt(c.p.x, c.p.y, "No object nearby!");
    return CommonEnding(v);
}

bool ClickRasterOrient(EditClick& c)
{
    MapView& v = c.v;
    RasterGeoreference* raster = EditRaster();
    if (!raster)
        return CommonEnding(v);
    RasterControlPoint* points = raster->GetControlPoints();
    const double r = MetricTolerance(c, v.ControlPointTolerance());
    for (int slot = 0; slot < 3; ++slot) {
        RasterControlPoint& cp = points[slot];
        if (!cp.valid)
            continue;
        if (Metric(c, cp.map) < r) {
            cp = RasterControlPoint();
            RefitRaster(*raster);
            return CommonEnding(v);
        }
    }
    for (int slot = 0; slot < 3; ++slot) {
        RasterControlPoint& cp = points[slot];
        if (cp.valid)
            continue;
        Point pixel;
        if (!MapToRasterPixel(*raster, c.p.x, c.p.y, pixel))
            return CommonEnding(v);
        cp.map = Point { c.p.x, c.p.y, 0.0 };
        cp.pixel = pixel;
        cp.valid = true;
        v.SetHint("Drag existing control point to orient!");
        return CommonEnding(v);
    }
    if (raster->IsCheckPointMode()) {
        Point pixel;
        if (MapToRasterPixel(*raster, c.p.x, c.p.y, pixel)) {
            RasterControlPoint& check = raster->GetCheckPoint();
            check.map = Point { c.p.x, c.p.y, 0.0 };
            check.pixel = pixel;
            check.valid = true;
        }
    }
    return CommonEnding(v);
}

bool ClickRasterProfile(EditClick& c)
{
    MapView& v = c.v;
    RasterProfile& profile = MapViewToolState::Profile(v);
    if (!profile.view)
        return false;
    const Point p = c.p;
    if (!Picked(profile.start)) {
        profile.start = p;
        v.SetHint("Select second point!");
    } else if (!Picked(profile.end)) {
        profile.end = p;
    } else if (Planar(c.p, profile.end) > Planar(c.p, profile.start)) {
        profile.start = p;
    } else {
        profile.end = p;
    }
    profile.Update();
    return CommonEnding(v);
}

} // namespace

double MapView::PickTolerance() const
{
    const double k = view.unitsPerMapUnit;
    return k > 0 && view.pixelSizeMm > 0 ? 722.4888888888888 / (view.pixelSizeMm * k) : 0.0;
}

double MapView::ControlPointTolerance() const
{
    const double k = view.unitsPerMapUnit;
    return k > 0 && view.pixelSizeMm > 0 ? 903.1111111111111 / (view.pixelSizeMm * k) : 0.0;
}

bool MapView::ClickEditTool(int tool, const Point& mapPoint)
{
    CallTrace trace("MapView::ClickEditTool");
    Layer* layer = GetToolLayer();
    EditClick c { *this, tool, mapPoint, PickTolerance(), snap.hitKind, dynamic_cast<LayerVector*>(layer),
        nullptr, map && map->projection.grid.projectionType == ProjGeographic };
    if (layer && GetLayerTypeInfo(layer->type) && GetLayerTypeInfo(layer->type)->GetCategory() == TypeLayerRaster)
        c.raster = layer;
    switch (tool) {
    case ToolTmsOffset:
        return ClickTmsOffset(c);
    case ToolDrawDeleteObject:
    case ToolGisDeleteObject:
        return ClickDeleteObject(c);
    case ToolStakeoutTarget:
        return ClickStakeoutTarget(c);
    case ToolStakeoutLine:
        return ClickStakeoutLine(c);
    case ToolCoGoIntersect:
        return ClickCoGoIntersect(c);
    case ToolCoGoBaseLine:
        return ClickCoGoBaseLine(c);
    case ToolCoGoDivide:
        return ClickCoGoDivide(c);
    case ToolCoGoAvg:
        return ClickCoGoAvg(c);
    case ToolGisSampling:
        return ClickGisSampling(c);
    case ToolGisBuffer:
        return ClickGisBuffer(c);
    case ToolGisMerge:
    case ToolGisSplit:
        return ClickGisMergeSplit(c);
    case ToolGisGeneralize:
        return ClickGisGeneralize(c);
    case ToolGisAreaDivide:
        return ClickGisAreaDivide(c);
    case ToolGisVertexEdit:
        return ClickGisVertexEdit(c);
    case ToolGisAppendArea:
        return ClickGisAppendArea(c);
    case ToolGisFlipLine:
        return ClickGisFlipLine(c);
    case ToolRasterOrient:
        return ClickRasterOrient(c);
    case ToolRasterProfile:
        return ClickRasterProfile(c);
    default:
        return false;
    }
}

MapView::DeleteConfirmPanel::DeleteConfirmPanel(MapView* owner, LayerVector* target, int index)
    : view(owner)
    , layer(target)
    , record(index)
{
}

bool MapView::DeleteConfirmPanel::PressOk()
{
    // The record the panel was opened for, in the layer it came from: the
    // snap may have moved on or belong to another layer by now.
    if (view && layer && record >= 0) {
        if (!DeleteRecordNow(layer, record))
            return false;
    }
    return PressCancel();
}

bool MapView::DeleteConfirmPanel::PressCancel()
{
    if (view) {
        ClearMark(*view);
        view->Render(false);
    }
    return true;
}
