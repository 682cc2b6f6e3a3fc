#include "app/AppInfoTable.h"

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
    selector->title.Set("Info");
    return Editing::OpenTablePanel(grid, selector) ? 1 : 0;
}
