#include "app/AppLayerSelectors.h"
#include "app/AppToolBar.h"

#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"

namespace {

bool IsTableType(int type)
{
    return type >= TypeTableTab && type <= TypeTableCrd;
}

bool PositionFieldSet(const Property& field)
{
    return field.GetInt() > 1;
}

// A table without both position fields has no geometry to edit.
bool TableRefused(const LayerVector& layer)
{
    if (!IsTableType(layer.type) || (PositionFieldSet(layer.XPosField) && PositionFieldSet(layer.YPosField)))
        return false;
    LogMessage(LogError, "Table layer with no geometry!", "Please set up position fields!");
    return true;
}

void SetFlagProperty(Property& p, int v)
{
    switch (p.GetKind()) {
    case ValueKind::Real:
        p.SetReal(v);
        break;
    case ValueKind::Text: {
        String text;
        text.SetInt(v);
        p.SetText(text.GetText());
        break;
    }
    default:
        p.SetInt(v);
        break;
    }
}

// Hides the tool panel, resets the view's edit state and refreshes the bar.
void SettleView(App* app, int geometryType)
{
    app->ShowToolPanel(1, false);
    if (app->mainMapView)
        app->mainMapView->Reset(false, geometryType);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
}

class AppLayerTree final : public LayerTree {
public:
    void EnumLayers(LayerGroup* source, int typeClass, int geometryFilter, Array<Layer*>& out) override
    {
        if (source)
            source->EnumLayers(&out, typeClass, geometryFilter, false);
    }
    int GetType(const Layer* layer) override { return layer ? layer->type : 0; }
    int GetGeometryType(const Layer* layer) override { return layer ? layer->geomType : 0; }
    void GetName(const Layer* layer, String& out) override
    {
        const char* text = layer ? layer->Name.GetText() : nullptr;
        out.Set(text ? text : "");
    }
    LayerGroup* GetParentGroup(const Layer* layer) override
    {
        return layer ? dynamic_cast<LayerGroup*>(layer->parent) : nullptr;
    }
    void GetGroupName(const LayerGroup* group, String& out) override { GetName(group, out); }
    int GetFlag(const Layer* layer, Flag flag) override
    {
        if (!layer)
            return 0;
        switch (flag) {
        case Visible: return layer->Visible.GetInt();
        case Info: return layer->Info.GetInt();
        default: return layer->Edit.GetInt();
        }
    }
    void SetFlag(Layer* layer, Flag flag, int value) override
    {
        if (!layer)
            return;
        SetFlagProperty(flag == Visible ? layer->Visible : flag == Info ? layer->Info : layer->Edit, value);
    }
    bool HasCoordinateFields(const Layer* layer) override
    {
        auto* vector = dynamic_cast<const LayerVector*>(layer);
        return vector && PositionFieldSet(vector->XPosField) && PositionFieldSet(vector->YPosField);
    }
    const char* GetTypeShortName(int type) override
    {
        const LayerTypeInfo* info = GetLayerTypeInfo(type);
        return info && info->shortName ? info->shortName : "";
    }
    int GetTypeIcon(int type) override
    {
        const LayerTypeInfo* info = GetLayerTypeInfo(type);
        return info ? info->icon : 0;
    }
    void ScheduleRedraw() override { GetCore().ScheduleRedraw(); }
};

class AppDocument final : public MapDocumentAccess {
public:
    Layer* GetCurrentLayer(Current which) override
    {
        return which == RasterLayer ? EditLayers.rasterLayer : EditLayers.cogoLayer;
    }
    void SetCurrentLayer(Current which, Layer* layer) override
    {
        if (which == RasterLayer)
            EditLayers.rasterLayer = IsRaster(layer) ? layer : nullptr;
        else
            EditLayers.cogoLayer = dynamic_cast<LayerVector*>(layer);
    }
    bool IsRaster(const Layer* layer) override
    {
        return layer && layer->type >= TypeRasterTif && layer->type <= TypeRasterENVI;
    }
    bool IsVector(const Layer* layer) override { return dynamic_cast<const LayerVector*>(layer) != nullptr; }
    bool GetBound(const Layer* layer, double box[4]) override
    {
        if (!layer)
            return false;
        double* b = const_cast<Layer*>(layer)->GetBound();
        if (!b)
            return false;
        for (int i = 0; i < 4; ++i)
            box[i] = b[i];
        return true;
    }
};

} // namespace

void InstallAppLayerTree()
{
    static AppLayerTree tree;
    static AppDocument document;
    SetLayerTree(&tree);
    SetMapDocumentAccess(&document);
}

void SelectedObjectsHint(LayerVector& layer, String& out)
{
    out.Set("");
    const Table& table = layer.table;
    int selected = 0;
    bool any = false;
    for (int i = 0; i < table.GetRecordCount(); ++i) {
        const uint16_t flags = table.slots[i].flags;
        if (flags & RecordSelected) {
            any = true;
            if (!(flags & RecordDeleted))
                ++selected;
        }
    }
    if (!any)
        return;
    out.AppendInt(selected);
    out.Append(" ");
    out.Append(Translation::Lookup("selected object(s)"));
    out.Append("\n");
    out.Append(Translation::Lookup("layer"));
    out.Append(": ");
    const char* name = layer.Name.GetText();
    out.Append(name ? name : "");
}

// Selectors -------------------------------------------------------------------

