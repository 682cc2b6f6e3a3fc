#include "app/AppInfoTable.h"
#include "layers/EditLayers.h"
#include "foundation/CoreCodes.h"
#include "editing/RecordEditor.h"
#include "editing/InfoViews.h"

#include "app/AppLayerSelectors.h"
#include "foundation/CallTrace.h"
#include "layers/LayerType.h"
#include "layers/Map.h"


int App::OpenInfoTablePanel()
{
    CallTrace trace("App::ExecToolCommand::ToolCommandInfoTableView");
    if (!rightPanel)
        return 0;
    // The grid comes first so that the selector can hold it.
    auto* grid = new InfoTableView;
    auto* selector = new SelectInfoLayerButtonTable(this, grid);
    selector->Init(map, this, TypeLayerVector, 0, 0, 1, true);
    selector->SetTitle("Info");
    return Editing::OpenTablePanel(grid, selector) ? 1 : 0;
}

// The info commands: a record's field list and the query results.
void App::RegisterInfoCommands()
{
    OwnShellCommand(ShellOpenRecord, [this](int a, int b, const char* text) {
        Layer* layer = text && map ? map->FindLayerByGuid(text) : nullptr;
        if (!layer)
            layer = EditLayers().infoLayer;
        Panel* panel = new Panel;
        panel->name.Set("InvokeOpenRecordPanel");
        panel->sizeSpec = 100;
        // Over the panel it came from (a linked view, the table), which its
        // close uncovers. Only b 1 may show the linked view: a linked view's
        // row (b 0) opens the record's own list, or its primary row would
        // open the same view again and a record with relations could never
        // be edited.
        if (rightPanel && Editing::BuildRecFieldList(panel, layer, a, true, b == 1)) {
            rightPanel->Open(panel, 0, 0, 0, 0, 0);
        } else {
            delete panel;
        }
        return true;
    });
    OwnShellCommand(ShellInfoPanel, [this](int a, int, const char*) {
        if (mainMapView)
            mainMapView->ClearHighlight();
        ShowToolPanel(ToolPanelShow, true);
        if (rightPanel && map)
            Editing::BuildInfoPanel(rightPanel, map->infoHits, a == 1, nullptr);
        return true;
    });
}
