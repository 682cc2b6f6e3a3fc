#include "app/AppInfoTable.h"

#include "app/AppLayerSelectors.h"
#include "editing/RecordEditor.h"
#include "foundation/CallTrace.h"
#include "foundation/Core.h"
#include "layers/EditLayers.h"
#include "layers/LayerType.h"
#include "layers/LayerVector.h"
#include "layers/Map.h"
#include "mapview/MapView.h"

namespace {

constexpr int kSelectorIcon = 39;

} // namespace

bool InfoTableView::Draw(Canvas* canvas)
{
    // A worker may be rewriting the layers: the grid keeps its frame until it is done.
    auto* layer = dynamic_cast<LayerVector*>(EditLayers.infoLayer);
    Table* shown = layer ? &layer->table : nullptr;
    if (!UiBusy.load() && table != shown)
        SetTable(shown);
    return TableView::Draw(canvas);
}

bool InfoTableView::Click(int px, int py)
{
    return ClickColumnHeader(px, py);
}

bool InfoTableView::Press(int px, int py)
{
    longPressed = 0;
    return TableView::Press(px, py);
}

bool InfoTableView::LongClick(int px, int py)
{
    // The held press repeats: one editor for it.
    if (!table || currentRecord < 0 || longPressed)
        return false;
    if (py <= rowHeight) {
        selectedField = -1;
        return false;
    }
    selectedField = GetFieldAt(px);
    longPressed = 1;
    return Editing::EditOneField(this, px);
}

LayerVector* InfoTableView::GetLayer()
{
    auto* layer = dynamic_cast<LayerVector*>(EditLayers.infoLayer);
    return layer && table == &layer->table ? layer : nullptr;
}

int InfoTableView::GetVertexRecord()
{
    MapView* view = app ? app->mainMapView : nullptr;
    LayerVector* layer = GetLayer();
    return view && layer && view->editing.layer == layer ? view->editing.record : -1;
}

int App::OpenInfoTablePanel()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandInfoTableView");
    if (!rightPanel)
        return 0;
    ShowToolPanel(0, true);
    Panel* panel = rightPanel->AddPanel(new Panel, 0, "TableViewPanel", 100, true, false, false);
    // The grid comes first so that the selector can hold it.
    auto* grid = new InfoTableView(this);
    grid->map = map;
    auto* selector = new SelectInfoLayerButtonTable(this, grid);
    selector->Init(map, this, TypeLayerVector, 0, 0, 1, true);
    selector->title.Set("Info");
    panel->AddButton(selector, kSelectorIcon, "Select info layer", 1, "", 0, nullptr, 0, 1);
    panel->Add(grid, 0, "TableView", 100);
    // Laid out first: the binding brings the last record into the grid's own height.
    rightPanel->Layout();
    if (auto* layer = dynamic_cast<LayerVector*>(EditLayers.infoLayer))
        grid->SetTable(&layer->table);
    rightPanel->Draw(nullptr);
    return 1;
}
