// Choosing a tool, its layer, geometry and hint, the on-map buttons and
// clearing the tool state.
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "layers/EditLayers.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "layers/RasterGeoreference.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"

#include <algorithm>
#include <iterator>

namespace {

bool HasPoint(const Geometry& g)
{
    return g.parts.GetCount() > 0 && g.parts[0].GetCount() > 0;
}

// The hint a tool shows when chosen; null without its family's layer.
const char* ToolHint(int tool, const Geometry& editGeometry)
{
    switch (tool) {
    case ToolStakeoutLine:
        return editGeometry.IsEmpty() ? "Select a line or an area object!" : nullptr;
    case ToolCoGoIntersect:
    case ToolCoGoBaseLine:
    case ToolCoGoDivide:
    case ToolCoGoAvg:
        if (!EditLayers().cogoLayer)
            return nullptr;
        if (tool == ToolCoGoIntersect)
            return "To display the intersection point, click on the first segment!";
        if (tool == ToolCoGoBaseLine)
            return "Select first point!";
        return tool == ToolCoGoDivide ? "Select a line object!" : "Select vertices by a poligon!";
    case ToolGisSampling:
    case ToolGisBuffer:
    case ToolGisMerge:
    case ToolGisSplit:
    case ToolGisGeneralize:
    case ToolGisAreaDivide:
    case ToolGisVertexEdit:
    case ToolGisAppendArea:
    case ToolGisFlipLine:
        if (!EditLayers().gisLayer)
            return nullptr;
        switch (tool) {
        case ToolGisSampling:
            return "Select a polygon!";
        case ToolGisMerge:
            return "Select objects to merge!";
        case ToolGisSplit:
            return "Draw splitting line!";
        case ToolGisAppendArea:
            return "Draw line to append polygon!";
        case ToolGisFlipLine:
            return "Select a line to flip!";
        default:
            return "Select an object!";
        }
    case ToolRasterOrient: {
        if (!EditLayers().rasterLayer)
            return nullptr;
        RasterGeoreference* raster = EditRaster();
        return raster && HasRasterControlPoint(*raster) ? "Drag existing control point to transform!"
                                                        : "Please draw control point!";
    }
    case ToolRasterProfile:
        return EditLayers().rasterLayer ? "Select first point!" : nullptr;
    default:
        return nullptr;
    }
}

void SetButton(MapToolButton& b, int icon, int command, const char* text)
{
    b.icon = icon;
    b.command = command;
    b.text.Set(text);
}

} // namespace

void MapView::SetTool(int tool)
{
    if (tool == activeTool)
        return;
    CloseVertexEditor();
    if (activeTool == ToolGisBuffer)
        editing.buffer.Init(GeometryArea);
    activeTool = tool;
    // A marked record or a pending target belongs to the tool that made it:
    // the next tool's first tap must never confirm it.
    editing.layer = nullptr;
    editing.record = -1;
    stakeout.pending = MapPoint();
    if (tool == ToolDrawDeleteObject || tool == ToolGisDeleteObject)
        editing.geometry.Init(GeometryPoint);
    UpdateToolButtons(false, true);
    if (tool >= ToolGisSampling && tool <= ToolGisFlipLine) {
        if (tool == ToolGisAreaDivide) {
            editing.geometry.Init(GeometryPoint);
            sampling.divisionParts.Clear();
            sampling.divisionA = Point();
            sampling.divisionB = Point();
        }
        GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
        // Hidden and cleared: a shown panel would narrow the map and clip
        // the GIS tool bar.
        GetCore().ShowToolPanel(ToolPanelHide, true);
    }
    ClearHint();
    if (tool == ToolRasterProfile && EditLayers().rasterLayer)
        raster.profile.Clear();
    if (const char* hint = ToolHint(tool, editing.geometry))
        SetHint(hint);
}

Layer* MapView::GetToolLayer()
{
    int t = activeTool;
    if (t == ToolInfo || t == ToolInfoWindow)
        return map;
    if (t >= ToolInfoPoint && t <= ToolMeasure)
        return EditLayers().infoLayer;
    if (t >= ToolDrawPoint && t <= ToolAuxLine)
        return EditLayers().drawLayer;
    if (t == ToolGnssSurveyStart)
        return EditLayers().surveyLayer;
    if (t >= ToolCoGoIntersect && t <= ToolCommandCoGoRestart)
        return EditLayers().cogoLayer;
    if (t >= ToolGisSampling && t <= ToolGisFlipLine)
        return EditLayers().gisLayer;
    if (t >= ToolRasterInfoPoint && t <= ToolRasterProfile)
        return EditLayers().rasterLayer;
    return nullptr;
}