bool App::SelectVectorLayerButton::Draw(Canvas* canvas)
{
    currentLayer = EditLayers.drawLayer;
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectVectorLayerButton::Change()
{
    CallTrace trace("App::SelectVectorLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(currentLayer);
    if (!app || !layer || TableRefused(*layer))
        return false;
    EditLayers.gisLayer = layer;
    EditLayers.surveyLayer = layer;
    EditLayers.drawLayer = layer;
    EditLayers.infoLayer = layer;
    SetFlagProperty(layer->Visible, 1);
    SettleView(app, layer->geomType);
    return true;
}

bool App::SelectDrawLayerButton::Draw(Canvas* canvas)
{
    currentLayer = EditLayers.drawLayer;
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectDrawLayerButton::Change()
{
    CallTrace trace("App::SelectDrawLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(currentLayer);
    if (!app || !layer || TableRefused(*layer))
        return false;
    EditLayers.drawLayer = layer;
    SetFlagProperty(layer->Visible, 1);
    SettleView(app, layer->geomType);
    return true;
}

bool App::SelectGisLayerButton::Draw(Canvas* canvas)
{
    currentLayer = EditLayers.gisLayer;
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectGisLayerButton::Change()
{
    CallTrace trace("App::SelectGisLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(currentLayer);
    if (!app || !layer)
        return false;
    // The object buffer belongs to the old geometry type.
    if (EditLayers.gisLayer && EditLayers.gisLayer->geomType != layer->geomType)
        GetCore().SetTool(ToolGisVertexEdit);
    if (includeTables && TableRefused(*layer))
        return false;
    EditLayers.gisLayer = layer;
    SetFlagProperty(layer->Visible, 1);
    SettleView(app, 0);
    return true;
}

bool App::SelectSurveyLayerButton::Draw(Canvas* canvas)
{
    currentLayer = EditLayers.surveyLayer;
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectSurveyLayerButton::Change()
{
    CallTrace trace("App::SelectSurveyLayerButton::Change");
    if (!app)
        return false;
    MapView* view = app->mainMapView;
    if (view && view->gnssPosition.east != 0) {
        double scale = app->map ? app->map->Scale.GetReal() : 0;
        if (scale > 4000)
            scale = 1000;
        view->SetView(view->gnssPosition.east, view->gnssPosition.north, scale, true);
    }
    auto* layer = dynamic_cast<LayerVector*>(currentLayer);
    if (!layer)
        return false;
    EditLayers.surveyLayer = layer;
    SetFlagProperty(layer->Visible, 1);
    SettleView(app, 0);
    return true;
}

bool App::SelectInfoLayerButton::Draw(Canvas* canvas)
{
    currentLayer = EditLayers.infoLayer;
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectInfoLayerButton::Change()
{
    CallTrace trace("App::SelectInfoLayerButton::Change");
    if (!app)
        return false;
    EditLayers.infoLayer = currentLayer;
    SettleView(app, 0);
    return true;
}

bool App::SelectInfoLayerButtonTable::Draw(Canvas* canvas)
{
    currentLayer = EditLayers.infoLayer;
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectInfoLayerButtonTable::Change()
{
    CallTrace trace("App::SelectInfoLayerButtonTable::Change");
    auto* layer = dynamic_cast<LayerVector*>(currentLayer);
    if (!layer || !app)
        return true;
    if (MapView* view = app->mainMapView) {
        view->ClearHint();
        String hint;
        SelectedObjectsHint(*layer, hint);
        if (!hint.IsEmpty())
            view->SetHint(hint.GetText());
    }
    EditLayers.infoLayer = layer;
    app->Modules().Run(AppModules::BindTable, tableView, layer, 0, 0, nullptr, nullptr);
    if (auto* panel = dynamic_cast<Panel*>(parent)) {
        app->Modules().Run(AppModules::SetReportSource, panel, layer, 0, 0, nullptr, nullptr);
        panel->Layout();
    }
    return true;
}

// Adapters over the main map view --------------------------------------------

AppRasterLayerButton::AppRasterLayerButton(App* owner)
    : SelectRasterLayerButton(&view)
{
    view.app = owner;
}

bool AppRasterLayerButton::View::GetViewExtent(double box[4])
{
    if (!app || !app->mainMapView)
        return false;
    app->mainMapView->view.GetViewExtent(box);
    return true;
}

void AppRasterLayerButton::View::Render()
{
    if (app && app->mainMapView)
        app->mainMapView->Render(false);
}

void AppRasterLayerButton::View::Reset()
{
    if (app && app->mainMapView)
        app->mainMapView->Reset(false, 0);
}

AppCoordinateButton::AppCoordinateButton(App* owner, int axisNumber)
    : CoordinateButton(&source, axisNumber)
{
    source.app = owner;
}

void AppCoordinateButton::Source::GetGnssPosition(double& east, double& north, double& height)
{
    const MapPoint p = app && app->mainMapView ? app->mainMapView->gnssPosition : MapPoint();
    east = p.east;
    north = p.north;
    height = p.height;
}

void AppCoordinateButton::Source::GetTargetPoint(double& east, double& north, double& height)
{
    const MapPoint p = app && app->mainMapView ? app->mainMapView->stakeoutTarget : MapPoint();
    east = p.east;
    north = p.north;
    height = p.height;
}

int AppCoordinateButton::Source::GetProjectionType()
{
    return app && app->map ? app->map->projection.grid.projectionType : 0;
}
