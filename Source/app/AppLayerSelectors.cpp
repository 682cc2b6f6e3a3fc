#include "app/AppLayerSelectors.h"
#include "app/AppToolBar.h"

#include "editing/RecordEditor.h"
#include "features/Record.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "foundation/CoreCodes.h"
#include "foundation/LogWriter.h"
#include "foundation/Translation.h"
#include "layers/EditLayers.h"
#include "layers/LayerGroup.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapTool.h"
#include "tables/TableView.h"

namespace {

bool IsTableType(int type)
{
    return type >= TypeTableTab && type <= TypeTableCrd;
}

// A table without both position fields has no geometry to edit.
bool TableRefused(const LayerVector& layer)
{
    if (!IsTableType(layer.type) || layer.HasCoordinateFields())
        return false;
    LogMessage(LogError, "Table layer with no geometry!", "Please set up position fields!");
    return true;
}

// Hides the tool panel, resets the view's edit state and refreshes the bar.
void SettleView(App* app, int geometryType)
{
    app->ShowToolPanel(ToolPanelHide, false);
    if (app->mainMapView)
        app->mainMapView->Reset(false, geometryType);
    GetCore().Invoke(ShellRefreshToolBar, 0, 0, nullptr);
}

} // namespace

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
    ShowLayer(EditLayers().drawLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectVectorLayerButton::Change()
{
    CallTrace trace("App::SelectVectorLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!app || !layer || TableRefused(*layer))
        return false;
    SetGisLayer(layer);
    SetSurveyLayer(layer);
    SetDrawLayer(layer);
    SetInfoLayer(layer);
    layer->Visible.SetInt(1);
    SettleView(app, layer->geomType);
    return true;
}

bool App::SelectDrawLayerButton::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().drawLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectDrawLayerButton::Change()
{
    CallTrace trace("App::SelectDrawLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!app || !layer || TableRefused(*layer))
        return false;
    SetDrawLayer(layer);
    layer->Visible.SetInt(1);
    SettleView(app, layer->geomType);
    return true;
}

bool App::SelectGisLayerButton::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().gisLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectGisLayerButton::Change()
{
    CallTrace trace("App::SelectGisLayerButton::Change");
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!app || !layer)
        return false;
    // The object buffer belongs to the old geometry type.
    if (EditLayers().gisLayer && EditLayers().gisLayer->geomType != layer->geomType)
        GetCore().SetTool(ToolGisVertexEdit);
    if (IncludesTables() && TableRefused(*layer))
        return false;
    SetGisLayer(layer);
    layer->Visible.SetInt(1);
    SettleView(app, 0);
    return true;
}

bool App::SelectSurveyLayerButton::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().surveyLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectSurveyLayerButton::Change()
{
    CallTrace trace("App::SelectSurveyLayerButton::Change");
    if (!app)
        return false;
    MapView* view = app->mainMapView;
    if (view && view->GetGnssPosition().east != 0) {
        double scale = app->map ? app->map->Scale.GetReal() : 0;
        if (scale > 4000)
            scale = 1000;
        view->SetView(view->GetGnssPosition().east, view->GetGnssPosition().north, scale, true);
    }
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!layer)
        return false;
    SetSurveyLayer(layer);
    layer->Visible.SetInt(1);
    SettleView(app, 0);
    return true;
}

bool App::SelectInfoLayerButton::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().infoLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectInfoLayerButton::Change()
{
    CallTrace trace("App::SelectInfoLayerButton::Change");
    if (!app)
        return false;
    SetInfoLayer(CurrentLayer());
    SettleView(app, 0);
    return true;
}

bool App::SelectInfoLayerButtonTable::Draw(Canvas* canvas)
{
    ShowLayer(EditLayers().infoLayer);
    return LayerSelectorButton::Draw(canvas);
}

bool App::SelectInfoLayerButtonTable::Change()
{
    CallTrace trace("App::SelectInfoLayerButtonTable::Change");
    auto* layer = dynamic_cast<LayerVector*>(CurrentLayer());
    if (!layer || !app)
        return true;
    if (MapView* view = app->mainMapView) {
        view->ClearHint();
        String hint;
        SelectedObjectsHint(*layer, hint);
        if (!hint.IsEmpty())
            view->SetHint(hint.GetText());
    }
    SetInfoLayer(layer);
    if (auto* grid = dynamic_cast<TableView*>(tableView))
        grid->SetTable(&layer->table);
    if (auto* panel = dynamic_cast<Panel*>(parent)) {
        // The table panel's report follows the chosen layer.
        if (auto* report = dynamic_cast<Editing::ReportButton*>(panel->FindByName("Report")))
            report->layer = layer;
        panel->Layout();
    }
    return true;
}