Geometry* MapView::ToolGeometryInPlace()
{
    switch (activeTool) {
    case ToolInfo:
    case ToolInfoPoint:
    case ToolInfoLine:
    case ToolInfoArea:
    case ToolInfoRect:
    case ToolInfoCircle:
    case ToolInfoEllipse:
    case ToolMeasure:
    case ToolInfoWindow:
        return &editing.query;
    case ToolDrawPoint:
    case ToolDrawLine:
    case ToolDrawArea:
        return &drawing.geometry;
    case ToolDrawDeleteObject:
    case ToolStakeoutLine:
    case ToolCoGoIntersect:
    case ToolCoGoBaseLine:
    case ToolCoGoDivide:
    case ToolCommandCoGoRestart:
    case ToolGisSampling:
    case ToolGisBuffer:
    case ToolGisGeneralize:
    case ToolGisAreaDivide:
    case ToolGisVertexEdit:
    case ToolGisDeleteObject:
    case ToolGisFlipLine:
        return &editing.geometry;
    case ToolAuxPoint:
        return &drawing.auxPoints;
    case ToolAuxLine:
    case ToolGisAppendArea:
        return &drawing.auxLines;
    case ToolCoGoAvg:
        return &drawing.averageGeometry;
    case ToolGisMerge:
    case ToolGisSplit:
        return &editing.merge;
    default:
        if (activeTool >= ToolRasterInfoPoint && activeTool <= ToolRasterProfile)
            return &editing.query;
        // The survey tool's geometry belongs to the survey layer's recording.
        return nullptr;
    }
}

bool MapView::AddToolPart()
{
    Geometry* g = ToolGeometryInPlace();
    return g && g->parts.Add(GeometryPart());
}

bool MapView::RestartToolGeometry()
{
    Geometry* g = ToolGeometryInPlace();
    if (!g)
        return false;
    g->Init(g->type);
    return true;
}

bool MapView::ValidateToolGeometry()
{
    Geometry* g = ToolGeometryInPlace();
    if (!g)
        return false;
    g->Validate();
    return true;
}

bool MapView::UndoToolVertex(int part)
{
    Geometry* g = ToolGeometryInPlace();
    if (!g || part < 0 || part >= g->parts.GetCount() || g->parts[part].GetCount() == 0)
        return false;
    g->parts[part].Remove(g->parts[part].GetCount() - 1, 1);
    return true;
}

void MapView::ShowToolButton(int slot, int icon, int command, const char* text)
{
    if (slot >= 0 && slot < int(std::size(toolButtons)))
        SetButton(toolButtons[slot], icon, command, text ? text : "");
}

void MapView::PlaceToolButton(int slot, const int (&box)[4])
{
    if (slot >= 0 && slot < int(std::size(toolButtons)))
        std::copy(std::begin(box), std::end(box), toolButtons[slot].box);
}

void MapView::HoldToolButton(int slot, bool held)
{
    if (slot >= 0 && slot < int(std::size(toolButtons)))
        toolButtons[slot].pressed = held;
}

