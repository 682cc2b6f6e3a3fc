// The results of an info query or a text search in the side panel, the
// tool bar's search input and the vertex list of the edited geometry.
#include "editing/InfoViews.h"
#include "editing/RecordEditor.h"
#include "editing/ToolCommands.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerRecords.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/GeomVertexPanel.h"
#include "mapview/MapTool.h"
#include "mapview/MapView.h"
#include "ui/widgets/ContentRows.h"
#include "ui/widgets/SectionWidgets.h"

#include <string>

namespace Editing {

namespace {

constexpr int kIconCloseRows = 18;
constexpr int kIconRowRight = 28;
constexpr int kIconExportRows = 110;
// Mixed hits from this many on are grouped under folded layer separators.
constexpr int kGroupedHits = 7;

MapView* ResultsView()
{
    return Shell().mapView;
}

int LayerIcon(Layer* layer)
{
    return LayerTypeIcon(layer->type, layer->geomType);
}

// A hit's layer may have been removed since the query, and its record
// may lie beyond a table that shrank.
LayerVector* LiveVectorLayer(Layer* layer, int record)
{
    MapView* view = ResultsView();
    Map* map = view ? view->GetMap() : Shell().map;
    if (!layer || !map || !InTree(map, layer))
        return nullptr;
    auto* vector = dynamic_cast<LayerVector*>(layer);
    if (!vector || record < 0 || record >= vector->table.GetRecordCount())
        return nullptr;
    return vector;
}

bool ReadGeometry(LayerVector* layer, int record, Geometry& out)
{
    Record work;
    if (!layer->table.Populate(work) || !layer->table.GetRecord(record, work, false, nullptr))
        return false;
    out.CopyFrom(work.geometry);
    return true;
}

bool IsInfoToolId(int tool)
{
    return tool >= 8 && tool <= 16;
}

} // namespace

bool BuildInfoPanel(Panel* host, Array<InfoHit>& hits, bool exportButton, const char* searchText)
{
    CallTrace trace("App::BuildInfoPanel");
    MapView* view = ResultsView();
    Panel* right = Shell().rightPanel;
    if (hits.GetCount() == 0) {
        GetCore().ShowToolPanel(ToolPanelHide, true);
        LogMessage(LogInformation, "No results", nullptr);
        return false;
    }
    if (!host)
        return false;
    if (view)
        view->ValidateQuery();
    if (hits.GetCount() == 1) {
        if (LayerVector* layer = LiveVectorLayer(hits[0].layer, hits[0].record)) {
            auto* panel = new Panel;
            panel->name.Set("FieldRecListPanel");
            panel->sizeSpec = 100;
            panel->noScrolling = 0;
            if (right && BuildRecFieldList(panel, layer, hits[0].record, false, true)) {
                right->DeleteChildren();
                return right->Open(panel, 0, 0, 0, 0, 0);
            }
            delete panel;
            return host->Layout();
        }
    }
    Panel* results = host->AddPanel(new Panel, 0, "AttribPanel", 100, true, false, false);
    auto* close = new HideInfoPanelButton(1, 1, 0);
    results->AddButton(close, kIconCloseRows, "Records", 1, "More results", 0, nullptr, 0, 1);
    const Geometry* query = view ? &view->Editing().query : nullptr;
    if (view && IsInfoToolId(GetCore().GetActiveTool()) && query->parts.GetCount() > 0
        && query->parts[0].GetCount() > 0) {
        String rows;
        view->GetMeasureRows(rows, *query);
        auto* position = new ContentButton;
        position->ChangeFlags(ControlFlag::TranslateText, 0);
        results->AddButton(position, 0, "Position", 1, rows.GetText() ? rows.GetText() : "", 0, nullptr, 0, 1);
    } else if (searchText && *searchText) {
        auto* find = new ContentButton;
        find->ChangeFlags(ControlFlag::TranslateText, 0);
        results->AddButton(find, 0, "Find", 1, searchText, 0, nullptr, 0, 1);
    }
    Panel* list = results->AddPanel(new Panel, 0, "AttribResultPanel", 100, true, false, true);
    const int count = hits.GetCount();
    bool mixed = false;
    for (int i = 1; i < count && !mixed; ++i)
        mixed = hits[i].layer != hits[0].layer;
    const bool grouped = mixed && count >= kGroupedHits;
    Layer* separatorLayer = nullptr;
    for (int i = 0; i < count; ++i) {
        InfoHit& hit = hits[i];
        Layer* layer = hit.layer;
        // A layer removed since the query leaves its hits out.
        Map* map = view ? view->GetMap() : Shell().map;
        if (!layer || !map || !InTree(map, layer))
            continue;
        const char* layerName = layer->Name.GetText() ? layer->Name.GetText() : "";
        if (grouped && (i == 0 || layer != separatorLayer)) {
            separatorLayer = layer;
            std::string text;
            if (i > 0 && layer->parent && layer->parent != map)
                text = std::string(" [ ") + (layer->parent->Name.GetText() ? layer->parent->Name.GetText() : "") + " ]";
            auto* separator = new SeparatorButton;
            separator->expanded = 0;
            separator->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
            list->AddButton(separator, LayerIcon(layer), layerName, 1, text.c_str(), 0, nullptr, 0, 1);
        }
        auto* row = new InfoResultContent;
        row->hit = &hit;
        row->secondIcon = kIconRowRight;
        row->detailText.Set(hit.text.GetText());
        row->ChangeFlags(ControlFlag::TranslateName | ControlFlag::TranslateText, 0);
        if (grouped)
            row->flags |= ControlFlag::Hidden;
        list->Add(row, LayerIcon(layer), layerName, 1);
    }
    if (exportButton && dynamic_cast<LayerVector*>(EditLayers().infoLayer)) {
        auto* exporter = new OpenExportButton;
        exporter->recordOnly = false;
        results->AddButton(exporter, kIconExportRows, "Export selected", 1, "Export selected records", 0, nullptr, 0, 1);
    }
    // Without a window there is nothing to lay out yet; the list is there.
    host->Layout();
    return true;
}

bool OpenInfoPanel(int flag, const char* searchText)
{
    CallTrace trace("App::OpenInfoPanel");
    MapView* view = ResultsView();
    if (view)
        view->ClearHighlight(GeometryPoint);
    GetCore().ShowToolPanel(ToolPanelShow, true);
    Map* map = view ? view->GetMap() : Shell().map;
    if (!map)
        return false;
    BuildInfoPanel(Shell().rightPanel, map->infoHits, flag != 0, searchText);
    return true;
}

bool InfoResultContent::Press(int px, int)
{
    if (px < height) {
        pressState = 1;
        MapView* view = ResultsView();
        LayerVector* layer = hit ? LiveVectorLayer(hit->layer, hit->record) : nullptr;
        Geometry shape;
        if (view && layer && ReadGeometry(layer, hit->record, shape)) {
            view->Highlight(shape);
            GetCore().ScheduleRedraw();
        }
    } else {
        pressState = 2;
    }
    return false;
}

bool InfoResultContent::Release(int, int)
{
    if (pressState == 1) {
        if (MapView* view = ResultsView()) {
            view->ClearHighlight(GeometryPoint);
            GetCore().ScheduleRedraw();
        }
    }
    pressState = 0;
    return false;
}

bool InfoResultContent::Click(int px, int)
{
    CallTrace trace("App::InfoResultContent::Click");
    if (px < height || !hit)
        return true;
    Panel* right = Shell().rightPanel;
    Layer* layer = hit->layer;
    LayerVector* vector = LiveVectorLayer(layer, hit->record);
    MapView* view = ResultsView();
    Map* map = view ? view->GetMap() : Shell().map;
    if (!right || !layer || !map || !InTree(map, layer))
        return true;
    auto* panel = new Panel;
    panel->name.Set("FieldRecListPanel");
    panel->sizeSpec = 100;
    panel->noScrolling = 0;
    if (!BuildRecFieldList(panel, layer, hit->record, true, true)) {
        delete panel;
        return true;
    }
    right->Open(panel, 0, 0, 0, 0, 0);
    Geometry shape;
    if (vector && ReadGeometry(vector, hit->record, shape) && shape.parts.GetCount() > 0) {
        BoundingBox& b = shape.box;
        if (b.minX == 0 && b.minY == 0 && b.maxX == 0 && b.maxY == 0)
            shape.UpdateBox();
        const double cx = (b.minX + b.maxX) / 2, cy = (b.minY + b.maxY) / 2;
        const double hx = (b.maxX - b.minX) / 2 * 1.1, hy = (b.maxY - b.minY) / 2 * 1.1;
        GetCore().ZoomTo(cx - hx, cy - hy, cx + hx, cy + hy, 1);
        if (view) {
            if (GetCore().GetActiveTool() == ToolInfo)
                view->Highlight(shape);
            else
                view->ClearHighlight(GeometryPoint);
        }
    }
    return true;
}

bool InfoResultContent::Draw(Canvas* canvas)
{
    // The row shows the hit's text, the layer's name below it.
    String layerName = name;
    if (hit)
        name.Set(hit->text.GetText());
    detailText = layerName;
    const uint32_t kept = flags;
    if (pressState == 2)
        flags |= ControlFlag::Pressed;
    const bool done = Content::Draw(canvas);
    flags = kept;
    name = layerName;
    return done;
}

bool FindInputButton::Change()
{
    CallTrace trace("App::FindInputButton::Change");
    MapView* view = ResultsView();
    Map* map = view ? view->GetMap() : Shell().map;
    if (!map || !property)
        return false;
    if (view)
        view->ClearQuery();
    map->infoHits.Clear();
    const char* text = property->GetText();
    if (text && *text)
        map->Find(text, &map->infoHits, 256);
    return OpenInfoPanel(0, text);
}

bool OpenGisVertexListPanel()
{
    CallTrace trace("App::OpenGisVertexListPanel");
    MapView* view = ResultsView();
    Panel* right = Shell().rightPanel;
    if (!view)
        return false;
    const Geometry& geometry = view->Editing().geometry;
    if (geometry.parts.GetCount() == 0 || geometry.parts[0].GetCount() == 0 || !right) {
        LogMessage(LogWarning, "Select an object!", nullptr);
        return false;
    }
    GetCore().ShowToolPanel(ToolPanelShow, true);
    auto* panel = new Panel;
    panel->name.Set("GisGeomVertexListPanelMain");
    panel->sizeSpec = 100;
    panel->AddButton(new HideInfoPanelButton(1, 1, 0), kIconCloseRows, "Vertices", 1, "", 0, nullptr, 0, 1);
    auto* list = new GeomVertexPanel;
    const bool geographic
        = view->GetMap() && view->GetMap()->projection.grid.projectionType == ProjGeographic;
    view->SetUpVertexList(*list, geographic);
    if (!list->Build()) {
        delete list;
        delete panel;
        return false;
    }
    panel->AddPanel(list, 0, "GisGeomVertexListPanel", 100, true, false, true);
    return right->Open(panel, 0, 0, 0, 0, 0);
}

} // namespace Editing