void MapView::UpdateToolButtons(bool hideAll, bool clearPressed)
{
    for (MapToolButton& b : toolButtons) {
        SetButton(b, 0, 100, "0");
        for (int& v : b.box)
            v = 0;
        if (clearPressed)
            b.pressed = false;
    }
    if (hideAll)
        return;
    MapToolButton& first = toolButtons[0];
    MapToolButton& second = toolButtons[1];
    auto pair = [&](const Geometry& g, int cancel, int cancelCommand, int okCommand, int minPoints,
                    const char* okText) {
        if (!HasPoint(g))
            return;
        SetButton(first, cancel, cancelCommand, "0");
        if (okCommand != 100 && g.GetPointCount() >= minPoints)
            SetButton(second, 9, okCommand, okText);
    };
    switch (activeTool) {
    case ToolInfoLine:
        pair(editing.query, 18, 111, 115, 2, "0");
        break;
    case ToolInfoArea:
        pair(editing.query, 18, 111, 115, 3, "0");
        break;
    case ToolMeasure:
        pair(editing.query, 82, 111, 100, 0, "0");
        break;
    case ToolDrawLine:
        pair(drawing.geometry, 18, 124, 126, 2, "0");
        break;
    case ToolDrawArea:
        pair(drawing.geometry, 18, 124, 126, 3, "0");
        break;
    case ToolAuxPoint:
        pair(drawing.auxPoints, 18, 130, 100, 0, "0");
        break;
    case ToolAuxLine:
        pair(drawing.auxLines, 18, 131, 100, 0, "0");
        break;
    case ToolCoGoIntersect:
        if (editing.query.IsEmpty())
            SetButton(first, 82, ToolCommandCoGoRestart, "0");
        break;
    case ToolGisMerge:
    case ToolGisSplit:
        pair(editing.merge, 18, 146, 145, 2, "0");
        break;
    case ToolGisVertexEdit:
        pair(editing.geometry, 18, 142, 141, 1, "0");
        break;
    case ToolGisAppendArea:
        SetButton(first, 18, 149, "0");
        if (editing.geometry.GetPointCount() >= 3)
            SetButton(second, 9, 148, "0");
        break;
    case ToolRasterInfoPoint:
        pair(editing.query, 18, 111, ToolCommandRasterInfoQuery, 1, "1");
        break;
    case ToolRasterInfoLine:
        pair(editing.query, 18, 111, ToolCommandRasterInfoQuery, 2, "1");
        break;
    case ToolRasterInfoArea:
        pair(editing.query, 18, 111, ToolCommandRasterInfoQuery, 3, "1");
        break;
    default:
        break;
    }
}

void MapView::Reset(bool all, int drawType)
{
    int t = activeTool;
    // The vertex editor edits editing.geometry, which is about to be emptied.
    CloseVertexEditor();
    editing.geometry.Init(GeometryPoint);
    editing.selection.Init(GeometryPoint);
    editing.layer = nullptr;
    editing.record = -1;
    ResetPrintLayout(false);
    ClearHint();
    UpdateToolButtons(true, true);
    if (all) {
        gnssPosition = MapPoint();
        lastGnssPosition = MapPoint();
        if (EditLayers().surveyLayer)
            EditLayers().surveyLayer->surveyGeometry.Init(GeometryPoint);
        if (map)
            map->Select(0);
        if (!pressed || t == ToolRotateView)
            view.SetRotation(0.0);
        marks.highlight.Init(GeometryPoint);
    }
    if (all || (t >= ToolInfo && t <= ToolMeasure)
        || (t >= ToolRasterInfoPoint && t <= ToolRasterInfoEllipse))
        editing.query.Init(GeometryPoint);
    if ((all || t == ToolGnssSurveyStart) && EditLayers().surveyLayer
        && (all || EditLayers().surveyLayer->measureState == 0))
        EditLayers().surveyLayer->ResetMeasure();
    if (all)
        drawing.geometry.Init(GeometryPoint);
    if (all || (t >= ToolDrawPoint && t <= ToolDrawArea)) {
        if (!all && drawing.geometry.type != drawType)
            drawing.geometry.Init(GeometryPoint);
        drawing.auxPoints.Init(GeometryPoint);
        drawing.auxLines.Init(GeometryLine);
    }
    if (all || t == ToolStakeoutTarget || t == ToolStakeoutLine) {
        stakeout.target = MapPoint();
    }
    if (all || (t >= ToolCoGoIntersect && t <= ToolCoGoDivide)) {
        drawing.averageGeometry.Init(GeometryPoint);
    }
    if (all || (t >= ToolGisSampling && t <= ToolGisVertexEdit)) {
        sampling.plots.Clear();
        editing.generalize.Init(GeometryPoint);
        editing.buffer.Init(GeometryArea);
    }
    if (all || t == ToolGisMerge || t == ToolGisSplit)
        editing.merge.Init(GeometryPoint);
    if (all || t == ToolGisAppendArea) {
        drawing.auxLines.Init(GeometryLine);
        editing.geometry.Init(GeometryPoint);
    }
    ResetMarks(all, t);
}
